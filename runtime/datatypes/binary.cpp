// binary!: registration, the constructors, conversion of other values to
// bytes, comparison, the hexadecimal mold and the bitwise actions.
#include "runtime/datatypes/binary.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/binary_actions.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/string_support.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/types.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lib/base_codec.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"

namespace zel::binary {

namespace {

using string::support::is_any_block;

[[noreturn]] void bad_to(const Cell* value) {
    Cell t;
    fire(ERR_SCRIPT, "bad-to-arg", set_datatype(&t, TYPE_BINARY), value);
}

// The UTF-8 bytes of a text from its head.
void text_bytes(const Cell* text, std::vector<uint8_t>& out) {
    SeriesBuffer* buf = series::buffer_of(text);
    uint32_t unit = buf->unit();
    const uint8_t* head = buf->head_ptr() + uint64_t{string::head_index(text)} * unit;
    uint64_t n = unicode::utf8_size_range(head, buf->tail_ptr(), unit);
    size_t at = out.size();
    // Appends after what `out` already holds. The room is one byte more than the counted UTF-8
    // length, and the second resize cuts it to the number of bytes the encoder reports.
    out.resize(at + n + 1);
    uint32_t written = unicode::encode_string_utf8(text, out.data() + at, -1, false);
    out.resize(at + written);
}

// Most significant byte first: 258 in 4 bytes becomes 00 01 02 preceded by another 00.
void big_endian(uint64_t v, int bytes, std::vector<uint8_t>& out) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes `to binary!` gives for a value that is not a block.
void to_bytes(const Cell* spec, std::vector<uint8_t>& out) {
    // Blocks have no case here and would end in bad-to-arg, so callers send them through bytes_of.
    // An integer gives four bytes here, where bytes_of gives one.
    uint32_t t = cell::type(spec);
    if (string::is_family(t)) return text_bytes(spec, out);
    switch (t) {
        case TYPE_BINARY: {
            const uint8_t* p = rs_head(spec);
            out.insert(out.end(), p, p + rs_length(spec));
            return;
        }
        case TYPE_CHAR: {
            uint8_t u[4];
            int n = unicode::encode_utf8(char_::code_point(spec), u);
            out.insert(out.end(), u, u + n);
            return;
        }
        case TYPE_INTEGER: return big_endian(static_cast<uint32_t>(cell::get_int(spec)), 4, out);
        case TYPE_FLOAT:
        // The eight bytes are the double's bit pattern, not its digits: 1.0 gives 3F F0 and six
        // zero bytes.
        case TYPE_PERCENT: return big_endian(std::bit_cast<uint64_t>(cell::get_float(spec)), 8, out);
        case TYPE_TUPLE: {
            const uint8_t* b = tuple::bytes_of(spec);
            out.insert(out.end(), b, b + tuple::length_of(spec));
            return;
        }
        case TYPE_BITSET: {
            SeriesBuffer* buf = series::buffer_of(bitset::bits(spec));
            out.insert(out.end(), buf->head_ptr(), buf->tail_ptr());
            return;
        }
        case TYPE_ISSUE: {
            uint32_t n;
            const uint8_t* name = symbol::name_bytes(word::symbol(spec), &n);
            std::vector<uint8_t> bytes;
            // The issue's name is read as hexadecimal digits. Decoding goes to a separate vector,
            // so `out` receives bytes only when the whole name was valid.
            if (!base_codec::decode(16, name, n, 1, bytes)) fire(ERR_SCRIPT, "invalid-data", spec);
            out.insert(out.end(), bytes.begin(), bytes.end());
            return;
        }
        default: bad_to(spec);
    }
}

}  // namespace

// Only the capacity is set aside; the tail is not moved, so a caller that fills the buffer must
// set it, as push_bytes does.
Cell* load_in(Cell* c, uint32_t capacity) {
    Node n = series::alloc_bytes(capacity);
    return set_series(c, TYPE_BINARY, n);
}

Cell* make_from(Cell* c, const uint8_t* bytes, uint32_t n) {
    Node node = series::alloc_bytes(n);
    SeriesBuffer* buf = series::buffer_of(node);
    // The test lets an empty value come with a null pointer, which memcpy does not allow even for
    // zero bytes.
    if (n) std::memcpy(buf->head_ptr(), bytes, n);
    buf->tail = buf->head + n;
    return set_series(c, TYPE_BINARY, node);
}

Cell* push_bytes(const uint8_t* bytes, uint64_t n) {
    // Tested on the 64-bit length, before the casts below narrow it to 32 bits, and before a stack
    // cell is taken.
    if (n > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    Cell* c = stack::push_new();
    load_in(c, static_cast<uint32_t>(n));
    SeriesBuffer* buf = series::buffer_of(c);
    if (n) std::memcpy(buf->head_ptr(), bytes, n);
    buf->tail = buf->head + static_cast<uint32_t>(n);
    return c;
}

// A cell's index can lie past the tail after its series was shortened through another value; the
// length is then 0 instead of wrapping round. With 10 bytes, index 4 leaves 6 and index 12 leaves
// 0.
uint32_t rs_length(const Cell* bin) {
    const SeriesBuffer* buf = series::buffer_of(bin);
    uint32_t len = buf->tail - buf->head;
    return bin->w1 >= len ? 0 : len - bin->w1;
}

// Clamped to the tail in the same case, so the address and rs_length always describe one valid,
// possibly empty, range.
uint8_t* rs_head(const Cell* bin) {
    SeriesBuffer* buf = series::buffer_of(bin);
    return buf->head_ptr() + std::min(bin->w1, buf->tail - buf->head);
}

void bytes_of(const Cell* value, int32_t part, bool only, bool change, std::vector<uint8_t>& out) {
    size_t start = out.size();
    uint32_t t = cell::type(value);
    // For a block, `part` counts elements without `only` and bytes with it. For ["abc" "def"] and
    // part 2, the first way gives all six bytes, the second stops after "abc" and is cut to "ab"
    // below.
    if (is_any_block(t)) {
        Node node = series::node(value);
        for (int64_t i = value->w1, counted = 0;; ++i, ++counted) {
            // The buffer is looked up again on every round, and the element copied out of it,
            // because forming an element can allocate and so move the block's buffer.
            SeriesBuffer* buf = series::buffer_of(node);
            if (i >= static_cast<int64_t>((buf->tail - buf->head) / sizeof(Cell))) break;
            if (!only && part >= 0 && counted >= part) break;
            if (only && part >= 0 && out.size() - start >= static_cast<size_t>(part)) break;
            Cell element = buf->head_cell()[i];
            // Nested elements are taken whole: the limit applies to the outermost value alone.
            bytes_of(&element, -1, false, change, out);
        }
        if (only && part >= 0 && out.size() - start > static_cast<size_t>(part)) out.resize(start + part);
        return;
    }
    if (t == TYPE_INTEGER) {
        // One byte per integer, signed or unsigned: -1 and 255 both give FF, while 256 raises
        // invalid-arg.
        int32_t v = cell::get_int(value);
        if (v < -128 || v > 255) fire(ERR_SCRIPT, "invalid-arg", value);
        out.push_back(static_cast<uint8_t>(v));
    } else if (t == TYPE_BINARY || t == TYPE_CHAR || t == TYPE_TUPLE || string::is_family(t)) {
        to_bytes(value, out);
    } else if (change) {
        // With `change`, a value that has no byte form of its own is formed as text and its UTF-8
        // bytes are used. The text is rooted because forming may run the collector, which must
        // neither free its series nor miss it.
        Cell text;
        string::rs_make_at(&text, 16);
        collector::RootedCell keep(text);
        Cell v = *value;
        string::form_into(keep.get(), &v);
        text_bytes(keep.get(), out);
    } else {
        bad_to(value);
    }
    // A part from 1 up to the natural length cuts the bytes.
    if (part > 0 && out.size() - start > static_cast<size_t>(part)) out.resize(start + part);
}

// Returns 0 for equal, otherwise -1 or 1. With `match` the question is whether `a` begins with
// `b`: 01 02 03 against 01 02 gives 0, where a plain equality test gives 1 because the lengths
// differ.
int32_t compare_bytes(const Cell* a, const Cell* b, int32_t op, bool match) {
    uint32_t tb = cell::type(b);
    if (tb != TYPE_BINARY && !string::is_family(tb)) return NOT_COMPARABLE;
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND;
    // The same series at the same index is equal without reading a byte. Ordering operators go on
    // to the full comparison.
    if (series::node(a) == series::node(b) && a->w1 == b->w1 && tb == TYPE_BINARY) {
        if (op == COMP_SAME || equality) return 0;
    }
    // Sameness is about sharing the series and index, so equal bytes in another series still
    // answer -1.
    if (op == COMP_SAME) return -1;
    std::vector<uint8_t> right;
    to_bytes(b, right);
    uint32_t la = rs_length(a);
    const uint8_t* pa = rs_head(a);
    if (match) {
        // An empty `b` matches everywhere for the equality and find operators listed, and for no
        // other.
        if (right.empty()) return op == COMP_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND ? 0 : 1;
        if (right.size() > la) return 1;
        return std::memcmp(pa, right.data(), right.size()) == 0 ? 0 : 1;
    }
    if (equality && la != right.size()) return 1;
    size_t n = std::min<size_t>(la, right.size());
    int c = n ? std::memcmp(pa, right.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    // The common stretch is equal, so the shorter value sorts first: 01 02 comes before 01 02 00.
    return la == right.size() ? 0 : la < right.size() ? -1 : 1;
}

Cell* to(Cell* /*proto*/, Cell* spec, uint32_t /*type*/) {
    std::vector<uint8_t> bytes;
    // A block joins its elements, so [1 2] gives 01 02, while the integer 1 alone gives 00 00 00
    // 01. With `change` false, an element without a byte form raises bad-to-arg.
    if (is_any_block(cell::type(spec))) bytes_of(spec, -1, false, false, bytes);
    else to_bytes(spec, bytes);
    return push_bytes(bytes.data(), bytes.size());
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_BINARY) return NOT_COMPARABLE;
    return compare_bytes(a, b, op, false);
}

// "#{", two digits a byte, "}". A binary of 31 bytes or more is written on
// lines of 32 bytes, each on its own line one level deeper; a full last line
// leaves the closing brace at that deeper level, a short one puts it back at
// the value's own.
int32_t mold(Cell* value, Cell* buffer, bool only, bool /*all*/, bool flat, Cell* arg, int32_t part,
             int32_t indent) {
    uint32_t n = rs_length(value);
    // At level 0, 40 bytes give a line of 32 and a line of 8, each indented four spaces, with the
    // brace on a line of its own at the margin.
    bool lines = !flat && n >= 31;
    if (!only) part = emit::literal(buffer, "#{", part);
    if (lines) {
        part = emit::character(buffer, '\n', part);
        part = mold::indent(buffer, indent + 1, part);
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Without `arg` there is no limit. With it the loop stops once the allowance is used up,
        // leaving out the closing brace; the test runs before each byte, so the text can pass the
        // limit slightly.
        if (arg && part < 1) return part;
        // (Looked up again for every byte: the buffer grows as text is added.)
        uint8_t byte = rs_head(value)[i];
        part = emit::literal(buffer, string::byte_to_hex(byte), part);
        if (lines && (i + 1) % 32 == 0) {
            part = emit::character(buffer, '\n', part);
            part = mold::indent(buffer, indent + 1, part);
        }
    }
    if (lines && n % 32 != 0) {
        part = emit::character(buffer, '\n', part);
        part = mold::indent(buffer, indent, part);
    }
    if (!only) part = emit::literal(buffer, "}", part);
    return part;
}

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    // Forming keeps the "#{" and "}" and the line breaks, starting at level 0.
    return mold(value, buffer, false, false, false, arg, part, 0);
}

// and~, or~ and xor~ on the two arguments: a new binary as long as the
// longer operand, the rest past the shorter one copied (or, xor) or zero
// (and). The result replaces the first argument.
void bitwise(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    if (cell::type(b) != TYPE_BINARY) fire(ERR_SCRIPT, "invalid-arg", b);
    uint32_t la = rs_length(a), lb = rs_length(b);
    // The vector starts zeroed, which already gives and~ its tail. For FF 0F with 0F: and~ gives
    // 0F 00, or~ gives FF 0F, xor~ gives F0 0F.
    std::vector<uint8_t> out(std::max(la, lb));
    const uint8_t* pa = rs_head(a);
    const uint8_t* pb = rs_head(b);
    const uint8_t* longer = la >= lb ? pa : pb;
    uint32_t common = std::min(la, lb);
    for (uint32_t i = 0; i < common; ++i)
        out[i] = op == OP_AND ? pa[i] & pb[i] : op == OP_OR ? pa[i] | pb[i] : pa[i] ^ pb[i];
    if (op != OP_AND) std::copy(longer + common, longer + out.size(), out.begin() + common);
    // The result was built apart from both operands, so neither series is changed, and pushing the
    // new cell cannot disturb bytes still to be read.
    stack::set_last_keep(push_bytes(out.data(), out.size()));
}

void and_t() { bitwise(OP_AND); }
void or_t() { bitwise(OP_OR); }
void xor_t() { bitwise(OP_XOR); }

// Inverts every byte from the head in place.
Cell* complement(Cell* value) {
    // No copy is made, so every value sharing this series sees the inverted bytes; bytes before
    // the value's index stay as they were.
    uint8_t* p = rs_head(value);
    for (uint32_t i = 0, n = rs_length(value); i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    return value;
}

void init() {
    // Slots not named here come from string!, which must be registered first because register_type
    // copies the parent's row as it stands at that moment. Setting through a path and put are
    // emptied explicitly, or the string! entries would be inherited. Append and insert share one
    // function.
    datatypes::inherited_row()
        .set<ACT_TO>(&to)
        .set<ACT_FORM>(&form)
        .set<ACT_MOLD>(&mold)
        .set<ACT_COMPARE>(&compare)
        .set<ACT_AND_T>(&and_t)
        .set<ACT_OR_T>(&or_t)
        .set<ACT_XOR_T>(&xor_t)
        .set<ACT_COMPLEMENT>(&complement)
        .set<ACT_APPEND>(&append)
        .set<ACT_INSERT>(&append)
        .set<ACT_CHANGE>(&change)
        .set<ACT_TRIM>(&trim)
        .empty(ACT_SET_PATH)
        .empty(ACT_PUT)
        .register_as(TYPE_BINARY, TYPE_STRING, "binary!", {series::mark_units, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::binary
