// What both encoders and both decoders keep while they run: the symbol
// table, the shared-series table with the reference paths, and the walk of
// a reference path back to a series already decoded.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "boot/zelbin/bytes.h"
#include "runtime/cell.h"

namespace zel::zelbin {

// The encoder's symbol table: each symbol used gets an index in order of
// first use; names are kept NUL-terminated back to back.
struct SymbolsOut {
    std::unordered_map<uint32_t, uint32_t> index;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> strings;

    uint32_t ref(uint32_t symbol);
    bool empty() const { return offsets.empty(); }
};

// The decoder's view of a symbol table: names are interned on first use.
struct SymbolsIn {
    const uint8_t* strings = nullptr;
    uint32_t size = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> interned;  // 0 until interned
    // The index of entry i's word in the global context plus one, 0 until
    // a global word of it is made: the context only grows while a payload
    // is decoded, so each name is looked up there once.
    std::vector<uint32_t> global;

    // Checks the table's shape (the strings end with NUL) at `at`.
    void check(size_t at) const;
    // The symbol id of entry i; a bad index or offset raises at `at`.
    uint32_t get(uint32_t i, size_t at) {
        return i < interned.size() && interned[i] ? interned[i] : intern(i, at);
    }
    // The same, the entry met for the first time.
    uint32_t intern(uint32_t i, size_t at);
};

// The encoder's shared-series table: the path of the first record of each
// series (indexes from the top-level records down), keyed by node.
struct SharedOut {
    std::unordered_map<uint32_t, std::vector<uint32_t>> paths;
    std::vector<uint32_t> path;  // where the record being written stands

    // The stored path of the node, or null; stores the current one when new.
    const std::vector<uint32_t>* seen(uint32_t node);
    // The stored path of the node, or null; stores nothing.
    const std::vector<uint32_t>* find(uint32_t node) const;
};

// Finds the cell a reference path names: the first index counts the root
// cells appended to `target` since `base`, each following one counts the
// cells of the block or map found so far from its buffer's start, or the values
// of the object or error found so far. Any other cell on the way raises
// at `at`.
Cell resolve_cell(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, size_t at);
// The same without raising: false when the path reaches nothing (yet).
bool find_cell(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, Cell* out);
// The same, for a cell that must hold a series, a map, an object or an
// error (what a reference may name).
Cell resolve_path(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, size_t at);

// A series value's node for the shared-series table, 0 when the value is
// not shared by reference.
uint32_t share_key(const Cell* value);

}  // namespace zel::zelbin
