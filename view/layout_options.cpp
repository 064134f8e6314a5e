// The common style entry of a layout block: a style's name, then a text
// and a size at most, ended by the next style's name or by the end of the
// block. fetch-options' loop spends two turns on such an entry; this reads
// it in one call, and leaves every other entry to the loop.
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

Sym n_text{"text"}, n_size{"size"};

// Whether the word names a style: found at a name's place in the local
// styles, or selecting a value from the style table.
bool style_name(const Cell* css, const Cell* styles, const Cell* word) {
    Cell local = *css, key = *word, skip;
    set_integer(&skip, 2);
    if (cell::type(actions::find(&local, &key, nullptr, false, false, false, false, nullptr, &skip, false, false,
                                 false, false)) != TYPE_NONE)
        return true;
    Cell table = *styles;
    key = *word;
    return natives::truthy(
        actions::select(&table, &key, nullptr, false, false, false, false, nullptr, nullptr, false, false));
}

}  // namespace

// plain-options opts spec first? css styles keywords: for the entry at
// spec (its first value when first?, else the style's name before it) made
// of strings and sizes, one of each at most and each into an empty option,
// ended by a word that is no keyword and names a style or by the block's
// end: sets opts/text and opts/size as the loop does and answers the
// position the loop would leave spec at. Anything else answers none,
// having changed nothing.
void plain_options(Cell* args, int) {
    Cell opts = args[0], spec = args[1];
    bool first = natives::truthy(&args[2]);
    const Cell *css = &args[3], *styles = &args[4], *keywords = &args[5];
    auto decline = [&]() { set_none(&args[0]); };
    if (cell::type(&opts) != TYPE_OBJECT || object::events(&opts) || cell::type(css) != TYPE_BLOCK ||
        (cell::type(styles) != TYPE_BLOCK && cell::type(styles) != TYPE_MAP) || cell::type(keywords) != TYPE_MAP)
        return decline();
    Node ctx = object::context(&opts);
    int32_t text_at = word_of(ctx, n_text), size_at = word_of(ctx, n_size);
    if (text_at < 0 || size_at < 0) return decline();
    int32_t rest = block::rs_length_q(&spec);
    uint32_t head = series::index(&spec);
    if (rest < 1) return decline();
    uint32_t tail = head + static_cast<uint32_t>(rest);
    uint32_t pos = first ? head : head + 1;
    const Cell *text = nullptr, *size = nullptr;
    bool has_text = natives::truthy(object::value_at(&opts, static_cast<uint32_t>(text_at)));
    bool has_size = natives::truthy(object::value_at(&opts, static_cast<uint32_t>(size_at)));
    for (; pos < tail; ++pos) {
        const Cell* v = block::rs_abs_at(&spec, pos);
        uint32_t t = cell::type(v);
        if (t == TYPE_STRING && !has_text && !text) {
            text = v;
            continue;
        }
        if ((t == TYPE_PAIR || t == TYPE_POINT2D) && !has_size && !size) {
            size = v;
            continue;
        }
        if (t != TYPE_WORD) return decline();
        Cell map = *keywords, key = *v;
        if (natives::truthy(
                actions::select(&map, &key, nullptr, false, false, false, false, nullptr, nullptr, false, false)))
            return decline();
        if (!style_name(css, styles, v)) return decline();
        break;
    }
    // The loop reads past the end as none and steps back: both ends leave
    // spec on the entry's last value, which must be one of its own.
    if (pos == head) return decline();
    Cell text_value, size_value;
    if (text) text_value = *text;
    if (size) size_value = *size;
    if (text) {
        Cell w = field_word(ctx, static_cast<uint32_t>(text_at));
        context::set_in(&w, &text_value, ctx, false);
    }
    if (size) {
        Cell w = field_word(ctx, static_cast<uint32_t>(size_at));
        context::set_in(&w, &size_value, ctx, false);
    }
    args[0] = spec;
    series::set_index(&args[0], pos - 1);
}

}  // namespace zel::view_routines
