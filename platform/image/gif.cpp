// GIF through giflib, reading and writing memory. Decoding reads the first
// image only, placed on the logical screen and clipped to it (the rest of
// the screen transparent); the transparent index of a graphic control
// extension before it becomes alpha 0. Encoding writes an exact palette
// when the opaque pixels have at most 255 colours (256 without transparent
// ones), else the colours giflib's quantiser picks; pixels of alpha under
// 128 take the transparent index.
#include <gif_lib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "platform/image/formats.h"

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

int write_memory(GifFileType* gif, const GifByteType* buf, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buf, buf + n);
    return n;
}

struct Closer {
    GifFileType* gif;
    bool writing;
    ~Closer() {
        int err = 0;
        if (gif) writing ? EGifCloseFile(gif, &err) : DGifCloseFile(gif, &err);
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

}  // namespace

Status decode_gif(const uint8_t* data, size_t size, Target& target) {
    Reader reader{data, size, 0};
    int err = 0;
    Closer gif{DGifOpen(&reader, read_memory, &err), false};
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
    for (uint64_t i = 0; i < n; ++i) any_transparent |= (pixels[i] >> 24) < 128;
    size_t most = any_transparent ? 255 : 256;
    // An exact palette when the colours fit. Each colour's index (plus
    // one) is looked up in a table of every 24-bit colour: its pages are
    // zero until touched, and at most 257 colours touch any.
    std::unique_ptr<uint16_t, decltype(&std::free)> index_of(
        static_cast<uint16_t*>(std::calloc(size_t{1} << 24, sizeof(uint16_t))), &std::free);
    if (!index_of) return false;
    bool exact = true;
    for (uint64_t i = 0; i < n && exact; ++i) {
        if ((pixels[i] >> 24) < 128) continue;
        uint32_t rgb = pixels[i] & 0xFFFFFFu;
        uint16_t& k = index_of.get()[rgb];
        if (k == 0) {
            if (palette.size() == most) {
                exact = false;
                break;
            }
            palette.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                           static_cast<GifByteType>(rgb)});
            k = static_cast<uint16_t>(palette.size());
        }
        indices[i] = static_cast<GifByteType>(k - 1);
    }
    index_of.reset();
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
    // A colour map's size is a power of two, at least 2.
    size_t size = 2;
    while (size < palette.size()) size *= 2;
    palette.resize(size, GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(size), palette.data());
    if (!map) return false;
    // Room for as many bytes as pixels, more than LZW makes of all but
    // the noisiest images: growing a vector from empty copies and faults
    // its bytes in again at each doubling, while pages reserved and never
    // written cost nothing.
    out.reserve(n + 1024);
    int err = 0;
    Closer gif{EGifOpen(&out, write_memory, &err), true};
    bool ok = gif.gif != nullptr;
    if (ok) {
        EGifSetGifVersion(gif.gif, true);
        ok = EGifPutScreenDesc(gif.gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    if (ok && transparent >= 0) {
        GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
        ok = EGifPutExtension(gif.gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif.gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false,
                                nullptr) != GIF_ERROR;
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif.gif, indices.get() + uint64_t{y} * width, static_cast<int>(width)) != GIF_ERROR;
    if (!ok) return false;
    GifFileType* done = gif.gif;
    gif.gif = nullptr;
    return EGifCloseFile(done, &err) != GIF_ERROR;
}

}  // namespace zel::image_codec
