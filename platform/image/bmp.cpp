// BMP of our own: the OS/2 header (12 bytes) and the Windows headers of
// 40, 52, 56, 108 and 124 bytes; 1, 4, 8, 16, 24 and 32 bits; BI_RGB, RLE8,
// RLE4 and BI_BITFIELDS; rows bottom-up or top-down. Every read is checked
// against the input's end. Encoding writes 32-bit BI_BITFIELDS with a V5
// header, so that alpha is kept.
#include <algorithm>
#include <cstring>
#include "platform/image/formats.h"

namespace zel::image_codec {

namespace {

uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// A run of 255 pixels takes two bytes; a delta skips up to 255 rows.
constexpr uint64_t RLE_PIXELS_PER_BYTE = 2048;

// One channel of a bit-field pixel: its mask's shift and maximum.
struct Field {
    uint32_t mask = 0, shift = 0, max = 0;
    explicit Field(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    bool contiguous() const { return !mask || (max & (max + 1)) == 0; }
    uint32_t get(uint32_t v, uint32_t none) const {
        if (!mask) return none;
        return static_cast<uint32_t>(uint64_t{(v & mask) >> shift} * 255 / max);
    }
};

struct Header {
    uint32_t offset = 0, width = 0, height = 0, bits = 0, compression = BI_RGB, colours = 0;
    bool top_down = false, alpha_mask = false;
    uint32_t masks[4] = {0, 0, 0, 0};
    const uint8_t* palette = nullptr;
    uint32_t palette_entry = 4, palette_count = 0;
};

bool read_header(const uint8_t* d, size_t size, Header& h) {
    if (size < 18) return false;
    h.offset = u32(d + 10);
    uint32_t hs = u32(d + 14);
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) return false;
    if (14 + uint64_t{hs} > size) return false;
    const uint8_t* ih = d + 14;
    uint64_t masks_end = 14 + uint64_t{hs};
    if (hs == 12) {
        h.width = u16(ih + 4);
        h.height = u16(ih + 6);
        h.bits = u16(ih + 10);
        h.palette_entry = 3;
    } else {
        int32_t w = static_cast<int32_t>(u32(ih + 4)), hh = static_cast<int32_t>(u32(ih + 8));
        if (w <= 0 || hh == 0 || hh == INT32_MIN) return false;
        h.width = static_cast<uint32_t>(w);
        h.top_down = hh < 0;
        h.height = static_cast<uint32_t>(hh < 0 ? -hh : hh);
        h.bits = u16(ih + 14);
        h.compression = u32(ih + 16);
        h.colours = u32(ih + 32);
        if (h.compression == BI_BITFIELDS) {
            // A 40-byte header keeps its three masks after itself.
            if (hs == 40) masks_end += 12;
            if (masks_end > size) return false;
            for (int i = 0; i < 3; ++i) h.masks[i] = u32(d + 54 + 4 * i);
        }
        if (hs >= 56) {
            h.masks[3] = u32(ih + 52);
            h.alpha_mask = h.masks[3] != 0;
        }
    }
    if (u16(ih + (hs == 12 ? 8 : 12)) != 1) return false;  // planes
    switch (h.compression) {
        case BI_RGB:
            if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
                return false;
            break;
        case BI_RLE8: if (h.bits != 8 || h.top_down) return false; break;
        case BI_RLE4: if (h.bits != 4 || h.top_down) return false; break;
        case BI_BITFIELDS: if (h.bits != 16 && h.bits != 32) return false; break;
        default: return false;
    }
    if (h.bits <= 8) {
        uint32_t most = 1u << h.bits;
        h.palette_count = h.colours == 0 ? most : h.colours;
        if (h.palette_count > most) return false;
        h.palette = d + masks_end;
        if (masks_end + uint64_t{h.palette_count} * h.palette_entry > size) return false;
    }
    if (h.offset < masks_end || h.offset > size) return false;
    if (h.width > MAX_DIMENSION || h.height > MAX_DIMENSION) return false;
    return true;
}

// The palette as pixels; indices past its end are black.
void make_palette(const Header& h, uint32_t* colours) {
    std::fill(colours, colours + 256, 0xFF000000u);
    for (uint32_t i = 0; i < h.palette_count; ++i) {
        const uint8_t* e = h.palette + i * h.palette_entry;
        colours[i] = 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    }
}

Status decode_rows(const uint8_t* d, const Header& h, uint32_t* out) {
    uint64_t stride = (uint64_t{h.width} * h.bits + 31) / 32 * 4;
    const uint8_t* base = d + h.offset;
    uint32_t colours[256];
    if (h.bits <= 8) make_palette(h, colours);
    uint32_t m[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    if (h.compression == BI_RGB && h.bits == 16) m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F, m[3] = 0;
    // 32-bit BI_RGB has no alpha; bit fields have one only with a mask.
    if (h.compression == BI_RGB && h.bits == 32) m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF, m[3] = 0;
    Field r(m[0]), g(m[1]), b(m[2]), a(m[3]);
    if (!r.contiguous() || !g.contiguous() || !b.contiguous() || !a.contiguous()) return Status::BAD;
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint8_t* row = base + stride * y;
        uint32_t* o = out + uint64_t{h.top_down ? y : h.height - 1 - y} * h.width;
        switch (h.bits) {
            case 1:
            case 4:
            case 8: {
                uint32_t per = 8 / h.bits, mask = (1u << h.bits) - 1;
                for (uint32_t x = 0; x < h.width; ++x) {
                    uint32_t shift = 8 - h.bits * (x % per + 1);
                    o[x] = colours[(row[x / per] >> shift) & mask];
                }
                break;
            }
            case 24: {
                // Four bytes read at once hold a pixel and the next one's
                // first byte, which the mask drops; the last pixel is read
                // byte by byte so as not to read past the row.
                uint32_t x = 0;
                for (; x + 1 < h.width; ++x, row += 3) {
                    uint32_t v;
                    std::memcpy(&v, row, 4);
                    o[x] = v | 0xFF000000u;
                }
                if (x < h.width) o[x] = 0xFF000000u | uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0];
                break;
            }
            case 32:
                // Bytes B, G, R and A as image! keeps them: the rows as they stand.
                if (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF && (m[3] == 0 || m[3] == 0xFF000000u)) {
                    if (m[3]) {
                        std::memcpy(o, row, uint64_t{h.width} * 4);
                    } else {
                        for (uint32_t x = 0; x < h.width; ++x) {
                            uint32_t v;
                            std::memcpy(&v, row + 4 * x, 4);
                            o[x] = v | 0xFF000000u;
                        }
                    }
                    break;
                }
                [[fallthrough]];
            case 16:
                for (uint32_t x = 0; x < h.width; ++x) {
                    uint32_t v = h.bits == 16 ? u16(row + 2 * x) : u32(row + 4 * x);
                    o[x] = a.get(v, 255) << 24 | r.get(v, 0) << 16 | g.get(v, 0) << 8 | b.get(v, 0);
                }
                break;
        }
    }
    return Status::OK;
}

// RLE8 and RLE4, bottom-up. Pixels a delta, a line end or the bitmap's end
// pass over keep colour 0. A run past its row or the image, or data that
// end before the end-of-bitmap code, are refused.
Status decode_rle(const uint8_t* d, size_t size, const Header& h, uint32_t* out) {
    uint32_t colours[256];
    make_palette(h, colours);
    std::fill(out, out + uint64_t{h.width} * h.height, colours[0]);
    const uint8_t* p = d + h.offset;
    const uint8_t* end = d + size;
    bool four = h.compression == BI_RLE4;
    uint32_t x = 0, y = 0;
    auto put = [&](uint32_t index) { out[uint64_t{h.height - 1 - y} * h.width + x++] = colours[index]; };
    while (true) {
        if (end - p < 2) return Status::BAD;
        uint32_t n = p[0], v = p[1];
        p += 2;
        if (n > 0) {
            if (y >= h.height || n > h.width - x) return Status::BAD;
            for (uint32_t i = 0; i < n; ++i) put(four ? (i & 1 ? v & 15 : v >> 4) : v);
            continue;
        }
        if (v == 0) {  // end of line
            x = 0;
            ++y;
        } else if (v == 1) {  // end of bitmap
            return Status::OK;
        } else if (v == 2) {  // delta
            if (end - p < 2) return Status::BAD;
            x += p[0];
            y += p[1];
            p += 2;
            if (x > h.width || y > h.height) return Status::BAD;
        } else {  // v pixels as they stand, padded to a 16-bit boundary
            uint32_t bytes = four ? (v + 1) / 2 : v;
            bytes += bytes & 1;
            if (static_cast<size_t>(end - p) < bytes || y >= h.height || v > h.width - x) return Status::BAD;
            for (uint32_t i = 0; i < v; ++i) put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += bytes;
        }
    }
}

// Little-endian words written at a cursor.
struct Writer {
    uint8_t* at;
    void put16(uint32_t v) {
        *at++ = static_cast<uint8_t>(v);
        *at++ = static_cast<uint8_t>(v >> 8);
    }
    void put32(uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
};

constexpr uint32_t HEADER = 14 + 124;

}  // namespace

Status decode_bmp(const uint8_t* data, size_t size, Target& target) {
    Header h;
    if (!read_header(data, size, h)) return Status::BAD;
    bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (rle) {
        if (!size_ok(h.width, h.height, size, RLE_PIXELS_PER_BYTE)) return Status::BAD;
    } else {
        uint64_t stride = (uint64_t{h.width} * h.bits + 31) / 32 * 4;
        if (uint64_t{h.offset} + stride * h.height > size) return Status::BAD;
    }
    uint32_t* pixels = target.allocate(h.width, h.height);
    if (!pixels) return Status::NO_MEMORY;
    return rle ? decode_rle(data, size, h, pixels) : decode_rows(data, h, pixels);
}

uint64_t bmp_size(uint32_t width, uint32_t height) { return HEADER + uint64_t{width} * height * 4; }

void write_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out) {
    uint64_t image = uint64_t{width} * height * 4;
    Writer o{out};
    *o.at++ = 'B';
    *o.at++ = 'M';
    o.put32(static_cast<uint32_t>(HEADER + image));
    o.put32(0);
    o.put32(HEADER);
    o.put32(124);
    o.put32(width);
    o.put32(height);  // bottom-up, as most readers expect
    o.put16(1);
    o.put16(32);
    o.put32(BI_BITFIELDS);
    o.put32(static_cast<uint32_t>(image));
    o.put32(2835);  // 72 dots an inch
    o.put32(2835);
    o.put32(0);
    o.put32(0);
    o.put32(0x00FF0000);
    o.put32(0x0000FF00);
    o.put32(0x000000FF);
    o.put32(0xFF000000);
    o.put32(0x73524742);  // 'sRGB'
    for (int i = 0; i < 12; ++i) o.put32(0);  // endpoints and gamma, unused with sRGB
    o.put32(4);  // LCS_GM_IMAGES
    o.put32(0);
    o.put32(0);
    o.put32(0);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(o.at + uint64_t{y} * width * 4, pixels + uint64_t{height - 1 - y} * width, uint64_t{width} * 4);
}

bool encode_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    uint64_t size = bmp_size(width, height);
    if (size > UINT32_MAX) return false;
    out.resize(size);
    write_bmp(pixels, width, height, out.data());
    return true;
}

}  // namespace zel::image_codec
