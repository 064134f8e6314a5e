/*
 * Reads script values out of a face object and turns them into plain C++ numbers, text, colours
 * and alignment bits. Lookups go through the shared symbol table of fw(), and facet() answers null
 * when there is nothing to read. The converters accept that null and fall back to a default, so
 * calls can be nested without a check between them.
 */
#include "view/terminal/face_access.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "view/terminal/text_layout.h"
#include "view/terminal/cells.h"

namespace zel::view::terminal {

// Built once, on the first call. The initialisers are positional and all of one type, so their
// order must match the fields of FaceWords; a swapped pair would still compile and look up the
// wrong facet.
const FaceWords& fw() {
    static const FaceWords words = [] {
        auto s = [](const char* name) { return symbol::resolve(symbol::make(name)); };
        return FaceWords{s("type"),       s("offset"),    s("size"),     s("text"),     s("image"),
                         s("color"),      s("data"),      s("enabled?"), s("visible?"), s("selected"),
                         s("flags"),      s("options"),   s("parent"),   s("pane"),     s("state"),
                         s("rate"),       s("para"),      s("font"),     s("draw"),     s("align"),
                         s("v-align"),    s("wrap?"),     s("left"),     s("center"),   s("right"),
                         s("top"),        s("middle"),    s("bottom"),   s("hint"),     s("caret"),
                         s("border-corners"), s("round"), s("border-color"), s("window"), s("base"),
                         s("button"),     s("field"),     s("progress"), s("text-list"), s("group-box"),
                         s("check"),      s("radio"),     s("rich-text"), s("screen")};
    }();
    return words;
}

Cell* facet(const Cell* face, uint32_t sym) {
    if (cell::type(face) != TYPE_OBJECT) return nullptr;
    return object::field(face, sym);
}

// Resolving here, as fw() does for its own words, is what lets two symbols be compared as plain
// integers.
uint32_t word_sym(const Cell* c) {
    if (!c) return 0;
    uint32_t t = cell::type(c);
    if (t != TYPE_WORD && t != TYPE_LIT_WORD && t != TYPE_GET_WORD) return 0;
    return symbol::resolve(word::symbol(c));
}

// Stricter than a truth test: an integer, a word or a missing value counts as false.
bool is_true(const Cell* c) { return c && cell::type(c) == TYPE_LOGIC && c->w1 != 0; }

// On false x and y are left untouched, so the caller's earlier values survive. A 3D point's third
// coordinate is ignored.
bool xy_of(const Cell* c, float& x, float& y) {
    if (!c) return false;
    switch (cell::type(c)) {
        case TYPE_PAIR: x = static_cast<float>(pair::x(c)); y = static_cast<float>(pair::y(c)); return true;
        case TYPE_POINT2D: case TYPE_POINT3D:
            x = point::coordinate(c, 0);
            y = point::coordinate(c, 1);
            return true;
        default: return false;
    }
}

double number_of(const Cell* c, double otherwise) {
    if (!c) return otherwise;
    if (cell::type(c) == TYPE_INTEGER) return cell::get_int(c);
    if (cell::type(c) == TYPE_FLOAT || cell::type(c) == TYPE_PERCENT) return cell::get_float(c);
    return otherwise;
}

std::u32string text_of(const Cell* str) {
    std::u32string out;
    if (!str || !string::is_family(cell::type(str))) return out;
    // Reading starts at the series' current index, and get_char_at is given that index plus i.
    uint32_t head = series::index(str);
    int32_t n = string::rs_length_q(str);
    // A negative length cast to size_t would ask for an enormous reservation, hence the clamp to
    // 0.
    out.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) out += static_cast<char32_t>(string::get_char_at(str, head + static_cast<uint32_t>(i)));
    return out;
}

uint32_t tuple_colour(const Cell* c) {
    if (!c || cell::type(c) != TYPE_TUPLE) return colour::DEFAULT;
    return rgb_to_256(tuple_to_rgb(tuple::bytes_of(c), static_cast<int>(tuple::length_of(c))));
}

uint32_t font_colour(const Cell* face) {
    Cell* font = facet(face, fw().font);
    if (!font || cell::type(font) != TYPE_OBJECT) return colour::DEFAULT;
    return tuple_colour(facet(font, fw().color));
}

// Left and top set no bit, so a para without alignment words gives 0, the same as no para. Center,
// middle and a true wrap? give CENTER, MIDDLE and WRAP together.
uint32_t para_align(const Cell* face) {
    Cell* para = facet(face, fw().para);
    if (!para || cell::type(para) != TYPE_OBJECT) return 0;
    const FaceWords& w = fw();
    uint32_t bits = 0, h = word_sym(facet(para, w.align)), v = word_sym(facet(para, w.v_align));
    if (h == w.center) bits |= align::CENTER;
    if (h == w.right) bits |= align::RIGHT;
    if (v == w.middle) bits |= align::MIDDLE;
    if (v == w.bottom) bits |= align::BOTTOM;
    if (is_true(facet(para, w.wrap_q))) bits |= align::WRAP;
    return bits;
}

// The first match wins, and sym must already be resolved, as the fields of fw() are.
Cell* option(const Cell* face, uint32_t sym) {
    Cell* opts = facet(face, fw().options);
    if (!opts || cell::type(opts) != TYPE_BLOCK) return nullptr;
    uint32_t head = series::index(opts);
    int32_t n = block::rs_length_q(opts);
    // Stops one short of the end so a match has a value after it: a block holding just the word
    // hint has n = 1 and yields null.
    for (int32_t i = 0; i + 1 < n; ++i) {
        Cell* c = block::rs_abs_at(opts, head + static_cast<uint32_t>(i));
        uint32_t t = cell::type(c);
        if ((t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD) && symbol::resolve(word::symbol(c)) == sym)
            return block::rs_abs_at(opts, head + static_cast<uint32_t>(i) + 1);
    }
    return nullptr;
}

}  // namespace zel::view::terminal
