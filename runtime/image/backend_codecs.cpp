// The image backend's loaders and encoder over platform/image/codec.h.
#include <cstring>
#include <exception>
#include <string>
#include <vector>
#include "platform/files.h"
#include "platform/image/codec.h"
#include "platform/image/libraries.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/errors.h"
#include "runtime/image/backend.h"
#include "runtime/memory/memory.h"

namespace zel::image_backend {

namespace {

// Makes the node the decoder asks for. An error raised by the allocation
// (no-memory) is kept and raised again once the decoder has returned, so
// that it never unwinds through a C library.
struct NodeTarget : image_codec::Target {
    Node node = 0;
    std::exception_ptr error;
    uint32_t* allocate(uint32_t width, uint32_t height) override {
        try {
            node = make_node(FLAG_WRITTEN, width, height);
            return lock_node(node, true).pixels;
        } catch (...) {
            error = std::current_exception();
            return nullptr;
        }
    }
};

// The format's library is opened at its first use: when it cannot be, the
// error names it.
void require_library(image_codec::Format format) {
    const char* missing = image_codec::missing_library(format);
    if (!missing) return;
    Cell name;
    string::load(reinterpret_cast<const uint8_t*>(missing), static_cast<uint32_t>(std::strlen(missing)), &name,
                 string::ENCODING_UTF8);
    cell::set_type(&name, TYPE_FILE);
    fire(ERR_ACCESS, "cannot-open", &name);
}

}  // namespace

Node load_binary(const uint8_t* bytes, size_t size) {
    require_library(image_codec::sniff(bytes, size));
    NodeTarget target;
    image_codec::Status status = image_codec::decode(bytes, size, target);
    if (target.error) std::rethrow_exception(target.error);
    if (status == image_codec::Status::OK) return target.node;
    // A half-decoded image: its pixels go now rather than at the next sweep.
    if (target.node) release_all(target.node);
    return 0;
}

Node load_file(const Cell* file) {
    std::vector<uint8_t> bytes;
    if (!platform::files::read_file(file::to_os_path(file), -1, -1, bytes)) return 0;
    if (image_codec::sniff(bytes.data(), bytes.size()) == image_codec::NONE) return 0;
    return load_binary(bytes.data(), bytes.size());
}

Cell* encode(const Cell* image, Cell* target, int format) {
    if (format < image_codec::BMP || format > image_codec::TIFF) return nullptr;
    uint32_t w = image::width(image), h = image::height(image);
    if (w == 0 || h == 0 || !series::node(image)) return nullptr;
    require_library(static_cast<image_codec::Format>(format));
    if (format == image_codec::BMP) {
        // Written straight into the binary: its allocation leaves the
        // pixels, which live outside the series frames, where they are.
        uint64_t size = image_codec::bmp_size(w, h);
        if (size > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
        binary::load_in(target, static_cast<uint32_t>(size));
        SeriesBuffer* buf = series::buffer_of(target);
        image_codec::write_bmp(lock(image, false).pixels, w, h, buf->head_ptr());
        buf->tail = buf->head + static_cast<uint32_t>(size);
        return target;
    }
    std::vector<uint8_t> out;
    // The pixels stay put while the library runs: nothing here allocates
    // in the runtime until the binary is made.
    const uint32_t* pixels = lock(image, false).pixels;
    if (!image_codec::encode(static_cast<image_codec::Format>(format), pixels, w, h, out)) return nullptr;
    if (out.size() > UINT32_MAX) fire(ERR_INTERNAL, "no-memory");
    return binary::make_from(target, out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace zel::image_backend
