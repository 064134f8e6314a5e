// The symbol and shared-series tables of the Zelbin codecs.
#include "boot/zelbin/tables.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"

namespace zel::zelbin {

// Callers carry on as if their check had passed, using the value or index just tested, so this
// must not return.
void data_error(size_t offset) {
    Cell at;
    // An integer! holds 32 signed bits, so larger offsets are reported as INT32_MAX.
    set_integer(&at, offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset));
    fire(ERR_SCRIPT, "invalid-data", &at);
}

uint32_t SymbolsOut::ref(uint32_t symbol) {
    auto found = index.find(symbol);
    if (found != index.end()) return found->second;
    // The new index is the number of entries so far. If the first name is "ab", it gets index 0
    // and offset 0, and the next name gets index 1 and offset 3, past the NUL.
    uint32_t i = static_cast<uint32_t>(offsets.size());
    uint32_t length;
    const uint8_t* name = symbol::name_bytes(symbol, &length);
    offsets.push_back(static_cast<uint32_t>(strings.size()));
    strings.insert(strings.end(), name, name + length);
    strings.push_back(0);
    index.emplace(symbol, i);
    return i;
}

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no code
// points beyond 10FFFFh): only such names are interned.
bool valid_utf8(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n;) {
        uint8_t b = p[i];
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (!len || i + len > n) return false;
        // Strips the length marker from the lead byte: the mask is 1Fh for two bytes, 0Fh for
        // three and 07h for four.
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // The smallest code point that needs each length. C0h 80h decodes to 0, below 80h, and is
        // refused as overlong.
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

}  // namespace

// Has to run before the first intern, whose scan for the end of a name relies on this final NUL. A
// table without entries needs no strings.
void SymbolsIn::check(size_t at) const {
    if (!offsets.empty() && (size == 0 || strings[size - 1] != 0)) data_error(at);
}

// `interned` must already be as long as `offsets`, because the result is stored by index without a
// test of its own.
uint32_t SymbolsIn::intern(uint32_t i, size_t at) {
    if (i >= offsets.size()) data_error(at);
    uint32_t off = offsets[i];
    if (off >= size || (off & 0x80000000u)) data_error(at);
    const uint8_t* name = strings + off;
    size_t n = 0;
    while (name[n]) ++n;  // the table ends with NUL (checked)
    if (n == 0 || n > UINT32_MAX || !valid_utf8(name, n)) data_error(at);
    interned[i] = symbol::make_from_bytes(name, static_cast<uint32_t>(n));
    return interned[i];
}

const std::vector<uint32_t>* SharedOut::seen(uint32_t node) {
    // emplace leaves an existing entry alone, so the first path recorded for a node stays, and one
    // lookup both tests and stores.
    auto [it, fresh] = paths.emplace(node, path);
    return fresh ? nullptr : &it->second;
}

uint32_t share_key(const Cell* value) {
    uint32_t t = cell::type(value);
    return series::series_payload(t) ? series::node(value) : 0;
}

const std::vector<uint32_t>* SharedOut::find(uint32_t node) const {
    auto it = paths.find(node);
    return it == paths.end() ? nullptr : &it->second;
}

namespace {

// The block of cells a path steps into: a block's or a map's own, or the
// values of an object or an error; 0 for any other cell.
Node cells_of_step(const Cell* c) {
    uint32_t t = cell::type(c);
    if (any_block(t) || t == TYPE_MAP) return series::node(c);
    if ((t == TYPE_OBJECT || t == TYPE_ERROR) && c->w1) {
        const Cell* cc = context::context_cell(object::context(c));
        // A context held on the stack gives no block of values to step into, so a path cannot pass
        // through it.
        return context::stack_held(cc) ? 0 : context::values_of(cc);
    }
    return 0;
}

}  // namespace

// With base 2, the path {0, 3} takes the third cell of `target`'s buffer and then the fourth cell
// of what that holds. `out` is written only on success.
bool find_cell(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, Cell* out) {
    Cell found = *target;
    uint64_t start = base;  // the root cells count from `base`, not from the target's head
    bool root = true;
    for (uint32_t i : path) {
        Node node = root ? series::node(&found) : cells_of_step(&found);
        if (!node) return false;
        const SeriesBuffer* buf = series::buffer_of(node);
        // Counts from the buffer's head, whatever index the series value itself carries.
        uint64_t count = (buf->tail - buf->head) / sizeof(Cell);
        // The sum is 64 bits wide, so a huge index from the input cannot wrap round and pass.
        if (start + i >= count) return false;
        found = reinterpret_cast<const Cell*>(buf->data() + buf->head)[start + i];
        start = 0;
        root = false;
    }
    *out = found;
    return true;
}

Cell resolve_cell(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, size_t at) {
    Cell found;
    if (!find_cell(target, base, path, &found)) data_error(at);
    return found;
}

Cell resolve_path(const Cell* target, uint32_t base, const std::vector<uint32_t>& path, size_t at) {
    Cell found = resolve_cell(target, base, path, at);
    uint32_t t = cell::type(&found);
    // An object or error with a zero w1 has no context to refer to, so it is refused like a plain
    // value.
    if (!series::series_payload(t) && !((t == TYPE_OBJECT || t == TYPE_ERROR) && found.w1)) data_error(at);
    return found;
}

}  // namespace zel::zelbin
