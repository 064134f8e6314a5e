// The common style entry of a layout block: a style's name, then a text
// and a size at most, ended by the next style's name or by the end of the
// block. fetch-options' loop spends two turns on such an entry; this reads
// it in one call, and leaves every other entry to the loop.
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/block_support.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/guards.h"
#include "runtime/natives/natives_support.h"
#include "runtime/stack.h"

namespace zel::view_routines {

namespace {

Sym n_text{"text"}, n_size{"size"}, n_template{"template"}, n_type{"type"}, n_window{"window"}, n_view{"view"},
    n_metrics{"metrics"}, n_def_heights{"def-heights"}, n_parent{"parent"};

// select on the table (any series or map), as the action does.
Cell select_by(const Cell* table, const Cell* key, const Cell* skip = nullptr) {
    if (!skip)
        if (const Cell* found = select_word_key(table, key)) return *found;
    Cell t = *table, k = *key, n;
    if (skip) n = *skip;
    return *actions::select(&t, &k, nullptr, false, false, false, false, nullptr, skip ? &n : nullptr, false, false);
}

// Whether a template's value is one its evaluation takes as it is, with
// nothing to run (a word, a path or a paren is code).
bool inert(uint32_t t) {
    switch (t) {
        case TYPE_LIT_WORD: case TYPE_PAIR: case TYPE_POINT2D: case TYPE_TUPLE: case TYPE_INTEGER: case TYPE_FLOAT:
        case TYPE_PERCENT: case TYPE_STRING: case TYPE_CHAR: case TYPE_LOGIC: case TYPE_NONE:
            return true;
        default:
            return false;
    }
}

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

const Cell* select_word_key(const Cell* blk, const Cell* key) {
    uint32_t kt = cell::type(key);
    if (cell::type(blk) != TYPE_BLOCK || !word::any_word_q(kt)) return nullptr;
    int64_t len = block::cell_count(blk), idx = block::index_of(blk);
    if (len == 0 || idx >= len) return none::value();
    uint32_t symbol = symbol::resolve(key->w2);
    const Cell* cells = block::cell_ptr(blk, 0);
    for (int64_t pos = idx; pos < len; ++pos) {
        uint32_t t = cell::type(&cells[pos]);
        if (t == TYPE_BLOCK || t == TYPE_PAREN) continue;
        if (!word::any_word_q(t)) return nullptr;
        if ((t == TYPE_ISSUE) != (kt == TYPE_ISSUE) || symbol::resolve(cells[pos].w2) != symbol) continue;
        return pos + 1 < len ? &cells[pos + 1] : none::value();
    }
    return none::value();
}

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
    bool has_text = natives::truthy(slot_of(&opts, static_cast<uint32_t>(text_at)));
    bool has_size = natives::truthy(slot_of(&opts, static_cast<uint32_t>(size_at)));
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

// find-style value css styles: the entry of the style named by the value,
// as `any [all [word? :value select/skip css value 2] all [word? :value
// select styles value]]` answers it.
void find_style(Cell* args, int) {
    Cell value = args[0];
    if (cell::type(&value) != TYPE_WORD) {
        set_none(&args[0]);
        return;
    }
    Cell two;
    set_integer(&two, 2);
    Cell found = select_by(&args[1], &value, &two);
    if (!natives::truthy(&found)) found = select_by(&args[2], &value);
    if (natives::truthy(&found)) args[0] = found;
    else set_none(&args[0]);
}

// What make does with a prototype and a spec of set-words each naming a
// field of it and given a value taken as it is, without binding and running
// the spec: the copy of the prototype takes each value in turn (a lit-word
// as the word, bound to the copy when it names one of its fields, as the
// spec's binding leaves it), no handler told, no field marked as set, then
// is finished as make finishes it (its handlers found, its series owned).
// (The copy is finished once made: with no series among the values, a
// second finish would find nothing new to own and the same handlers.)
static void made_from_values(const Cell* proto, const Cell* spec, bool series_values, Cell* out) {
    object::copy_into(proto, out, true, nullptr);
    Node ctx = object::context(out);
    int32_t n = block::rs_length_q(spec);
    const Cell* cells = block::rs_abs_at(spec, series::index(spec));
    for (int32_t i = 0; i < n; i += 2) {
        int32_t at = context::find_word(ctx, word::symbol(&cells[i]), true);
        Cell v = cells[i + 1];
        if (cell::type(&v) == TYPE_LIT_WORD) {
            context::bind_word(ctx, &v);
            cell::set_type(&v, TYPE_WORD);
        }
        *slot_of(out, static_cast<uint32_t>(at)) = v;
    }
    Cell* words = context::word_entries(ctx);
    for (uint32_t i = 0, count = object::size(out); i < count; ++i) words[i].header &= ~context::WORD_SET_MARK;
    if (series_values) object::finish(out);
}

// template-face style proto parent styling? system: `make proto copy/deep
// template` for a style whose template is set-words each given one value
// taken as it is, one of them type: with a lit-word other than 'window,
// and whose type has no height of its own (def-heights), then, unless
// styling, `set-facet face 'parent parent system`; none for anything else,
// nothing made.
void template_face(Cell* args, int) {
    collector::RootedCell style(args[0]), proto(args[1]), parent(args[2]), sys(args[4]);
    bool styling = natives::truthy(&args[3]);
    auto decline = [&]() { set_none(&args[0]); };
    if (cell::type(style.get()) != TYPE_BLOCK || cell::type(proto.get()) != TYPE_OBJECT) return decline();
    Cell key;
    cell::set(&key, TYPE_SET_WORD, 0, n_template.get(), 0xFFFFFFFFu);
    collector::RootedCell tmpl(select_by(style.get(), &key));
    if (cell::type(tmpl.get()) != TYPE_BLOCK) return decline();
    int32_t n = block::rs_length_q(tmpl.get());
    if (n <= 0 || n % 2) return decline();
    const Cell* cells = block::rs_abs_at(tmpl.get(), series::index(tmpl.get()));
    const Cell* type = nullptr;
    for (int32_t i = 0; i < n; i += 2) {
        if (cell::type(&cells[i]) != TYPE_SET_WORD || !inert(cell::type(&cells[i + 1]))) return decline();
        bool is_type = symbol::resolve(word::symbol(&cells[i])) == n_type.get();
        // (A lit-word type' among the values could be what the window
        // check finds: left to it.)
        if (cell::type(&cells[i + 1]) == TYPE_LIT_WORD && symbol::resolve(word::symbol(&cells[i + 1])) == n_type.get())
            return decline();
        if (!is_type) continue;
        if (type || cell::type(&cells[i + 1]) != TYPE_LIT_WORD ||
            symbol::resolve(word::symbol(&cells[i + 1])) == n_window.get())
            return decline();
        type = &cells[i + 1];
    }
    if (!type) return decline();
    const Cell* view = field_of(sys.get(), n_view);
    const Cell* metrics = view ? field_of(view, n_metrics) : nullptr;
    const Cell* heights = metrics ? field_of(metrics, n_def_heights) : nullptr;
    if (!heights || cell::type(heights) != TYPE_MAP) return decline();
    Cell word = *type;
    cell::set_type(&word, TYPE_WORD);
    Cell height = select_by(heights, &word);
    if (natives::truthy(&height)) return decline();
    // A set-word the prototype lacks adds a field: left to make.
    Node pctx = object::context(proto.get());
    bool series_values = false;
    for (int32_t i = 0; i < n; i += 2) {
        if (context::find_word(pctx, word::symbol(&cells[i]), true) < 0) return decline();
        series_values = series_values || any_series(cell::type(&cells[i + 1]));
    }
    // (The copy/deep of a template without series holds the template's
    // own values: it is read as it is.)
    collector::RootedCell copied(*tmpl.get());
    if (series_values) {
        Cell* saved = stack::top;
        *copied.get() = *actions::copy(tmpl.get(), copied.get(), nullptr, true, nullptr);
        stack::top = saved;
    }
    collector::RootedCell made;
    made_from_values(proto.get(), copied.get(), series_values, made.get());
    if (!styling) {
        Cell call[4] = {*made.get(), Cell{}, *parent.get(), *sys.get()};
        cell::set(&call[1], TYPE_WORD, 0, n_parent.get(), 0xFFFFFFFFu);
        set_facet_routine(call, 4);
    }
    args[0] = *made.get();
}

}  // namespace zel::view_routines
