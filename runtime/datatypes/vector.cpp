// vector!: cells and element access, make, form and mold, compare, paths,
// take and the registration. The arithmetic is in vector_math.cpp, the
// series actions of its own in vector_series.cpp.
#include "runtime/datatypes/vector.h"
#include <cmath>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::vector {

// Every constructor here goes through this. A request for 0 elements still gets room for 1, and
// the count is checked against the element width before series::alloc. The vector starts with
// length 0: a caller that wants elements has to extend the tail itself, as fill does with
// grow_tail.
Cell* make_at(Cell* c, uint32_t type, uint32_t width, uint64_t n) {
    if (n == 0) n = 1;
    if (n > memory::max_count(width)) fire(ERR_INTERNAL, "no-memory");
    set_series(c, TYPE_VECTOR, series::alloc(n, width, 0));
    c->w3 = type;
    return c;
}

// Going through a signed type of the element's width does the sign extension: the byte 0xFF reads
// as -1. Code that needs a char! element has to use get_char or mask the result, since 0xE9 comes
// back from here as -23 and not 233.
int64_t get_int(const uint8_t* p, uint32_t width) {
    switch (width) {
        case 1: return static_cast<int8_t>(*p);
        case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
        case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
        default: sys::runtime_error(101, ZEL_HERE());
    }
}

double get_float(const uint8_t* p, uint32_t width) {
    if (width == 4) { float v; std::memcpy(&v, p, 4); return v; }
    if (width == 8) { double v; std::memcpy(&v, p, 8); return v; }
    sys::runtime_error(101, ZEL_HERE());
}

// Bits above the width are dropped without an error, so 300 stored in one byte becomes 44 (300 -
// 256). The same bytes serve signed and unsigned elements; only the reader tells them apart.
void put_int(uint8_t* p, uint32_t width, int64_t v) {
    // Little-endian: the low bytes first.
    switch (width) {
        case 1: *p = static_cast<uint8_t>(v); break;
        case 2: { uint16_t low = static_cast<uint16_t>(v); std::memcpy(p, &low, 2); break; }
        case 4: { uint32_t low = static_cast<uint32_t>(v); std::memcpy(p, &low, 4); break; }
        default: sys::runtime_error(101, ZEL_HERE());
    }
}

void put_float(uint8_t* p, uint32_t width, double v) {
    if (width == 8) {
        std::memcpy(p, &v, 8);
    } else {
        // Narrowing rounds to the nearest 32-bit float, so a value such as 0.1 does not read back
        // as the same double. Mold and form therefore use a separate 32-bit kind for this width.
        float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
    }
}

namespace {

// A char! element is an unsigned code point in its width.
uint32_t get_char(const uint8_t* p, uint32_t width) {
    // The zero start matters: memcpy fills only the low `width` bytes, and the others have to be 0
    // for the code point to come out unsigned.
    uint32_t v = 0;
    std::memcpy(&v, p, width);
    return v;
}

}  // namespace

Cell* get_value(const uint8_t* p, uint32_t width, uint32_t type, Cell* out) {
    switch (type) {
        case TYPE_CHAR: return cell::set(out, TYPE_CHAR, 0, get_char(p, width));
        case TYPE_INTEGER: return set_integer(out, static_cast<int32_t>(get_int(p, width)));
        case TYPE_FLOAT: case TYPE_PERCENT: return float_::make_as(cell::set(out, type), type, get_float(p, width));
        default: sys::runtime_error(101, ZEL_HERE());
    }
}

// The choice follows the value's own type, and the element type passed in is ignored. The caller
// must have matched the two beforehand, as fill does, because a float value writes 4 or 8 bytes
// whatever the slot was meant to hold.
void insert_kernel(uint8_t* p, uint32_t width, uint32_t, const Cell* value) {
    switch (cell::type(value)) {
        case TYPE_CHAR: case TYPE_INTEGER: put_int(p, width, integer::get(value)); break;
        case TYPE_FLOAT: case TYPE_PERCENT: put_float(p, width, float_::get(value)); break;
        default: number::fire_invalid_type(value);
    }
}

Cell* to_block(const Cell* v, Cell* out) {
    // Working from a copy of the cell lets `out` be the same cell as `v`, since block::make_at
    // overwrites `out` before the elements are read.
    Cell vec = *v;
    uint32_t n = static_cast<uint32_t>(series::get_length(&vec, false));
    block::make_at(out, static_cast<int32_t>(n));
    // Each alloc_tail may move the vector's buffer: its address is taken anew.
    for (uint32_t i = 0; i < n; ++i) {
        Cell* slot = block::alloc_tail(out);
        get_value(series::unit_at(&vec, series::index(&vec) + i), series::unit_of(&vec), element_type(&vec), slot);
    }
    return out;
}

namespace {

[[noreturn]] void bad_make(const Cell* spec) {
    Cell t;
    fire(ERR_SCRIPT, "bad-make-arg", set_datatype(&t, TYPE_VECTOR), spec);
}

// The element type a word names (integer!, char!, float!, percent!), or 0.
uint32_t type_named(const Cell* w) {
    // Returns 0 for anything but a word, which lets make tell a typed spec from a plain block of
    // values with one call. Both sides are resolved, so words that resolve to the same symbol name
    // the same type.
    if (cell::type(w) != TYPE_WORD) return 0;
    uint32_t s = symbol::resolve(word::symbol(w));
    if (s == symbol::resolve(words::integer_x)) return TYPE_INTEGER;
    if (s == symbol::resolve(words::char_x)) return TYPE_CHAR;
    if (s == symbol::resolve(words::float_x)) return TYPE_FLOAT;
    if (s == symbol::resolve(words::percent_x)) return TYPE_PERCENT;
    return 0;
}

bool element_type_q(uint32_t t) { return t == TYPE_CHAR || t == TYPE_INTEGER || floating(t); }

// A new vector of `total` elements: the `count` first cells of a block
// (none when count is 0), then zeros.
Cell* fill(Cell* out, uint32_t type, uint32_t width, const Cell* blk, uint32_t count, uint32_t total) {
    // The source cell is copied before make_at writes to `out`, so the two may be one cell. With a
    // count of 0 it is never read as a block, which is why make can pass its number spec here.
    Cell values = *blk;
    make_at(out, type, width, total);
    // From here on nothing allocates: the cells' addresses stay valid.
    uint8_t* p = series::grow_tail(series::node(out), uint64_t{total} * width);
    // Clearing all the slots first gives the padding: 2 values with a total of 5 leave elements 3
    // to 5 at zero.
    std::memset(p, 0, uint64_t{total} * width);
    if (count == 0) return out;
    uint32_t n;
    // The cells are looked up only now, after the allocations above, because an address taken
    // earlier could be stale.
    const Cell* cells = number::cells_of(&values, &n);
    for (uint32_t i = 0; i < count; ++i) {
        // No conversion takes place: an integer in a float! vector is refused, and so is a float
        // in an integer! one. This check is also what makes the insert_kernel call below valid.
        if (cell::type(cells + i) != type) fire(ERR_SCRIPT, "invalid-arg", cells + i);
        insert_kernel(p + uint64_t{i} * width, width, type, cells + i);
    }
    return out;
}

// Accepts a number (that many zeros), a block of plain values, or a block spec of type word,
// width, optional length and optional value block. For example [integer! 16 5 [1 2]] gives width 2
// and the elements 1 2 0 0 0.
Cell* make(Cell* proto, Cell* spec, uint32_t) {
    uint32_t ts = cell::type(spec);
    if (ts == TYPE_INTEGER || ts == TYPE_FLOAT) {
        double d = ts == TYPE_INTEGER ? integer::get(spec) : std::trunc(float_::get(spec));
        // Written as a negated comparison so that a NaN is refused too. The limit is for 4-byte
        // elements, the width used below. A float is truncated, so 3.9 makes 3 elements, and a
        // negative number makes an empty vector.
        if (!(d <= double(memory::max_count(4)))) fire(ERR_INTERNAL, "no-memory");
        uint32_t n = d > 0 ? static_cast<uint32_t>(d) : 0;
        return fill(proto, TYPE_INTEGER, 4, spec, 0, n);
    }
    if (!number::is_block_type(ts)) fire(ERR_INTERNAL, "not-done");
    uint32_t count;
    const Cell* cells = number::cells_of(spec, &count);
    if (count == 0) return fill(proto, TYPE_INTEGER, 4, spec, 0, 0);
    uint32_t type = type_named(cells);
    if (!type) {
        // A block of values: the type of the first, at its default width.
        type = cell::type(cells);
        if (!element_type_q(type)) number::fire_invalid_type(cells);
        return fill(proto, type, default_width(type), spec, count, count);
    }
    // A type word alone is not enough, not even for percent!: at least one more cell has to follow
    // it.
    if (cell::type(cells) != TYPE_WORD || count < 2) bad_make(spec);
    uint32_t at = 1, width;
    if (type == TYPE_PERCENT) {
        width = 8;
        // The first integer after percent! is consumed as the width, so a length has to be the
        // second one: [percent! 64 3] makes three zeros.
        if (cell::type(cells + 1) == TYPE_INTEGER) at = 2;  // the width given is not used
    } else {
        if (cell::type(cells + 1) != TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-spec-field", spec);
        int32_t bits = integer::get(cells + 1);
        // Floating elements take 32 or 64 bits, the integer types 8, 16 or 32. These are the
        // widths the element readers and writers handle; any other would end in their runtime
        // error.
        bool ok = floating(type) ? bits == 32 || bits == 64 : bits == 8 || bits == 16 || bits == 32;
        if (!ok) bad_make(spec);
        width = static_cast<uint32_t>(bits) / 8;
        at = 2;
    }
    int64_t given = 0;
    if (at < count && cell::type(cells + at) == TYPE_INTEGER) given = integer::get(cells + at++);
    uint32_t values_count = 0;
    Cell values;
    // Without a value block this stays none, which gives fill a valid cell to copy.
    set_none(&values);
    if (at < count) {
        if (cell::type(cells + at) != TYPE_BLOCK) bad_make(spec);
        values = cells[at];
        number::cells_of(&values, &values_count);
    }
    if (given > int64_t(memory::max_count(width))) fire(ERR_INTERNAL, "no-memory");
    // The longer of the two wins: a length of 1 with three values still makes three elements, and
    // a negative length counts for nothing because the comparison is signed.
    uint32_t total = given > values_count ? static_cast<uint32_t>(given) : values_count;
    return fill(proto, type, width, &values, values_count, total);
}

const char* type_word(uint32_t type) {
    switch (type) {
        case TYPE_CHAR: return "char!";
        case TYPE_INTEGER: return "integer!";
        case TYPE_FLOAT: return "float!";
        default: return "percent!";
    }
}

// Characters written into the buffer so far.
int32_t written(const Cell* buffer) { return static_cast<int32_t>(series::buffer_of(buffer)->length()); }

// The elements separated by spaces; mold writes texts that read back to
// the same element and chars in their literal form.
int32_t elements(Cell* v, Cell* buffer, int32_t part, bool molded) {
    // `part` is the number of characters still wanted. It is passed through each emit call, and
    // the loop stops once it is used up, so a short limit does not convert the whole vector.
    Cell vec = *v;
    uint32_t n = static_cast<uint32_t>(series::get_length(&vec, false));
    uint32_t width = series::unit_of(&vec), type = element_type(&vec);
    for (uint32_t i = 0; i < n && part > 0; ++i) {
        if (i) part = emit::character(buffer, ' ', part);
        const uint8_t* p = series::unit_at(&vec, series::index(&vec) + i);
        switch (type) {
            case TYPE_CHAR: {
                uint32_t cp = get_char(p, width);
                if (!molded) {
                    part = emit::character(buffer, cp, part);
                    break;
                }
                // The length of an escaped character is not known beforehand, so the growth of the
                // buffer is measured and taken off `part` afterwards. A plain #"a" costs 4.
                int32_t before = written(buffer);
                emit::literal(buffer, "#\"", 0);
                string::append_escaped_char(buffer, cp, string::ESCAPE_MODE, false);
                emit::character(buffer, '"', 0);
                part -= written(buffer) - before;
                break;
            }
            case TYPE_INTEGER: {
                int len;
                const char* text = integer::form_buffer(static_cast<int32_t>(get_int(p, width)), &len);
                part = emit::bytes(buffer, text, static_cast<uint32_t>(len), part);
                break;
            }
            default: {
                bool percent = type == TYPE_PERCENT;
                // A percent! element is stored as its fraction, so 0.5 is scaled to 50 before it
                // is formatted.
                double d = get_float(p, width) * (percent ? 100.0 : 1.0);
                int kind = percent ? float_::FORM_PERCENT : width == 4 ? float_::FORM_FLOAT32 : float_::FORM_FLOAT;
                part = emit::literal(buffer, molded ? float_::form_exact(d, kind) : float_::form_buffer(d, kind), part);
            }
        }
    }
    return part;
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) { return elements(value, buffer, part, false); }

int32_t mold(Cell* value, Cell* buffer, bool only, bool, bool, Cell*, int32_t part, int32_t) {
    if (!only) part = emit::literal(buffer, "make vector! [", part);
    uint32_t type = element_type(value), width = series::unit_of(value);
    // The short form lists only the values, and make then infers the type from the first one at
    // its default width. An empty vector or another width would lose its type that way, so it gets
    // the full head, as in make vector! [integer! 16 [1 2]].
    bool plain = series::get_length(value, false) > 0 && width == default_width(type);
    if (!plain) {
        // The longest head, such as "integer! 32 [", is 13 characters plus the terminator.
        char head[24];
        std::snprintf(head, sizeof head, "%s %u [", type_word(type), width * 8);
        part = emit::literal(buffer, head, part);
    }
    part = elements(value, buffer, part, true);
    if (!plain) part = emit::literal(buffer, "]", part);
    if (!only) part = emit::literal(buffer, "]", part);
    return part;
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_VECTOR) return NOT_COMPARABLE;
    uint32_t type = element_type(a);
    // Differing element types raise an error even when only equality is asked. Differing widths
    // are fine, as both sides are widened before comparing: a 1 in 8 bits equals a 1 in 32 bits.
    if (element_type(b) != type) {
        Cell ta, tb;
        fire(ERR_SCRIPT, "not-same-type", set_datatype(&ta, type), set_datatype(&tb, element_type(b)));
    }
    if (series::node(a) == series::node(b) && series::index(a) == series::index(b)) return 0;
    int64_t la = series::get_length(a, false), lb = series::get_length(b, false);
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_SAME;
    // For an equality test the length alone settles it, so no element is read. Ordering goes on to
    // compare the common part.
    if (equality && la != lb) return 1;
    uint32_t wa = series::unit_of(a), wb = series::unit_of(b);
    for (int64_t i = 0, n = la < lb ? la : lb; i < n; ++i) {
        const uint8_t* pa = series::unit_at(a, series::index(a) + i);
        const uint8_t* pb = series::unit_at(b, series::index(b) + i);
        if (floating(type)) {
            double x = get_float(pa, wa), y = get_float(pb, wb);
            if (x < y) return -1;
            if (x > y) return 1;  // (a NaN on either side counts as equal)
        } else {
            int64_t x = type == TYPE_CHAR ? get_char(pa, wa) : get_int(pa, wa);
            int64_t y = type == TYPE_CHAR ? get_char(pb, wb) : get_int(pb, wb);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    // Reached when the common part is equal: the shorter vector sorts first, so [1 2] against [1 2
    // 3] gives -1, and equal lengths give 0.
    return (la > lb) - (la < lb);
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool, bool,
                bool) {
    if (cell::type(element) != TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-path", path, element);
    int32_t n = integer::get(element);
    // A null `value` means the path is being read; otherwise it is a set-path and the element is
    // overwritten.
    if (value) return actions::poke(parent, n, value, element);
    return actions::pick(parent, n, element);
}

// take: the series take, and one element taken without /part is that element.
Cell* take(Cell* v, Cell* part, bool deep, bool last) {
    ActionFn series_take = datatype::action(TYPE_SERIES, ACT_TAKE);
    Cell* taken = actions::typed<actions::TakeFn>(series_take)(v, part, deep, last);
    // With /part the result stays a vector even for one element. Without it, a result that is not
    // a vector of length 1, as when nothing was there to take, is passed on unchanged.
    if (part || cell::type(taken) != TYPE_VECTOR || series::get_length(taken, false) != 1) return taken;
    Cell element;
    get_value(series::unit_at(taken, series::index(taken)), series::unit_of(taken), element_type(taken), &element);
    return stack::push(&element);
}

}  // namespace

void init() {
    using number::math_action;
    // Starts from the inherited row and replaces the entries vector! handles itself. Append and
    // insert share one function, which has a flag to tell them apart. The arithmetic entries all
    // lead to do_math, which finds its operands on the argument stack and gets only the operation
    // as a parameter.
    datatypes::inherited_row()
        .set<ACT_MAKE>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold).set<ACT_COMPARE>(compare)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_TAKE>(take)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>).set<ACT_AND_T>(math_action<do_math, OP_AND>)
        .set<ACT_OR_T>(math_action<do_math, OP_OR>).set<ACT_XOR_T>(math_action<do_math, OP_XOR>)
        .set<ACT_APPEND>(append).set<ACT_INSERT>(append).set<ACT_CHANGE>(change)
        .set<ACT_FIND>(find).set<ACT_SELECT>(select).set<ACT_SORT>(sort)
        .empty(ACT_TO).empty(ACT_SWAP).empty(ACT_TRIM).empty(ACT_PUT)
        .register_as(TYPE_VECTOR, TYPE_STRING, "vector!", {series::mark_units, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::vector
