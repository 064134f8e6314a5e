// Pixel blocks: carved from huge-page regions or taken from malloc, pooled
// when freed, chained while in use.
#include "runtime/image/pixel_blocks.h"
#include <sys/mman.h>
#include <cstdlib>
#include <cstring>
#include "platform/os.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/compact.h"
#include "runtime/memory/memory.h"

namespace zel::image_backend::blocks {

namespace {

// The blocks in use are chained from `live`, so that the images alive when
// the process ends are still reached, from a variable, by a leak checker
// (the handle table lives in the runtime's heap, given back at the end).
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

// Freed mapped blocks, kept for the next images: a loop that makes and
// drops images of one size then reuses memory already backed. The oldest
// leave first to make room. The pool holds more than the pixel bytes
// allowed between collections, so that every block a collection frees in
// such a loop is there for the images after it.
constexpr uint64_t POOL_BYTES = 4 * memory::OUTSIDE_FLOOR;
constexpr int POOL_BLOCKS = static_cast<int>(POOL_BYTES / POOLED_FROM);
Block* pool[POOL_BLOCKS];  // oldest first
int pooled = 0;
uint64_t pool_bytes = 0;

// The region blocks are carved from: the next free byte and the end.
uintptr_t carve_next = 0, carve_end = 0;

uint64_t span_of(const Block* b) { return sizeof(Block) + b->capacity; }

Block* unpool(int i) {
    Block* b = pool[i];
    std::memmove(pool + i, pool + i + 1, sizeof(Block*) * static_cast<size_t>(pooled - i - 1));
    --pooled;
    pool_bytes -= b->capacity;
    return b;
}

void give_back(Block* b) {
    if (!mapped(b)) {
        std::free(b);
        return;
    }
    // (Addressable again first: the kernel may hand these pages to a later
    // mapping.)
    gc::unpoison(b, span_of(b));
    platform::free_virtual(b, span_of(b));
}

// `span` bytes of fresh mapped memory, backed: carved from the current
// region, or a region of their own when they are more than a quarter of one.
void* fresh(uint64_t span) {
    void* p;
    if (span > CARVED_UP_TO) {
        p = platform::alloc_virtual_huge(span);
    } else {
        if (carve_end - carve_next < span) {
            // What the last region has left is too little: given back (only
            // its first huge page can have been touched), and a new region.
            if (carve_end > carve_next) platform::free_virtual(reinterpret_cast<void*>(carve_next), carve_end - carve_next);
            carve_next = carve_end = 0;
            void* region = platform::alloc_virtual_huge(REGION);
            if (!region) return nullptr;
            carve_next = reinterpret_cast<uintptr_t>(region);
            carve_end = carve_next + REGION;
        }
        p = reinterpret_cast<void*>(carve_next);
        carve_next += span;
    }
    // Backed in one call rather than a fault each page as the pixels are
    // first written: in huge pages where the kernel gives them, else still
    // far cheaper than faulting 4 KiB at a time. (A kernel without the
    // request faults the pages in as they are written.)
    if (p) madvise(p, span, MADV_POPULATE_WRITE);
    return p;
}

Block* new_block(uint64_t bytes) {
    Block* b;
    if (sizeof(Block) + bytes < POOLED_FROM) {
        b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
        if (b) b->capacity = bytes;
        return b;
    }
    uint64_t span = memory::round_up(sizeof(Block) + bytes, PAGE_SIZE);
    b = static_cast<Block*>(fresh(span));
    if (b) b->capacity = span - sizeof(Block);
    return b;
}

}  // namespace

bool mapped(const Block* b) { return span_of(b) >= POOLED_FROM; }

Block* take(uint64_t bytes) {
    Block* b = nullptr;
    for (int i = pooled - 1; i >= 0 && !b; --i)
        if (pool[i]->capacity >= bytes && pool[i]->capacity / 2 <= bytes) b = unpool(i);
    if (!b) b = new_block(bytes);
    if (!b) return nullptr;
    b->bytes = bytes;
    link(b);
    if (mapped(b)) {
        gc::unpoison(b->pixels(), bytes);
        gc::poison(reinterpret_cast<uint8_t*>(b->pixels()) + bytes, b->capacity - bytes, false);
    }
    return b;
}

void give(Block* b) {
    unlink(b);
    if (!mapped(b) || b->capacity > POOL_BYTES) {
        give_back(b);
        return;
    }
    while (pooled > 0 && (pooled == POOL_BLOCKS || pool_bytes + b->capacity > POOL_BYTES)) give_back(unpool(0));
    // A pixel pointer kept past its image's sweep reads the pattern under
    // collector stress, and is caught under AddressSanitizer. (The bytes
    // past the image's own are unaddressable already: addressable again
    // for the pattern's fill.)
    gc::unpoison(b->pixels(), b->capacity);
    gc::poison(b->pixels(), b->capacity, collector::stress);
    pool[pooled++] = b;
    pool_bytes += b->capacity;
}

int pooled_blocks() { return pooled; }
uint64_t pooled_bytes() { return pool_bytes; }
void drain() {
    while (pooled > 0) give_back(unpool(pooled - 1));
}

}  // namespace zel::image_backend::blocks
