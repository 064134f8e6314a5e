/*
 * Gathers text in a private buffer outside the collector's heap and copies it into a string! in
 * one step at the end. Appends that the inline paths cannot take widen the buffer first, then
 * reserve room, then convert the source units. Sizes and capacity are kept in bytes, so a change
 * of unit has to recompute the used size. Small buffers come from malloc and large ones from mmap,
 * and one flag records which, for growth and release alike.
 */
#include "runtime/text/text_builder.h"
#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/text/unicode.h"

namespace zel::text {

namespace {

// n code points from units of type S to units of type D (each fits D).
template <typename S, typename D>
void convert(const uint8_t* src, uint8_t* dst, size_t n) {
    const S* s = reinterpret_cast<const S*>(src);
    D* d = reinterpret_cast<D*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<D>(s[i]);
}

template <typename D>
void convert_from(const uint8_t* src, uint32_t src_unit, uint8_t* dst, size_t n) {
    if (src_unit == 1) convert<uint8_t, D>(src, dst, n);
    else if (src_unit == 2) convert<uint16_t, D>(src, dst, n);
    else convert<uint32_t, D>(src, dst, n);
}

}  // namespace

// The buffer's head is a byte offset but the text's index counts code points, so only the index is
// scaled: index 3 in unit 2 starts 6 bytes past the head. The result borrows the series' memory
// and owns nothing.
Units units_of(const Cell* text) {
    const SeriesBuffer* b = series::buffer_of(text);
    uint32_t unit = b->unit();
    uint32_t from = string::head_index(text);
    return {b->data() + b->head + size_t{from} * unit, unit, b->length() - from};
}

Units spelling_of(const Cell* word, std::vector<uint32_t>& wide) {
    uint32_t length = 0;
    const uint8_t* p = symbol::name_bytes(word::symbol(word), &length);
    const uint8_t* end = p + length;
    bool ascii = true;
    for (uint32_t i = 0; i < length; ++i) ascii = ascii && p[i] < 0x80;
    // ASCII bytes are already code points of unit 1, so they are handed out without a copy.
    // Otherwise bytes and code points differ in number: 61 C3 A9 gives two entries, 61h and E9h.
    // That result holds only until `wide` is changed or destroyed.
    if (ascii) return {p, 1, length};
    wide.clear();
    while (p < end) {
        uint32_t c = 0;
        p = unicode::fast_decode_utf8_char(p, end, &c);
        wide.push_back(c);
    }
    return {reinterpret_cast<const uint8_t*>(wide.data()), 4, wide.size()};
}

void Builder::copy_long(uint8_t* to, const uint8_t* from, size_t n) { std::memcpy(to, from, n); }

Builder::~Builder() {
    if (mapped_) munmap(data_, cap_);
    else std::free(data_);
}

void Builder::grow(size_t need) {
    // No string may hold more; the language's own appends would stop there.
    if (need > memory::max_bytes(unit_)) fire(ERR_INTERNAL, "no-memory");
    // Doubling keeps repeated small appends from reallocating each time: a full 256-byte buffer
    // asked for 260 goes to 512.
    size_t want = std::max<size_t>({need, cap_ * 2, 256});
    // A mapped buffer never gets here, since its capacity already exceeds MAPPED_FROM and is
    // doubled above; realloc on mapped pages would be invalid.
    if (want <= MAPPED_FROM) {
        auto* p = static_cast<uint8_t*>(std::realloc(data_, want));
        if (!p) fire(ERR_INTERNAL, "no-memory");
        data_ = p;
        cap_ = want;
        return;
    }
    // A large text grows in mapped pages, which mremap moves without
    // copying them (realloc copies once its heap holds such blocks).
    want = (want + 0xFFFF) & ~size_t{0xFFFF};
    void* p;
    if (mapped_) {
        p = mremap(data_, cap_, want, MREMAP_MAYMOVE);
    } else {
        p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            if (used_) std::memcpy(p, data_, used_);
            std::free(data_);
        }
    }
    // The members change only after success, so on failure they still describe the old block.
    if (p == MAP_FAILED) fire(ERR_INTERNAL, "no-memory");
    data_ = static_cast<uint8_t*>(p);
    cap_ = want;
    mapped_ = true;
}

void Builder::widen_for(uint32_t cp) {
    uint32_t to = cp <= 0xFFFF ? 2 : 4;
    size_t n = used_ / unit_;
    if (n * to > cap_) grow(n * to);
    // From the last code point down, each lands at or past where it was.
    for (size_t i = n; i-- > 0;) {
        uint32_t c = unit_ == 1 ? data_[i] : reinterpret_cast<uint16_t*>(data_)[i];
        if (to == 2) reinterpret_cast<uint16_t*>(data_)[i] = static_cast<uint16_t>(c);
        else reinterpret_cast<uint32_t*>(data_)[i] = c;
    }
    unit_ = to;
    widest_ = to == 2 ? 0xFFFF : 0xFFFFFFFF;
    used_ = n * to;
}

// `src` must not point into this builder's own buffer, which widening or growing may move. A wide
// source need not widen the text: unit 4 input with max_cp E9h is narrowed into a unit 1 buffer.
void Builder::convert_units(const uint8_t* src, uint32_t src_unit, size_t n, uint32_t max_cp) {
    if (max_cp > widest_) widen_for(max_cp);
    room(n * unit_);
    uint8_t* dst = data_ + used_;
    if (src_unit == unit_) std::memcpy(dst, src, n * unit_);
    else if (unit_ == 1) convert_from<uint8_t>(src, src_unit, dst, n);
    else if (unit_ == 2) convert_from<uint16_t>(src, src_unit, dst, n);
    else convert_from<uint32_t>(src, src_unit, dst, n);
    used_ += n * unit_;
}

void Builder::finish(Cell* out) const {
    size_t n = used_ / unit_;
    string::make_in(out, static_cast<uint32_t>(n), unit_);
    // Looked up only after the string is made, as that allocates. The tail is a byte offset, hence
    // used_ and not n.
    SeriesBuffer* b = series::buffer_of(out);
    if (used_) std::memcpy(b->head_ptr(), data_, used_);
    b->tail = b->head + static_cast<uint32_t>(used_);
}

}  // namespace zel::text
