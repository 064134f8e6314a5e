// The Zelbin decoder's state and its records, shared by decode.cpp
// (series, words, callables, the header) and the files of the record
// families (object_records.cpp, vector_records.cpp).
#pragma once
#include <cstring>
#include <unordered_map>
#include "boot/zelbin/layout.h"
#include "boot/zelbin/records.h"
#include "boot/zelbin/tables.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/hash.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/natives/natives.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::zelbin {

// Action slots run 1 to 62.
constexpr uint32_t ACTION_SLOTS = 62;

// Types that have no record in either layout, or whose record waits for
// their datatype: meeting one raises an error naming it.
[[noreturn]] inline void cannot_decode(uint32_t type) {
    Cell dt;
    set_datatype(&dt, type);
    fire(ERR_SCRIPT, "invalid-data", &dt);
}

inline uint32_t cells_of(Node node) {
    const SeriesBuffer* b = series::buffer_of(node);
    return (b->tail - b->head) / sizeof(Cell);
}
inline Cell* cell_at(Node node, uint32_t i) {
    SeriesBuffer* b = series::buffer_of(node);
    return reinterpret_cast<Cell*>(b->data() + b->head) + i;
}
inline uint32_t append(Node parent, const Cell& c) {
    SeriesBuffer* b = series::buffer_of(parent);
    if (b->tail + sizeof(Cell) > b->size) {
        *series::alloc_tail_cell(parent) = c;
        return cells_of(parent) - 1;
    }
    // Room at the tail, as there mostly is: a block record's buffer is
    // made for its count of cells.
    *b->tail_cell() = c;
    b->tail += sizeof(Cell);
    memory::note_changed(b);
    return (b->tail - b->head) / sizeof(Cell) - 1;
}
inline void truncate(Node parent, uint32_t n) {
    SeriesBuffer* b = series::buffer_of(parent);
    b->tail = b->head + n * sizeof(Cell);
    memory::note_changed(b);
}

// Which found series a reference of a type may take: one of its family.
inline bool same_family(uint32_t type, uint32_t found) {
    if (any_block(type)) return any_block(found);
    if (any_string(type)) return any_string(found);
    return type == found;
}

struct Decoder {
    Reader r;
    bool compact;
    SymbolsIn symbols;
    Node target;
    uint32_t base;
    uint32_t depth = 0;
    // The class ids of the input, each given a new one of this runtime.
    std::unordered_map<int32_t, uint32_t> classes;
    // Words bound to an object that comes after them: free words until
    // the records end, then bound (`bind_later`).
    struct Later {
        Node node;
        uint32_t slot;
        std::vector<uint32_t> path;
        int32_t index;
        uint32_t symbol;
        uint32_t type;
        size_t at;
    };
    std::vector<Later> later;
    // The context of the words no record binds (their index the global one).
    Node free = 0;

    // ---- shared by both layouts ----

    std::vector<uint32_t> read_path(size_t at);
    Cell referenced(uint32_t type, size_t at);
    void enter(size_t at);
    uint32_t symbol_ref(size_t at) { return symbols.get(compact ? r.varint() : r.u32(), at); }
    // The same, with its entry's index in `entry`.
    uint32_t symbol_ref(size_t at, uint32_t* entry) {
        *entry = compact ? r.varint() : r.u32();
        return symbols.get(*entry, at);
    }

    uint32_t word(Node parent, uint32_t type, bool bound, size_t at);
    // A free word record (compact layout) whose entry an earlier word
    // interned and made global, the commonest record, read and appended
    // inline; false, nothing read, for any other record.
    bool known_word(Node parent);
    // A word bound to the object, error or function found at the path
    // that follows, with its index there (-1: looked up).
    uint32_t bound_word(Node parent, uint32_t type, uint32_t sym, size_t at);
    // The context and index a word of the symbol takes in the holder (an
    // object, an error or a function); raises when it cannot.
    Node binding(const Cell& holder, uint32_t sym, int32_t* index, size_t at);
    void bind_later();
    // object! and error! (object_records.cpp): a reference, or the record;
    // the cell stands in place before its values are read.
    uint32_t object(Node parent, uint32_t type, bool flag, bool shared, size_t at);
    uint32_t class_for(int32_t stored);
    // A context record from its options on: an object! of a new context;
    // `handlers` (or null) the handler indexes written before it.
    uint32_t context_record(Node parent, uint32_t cls, const int32_t* handlers, size_t at);
    uint32_t error_record(Node parent, size_t at);
    // vector! (vector_records.cpp).
    uint32_t vector(Node parent, uint32_t head, bool shared, size_t at);
    // image! (image_records.cpp).
    uint32_t image(Node parent, uint32_t head, bool shared, size_t at);

    // A series record's contents, its cell already appended at `slot`.
    void cells_into(Node node, uint32_t n, size_t at);

    uint32_t block(Node parent, uint32_t type, uint32_t head, bool shared, size_t at);

    uint32_t map(Node parent, bool shared, size_t at);

    uint32_t text(Node parent, uint32_t type, uint32_t head, bool shared, size_t at);

    uint32_t binary(Node parent, uint32_t head, bool shared, size_t at);

    uint32_t bits(Node parent, bool flag, uint32_t header);

    // One record read into `parent` and taken out again: the spec of a
    // native, the source of an operator.
    Cell inner(Node parent, size_t at);

    uint32_t native(Node parent, uint32_t type, size_t at);

    // function!: made again from its spec and body, which binds the body.
    uint32_t function(Node parent, size_t at);

    uint32_t op(Node parent, size_t at);

    // The records shared by both layouts, by type; false for a type the
    // caller reads itself.
    uint32_t typed(Node parent, uint32_t type, bool flag, uint32_t header, bool shared, size_t at);

    void record(Node parent) { compact ? compact_record(parent) : standard_record(parent); }

    void compact_record(Node parent);

    // A set-word definition: the value record after the word sets it, and
    // neither keeps a cell.
    void definition(Node parent, uint32_t slot, size_t at);

    void standard_record(Node parent);
};

}  // namespace zel::zelbin
