// Helpers shared by the string! action files.
#include "runtime/datatypes/string_support.h"
#include "runtime/cells.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/errors.h"
#include "runtime/memory/ownership.h"
#include "runtime/runtime.h"
#include "runtime/text/unicode.h"

namespace zel::string::support {

// Setting the type again at each call restores none even if an earlier holder of the pointer wrote
// over the cell.
Cell* none_result() {
    static Cell none;
    return set_none(&none);
}

Cell* word_cell(Cell* out, const char* name) {
    return cell::set(out, TYPE_WORD, 0, symbol::make(name), 0xFFFFFFFFu);
}

void refine_error(const char* name, const Cell* value) {
    Cell word;
    fire(ERR_SCRIPT, "invalid-refine-arg", word_cell(&word, name), value);
}

int32_t part_count(const Cell* series, const Cell* part) {
    switch (cell::type(part)) {
        case TYPE_INTEGER:
        // The number is not clamped to the text here; sort, for one, limits it to the length
        // itself.
        case TYPE_FLOAT: return number::to_integer(part);
        default:
            // Equal text in another buffer is refused too, since indexes into different nodes
            // cannot be subtracted.
            if (cell::type(part) != cell::type(series) || part->w2 != series->w2) refine_error("part", part);
            // Negative when `part` lies before `series`: indexes 2 and 5 give -3, which sort turns
            // into start 2, length 3.
            return static_cast<int32_t>(head_index(part)) - static_cast<int32_t>(head_index(series));
    }
}

Cell* symbol_text(const Cell* symbol, Cell* out) {
    Node str = symbol::name_node(symbol);
    if (!str) {
        SeriesBuffer* block = series::buffer_of(runtime::symbol_block);
        // A symbol cell held outside the table fails this address test, and its text is decoded
        // afresh below.
        if (symbol >= block->head_cell() && symbol < block->tail_cell()) {
            // A cell of the symbol table: fill its cache for every later use.
            symbol::cache_string(const_cast<Cell*>(symbol));
            str = symbol::name_node(symbol);
        } else {
            SeriesBuffer* name = series::buffer_of(symbol::bytes_node(symbol));
            str = unicode::load_utf8_simple(name->head_ptr(), name->tail - name->head);
        }
    }
    // The cell refers to the cached node itself, so a write through it would alter the name later
    // callers get.
    return set_series(out, TYPE_STRING, str, 0);
}

// The result may point to `scratch`, which must therefore live as long as the result is used.
const Cell* as_text(const Cell* value, Cell* scratch) {
    return cell::type(value) == TYPE_SYMBOL ? symbol_text(value, scratch) : value;
}

// The answer must be kept for announce_after, called once the change is made, as sort and swap do.
bool announce(Cell* series, uint32_t before_event, const Cell* value, int32_t index, int32_t count) {
    return ownership::before(series, static_cast<ownership::Event>(before_event), value, index, count);
}

void announce_after(bool told, Cell* series, uint32_t before_event, const Cell* value, int32_t index,
                    int32_t count) {
    ownership::after_if(told, series, static_cast<ownership::Event>(before_event), value, index, count);
}

}  // namespace zel::string::support
