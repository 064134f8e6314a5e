// Facets of the faces layout is making, set in one call, and the faces
// added to their pane. A face not yet shown, that nothing reacts to and
// whose change handler is face!'s own, gets from the change rule only the
// ownership of the series or object it is given (and, for a text or field
// face's text, its data): that is done here, and every other change goes
// through the face's change handler as an assignment would. Likewise a
// pane whose face is not shown is added to without calling a deep-change
// handler that would return at once.
#include <algorithm>
#include <iterator>
#include <utility>
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/ownership.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

Sym n_view{"view"}, n_debug{"debug?"}, n_reactivity{"reactivity"}, n_relations{"relations"}, n_state{"state"},
    n_type{"type"}, n_text{"text"}, n_field{"field"}, n_data{"data"}, n_options{"options"}, n_rich_text{"rich-text"},
    n_pane{"pane"}, n_selected{"selected"}, n_extra{"extra"}, n_font{"font"}, n_para{"para"}, n_edge{"edge"},
    n_actors{"actors"}, n_face_changed{"face-changed"}, n_deep_change{"on-face-deep-change*"};

uint32_t id_of(const Cell* w) { return symbol::resolve(word::symbol(w)); }

}  // namespace

Kind kind_of(const Cell* v) {
    switch (cell::type(v)) {
        case TYPE_NONE: case TYPE_LOGIC: case TYPE_INTEGER: case TYPE_FLOAT: case TYPE_PERCENT:
        case TYPE_PAIR: case TYPE_POINT2D: case TYPE_TUPLE: case TYPE_CHAR: case TYPE_WORD:
        case TYPE_LIT_WORD:
            return PLAIN;
        case TYPE_STRING: case TYPE_BLOCK: case TYPE_OBJECT:
            return OWNED;
        default:
            return OTHER;
    }
}

namespace {

// Whether the face's change handler (slot 0) or deep-change handler (slot
// 1) is the one every face! has: its body starts with the word.
bool face_handler(const Cell* face, int slot, Sym& first_word) {
    Node events = object::events(face);
    if (!events) return false;
    int32_t at = cell::get_int(series::buffer_of(events)->head_cell() + slot);
    if (at < 0) return false;
    const Cell* fn = slot_of(face, static_cast<uint32_t>(at));
    if (cell::type(fn) != TYPE_FUNCTION) return false;
    const Cell* body = series::buffer_of(function::more(fn))->head_cell();
    if (cell::type(body) != TYPE_BLOCK || block::rs_length_q(body) < 1) return false;
    const Cell* first = block::rs_abs_at(body, series::index(body));
    return cell::type(first) == TYPE_WORD && id_of(first) == first_word.get();
}

bool debugging(const Cell* sys) {
    const Cell* view = field_of(sys, n_view);
    const Cell* debug = view ? field_of(view, n_debug) : nullptr;
    return !debug || natives::truthy(debug);
}

}  // namespace

bool fresh_face(const Cell* face, const Cell* sys) {
    if (cell::type(face) != TYPE_OBJECT || !face_handler(face, 0, n_face_changed) || debugging(sys)) return false;
    const Cell* state = field_of(face, n_state);
    const Cell* type = field_of(face, n_type);
    if (!state || cell::type(state) != TYPE_NONE || !type || cell::type(type) != TYPE_WORD) return false;
    if (id_of(type) == n_rich_text.get()) return false;
    const Cell* reactivity = field_of(sys, n_reactivity);
    const Cell* relations = reactivity ? field_of(reactivity, n_relations) : nullptr;
    return relations && !reacts(relations, face);
}

namespace {

// The data a text or field face's text sets when the face has no options:
// none for an empty text and for one that reads as a word (a letter, then
// letters and digits, not ending as a hexadecimal number does); false for
// any other text, which the rule scans and loads.
bool text_data_none(const Cell* text) {
    int32_t n = string::rs_length_q(text);
    if (n == 0) return true;
    uint32_t at = series::index(text);
    auto letter = [](uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    uint32_t c = 0;
    for (int32_t i = 0; i < n; ++i) {
        c = string::get_char_at(text, at + static_cast<uint32_t>(i));
        if (!letter(c) && (i == 0 || c < '0' || c > '9')) return false;
    }
    return c != 'h' && c != 'H';
}

}  // namespace

bool set_facet(Cell* face_in, uint32_t i, const Cell* value_in, bool fresh) {
    collector::RootedCell face(*face_in);
    collector::RootedCell value(*value_in);
    Node ctx = object::context(face.get());
    Cell w = field_word(ctx, i);
    uint32_t word = id_of(&w);
    collector::RootedCell old(*slot_of(face.get(), i));
    Kind ko = kind_of(old.get()), kn = kind_of(value.get());
    // (A new type goes to the rule: the face may become one the rule
    // updates, a rich text.)
    bool take = fresh && ko != OTHER && kn != OTHER && word != n_pane.get() && word != n_selected.get() &&
                word != n_state.get() && word != n_type.get();
    // (A fresh face's type is a word.)
    uint32_t type = take ? id_of(field_of(face.get(), n_type)) : 0;
    bool text_face = take && (type == n_text.get() || type == n_field.get());
    bool text_data = false;
    if (text_face && (word == n_text.get() || word == n_data.get())) {
        const Cell* options = field_of(face.get(), n_options);
        take = word == n_text.get() && cell::type(value.get()) == TYPE_STRING && options &&
               cell::type(options) == TYPE_NONE && text_data_none(value.get());
        text_data = take;
    }
    if (!take) {
        context::set_in(&w, value.get(), ctx, true);
        return false;
    }
    context::set_in(&w, value.get(), ctx, false);
    if (word == n_extra.get()) return true;
    bool same_pane = cell::type(old.get()) == TYPE_BLOCK && cell::type(value.get()) == TYPE_BLOCK &&
                     series::node(old.get()) == series::node(value.get());
    if (!same_pane) {
        Cell owner = *context::owner_cell(ctx);
        if (ko == OWNED) ownership::unbind(old.get());
        bool own = word != n_font.get() && word != n_para.get() && word != n_edge.get() && word != n_actors.get();
        if (own && kn == OWNED) {
            ownership::unbind(value.get());
            ownership::bind(value.get(), &owner, &w);
        }
    }
    if (text_data) {
        Cell data = field_word(ctx, static_cast<uint32_t>(context::find_word(ctx, n_data.get(), true)));
        Cell none;
        set_none(&none);
        context::set_in(&data, &none, ctx, false);
    }
    return true;
}

bool quiet_pane(const Cell* pane, const Cell* sys) {
    SeriesBuffer* buf = series::buffer_of(pane);
    const Cell* owner = (buf->flags & SERIES_OWNED) ? ownership::owner_of(series::node(pane)) : nullptr;
    if (!owner || cell::type(owner) != TYPE_OBJECT || !face_handler(owner, 1, n_deep_change) || debugging(sys))
        return false;
    const Cell* state = field_of(owner, n_state);
    return state && !natives::truthy(state);
}

// set-facet face word value system: face/word: value, cheaply for a face
// layout is making; answers the value.
void set_facet_routine(Cell* args, int) {
    Node ctx = object::context(&args[0]);
    int32_t i = context::find_word(ctx, id_of(&args[1]), true);
    if (i < 0) fire(ERR_SCRIPT, "invalid-path", &args[0], &args[1]);
    set_facet(&args[0], static_cast<uint32_t>(i), &args[2], fresh_face(&args[0], &args[3]));
    args[0] = args[2];
}

// set-facets face values system: set/some face values (every field of the
// face whose value in the object is not none, in the face's order).
void set_facets_routine(Cell* args, int) { set_facets(args, false); }

void set_facets(Cell* args, bool fresh) {
    collector::RootedCell face(args[0]);
    collector::RootedCell values(args[1]);
    collector::RootedCell sys(args[2]);
    Node ctx = object::context(face.get());
    uint32_t n = object::size(face.get());
    uint32_t from = 0;
    if (cell::type(values.get()) == TYPE_OBJECT && (fresh || fresh_face(face.get(), sys.get()))) {
        // While no change goes through the face's handler (nothing but
        // the face changes), the values are those of the fields of
        // `values` not none: each is looked up in the face, rather than
        // every facet in `values`, and set in the face's order.
        Node vctx = object::context(values.get());
        uint32_t vn = object::size(values.get());
        std::pair<uint32_t, uint32_t> set[32];
        uint32_t count = 0;
        bool few = true;
        for (uint32_t j = 0; j < vn && few; ++j) {
            if (cell::type(slot_of(values.get(), j)) == TYPE_NONE) continue;
            int32_t i = context::find_word(ctx, word::symbol(&context::word_entries(vctx)[j]), true);
            if (i < 0) continue;
            if (count == std::size(set)) few = false;
            else set[count++] = {static_cast<uint32_t>(i), j};
        }
        if (few) {
            std::sort(set, set + count);
            uint32_t k = 0;
            bool plain = true;
            for (; k < count && plain; ++k) {
                Cell value = *slot_of(values.get(), set[k].second);
                plain = set_facet(face.get(), set[k].first, &value, true);
            }
            if (plain) {
                args[0] = *face.get();
                return;
            }
            // A handler ran: the rest as below, from the next facet.
            from = set[k - 1].first + 1;
        }
    }
    for (uint32_t i = from; i < n; ++i) {
        const Cell* v = object::field(values.get(), word::symbol(&context::word_entries(ctx)[i]));
        if (!v || cell::type(v) == TYPE_NONE) continue;
        Cell value = *v;
        set_facet(face.get(), i, &value, fresh_face(face.get(), sys.get()));
    }
    args[0] = *face.get();
}

// append-face pane face system: append pane face. A pane whose owner is a
// face that is not shown, whose deep-change handler is face!'s own, has
// nothing to do with the change (the handler would return at once): the
// face is added without telling it.
void append_face_routine(Cell* args, int) {
    Cell* pane = &args[0];
    if (quiet_pane(pane, &args[2])) block::append_copy(pane, &args[1]);
    else block::append_whole(pane, &args[1], false);
}

}  // namespace zel::view_routines
