// The boot routines behind the series helpers. Each reads its arguments
// from the frame's base, in spec order, and leaves its result in the base
// cell. Each takes the commonest shapes of its helper's work in one call
// and answers none (or false) for the others, which the helper's own Zel
// code then takes: the same result either way. (Built without the fronts,
// the helpers' own code takes everything but replace's.)
#include "boot/series_routines.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "runtime/cell.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/natives/natives_support.h"
#include "runtime/evaluator/values.h"
#include "runtime/natives/natives.h"
#include "runtime/memory/ownership.h"
#include "runtime/text/unicode.h"

namespace zel::series_routines {

namespace {

// replace-all-text series pattern value case: every match replaced in one
// pass; false, the text unchanged, where replace must take its own way.
void replace_all_text(Cell* args, int) {
    Cell series = args[0];
    bool done = string::replace_all(&series, &args[1], &args[2], args[3].w1 != 0);
    set_logic(&args[0], done);
}

// The cells of a block or paren from its position to its tail.
struct Cells {
    const Cell* at;
    const Cell* end;
};
Cells cells_of(const Cell* blk) {
    const SeriesBuffer* buf = series::buffer_of(blk);
    const Cell* head = reinterpret_cast<const Cell*>(buf->data() + buf->head);
    const Cell* end = reinterpret_cast<const Cell*>(buf->data() + buf->tail);
    const Cell* at = head + series::index(blk);
    return {at < end ? at : end, end};
}

// sum-numbers values: the sum of a block or paren of integers and floats
// alone, as sum's loop makes it: from a zero of the first value's type,
// each value added by the number kernel (so an integer sum that overflows
// goes on as a float). None for anything else.
void sum_numbers(Cell* args, int) {
    uint32_t t = cell::type(&args[0]);
    bool taken = interpreter::FRONTS && (t == TYPE_BLOCK || t == TYPE_PAREN);
    Cells c = taken ? cells_of(&args[0]) : Cells{nullptr, nullptr};
    Cell sum;
    set_none(&sum);
    if (c.at < c.end) {
        uint32_t first = cell::type(c.at);
        if (first == TYPE_INTEGER) set_integer(&sum, 0);
        else if (first == TYPE_FLOAT) set_float(&sum, 0.0);
    }
    const Cell* v = c.at;
    if (cell::type(&sum) == TYPE_INTEGER) {
        // Integers added in a register while their sum stays an integer;
        // the first that would overflow it is left to the kernel below,
        // which makes the float! integer!'s add makes.
        int32_t total = 0;
        for (int32_t r; v < c.end && cell::type(v) == TYPE_INTEGER; ++v) {
            if (arith::sum_overflows(OP_ADD, total, cell::get_int(v), r)) break;
            total = r;
        }
        set_integer(&sum, total);
    }
    if (cell::type(&sum) != TYPE_NONE) {
        for (; v < c.end; ++v) {
            if (!arith::number_math(OP_ADD, &sum, &sum, v)) {
                set_none(&sum);
                break;
            }
        }
    }
    args[0] = sum;
}

constexpr uint64_t PLAIN_TEXTS = (1ull << TYPE_STRING) | (1ull << TYPE_FILE) | (1ull << TYPE_URL) |
                                 (1ull << TYPE_EMAIL) | (1ull << TYPE_REF);
// A text whose form is its characters from its position: any of the string
// family but tag!.
inline bool plain_text(uint32_t t) { return t < 64 && ((PLAIN_TEXTS >> t) & 1); }

// Appends the value's text at the tail of the unit-1 `out`, which has
// room for 8 bytes more than `used`: a unit-1 plain text copied straight in
// (a short one as one 8-byte word, read and written past its end when both
// buffers have the room). False, nothing written, for any other value.
inline bool join_unit1(SeriesBuffer* out, uint64_t& used, const Cell* value) {
    if (!plain_text(cell::type(value))) return false;
    SeriesBuffer* src = series::buffer_of(value);
    if (src->unit() != 1) return false;
    uint64_t at = src->head + std::min<uint64_t>(series::index(value), src->tail - src->head);
    uint64_t n = src->tail - at;
    if (out->head + used + n + 8 > out->size) return false;
    uint8_t* to = out->data() + out->head + used;
    const uint8_t* from = src->data() + at;
    if (n <= 8 && at + 8 <= src->size) std::memcpy(to, from, 8);
    else std::memcpy(to, from, n);
    used += n;
    return true;
}

// The unit-1 plain texts in a row from cells[i] on copied into the room of
// the unit-1 `out` (8 bytes of it spare past `used`, see join_unit1) with
// nothing but the copies in the loop; answers the index of the first value
// it did not take (another value, a word, no more room). (Kept out of
// line: put in rejoin_plain, its locals spilled to the stack, and each
// value's copy waited on reloading them.)
[[gnu::noinline]] size_t join_run(SeriesBuffer* out, uint64_t& used, const Cell* cells, size_t i, size_t count) {
    SeriesBuffer* const* table = node_table;  // (nothing here allocates)
    uint8_t* base = out->data() + out->head;
    uint64_t room = out->size - out->head - 8;
    uint64_t u = used;
    for (; i < count; ++i) {
        const Cell* v = cells + i;
        if (!plain_text(cell::type(v))) break;
        const SeriesBuffer* src = table[series::node(v)];
        if (src->unit() != 1) break;
        uint64_t size = src->tail - src->head;
        uint64_t at = src->head + std::min<uint64_t>(series::index(v), size);
        uint64_t n = src->tail - at;
        if (u + n > room) break;
        const uint8_t* from = reinterpret_cast<const uint8_t*>(src->data()) + at;
        if (n <= 8 && at + 8 <= src->size) std::memcpy(base + u, from, 8);
        else std::memcpy(base + u, from, n);
        u += n;
    }
    used = u;
    return i;
}

// rejoin-plain block: rejoin's result for a block whose values all stand
// for what reduce would give (literals, words of plain values), with no
// reduced block made: the rest of the values' text appended to a copy of
// the first when it is a text, else to the text the first forms, each as
// append adds a block's values to a text (string::form_into). None for an
// empty block, a first value that is another series, a value that needs
// evaluating, and under trace.
void rejoin_plain(Cell* args, int) {
    Cell block = args[0];
    set_none(&args[0]);
    if (!interpreter::FRONTS || interpreter::tracing) return;
    Cells c = cells_of(&block);
    if (c.at == c.end) return;
    const Cell* head = interpreter::plain_operand(c.at);
    if (!head) return;
    Cell first = *head;
    cell::clear_new_line(&first);  // (as reduce drops it)
    uint32_t ft = cell::type(&first);
    if (!string::is_family(ft) && any_series(ft)) return;
    Cell out;
    if (string::is_family(ft)) series::copy_text(&first, &out);
    else natives::form_into(&first, &out);
    // Each value is checked as it comes: where one needs evaluating, the
    // text made so far is dropped. Only `out` grows; the block stays where
    // it is, its cells read again after each growth all the same.
    // The room is guessed from the first values' mean length (4 for one
    // to be formed), a sixteenth more, and grown as the values come (see
    // below): a guess far above the length joined would be fresh memory
    // touched for nothing, a whole huge page at a time.
    size_t count = static_cast<size_t>(c.end - c.at);
    size_t sampled = std::min<size_t>(count, 65);
    uint64_t sample = 0;
    for (size_t i = 1; i < sampled; ++i) {
        const Cell* v = c.at + i;
        bool narrow = plain_text(cell::type(v)) && series::buffer_of(v)->unit() == 1;
        sample += narrow ? static_cast<uint64_t>(string::rs_length_q(v)) : 4;
    }
    uint64_t guess = sampled > 1 ? sample * (count - 1) / (sampled - 1) : 0;
    SeriesBuffer* buf = series::buffer_of(&out);
    buf = string::reserve(buf, buf->unit(), (buf->tail - buf->head) + guess + guess / 16 + 8);
    uint64_t used = buf->tail - buf->head;
    for (size_t i = 1; i < count; ++i) {
        if (buf->unit() == 1) {
            i = join_run(buf, used, c.at, i, count);
            if (i == count) break;
        }
        const Cell* value = interpreter::plain_operand(c.at + i);
        if (!value) return;
        if (buf->unit() == 1) {
            if (join_unit1(buf, used, value)) continue;
            if (plain_text(cell::type(value)) && series::buffer_of(value)->unit() == 1) {
                // Short of room: room for the values left at the mean
                // length so far, the text joined kept where it is. A big
                // buffer grows where it lies, no byte copied (so a guess
                // a little short costs little); a small one is copied, so
                // its room at least doubles.
                uint64_t n = static_cast<uint64_t>(string::rs_length_q(value));
                uint64_t want = used + n + (used / i + 1) * (count - i) + 8;
                if (!(buf->flags & SERIES_BIG)) want = std::max(want, 2 * (used + n) + 8);
                buf->tail = static_cast<uint32_t>(buf->head + used);
                buf = series::extend(buf, buf->head + want);
                c = cells_of(&block);
                join_unit1(buf, used, interpreter::plain_operand(c.at + i));
                continue;
            }
            buf->tail = static_cast<uint32_t>(buf->head + used);
        }
        Cell v = *value;
        string::form_into(&out, &v);
        buf = series::buffer_of(&out);
        if (buf->unit() == 1) buf = string::reserve(buf, 1, (buf->tail - buf->head) + 8);
        used = buf->tail - buf->head;
        c = cells_of(&block);
    }
    if (buf->unit() == 1) buf->tail = static_cast<uint32_t>(buf->head + used);
    args[0] = out;
}

// split-text series dlm: split's pieces in one pass (string::split_all);
// none for an empty text delimiter, which split refuses itself.
void split_text(Cell* args, int) {
    Cell series = args[0], out;
    if (interpreter::FRONTS && string::split_all(&series, &args[1], &out)) args[0] = out;
    else set_none(&args[0]);
}

// pad-text's commonest value, an integer! padded with a narrow fill: its
// digits written once into a text made at its final size, with none of the
// form's own text made and grown. False, nothing done, for a wide fill
// and a count of fill the rule refuses.
bool pad_integer(Cell* text, const Cell* more) {
    uint32_t cp = cell::type(&more[2]) == TYPE_CHAR ? char_::code_point(&more[2]) : ' ';
    if (string::append_unit(cp) != 1) return false;
    char digits[12];
    uint32_t d = integer::form_to(cell::get_int(text), digits);
    int32_t n = cell::get_int(&more[0]);
    // (A count of fill past the integers is the rule's error.)
    if (int64_t{n} - d < INT32_MIN) return false;
    uint32_t len = n > static_cast<int32_t>(d) ? static_cast<uint32_t>(n) : d;
    string::rs_make_at(text, len);
    SeriesBuffer* buf = series::buffer_of(text);
    uint8_t* base = buf->head_ptr();
    uint32_t at = natives::truthy(&more[1]) ? len - d : 0;
    std::memset(base, static_cast<int>(cp), len);
    std::memcpy(base + at, digits, d);
    buf->tail = buf->head + len;
    return true;
}

// pad's work in one call, as pad-text's arguments give it: a string!
// padded in place at its position, any other value formed first, with c
// (or spaces) up to n characters, on the right or, with left, on the left.
// False, nothing changed, where pad's own rule must go: a string an owner
// watches (insert tells it), a position past the tail, a count of
// characters past the integers. A formed value, which nothing else holds
// yet, is filled in its buffer directly; a string goes through insert.
bool pad_taken(Cell* text, const Cell* more) {
    if (cell::type(text) == TYPE_INTEGER && pad_integer(text, more)) return true;
    bool formed = cell::type(text) != TYPE_STRING;
    if (!formed) {
        if (ownership::owned(text) || series::index(text) > static_cast<uint32_t>(string::rs_abs_length_q(text)))
            return false;
    } else {
        Cell value = *text;
        natives::form_into(&value, text);
    }
    int64_t count = int64_t{cell::get_int(&more[0])} - string::rs_length_q(text);
    if (count > INT32_MAX || count < INT32_MIN) return false;
    if (count < 1) return true;
    Cell fill;
    if (cell::type(&more[2]) == TYPE_CHAR) fill = more[2];
    else cell::set(&fill, TYPE_CHAR, 0, ' ');
    bool left = natives::truthy(&more[1]);
    if (!formed) {
        // The caller's string: insert, which tells whatever watches it.
        Cell at = *text;
        if (!left) series::set_index(&at, static_cast<uint32_t>(string::rs_abs_length_q(text)));
        actions::insert(&at, &fill, -1, false, static_cast<int32_t>(count));
        return true;
    }
    // A text formed here, which nothing else holds: the fill written
    // straight into its buffer (widened first for a wider fill char).
    uint32_t cp = char_::code_point(&fill);
    SeriesBuffer* buf = series::buffer_of(text);
    uint32_t had = string::unit_of(buf);
    uint32_t unit = std::max(had, string::append_unit(cp));
    uint64_t len = (buf->tail - buf->head) / had;
    uint64_t n = static_cast<uint64_t>(count);
    buf = string::reserve(buf, unit, (len + n) * unit);
    uint8_t* base = buf->head_ptr();
    uint64_t at = left ? 0 : len;
    if (left) std::memmove(base + n * unit, base, len * unit);
    if (unit == 1) std::memset(base + at, static_cast<int>(cp), n);
    else
        for (uint64_t i = 0; i < n; ++i) unicode::put_char(base + (at + i) * unit, unit, cp);
    buf->tail = static_cast<uint32_t>(buf->head + (len + n) * unit);
    return true;
}

// The value cells of the first N values of block `words`, each a word
// with a value present, into `v`; false when they are not.
template <int N>
bool words_read(const Cell* words, const Cell** v) {
    SeriesBuffer* buf = series::buffer_of(words);
    const Cell* w = buf->head_cell() + series::index(words);
    if (w + N > buf->tail_cell()) return false;
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        if (cell::type(w + i) != TYPE_WORD || !(v[i] = interpreter::bound_value(w + i))) return false;
    return true;
}

// Reads pad's arguments through `words`, the block of its argument words
// str, n, left and c, as get-words read them: str into `text`, the others
// into `more`. False where they are not there to read (a block of other
// values, words with none, values of other types: pad-text called by hand).
bool pad_arguments(const Cell* words, Cell* text, Cell* more) {
    const Cell* v[4];
    if (!words_read<4>(words, v)) return false;
    uint32_t left = cell::type(v[2]), c = cell::type(v[3]);
    if (cell::type(v[1]) != TYPE_INTEGER || (left != TYPE_LOGIC && left != TYPE_NONE) ||
        (c != TYPE_CHAR && c != TYPE_NONE))
        return false;
    *text = *v[0];
    for (int i = 0; i < 3; ++i) more[i] = *v[i + 1];
    return true;
}

// pad-text words rule: pad's result. Its arguments are read from pad's
// frame through the words of them (pad_arguments) rather than fetched as
// four arguments: the fetches cost more than the padding. Where that or
// pad_taken declines, `rule`, the block of pad's own code, bound to its
// frame, is run for the result.
void pad_text(Cell* args, int) {
    Cell more[3];
    Cell text;
    if (interpreter::FRONTS && pad_arguments(&args[0], &text, more)) {
        args[0] = text;
        if (pad_taken(&args[0], more)) return;
    }
    natives::run(&args[1]);
}

// Whether `v` is the native or action of `type` at `position` with its own
// spec: its header's type and foreign-spec flag and its position, read as
// one word (the header's other bits aside).
inline bool is_callable_at(const Cell* v, uint32_t type, uint32_t position) {
    uint64_t word;
    std::memcpy(&word, v, sizeof word);
    constexpr uint64_t HEADER_BITS = CELL_TYPE_MASK | native::FLAG_FOREIGN_SPEC;
    return (word & (HEADER_BITS | uint64_t{UINT32_MAX} << 32)) == (type | uint64_t{position} << 32);
}

// keep_taken's way where the value does not fit in the room left, or is
// spread: the block's append, a full buffer no owner watches doubled
// first. (Apart, so that the way in the room saves no registers.)
[[gnu::noinline]] bool keep_appended(const Cell* const* v, Cell* out, bool only) {
    Cell buffer = *v[2];
    Cell value = *v[0];
    // A full buffer no owner watches doubles, a big one where it lies
    // (series::extend): none of its cells copied, no old buffer left to
    // collect.
    if (only || !any_block(cell::type(&value))) {
        SeriesBuffer* buf = series::buffer_of(&buffer);
        if (!(buf->flags & SERIES_WATCHED))
            series::extend(buf, std::max<uint64_t>(uint64_t{buf->size} * 2, 2 * sizeof(Cell)));
    }
    block::append_whole(&buffer, &value, only);
    *out = value;
    return true;
}

// Appends keep's value as collect's keep does, from the values its words
// name (`v`: v, only, buffer, append, either, as words_read reads them):
// the value given back in `out`. False, with nothing done, where they are
// not what that needs (a buffer other than a block!, append or either
// holding anything but themselves). `in_place`: a value that does not fit
// in the room left, or is spread, is declined too (keep_appended may
// allocate).
bool keep_taken(const Cell* const* v, Cell* out, bool in_place = false) {
    static_assert(std::endian::native == std::endian::little, "a cell's header and first word read as one");
    if (cell::type(v[2]) != TYPE_BLOCK || !is_callable_at(v[3], TYPE_ACTION, ACT_APPEND) ||
        !is_callable_at(v[4], TYPE_NATIVE, natives::NATIVE_EITHER))
        return false;
    bool only = natives::truthy(v[1]);
    // (As append's own way for a block: one value written in the room
    // left, everything else by the block's append.)
    if (only || !any_block(cell::type(v[0]))) {
        SeriesBuffer* buf = series::buffer_of(v[2]);
        if (!(buf->flags & SERIES_WATCHED) && uint64_t{buf->tail} + sizeof(Cell) <= buf->size) [[likely]] {
            Cell value = *v[0];
            *buf->tail_cell() = value;
            buf->tail += sizeof(Cell);
            *out = value;
            return true;
        }
    }
    return !in_place && keep_appended(v, out, only);
}

// keep-value words rule: collect's keep in one call. `words` is the block
// of keep's words v, only and buffer and of the words append and either its
// code calls; read as get-words read them, they let the value be appended
// here, as `append` (or append/only) appends one to a block, and given back
// (keep_taken). Where they are not what that needs, or are words with no
// value (the routine called by hand), `rule`, keep's own code bound to its
// frame, runs for the result.
void keep_value(Cell* args, int) {
    const Cell* v[5];
    if (interpreter::FRONTS && words_read<5>(&args[0], v) && keep_taken(v, &args[0])) return;
    natives::run(&args[1]);
}

// keep-value's frame way: keep's call in one step, its body not run, the
// values of its words given (keep_taken; in place, the value written in
// the room left alone).
bool keep_frame(const Cell* const* words, uint32_t count, Cell* out, bool in_place) {
    return count >= 5 && keep_taken(words, out, in_place);
}

}  // namespace

const routine_table::Entry table[] = {
    {"replace-all-text", replace_all_text},
    {"sum-numbers", sum_numbers},
    {"rejoin-plain", rejoin_plain},
    {"split-text", split_text},
    {"pad-text", pad_text},
    {"keep-value", keep_value, keep_frame},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::series_routines
