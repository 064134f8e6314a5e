// GIF, decoded through giflib from memory and written here. Decoding reads
// the first image only, placed on the logical screen and clipped to it (the
// rest of the screen transparent); the transparent index of a graphic
// control extension before it becomes alpha 0. Encoding writes an exact
// palette when the opaque pixels have at most 255 colours (256 without
// transparent ones), else the colours giflib's quantiser picks; pixels of
// alpha under 128 take the transparent index.
#include <gif_lib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "platform/image/formats.h"
#include "platform/image/gif_lzw.h"

namespace zel::image_codec {

namespace {

// LZW codes of at most 12 bits each stand for at most 4096 pixels.
constexpr uint64_t GIF_PIXELS_PER_BYTE = 4096;

struct Reader {
    const uint8_t* data;
    size_t size, pos;
};

int read_memory(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    size_t k = std::min(static_cast<size_t>(n < 0 ? 0 : n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

struct Closer {
    GifFileType* gif;
    ~Closer() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// The transparent index a graphic control extension names, or -1.
int transparent_of(GifFileType* gif, int code, GifByteType* ext, int current) {
    int found = current;
    while (ext) {
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) found = (ext[1] & 1) ? ext[4] : -1;
        code = -1;
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return -2;
    }
    return found;
}

Status read_image(GifFileType* gif, int transparent, uint32_t* pixels) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) return Status::BAD;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = 0xFF000000u;
        if (i < map->ColorCount) {
            const GifColorType& c = map->Colors[i];
            colours[i] |= uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
        }
    }
    if (transparent >= 0 && transparent < 256) colours[transparent] = 0;
    auto sw = static_cast<uint32_t>(gif->SWidth), sh = static_cast<uint32_t>(gif->SHeight);
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // The columns of the image that lie on the screen.
    int64_t visible = std::clamp<int64_t>(int64_t{sw} - d.Left, 0, d.Width);
    static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int from = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
        for (int row = from; row < d.Height; row += step) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return Status::BAD;
            int64_t y = int64_t{d.Top} + row;
            if (y >= sh || visible == 0) continue;
            uint32_t* out = pixels + uint64_t(y) * sw + d.Left;
            const GifPixelType* in = line.data();
            for (int64_t x = 0; x < visible; ++x) out[x] = colours[in[x]];
        }
    }
    return Status::OK;
}

// Colours to their palette indices: at most 256 colours in 1024 slots, a
// table that stays in cache.
class ColourIndex {
public:
    // The colour's index, or -1 when it is new and `count` colours are
    // known already (then it is added as index `count`).
    int find_or_add(uint32_t rgb, int count) {
        uint32_t key = rgb | USED, at = (rgb * 2654435761u) >> (32 - SLOT_BITS);
        while (keys_[at] != 0) {
            if (keys_[at] == key) return indices_[at];
            at = (at + 1) & (SLOTS - 1);
        }
        keys_[at] = key;
        indices_[at] = static_cast<uint8_t>(count);
        return -1;
    }

private:
    static constexpr uint32_t SLOT_BITS = 10, SLOTS = 1u << SLOT_BITS, USED = 1u << 24;
    uint32_t keys_[SLOTS] = {};
    uint8_t indices_[SLOTS];
};

// Gives every pixel of alpha 128 or more its index in an exact palette of
// its colours, while they number at most 256; false when there are more.
// Tells whether any pixel is transparent (alpha under 128): those take an
// index later, once the palette's size is known.
bool exact_palette(const uint32_t* pixels, uint64_t n, uint8_t* indices, std::vector<GifColorType>& palette,
                   bool& any_transparent) {
    ColourIndex table;
    // A run of one colour is looked up once.
    uint32_t last = UINT32_MAX;
    uint8_t last_index = 0;
    uint64_t i = 0;
    for (; i < n; ++i) {
        uint32_t p = pixels[i];
        if ((p >> 24) < 128) {
            any_transparent = true;
            continue;
        }
        uint32_t rgb = p & 0xFFFFFFu;
        if (rgb != last) {
            int k = table.find_or_add(rgb, static_cast<int>(palette.size()));
            if (k < 0) {
                if (palette.size() == 256) break;
                k = static_cast<int>(palette.size());
                palette.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                               static_cast<GifByteType>(rgb)});
            }
            last = rgb;
            last_index = static_cast<uint8_t>(k);
        }
        indices[i] = last_index;
    }
    for (; i < n && !any_transparent; ++i) any_transparent = (pixels[i] >> 24) < 128;
    // 256 colours leave no index for the transparent pixels.
    return i == n && palette.size() <= (any_transparent ? 255u : 256u);
}

// A 16-bit field, low byte first.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

}  // namespace

Status decode_gif(const uint8_t* data, size_t size, Target& target) {
    Reader reader{data, size, 0};
    int err = 0;
    Closer gif{DGifOpen(&reader, read_memory, &err)};
    if (!gif.gif) return Status::BAD;
    if (!size_ok(uint64_t(gif.gif->SWidth), uint64_t(gif.gif->SHeight), size, GIF_PIXELS_PER_BYTE))
        return Status::BAD;
    int transparent = -1;
    GifRecordType type;
    while (true) {
        if (DGifGetRecordType(gif.gif, &type) == GIF_ERROR) return Status::BAD;
        if (type == TERMINATE_RECORD_TYPE) return Status::BAD;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.gif, &code, &ext) == GIF_ERROR) return Status::BAD;
            transparent = transparent_of(gif.gif, code, ext, transparent);
            if (transparent == -2) return Status::BAD;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return Status::BAD;
        if (DGifGetImageDesc(gif.gif) == GIF_ERROR) return Status::BAD;
        break;
    }
    auto sw = static_cast<uint32_t>(gif.gif->SWidth), sh = static_cast<uint32_t>(gif.gif->SHeight);
    uint32_t* pixels = target.allocate(sw, sh);
    if (!pixels) return Status::NO_MEMORY;
    // The screen outside the image is transparent; an image that covers
    // it writes every pixel itself.
    const GifImageDesc& d = gif.gif->Image;
    if (d.Left != 0 || d.Top != 0 || int64_t{d.Width} < sw || int64_t{d.Height} < sh)
        std::fill(pixels, pixels + uint64_t{sw} * sh, 0u);
    return read_image(gif.gif, transparent, pixels);
}

bool encode_gif(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    uint64_t n = uint64_t{width} * height;
    // Every index is written below: no need to clear them first.
    Scratch indices(n);
    if (!indices.get()) return false;
    std::vector<GifColorType> palette;
    bool any_transparent = false;
    bool exact = exact_palette(pixels, n, indices.get(), palette, any_transparent);
    size_t most = any_transparent ? 255 : 256;
    if (!exact) {
        Scratch r(n), g(n), b(n);
        if (!r.get() || !g.get() || !b.get()) return false;
        for (uint64_t i = 0; i < n; ++i) {
            r[i] = static_cast<GifByteType>(pixels[i] >> 16);
            g[i] = static_cast<GifByteType>(pixels[i] >> 8);
            b[i] = static_cast<GifByteType>(pixels[i]);
        }
        int count = static_cast<int>(most);
        palette.assign(256, GifColorType{0, 0, 0});
        if (n > INT32_MAX || GifQuantizeBuffer(width, height, &count, r.get(), g.get(), b.get(), indices.get(),
                                               palette.data()) == GIF_ERROR)
            return false;
        if (count < 1 || static_cast<size_t>(count) > most) return false;
        palette.resize(static_cast<size_t>(count));
    }
    int transparent = -1;
    if (any_transparent) {
        transparent = static_cast<int>(palette.size());
        palette.push_back(GifColorType{0, 0, 0});
        for (uint64_t i = 0; i < n; ++i)
            if ((pixels[i] >> 24) < 128) indices[i] = static_cast<GifByteType>(transparent);
    }
    // A colour map's size is a power of two, at least 2; LZW's minimum
    // code size at least 2.
    int bits = 1;
    while ((size_t{1} << bits) < palette.size()) ++bits;
    palette.resize(size_t{1} << bits, GifColorType{0, 0, 0});
    // Room for as many bytes as pixels, more than LZW makes of all but
    // the noisiest images: growing a vector from empty copies and faults
    // its bytes in again at each doubling, while pages reserved and never
    // written cost nothing.
    reserve_huge(out, n + 1024);
    static const uint8_t version[] = {'G', 'I', 'F', '8', '9', 'a'};
    out.assign(version, version + sizeof version);
    // The logical screen: a global colour table, 8 bits of colour
    // resolution, background index 0, no aspect ratio.
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), {static_cast<uint8_t>(0xF0 | (bits - 1)), 0, 0});
    for (const GifColorType& c : palette) out.insert(out.end(), {c.Red, c.Green, c.Blue});
    // A graphic control extension naming the transparent index.
    if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparent), 0});
    // The image descriptor: the whole screen, no local table, not
    // interlaced.
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(0);
    write_gif_lzw(indices.get(), n, std::max(bits, 2), out);
    out.push_back(0x3B);  // the trailer
    return true;
}

}  // namespace zel::image_codec
