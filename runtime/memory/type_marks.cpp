// The marking entries of the datatypes: which words of a value name series,
// contexts, tables or handles.
#include "runtime/memory/type_marks.h"
#include <initializer_list>
#include "runtime/errors.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/mark.h"

namespace zel::gc {

namespace {

// Series values: word 2 the node.
void mark_series_block(const Cell* c) { mark_block(c->w2); }
void mark_series_bytes(const Cell* c) { keep(c->w2); }
// hash! and map!: word 2 the block, word 3 the hash table.
void mark_hashed(const Cell* c) {
    mark_block(c->w2);
    mark_table(c->w3);
}
// symbol!: word 2 the name as a string! (0 until needed), word 3 the UTF-8 name.
void mark_symbol(const Cell* c) {
    keep(c->w2);
    keep(c->w3);
}
// context!: word 1 the word table, word 2 the values block unless the values
// live on the argument stack.
void mark_context_cell(const Cell* c) {
    mark_table(c->w1);
    if (!(c->header & FLAG_STACK_VALUES)) mark_block(c->w2);
}
// The word family: word 1 the context bound to (0 when unbound).
void mark_word(const Cell* c) { mark_context(c->w1); }
// native! and action!: word 2 the spec, word 3 the more block.
void mark_native(const Cell* c) {
    mark_block(c->w2);
    mark_block(c->w3);
}
// function! and routine!: word 1 the context, word 2 the spec, word 3 the more block.
void mark_function(const Cell* c) {
    mark_context(c->w1);
    mark_block(c->w2);
    mark_block(c->w3);
}
// op!: its source's words; header bits 16-23 the source's type.
void mark_op(const Cell* c) {
    uint32_t source = (c->header >> 16) & 0xFF;
    if (source == TYPE_FUNCTION || source == TYPE_ROUTINE) mark_function(c);
    else mark_native(c);
}
// error!, until it is an object: word 3 names the record of its arguments.
void mark_error(const Cell* c) { errors::mark_provisional(c); }
// handle!: word 3 its entry in the handle table, when there is one.
void mark_handle(const Cell* c) {
    if (static_cast<int32_t>(c->w3) >= 0) handles::mark(static_cast<int32_t>(c->w3));
}

}  // namespace

void install_type_marks() {
    for (uint32_t t : {TYPE_BLOCK, TYPE_PAREN, TYPE_PATH, TYPE_LIT_PATH, TYPE_SET_PATH, TYPE_GET_PATH})
        set_mark(t, mark_series_block);
    for (uint32_t t : {TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_TAG, TYPE_EMAIL, TYPE_REF, TYPE_BINARY,
                       TYPE_BITSET, TYPE_VECTOR})
        set_mark(t, mark_series_bytes);
    set_mark(TYPE_HASH, mark_hashed);
    set_mark(TYPE_MAP, mark_hashed);
    set_mark(TYPE_SYMBOL, mark_symbol);
    set_mark(TYPE_CONTEXT, mark_context_cell);
    for (uint32_t t : {TYPE_WORD, TYPE_SET_WORD, TYPE_LIT_WORD, TYPE_GET_WORD, TYPE_REFINEMENT, TYPE_ISSUE})
        set_mark(t, mark_word);
    set_mark(TYPE_NATIVE, mark_native);
    set_mark(TYPE_ACTION, mark_native);
    set_mark(TYPE_OP, mark_op);
    set_mark(TYPE_FUNCTION, mark_function);
    set_mark(TYPE_ROUTINE, mark_function);
    set_mark(TYPE_HANDLE, mark_handle);
    set_mark(TYPE_ERROR, mark_error);
}

}  // namespace zel::gc
