// Shared pieces of the number datatypes (see number_common.h).
#include "runtime/datatypes/number_common.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/handover.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/datatypes/word.h"

namespace zel::number {

// The offset is computed in 64 bits so that index times unit cannot wrap, and is clamped to the
// tail. With head 0, tail 10 and unit 2, index 3 gives offset 6 and count 2; index 7 gives offset
// 14, so count 0 and start at the tail.
TextSpan text_of(const Cell* text) {
    SeriesBuffer* buf = series::buffer_of(text);
    uint32_t unit = buf->unit();
    uint64_t offset = buf->head + uint64_t{series::index(text)} * unit;
    uint32_t count = offset < buf->tail ? static_cast<uint32_t>((buf->tail - offset) / unit) : 0;
    return {buf->data() + (offset < buf->tail ? offset : buf->tail), count, unit};
}

bool is_text_type(uint32_t t) {
    switch (t) {
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF:
            return true;
        default:
            return false;
    }
}

bool is_block_type(uint32_t t) { return t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_HASH; }

// Same clamping as text_of, in whole cells. The pointer goes into the series' own buffer, so it
// must not be kept across anything that may move or grow the series.
Cell* cells_of(const Cell* block, uint32_t* count) {
    SeriesBuffer* buf = series::buffer_of(block);
    uint64_t offset = buf->head + uint64_t{series::index(block)} * sizeof(Cell);
    *count = offset < buf->tail ? static_cast<uint32_t>((buf->tail - offset) / sizeof(Cell)) : 0;
    return reinterpret_cast<Cell*>(buf->data() + (offset < buf->tail ? offset : buf->tail));
}

void fire_bad_to_arg(uint32_t type, const Cell* spec) {
    Cell t;
    fire(ERR_SCRIPT, "bad-to-arg", set_datatype(&t, type), spec);
}

void fire_malconstruct(uint32_t type, const Cell* spec) {
    // "(make pair!) invalid construction spec at 1", as the lexer's
    // malconstruct names its place first.
    Cell word, where;
    // The word comes from the running call, so the message names the action actually used rather
    // than a fixed make.
    errors::caller_word(&word);
    emit::make_buffer(&where, 32);
    emit::character(&where, '(', 0);
    string::form_into(&where, &word);
    emit::character(&where, ' ', 0);
    emit::literal(&where, datatype::name_of(type), 0);
    emit::character(&where, ')', 0);
    fire(ERR_SYNTAX, "malconstruct", &where, spec);
}

void fire_type_limit(uint32_t type) {
    Cell t;
    fire(ERR_SCRIPT, "type-limit", set_datatype(&t, type));
}

void fire_not_related_call(uint32_t type) {
    Cell word, t;
    errors::caller_word(&word);
    fire(ERR_SCRIPT, "not-related", &word, set_datatype(&t, type));
}

void fire_invalid_type(const Cell* value) {
    Cell t;
    fire(ERR_SCRIPT, "invalid-type", set_datatype(&t, cell::type(value)));
}

Cell* word_named(const char* name, Cell* out) { return word::load(name, out); }

void field_written(Cell* gparent, Cell* p_item, Cell* old, Cell* parent, Cell* value, int32_t field) {
    // gparent may be null: the test guards the type read, and a null goes on to ownership_check
    // like a parent that is not an object.
    if (gparent && cell::type(gparent) == TYPE_OBJECT) handover::object_fire_on_change(gparent, p_item, old, parent);
    else handover::ownership_check(gparent, "set-path", value, field);
    // Dropped only after the calls above, because old is this pushed copy and the object's change
    // handling is still given it.
    stack::pop(1);
}

}  // namespace zel::number
