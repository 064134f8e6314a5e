// The image backend's nodes, pixel blocks, locks and the collector's side.
#include "runtime/image/backend.h"
#include <cstring>
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/image/pixel_blocks.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/memory.h"

namespace zel::image_backend {

namespace {

using blocks::Block;

uint32_t image_type = 0;

// The handle entry's object is the pixel block, whose header carries the
// size, so that this callback, given only the object, can take it off the
// count of bytes outside the frames.
void free_block(uint64_t object) {
    auto* b = reinterpret_cast<Block*>(object);
    if (!b) return;
    memory::outside_freed(b->bytes);
    blocks::give(b);
}

Block* block_of(Node node) {
    const NodeWords* w = words_of(node);
    if (!(w->flags & FLAG_BITMAP) || w->handle == NO_HANDLE) return nullptr;
    const handles::Entry* e = handles::entry(static_cast<int32_t>(w->handle));
    return e ? reinterpret_cast<Block*>(e->object) : nullptr;
}

}  // namespace

void init() { image_type = handles::register_type(0x696D6167 /* "imag" */, free_block); }
uint32_t handle_type() { return image_type; }

NodeWords* words_of(Node node) { return reinterpret_cast<NodeWords*>(series::buffer_of(node)->head_ptr()); }

Node make_node(uint32_t flags, uint32_t width, uint32_t height) {
    uint64_t bytes = uint64_t{width} * height * 4;
    if (width > MAX_DIMENSION || height > MAX_DIMENSION || bytes > memory::max_bytes(4))
        fire(ERR_INTERNAL, "no-memory");
    // The node first: should its allocation fail, no block is left behind.
    Node node = series::alloc_bytes(sizeof(NodeWords));
    Block* b = blocks::take(bytes);
    if (!b) fire(ERR_INTERNAL, "no-memory");
    memory::outside_allocated(bytes);
    NodeWords w{flags | FLAG_BITMAP, 0, 0, size_word(width, height), 0, 0};
    w.handle = static_cast<uint32_t>(handles::add(reinterpret_cast<uint64_t>(b), image_type));
    std::memcpy(series::grow_tail(node, sizeof w), &w, sizeof w);
    return node;
}

uint32_t width(Node node) { return words_of(node)->size & 0xFFFF; }
uint32_t height(Node node) { return words_of(node)->size >> 16; }

Lock lock_node(Node node, bool write) {
    Block* b = node ? block_of(node) : nullptr;
    if (!b) fire(ERR_ACCESS, "bad-media");
    if (write) words_of(node)->flags |= FLAG_WRITTEN;
    return Lock{node, b->pixels(), width(node) * 4, write};
}

Lock lock(const Cell* image, bool write) { return lock_node(series::node(image), write); }

uint32_t* buffer(const Lock& lock, uint32_t* stride) {
    if (stride) *stride = lock.stride;
    return lock.pixels;
}

void unlock(const Cell*, Lock& lock) { lock.pixels = nullptr; }

uint32_t get_pixel(Node node, uint32_t index) { return lock_node(node, false).pixels[index]; }

void set_pixel(Node node, uint32_t index, uint32_t pixel) { lock_node(node, true).pixels[index] = pixel; }

void mark(Node node) {
    uint32_t h = words_of(node)->handle;
    if (h == NO_HANDLE) return;
    // (Only an image entry: the caller may have read another series' bytes.)
    const handles::Entry* e = handles::entry(static_cast<int32_t>(h));
    if (e && (e->type & handles::ENTRY_TYPE_MASK) == image_type) handles::mark(static_cast<int32_t>(h));
}

void release_all(Node node) {
    NodeWords* w = words_of(node);
    uint32_t h = w->handle;
    w->handle = NO_HANDLE;
    w->flags = 0;
    if (h != NO_HANDLE) handles::release(static_cast<int32_t>(h), true);
}

}  // namespace zel::image_backend
