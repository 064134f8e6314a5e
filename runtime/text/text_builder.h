// Text made outside the collector's heap: code points appended to a private
// buffer in the narrowest unit that holds every one so far (1 up to FFh, 2
// up to FFFFh, else 4), widened in place when a wider one comes, and made a
// string! once, by finish. Nothing here makes a series before finish, so a
// caller walking values may hold pointers into them while it writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "runtime/cell.h"

namespace zel::text {

// The code points of a text from its index to its tail, where they lie.
struct Units {
    const uint8_t* at;
    uint32_t unit;
    size_t count;
};
Units units_of(const Cell* text);

// A word's spelling: its UTF-8 bytes, or, when one is outside ASCII, its
// code points decoded into `wide`, which the Units then point at.
Units spelling_of(const Cell* word, std::vector<uint32_t>& wide);

class Builder {
public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder();

    uint32_t unit() const { return unit_; }
    // Code points written so far.
    size_t length() const { return used_ / unit_; }

    // ASCII characters.
    void ascii(const char* s, size_t n) {
        if (unit_ == 1) {
            room(n);
            copy(data_ + used_, reinterpret_cast<const uint8_t*>(s), n);
            used_ += n;
        } else {
            for (size_t i = 0; i < n; ++i) put(static_cast<uint8_t>(s[i]));
        }
    }
    void ascii(char c) {
        room(4);
        put_unchecked(static_cast<uint8_t>(c));
    }
    void put(uint32_t cp) {
        if (cp > widest_) widen_for(cp);
        room(4);
        put_unchecked(cp);
    }
    // n code points stored in `src_unit` (1, 2 or 4) at src, none of them
    // above `max_cp`.
    void units(const uint8_t* src, uint32_t src_unit, size_t n, uint32_t max_cp) {
        if (src_unit == unit_ && max_cp <= widest_) {
            room(n * unit_);
            copy(data_ + used_, src, n * unit_);
            used_ += n * unit_;
        } else {
            convert_units(src, src_unit, n, max_cp);
        }
    }

    // The text as a new string! in `out` (this may collect).
    void finish(Cell* out) const;

private:
    // (Short pieces, most of a document's, by hand: a call costs more.)
    static void copy(uint8_t* to, const uint8_t* from, size_t n) {
        if (n > 16) copy_long(to, from, n);
        else for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    static void copy_long(uint8_t* to, const uint8_t* from, size_t n);
    void put_unchecked(uint32_t cp) {
        uint8_t* p = data_ + used_;
        if (unit_ == 1) *p = static_cast<uint8_t>(cp);
        else if (unit_ == 2) *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(cp);
        else *reinterpret_cast<uint32_t*>(p) = cp;
        used_ += unit_;
    }
    void room(size_t bytes) {
        if (used_ + bytes > cap_) grow(used_ + bytes);
    }
    void grow(size_t need);
    void convert_units(const uint8_t* src, uint32_t src_unit, size_t n, uint32_t max_cp);
    void widen_for(uint32_t cp);

    static constexpr size_t MAPPED_FROM = 1 << 20;
    uint8_t* data_ = nullptr;
    size_t used_ = 0, cap_ = 0;
    bool mapped_ = false;  // data_ from mmap (cap_ bytes), else from malloc
    uint32_t unit_ = 1;
    uint32_t widest_ = 0xFF;  // the widest code point the unit holds
};

}  // namespace zel::text
