// Rich text's cells and metrics.
#include "view/terminal/text_styles.h"
#include <algorithm>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/face_access.h"
#include "view/terminal/text_layout.h"

namespace zel::view::terminal {

namespace {

uint32_t sym(const char* name) { return symbol::resolve(symbol::make(name)); }

bool word_is(const Cell& c, uint32_t s, uint32_t type = TYPE_WORD) {
    return cell::type(&c) == type && symbol::resolve(word::symbol(&c)) == s;
}

// Gives null when the value is not an object, so callers test the pointer before looking at the
// type.
const Cell* field(const Cell* obj, const char* name) {
    return cell::type(obj) == TYPE_OBJECT ? object::field(obj, symbol::make(name)) : nullptr;
}

uint32_t colour_value(const Cell& t) {
    return rgb_to_256(tuple_to_rgb(tuple::bytes_of(&t), static_cast<int>(tuple::length_of(&t))));
}

}  // namespace

// Adds `step` to the length for each character above U+FFFF in the range. Only texts with 4-byte
// units can hold such characters, so others return at once. The loop's end is worked out anew on
// each turn and moves with the length: start 0, length 2 and step 1 with one such character at k =
// 0 walk three characters and return 3.
int64_t style_index_adjust(const Cell* text, int64_t start, int64_t length, int64_t step) {
    if (series::unit_of(text) != 4) return length;
    int64_t n = string::rs_length_q(text);
    uint32_t head = series::index(text);
    for (int64_t k = std::max<int64_t>(start, 0); k < std::min(start + length, n); ++k)
        if (string::get_char_at(text, head + static_cast<uint32_t>(k)) > 0xFFFF) length += step;
    return length;
}

// Reads the block from left to right: a pair sets the current range, and the styles after it apply
// to that range until the next pair. Colours overwrite earlier ones, attributes add up. On a text
// of six plain letters, [1x3 bold 255.0.0 5x2 underline] makes cells 0 to 2 bold and red and
// underlines cells 4 and 5. Styles before the first pair change nothing.
void apply_text_styles(std::vector<ScreenCell>& cells, const Cell* styles, const Cell* text, bool catch_flag) {
    static const uint32_t backdrop = sym("backdrop"), bold = sym("bold"), italic = sym("italic"),
                          underline = sym("underline"), strike = sym("strike"), border = sym("border");
    const int64_t n = static_cast<int64_t>(cells.size());
    int64_t from = 0, to = 0;  // the current range, empty at first
    auto each = [&](auto&& fn) {
        for (int64_t k = from; k < to; ++k) fn(cells[static_cast<size_t>(k)]);
    };
    uint32_t i = series::index(styles);
    int32_t len = block::rs_length_q(styles);
    uint32_t end = i + static_cast<uint32_t>(std::max(len, 0));
    while (i < end) {
        // Kept for errors, so that a bad argument is reported at the style word it belongs to.
        uint32_t at = i;
        Cell v = *block::rs_abs_at(styles, i++);
        switch (cell::type(&v)) {
            case TYPE_PAIR: {
                int64_t start = static_cast<int64_t>(pair::x(&v)) - 1, length = pair::y(&v);
                if (start + length > n) length = n - start;
                // The text before the range and the range itself are counted
                // in cells, one more after each character above U+FFFF.
                length = style_index_adjust(text, start, length, 1);
                // Has to follow the length's adjustment, which needs the start as the pair gave
                // it.
                start = style_index_adjust(text, 0, start, 1);
                // A range reaching before the text starts at its first cell.
                from = std::clamp<int64_t>(start, 0, n);
                // Using `from` as the lower bound turns a negative length, or a range past the
                // end, into an empty range.
                to = std::clamp<int64_t>(start + std::max<int64_t>(length, 0), from, n);
                continue;
            }
            case TYPE_TUPLE: {
                uint32_t c = colour_value(v);
                each([&](ScreenCell& cell) { cell.fg = c; });
                continue;
            }
            case TYPE_STRING:
            case TYPE_INTEGER:
            case TYPE_FLOAT:
                continue;  // font name and size: one font on a terminal
            case TYPE_WORD: break;
            default: draw_error(styles, at, catch_flag);
        }
        uint32_t s = symbol::resolve(word::symbol(&v));
        if (s == backdrop) {
            Cell c = i < end ? *block::rs_abs_at(styles, i) : Cell{};
            // A word stands for its value only when it has a context and an index other than -1.
            // Otherwise it stays a word and fails the tuple test below.
            if (cell::type(&c) == TYPE_WORD && word::context(&c) && static_cast<int32_t>(word::index(&c)) != -1)
                c = *context::get(&c);
            if (i >= end || cell::type(&c) != TYPE_TUPLE) draw_error(styles, at, catch_flag);
            ++i;
            uint32_t bg = colour_value(c);
            each([&](ScreenCell& cell) { cell.bg = bg; });
        } else if (s == bold || s == italic) {
            uint32_t bits = s == bold ? attr::BOLD : attr::ITALIC;
            each([&](ScreenCell& cell) { cell.attrs |= bits; });
        } else if (s == underline || s == strike || s == border) {
            // An optional colour and line style are read and passed over. Left in place, the tuple
            // would recolour the text and the lit-word would be an error. Border sets no bits, but
            // its arguments still have to be consumed.
            if (i < end && cell::type(block::rs_abs_at(styles, i)) == TYPE_TUPLE) ++i;
            if (i < end && cell::type(block::rs_abs_at(styles, i)) == TYPE_LIT_WORD) ++i;
            uint32_t bits = s == underline ? attr::UNDERLINE : s == strike ? attr::STRIKE : 0;
            each([&](ScreenCell& cell) { cell.attrs |= bits; });
        } else {
            draw_error(styles, at, catch_flag);
        }
    }
}

// Makes one cell per character, wide ones included, and sets no continuation marks, because the
// style ranges index characters and not screen columns. When the face has no string as its text,
// it returns false and leaves `cells` as it was.
bool rich_text_cells(const Cell* face, bool catch_flag, std::vector<ScreenCell>& cells) {
    const Cell* t = field(face, "text");
    if (!t || cell::type(t) != TYPE_STRING) return false;
    Cell text = *t;
    int32_t n = std::max(string::rs_length_q(&text), 0);
    uint32_t unit = series::unit_of(&text);
    const uint8_t* p = string::rs_head(&text);
    cells.assign(static_cast<size_t>(n), ScreenCell{});
    for (int32_t k = 0; k < n; ++k) cells[static_cast<size_t>(k)].ch = string::get_char(p + k * unit, unit);
    const Cell* d = field(face, "data");
    if (d && cell::type(d) == TYPE_BLOCK) {
        Cell data = *d;
        apply_text_styles(cells, &data, &text, catch_flag);
    }
    return true;
}

namespace {

// Where each character of a text starts, lines broken at line feeds and
// where a character would pass the wrap width (0: never).
struct Caret {
    int64_t column = 0, line = 0;
};

// Holds in pos_ the place after the last character, before any wrap the next one may cause.
// Characters have to be placed in order from 0, since each starts where the one before it ended.
class CaretWalk {
public:
    CaretWalk(const std::u32string& text, int64_t wrap) : text_(text), wrap_(wrap) {}
    // Places character k (0-based); false when it cannot be placed (wider
    // than the box).
    bool place(size_t k, Caret& at) {
        char32_t ch = text_[k];
        if (ch == '\n') {
            // A line feed takes the position at the end of its own line; what follows starts the
            // next one.
            at = pos_;
            pos_.line += 1, pos_.column = 0;
            return true;
        }
        int w = char_width(ch);
        // The wrap happens when a character needs it, not when the line fills. With wrap 3 and
        // "abcd", pos_ is (3, 0) after the c, and the d then lands at (0, 1).
        if (wrap_ > 0 && pos_.column + w > wrap_) {
            if (w > wrap_) return false;
            pos_.line += 1, pos_.column = 0;
        }
        at = pos_;
        pos_.column += w;
        return true;
    }
    Caret pos_;

private:
    const std::u32string& text_;
    int64_t wrap_;
};

// The caret before the character at the 1-based index: (column, line).
Caret caret_at(const std::u32string& text, int64_t wrap, int64_t index) {
    CaretWalk walk(text, wrap);
    Caret at;
    // An index below 1 counts as 1, and one past the end as the place after the last character.
    int64_t before = std::min<int64_t>(std::max<int64_t>(index - 1, 0), static_cast<int64_t>(text.size()));
    for (int64_t k = 0; k < before; ++k)
        if (!walk.place(static_cast<size_t>(k), at)) break;
    return walk.pos_;
}

// The 1-based index of the character at (column, line); the text's length
// plus one past its end.
int64_t index_at(const std::u32string& text, int64_t wrap, int64_t column, int64_t line) {
    CaretWalk walk(text, wrap);
    Caret at;
    for (size_t k = 0; k < text.size(); ++k) {
        if (!walk.place(k, at)) break;
        if (at.line > line) return static_cast<int64_t>(k) + 1;
        if (at.line == line && (at.column >= column || text[k] == '\n')) return static_cast<int64_t>(k) + 1;
    }
    return static_cast<int64_t>(text.size()) + 1;
}

double coordinate(const Cell* c, int k) {
    if (cell::type(c) == TYPE_PAIR) return k ? pair::y(c) : pair::x(c);
    return point::coordinate(c, k);
}

}  // namespace

// Answers in cells, one query per `type`: 0 and 6 turn an index into a position, 1 and 5 a
// position into an index, 2 gives the line height, 3 the size and 4 the number of lines. An
// argument of the wrong type is not an error: it counts as index 1 or as position (0, 0).
void text_box_metrics(const Cell* face, const Cell* arg, int type, Cell* out) {
    const Cell* kind = field(face, "type");
    if (!kind || !word_is(*kind, sym("rich-text"))) {
        Cell k = kind ? *kind : Cell{};
        if (!kind) cell::set(&k, TYPE_NONE);
        fire(ERR_SCRIPT, "face-type", &k);
    }
    const Cell* t = field(face, "text");
    if (!t || cell::type(t) != TYPE_STRING) {
        cell::set(out, TYPE_NONE);
        return;
    }
    std::u32string text = text_of(t);
    const Cell* size = field(face, "size");
    // Stays 0, meaning no wrapping, when the face has no usable size or its width is negative; a
    // fraction is dropped, so 10.7 wraps at 10.
    int64_t wrap = 0;
    if (size && (cell::type(size) == TYPE_PAIR || cell::type(size) == TYPE_POINT2D))
        wrap = std::max<int64_t>(static_cast<int64_t>(coordinate(size, 0)), 0);
    bool point_arg = cell::type(arg) == TYPE_PAIR || cell::type(arg) == TYPE_POINT2D;
    bool int_arg = cell::type(arg) == TYPE_INTEGER;
    switch (type) {
        case 0:
        case 6: {
            int64_t index = int_arg ? integer::get(arg) : 1;
            // Type 6 gives the corner after and below the character: for "ab" and index 1, type 0
            // answers (0, 0) and type 6 answers (1, 1).
            Caret c = caret_at(text, wrap, type == 6 ? index + 1 : index);
            point2D::make_in(out, static_cast<float>(c.column), static_cast<float>(c.line + (type == 6)));
            return;
        }
        case 1:
        case 5: {
            int64_t col = point_arg ? static_cast<int64_t>(coordinate(arg, 0)) : 0;
            int64_t line = point_arg ? static_cast<int64_t>(coordinate(arg, 1)) : 0;
            int64_t index = index_at(text, wrap, col, line);
            // Type 5 keeps to existing characters: past the end of "abc", type 1 gives 4 and type
            // 5 gives 3. An empty text gives 0.
            if (type == 5 && index > static_cast<int64_t>(text.size())) index -= 1;
            integer::make_in(cell::set(out, TYPE_INTEGER), static_cast<int32_t>(index));
            return;
        }
        case 2: set_float(out, 1.0); return;
        case 3:
        case 4: {
            TextSize m = measure_text(text, static_cast<int32_t>(std::min<int64_t>(wrap, INT32_MAX)));
            if (type == 3)
                point2D::make_in(out, static_cast<float>(m.width), static_cast<float>(m.lines));
            else
                integer::make_in(cell::set(out, TYPE_INTEGER), m.lines);
            return;
        }
        default: cell::set(out, TYPE_NONE);
    }
}

}  // namespace zel::view::terminal
