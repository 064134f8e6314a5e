// The Zelbin encoder's state and its walk, shared by encode.cpp (series,
// words, callables, the header) and the files of the record families that
// need the walk (object_records.cpp, vector_records.cpp).
#pragma once
#include <bit>
#include <cstring>
#include "boot/zelbin/layout.h"
#include "boot/zelbin/records.h"
#include "boot/zelbin/tables.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"

namespace zel::zelbin {

[[noreturn]] inline void cannot_encode(const Cell* value) { fire(ERR_SCRIPT, "invalid-arg", value); }

struct Encoder {
    bool compact;
    Writer out;
    SymbolsOut symbols;
    SharedOut shared;
    uint32_t depth = 0;
    // A word bound to an object not written before it: `forward` is set
    // on the first walk, and a second walk finds the object's path in
    // `later`, the first walk's table (both walks give the same paths).
    bool forward = false;
    const SharedOut* later = nullptr;

    void value(const Cell* v, bool addressable);

    void lead(uint32_t type, bool flag) { out.u8(static_cast<uint8_t>(type | (flag ? LEAD_FLAG : 0))); }
    void std_header(const Cell* v, uint32_t bits) {
        out.u32(cell::type(v) | bits | (cell::new_line(v) ? STD_NEW_LINE : 0));
    }
    void reference(const std::vector<uint32_t>& path) {
        if (!compact) out.u32(STD_REFERENCE);
        path_out(path);
    }
    // A path: its depth, then the indexes.
    void path_out(const std::vector<uint32_t>& path) {
        compact ? out.varint(static_cast<uint32_t>(path.size())) : out.u32(static_cast<uint32_t>(path.size()));
        for (uint32_t i : path) compact ? out.varint(i) : out.u32(i);
    }
    void pad4() {
        while (out.size() % 4) out.u8(0);
    }

    // A series record: the head of the record, then either the reference
    // to its earlier record or its contents.
    void series(const Cell* v, bool addressable, bool with_head) {
        uint32_t type = cell::type(v);
        const std::vector<uint32_t>* earlier = addressable ? shared.seen(series::node(v)) : nullptr;
        uint32_t head = with_head ? series::index(v) : 0;
        if (compact) {
            if (earlier) out.u8(PREFIX_REFERENCE);
            lead(type, head != 0);
            if (head) out.varint(head);
        } else {
            std_header(v, earlier ? STD_SHARED : 0);
            if (with_head) out.u32(head);
        }
        if (earlier) return reference(*earlier);
        if (any_block(type) || type == TYPE_MAP) return cells(v, addressable);
        if (type == TYPE_BINARY) return bytes(v);
        if (type == TYPE_VECTOR) return vector(v);
        text(v);
    }

    void cells(const Cell* v, bool addressable) {
        if (++depth > MAX_DEPTH) fire(ERR_INTERNAL, "stack-overflow");
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t n = (buf->tail - buf->head) / sizeof(Cell);
        compact ? out.varint(n) : out.u32(n);
        shared.path.push_back(0);
        for (uint32_t i = 0; i < n; ++i) {
            shared.path.back() = i;
            const Cell* item = reinterpret_cast<const Cell*>(buf->data() + buf->head) + i;
            value(item, addressable);
        }
        shared.path.pop_back();
        --depth;
    }

    void bytes(const Cell* v) {
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t n = buf->tail - buf->head;
        compact ? out.varint(n) : out.u32(n);
        out.raw(buf->data() + buf->head, n);
        if (!compact) pad4();
    }

    void text(const Cell* v) {
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t unit = buf->unit();
        uint32_t n = buf->length();
        if (compact) {
            if (n >= (1u << 30)) cannot_encode(v);
            out.varint(n << 2 | static_cast<uint32_t>(std::countr_zero(unit)));
        } else {
            out.u32(unit);
            out.u32(n);
        }
        out.raw(buf->data() + buf->head, uint64_t{n} * unit);
        if (!compact) pad4();
    }

    // function!: the spec's and body's sizes, the context's words, then the
    // spec and the body as block records. The decoder makes the function
    // again from them, which binds the body to its new context.
    void function(const Cell* v) {
        if (++depth > MAX_DEPTH) fire(ERR_INTERNAL, "stack-overflow");
        Cell spec, body;
        set_series(&spec, TYPE_BLOCK, function::spec(v));
        body = series::buffer_of(function::more(v))->head_cell()[0];
        if (cell::type(&body) != TYPE_BLOCK) cannot_encode(v);
        Node ctx = function::context(v);
        uint32_t n = context::word_count(ctx);
        uint32_t sizes[2] = {static_cast<uint32_t>(block::rs_length_q(&spec)),
                             static_cast<uint32_t>(block::rs_length_q(&body))};
        if (compact) {
            lead(TYPE_FUNCTION, false);
            out.varint(sizes[0] ? sizes[0] : 1);
            out.varint(sizes[1] ? sizes[1] : 1);
            lead(TYPE_CONTEXT, false);
            out.u8(CONTEXT_FUNCTION_OPTIONS);
            out.varint(n);
        } else {
            std_header(v, 0);
            out.u32(sizes[0] ? sizes[0] : 1);
            out.u32(sizes[1] ? sizes[1] : 1);
            out.u32(n);
        }
        for (uint32_t i = 0; i < n; ++i) symbol(word::symbol(context::word_entries(ctx) + i));
        value(&spec, false);
        value(&body, false);
        --depth;
    }

    // bitset!: the bytes, the complement flag as the type's flag (standard:
    // header bit 22). Written in full wherever it stands.
    void bits(const Cell* v) {
        bool complement = bitset::complemented(v);
        const SeriesBuffer* buf = series::buffer_of(bitset::bits(v));
        uint32_t n = buf->tail - buf->head;
        if (compact) {
            lead(TYPE_BITSET, complement);
            out.varint(n);
        } else {
            std_header(v, complement ? STD_COMPLEMENT : 0);
            out.u32(n);
        }
        out.raw(buf->data() + buf->head, n);
        if (!compact) pad4();
    }

    // The word family; a word bound to an object written earlier carries
    // the object's path and its index there (object_records.cpp).
    void word(const Cell* v);
    // object! and error!: a reference to an earlier record, or the record
    // with the context's words and values (object_records.cpp).
    void object(const Cell* v, bool addressable);
    void object_body(const Cell* v, bool addressable);
    void error_body(const Cell* v, bool addressable);
    // The values of a context, each at its index on the path.
    void values(Node ctx, uint32_t from, bool addressable);
    // vector!'s contents: element type and width, length, the elements
    // (vector_records.cpp).
    void vector(const Cell* v);
    // image!: the whole record, or a reference to an earlier one
    // (image_records.cpp).
    void image(const Cell* v, bool addressable);

    void symbol(uint32_t id) {
        uint32_t i = symbols.ref(id);
        compact ? out.varint(i) : out.u32(i);
    }
};

}  // namespace zel::zelbin
