// Shared by the fuzz targets that run the runtime: one runtime started once,
// the stacks emptied before each input, and calls run under a try frame.
#pragma once
#include <cstdlib>
#include <cstring>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace zel::fuzz {

inline void require(bool ok) {
    if (!ok) std::abort();
}

inline void ignore_uncaught(const Cell*) {}

// The runtime starts once, and then as the executable leaves it once the
// boot library is in: the collector on and words no longer kept in the root
// block. Without that every run's values would stay allocated and a target
// would run out of memory within minutes. A target that keeps series of its
// own between runs roots them (see keep()).
inline void start_runtime() {
    static bool started = false;
    if (started) return;
    cycles::init();
    runtime::init();
    stack::set_uncaught_handler(ignore_uncaught);
    collector::active = true;
    runtime::collect_words = false;
    started = true;
}

// Keeps a cell that lives as long as the target (a static) as a root.
inline void keep(Cell* c) { collector::push_root(c); }

// Before each input: the stacks empty, and what the runs before left
// collected when the allocator asked for it (nothing else holds it now).
inline void fresh_runtime() {
    start_runtime();
    stack::call_top = stack::call_begin;
    stack::arguments = stack::top = stack::bottom;
    collector::collect_now();
}

// Runs fn under a try frame; false when it raised. A raised error must be a
// syntax or script error, the internal no-memory error, or the id `also`.
template <typename Fn>
bool guarded(Fn fn, const char* also = nullptr) {
    Cell name{TYPE_WORD, 0, 0, 0};
    CallFrame* depth = stack::call_top;
    stack::mark_try(&name);
    try {
        fn();
    } catch (const Thrown& t) {
        require(t.code == THROWN_ERROR);
        ErrClass cls = errors::class_of(stack::top_cell());
        const char* id = errors::id_of(stack::top_cell());
        require(cls == ERR_SYNTAX || cls == ERR_SCRIPT || std::strcmp(id, "no-memory") == 0 ||
                (also && std::strcmp(id, also) == 0));
        stack::call_top = depth;
        return false;
    }
    if (stack::call_top > depth) stack::unwind();
    return true;
}

// The bytes as a binary!, and as the Latin-1 characters of a string!.
inline Cell binary_of(const uint8_t* data, size_t size) {
    Cell b;
    binary::load_in(&b, static_cast<uint32_t>(size));
    SeriesBuffer* buf = series::buffer_of(&b);
    if (size) std::memcpy(buf->data() + buf->head, data, size);
    buf->tail = buf->head + static_cast<uint32_t>(size);
    return b;
}
inline Cell latin1_string_of(const uint8_t* data, size_t size) {
    Cell str;
    string::make_in(&str, static_cast<uint32_t>(size), 1);
    SeriesBuffer* buf = series::buffer_of(&str);
    if (size) std::memcpy(buf->data() + buf->head, data, size);
    buf->tail = buf->head + static_cast<uint32_t>(size);
    return str;
}

}  // namespace zel::fuzz
