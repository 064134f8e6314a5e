// Callback events and syntax errors: the event mask of a callback, the
// five arguments an event passes, following a callback that moved the
// input, character positions, and the error report with its texts.
#include <cstdio>
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/text/unicode.h"
#include "runtime/lexer/lexer_internal.h"

namespace zel::lexer {

namespace {

// Passes lexer events to a callback and turns syntax errors into raised ones. fire_event tests the
// scan's mask, which event_mask builds from the callback's spec, hands five cells to the hook, and
// then checks whether the callback moved the input, leaving the new place in resume. fail puts an
// error to the callback first and goes on to raise_error unless the callback refuses it. Positions
// go out through char_index and come back through position_of, both counted from the input start.
CallbackHook hook{};

constexpr const char* EVENT_NAMES[6] = {"prescan", "scan", "load", "open", "close", "error"};
// Zero marks a symbol not made yet. An entry's index is both its place in EVENT_NAMES and the
// event's bit number, so the two orders must agree.
uint32_t event_symbols[6] = {};

uint32_t event_symbol(int i) {
    if (!event_symbols[i]) event_symbols[i] = symbol::make(EVENT_NAMES[i]);
    return event_symbols[i];
}

// Counts the shifts that bring the event's single bit down to 1: 8 gives 3, the index of "open".
int event_number(Event e) {
    int i = 0;
    for (uint32_t bit = e; bit > 1; bit >>= 1) ++i;
    return i;
}

bool is_series_type(uint32_t t) { return t == TYPE_BINARY || string::is_family(t); }

// Characters (or bytes) in [from, to): lead and ASCII bytes each start one.
int32_t count_chars(const uint8_t* from, const uint8_t* to) {
    int32_t n = 0;
    for (; from < to; ++from) n += (*from & 0xC0) != 0x80;
    return n;
}

// The near text of an error: whole characters from the start until the
// input end, a line feed, or 30 bytes on.
void near_text(State& s, const uint8_t* start, Cell* out) {
    string::make_in(out, 30, 1);
    Node node = series::node(out);
    const uint8_t* limit = s.in_end - start > 30 ? start + 30 : s.in_end;
    const uint8_t* p = start;
    while (p < limit && *p != '\n') {
        uint32_t cp;
        // Decoding may read up to the input end, not just to limit, so a character that begins
        // before byte 30 is kept whole.
        const uint8_t* next = unicode::fast_decode_utf8_char(p, s.in_end, &cp);
        string::append_char(series::buffer_of(node), cp == unicode::UTF8_INVALID ? unicode::REPLACEMENT_CHAR : cp);
        p = next;
    }
}

// The character a missing error expects.
uint32_t expected_char(State& s, const uint8_t* at, int32_t code) {
    // At a closing character that matches the series type, the opening one is missing: a stray )
    // wants (. Otherwise, as at the input end, the series is still open and its closing character
    // is wanted.
    bool closing_there = code == ERR_MISSING && at < s.in_end;
    switch (s.missing_type) {
        case TYPE_PAREN: case TYPE_POINT2D:
            return closing_there && *at == ')' ? '(' : ')';
        default:
            return closing_there && *at == ']' ? '[' : ']';
    }
}

}  // namespace

void set_callback_hook(const CallbackHook& h) { hook = h; }

void forget_event_words() {
    for (uint32_t& id : event_symbols) id = 0;
}

int32_t char_index(State& s, const uint8_t* p) {
    if (!s.chars) return static_cast<int32_t>(p - s.input);
    // The count goes on from the last position asked for, so moving forward costs just the new
    // bytes. A position before it restarts the count at the input start.
    if (p < s.cached_pos) {
        s.cached_pos = s.input;
        s.cached_index = 0;
    }
    s.cached_index += count_chars(s.cached_pos, p);
    s.cached_pos = p;
    return s.cached_index;
}

const uint8_t* position_of(State& s, int32_t index) {
    if (index <= 0) return s.input;
    if (!s.chars) return index < s.in_end - s.input ? s.input + index : s.in_end;
    const uint8_t* p = s.input;
    for (int32_t n = 0; p < s.in_end; ++p) {
        // Continuation bytes are stepped over without counting. With a two-byte character followed
        // by "a", index 1 skips the second byte and returns input + 2.
        if ((*p & 0xC0) != 0x80 && n++ == index) return p;
    }
    return s.in_end;
}

uint32_t event_mask(const Cell* callback) {
    // Without a spec whose first value is a block of event words, the callback gets every event.
    if (!hook.spec_of) return EVENT_ALL;
    Cell spec;
    hook.spec_of(callback, &spec);
    if (cell::type(&spec) != TYPE_BLOCK) return EVENT_ALL;
    const SeriesBuffer* buf = series::buffer_of(&spec);
    const Cell* first = reinterpret_cast<const Cell*>(buf->data() + buf->head) + series::index(&spec);
    if (first >= reinterpret_cast<const Cell*>(buf->data() + buf->tail) || cell::type(first) != TYPE_BLOCK)
        return EVENT_ALL;
    uint32_t ids[6];
    for (int i = 0; i < 6; ++i) ids[i] = symbol::resolve(event_symbol(i));
    buf = series::buffer_of(first);
    const Cell* w = reinterpret_cast<const Cell*>(buf->data() + buf->head) + series::index(first);
    const Cell* end = reinterpret_cast<const Cell*>(buf->data() + buf->tail);
    // Stays 0 for an empty list or one without a known event word, which turns the events off.
    uint32_t mask = 0;
    for (; w < end; ++w) {
        if (!word::any_word_q(cell::type(w))) continue;
        uint32_t id = symbol::resolve(word::symbol(w));
        // The bit is the word's index in EVENT_NAMES, so [scan error] gives 2 + 32 = 34. Unknown
        // words are ignored.
        for (int i = 0; i < 6; ++i)
            if (id == ids[i]) mask |= 1u << i;
    }
    return mask;
}

bool fire_event(State& s, Event event, int32_t type, const Cell* value, const uint8_t* start, const uint8_t* end) {
    // An event masked out counts as accepted, so callers carry on as if there were no callback.
    if (!(s.mask & event)) return true;
    if (!hook.call) fire(ERR_INTERNAL, "not-done");
    Cell args[5];
    word::make_at(event_symbol(event_number(event)), &args[0]);
    args[1] = s.input_value;
    bool series_input = is_series_type(cell::type(&s.input_value));
    // (A none! input, the only other kind, starts at 0.)
    uint32_t head = series_input ? series::index(&s.input_value) : 0;
    // The input is shown at the token's start for an open event or a prescan of a token with no
    // datatype yet, else just after the token.
    const uint8_t* at = event == EVENT_OPEN || (event == EVENT_PRESCAN && type < 0) ? start : end;
    uint32_t sent = head + static_cast<uint32_t>(char_index(s, at));
    if (series_input) series::set_index(&args[1], sent);
    // A positive type is a datatype id; a negative one is a token number with its sign turned,
    // which the hook names.
    if (type > 0) set_datatype(&args[2], static_cast<uint32_t>(type));
    else if (type < 0 && hook.token_name) hook.token_name(-type, &args[2]);
    else set_none(&args[2]);
    set_integer(&args[3], s.line);
    if (value) {
        args[4] = *value;
    } else {
        // Without a value the token's range is passed, counted from 1 with the end exclusive:
        // offsets 4 to 7 at head 0 give 5x8.
        int32_t x = static_cast<int32_t>(head) + char_index(s, start) + 1;
        int32_t y = static_cast<int32_t>(head) + char_index(s, end) + 1;
        pair::make_in(&args[4], x, y);
    }
    bool result = hook.call(&s.callback, args);
    // A move counts just when the argument is still the same series at another index; a different
    // value put there is ignored.
    if (series_input && cell::type(&args[1]) == cell::type(&s.input_value) &&
        series::node(&args[1]) == series::node(&s.input_value) && series::index(&args[1]) != sent) {
        // A callback may skip input, never go back over it: the same tokens
        // would fire the same events and move it back again, for ever.
        if (series::index(&args[1]) < sent) {
            Cell at;
            set_integer(&at, static_cast<int32_t>(series::index(&args[1]) + 1));
            fire(ERR_SCRIPT, "out-of-range", &at);
        }
        // Back to an index from the scan start, as position_of expects: head 2 and a new index of
        // 10 give 8.
        int32_t index = static_cast<int32_t>(series::index(&args[1])) - static_cast<int32_t>(head);
        s.resume = position_of(s, index);
    }
    return result;
}

void fail(State& s, const uint8_t* start, const uint8_t* end, int32_t code) {
    // A scan that makes no values reports the error as its token type and ends quietly.
    if (!s.load) {
        s.tok_type = TYPE_ERROR;
        throw ScanStopped{};
    }
    if (has_callback(s)) {
        // The event needs a positive datatype id, so codes such as ERR_MISSING fall back to the
        // most specific type known.
        int32_t type = code > 0 ? code
                       : s.err_type > 0 ? s.err_type
                       : s.tok_type > 0 ? s.tok_type
                       : s.type > 0 ? s.type
                       : static_cast<int32_t>(TYPE_ERROR);
        // An unfinished path is closed, without a close event, before the callback sees the error.
        // The range test needs the path type ids to be consecutive.
        if (s.entry == S_PATH) {
            const Cell* m = open_marker(s);
            if (m && marker_type(m) >= TYPE_PATH && marker_type(m) <= TYPE_GET_PATH)
                close_series(s, start, start, -1, true);
        }
        if (!fire_event(s, EVENT_ERROR, type, nullptr, start, end)) {
            // Kept in the state because TokenRefused carries no data.
            s.err_start = start;
            s.err_end = end;
            s.err_code = code;
            throw TokenRefused{};
        }
    }
    raise_error(s, start, end, code);
}

void raise_error(State& s, const uint8_t* start, const uint8_t*, int32_t code) {
    Cell near, position, expected;
    near_text(s, start, &near);
    char line[32];
    std::snprintf(line, sizeof line, "(line %d)", s.line);
    string::make_in(&position, 16, 1);
    string::concatenate_literal(&position, line);
    // Open series are closed first, so that the cells from base to tail are complete values. Those
    // read before the error are then moved into the receiving block, and the scan's part of the
    // stack is emptied.
    close_all(s);
    if (s.into) {
        append_values(s.into, stack_cell(s.base), s.tail - s.base);
        s.tail = s.base;
    }
    if (code == ERR_MISSING || code == ERR_MISSING_END) {
        // A path has no closing character to name, so its error is reported as a bad character.
        if (s.missing_type >= static_cast<int32_t>(TYPE_PATH) && s.missing_type <= static_cast<int32_t>(TYPE_GET_PATH))
            code = ERR_BAD_CHAR;
        else {
            cell::set(&expected, TYPE_CHAR, 0, expected_char(s, start, code));
            fire(ERR_SYNTAX, "missing", &position, &expected, &near);
        }
    }
    switch (code) {
        case ERR_BAD_CHAR: fire(ERR_SYNTAX, "bad-char", &position, &near);
        case ERR_MALCONSTRUCT: fire(ERR_SYNTAX, "malconstruct", &position, &near);
        default:
            // The codes left here are datatype ids, which the error names as the expected type.
            set_datatype(&expected, static_cast<uint32_t>(code));
            fire(ERR_SYNTAX, "invalid", &position, &expected, &near);
    }
}

}  // namespace zel::lexer
