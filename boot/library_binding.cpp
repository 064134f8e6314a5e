#include "boot/library_binding.h"
#include <algorithm>
#include <cstring>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/series_cell.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"

namespace zel::boot {

namespace {

Node library = 0;        // kept alive by an object cell in the root block
uint32_t mirrored = 0;   // its first words: the global words when it was filled
bool filled = false;

// The library context's node, empty until it is filled.
Node reserve_library() {
    if (!library) {
        library = context::make(1, false, false, nullptr, context::KIND_OBJECT);
        Cell keep{TYPE_OBJECT, library, 0, 0};
        word::save_in_root(&keep);
    }
    return library;
}

// Gives the library the global words' values of its first words.
void copy_global_values() {
    SeriesBuffer* from = series::buffer_of(context::values_of(context::context_cell(context::global)));
    SeriesBuffer* to = series::buffer_of(context::values_of(context::context_cell(library)));
    uint32_t n = std::min({mirrored, from->length(), to->length()});
    std::memcpy(to->head_cell(), from->head_cell(), n * sizeof(Cell));
}

// Makes the library context a copy of the global context: the same words
// at the same positions with the same values, so that a word bound to the
// global context is rebound by changing its context alone.
void fill_library() {
    reserve_library();
    Cell source = *context::context_cell(context::global);
    Node copy = context::make(0, false, false, &source, context::KIND_OBJECT);
    Cell* cc = context::context_cell(library);
    const Cell* made = context::context_cell(copy);
    cc->w1 = made->w1;
    cc->w2 = made->w2;
    mirrored = context::word_count(library);
    Cell* words = context::word_entries(library);
    for (uint32_t i = 0; i < mirrored; ++i) word::set_context(&words[i], library);
    filled = true;
    copy_global_values();
}

// The library context, filled the first time.
Node library_context() {
    if (!filled) fill_library();
    return library;
}

// The library's index of a word that the copy does not hold (a word made
// since), added with its global value when absent.
uint32_t added_index(const Cell* word, Node lib) {
    Cell w = *word;
    int32_t index = context::find_word(lib, word::symbol(&w), true);
    if (index >= 0) return static_cast<uint32_t>(index);
    Cell value;
    context::get_global(word::symbol(&w), &value);
    index = context::add_word(lib, &w);
    *context::local(lib, static_cast<uint32_t>(index)) = value;
    return static_cast<uint32_t>(index);
}

// Rebinds the words of a block (deeply) that are bound to the global
// context, or to none, to the library context. The cells are walked where
// they lie, looked up again after each call that may allocate.
void rebind(const Cell* code, Node lib) {
    Node node = series::node(code);
    uint32_t i = series::index(code);
    for (;;) {
        SeriesBuffer* buf = series::buffer_of(node);
        Cell* c = buf->head_cell() + i;
        Cell* end = buf->tail_cell();
        for (; c < end; ++c) {
            uint32_t t = cell::type(c);
            if (t >= TYPE_WORD && t <= TYPE_GET_WORD) {
                Node ctx = word::context(c);
                if (ctx && ctx != context::global) continue;
                uint32_t index = word::index(c);
                if (ctx && index < mirrored) {
                    word::set_context(c, lib);
                    continue;
                }
            } else if (!any_block(t)) {
                continue;
            }
            break;  // a nested block, or a word the library must add
        }
        if (c >= end) return;
        i = static_cast<uint32_t>(c - buf->head_cell());
        Cell here = *c;
        if (any_block(cell::type(&here))) {
            rebind(&here, lib);
        } else {
            uint32_t index = added_index(&here, lib);  // may allocate
            Cell* at = series::buffer_of(node)->head_cell() + i;
            word::set_context(at, lib);
            word::set_index(at, index);
        }
        ++i;
    }
}

}  // namespace

Node payload_words_context() { return reserve_library(); }

void payload_decoded() {
    if (!filled) fill_library();
}

void refresh_library() {
    if (filled) copy_global_values();
}

void bind_to_library(Cell* code) {
    collector::Root keep(code);
    rebind(code, library_context());
}

void export_library() {
    Node lib = library_context();
    uint32_t n = context::word_count(lib);
    for (uint32_t i = 0; i < n; ++i) {
        Cell value = *context::local(lib, i);
        uint32_t index = i;
        if (i >= mirrored) {
            Cell w;
            word::make_global(word::symbol(word::cell_at(lib, i)), &w);  // may allocate
            index = word::index(&w);
        }
        *context::local(context::global, index) = value;
    }
}

namespace {

enum class Owner { NONE, LIBRARY, USER };

// Whose words a block holds (nested blocks and paths too, up to a budget of
// cells): a word of the global context or of a script's function is the
// user's, and makes the block the user's even where the library rebound
// some of its words (collect's keep); else one of the library's context or
// of a function or object it made makes it the library's.
Owner owner_of(const Cell* code, int32_t& budget, int depth) {
    Owner found = Owner::NONE;
    Cell whole = *code;
    series::set_index(&whole, 0);
    int32_t n = block::rs_length_q(&whole);
    for (int32_t i = 0; i < n && budget > 0; ++i, --budget) {
        const Cell* c = block::rs_abs_at(&whole, static_cast<uint32_t>(i));
        uint32_t t = cell::type(c);
        if (any_block(t)) {
            // (Not deep: the error may be the nesting's own, the machine stack nearly spent.)
            if (depth >= 8) continue;
            Cell inner = *c;
            Owner o = owner_of(&inner, budget, depth + 1);
            if (o == Owner::USER) return o;
            if (o == Owner::LIBRARY) found = o;
            continue;
        }
        if (!word::any_word_q(t)) continue;
        Node ctx = word::context(c);
        if (ctx == context::global) return Owner::USER;
        if (!ctx) continue;
        if (ctx == library || (context::context_cell(ctx)->header & context::FLAG_BOOT)) {
            found = Owner::LIBRARY;
        } else if (cell::type(context::owner_cell(ctx)) == TYPE_FUNCTION) {
            return Owner::USER;
        }
    }
    return found;
}

}  // namespace

bool is_library_code(const Cell* code) {
    if (!library || !any_block(cell::type(code))) return false;
    int32_t budget = 2000;
    return owner_of(code, budget, 0) == Owner::LIBRARY;
}

void unset_in_library(const char* name) {
    Node lib = library_context();
    int32_t index = context::find_word(lib, symbol::make(name), true);
    if (index >= 0) set_unset(context::local(lib, static_cast<uint32_t>(index)));
}

}  // namespace zel::boot
