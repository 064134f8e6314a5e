// The image backend: the pixels behind every image! value.
//
// An image node is a small byte series whose data area holds six 32-bit
// words (flags, two words kept free for a platform source and bitmap, the
// size word, the index of the node's handle-table entry, one word for a
// cached converted source). There are no platform imaging objects here: the
// pixels are one heap block outside the series frames, entered in the
// handle table under the type "image", so that the collector frees the
// block at the sweep that finds its node dead.
//
// Pixels are 32-bit words A << 24 | R << 16 | G << 8 | B (bytes B, G, R, A
// in memory) with straight alpha, 255 opaque, in rows of width x 4 bytes;
// pixel (x, y) is number y x width + x. Each dimension is at most 65535.
// The datatype (runtime/datatypes/image.h), the clipboard and the terminal
// backend read and write them through a lock.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::image_backend {

// Node flags (word 0). A made or copied image holds its pixels at once.
constexpr uint32_t FLAG_BITMAP = 0x01;   // the pixels are present
constexpr uint32_t FLAG_WRITTEN = 0x02;  // written since made
constexpr uint32_t MAX_DIMENSION = 65535;
// Word 4 of a node whose pixels were released.
constexpr uint32_t NO_HANDLE = 0xFFFFFFFFu;

struct NodeWords {
    uint32_t flags;
    uint32_t source;     // unused: no platform source
    uint32_t bitmap;     // unused: the pixels are the handle entry's object
    uint32_t size;       // width in bits 0-15, height in bits 16-31
    uint32_t handle;     // the handle-table index, NO_HANDLE once released
    uint32_t converted;  // unused: no cached conversion
};
static_assert(sizeof(NodeWords) == 24);

inline uint32_t size_word(uint32_t width, uint32_t height) { return (height << 16) | (width & 0xFFFF); }

// Registers the handle type "image" (runtime start, before image!).
void init();
uint32_t handle_type();

// A new node with room for width x height pixels (uninitialised), entered
// in the handle table. A dimension above MAX_DIMENSION or a buffer beyond
// the 32-bit size fields raises no-memory, as does a refused allocation.
Node make_node(uint32_t flags, uint32_t width, uint32_t height);
uint32_t width(Node node);
uint32_t height(Node node);
NodeWords* words_of(Node node);

// Locked access to a node's pixels: a pointer and a stride in bytes. The
// pixels live outside the series frames, so a lock never moves them and a
// collection leaves them in place; the pointer is good until the node's
// pixels are released. A lock on a node without pixels raises bad-media.
struct Lock {
    Node node;
    uint32_t* pixels;
    uint32_t stride;
    bool write;
};
Lock lock(const Cell* image, bool write);
Lock lock_node(Node node, bool write);
uint32_t* buffer(const Lock& lock, uint32_t* stride);
void unlock(const Cell* image, Lock& lock);

uint32_t get_pixel(Node node, uint32_t index);
void set_pixel(Node node, uint32_t index, uint32_t pixel);

// A pixel from colour bytes and a transparency (255 - alpha).
inline uint32_t pixel_of(uint8_t r, uint8_t g, uint8_t b, uint8_t t) {
    return uint32_t{static_cast<uint8_t>(255 - t)} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// A filled image: with a colour tuple (3 bytes opaque, 4 bytes with the
// transparency), every pixel that colour; otherwise pixel i takes the rgb
// bytes 3i..3i+2 (white once the whole triples run out) and alpha
// 255 - alpha byte i (255 once those run out). rgb and alpha are binary!
// values read from their heads, or null. 0 (no node) when a dimension is 0.
Node make_image(uint32_t width, uint32_t height, const Cell* rgb, const Cell* alpha, const Cell* colour);

// A node of the image scaled to width x height, nearest neighbour.
Node resize(const Cell* image, uint32_t width, uint32_t height);
// The target becomes an image! (head 0) on a copy of the whole raster, or
// of the rectangle at x, y of the given size, which lies inside it.
Cell* copy(const Cell* image, Cell* target);
Cell* copy_part(const Cell* image, Cell* target, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// A node holding a copy of BGRA pixels in memory (stride 0: width x 4;
// the format is ignored); 0 when a dimension is 0 or the pixels are null.
int32_t make_from_memory(uint32_t width, uint32_t height, uint32_t stride, uint32_t format, const uint8_t* pixels,
                         Node* out);

// Decodes the first frame of image bytes (outside the series frames, or in
// a pinned buffer, since the new node's allocation may move series) or of a file;
// 0 when they do not decode. A size beyond the 32-bit size fields raises
// no-memory.
Node load_binary(const uint8_t* bytes, size_t size);
Node load_file(const Cell* file);
// The target becomes a binary! of the image encoded in the format (the
// codes of platform/image/codec.h); null when the format is unknown or the
// encoder failed.
Cell* encode(const Cell* image, Cell* target, int format);

// The collector: marks the node's handle entry (the node itself is kept by
// the caller).
void mark(Node node);
// Frees the node's pixels now (a temporary image drawn and done with); the
// node stays, without pixels.
void release_all(Node node);

}  // namespace zel::image_backend
