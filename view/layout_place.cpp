// Placing the common face of a layout in one call: a face with no options
// of its own, not placed `at` an offset, in a row of pairs outside a grid,
// whose facets are taken without the change rule running any code (a face
// not shown, nothing reacting to it) and whose pane is told of nothing.
// Everything is read and checked before anything changes; any other face
// is left to the layout's own rule, untouched.
#include <algorithm>
#include <cmath>
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/memory/guards.h"
#include "runtime/natives/natives_support.h"
#include "runtime/stack.h"

namespace zel::view_routines {

namespace {

Sym n_options{"options"}, n_offset{"offset"}, n_size{"size"}, n_color{"color"}, n_type{"type"}, n_text{"text"},
    n_tab_panel{"tab-panel"}, n_x{"x"}, n_y{"y"}, n_view{"view"}, n_metrics{"metrics"}, n_colors{"colors"},
    n_parent{"parent"}, n_fixed_heights{"fixed-heights"};

bool is_word(const Cell* v, Sym& name) {
    return cell::type(v) == TYPE_WORD && symbol::resolve(word::symbol(v)) == name.get();
}

bool planar(const Cell* v) { return cell::type(v) == TYPE_PAIR || cell::type(v) == TYPE_POINT2D; }

double number(const Cell* n) { return cell::type(n) == TYPE_INTEGER ? integer::get(n) : float_::get(n); }

// A coordinate (x, else y) as a path reads it: a pair's integer, a point's
// float.
Cell coord(const Cell* p, bool x) {
    Cell c{};
    if (cell::type(p) == TYPE_PAIR) set_integer(&c, x ? pair::x(p) : pair::y(p));
    else float_::make_as(&c, TYPE_FLOAT, point::coordinate(p, x ? 0 : 1));
    return c;
}

// a + b of two such numbers; false where the rule's sum would be no
// finite number of the same kind (integers past the 32-bit range).
bool add(const Cell* a, const Cell* b, Cell* out) {
    if (cell::type(a) == TYPE_INTEGER && cell::type(b) == TYPE_INTEGER) {
        int64_t s = int64_t{integer::get(a)} + integer::get(b);
        if (s < INT32_MIN || s > INT32_MAX) return false;
        set_integer(out, static_cast<int32_t>(s));
        return true;
    }
    double s = number(a) + number(b);
    if (!std::isfinite(s)) return false;
    *out = Cell{};
    float_::make_as(out, TYPE_FLOAT, s);
    return true;
}

// with-coord pt axis value.
Cell moved_to(const Cell* pt, const Cell* axis, const Cell* value) {
    Cell call[3] = {*pt, *axis, *value};
    with_coord(call, 3);
    return call[0];
}

// Whether every coordinate of a point is a finite number.
bool finite(const Cell* p) {
    return cell::type(p) == TYPE_PAIR || (std::isfinite(point::coordinate(p, 0)) && std::isfinite(point::coordinate(p, 1)));
}

// max pane-size offset + size, for pairs and points: a pair of pairs, else
// a point, coordinate by coordinate in float (false past the integers).
bool extent(const Cell* pane_size, const Cell* offset, const Cell* size, Cell* out) {
    bool pairs = cell::type(offset) == TYPE_PAIR && cell::type(size) == TYPE_PAIR;
    double sum[2];
    for (int k = 0; k < 2; ++k) {
        Cell a = coord(offset, k == 0), b = coord(size, k == 0);
        sum[k] = number(&a) + number(&b);
    }
    if (pairs) {
        for (double v : sum)
            if (v < INT32_MIN || v > INT32_MAX) return false;
        if (cell::type(pane_size) == TYPE_PAIR) {
            pair::make_in(out, std::max(pair::x(pane_size), static_cast<int32_t>(sum[0])),
                          std::max(pair::y(pane_size), static_cast<int32_t>(sum[1])));
            return true;
        }
    }
    float p[2], q[2];
    for (int k = 0; k < 2; ++k) {
        Cell a = coord(pane_size, k == 0);
        p[k] = static_cast<float>(number(&a));
        q[k] = static_cast<float>(sum[k]);
        if (!std::isfinite(q[k])) return false;
        p[k] = q[k] > p[k] ? q[k] : p[k];
    }
    point2D::make_in(out, p[0], p[1]);
    return true;
}

}  // namespace

// place-plain face style align at-offset divides pane cursor max-sz
// pane-size axis anti origin spacing panel entries system: what the layout
// rule's placing of a face does (its options, offset, colour, the pane and
// the cursor moved on), answering [cursor max-sz pane-size] as they are
// then; none, having done nothing, for a face it does not take.
void place_plain(Cell* args, int) {
    collector::RootedCell face(args[0]);
    const Cell* pane = &args[5];
    const Cell *cursor = &args[6], *max_sz = &args[7], *pane_size = &args[8];
    const Cell *axis = &args[9], *anti = &args[10], *origin = &args[11], *spacing = &args[12];
    const Cell* panel = &args[13];
    const Cell* sys = &args[15];
    Cell none;
    set_none(&none);
    auto decline = [&] { args[0] = none; };
    if (natives::truthy(&args[3]) || natives::truthy(&args[4]) || cell::type(pane) != TYPE_BLOCK ||
        cell::type(&args[14]) != TYPE_BLOCK || block::rs_length_q(&args[14]) < 6 || cell::type(panel) != TYPE_OBJECT)
        return decline();
    bool x = is_word(axis, n_x);
    if (!(x ? is_word(anti, n_y) : is_word(axis, n_y) && is_word(anti, n_x))) return decline();
    if (!planar(cursor) || !planar(origin) || !planar(spacing) || !planar(pane_size) ||
        (cell::type(max_sz) != TYPE_INTEGER && cell::type(max_sz) != TYPE_FLOAT) || !finite(cursor) ||
        !finite(origin) || !finite(spacing) || !finite(pane_size) || !std::isfinite(number(max_sz)))
        return decline();
    if (!fresh_face(face.get(), sys) || !quiet_pane(pane, sys)) return decline();
    Node ctx = object::context(face.get());
    int32_t at_options = word_of(ctx, n_options), at_offset = word_of(ctx, n_offset),
            at_color = word_of(ctx, n_color);
    const Cell *size = field_of(face.get(), n_size), *type = field_of(face.get(), n_type),
               *panel_type = field_of(panel, n_type);
    if (at_options < 0 || at_offset < 0 || at_color < 0 || !size || !type || !panel_type) return decline();
    const Cell* options = slot_of(face.get(), static_cast<uint32_t>(at_options));
    const Cell* offset = slot_of(face.get(), static_cast<uint32_t>(at_offset));
    const Cell* color = slot_of(face.get(), static_cast<uint32_t>(at_color));
    // (Options as a block are merged entry by entry; each facet set must
    // be one the change rule only takes.)
    if (cell::type(options) == TYPE_BLOCK || kind_of(options) == OTHER || kind_of(offset) == OTHER ||
        !planar(size) || !finite(size) || cell::type(type) != TYPE_WORD || cell::type(panel_type) != TYPE_WORD)
        return decline();

    // The cursor, spaced from the last face of the row, is the offset; it
    // then moves past the face (as a point for a face sized in points).
    Cell zero, at = coord(cursor, x), from = coord(origin, x), step = coord(spacing, x);
    Cell placed = *cursor;
    set_integer(&zero, 0);
    Cell most = *max_sz;
    if (actions::compare(&most, &zero, COMP_GREATER) && actions::compare(&at, &from, COMP_NOT_EQUAL)) {
        Cell spaced;
        if (!add(&at, &step, &spaced)) return decline();
        placed = moved_to(cursor, axis, &spaced);
    }
    Cell across = coord(size, !x);
    if (actions::compare(&across, &most, COMP_GREATER)) most = across;
    Cell start = placed;
    if (cell::type(size) == TYPE_POINT2D) {
        Cell px = coord(&placed, true), py = coord(&placed, false);
        point2D::make_in(&start, static_cast<float>(number(&px)), static_cast<float>(number(&py)));
    }
    Cell here = coord(&start, x), length = coord(size, x), past;
    if (!add(&here, &length, &past)) return decline();
    Cell moved = moved_to(&start, axis, &past);
    Cell pane_extent;
    if (!extent(pane_size, &placed, size, &pane_extent)) return decline();
    // The default colour, for a face with none that is no text and not on
    // a tab panel.
    bool colored = !natives::truthy(color) && !is_word(panel_type, n_tab_panel) && !is_word(type, n_text);
    collector::RootedCell new_color;
    if (colored) {
        // (The face's cells are read before the colour table's lookup,
        // which is an action like any other.)
        if (kind_of(color) == OTHER) return decline();
        const Cell* view = field_of(sys, n_view);
        const Cell* metrics = view ? field_of(view, n_metrics) : nullptr;
        const Cell* colors = metrics ? field_of(metrics, n_colors) : nullptr;
        if (!colors || (cell::type(colors) != TYPE_MAP && cell::type(colors) != TYPE_BLOCK)) return decline();
        Cell table = *colors;
        *new_color.get() = *actions::select(&table, const_cast<Cell*>(type), nullptr, false, false, false, false,
                                            nullptr, nullptr, false, false);
        if (kind_of(new_color.get()) == OTHER) return decline();
    }

    // Nothing changes before this point.
    collector::RootedCell entries(*block::clone(&args[14], false, false));
    stack::pop(1);
    Cell* e = block::rs_head(entries.get());
    e[1] = args[1];
    e[3] = args[2];
    e[5] = args[3];
    set_facet(face.get(), static_cast<uint32_t>(at_options), entries.get(), true);
    set_facet(face.get(), static_cast<uint32_t>(at_offset), &placed, true);
    if (colored) set_facet(face.get(), static_cast<uint32_t>(at_color), new_color.get(), true);
    block::append_copy(&args[5], face.get());
    Cell* out = block::make_at(&args[0], 3);
    block::append_copy(out, &moved);
    block::append_copy(out, &most);
    block::append_copy(out, &pane_extent);
}

// fixed-height? face system: false where `all [object? face/parent select
// system/view/metrics/fixed-heights face/type]` is sure to answer a value
// that is not true (a parent that is no object, or a type the table of
// fixed heights, a map, lacks), true where the layout is to ask it.
void fixed_height_q(Cell* args, int) {
    const Cell* face = &args[0];
    bool ask = true;
    const Cell* parent = field_of(face, n_parent);
    if (parent && cell::type(parent) != TYPE_OBJECT) {
        ask = false;
    } else if (parent) {
        const Cell* view = field_of(&args[1], n_view);
        const Cell* metrics = view ? field_of(view, n_metrics) : nullptr;
        const Cell* fixed = metrics ? field_of(metrics, n_fixed_heights) : nullptr;
        const Cell* type = field_of(face, n_type);
        if (fixed && cell::type(fixed) == TYPE_MAP && type) {
            Cell table = *fixed, key = *type;
            ask = natives::truthy(
                actions::select(&table, &key, nullptr, false, false, false, false, nullptr, nullptr, false, false));
        }
    }
    set_logic(&args[0], ask);
}

}  // namespace zel::view_routines
