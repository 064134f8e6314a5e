// Byte-level reading and writing for the Zelbin codecs: little-endian
// 32-bit words and the compact form's varints. The reader checks every
// read against the end of its input and raises invalid-data with the
// offset of the fault; it never reads past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zel::zelbin {

struct Writer {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    void u8(uint8_t b) { bytes.push_back(b); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // 7 bits a byte, least significant group first, the high bit on every
    // byte but the last.
    void varint(uint32_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(v));
    }
    void zigzag(int32_t v) { varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31)); }
    void put_u32_at(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Raises invalid-data carrying the offset of the fault.
[[noreturn]] void data_error(size_t offset);

struct Reader {
    const uint8_t* data;  // the whole input, so offsets count from its start
    size_t pos;
    size_t end;           // reads stop here (the end of the records)

    size_t left() const { return end - pos; }
    void need(size_t n) const {
        if (n > end - pos) data_error(pos);
    }
    uint8_t u8() {
        need(1);
        return data[pos++];
    }
    uint8_t peek() const {
        need(1);
        return data[pos];
    }
    uint32_t u32() {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{data[pos + i]} << (8 * i);
        pos += 4;
        return v;
    }
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    // At most five bytes; the fifth may carry only its low four bits.
    uint32_t varint() {
        if (pos < end && data[pos] < 0x80) return data[pos++];  // the commonest: one byte
        size_t at = pos;
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = u8();
            if (i == 4) {
                if (b & 0xF0) data_error(at);
                return v | uint32_t{b} << 28;
            }
            v |= uint32_t{b & 0x7Fu} << (7 * i);
            if (!(b & 0x80)) return v;
        }
        return v;
    }
    int32_t zigzag() {
        uint32_t v = varint();
        return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1)));
    }
    // A count of things each at least `unit` bytes long: larger than what
    // is left cannot be true, and is refused before anything is allocated.
    uint32_t count(size_t unit, bool compact) {
        size_t at = pos;
        uint32_t n = compact ? varint() : u32();
        if (uint64_t{n} * unit > left()) data_error(at);
        return n;
    }
};

}  // namespace zel::zelbin
