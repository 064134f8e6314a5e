// The layout dialect's cheap answers for the common face: whether the
// finishing steps before a face takes its options have anything to merge,
// and a point with one coordinate changed. Each answers exactly what the
// Zel it stands for would; finish-face still runs every step it is not
// told can be skipped.
#include <algorithm>
#include <cmath>
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/mark.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

Sym n_styled{"styled"}, n_template{"template"}, n_actors{"actors"}, n_type{"type"}, n_rich_text{"rich-text"},
    n_image{"image"}, n_data{"data"}, n_font{"font"}, n_para{"para"}, n_flags{"flags"}, n_x{"x"}, n_y{"y"},
    n_as_point2d{"as-point2D"}, n_view{"view"}, n_metrics{"metrics"}, n_paddings{"paddings"},
    n_margins{"margins"}, n_vid{"VID"}, n_containers{"containers"}, n_size{"size"}, n_size_x{"size-x"},
    n_text{"text"}, n_calc_size{"calc-size"}, n_size_text{"size-text"}, n_platform{"platform"},
    n_text_list{"text-list"}, n_drop_list{"drop-list"}, n_drop_down{"drop-down"}, n_area{"area"},
    n_fetch_options{"fetch-options"}, n_finish_face{"finish-face"}, n_plain_options{"plain-options"},
    n_plain_finish{"plain-finish?"}, n_set_facets{"set-facets"}, n_fit_plain{"fit-plain"}, n_fit_face{"fit-face"},
    n_styles{"styles"}, n_option_keywords{"option-keywords"}, n_tab_panel{"tab-panel"},
    n_resize_child_panels{"resize-child-panels"};

// An unbound word cell of the symbol.
Cell word_cell(Sym& name, uint32_t type = TYPE_WORD) {
    Cell w;
    cell::set(&w, type, 0, name.get(), 0xFFFFFFFFu);
    return w;
}

// select blk key, for a word or set-word key: written to `out`.
const Cell* select_in(const Cell* blk, Sym& name, Cell* out, uint32_t type = TYPE_WORD) {
    *out = *blk;
    Cell w = word_cell(name, type);
    if (const Cell* found = select_word_key(blk, &w)) {
        *out = *found;
        return out;
    }
    return actions::select(out, &w, nullptr, false, false, false, false, nullptr, nullptr, false, false);
}

bool falsy(const Cell* v) { return !natives::truthy(v); }

// The library's functions as the view scripts define them
// (layout-functions): calc-size, size-text and the word calc-size calls
// it by, then fetch-options, finish-face, plain-options, plain-finish?,
// set-facets, fit-plain and fit-face; none before.
Cell layout_functions;
constexpr int32_t LAYOUT_FUNCTIONS = 10;

void mark_layout_functions() {
    if (cell::type(&layout_functions) == TYPE_BLOCK) gc::mark_block(series::node(&layout_functions));
}

// Whether the two are one function or routine.
bool same_function(const Cell* a, const Cell* b) {
    uint32_t t = cell::type(a);
    return (t == TYPE_FUNCTION || t == TYPE_ROUTINE) && cell::type(b) == t && a->w1 == b->w1 && a->w2 == b->w2 &&
           a->w3 == b->w3;
}

// calc-size face with calc the library's own and size-text too, for a
// face whose type is none of the ones calc-size measures line by line or
// item by item, that has a text: size-text face, which asks the backend
// (system/view/platform/size-text face none). Its answer in *out; false
// for anything else, nothing called.
bool backend_size(const Cell* face, const Cell* calc, const Cell* sys, Cell* out) {
    if (interpreter::tracing || cell::type(&layout_functions) != TYPE_BLOCK ||
        block::rs_length_q(&layout_functions) != LAYOUT_FUNCTIONS)
        return false;
    const Cell* own = block::rs_abs_at(&layout_functions, series::index(&layout_functions));
    if (!same_function(calc, own) || cell::type(own + 2) != TYPE_WORD) return false;
    Cell word = own[2];
    if (!same_function(context::get(&word), own + 1)) return false;
    const Cell* type = field_of(face, n_type);
    const Cell* text = field_of(face, n_text);
    if (!type || !text || cell::type(type) != TYPE_WORD || falsy(text)) return false;
    uint32_t t = symbol::resolve(word::symbol(type));
    for (Sym* s : {&n_text_list, &n_drop_list, &n_drop_down, &n_area, &n_rich_text})
        if (t == s->get()) return false;
    const Cell* view = field_of(sys, n_view);
    const Cell* platform = view ? field_of(view, n_platform) : nullptr;
    const Cell* fn = platform ? field_of(platform, n_size_text) : nullptr;
    Cell call[2] = {*face};
    set_none(&call[1]);
    int used = 0;
    if (!fn || cell::type(fn) != TYPE_FUNCTION || !takes_plainly(fn, call, 2, &used) || used != 2) return false;
    Cell f = *fn;
    *out = *interpreter::call_with(&f, call, 2, n_size_text.get(), 0);
    return true;
}

// A pair from 64-bit coordinates; false when one leaves the 32-bit range
// (where the arithmetic would make a point2D!).
bool pair_of(int64_t x, int64_t y, Cell* out) {
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    pair::make_in(out, static_cast<int32_t>(x), static_cast<int32_t>(y));
    return true;
}

// The sum of the two pairs of a metrics entry ([left-right top-bottom]
// read as p/1/x + p/1/y by p/2/x + p/2/y): none for no entry; false for an
// entry of another shape.
bool metrics_sum(const Cell* table, const Cell* type, Cell* out) {
    Cell p;
    *out = *table;
    const Cell* entry = actions::select(out, const_cast<Cell*>(type), nullptr, false, false, false, false, nullptr,
                                        nullptr, false, false);
    p = *entry;
    if (falsy(&p)) {
        set_none(out);
        return true;
    }
    if (cell::type(&p) != TYPE_BLOCK || block::rs_length_q(&p) < 2) return false;
    const Cell* a = block::rs_abs_at(&p, series::index(&p));
    const Cell* b = block::rs_abs_at(&p, series::index(&p) + 1);
    if (cell::type(a) != TYPE_PAIR || cell::type(b) != TYPE_PAIR) return false;
    return pair_of(int64_t{pair::x(a)} + pair::y(a), int64_t{pair::x(b)} + pair::y(b), out);
}

}  // namespace

// plain-finish? face opts style: whether every step finish-face takes
// before copying the options into the face would leave the face and the
// options as they are: no styled size, image, rich-text data, font,
// para, actor or flag to merge. False for anything it does not read
// plainly.
void plain_finish_q(Cell* args, int) {
    const Cell* face = &args[0];
    const Cell* opts = &args[1];
    const Cell* style = &args[2];
    auto plain = [&]() {
        if (cell::type(face) != TYPE_OBJECT || cell::type(opts) != TYPE_OBJECT || cell::type(style) != TYPE_BLOCK)
            return false;
        Cell styled, tmpl, actors;
        if (cell::type(select_in(style, n_styled, &styled)) == TYPE_BLOCK) return false;
        if (cell::type(select_in(style, n_template, &tmpl)) != TYPE_BLOCK) return false;
        if (cell::type(select_in(&tmpl, n_actors, &actors, TYPE_SET_WORD)) == TYPE_BLOCK) return false;
        const Cell *type = field_of(face, n_type), *image = field_of(opts, n_image), *data = field_of(opts, n_data),
                   *font = field_of(opts, n_font),
                   *para = field_of(opts, n_para), *face_para = field_of(face, n_para),
                   *o_actors = field_of(opts, n_actors), *f_actors = field_of(face, n_actors),
                   *flags = field_of(opts, n_flags);
        if (!type || !image || !data || !font || !para || !face_para || !o_actors || !f_actors ||
            !flags)
            return false;
        if (cell::type(data) == TYPE_IMAGE || !falsy(image)) return false;
        bool rich = cell::type(type) != TYPE_WORD || symbol::resolve(word::symbol(type)) == n_rich_text.get();
        if (rich && !falsy(data)) return false;
        // (A face's own font with none given merges nothing.)
        if (!falsy(font)) return false;
        if (!falsy(para) && !falsy(face_para)) return false;
        if (cell::type(o_actors) == TYPE_BLOCK && cell::type(f_actors) == TYPE_BLOCK) return false;
        return falsy(flags);
    };
    set_logic(&args[0], plain());
}

// fit-plain face opts user-size? styled tight? styling? calc system: what
// fit-face does, for a face sized in pairs, no styled size, not tight and
// with no margins to add: true once done; false, having done nothing, for
// any other face; calc-size's answer in a block when that answer is no
// pair, for fit-face to go on with.
void fit_plain(Cell* args, int) {
    collector::RootedCell face(args[0]);
    const Cell* opts = &args[1];
    bool user_size = natives::truthy(&args[2]);
    const Cell* view = field_of(&args[7], n_view);
    const Cell* metrics = view ? field_of(view, n_metrics) : nullptr;
    const Cell* vid = view ? field_of(view, n_vid) : nullptr;
    const Cell* paddings = metrics ? field_of(metrics, n_paddings) : nullptr;
    const Cell* margins = metrics ? field_of(metrics, n_margins) : nullptr;
    const Cell* containers = vid ? field_of(vid, n_containers) : nullptr;
    const Cell* type = field_of(face.get(), n_type);
    const Cell* size_x = field_of(opts, n_size_x);
    set_logic(&args[0], false);
    if (!paddings || !margins || !containers || !type || !size_x || cell::type(&args[3]) == TYPE_BLOCK ||
        !falsy(&args[4]))
        return;
    auto is_table = [](const Cell* t) { return cell::type(t) == TYPE_MAP || cell::type(t) == TYPE_BLOCK; };
    if (!is_table(paddings) || !is_table(margins) || cell::type(containers) != TYPE_BLOCK) return;
    if (cell::type(&args[6]) != TYPE_FUNCTION) return;
    Cell pad, margin;
    if (!metrics_sum(paddings, type, &pad)) return;
    if (falsy(&args[5])) {
        if (!metrics_sum(margins, type, &margin) || cell::type(&margin) != TYPE_NONE) return;
    }
    if (user_size && falsy(size_x)) {
        set_logic(&args[0], true);
        return;
    }
    if (!falsy(size_x) && cell::type(size_x) != TYPE_INTEGER) return;
    int32_t width = cell::type(size_x) == TYPE_INTEGER ? integer::get(size_x) : 0;
    bool fixed_width = cell::type(size_x) == TYPE_INTEGER;
    Cell sz = *field_of(face.get(), n_size);
    if (falsy(&sz)) pair::make_in(&sz, 0, 0);
    if (cell::type(&sz) != TYPE_PAIR && cell::type(&sz) != TYPE_POINT2D) return;
    Cell found = *containers;
    bool container = !falsy(actions::find(&found, const_cast<Cell*>(type), nullptr, false, false, false, false,
                                          nullptr, nullptr, false, false, false, false));
    // Past calc-size, a shape not taken here leaves the rest to fit-face
    // with calc-size's answer.
    bool measured = false;
    auto give_up = [&](const Cell* content) {
        if (!measured) return;
        args[0] = *content;
        Cell* blk = block::make_at(&args[1], 1);
        block::append_copy(blk, &args[0]);
        args[0] = *blk;
    };
    Cell min = sz, content = sz;
    if (!container) {
        const Cell* data = field_of(face.get(), n_data);
        const Cell* text = field_of(face.get(), n_text);
        const Cell* font = field_of(face.get(), n_font);
        if (!data || !text || !font) return;
        if (!falsy(text) || any_series(cell::type(data)) || !falsy(font)) {
            if (!backend_size(face.get(), &args[6], &args[7], &content)) {
                Cell call = *face.get();
                content = *interpreter::call_with(&args[6], &call, 1, n_calc_size.get(), 0);
            }
            measured = true;
        }
        int32_t px = cell::type(&pad) == TYPE_PAIR ? pair::x(&pad) : 0;
        int32_t py = cell::type(&pad) == TYPE_PAIR ? pair::y(&pad) : 0;
        if (cell::type(&content) == TYPE_PAIR) {
            if (!pair_of(int64_t{px} + pair::x(&content), int64_t{py} + pair::y(&content), &min))
                return give_up(&content);
        } else if (cell::type(&content) == TYPE_POINT2D) {
            // As pair + point2D!: in double, stored as floats.
            double xy[2] = {px + double{point::coordinate(&content, 0)}, py + double{point::coordinate(&content, 1)}};
            if (!(std::fabs(xy[0]) < 1e30) || !(std::fabs(xy[1]) < 1e30)) return give_up(&content);
            point::make_in(&min, TYPE_POINT2D, xy);
        } else {
            return give_up(&content);
        }
    }
    Cell fitted;
    if (fixed_width) {
        if (cell::type(&sz) != TYPE_PAIR || cell::type(&min) != TYPE_PAIR) return give_up(&content);
        pair::make_in(&fitted, width, std::max(pair::y(&sz), pair::y(&min)));
    } else if (cell::type(&sz) == TYPE_PAIR && cell::type(&min) == TYPE_PAIR) {
        pair::make_in(&fitted, std::max(pair::x(&sz), pair::x(&min)), std::max(pair::y(&sz), pair::y(&min)));
    } else {
        // As max does for a point: each coordinate as a float.
        auto coord = [](const Cell* v, int k) {
            return cell::type(v) == TYPE_PAIR ? static_cast<float>(k ? pair::y(v) : pair::x(v))
                                              : point::coordinate(v, k);
        };
        float xy[2];
        for (int k = 0; k < 2; ++k) {
            float a = coord(&sz, k), b = coord(&min, k);
            xy[k] = b > a ? b : a;
        }
        point2D::make_in(&fitted, xy[0], xy[1]);
    }
    Cell now = *field_of(face.get(), n_size);
    if (actions::compare(&fitted, &now, COMP_NOT_EQUAL)) {
        Cell call[4] = {*face.get(), word_cell(n_size), fitted, args[7]};
        set_facet_routine(call, 4);
    }
    set_logic(&args[0], true);
}

// plain-entry face opts style spec css styling? system: what
// `fetch-options face opts style spec css reactors styling?` does for an
// entry plain-options reads, whose face finish-face takes plainly (see
// plain-finish?), for a face not shown, that nothing reacts to, with no
// actors block to make an object of and not a tab panel, while
// fetch-options, finish-face and the routines and functions they call are
// the library's own: the options set (`set opts none`, the entry), then
// the face's facets and its size to content (fit-plain, then fit-face when
// fit-plain leaves it the rest). Answers the position fetch-options
// would; none, with nothing but opts changed, for anything else.
void plain_entry(Cell* args, int) {
    Cell face = args[0], opts = args[1], style = args[2], spec = args[3], css = args[4], styling = args[5],
         sys = args[6];
    auto decline = [&]() { set_none(&args[0]); };
    if (interpreter::tracing || cell::type(&layout_functions) != TYPE_BLOCK ||
        block::rs_length_q(&layout_functions) != LAYOUT_FUNCTIONS || cell::type(&style) != TYPE_BLOCK ||
        cell::type(&css) != TYPE_BLOCK || cell::type(&opts) != TYPE_OBJECT || object::events(&opts))
        return decline();
    const Cell* own = block::rs_abs_at(&layout_functions, series::index(&layout_functions));
    const Cell* view = field_of(&sys, n_view);
    const Cell* vid = view ? field_of(view, n_vid) : nullptr;
    if (!vid) return decline();
    int k = 3;
    for (Sym* name : {&n_fetch_options, &n_finish_face, &n_plain_options, &n_plain_finish, &n_set_facets,
                      &n_fit_plain, &n_fit_face}) {
        const Cell* fn = field_of(vid, *name);
        if (!fn || !same_function(fn, own + k++)) return decline();
    }
    // (What the calls below need is copied: they may move buffers.)
    const Cell* styles = field_of(vid, n_styles);
    const Cell* keywords = field_of(vid, n_option_keywords);
    const Cell* calc_at = field_of(vid, n_calc_size);
    if (!styles || !keywords || !calc_at || !fresh_face(&face, &sys)) return decline();
    Cell calc = *calc_at;
    const Cell* type = field_of(&face, n_type);
    const Cell* actors = field_of(&face, n_actors);
    if (!type || !actors || symbol::resolve(word::symbol(type)) == n_tab_panel.get()) return decline();
    if (falsy(&styling) && cell::type(actors) == TYPE_BLOCK) return decline();
    Cell none;
    set_none(&none);
    object::set_many(&opts, &none, false, false, false);
    Cell entry[6] = {opts, spec, none, css, *styles, *keywords};
    plain_options(entry, 6);
    if (cell::type(&entry[0]) == TYPE_NONE) return decline();
    Cell end = entry[0];
    Cell styled = *select_in(&style, n_styled, &entry[1]);
    const Cell* size = field_of(&opts, n_size);
    Cell user_size;
    set_logic(&user_size, size && !falsy(size));
    Cell plain[3] = {face, opts, style};
    plain_finish_q(plain, 3);
    if (cell::type(&plain[0]) != TYPE_LOGIC || falsy(&plain[0])) return decline();
    // The face changes from here on. (Nothing has changed it since it was
    // found fresh.)
    Cell facets[3] = {face, opts, sys};
    set_facets(facets, true);
    Cell no;
    set_logic(&no, false);
    Cell fit[8] = {face, opts, user_size, styled, no, styling, calc, sys};
    fit_plain(fit, 8);
    // (Sizing runs calc-size and the backend's code, which may change the
    // VID functions or make the face a tab panel: what follows is read
    // again, as the Zel reads it.)
    auto vid_function = [&](Sym& name, Cell* out) {
        const Cell* v = field_of(&sys, n_view);
        const Cell* in = v ? field_of(v, n_vid) : nullptr;
        const Cell* fn = in ? field_of(in, name) : nullptr;
        if (!fn || (cell::type(fn) != TYPE_FUNCTION && cell::type(fn) != TYPE_ROUTINE)) return false;
        *out = *fn;
        return true;
    };
    Cell fn;
    if ((cell::type(&fit[0]) != TYPE_LOGIC || falsy(&fit[0])) && vid_function(n_fit_face, &fn)) {
        Cell call[7] = {face, opts, user_size, styled, no, styling, fit[0]};
        interpreter::call_with(&fn, call, 7, n_fit_face.get(), 0);
    }
    type = field_of(&face, n_type);
    if (type && cell::type(type) == TYPE_WORD && symbol::resolve(word::symbol(type)) == n_tab_panel.get() &&
        vid_function(n_resize_child_panels, &fn))
        interpreter::call_with(&fn, &face, 1, n_resize_child_panels.get(), 0);
    args[0] = end;
}

// layout-functions fns: the library's functions fit-plain and
// plain-entry stand for or call (once, as the view scripts load).
void layout_functions_routine(Cell* args, int) {
    if (cell::type(&layout_functions) != TYPE_BLOCK) gc::add_marker(mark_layout_functions);
    layout_functions = args[0];
    set_unset(&args[0]);
}

// with-coord pt axis value: pt with its x (axis x) or y (any other axis)
// coordinate changed to the value; a pair stays a pair only for an
// integer value.
void with_coord(Cell* args, int) {
    const Cell* pt = &args[0];
    bool x = symbol::resolve(word::symbol(&args[1])) == n_x.get();
    const Cell* value = &args[2];
    uint32_t vt = cell::type(value);
    if (cell::type(pt) == TYPE_PAIR && vt == TYPE_INTEGER) {
        int32_t v = integer::get(value);
        Cell out;
        pair::make_in(&out, x ? v : pair::x(pt), x ? pair::y(pt) : v);
        args[0] = out;
        return;
    }
    if (vt != TYPE_INTEGER && vt != TYPE_FLOAT) {
        // As as-point2D refuses it.
        Cell fn = word_cell(n_as_point2d), type_cell, arg = word_cell(x ? n_x : n_y);
        set_datatype(&type_cell, vt);
        fire(ERR_SCRIPT, "expect-arg", &fn, &type_cell, &arg);
    }
    double v = vt == TYPE_INTEGER ? integer::get(value) : float_::get(value);
    double other = cell::type(pt) == TYPE_PAIR ? (x ? pair::y(pt) : pair::x(pt))
                                               : point::coordinate(pt, x ? 1 : 0);
    double xy[2] = {x ? v : other, x ? other : v};
    Cell out;
    point::make_in(&out, TYPE_POINT2D, xy);
    args[0] = out;
}

}  // namespace zel::view_routines
