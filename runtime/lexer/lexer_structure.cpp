// Scanners of the structure tokens: input end, error token, brackets,
// braces, map and path openers, construction syntax, comments and commas.
#include <cstring>
#include "runtime/datatype.h"
#include "runtime/datatypes/map.h"
#include "runtime/memory/memory.h"
#include "runtime/lexer/lexer_internal.h"

namespace zel::lexer {

namespace {

// Compares n bytes with ASCII case ignored. Both sides must hold at least n bytes, which the
// callers check first.
bool same_letters(const uint8_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t x = a[i], y = static_cast<uint8_t>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The value of a construction name: the four keywords, else the first
// registered datatype whose name begins with it. False when none fits.
bool construct_value(const uint8_t* name, size_t n, Cell* out, bool* malformed) {
    static constexpr const char* KEYWORDS[4] = {"true", "false", "none", "unset"};
    // A name that begins with a keyword but goes on, such as "nonesuch", is rejected at once and
    // not tried as a datatype. A shorter one such as "tru" fails the length test and falls through
    // to the datatype names.
    for (int i = 0; i < 4; ++i) {
        size_t k = std::strlen(KEYWORDS[i]);
        if (n < k || !same_letters(name, KEYWORDS[i], k)) continue;
        if (n != k) {
            *malformed = true;
            return false;
        }
        if (i < 2) set_logic(out, i == 0);
        else if (i == 2) set_none(out);
        else set_unset(out);
        return true;
    }
    for (uint32_t id = 1; id <= datatype::highest_id(); ++id) {
        const char* type_name = datatype::name_of(id);
        if (type_name && std::strlen(type_name) >= n && same_letters(name, type_name, n)) {
            set_datatype(out, id);
            return true;
        }
    }
    return false;
}

// Checks a map literal's block and turns it into a map! in place.
void finish_map(State& s, const uint8_t* opening, const uint8_t* end) {
    // The block that close_series has just built is on top of the stack.
    Cell* blk = top_cell(s);
    const SeriesBuffer* buf = series::buffer_of(blk);
    // Head and tail are byte offsets, hence the division.
    uint32_t n = (buf->tail - buf->head) / sizeof(Cell);
    const Cell* items = reinterpret_cast<const Cell*>(buf->data() + buf->head);
    // Keys sit at the even positions, so an odd count or a key of an unsuitable type fails the
    // whole literal.
    bool ok = n % 2 == 0;
    for (uint32_t i = 0; ok && i < n; i += 2) ok = map::key_type_q(cell::type(items + i));
    if (!ok) {
        // The block is dropped before the error is raised, so it does not stay behind as a value.
        --s.tail;
        fail(s, opening, end, TYPE_MAP);
    }
    map::make_at(blk, blk, n / 2);
}

}  // namespace

void scan_end(State& s, const uint8_t*, const uint8_t*, uint32_t, bool) { s.pos = s.in_end; }

void scan_error(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    // The state in which the walk stopped selects the type that the error names; zero falls back
    // to the bad-character error.
    int32_t type = DATATYPES[s.exit];
    const uint8_t* from = start;
    // The error span is widened to the start of the enclosing construct: the path's marker, or the
    // outermost brace of a braced string.
    if (s.exit == S_PATH) {
        const Cell* m = open_marker(s);
        from = m ? s.input + marker_offset(m) : s.input;
    } else if (s.brace_depth > 0) {
        from = s.in_series;
    }
    // A braced string or point literal cannot go on after an error inside it.
    if (s.entry == S_POINT) s.entry = entry_after_point(s);
    // The brace state is cleared before failing, because scan_tokens can go on after a refused
    // error and would otherwise still read the rest as string text.
    if (s.entry == S_BRACED) {
        s.entry = S_START;
        s.brace_depth = 0;
        s.brace_flags = 0;
    }
    fail(s, from, end, type ? type : ERR_BAD_CHAR);
}

void scan_open(State& s, const uint8_t* start, const uint8_t*, uint32_t, bool) {
    if (*start == '(') {
        // A point pushes no marker here. It only changes the entry state, so the next walk reads
        // the contents as one token. The line count is saved because scan_tokens overwrites nlines
        // for that token.
        if (point_q(s, start)) {
            s.entry = S_POINT;
            s.point_lines = s.nlines;
            return;
        }
        open_series(s, start, start + 1, TYPE_PAREN);
    } else {
        open_series(s, start, start + 1, TYPE_BLOCK);
    }
}

void scan_block_close(State& s, const uint8_t* start, const uint8_t*, uint32_t, bool load) {
    // The marker's type and offset are read before closing, since the built value replaces the
    // marker.
    const Cell* m = open_marker(s);
    bool map = m && marker_type(m) == TYPE_MAP;
    const uint8_t* opening = m ? s.input + marker_offset(m) : start;
    close_series(s, start, start + 1, TYPE_BLOCK, false);
    // close_series reports a map closed by ] as a block. The type is corrected even when nothing
    // is loaded, but the contents are checked and converted only on load.
    if (map && s.tok_type == TYPE_BLOCK) {
        s.tok_type = TYPE_MAP;
        if (load) finish_map(s, opening, start + 1);
    }
}

void scan_paren_close(State& s, const uint8_t* start, const uint8_t*, uint32_t, bool) {
    close_series(s, start, start + 1, TYPE_PAREN, false);
}

void scan_brace_open(State& s, const uint8_t*, const uint8_t* brace, uint32_t flags, bool) {
    // Only the outermost brace reports an open event and records where the string starts; nested
    // ones just raise the depth.
    if (s.brace_depth == 0) {
        if (has_callback(s)) fire_event(s, EVENT_OPEN, TYPE_STRING, nullptr, brace, brace + 1);
        s.in_series = brace;
        // Line feeds before the brace are noted now, because nlines is replaced at the next token.
        s.brace_flags = s.nlines > 0 ? F_BRACE_LINE : 0;
    }
    ++s.brace_depth;
    // Each nested brace ends a token and the walk starts its flags afresh, so they are gathered
    // here for the whole string.
    s.brace_flags |= flags;
    s.entry = S_BRACED;
}

// The token runs from the text after the previous brace to this }.
void scan_brace_close(State& s, const uint8_t*, const uint8_t* brace, uint32_t flags, bool load) {
    // For {a{b}c} the depth goes 1, 2, 1, 0, and the text is handled only at the last brace. An
    // inner brace that is the last byte of the input leaves the string unclosed, which is an
    // error.
    if (--s.brace_depth > 0) {
        s.brace_flags |= flags;
        if (brace + 1 >= s.in_end) fail(s, s.in_series, brace + 1, TYPE_STRING);
        return;
    }
    // The string's state is copied out and reset before the events and the decoding, so a failure
    // there does not leave the lexer inside a string.
    const uint8_t* open = s.in_series;
    uint32_t all = s.brace_flags | flags;
    bool line = (s.brace_flags & F_BRACE_LINE) || s.nlines > 0;
    s.entry = S_START;
    s.brace_depth = 0;
    s.brace_flags = 0;
    bool callback = has_callback(s);
    if (callback) fire_event(s, EVENT_CLOSE, TYPE_STRING, nullptr, brace, brace + 1);
    // Without loading the text is only checked for decodability, and the scan event follows that
    // check.
    if (!load) {
        load_text(s, open + 1, brace, all, true, false);
        if (callback) fire_event(s, EVENT_SCAN, TYPE_STRING, nullptr, open, brace + 1);
        return;
    }
    if (callback && !fire_event(s, EVENT_SCAN, TYPE_STRING, nullptr, open, brace + 1)) return;
    uint32_t before = s.tail;
    load_text(s, open + 1, brace, all, true, true);
    if (line) stack_cell(before)->header |= FLAG_NEW_LINE;
    // A refused load event takes the new string off again by restoring the tail.
    if (callback && !fire_event(s, EVENT_LOAD, TYPE_STRING, stack_cell(before), open, brace + 1)) s.tail = before;
}

void scan_map_open(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    // The token must begin with #; the end passed on is one past the opening bracket.
    if (*start != '#') fail(s, start, end + 1, TYPE_MAP);
    open_series(s, start, end + 1, TYPE_MAP);
}

void scan_path(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // A path token carries its first word with it. For 'a/b this opens a lit-path and pushes the
    // word a without its quote mark.
    uint32_t type = *start == '\'' ? TYPE_LIT_PATH : *start == ':' ? TYPE_GET_PATH : TYPE_PATH;
    if (!open_series(s, start, end, type)) return;
    // Must follow open_series, which sets the entry state to S_START.
    s.entry = S_PATH;
    if (!load) return;
    bool callback = has_callback(s);
    if (callback && !fire_event(s, EVENT_SCAN, TYPE_WORD, nullptr, start, end)) return;
    uint32_t before = s.tail;
    push_word(s, type == TYPE_PATH ? start : start + 1, end, TYPE_WORD);
    if (callback && !fire_event(s, EVENT_LOAD, TYPE_WORD, stack_cell(before), start, end)) s.tail = before;
}

void scan_construct(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    Cell value;
    bool malformed = false;
    // The name is resolved even when nothing is loaded, because the token's type is the type of
    // the value it names.
    if (!construct_value(start + 2, static_cast<size_t>(end - start - 2), &value, &malformed))
        fail(s, start, end + 1, ERR_MALCONSTRUCT);
    s.tok_type = static_cast<int32_t>(cell::type(&value));
    if (!load) return;
    Cell* c = push_cell(s);
    *c = value;
    // Structure tokens have no loader and process does not mark their cells, so the new-line flag
    // is set here.
    mark_new_line(s, c);
}

void scan_comment(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    // -12 follows the numbering traced_steps uses for tokens without a datatype: T_COMMENT is 77,
    // and 77 - 66 + 1 = 12.
    if (has_callback(s)) fire_event(s, EVENT_SCAN, -12, nullptr, start, end);
}

void scan_comma(State& s, const uint8_t* start, const uint8_t*, uint32_t, bool) {
    // The first comma in a paren turns its marker into a point with a comma count of one, and
    // later commas add to it. A comma anywhere else is an error.
    Cell* m = open_marker(s);
    if (m && marker_type(m) == TYPE_POINT2D) {
        marker_add_comma(m);
    } else if (m && marker_type(m) == TYPE_PAREN) {
        marker_retype(m, TYPE_POINT2D, 1);
    } else {
        fail(s, start, start + 1, TYPE_POINT2D);
    }
}

// Entries follow the order of the Token enum. Those left null make the token steps call the loader
// with load false as the check.
const Handler SCANNERS[TOKEN_LAST - TOKEN_FIRST + 1] = {
    scan_end, scan_error, scan_open, scan_block_close, scan_open, scan_paren_close, scan_brace_open,
    scan_brace_close, scan_map_open, scan_path, scan_construct, scan_comment, scan_comma,
    scan_string, scan_word, scan_issue,
    // 82-101: checked by their loaders
};

const Handler LOADERS[TOKEN_LAST - TOKEN_FIRST + 1] = {
    // 66-78: structure tokens load nothing of their own
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,
    load_string_token, load_word, load_word, load_integer, load_refinement, load_char, load_file, load_binary,
    load_percent, load_float, load_special_float, load_tuple, load_date, load_pair, load_point, load_time,
    load_money, load_tag, load_url, load_email, load_hex, load_raw_string, load_ref,
};

}  // namespace zel::lexer
