// Shared by the fuzz targets that run the runtime: one runtime started once,
// the stacks emptied before each input, and calls run under a try frame.
#pragma once
#include <cstdlib>
#include <cstring>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/memory/cycles.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace zel::fuzz {

inline void require(bool ok) {
    if (!ok) std::abort();
}

inline void ignore_uncaught(const Cell*) {}

// The runtime starts once. No collector runs yet, so the values of every
// run stay allocated: inputs are kept short (see -max_len in each target's
// runbook line) and memory grows only with the number of runs.
inline void fresh_runtime() {
    static bool started = false;
    if (!started) {
        cycles::init();
        runtime::init();
        stack::set_uncaught_handler(ignore_uncaught);
        started = true;
    }
    stack::call_top = stack::call_begin;
    stack::arguments = stack::top = stack::bottom;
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
