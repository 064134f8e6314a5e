// The handle table and its registry of handle types.
#include "runtime/memory/handles.h"
#include "runtime/errors.h"
#include "runtime/memory/heap.h"

namespace zel::handles {

namespace {

struct HandleType {
    uint32_t tag;
    FreeFn free;
};

HandleType types[MAX_TYPES];
uint32_t type_count = 0;

Entry* table = nullptr;
uint32_t entries = 0;
int32_t free_head = -1;
int32_t used_head = -1;
uint32_t used = 0;

// Chains entries [from, to) free in index order, the last one ending the chain.
void chain_free(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        table[i].type = ENTRY_FREE;
        table[i].object = 0;
        table[i].next = i + 1 < to ? static_cast<int32_t>(i + 1) : -1;
    }
}

// Doubles the table; the new half is chained after the last free entry
// (the free head, the only one left), so the chain goes on in index order.
void grow() {
    uint32_t old = entries;
    table = static_cast<Entry*>(sys::realloc(table, sizeof(Entry) * old * 2));
    entries = old * 2;
    chain_free(old, entries);
    table[free_head].next = static_cast<int32_t>(old);
}

bool in_use(int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < entries && !(table[index].type & ENTRY_FREE);
}

// Takes `index` off the used chain and puts it at the head of the free one.
void unlink(int32_t index, int32_t before) {
    if (before < 0) used_head = table[index].next;
    else table[before].next = table[index].next;
    table[index] = {ENTRY_FREE, free_head, 0};
    free_head = index;
    --used;
}

}  // namespace

void init() {
    type_count = 0;
    if (!table) table = static_cast<Entry*>(sys::alloc(sizeof(Entry) * INITIAL_ENTRIES));
    else table = static_cast<Entry*>(sys::realloc(table, sizeof(Entry) * INITIAL_ENTRIES));
    entries = INITIAL_ENTRIES;
    chain_free(0, entries);
    free_head = 0;
    used_head = -1;
    used = 0;
}

void free_all() {
    sys::free(table);
    table = nullptr;
    entries = 0;
    free_head = used_head = -1;
    used = 0;
    type_count = 0;
}

uint32_t register_type(uint32_t tag, FreeFn free) {
    if (type_count >= MAX_TYPES) sys::runtime_error(101, ZEL_HERE());
    types[type_count] = {tag, free};
    return ++type_count;
}

uint32_t type_tag(uint32_t type) { return type >= 1 && type <= type_count ? types[type - 1].tag : 0; }

int32_t add(uint64_t object, uint32_t type) {
    if (!table) init();
    if (table[free_head].next < 0) grow();
    int32_t index = free_head;
    free_head = table[index].next;
    table[index] = {type & ENTRY_TYPE_MASK, used_head, object};
    used_head = index;
    ++used;
    return index;
}

bool mark(int32_t index, uint64_t object) {
    if (!in_use(index)) return false;
    Entry& e = table[index];
    if (object) e.object = object;
    bool fresh = !(e.type & ENTRY_MARK);
    e.type |= ENTRY_MARK;
    return fresh;
}

void release(int32_t index, bool free) {
    if (!in_use(index)) return;
    int32_t before = -1;
    for (int32_t i = used_head; i != index; i = table[i].next) {
        if (i < 0) return;  // not on the used chain: nothing to release
        before = i;
    }
    // Unlinked before the callback runs: a callback that releases other
    // handles then finds the chain whole.
    Entry e = table[index];
    unlink(index, before);
    if (free) free_object(e.type, e.object);
}

void free_object(uint32_t type_word, uint64_t object) {
    uint32_t type = type_word & ENTRY_TYPE_MASK;
    if (type == 0 || type > type_count || !types[type - 1].free) return;
    types[type - 1].free(object);
}

void sweep() {
    int32_t before = -1;
    for (int32_t i = used_head; i >= 0;) {
        Entry& e = table[i];
        int32_t next = e.next;
        if (e.type & ENTRY_MARK) {
            e.type &= ~ENTRY_MARK;
            before = i;
        } else {
            uint32_t type = e.type;
            uint64_t object = e.object;
            unlink(i, before);
            free_object(type, object);
        }
        i = next;
    }
}

const Entry* entry(int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < entries ? &table[index] : nullptr;
}
uint32_t capacity() { return entries; }
uint32_t used_count() { return used; }

}  // namespace zel::handles
