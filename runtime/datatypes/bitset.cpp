// bitset!: construction from its specification (chars, integers, strings,
// ranges, blocks, `not`), the bit walk that sets, tests and clears the
// bits of a value, the series actions and registration. The operations
// between two bitsets, comparison and mold are in bitset_ops.cpp.
#include "runtime/datatypes/bitset.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/bitset_ops.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/mark.h"
#include "runtime/memory/ownership.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::bitset {

namespace {

// What the walk does with each bit; who asked chooses the error for a value
// it cannot take.
enum class Op { MEASURE, SET, TEST, CLEAR };
enum class Caller { MAKE, TO, ACTION };

int32_t i32(uint64_t v) { return static_cast<int32_t>(v); }

uint32_t byte_count(const Cell* bs) {
    const SeriesBuffer* buf = series::buffer_of(bits(bs));
    return buf->tail - buf->head;
}

// Grows the array to `bytes` bytes, the new ones reading as the flag.
SeriesBuffer* grow(const Cell* bs, uint64_t bytes) {
    SeriesBuffer* buf = series::buffer_of(bits(bs));
    uint32_t have = buf->tail - buf->head;
    if (bytes <= have) return buf;
    if (bytes > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    if (buf->head + bytes > buf->size) buf = series::expand_copy(buf, bytes);
    uint8_t fill = (buf->flags & COMPLEMENTED) ? 0xFF : 0x00;
    std::memset(buf->head_ptr() + have, fill, bytes - have);
    buf->tail = buf->head + static_cast<uint32_t>(bytes);
    return buf;
}

// One bit under a set, test or clear; a bit beyond the array that already
// reads as wanted leaves the array as it is.
bool bit(const Cell* bs, uint32_t n, Op op) {
    bool beyond = n >> 3 >= byte_count(bs);
    if (op == Op::TEST || (beyond && complemented(bs) == (op == Op::SET))) return test_bit(bs, n);
    SeriesBuffer* buf = grow(bs, (n >> 3) + 1);
    uint8_t& byte = buf->head_ptr()[n >> 3];
    uint8_t mask = static_cast<uint8_t>(0x80u >> (n & 7));
    byte = op == Op::SET ? byte | mask : byte & ~mask;
    return true;
}

// The bit number of a char, integer or float (truncated); a negative one
// raises out-of-range, except under test, where it is simply not there.
bool bit_number(const Cell* v, Op op, int64_t* n) {
    uint32_t t = cell::type(v);
    if (t == TYPE_CHAR) *n = char_::code_point(v);
    else if (t == TYPE_INTEGER) *n = cell::get_int(v);
    else *n = static_cast<int64_t>(std::trunc(std::clamp(cell::get_float(v), -1.0, 2147483647.0)));
    if (*n >= 0) return true;
    if (op != Op::TEST) fire(ERR_SCRIPT, "out-of-range", v);
    return false;
}

[[noreturn]] void refuse(const Cell* value, Caller caller) {
    Cell t;
    if (caller == Caller::MAKE) fire(ERR_SCRIPT, "bad-make-arg", set_datatype(&t, TYPE_BITSET), value);
    if (caller == Caller::TO) fire(ERR_SCRIPT, "bad-to-arg", set_datatype(&t, TYPE_BITSET), value);
    fire(ERR_SCRIPT, "invalid-arg", value);
}

struct Walk {
    const Cell* bs;
    Op op;
    Caller caller;
    int64_t highest = 0;  // the highest bit met (measure)
};

bool process(Walk& w, const Cell* value);

// A run of bits [lo, hi], as one range of a block: whole bytes at a time,
// so a range of millions of bits costs a fill. The bits beyond the array
// that already read as wanted leave it as it is.
bool range(Walk& w, int64_t lo, int64_t hi) {
    w.highest = std::max(w.highest, hi);
    if (w.op == Op::MEASURE) return true;
    int64_t in_array = int64_t{byte_count(w.bs)} * 8;
    bool flag = complemented(w.bs);
    if (w.op == Op::TEST) {
        if (hi >= in_array && !flag) return false;
        for (int64_t n = lo; n <= std::min(hi, in_array - 1); ++n)
            if (!test_bit(w.bs, static_cast<uint32_t>(n))) return false;
        return true;
    }
    bool set = w.op == Op::SET;
    int64_t top = flag == set ? std::min(hi, in_array - 1) : hi;
    if (top < lo) return true;
    SeriesBuffer* buf = grow(w.bs, static_cast<uint64_t>(top >> 3) + 1);
    uint8_t* bytes = buf->head_ptr();
    for (int64_t n = lo; n <= top;) {
        if ((n & 7) == 0 && n + 7 <= top) {
            int64_t whole = (top + 1 - n) >> 3;
            std::memset(bytes + (n >> 3), set ? 0xFF : 0x00, static_cast<size_t>(whole));
            n += whole * 8;
            continue;
        }
        uint8_t mask = static_cast<uint8_t>(0x80u >> (n & 7));
        uint8_t& b = bytes[n >> 3];
        b = set ? b | mask : b & static_cast<uint8_t>(~mask);
        ++n;
    }
    return true;
}

bool is_word(const Cell* v, const char* name) {
    return cell::type(v) == TYPE_WORD && word::symbol(v) == names::symbol(name);
}

bool block(Walk& w, const Cell* blk) {
    Node node = series::node(blk);
    auto count = [node] { return static_cast<int64_t>(series::buffer_of(node)->length()); };
    auto at = [node](int64_t i) { return series::buffer_of(node)->head_cell()[i]; };
    for (int64_t i = blk->w1; i < count(); ++i) {
        Cell v = at(i);
        uint32_t t = cell::type(&v);
        if ((t == TYPE_CHAR || t == TYPE_INTEGER) && i + 1 < count()) {
            Cell dash = at(i + 1);
            if (is_word(&dash, "-")) {
                if (i + 2 >= count()) fire(ERR_SCRIPT, "past-end");
                Cell upper = at(i + 2);
                if (cell::type(&upper) != t) fire(ERR_SCRIPT, "invalid-arg", &upper);
                int64_t lo, hi;
                bit_number(&v, Op::SET, &lo);
                bit_number(&upper, Op::SET, &hi);
                if (hi < lo) fire(ERR_SCRIPT, "past-end");
                if (!range(w, lo, hi)) return false;
                i += 2;
                continue;
            }
        }
        if (!process(w, &v) && w.op == Op::TEST) return false;
    }
    return true;
}

bool process(Walk& w, const Cell* value) {
    uint32_t t = cell::type(value);
    if (t == TYPE_CHAR || t == TYPE_INTEGER || t == TYPE_FLOAT) {
        int64_t n;
        if (!bit_number(value, w.op, &n)) return complemented(w.bs);
        w.highest = std::max(w.highest, n);
        return w.op == Op::MEASURE || bit(w.bs, static_cast<uint32_t>(n), w.op);
    }
    if (string::is_family(t)) {
        uint32_t head = string::head_index(value);
        uint32_t len = static_cast<uint32_t>(string::rs_length_q(value));
        for (uint32_t i = 0; i < len; ++i) {
            uint32_t cp = string::get_char_at(value, head + i);
            w.highest = std::max<int64_t>(w.highest, cp);
            if (w.op != Op::MEASURE && !bit(w.bs, cp, w.op) && w.op == Op::TEST) return false;
        }
        return true;
    }
    if (t == TYPE_BLOCK || t == TYPE_PAREN) return block(w, value);
    if (t == TYPE_BINARY) fire(ERR_INTERNAL, "not-done");
    refuse(value, w.caller);
}

// The bytes that hold bit `highest`: at least one.
uint64_t bytes_for(int64_t highest) { return std::max<uint64_t>(1, (static_cast<uint64_t>(highest) + 8) >> 3); }

Cell* from_binary(const Cell* bin, bool negated) {
    uint32_t n = binary::rs_length(bin);
    Cell* result = make_in(stack::push_new(), n, 0);
    SeriesBuffer* buf = series::buffer_of(bits(result));
    const uint8_t* src = binary::rs_head(bin);
    for (uint32_t i = 0; i < n; ++i) buf->head_ptr()[i] = negated ? static_cast<uint8_t>(~src[i]) : src[i];
    if (negated) buf->flags |= COMPLEMENTED;
    return result;
}

Cell* make_from_spec(Cell* spec, bool to) {
    Caller caller = to ? Caller::TO : Caller::MAKE;
    Cell s = *spec;
    bool negated = false;
    if (cell::type(&s) == TYPE_BLOCK && series::buffer_of(&s)->length() > s.w1) {
        Cell first = series::buffer_of(&s)->head_cell()[s.w1];
        if (is_word(&first, "not")) {
            negated = true;
            ++s.w1;
            if (series::buffer_of(&s)->length() > s.w1) {
                Cell next = series::buffer_of(&s)->head_cell()[s.w1];
                if (cell::type(&next) == TYPE_BINARY) return from_binary(&next, true);
            }
        }
    }
    switch (cell::type(&s)) {
        case TYPE_INTEGER:
        case TYPE_FLOAT: {
            if (to) refuse(&s, caller);
            double size = cell::type(&s) == TYPE_INTEGER ? cell::get_int(&s) : cell::get_float(&s);
            if (size < 0 || size > 4294967295.0) fire(ERR_SCRIPT, "out-of-range", &s);
            return make_in(stack::push_new(), static_cast<uint32_t>((static_cast<uint64_t>(size) + 7) >> 3), 0);
        }
        case TYPE_BITSET: {
            Node copy = series::copy_buffer(series::buffer_of(bits(&s)));
            return cell::set(stack::push_new(), TYPE_BITSET, 0, copy, 0);
        }
        case TYPE_BINARY: return from_binary(&s, false);
        default: break;
    }
    // Measure, make the array, then set the bits (clear them after `not`).
    Cell scratch;
    make_in(&scratch, 1, 0);
    Walk measure{&scratch, Op::MEASURE, caller};
    process(measure, &s);
    Cell* result = make_in(stack::push_new(), static_cast<uint32_t>(bytes_for(measure.highest)), negated ? 0xFF : 0);
    if (negated) series::buffer_of(bits(result))->flags |= COMPLEMENTED;
    Walk set{result, negated ? Op::CLEAR : Op::SET, caller};
    process(set, &s);
    return result;
}

Cell* make(Cell* /*proto*/, Cell* spec, uint32_t /*type*/) { return make_from_spec(spec, false); }
Cell* to(Cell* /*proto*/, Cell* spec, uint32_t /*type*/) { return make_from_spec(spec, true); }

// The owner of the array (if any) is told before and after each change.
// (The owned mark is read from the array's buffer: a bitset is no series.)
bool tell_before(Cell* bs, ownership::Event e, const Cell* value) {
    return (series::buffer_of(bits(bs))->flags & SERIES_OWNED) && ownership::check(bs, e, value, 0, 0);
}
void tell_after(bool told, Cell* bs, ownership::Event e, const Cell* value) {
    if (told) ownership::check(bs, ownership::after(e), value, 0, 0);
}

bool test_value(Cell* bs, const Cell* value) {
    Walk w{bs, Op::TEST, Caller::ACTION};
    return process(w, value);
}

Cell* pick(Cell* bs, int32_t /*index*/, Cell* index_cell) { return logic::push(test_value(bs, index_cell)); }

// A poked value of none, false, 0 or 0.0 clears the bits, any other sets them.
Cell* poke(Cell* bs, int32_t /*index*/, Cell* value, Cell* index_cell) {
    uint32_t t = cell::type(value);
    bool clear = t == TYPE_NONE || (t == TYPE_LOGIC && !logic::get(value)) ||
                 (t == TYPE_INTEGER && cell::get_int(value) == 0) || (t == TYPE_FLOAT && cell::get_float(value) == 0.0);
    bool told = tell_before(bs, ownership::EV_POKE, value);
    Walk w{bs, clear ? Op::CLEAR : Op::SET, Caller::ACTION};
    process(w, index_cell);
    tell_after(told, bs, ownership::EV_POKE, value);
    return value;
}

Cell* find(Cell* bs, Cell* value, Cell*, bool, bool, bool, bool, Cell*, Cell*, bool, bool, bool, bool) {
    if (test_value(bs, value)) return logic::true_value();
    return none::value();
}

Cell* append(Cell* bs, Cell* value, int32_t, bool, int32_t, bool) {
    bool told = tell_before(bs, ownership::EV_INSERT, value);
    Walk w{bs, Op::SET, Caller::ACTION};
    process(w, value);
    tell_after(told, bs, ownership::EV_INSERT, value);
    return bs;
}

// Removes the members /part names. A complemented set loses them too: the
// bits beyond the array are filled in as members before the listed ones
// are cleared.
Cell* remove(Cell* bs, Cell* part, Cell* /*key*/) {
    if (!part) {
        Cell word;
        fire(ERR_SCRIPT, "missing-arg", names::word("part", &word));
    }
    bool told = tell_before(bs, ownership::EV_REMOVE, part);
    Walk w{bs, Op::CLEAR, Caller::ACTION};
    process(w, part);
    tell_after(told, bs, ownership::EV_REMOVE, part);
    return bs;
}

// Empties the set: every byte 00h, and a complemented set drops its flag,
// so that nothing at all is a member afterwards.
Cell* clear(Cell* bs) {
    bool told = tell_before(bs, ownership::EV_CLEAR, nullptr);
    SeriesBuffer* buf = series::buffer_of(bits(bs));
    std::memset(buf->head_ptr(), 0, buf->tail - buf->head);
    buf->flags &= ~COMPLEMENTED;
    tell_after(told, bs, ownership::EV_CLEAR, nullptr);
    return bs;
}

Cell* copy(Cell* bs, Cell* /*result*/, Cell* /*part*/, bool /*deep*/, Cell* /*types*/) {
    Node n = series::copy_buffer(series::buffer_of(bits(bs)));
    return cell::set(stack::push_new(), TYPE_BITSET, 0, n, 0);
}

int32_t length_q(Cell* bs) { return i32(uint64_t{byte_count(bs)} * 8); }

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* /*path*/, Cell* /*gparent*/, Cell* /*p_item*/,
                int32_t /*index*/, bool /*case_*/, bool /*get*/, bool /*tail*/, bool /*evt*/) {
    uint32_t t = cell::type(element);
    if (t != TYPE_INTEGER && t != TYPE_CHAR) {
        Cell dt;
        fire(ERR_SCRIPT, "invalid-type", set_datatype(&dt, t));
    }
    if (value) return poke(parent, 0, value, element);
    return pick(parent, 0, element);
}

void mark(const Cell* value) { gc::keep(bits(value)); }

}  // namespace

Cell* make_in(Cell* c, uint32_t bytes, uint8_t fill) {
    Node n = series::alloc_bytes_filled(bytes, fill);
    SeriesBuffer* buf = series::buffer_of(n);
    buf->tail = buf->head + bytes;
    return cell::set(c, TYPE_BITSET, 0, n, 0);
}

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(&make)
        .set<ACT_TO>(&to)
        .set<ACT_REFLECT>(&series::reflect)
        .set<ACT_FORM>(&form)
        .set<ACT_MOLD>(&mold)
        .set<ACT_EVAL_PATH>(&eval_path)
        .set<ACT_COMPARE>(&compare)
        .set<ACT_NEGATE>(&complement)
        .set<ACT_COMPLEMENT>(&complement)
        .set<ACT_AND_T>(&and_t)
        .set<ACT_OR_T>(&or_t)
        .set<ACT_XOR_T>(&xor_t)
        .set<ACT_APPEND>(&append)
        .set<ACT_INSERT>(&append)
        .set<ACT_CLEAR>(&clear)
        .set<ACT_COPY>(&copy)
        .set<ACT_FIND>(&find)
        .set<ACT_LENGTH_Q>(&length_q)
        .set<ACT_PICK>(&pick)
        .set<ACT_POKE>(&poke)
        .set<ACT_REMOVE>(&remove)
        .set<ACT_MODIFY>(&series::modify)
        .register_as(TYPE_BITSET, 0, "bitset!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::bitset
