// TIFF through libtiff, reading and writing memory through TIFFClientOpen.
// Files of every kind libtiff knows go through its RGBA interface (from the
// top left), which gives associated alpha: it is un-premultiplied here. 8-bit
// RGBA with unassociated alpha, which that interface would round, is read
// as it stands. libtiff's messages are silenced.
#include <tiffio.h>
#include <algorithm>
#include <cstring>
#include "platform/image/formats.h"

namespace zel::image_codec {

namespace {

// Deflate packs about 1030 bytes into one, each holding eight 1-bit pixels.
constexpr uint64_t TIFF_PIXELS_PER_BYTE = 8 * 1032;

struct Memory {
    const uint8_t* data = nullptr;   // reading
    std::vector<uint8_t>* out = nullptr;  // writing
    uint64_t size = 0, pos = 0;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<Memory*>(h);
    if (!m->data || n < 0 || m->pos >= m->size) return 0;
    uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<Memory*>(h);
    if (!m->out || n < 0) return -1;
    uint64_t end = m->pos + static_cast<uint64_t>(n);
    if (end > m->out->size()) m->out->resize(end);
    std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
    m->pos = end;
    m->size = std::max(m->size, end);
    return n;
}

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    m->pos = base + off;
    return m->pos;
}

int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<Memory*>(h)->size; }
// Read from the bytes in place: libtiff's unmapped reading of an
// uncompressed tiled file refuses its own tiles.
int mem_map(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<Memory*>(h);
    if (!m->data) return 0;
    *base = const_cast<uint8_t*>(m->data);
    *size = m->size;
    return 1;
}
void mem_unmap(thandle_t, void*, toff_t) {}

void silence() {
    static bool done = false;
    if (done) return;
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    done = true;
}

::TIFF* open(Memory& m, const char* mode) {
    silence();
    return TIFFClientOpen("memory", mode, &m, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap);
}

struct Closer {
    ::TIFF* tif;
    ~Closer() {
        if (tif) TIFFClose(tif);
    }
};

uint32_t from_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// 8-bit RGBA whose alpha is unassociated, in strips or tiles, its samples
// together or in planes of their own: read as they stand (the RGBA
// interface would premultiply them, losing the colours of translucent
// pixels).
bool plain_rgba(::TIFF* tif, bool& separate) {
    uint16_t bits = 0, spp = 0, planar = 0, photometric = 0, extras = 0;
    uint16_t* kinds = nullptr;
    bool ok = TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) && bits == 8 &&
              TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) && spp == 4 &&
              TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) &&
              (planar == PLANARCONFIG_CONTIG || planar == PLANARCONFIG_SEPARATE) &&
              TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_RGB &&
              TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras == 1 &&
              kinds[0] == EXTRASAMPLE_UNASSALPHA;
    separate = planar == PLANARCONFIG_SEPARATE;
    return ok;
}

// Where sample `s` (0 to 3: R, G, B, A) of a pixel goes in its word.
constexpr int SHIFT[4] = {16, 8, 0, 24};

// A row segment of n pixels from `in`: all four samples (every fourth byte
// from sample 0), or one plane's sample (every byte) written into its byte
// of each pixel.
void put_samples(const uint8_t* in, uint32_t n, int plane, uint32_t* out) {
    if (plane < 0) {
        for (uint32_t x = 0; x < n; ++x, in += 4) out[x] = from_rgba(in[0], in[1], in[2], in[3]);
        return;
    }
    uint32_t shift = SHIFT[plane], keep = ~(0xFFu << shift);
    for (uint32_t x = 0; x < n; ++x) out[x] = (out[x] & keep) | uint32_t{in[x]} << shift;
}

bool read_strips(::TIFF* tif, uint32_t w, uint32_t h, bool separate, uint32_t* pixels) {
    uint64_t need = separate ? w : uint64_t{w} * 4;
    if (TIFFScanlineSize64(tif) < need) return false;
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize64(tif)));
    for (int plane = separate ? 0 : -1; plane < (separate ? 4 : 0); ++plane)
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, static_cast<uint16_t>(plane < 0 ? 0 : plane)) < 0) return false;
            put_samples(line.data(), w, plane, pixels + uint64_t{y} * w);
        }
    return true;
}

bool read_tiles(::TIFF* tif, uint32_t w, uint32_t h, bool separate, uint32_t* pixels) {
    uint32_t tw = 0, th = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || !tw || !th)
        return false;
    // A tile may reach past the image, but not by more than a few
    // megabytes: its header must not make a large allocation.
    uint64_t per = separate ? 1 : 4, bytes = TIFFTileSize64(tif);
    if (bytes < uint64_t{tw} * th * per || bytes > uint64_t{w} * h * 4 + (16u << 20)) return false;
    std::vector<uint8_t> tile(static_cast<size_t>(bytes));
    for (int plane = separate ? 0 : -1; plane < (separate ? 4 : 0); ++plane)
        for (uint32_t ty = 0; ty < h; ty += th)
            for (uint32_t tx = 0; tx < w; tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, static_cast<uint16_t>(plane < 0 ? 0 : plane)) < 0)
                    return false;
                uint32_t n = std::min(tw, w - tx);
                for (uint32_t y = ty; y < std::min(h, ty + th); ++y)
                    put_samples(tile.data() + uint64_t{y - ty} * tw * per, n, plane, pixels + uint64_t{y} * w + tx);
                if (tx + tw < tx) break;  // the last tile of a row that reaches 2^32
            }
    return true;
}

bool has_alpha(::TIFF* tif) {
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds)) return false;
    for (uint16_t i = 0; i < extras; ++i)
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) return true;
    return false;
}

}  // namespace

Status decode_tiff(const uint8_t* data, size_t size, Target& target) {
    Memory m;
    m.data = data;
    m.size = size;
    Closer tif{open(m, "r")};
    if (!tif.tif) return Status::BAD;
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.tif, TIFFTAG_IMAGELENGTH, &h))
        return Status::BAD;
    if (!size_ok(w, h, size, TIFF_PIXELS_PER_BYTE)) return Status::BAD;
    char message[1024];
    if (!TIFFRGBAImageOK(tif.tif, message)) return Status::BAD;
    uint32_t* pixels = target.allocate(w, h);
    if (!pixels) return Status::NO_MEMORY;
    bool separate = false;
    if (plain_rgba(tif.tif, separate)) {
        bool ok = TIFFIsTiled(tif.tif) ? read_tiles(tif.tif, w, h, separate, pixels)
                                       : read_strips(tif.tif, w, h, separate, pixels);
        return ok ? Status::OK : Status::BAD;
    }
    if (!TIFFReadRGBAImageOriented(tif.tif, w, h, pixels, ORIENTATION_TOPLEFT, 1)) return Status::BAD;
    bool alpha = has_alpha(tif.tif);
    uint64_t n = uint64_t{w} * h;
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t p = pixels[i];
        uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p), a = TIFFGetA(p);
        if (alpha && a < 255) {
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
        }
        pixels[i] = from_rgba(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(a));
    }
    return Status::OK;
}

// RGBA with unassociated alpha, or RGB when every pixel is opaque; deflate.
bool encode_tiff(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    Memory m;
    m.out = &out;
    Closer tif{open(m, "w")};
    if (!tif.tif) return false;
    bool alpha = !opaque(pixels, uint64_t{width} * height);
    uint16_t spp = alpha ? 4 : 3;
    bool ok = TIFFSetField(tif.tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif.tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif.tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif.tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(tif.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif.tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.tif, 0));
    if (ok && alpha) {
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif.tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    std::vector<uint8_t> line(uint64_t{width} * spp);
    for (uint32_t y = 0; ok && y < height; ++y) {
        const uint32_t* p = pixels + uint64_t{y} * width;
        uint8_t* o = line.data();
        for (uint32_t x = 0; x < width; ++x) {
            *o++ = static_cast<uint8_t>(p[x] >> 16);
            *o++ = static_cast<uint8_t>(p[x] >> 8);
            *o++ = static_cast<uint8_t>(p[x]);
            if (alpha) *o++ = static_cast<uint8_t>(p[x] >> 24);
        }
        ok = TIFFWriteScanline(tif.tif, line.data(), y, 0) == 1;
    }
    ok = ok && TIFFFlush(tif.tif);
    ::TIFF* done = tif.tif;
    tif.tif = nullptr;
    TIFFClose(done);
    return ok;
}

}  // namespace zel::image_codec
