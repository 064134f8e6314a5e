// Image files of kinds PIL cannot write, made here by the C libraries
// themselves (libpng's full API, libtiff, TurboJPEG) from known pixels, then
// decoded: Adam7-interlaced and 16-bit RGB PNG, tiled and separate-plane
// TIFF (with and without alpha), and a YCCK JPEG.
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "platform/image/codec.h"

namespace zel::image_codec {
namespace {

// Receives the decoder's output: decode asks for the memory through allocate and fills it, and the
// vector keeps ownership. The pixels start as 0xDEADBEEF, whose alpha is 0xDE, so in an opaque
// image a pixel the decoder left unwritten can't match its expected alpha of 255.
struct Decoded : Target {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t* allocate(uint32_t w, uint32_t h) override {
        width = w;
        height = h;
        pixels.assign(uint64_t{w} * h, 0xDEADBEEFu);
        return pixels.data();
    }
};

// Odd sizes, so that interlace passes and edge tiles are partly empty.
constexpr uint32_t W = 37, H = 23;

// The test image: every channel varies with x and y, alpha too.
uint8_t channel(uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>(x * (7 + c * 13) + y * (31 - c * 5) + c * 50); }
// Packs a pixel as 0xAARRGGBB. At x = 1, y = 0 the channels are 7, 70, 133 and 196, which gives
// 0xC4074685 with alpha and 0xFF074685 without.
uint32_t expected(uint32_t x, uint32_t y, bool alpha) {
    uint32_t a = alpha ? channel(x, y, 3) : 255;
    return a << 24 | uint32_t{channel(x, y, 0)} << 16 | uint32_t{channel(x, y, 1)} << 8 | channel(x, y, 2);
}

// The ASSERT macros return from this helper only, so a caller's loop goes on to its next case
// after a failure. The sizes are checked before the pixels because the loop indexes by W and H.
void expect_image(const std::vector<uint8_t>& file, bool alpha, const std::string& what) {
    Decoded d;
    ASSERT_EQ(decode(file.data(), file.size(), d), Status::OK) << what;
    ASSERT_EQ(d.width, W) << what;
    ASSERT_EQ(d.height, H) << what;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(d.pixels[y * W + x], expected(x, y, alpha)) << what << " at " << x << "x" << y;
}

// PNG through libpng's full write API, whose errors longjmp: kept inside
// this one function.
void write_to(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the vector that write_png registered with png_set_write_fn; libpng delivers
    // the file in pieces, each appended in order.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The vector needs no flushing, but a null function would make libpng use its default, which
// treats the I/O pointer as a FILE*.
void flush(png_structp) {}

// Builds all the rows first and then hands them to libpng at once. The samples are interleaved,
// one byte each at depth 8 and two at depth 16.
bool write_png(int depth, bool alpha, bool interlaced, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    int channels = alpha ? 4 : 3, bytes = depth / 8;
    std::vector<uint8_t> rows(size_t{H} * W * channels * bytes);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            for (int c = 0; c < channels; ++c) {
                uint8_t* s = &rows[((size_t{y} * W + x) * channels + c) * bytes];
                // 16 bits: the 8-bit value times 257, moved by less than
                // half of 257 (the decoder scales, keeping the high order).
                uint32_t v8 = channel(x, y, c), low = (x + y) % 100;
                // Moving up below 128 and down from there keeps v within 0 to 65535 and leaves its
                // high byte equal to v8. With v8 = 200 and low = 50, v is 51350, or 0xC896: the
                // high byte is 200, and 51350 / 257 also rounds to 200.
                uint32_t v = depth == 16 ? (v8 < 128 ? v8 * 257 + low : v8 * 257 - low) : v8;
                // PNG stores 16-bit samples high byte first, and the identity transform below does
                // no swapping.
                if (depth == 16) s[0] = static_cast<uint8_t>(v >> 8), s[1] = static_cast<uint8_t>(v);
                else s[0] = static_cast<uint8_t>(v);
            }
    std::vector<png_bytep> pointers(H);
    for (uint32_t y = 0; y < H; ++y) pointers[y] = &rows[size_t{y} * W * channels * bytes];
    // A libpng error in the calls below jumps back here. Both vectors are built before this point,
    // so the jump skips no destructor in this function and the return frees them. A C++ object
    // created after this line would lose that guarantee.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, write_to, flush);
    png_set_IHDR(png, info, W, H, depth, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, pointers.data());
    // Writes header, rows and end in one call, splitting the rows into the Adam7 passes itself
    // when interlacing is on. The row pointers and the rows must stay alive until it returns.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

TEST(ImageFilesOnlyTheLibrariesWrite, InterlacedAndSixteenBitPng) {
    for (int depth : {8, 16})
        for (bool alpha : {false, true})
            for (bool interlaced : {false, true}) {
                std::vector<uint8_t> file;
                std::string what = "PNG " + std::to_string(depth) + (alpha ? " RGBA" : " RGB") +
                                   (interlaced ? " Adam7" : "");
                ASSERT_TRUE(write_png(depth, alpha, interlaced, file)) << what;
                // Eight signature bytes, a four-byte length and a four-byte type come before the
                // IHDR data, whose 13th and last byte is the interlace method: 8 + 4 + 4 + 12 =
                // 28.
                ASSERT_EQ(file[28], interlaced ? 1 : 0) << what;  // the header's interlace method
                expect_image(file, alpha, what);
            }
}

// TIFF into memory through a temporary file libtiff writes and we read.
// With alpha, a fourth sample of unassociated alpha.
std::vector<uint8_t> write_tiff(bool tiled, bool separate, uint16_t compression, bool alpha) {
    // mkstemp replaces the X's in place, so this must be a writable array.
    char path[] = "/tmp/zel-tiff-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    // Only the reserved name is needed: libtiff opens the path again by itself.
    close(fd);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    ::TIFF* tif = TIFFOpen(path, "w");
    // Stays empty when the file can't be opened, written or read back, which the caller takes as
    // failure.
    std::vector<uint8_t> file;
    if (tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        int samples = alpha ? 4 : 3;
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        if (alpha) {
            uint16_t kind = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        bool ok = true;
        // Separate planes hold one sample per pixel each, while contiguous data is a single plane
        // with all samples together: RGBA is 4 planes of 1, or 1 plane of 4.
        int planes = separate ? samples : 1, per = separate ? 1 : samples;
        if (tiled) {
            constexpr uint32_t T = 16;
            // TIFF wants tile sides that are multiples of 16. The 37 x 23 image takes 3 x 2 tiles,
            // the right column holding 5 real pixels across and the bottom row 7 down.
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, T);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, T);
            std::vector<uint8_t> tile(T * T * per);
            for (int p = 0; p < planes; ++p)
                for (uint32_t ty = 0; ty < H; ty += T)
                    for (uint32_t tx = 0; tx < W; tx += T) {
                        // Edge tiles are written whole, so clearing keeps the last tile's pixels
                        // out of their padding.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t y = ty; y < std::min(H, ty + T); ++y)
                            for (uint32_t x = tx; x < std::min(W, tx + T); ++x)
                                for (int c = 0; c < per; ++c)
                                    tile[((y - ty) * T + (x - tx)) * per + c] = channel(x, y, separate ? p : c);
                        ok &= TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<uint16_t>(p)) >= 0;
                    }
        } else {
            // 23 rows make five strips, the last with only 3 rows.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
            std::vector<uint8_t> line(W * per);
            // Each plane is written from top to bottom before the next begins, since compressed
            // strips can't be written in random row order.
            for (int p = 0; p < planes; ++p)
                for (uint32_t y = 0; y < H; ++y) {
                    for (uint32_t x = 0; x < W; ++x)
                        for (int c = 0; c < per; ++c) line[x * per + c] = channel(x, y, separate ? p : c);
                    ok &= TIFFWriteScanline(tif, line.data(), y, static_cast<uint16_t>(p)) == 1;
                }
        }
        // Closing writes out the pending data and the directory, so it has to come before the file
        // is read back.
        TIFFClose(tif);
        if (ok) {
            FILE* f = std::fopen(path, "rb");
            if (f) {
                uint8_t buf[4096];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
                std::fclose(f);
            }
        }
    }
    unlink(path);
    return file;
}

TEST(ImageFilesOnlyTheLibrariesWrite, TiledAndSeparatePlaneTiff) {
    struct Case {
        bool tiled, separate;
        uint16_t compression;
        bool alpha;
        const char* what;
    };
    const Case cases[] = {
        {true, false, COMPRESSION_NONE, false, "tiled"},
        {true, false, COMPRESSION_ADOBE_DEFLATE, false, "tiled, deflate"},
        {false, true, COMPRESSION_NONE, false, "separate planes"},
        {false, true, COMPRESSION_LZW, false, "separate planes, LZW"},
        {true, true, COMPRESSION_PACKBITS, false, "tiled separate planes, packbits"},
        {false, true, COMPRESSION_NONE, true, "separate planes with alpha"},
        {false, true, COMPRESSION_ADOBE_DEFLATE, true, "separate planes with alpha, deflate"},
        {true, true, COMPRESSION_LZW, true, "tiled separate planes with alpha, LZW"},
        {true, false, COMPRESSION_NONE, true, "tiled with alpha"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = write_tiff(c.tiled, c.separate, c.compression, c.alpha);
        ASSERT_FALSE(file.empty()) << c.what;
        expect_image(file, c.alpha, c.what);
    }
}

// A YCCK JPEG: TurboJPEG compresses CMYK pixels as YCCK, with Adobe's
// marker, whose samples are inverted ink (255 - ink). Flat 8 x 8 blocks of
// one colour each come back within a little of the colour.
TEST(ImageFilesOnlyTheLibrariesWrite, YcckJpeg) {
    constexpr int BW = 4, BH = 2, JW = BW * 8, JH = BH * 8;
    // 255 means no ink: the first entry is white, the second pure cyan, and the seventh, with K at
    // 0, black.
    const uint8_t cmyk[BW * BH][4] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 0, 255, 255},
                                      {255, 255, 0, 255},   {200, 150, 100, 128}, {40, 90, 250, 200},
                                      {255, 255, 255, 0},  {128, 128, 128, 255}};
    std::vector<uint8_t> in(JW * JH * 4);
    // The block index comes from the pixel's place: x = 17, y = 9 is row 1, column 2, entry 6.
    for (int y = 0; y < JH; ++y)
        for (int x = 0; x < JW; ++x) std::memcpy(&in[(y * JW + x) * 4], cmyk[(y / 8) * BW + x / 8], 4);
    tjhandle tj = tjInitCompress();
    ASSERT_NE(tj, nullptr);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // 4:4:4 keeps chroma at full resolution, so neighbouring blocks don't share colour, and
    // quality 100 keeps the loss small. With jpeg null, TurboJPEG allocates the buffer, which
    // tjFree releases after the copy.
    ASSERT_EQ(tjCompress2(tj, in.data(), JW, JW * 4, JH, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 100, 0), 0);
    tjDestroy(tj);
    std::vector<uint8_t> file(jpeg, jpeg + size);
    tjFree(jpeg);
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    // Confirms that the file really is YCCK, as otherwise the decode below would not test that
    // conversion.
    ASSERT_EQ(tjDecompressHeader3(d, file.data(), file.size(), &w, &h, &sub, &space), 0);
    tjDestroy(d);
    ASSERT_EQ(space, TJCS_YCCK);
    Decoded out;
    ASSERT_EQ(decode(file.data(), file.size(), out), Status::OK);
    ASSERT_EQ(out.width, uint32_t{JW});
    for (int y = 0; y < JH; ++y)
        for (int x = 0; x < JW; ++x) {
            // With inverted ink, each RGB channel is the ink sample times K over 255, rounded.
            // Entry 4, {200, 150, 100, 128}, should come out near 100, 75, 50.
            const uint8_t* c = cmyk[(y / 8) * BW + x / 8];
            uint32_t p = out.pixels[y * JW + x];
            int got[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(got[i], (c[i] * c[3] + 127) / 255, 4) << x << "x" << y << " channel " << i;
            // CMYK carries no alpha, so every pixel must be opaque.
            ASSERT_EQ(p >> 24, 255u);
        }
}

}  // namespace
}  // namespace zel::image_codec
