/*
 * Checks arguments, converts counts and fills text or byte buffers on behalf of other code. The
 * typeset checks share one helper that raises expect-arg, and those returning a cell hand back the
 * argument they were given, so a check can wrap the argument's use. The literal cells hang on one
 * shared base pointer, which has to be set before value_at adds an index to it.
 */
#include "runtime/cells.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "runtime/datatype.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/context_values.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel {

#ifdef ZEL_SANITIZED
// name_of gives null for an id outside the table or not registered, so even a garbage header still
// prints, with "?" as its name.
void cell::payload_mismatch(const char* accessor, const Cell* c) {
    uint32_t t = cell::type(c);
    const char* name = datatype::name_of(t);
    std::fprintf(stderr, "zel: %s read the payload of a cell of type %u (%s)\n", accessor, t, name ? name : "?");
    std::abort();
}
#endif

namespace typeset {

static void raise_expect_arg(int position, uint32_t type_id) {
    Cell fn_word, type_cell, arg_word;
    errors::caller_word(&fn_word);
    set_datatype(&type_cell, type_id);
    errors::caller_arg_word(position, &arg_word);
    fire(ERR_SCRIPT, "expect-arg", &fn_word, &type_cell, &arg_word);
}

const Cell* check_arg(const Cell* ts, int position, const Cell* arg) {
    uint32_t t = cell::type(arg);
    if (!contains(ts, t)) raise_expect_arg(position, t);
    return arg;
}

void check_slot(int slot, const Cell* ts, int position) {
    if (slot >= 0) check_arg(ts, position, stack::arguments + slot);
}

const Cell* check_optional(const Cell* refinement, const Cell* ts, int position, const Cell* arg) {
    // With word 1 at zero the argument comes back unchecked, whatever its type.
    if (word::context(refinement) != 0) check_arg(ts, position, arg);
    return arg;
}

const Cell* check_set(int position, const Cell* arg) {
    if (cell::type(arg) == TYPE_UNSET) raise_expect_arg(position, TYPE_UNSET);
    return arg;
}

}  // namespace typeset

namespace context {

// The values live on the argument stack (header flag) or in the values
// node's buffer; a context whose function is not running raises not-defined.
Cell* local(Node ctx, uint32_t index) {
    Cell* slot = values_cell<false>(ctx, index);
    if (!slot) {
        Cell idx;
        set_integer(&idx, static_cast<int32_t>(index));
        fire(ERR_SCRIPT, "not-defined", &idx);
    }
    return slot;
}

}  // namespace context

namespace number {

// The limits are tested before truncation, so -1.9 gives -1 but 2147483647.5 raises out-of-range.
int32_t to_integer(const Cell* c) {
    if (cell::type(c) == TYPE_FLOAT) {
        double d = cell::get_float(c);
        // NaN fails both comparisons, so it is out of range too.
        if (!(d <= 2147483647.0 && d >= -2147483648.0)) fire(ERR_SCRIPT, "out-of-range", c);
        return static_cast<int32_t>(std::trunc(d));
    }
    return cell::get_int(c);
}

}  // namespace number

namespace zelbin {
namespace {
Cell* base = nullptr;
}
void set_value_base(Cell* b) { base = b; }
Cell* value_base() { return base; }
}  // namespace zelbin

namespace mold {

int32_t indent(const Cell* str, int32_t levels, int32_t width) {
    if (levels <= 0) return width;
    uint32_t unit = series::buffer_of(str)->unit();
    uint64_t n = uint64_t(levels) * 4;
    // Two levels in a unit-2 text are 8 spaces in 16 bytes, and a width of 80 comes back as 72.
    uint8_t* p = series::grow_tail(series::node(str), n * unit);
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t space = ' ';
        std::memcpy(p + i * unit, &space, unit);  // little-endian: low bytes first
    }
    return width - 4 * levels;
}

}  // namespace mold

namespace buffer {

// The first `size` bytes must already be filled in. For 5 items of 3 bytes the filled stretch
// grows 3, 6, 12, then the last 3 bytes are copied; source and target never overlap.
uint8_t* repeat(uint8_t* buf, size_t count, size_t size) {
    size_t total = count * size;
    if (total == 0) return buf;
    size_t done = size;
    while (done * 2 <= total) {
        std::memcpy(buf + done, buf, done);
        done *= 2;
    }
    if (done < total) std::memcpy(buf + done, buf, total - done);
    return buf + total;
}

}  // namespace buffer
}  // namespace zel
