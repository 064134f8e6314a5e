// The records of the fixed-size datatypes, both layouts. Each reader
// checks the fields it is given, so that a decoded value is one the
// datatype itself could have made.
#include <bit>
#include <cmath>
#include <cstring>
#include "boot/zelbin/records.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/tuple.h"

namespace zel::zelbin {

namespace {

// The length of the money datatype's currency list: a larger index names
// no currency.
constexpr uint32_t MONEY_CURRENCIES = 170;
// Standard header bit of a negative amount (the money field above bit 22).
constexpr uint32_t STANDARD_MONEY_SIGN = 1u << 22;
// Standard header bits 8-11: a tuple's length.
constexpr uint32_t STANDARD_TUPLE_SHIFT = 8;

// Stands in the table for types whose lead byte carries no flag, so the writer can call
// compact_flag without testing for null.
bool no_flag(const Cell*) { return false; }
uint32_t no_bits(const Cell*) { return 0; }

// ---- datatype! ----
void datatype_out(Writer& w, const Cell* v) { w.varint(v->w1); }
// Refuses id 0, ids above the highest registered and gaps in the numbering that have no name. The
// id is returned so that the check can sit inside the call that uses it.
uint32_t checked_type(uint32_t id, size_t at) {
    if (id == 0 || id > datatype::highest_id() || !datatype::name_of(id)) data_error(at);
    return id;
}
void datatype_in(Reader& r, bool, uint32_t, Cell* out) {
    // Reading moves r.pos, so the offset is saved first and an error points at the start of the
    // field. The other readers here do the same.
    size_t at = r.pos;
    set_datatype(out, checked_type(r.varint(), at));
}
void datatype_std_out(Writer& w, const Cell* v) { w.u32(v->w1); }
void datatype_std_in(Reader& r, uint32_t, Cell* out) {
    size_t at = r.pos;
    set_datatype(out, checked_type(r.u32(), at));
}

// ---- unset!, none! ----
void nothing_out(Writer&, const Cell*) {}
// The type is the whole value and no payload is read, which lets unset! and none! share these
// functions.
void nothing_in(Reader&, bool, uint32_t type, Cell* out) { cell::set(out, type); }
// A standard reader is handed the header word instead of a type, so the type is masked out of it
// and the other header bits are dropped.
void nothing_std_in(Reader&, uint32_t header, Cell* out) { cell::set(out, header & CELL_TYPE_MASK); }

// ---- logic! (compact: lead bytes C2h and C3h, written by the encoder) ----
void logic_std_out(Writer& w, const Cell* v) { w.u32(v->w1); }
void logic_std_in(Reader& r, uint32_t, Cell* out) {
    size_t at = r.pos;
    uint32_t b = r.u32();
    // Only 0 and 1 are accepted, not any nonzero word, so each logic! value has a single encoding.
    if (b > 1) data_error(at);
    set_logic(out, b != 0);
}

// ---- char! ----
uint32_t checked_char(uint32_t cp, size_t at) {
    if (cp > char_::MAX_CODE_POINT) data_error(at);
    return cp;
}
void char_out(Writer& w, const Cell* v) { w.varint(char_::code_point(v)); }
void char_in(Reader& r, bool, uint32_t, Cell* out) {
    size_t at = r.pos;
    cell::set(out, TYPE_CHAR, 0, checked_char(r.varint(), at));
}
void char_std_out(Writer& w, const Cell* v) { w.u32(char_::code_point(v)); }
void char_std_in(Reader& r, uint32_t, Cell* out) {
    size_t at = r.pos;
    cell::set(out, TYPE_CHAR, 0, checked_char(r.u32(), at));
}

// ---- integer! (compact: 0-63 in the lead byte, written by the encoder) ----
void integer_out(Writer& w, const Cell* v) { w.zigzag(cell::get_int(v)); }
// The zigzag number is signed already, while the standard layout stores the raw word and has to
// cast it back.
void integer_in(Reader& r, bool, uint32_t, Cell* out) { set_integer(out, r.zigzag()); }
void integer_std_out(Writer& w, const Cell* v) { w.u32(v->w2); }
void integer_std_in(Reader& r, uint32_t, Cell* out) { set_integer(out, static_cast<int32_t>(r.u32())); }

// ---- float!, percent!, time! ----
// The whole number a compact record may carry for the value (percents in
// hundredths), when it is one exactly.
bool whole_of(const Cell* v, int32_t* whole) {
    // A percent is stored as a fraction: 50% is 0.5, which scales to 50 and is written as the
    // whole number 50.
    double d = cell::get_float(v);
    double scaled = cell::type(v) == TYPE_PERCENT ? d * 100.0 : d;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // It must come before the cast below, because converting a double outside the int32_t range is
    // undefined.
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0) || scaled != std::trunc(scaled)) return false;
    if (scaled == 0 && std::signbit(d)) return false;  // -0.0 keeps its sign in the long form
    int32_t n = static_cast<int32_t>(scaled);
    // The product by 100 may have been rounded to a whole number. Dividing back exactly as
    // float_in does proves that the reader will get the same double; otherwise the long form is
    // used.
    if (cell::type(v) == TYPE_PERCENT && n / 100.0 != d) return false;
    *whole = n;
    return true;
}
bool float_flag(const Cell* v) {
    int32_t n;
    return whole_of(v, &n);
}
// Asks whole_of again rather than being handed the flag. Both calls see the same cell, so the form
// written here agrees with the bit float_flag gave.
void float_out(Writer& w, const Cell* v) {
    int32_t n;
    if (whole_of(v, &n)) return w.zigzag(n);
    w.u32(v->w2);
    w.u32(v->w3);
}
void float_in(Reader& r, bool flag, uint32_t type, Cell* out) {
    cell::set(out, type);
    if (flag) {
        double n = r.zigzag();
        // This must stay the same division that whole_of tested, or percents would not come back
        // bit for bit.
        cell::set_float_payload(out, type == TYPE_PERCENT ? n / 100.0 : n);
        return;
    }
    // The long form copies the bits unchecked, so NaN, the infinities and -0.0 are kept. The low
    // half comes first here, unlike in the standard layout.
    out->w2 = r.u32();
    out->w3 = r.u32();
}
// Standard: the high half of the double before the low half. The encoder
// aligns the record to 8 bytes first.
void float_std_out(Writer& w, const Cell* v) {
    w.u32(v->w3);
    w.u32(v->w2);
}
void float_std_in(Reader& r, uint32_t header, Cell* out) {
    cell::set(out, header & CELL_TYPE_MASK);
    out->w3 = r.u32();
    out->w2 = r.u32();
}

// ---- pair! ----
void pair_out(Writer& w, const Cell* v) {
    w.zigzag(pair::x(v));
    w.zigzag(pair::y(v));
}
void pair_in(Reader& r, bool, uint32_t, Cell* out) {
    // x is read in a statement of its own because C++ does not fix the order in which arguments
    // are evaluated; two reads in one call could swap x and y.
    int32_t x = r.zigzag();
    pair::make_in(out, x, r.zigzag());
}
void pair_std_out(Writer& w, const Cell* v) {
    w.u32(v->w2);
    w.u32(v->w3);
}
void pair_std_in(Reader& r, uint32_t, Cell* out) {
    int32_t x = static_cast<int32_t>(r.u32());
    pair::make_in(out, x, static_cast<int32_t>(r.u32()));
}

// ---- point2D!, point3D! ----
void point_out(Writer& w, const Cell* v) {
    // The coordinates go out as raw words, with nothing packed, so this one writer serves both
    // layouts. A point2D! takes 8 bytes and a point3D! 12.
    w.u32(v->w1);
    w.u32(v->w2);
    if (cell::type(v) == TYPE_POINT3D) w.u32(v->w3);
}
void point_in(Reader& r, bool, uint32_t type, Cell* out) {
    cell::set(out, type);
    out->w1 = r.u32();
    out->w2 = r.u32();
    if (type == TYPE_POINT3D) out->w3 = r.u32();
}
// point_in ignores its flag, so any value would do; only the type from the header matters, as it
// decides whether a third word is read.
void point_std_in(Reader& r, uint32_t header, Cell* out) { point_in(r, false, header & CELL_TYPE_MASK, out); }

// ---- date! ----
void checked_date(uint32_t packed, size_t at) {
    static const uint8_t days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day is bits 7-11 of the packed word. The month must be tested before days[month] is
    // read, or a bad one would index past the 13 entries.
    uint32_t month = date::month_of(packed), day = (packed >> 7) & 31;
    if (month < 1 || month > 12 || day < 1 || day > days[month]) data_error(at);
}
// The flag repeats a bit of the packed date and tells whether the two time words follow: 4 bytes
// without a time, 12 with one.
bool date_flag(const Cell* v) { return (date::packed(v) & date::TIME_FLAG) != 0; }
void date_out(Writer& w, const Cell* v) {
    w.u32(v->w1);
    if (date_flag(v)) {
        w.u32(v->w2);
        w.u32(v->w3);
    }
}
void date_in(Reader& r, bool flag, uint32_t, Cell* out) {
    size_t at = r.pos;
    uint32_t packed = r.u32();
    // The lead byte and the packed word both say whether there is a time. If they disagreed, the
    // cell would claim a time that was not read, or the reverse.
    if (flag != ((packed & date::TIME_FLAG) != 0)) data_error(at);
    checked_date(packed, at);
    cell::set(out, TYPE_DATE, packed);
    if (flag) {
        out->w2 = r.u32();
        out->w3 = r.u32();
        if (!std::isfinite(cell::get_float(out))) data_error(at);
    }
}
// The standard record has a fixed size, so the time words are written even for a date without a
// time. The high half goes first, as for float!.
void date_std_out(Writer& w, const Cell* v) {
    w.u32(v->w1);
    w.u32(v->w3);
    w.u32(v->w2);
}
void date_std_in(Reader& r, uint32_t, Cell* out) {
    size_t at = r.pos;
    uint32_t packed = r.u32();
    checked_date(packed, at);
    cell::set(out, TYPE_DATE, packed);
    out->w3 = r.u32();
    out->w2 = r.u32();
    // Without the time flag both time words must be zero, so that no hidden time enters the cell.
    if (!(packed & date::TIME_FLAG) && (out->w2 || out->w3)) data_error(at);
    if (!std::isfinite(cell::get_float(out))) data_error(at);
}

// ---- typeset! ----
void typeset_out(Writer& w, const Cell* v) {
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(&v->w1);
    // Trailing zero bytes are dropped. If the last set bit lies in byte 2, the record is a 3 and
    // three bytes; an empty typeset is a single 0.
    uint8_t n = 12;
    while (n > 0 && bits[n - 1] == 0) --n;
    w.u8(n);
    w.raw(bits, n);
}
void typeset_in(Reader& r, bool, uint32_t, Cell* out) {
    size_t at = r.pos;
    uint8_t n = r.u8();
    // The cell's payload is 12 bytes, so a larger count would make the copy below run past it.
    if (n >= 13) data_error(at);
    cell::set(out, TYPE_TYPESET);
    // Just n bytes are copied over the payload, so the cell has to be set up before this.
    std::memcpy(&out->w1, r.take(n), n);
}
// Copies the payload words as they stand, for typeset!, tuple! and money!.
void words_std_out(Writer& w, const Cell* v) {
    w.u32(v->w1);
    w.u32(v->w2);
    w.u32(v->w3);
}
void words_std_in(Reader& r, uint32_t header, Cell* out) {
    cell::set(out, header & CELL_TYPE_MASK);
    out->w1 = r.u32();
    out->w2 = r.u32();
    out->w3 = r.u32();
}

// Words 1-3 of a standard record as the cell's 12 payload bytes.
void payload_words(Reader& r, uint8_t* bytes) {
    for (int i = 0; i < 3; ++i) {
        uint32_t word = r.u32();
        std::memcpy(bytes + 4 * i, &word, 4);
    }
}

// ---- tuple! ----
bool tuple_flag(const Cell* v) { return tuple::length_of(v) != 3; }
void tuple_out(Writer& w, const Cell* v) {
    uint32_t n = tuple::length_of(v);
    if (n != 3) w.u8(static_cast<uint8_t>(n));
    w.raw(tuple::bytes_of(v), n);
}
void tuple_in(Reader& r, bool flag, uint32_t, Cell* out) {
    size_t at = r.pos;
    uint32_t n = flag ? r.u8() : 3;
    if (n < 1 || n > tuple::MAX_LENGTH) data_error(at);
    tuple::make_in(out, r.take(n), n);
}
// A length of 4 becomes 400h in the header, and tuple_std_in shifts it back down to 4.
uint32_t tuple_bits(const Cell* v) { return tuple::length_of(v) << STANDARD_TUPLE_SHIFT; }
void tuple_std_in(Reader& r, uint32_t header, Cell* out) {
    size_t at = r.pos;
    // Four bits can hold 0 to 15, hence the range test below. All three payload words are consumed
    // whatever the length is.
    uint32_t n = (header >> STANDARD_TUPLE_SHIFT) & 15;
    uint8_t bytes[12];
    payload_words(r, bytes);
    if (n < 3 || n > tuple::MAX_LENGTH) data_error(at);
    tuple::make_in(out, bytes, n);
}

// ---- money! ----
void checked_money(const uint8_t* bytes, size_t at) {
    if (bytes[0] > MONEY_CURRENCIES) data_error(at);
    for (int i = 1; i < 12; ++i)
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 15) > 9) data_error(at);
}
// The sign lives in the cell's header and not in the 12 payload bytes, so each layout has to carry
// it separately.
bool money_flag(const Cell* v) { return (v->header & money::SIGN_FLAG) != 0; }
void money_out(Writer& w, const Cell* v) { w.raw(&v->w1, 12); }
void money_in(Reader& r, bool flag, uint32_t, Cell* out) {
    size_t at = r.pos;
    const uint8_t* bytes = r.take(12);
    checked_money(bytes, at);
    cell::set(out, TYPE_MONEY | (flag ? money::SIGN_FLAG : 0));
    std::memcpy(&out->w1, bytes, 12);
}
// Translates the cell's sign flag into the format's own bit, and money_std_in translates it back.
uint32_t money_bits(const Cell* v) { return money_flag(v) ? STANDARD_MONEY_SIGN : 0; }
void money_std_in(Reader& r, uint32_t header, Cell* out) {
    size_t at = r.pos;
    uint8_t bytes[12];
    payload_words(r, bytes);
    checked_money(bytes, at);
    cell::set(out, TYPE_MONEY | ((header & STANDARD_MONEY_SIGN) ? money::SIGN_FLAG : 0));
    std::memcpy(&out->w1, bytes, 12);
}

}  // namespace

// The members follow the order of Records: compact flag, writer and reader, then header bits,
// standard writer and reader. A writer and its reader must be changed together.
void add_scalar_records() {
    add_records(TYPE_DATATYPE, {no_flag, datatype_out, datatype_in, no_bits, datatype_std_out, datatype_std_in});
    for (uint32_t t : {TYPE_UNSET, TYPE_NONE})
        add_records(t, {no_flag, nothing_out, nothing_in, no_bits, nothing_out, nothing_std_in});
    // The compact entries are null, so compact code must deal with logic! before it calls through
    // the table.
    add_records(TYPE_LOGIC, {no_flag, nullptr, nullptr, no_bits, logic_std_out, logic_std_in});
    add_records(TYPE_CHAR, {no_flag, char_out, char_in, no_bits, char_std_out, char_std_in});
    add_records(TYPE_INTEGER, {no_flag, integer_out, integer_in, no_bits, integer_std_out, integer_std_in});
    for (uint32_t t : {TYPE_FLOAT, TYPE_PERCENT, TYPE_TIME})
        add_records(t, {float_flag, float_out, float_in, no_bits, float_std_out, float_std_in});
    add_records(TYPE_PAIR, {no_flag, pair_out, pair_in, no_bits, pair_std_out, pair_std_in});
    for (uint32_t t : {TYPE_POINT2D, TYPE_POINT3D})
        add_records(t, {no_flag, point_out, point_in, no_bits, point_out, point_std_in});
    add_records(TYPE_DATE, {date_flag, date_out, date_in, no_bits, date_std_out, date_std_in});
    add_records(TYPE_TYPESET, {no_flag, typeset_out, typeset_in, no_bits, words_std_out, words_std_in});
    add_records(TYPE_TUPLE, {tuple_flag, tuple_out, tuple_in, tuple_bits, words_std_out, tuple_std_in});
    add_records(TYPE_MONEY, {money_flag, money_out, money_in, money_bits, words_std_out, money_std_in});
}

}  // namespace zel::zelbin
