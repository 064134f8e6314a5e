// The handle table: resources that live outside series memory (decoded
// images, platform bitmaps) entered under a small integer index that cells
// hold. Series die by compaction; these need a call to free them, so the
// collector marks the entries live cells reach and its sweep frees every
// unmarked entry through the free callback of the entry's handle type.
//
// Entries sit on one of two chains: the free chain (taken from its head by
// `add`) and the used chain (walked by the sweep). -1 ends a chain.
#pragma once
#include <cstdint>

namespace zel::handles {

// Frees one resource of a handle type; `object` is what `add` stored.
using FreeFn = void (*)(uint64_t object);

// The most handle types; the system registers one (image data).
constexpr uint32_t MAX_TYPES = 20;
// Entries at start; the table doubles when its last free entry is taken.
constexpr uint32_t INITIAL_ENTRIES = 1000;

// Bits of an entry's type word: the type id in bits 0-7.
constexpr uint32_t ENTRY_TYPE_MASK = 0xFFu;
constexpr uint32_t ENTRY_FREE = 1u << 30;
constexpr uint32_t ENTRY_MARK = 1u << 31;

struct Entry {
    uint32_t type;    // type id and the two flags above
    int32_t next;     // the next index on this entry's chain, -1 at the end
    uint64_t object;  // the resource (an address or a platform id)
};

// Makes the type registry and a table of INITIAL_ENTRIES free entries
// (runtime start); a second call starts over, forgetting every entry.
void init();
// Gives the table back (clean-up); the resources are not freed.
void free_all();

// Appends a handle type; returns its id, 1 for the first. Past MAX_TYPES
// the process ends with a runtime error: the types are fixed by the build.
uint32_t register_type(uint32_t tag, FreeFn free);
// The tag a type was registered with (0 for an unknown id).
uint32_t type_tag(uint32_t type);

// Enters `object` under type `type`; returns its index.
int32_t add(uint64_t object, uint32_t type);
// Marks entry `index` for the running collection; a non-zero `object`
// replaces the stored one. True when the entry was not marked yet.
bool mark(int32_t index, uint64_t object = 0);
// Takes entry `index` off the used chain (its owner is done with it),
// freeing the object through its type's callback when `free` is set. An
// index that is not in use is left alone.
void release(int32_t index, bool free);
// Calls the free callback of the type in `type_word` (bits 0-7) on
// `object`; nothing for type 0 or a type without a callback.
void free_object(uint32_t type_word, uint64_t object);
// The collector's sweep: a marked entry loses its mark and stays, an
// unmarked one has its object freed and becomes free.
void sweep();

// For statistics and tests.
const Entry* entry(int32_t index);
uint32_t capacity();
uint32_t used_count();

}  // namespace zel::handles
