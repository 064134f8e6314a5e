// The collector's sweep of the frames: series frames compacted, big frames
// freed, the space given up poisoned where faults are looked for.
#pragma once
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN 1
#endif
#endif
#ifdef ZEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zel::gc {

// Slides every live buffer of each series frame down over the dead ones
// (pinned buffers stay where they are); with `move_all`, moves every live
// unpinned buffer into new frames instead, so that any address kept across
// the collection is stale. Frees the nodes of dead buffers and releases
// emptied frames but the last. Returns the bytes given up. Unless
// `every_frame`, a frame where no node died is passed over: the caller
// knows that no other dead room was left since every frame was last
// walked (memory::room_left), and that no abandoned pinned buffer remains.
uint64_t compact_series_frames(bool move_all, bool every_frame = true);
// Frees the big frames whose buffer is dead; with `move_all`, copies each
// live unpinned one into a new big frame. Returns the bytes given up.
uint64_t sweep_big_frames(bool move_all);
// The bytes the live buffers take in series frames and big frames.
uint64_t bytes_in_use();

// Space the collector gave up: filled with a pattern under stress, made
// unaddressable under AddressSanitizer; and made usable again.
// (unpoison is in line: every allocation calls it, and it is nothing
// outside AddressSanitizer builds.)
void poison(void* at, uint64_t bytes, bool fill);
inline void unpoison([[maybe_unused]] void* at, [[maybe_unused]] uint64_t bytes) {
#ifdef ZEL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

}  // namespace zel::gc
