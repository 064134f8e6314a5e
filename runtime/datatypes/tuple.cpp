// tuple!: cells, make and to, the byte-wise saturating arithmetic, compare,
// the text form, fields by path and pick, reverse, random and the
// registration.
#include "runtime/datatypes/tuple.h"
#include <cmath>
#include <cstring>
#include <utility>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"

namespace zel::tuple {

// Stores a short row of bytes inside one cell and computes on it in place. make_in copies its
// input into a zeroed payload, cuts it at MAX_LENGTH and raises the length to at least 3, so bytes
// past the length read as 0. zero_q, compare and do_math rely on those zeros, so code that
// shortens a tuple must clear what it cuts off. The arithmetic slots all go through do_math, which
// takes the first two stack arguments and leaves its result in the first, with each byte held to
// 0..255.
Cell* make_in(Cell* c, const uint8_t* bytes, uint32_t n) {
    if (n > MAX_LENGTH) n = MAX_LENGTH;
    uint8_t payload[12] = {};
    std::memcpy(payload, bytes, n);
    if (n < 3) n = 3;
    cell::set(c, TYPE_TUPLE | (n << LENGTH_SHIFT));
    std::memcpy(&c->w1, payload, sizeof payload);
    return c;
}

Cell* push(const uint8_t* bytes, uint32_t n) { return make_in(stack::push_new(), bytes, n); }

bool zero_q(const Cell* c) { return c->w1 == 0 && c->w2 == 0 && c->w3 == 0; }

namespace {

// Changes only the length bits of the header; the type, the other flags and the payload stay as
// they are, so clearing dropped bytes is the caller's job.
void set_length(Cell* c, uint32_t n) { c->header = (c->header & ~LENGTH_MASK) | (n << LENGTH_SHIFT); }

int hex_digit(uint32_t cp) {
    if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
    if (cp >= 'a' && cp <= 'f') return static_cast<int>(cp - 'a' + 10);
    if (cp >= 'A' && cp <= 'F') return static_cast<int>(cp - 'A' + 10);
    return -1;
}

// #RGB (each digit doubled), #RRGGBB or #RRGGBBAA.
Cell* from_issue(Cell* out, const Cell* issue) {
    uint32_t n;
    const uint8_t* name = symbol::name_bytes(word::symbol(issue), &n);
    int digits[8];
    // The length is checked before the loop because digits has room for eight entries only.
    if (n != 3 && n != 6 && n != 8) fire(ERR_SCRIPT, "invalid-data", issue);
    for (uint32_t i = 0; i < n; ++i)
        if ((digits[i] = hex_digit(name[i])) < 0) fire(ERR_SCRIPT, "invalid-data", issue);
    uint8_t bytes[4];
    uint32_t count = n == 3 ? 3 : n / 2;
    // A single digit times 17 equals that digit written twice: #F0A gives 255.0.170. With two
    // digits per byte, #FF8000 gives 255.128.0.
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = n == 3 ? static_cast<uint8_t>(digits[i] * 17) : static_cast<uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    return make_in(out, bytes, count);
}

Cell* from_block(Cell* out, Cell* spec) {
    uint32_t count;
    const Cell* cells = number::cells_of(spec, &count);
    // A block with too many cells is an error, while a longer binary! is cut to MAX_LENGTH. A
    // short block is padded by make_in, so an empty one becomes 0.0.0.
    if (count > MAX_LENGTH) number::fire_bad_to_arg(TYPE_TUPLE, spec);
    uint8_t bytes[MAX_LENGTH];
    for (uint32_t i = 0; i < count; ++i) {
        const Cell* e = cells + i;
        double v;
        switch (cell::type(e)) {
            case TYPE_INTEGER: case TYPE_CHAR: v = integer::get(e); break;
            // Truncation comes before the range test, so 255.9 is accepted as 255 and -0.5 as 0,
            // while 256.0 is refused.
            case TYPE_FLOAT: v = std::trunc(float_::get(e)); break;
            default: number::fire_bad_to_arg(TYPE_TUPLE, spec);
        }
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(v >= 0 && v <= 255)) number::fire_bad_to_arg(TYPE_TUPLE, spec);
        bytes[i] = static_cast<uint8_t>(v);
    }
    return make_in(out, bytes, count);
}

Cell* make(Cell* proto, Cell* spec, uint32_t) {
    uint32_t ts = cell::type(spec);
    // The result here is the spec cell itself and proto is left untouched, so callers must use the
    // returned pointer.
    if (ts == TYPE_TUPLE) return spec;
    if (ts == TYPE_ISSUE) return from_issue(proto, spec);
    if (ts == TYPE_BINARY) {
        number::TextSpan b = number::bytes_of(spec);
        return make_in(proto, b.start, b.count < MAX_LENGTH ? b.count : MAX_LENGTH);
    }
    if (number::is_block_type(ts)) return from_block(proto, spec);
    if (number::is_text_type(ts)) {
        Cell loaded;
        Cell* value = lexer::load_value(spec, &loaded);
        if (cell::type(value) != TYPE_TUPLE) number::fire_bad_to_arg(TYPE_TUPLE, spec);
        *proto = *value;
        return proto;
    }
    number::fire_bad_to_arg(TYPE_TUPLE, spec);
}

// NaN fails both comparisons and becomes 0, so the cast only ever sees a value above 0 and at most
// 255.
uint8_t clamp_byte(double v) { return v > 255 ? 255 : v > 0 ? static_cast<uint8_t>(v) : 0; }

// One byte with an integer operand. Divide and remainder go through the
// kernel without a result cell, so that they truncate and never make a
// float!; the other operations report an overflow through the scratch cell.
uint8_t byte_op(int32_t x, int32_t y, int32_t op) {
    if (op == OP_DIV || op == OP_REM) return clamp_byte(integer::do_math_op(x, y, op, nullptr));
    Cell scratch;
    set_integer(&scratch, 0);
    int32_t r = integer::do_math_op(x, y, op, &scratch);
    // An overflowed result leaves a float! in the scratch cell, and only its sign matters: 200 *
    // 2000000000 saturates to 255, and the same product with a negative operand to 0.
    if (cell::type(&scratch) != TYPE_INTEGER) return float_::get(&scratch) > 0 ? 255 : 0;
    return clamp_byte(r);
}

}  // namespace

void do_math(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    if (cell::type(a) != TYPE_TUPLE) {
        // The operand order only matters to subtract, divide and remainder.
        if (op == OP_SUB || op == OP_DIV || op == OP_REM) {
            Cell w, t;
            fire(ERR_SCRIPT, "not-related", number::word_named(op == OP_SUB ? "subtract" : op == OP_DIV ? "divide" : "remainder", &w),
                 set_datatype(&t, cell::type(a)));
        }
        // After the swap the tuple is in the first argument cell, which is where the result is
        // built, so 5 + 1.2.3 is computed as 1.2.3 + 5.
        std::swap(*a, *b);
    }
    uint32_t n = length_of(a);
    uint8_t* x = bytes_of(a);
    switch (cell::type(b)) {
        case TYPE_INTEGER: case TYPE_CHAR: {
            int32_t y = integer::get(b);
            for (uint32_t i = 0; i < n; ++i) x[i] = byte_op(x[i], y, op);
            break;
        }
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double f = float_::get(b);
            // The fraction is dropped for each byte separately: 100.101.102 times 0.5 gives
            // 50.50.51.
            for (uint32_t i = 0; i < n; ++i) x[i] = clamp_byte(std::trunc(float_::do_math_op(x[i], f, op)));
            break;
        }
        case TYPE_TUPLE: {
            uint32_t m = length_of(b);
            if (m > n) set_length(a, n = m);  // the new bytes are already 0
            const uint8_t* y = bytes_of(b);
            for (uint32_t i = 0; i < n; ++i) x[i] = byte_op(x[i], y[i], op);
            break;
        }
        default:
            number::fire_invalid_type(b);
    }
}

namespace {

int32_t compare(Cell* a, Cell* b, int32_t) {
    if (cell::type(b) != TYPE_TUPLE) return NOT_COMPARABLE;
    // Missing bytes are 0, and the bytes past each length are stored as 0.
    const uint8_t* x = bytes_of(a);
    const uint8_t* y = bytes_of(b);
    for (uint32_t i = 0; i < MAX_LENGTH; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    // A byte needs at most three digits and a dot, which makes four characters each, and the last
    // place holds the terminating zero.
    char text[MAX_LENGTH * 4 + 1];
    char* p = text;
    const uint8_t* x = bytes_of(value);
    for (uint32_t i = 0, n = length_of(value); i < n; ++i) {
        if (i) *p++ = '.';
        p += std::snprintf(p, 4, "%u", x[i]);
    }
    return emit::bytes(buffer, text, static_cast<uint32_t>(p - text), part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        random_hook::seed(static_cast<int32_t>(value->w1 ^ value->w2 ^ value->w3));
        return set_unset(value);
    }
    uint8_t* x = bytes_of(value);
    // Each byte sets its own limit; adding one means that bounded is asked for at least 1 even
    // when the byte is 0.
    for (uint32_t i = 0, n = length_of(value); i < n; ++i)
        x[i] = static_cast<uint8_t>(random_hook::bounded(secure, x[i] + 1) - 1);
    return value;
}

Cell* complement(Cell* value) {
    uint8_t* x = bytes_of(value);
    // Stops at the length on purpose: flipping the bytes beyond it would turn the zeros that
    // compare and do_math count on into 255.
    for (uint32_t i = 0, n = length_of(value); i < n; ++i) x[i] = static_cast<uint8_t>(~x[i]);
    return value;
}

int32_t length_q(Cell* value) { return static_cast<int32_t>(length_of(value)); }

Cell* pick(Cell* value, int32_t index, Cell* index_cell) {
    // The index cell's type is tested as well as the number, so a word or other non-integer index
    // ends in the same out-of-range error.
    if (cell::type(index_cell) != TYPE_INTEGER || index < 1 || index > static_cast<int32_t>(length_of(value)))
        fire(ERR_SCRIPT, "out-of-range", index_cell);
    return integer::push(bytes_of(value)[index - 1]);
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell*, Cell* gparent, Cell* p_item, int32_t, bool, bool,
                bool, bool evt) {
    if (cell::type(element) != TYPE_INTEGER) number::fire_invalid_type(element);
    int32_t index = integer::get(element);
    if (!value) return pick(parent, index, element);
    int32_t n = static_cast<int32_t>(length_of(parent));
    if (index < 1 || index > n) fire(ERR_SCRIPT, "out-of-range", element);
    // The old value is saved before the write because the tuple is changed in place; it is needed
    // only when the change has to be reported.
    Cell* old = evt ? stack::push(parent) : nullptr;
    uint8_t* x = bytes_of(parent);
    switch (cell::type(value)) {
        case TYPE_INTEGER: {
            int32_t v = integer::get(value);
            // Saturates like the arithmetic does: writing 300 stores 255 and writing -5 stores 0.
            x[index - 1] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            break;
        }
        case TYPE_NONE:
            // Cuts the tuple before the index (never below 3 bytes).
            for (int32_t i = index - 1; i < n; ++i) x[i] = 0;
            // Setting field 5 of 1.2.3.4.5 to none leaves 1.2.3.4. Setting field 2 clears
            // everything from there on but keeps three bytes, giving 1.0.0.
            set_length(parent, static_cast<uint32_t>(index - 1 < 3 ? 3 : index - 1));
            break;
        default:
            number::fire_invalid_type(value);
    }
    if (evt) number::field_written(gparent, p_item, old, parent, value, index);
    return value;
}

// reverse/part/skip: the first n bytes in records of `size` bytes.
Cell* reverse(Cell* value, Cell* part, Cell* skip) {
    int32_t len = static_cast<int32_t>(length_of(value));
    int32_t n = len, size = 1;
    if (part) {
        if (cell::type(part) != TYPE_INTEGER) series::bad_refine("part", part);
        n = integer::get(part);
        if (n < 0) fire(ERR_SCRIPT, "out-of-range", part);
        // A part longer than the tuple means the whole tuple, while a negative one has already
        // been refused.
        if (n > len) n = len;
    }
    if (skip) {
        if (cell::type(skip) != TYPE_INTEGER) series::bad_refine("skip", skip);
        size = integer::get(skip);
        if (size < 1) fire(ERR_SCRIPT, "out-of-range", skip);
        // The record size must divide the part exactly. A size equal to the part is let through,
        // since a single record has nothing to trade places with.
        if (size != n && (n % size != 0 || n < size)) series::bad_refine("skip", skip);
    }
    if (size == n) return value;
    uint8_t* x = bytes_of(value);
    uint8_t copy[MAX_LENGTH];
    // Records are read from a copy because writing the first one overwrites bytes that a later one
    // still needs.
    std::memcpy(copy, x, MAX_LENGTH);
    int32_t records = n / size;
    // With 1.2.3.4.5.6, part 4 and skip 2 there are two records, so the result is 3.4.1.2.5.6:
    // bytes keep their order inside a record, and those past the part stay put.
    for (int32_t r = 0; r < records; ++r) std::memcpy(x + r * size, copy + (records - 1 - r) * size, size);
    return value;
}

}  // namespace

void init() {
    using number::math_action;
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_RANDOM>(random).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>).set<ACT_AND_T>(math_action<do_math, OP_AND>)
        .set<ACT_OR_T>(math_action<do_math, OP_OR>).set<ACT_XOR_T>(math_action<do_math, OP_XOR>)
        .set<ACT_COMPLEMENT>(complement).set<ACT_LENGTH_Q>(length_q).set<ACT_PICK>(pick).set<ACT_REVERSE>(reverse)
        .register_as(TYPE_TUPLE, 0, "tuple!", datatype::NO_HOOKS);
}

}  // namespace zel::tuple
