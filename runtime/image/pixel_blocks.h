// Pixel blocks: the memory behind images' pixels, outside the series frames.
//
// A block is a 32-byte header, then the pixels. Fresh memory is dear: the
// kernel faults a page in at its first touch, and on a virtual machine a
// 4 KiB fault costs tens of microseconds, hundreds of times what copying
// the page's pixels does. So blocks of POOLED_FROM bytes or more are
// carved one after another from regions mapped in huge pages (one fault
// backs 2 MiB, and a block's last huge page is shared with the next block
// rather than faulted in 4 KiB at a time), and a freed block waits in a
// pool for the next image of about its size instead of going back to the
// kernel. Smaller blocks come from malloc, whose free lists reuse them.
#pragma once
#include <cstdint>

namespace zel::image_backend::blocks {

struct Block {
    uint64_t bytes;     // pixel bytes in use after the header
    uint64_t capacity;  // pixel bytes the block has room for
    Block* prev;        // the chain of blocks in use
    Block* next;
    uint32_t* pixels() { return reinterpret_cast<uint32_t*>(this + 1); }
};
static_assert(sizeof(Block) == 32);

// Blocks of this many bytes, header included, or more are mapped and pooled.
constexpr uint64_t POOLED_FROM = 64 * 1024;
// Mapped blocks are carved from regions of this size; a larger block is a
// region of its own.
constexpr uint64_t REGION = 32u << 20;
constexpr uint64_t CARVED_UP_TO = REGION / 4;

// A block with room for `bytes` pixel bytes (uninitialised), in use: a
// pooled one no more than twice as large, or a new one; null when the
// memory is refused.
Block* take(uint64_t bytes);
// A block no longer in use: pooled, or given back.
void give(Block* b);

// What the pool holds; drain gives every pooled block back.
int pooled_blocks();
uint64_t pooled_bytes();
void drain();
// Whether the block lies in mapped memory (pooled when given) rather than
// malloc's.
bool mapped(const Block* b);

}  // namespace zel::image_backend::blocks
