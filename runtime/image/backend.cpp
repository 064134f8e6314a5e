// The image backend's nodes, pixel blocks, locks and the collector's side.
#include "runtime/image/backend.h"
#include <cstdlib>
#include <cstring>
#include "platform/os.h"
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/memory.h"

namespace zel::image_backend {

namespace {

// The handle entry's object: this header, then the pixels. The header
// carries the size so that the free callback, which is given only the
// object, can take it off the count of bytes outside the frames.
// The blocks in use are chained from `live`, so that the images alive when
// the process ends are still reached, from a variable, by a leak checker
// (the handle table lives in the runtime's heap, given back at the end).
struct Block {
    uint64_t bytes;     // pixel bytes in use after the header
    uint64_t capacity;  // pixel bytes the block has room for
    Block* prev;
    Block* next;
    uint32_t* pixels() { return reinterpret_cast<uint32_t*>(this + 1); }
};
static_assert(sizeof(Block) == 32);
Block* live = nullptr;

void link(Block* b) {
    b->prev = nullptr;
    b->next = live;
    if (live) live->prev = b;
    live = b;
}
void unlink(Block* b) {
    if (b->prev) b->prev->next = b->next;
    else live = b->next;
    if (b->next) b->next->prev = b->prev;
}

uint32_t image_type = 0;

// Blocks the sweep freed, kept for the next images: a loop that makes and
// drops images of one size then reuses memory already mapped, rather than
// have the allocator map fresh pages (and fault them in) for each image.
// The oldest leave first to make room. Small images need no pool: the
// allocator's own free lists serve them. The pool holds more than the
// pixel bytes allowed between collections, so that every block a
// collection frees in such a loop is there for the images after it.
constexpr uint64_t POOLED_FROM = 64 * 1024;
constexpr uint64_t POOL_BYTES = 4 * memory::OUTSIDE_FLOOR;
constexpr int POOL_BLOCKS = static_cast<int>(POOL_BYTES / POOLED_FROM);
Block* pool[POOL_BLOCKS];  // oldest first
int pooled = 0;
uint64_t pool_bytes = 0;

Block* unpool(int i) {
    Block* b = pool[i];
    std::memmove(pool + i, pool + i + 1, sizeof(Block*) * static_cast<size_t>(pooled - i - 1));
    --pooled;
    pool_bytes -= b->capacity;
    return b;
}

// Blocks of a huge page or more are mapped in huge pages, so that the first
// touch of a large image's fresh memory faults once each 2 MiB rather than
// each 4 KiB (a 4000 x 3000 image otherwise took some 12,000 faults, which
// cost more than decoding it). Their capacity is the mapping's, and marks
// them: a block from the allocator stays below a huge page.
bool mapped(uint64_t capacity) { return sizeof(Block) + capacity >= platform::HUGE_PAGE; }

void give_back(Block* b) {
    if (mapped(b->capacity)) platform::free_virtual(b, sizeof(Block) + b->capacity);
    else std::free(b);
}

Block* new_block(uint64_t bytes) {
    if (!mapped(bytes)) {
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
        if (b) b->capacity = bytes;
        return b;
    }
    uint64_t span = memory::round_up(sizeof(Block) + bytes, PAGE_SIZE);
    auto* b = static_cast<Block*>(platform::alloc_virtual_huge(span));
    if (b) b->capacity = span - sizeof(Block);
    return b;
}

void free_block(uint64_t object) {
    auto* b = reinterpret_cast<Block*>(object);
    if (!b) return;
    unlink(b);
    memory::outside_freed(b->bytes);
    if (b->capacity < POOLED_FROM || b->capacity > POOL_BYTES) {
        give_back(b);
        return;
    }
    while (pooled > 0 && (pooled == POOL_BLOCKS || pool_bytes + b->capacity > POOL_BYTES)) give_back(unpool(0));
    pool[pooled++] = b;
    pool_bytes += b->capacity;
}

// A block with room for `bytes`: a pooled one no more than twice as large,
// or a new one.
Block* take_block(uint64_t bytes) {
    for (int i = pooled - 1; i >= 0; --i)
        if (pool[i]->capacity >= bytes && pool[i]->capacity / 2 <= bytes) return unpool(i);
    return new_block(bytes);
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
    Block* b = take_block(bytes);
    if (!b) fire(ERR_INTERNAL, "no-memory");
    b->bytes = bytes;
    link(b);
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
