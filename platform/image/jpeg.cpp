// JPEG through TurboJPEG, which reports errors by its results rather than
// ending the process. Grey, YCbCr and progressive files decode straight to
// BGRA; CMYK and YCCK come out as CMYK and are converted here. The EXIF
// orientation is not applied.
#include <turbojpeg.h>
#include <cstring>
#include "platform/image/formats.h"

namespace zel::image_codec {

namespace {

// An MCU of 16 x 16 pixels that repeats its neighbour takes a few bits.
constexpr uint64_t JPEG_PIXELS_PER_BYTE = 4096;

struct Handle {
    tjhandle h;
    explicit Handle(tjhandle x) : h(x) {}
    ~Handle() {
        if (h) tjDestroy(h);
    }
};

// Adobe's APP14 marker: its CMYK samples are stored inverted (255 - ink).
bool adobe_inverted(const uint8_t* d, size_t size) {
    size_t i = 2;
    while (i + 4 <= size && d[i] == 0xFF) {
        uint32_t marker = d[i + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the scan or the end
        size_t len = size_t{d[i + 2]} << 8 | d[i + 3];
        if (marker == 0xEE && len >= 7 && i + 9 <= size && std::memcmp(d + i + 4, "Adobe", 5) == 0) return true;
        i += 2 + len;
    }
    return false;
}

}  // namespace

Status decode_jpeg(const uint8_t* data, size_t size, Target& target) {
    Handle tj(tjInitDecompress());
    if (!tj.h) return Status::BAD;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    auto* src = const_cast<unsigned char*>(data);
    auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(tj.h, src, length, &width, &height, &subsamp, &colorspace) != 0) return Status::BAD;
    if (width <= 0 || height <= 0 || !size_ok(uint64_t(width), uint64_t(height), size, JPEG_PIXELS_PER_BYTE))
        return Status::BAD;
    auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    uint32_t* pixels = target.allocate(w, h);
    if (!pixels) return Status::NO_MEMORY;
    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // A warning (a corrupt or short body) is refused as an error is.
    int flags = TJFLAG_STOPONWARNING;
    if (tjDecompress2(tj.h, src, length, reinterpret_cast<unsigned char*>(pixels), width, width * 4, height,
                      cmyk ? TJPF_CMYK : TJPF_BGRA, flags) != 0)
        return Status::BAD;
    if (cmyk) {
        // C M Y K bytes in place of B G R A: R = (255 - C)(255 - K) / 255.
        bool inverted = adobe_inverted(data, size);
        uint64_t n = uint64_t{w} * h;
        auto* p = reinterpret_cast<uint8_t*>(pixels);
        for (uint64_t i = 0; i < n; ++i, p += 4) {
            uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = static_cast<uint8_t>((y * k + 127) / 255);
            p[1] = static_cast<uint8_t>((m * k + 127) / 255);
            p[2] = static_cast<uint8_t>((c * k + 127) / 255);
            p[3] = 255;
        }
    }
    return Status::OK;
}

// Quality 90, 4:2:0; alpha dropped. TurboJPEG writes into room for the
// largest JPEG it could make of the pixels, mapped in huge pages and
// touched only as far as it writes: left to grow its own buffer, it copied
// it at each doubling into fresh memory, 850 page faults for a 4000x3000
// image.
bool encode_jpeg(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    Handle tj(tjInitCompress());
    if (!tj.h) return false;
    unsigned long room = tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_420);
    if (room == static_cast<unsigned long>(-1) || room == 0) return false;
    Scratch buffer(room);
    if (!buffer.get()) return false;
    unsigned char* jpeg = buffer.get();
    unsigned long size = room;
    int rc = tjCompress2(tj.h, reinterpret_cast<const unsigned char*>(pixels), static_cast<int>(width),
                         static_cast<int>(width * 4), static_cast<int>(height), TJPF_BGRA, &jpeg, &size, TJSAMP_420,
                         90, TJFLAG_NOREALLOC);
    if (rc != 0 || jpeg != buffer.get() || size == 0 || size > room) return false;
    out.assign(jpeg, jpeg + size);
    return true;
}

}  // namespace zel::image_codec
