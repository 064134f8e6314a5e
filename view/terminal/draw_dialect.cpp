// The draw dialect's walk. Arguments are read by copying cells out of the
// block, one at a time: nothing here evaluates code, and the block is
// rooted by its caller.
#include "view/terminal/draw_dialect.h"
#include <cmath>
#include <string>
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
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/system_object.h"
#include "view/terminal/face_access.h"
#include "view/terminal/text_styles.h"

namespace zel::view::terminal {

namespace {

// The dialect's words, resolved once.
struct Words {
// One list makes both the fields and their initialisers, so a new word is added here once. The
// names union_ and xor_ have an underscore because the bare words are reserved in C++.
#define ZEL_DRAW_WORDS(X)                                                                                    \
    X(pen, "pen") X(fill_pen, "fill-pen") X(box, "box") X(line, "line") X(line_width, "line-width")        \
    X(line_join, "line-join") X(line_cap, "line-cap") X(line_pattern, "line-pattern") X(triangle, "triangle") \
    X(polygon, "polygon") X(circle, "circle") X(ellipse, "ellipse") X(anti_alias, "anti-alias")             \
    X(font, "font") X(text, "text") X(arc, "arc") X(curve, "curve") X(spline, "spline") X(image, "image")    \
    X(shadow, "shadow") X(clip, "clip") X(shape, "shape") X(rotate, "rotate") X(scale, "scale")             \
    X(translate, "translate") X(skew, "skew") X(transform, "transform") X(push, "push") X(matrix, "matrix") \
    X(reset_matrix, "reset-matrix") X(invert_matrix, "invert-matrix") X(off, "off") X(linear, "linear")     \
    X(radial, "radial") X(diamond, "diamond") X(pad, "pad") X(repeat, "repeat") X(reflect, "reflect")       \
    X(pattern, "pattern") X(bitmap, "bitmap") X(tile, "tile") X(flip_x, "flip-x") X(flip_y, "flip-y")       \
    X(flip_xy, "flip-xy") X(clamp, "clamp") X(closed, "closed") X(border, "border") X(crop, "crop")         \
    X(inset, "inset") X(replace, "replace") X(intersect, "intersect") X(union_, "union") X(xor_, "xor")     \
    X(exclude, "exclude") X(move, "move") X(hline, "hline") X(vline, "vline") X(curv, "curv")               \
    X(qcurve, "qcurve") X(qcurv, "qcurv") X(close, "close") X(sweep, "sweep") X(large, "large")             \
    X(color, "color")
#define ZEL_DRAW_FIELD(f, name) uint32_t f;
    ZEL_DRAW_WORDS(ZEL_DRAW_FIELD)
};

// Filled on the first call. The ids are resolved symbols, so what is compared with them must be
// resolved too, as word_is does.
const Words& words() {
    static Words w = [] {
        Words x;
#define ZEL_DRAW_INIT(f, name) x.f = symbol::resolve(symbol::make(name));
        ZEL_DRAW_WORDS(ZEL_DRAW_INIT)
        return x;
    }();
    return w;
}

bool is_point(const Cell& c) { return cell::type(&c) == TYPE_PAIR || cell::type(&c) == TYPE_POINT2D; }
bool is_number(const Cell& c) { return cell::type(&c) == TYPE_INTEGER || cell::type(&c) == TYPE_FLOAT; }

// A pair's coordinate is taken as it is, a point's is cut towards zero: 2.9 gives 2 and -2.9 gives
// -2.
int64_t px(const Cell& c) {
    return cell::type(&c) == TYPE_PAIR ? pair::x(&c) : static_cast<int64_t>(point::coordinate(&c, 0));
}
int64_t py(const Cell& c) {
    return cell::type(&c) == TYPE_PAIR ? pair::y(&c) : static_cast<int64_t>(point::coordinate(&c, 1));
}

// The value a word refers to (an unbound word refers to nothing).
bool value_of(const Cell& w, Cell* out) {
    // All three tests come before the lookup, which needs a word with a context and a real index.
    if (cell::type(&w) != TYPE_WORD || !word::context(&w) || static_cast<int32_t>(word::index(&w)) == -1)
        return false;
    *out = *context::get(&w);
    return true;
}

// A tuple, or a word referring to one, as a tuple cell.
bool colour_of(const Cell& c, Cell* out) {
    // False is no error here: callers use this both to demand a colour and to test for an optional
    // one, and advance past it themselves.
    Cell v = c;
    if (cell::type(&v) == TYPE_WORD && !value_of(c, &v)) return false;
    if (cell::type(&v) != TYPE_TUPLE) return false;
    *out = v;
    return true;
}

uint32_t tuple_word(const Cell& t) { return tuple_to_rgb(tuple::bytes_of(&t), static_cast<int>(tuple::length_of(&t))); }

// The walk over one block: `i` is the absolute index of the next value.
class Walk {
public:
    // The walk starts at the block's current index, not its head, and the end is fixed now; a
    // negative length counts as an empty block.
    Walk(DrawState& s, const Cell* blk, bool catch_flag)
        : s_(s), blk_(*blk), catch_(catch_flag), w_(words()) {
        i_ = series::index(blk);
        int32_t n = block::rs_length_q(blk);
        end_ = i_ + static_cast<uint32_t>(n > 0 ? n : 0);
    }

    void run();

private:
    // A reference, so pens set in a plain nested block stay in force after it; sub_block is what
    // restores them.
    DrawState& s_;
    Cell blk_;
    bool catch_;
    const Words& w_;
    uint32_t i_ = 0, end_ = 0, cmd_ = 0;

    bool more() const { return i_ < end_; }
    // Read at once: the reference is only good until something allocates.
    const Cell& peek() const { return *block::rs_abs_at(&blk_, i_); }
    // The position reported is that of the command's word, not of the argument that was wrong.
    [[noreturn]] void fail() { draw_error(&blk_, cmd_, catch_); }

    // Symbols are resolved before the comparison, so different spellings that resolve to the same
    // symbol match.
    bool word_is(const Cell& c, uint32_t sym, uint32_t type = TYPE_WORD) const {
        return cell::type(&c) == type && symbol::resolve(word::symbol(&c)) == sym;
    }
    bool next_is_word(uint32_t sym) const { return more() && word_is(peek(), sym); }
    bool next_point() const { return more() && is_point(peek()); }
    bool next_number() const { return more() && is_number(peek()); }
    bool next_block() const { return more() && cell::type(&peek()) == TYPE_BLOCK; }

    Cell take() {
        if (!more()) fail();
        return peek_take();
    }
    // Has no end test of its own: call it after more() or one of the next_ tests.
    Cell peek_take() { return *block::rs_abs_at(&blk_, i_++); }
    Cell point() {
        Cell c = take();
        if (!is_point(c)) fail();
        return c;
    }
    Cell number() {
        Cell c = take();
        if (!is_number(c)) fail();
        return c;
    }
    Cell colour() {
        Cell t;
        if (!more() || !colour_of(peek(), &t)) fail();
        ++i_;
        return t;
    }
    void word_arg() {
        if (!more() || cell::type(&peek()) != TYPE_WORD) fail();
        ++i_;
    }
    // Points that follow; at least `least` of them.
    uint32_t points(uint32_t least) {
        // The points are the values from the returned index up to the new `i_`, so a caller can
        // read them again from the block.
        uint32_t first = i_;
        while (next_point()) ++i_;
        if (i_ - first < least) fail();
        return first;
    }
    // Takes one word at most, the first that matches; anything else stays in place for the next
    // command.
    bool optional_word(std::initializer_list<uint32_t> syms) {
        if (!more()) return false;
        for (uint32_t s : syms)
            if (word_is(peek(), s)) return ++i_, true;
        return false;
    }
    void optional_target() {
        if (more() && (word_is(peek(), w_.pen, TYPE_LIT_WORD) || word_is(peek(), w_.fill_pen, TYPE_LIT_WORD))) ++i_;
    }
    // A block drawn between a push and a pop of the state.
    void optional_block() {
        if (next_block()) sub_block(peek_take());
    }
    void sub_block(const Cell& b) {
        // The copy covers pen, fill and font, so changes made inside the block end with it. An
        // error skips the restore, which doesn't matter, as it ends the whole drawing.
        DrawState saved = s_;
        draw_block(s_, &b, catch_);
        s_ = saved;
    }
    // A block walked with no surface: checked only.
    void checked_block(const Cell& b) {
        DrawState quiet = s_;
        quiet.screen = nullptr;
        draw_block(quiet, &b, catch_);
    }

    void command(uint32_t sym);
    void pen_form(bool fill);
    void gradient(uint32_t kind);
    void colour_stops();
    void image_args();
    void shadow_args();
    void clip_args();
    void shape_block(const Cell& b);
    void text_args();
};

void Walk::run() {
    while (more()) {
        // Saved before the value is taken, so that fail() can point at it.
        cmd_ = i_;
        Cell v = peek_take();
        switch (cell::type(&v)) {
            case TYPE_WORD: command(symbol::resolve(word::symbol(&v))); break;
            case TYPE_SET_WORD: {
                Cell at = blk_;
                // The word is set to this block at the value after the set-word: in `a: box 1x1
                // 5x5`, `a` stands at `box`.
                series::set_index(&at, i_);
                // The position cell is a local, so it is rooted while the word is set.
                collector::Root keep(&at);
                word::set(&v, &at);
                break;
            }
            case TYPE_BLOCK:
                // Catches a block that directly holds itself; longer loops are found by draw_block
                // through the blocks being walked.
                if (series::node(&v) == series::node(&blk_)) draw_error(&blk_, cmd_, catch_, true);
                draw_block(s_, &v, catch_);
                break;
            default: fail();
        }
    }
}

// Each branch takes exactly its command's arguments, so that the walk stands on the next command
// afterwards. Commands that cells can't show, such as arcs, splines and rotations, still have
// their arguments checked, though they draw nothing themselves.
void Walk::command(uint32_t sym) {
    const Words& w = w_;
    if (sym == w.pen || sym == w.fill_pen) {
        pen_form(sym == w.fill_pen);
    } else if (sym == w.box) {
        // Declarators are evaluated left to right, so the points are read in block order; the
        // comma expressions and braced lists in this walk rely on the same rule.
        Cell a = point(), b = point();
        if (next_number()) ++i_;  // the corner radius: cells have no round corners
        draw_box(s_, px(a), py(a), px(b), py(b));
    } else if (sym == w.line) {
        uint32_t first = points(2);
        for (uint32_t k = first; k + 1 < i_; ++k) {
            Cell a = *block::rs_abs_at(&blk_, k), b = *block::rs_abs_at(&blk_, k + 1);
            draw_segment(s_, px(a), py(a), px(b), py(b));
        }
    } else if (sym == w.line_width) {
        number();
    } else if (sym == w.line_join || sym == w.line_cap || sym == w.anti_alias) {
        word_arg();
    } else if (sym == w.line_pattern) {
        // At least one integer is needed, with no upper limit on how many follow.
        uint32_t first = i_;
        while (more() && cell::type(&peek()) == TYPE_INTEGER) ++i_;
        if (i_ == first) fail();
    } else if (sym == w.triangle) {
        Cell p[3] = {point(), point(), point()};
        int64_t x[3] = {px(p[0]), px(p[1]), px(p[2])}, y[3] = {py(p[0]), py(p[1]), py(p[2])};
        draw_triangle(s_, x, y);
    } else if (sym == w.polygon) {
        // The points are checked, at least three of them, but no outline is drawn.
        points(3);
    } else if (sym == w.circle) {
        Cell c = point(), r = number();
        // A second number replaces the first: `circle 20x10 6 3` has radius 3, which draw_circle
        // makes 6 across and 3 down.
        if (next_number()) r = peek_take();
        int64_t radius = cell::type(&r) == TYPE_INTEGER ? integer::get(&r)
                                                        : static_cast<int64_t>(std::trunc(cell::get_float(&r)));
        draw_circle(s_, px(c), py(c), radius);
    } else if (sym == w.ellipse) {
        Cell a = point(), b = point();
        // Unlike box, the second point is a size: `ellipse 2x2 6x4` fills the box that starts at
        // 2x2 and is 6 wide and 4 high.
        draw_ellipse(s_, px(a), py(a), px(b), py(b));
    } else if (sym == w.font) {
        Cell f = take();
        if (cell::type(&f) == TYPE_WORD && !value_of(f, &f)) fail();
        if (cell::type(&f) != TYPE_OBJECT) fail();
        // A font without a colour tuple is no error; it hands the text colour back to the pen.
        const Cell* c = object::field(&f, w.color);
        bool has = c && cell::type(c) == TYPE_TUPLE;
        draw_font(s_, has, has ? tuple_word(*c) : 0);
    } else if (sym == w.text) {
        text_args();
    } else if (sym == w.arc) {
        point(), point(), number(), number();
        optional_word({w.closed});
    } else if (sym == w.curve) {
        point(), point(), point();
        // The fourth point is optional, so a curve has three points or four.
        if (next_point()) ++i_;
    } else if (sym == w.spline) {
        points(2);
        optional_word({w.closed});
    } else if (sym == w.image) {
        image_args();
    } else if (sym == w.shadow) {
        shadow_args();
    } else if (sym == w.clip) {
        clip_args();
    } else if (sym == w.shape) {
        if (!next_block()) fail();
        shape_block(peek_take());
    } else if (sym == w.rotate) {
        optional_target();
        number();
        if (next_point()) ++i_;
        optional_block();
    } else if (sym == w.scale) {
        optional_target();
        for (int k = 0; k < 2; ++k) {
            Cell n = take();
            // Percent values are accepted here, which number() would refuse.
            if (!is_number(n) && cell::type(&n) != TYPE_PERCENT) fail();
        }
        optional_block();
    } else if (sym == w.translate) {
        optional_target();
        point();
        optional_block();
    } else if (sym == w.skew) {
        optional_target();
        number();
        if (next_number()) ++i_;
        optional_block();
    } else if (sym == w.transform) {
        optional_target();
        if (next_point()) ++i_;
        // Commas keep the three numbers and the point in block order; the results are dropped, as
        // only their types matter.
        number(), number(), number(), point();
        optional_block();
    } else if (sym == w.push) {
        if (!next_block()) fail();
        sub_block(peek_take());
    } else if (sym == w.matrix) {
        optional_target();
        if (!next_block()) fail();
        Cell m = peek_take();
        uint32_t head = series::index(&m);
        int32_t n = block::rs_length_q(&m);
        // Values are read by absolute index from the block's own position, and one that is not a
        // number refuses the command.
        for (int32_t k = 0; k < n; ++k)
            if (!is_number(*block::rs_abs_at(&m, head + static_cast<uint32_t>(k)))) fail();
    } else if (sym == w.reset_matrix || sym == w.invert_matrix) {
        optional_target();
    } else {
        // Words of the list that only mean something inside another command, such as `move` or
        // `tile`, also end here when they stand alone.
        fail();
    }
}

void Walk::pen_form(bool fill) {
    const Words& w = w_;
    Cell v = take();
    Cell t;
    // `off` is tested before the colour lookup, so it is not read as a variable. The gradient
    // words come after it, so one that refers to a tuple counts as a colour.
    if (word_is(v, w.off)) {
        fill ? draw_fill_pen(s_, 0, true) : draw_pen(s_, 0, true);
    } else if (colour_of(v, &t)) {
        fill ? draw_fill_pen(s_, tuple_word(t), false) : draw_pen(s_, tuple_word(t), false);
    } else if (word_is(v, w.linear) || word_is(v, w.radial) || word_is(v, w.diamond)) {
        // Gradients, patterns and bitmaps are only checked: the pen or fill keeps the colour and
        // on state it had.
        gradient(symbol::resolve(word::symbol(&v)));
    } else if (word_is(v, w.pattern)) {
        point();
        // The start is required; if another point follows, it must come with a second one.
        if (next_point()) ++i_, point();
        optional_word({w.tile, w.flip_x, w.flip_y, w.flip_xy, w.clamp});
        if (!next_block()) fail();
        // The pattern's commands are walked on a copy without a screen, so errors in them are
        // found but nothing is drawn and no pen leaks out.
        checked_block(peek_take());
    } else if (word_is(v, w.bitmap)) {
        // A word referring to an image; a literal image is refused.
        Cell img = take();
        if (cell::type(&img) != TYPE_WORD || !value_of(img, &img) || cell::type(&img) != TYPE_IMAGE) fail();
        if (next_point()) ++i_, point();
        optional_word({w.tile, w.flip_x, w.flip_y, w.flip_xy, w.clamp});
    } else {
        fail();
    }
}

void Walk::colour_stops() {
    int stops = 0;
    Cell t;
    // Each colour may have a float after it: `red 0.0 blue 1.0` is two stops. An integer there
    // ends the list, so `red 0 blue` has one stop and fails.
    while (more() && colour_of(peek(), &t)) {
        ++i_, ++stops;
        if (more() && cell::type(&peek()) == TYPE_FLOAT) ++i_;
    }
    if (stops < 2) fail();
}

void Walk::gradient(uint32_t kind) {
    const Words& w = w_;
    // What follows the kind decides the form: a point means the older one, a colour the newer one.
    if (next_point()) {
        // The older form: offset, start and stop, up to three numbers
        // (angle, scale x, scale y), then the stops.
        ++i_;
        for (int k = 0; k < 2; ++k)
            {
                Cell n = take();
                // Start and stop must be integers, while the up to three numbers after them may be
                // floats.
                if (cell::type(&n) != TYPE_INTEGER) fail();
            }
        for (int k = 0; k < 3 && next_number(); ++k) ++i_;
        colour_stops();
        return;
    }
    colour_stops();
    // The position is optional. Once its first point is there, linear needs a second point, radial
    // a number and perhaps a point, and diamond a second point and perhaps a third.
    if (next_point()) {
        ++i_;
        if (kind == w.linear) {
            point();
        } else if (kind == w.radial) {
            number();
            if (next_point()) ++i_;
        } else {
            point();
            if (next_point()) ++i_;
        }
    }
    optional_word({w.pad, w.repeat, w.reflect});
}

void Walk::image_args() {
    const Words& w = w_;
    Cell img = take();
    // Both a literal image and a word referring to one are accepted, unlike the bitmap pen.
    if (cell::type(&img) == TYPE_WORD && !value_of(img, &img)) fail();
    if (cell::type(&img) != TYPE_IMAGE) fail();
    uint32_t first = i_;
    while (next_point()) ++i_;
    uint32_t n = i_ - first;
    // None, one, two or four points are accepted.
    if (n == 3 || n > 4) fail();
    Cell t;
    if (more() && colour_of(peek(), &t)) ++i_;
    if (!optional_word({w.border}) && optional_word({w.crop})) point(), point();
}

void Walk::shadow_args() {
    const Words& w = w_;
    // `off` stands alone; without it a pair is required, and the integers, colour and `inset`
    // after it are optional but must come in that order.
    if (optional_word({w.off})) return;
    Cell off = take();
    // Only a pair will do here; a fractional point is refused.
    if (cell::type(&off) != TYPE_PAIR) fail();
    for (int k = 0; k < 2 && more() && cell::type(&peek()) == TYPE_INTEGER; ++k) ++i_;
    Cell t;
    if (more() && colour_of(peek(), &t)) ++i_;
    optional_word({w.inset});
}

void Walk::clip_args() {
    const Words& w = w_;
    // The region is a shape block or two points. It is checked but doesn't limit what is drawn;
    // the optional block at the end draws as usual, with the state restored after it.
    if (next_block()) {
        shape_block(peek_take());
    } else {
        point(), point();
    }
    optional_word({w.replace, w.intersect, w.union_, w.xor_, w.exclude});
    optional_block();
}

// The shape sub-dialect: path commands, a lit-word one relative.
void Walk::shape_block(const Cell& b) {
    // A shape block that is already being walked further out would never end, so it is refused
    // before it is marked.
    if (cycles::find(series::node(&b))) draw_error(&b, series::index(&b), catch_, true);
    cycles::Guard guard(series::node(&b));
    // A second walk with its own position over the sub-block, so that errors inside it are
    // reported there and not at the outer command. Path commands are checked only, none draws.
    Walk inner(s_, &b, catch_);
    const Words& w = w_;
    while (inner.more()) {
        inner.cmd_ = inner.i_;
        Cell v = inner.peek_take();
        uint32_t t = cell::type(&v);
        if (t == TYPE_BLOCK) {
            if (series::node(&v) == series::node(&b)) draw_error(&b, inner.cmd_, catch_, true);
            shape_block(v);
            continue;
        }
        // Both forms go through the same tests, since relative and absolute commands take the same
        // arguments.
        if (t != TYPE_WORD && t != TYPE_LIT_WORD) inner.fail();
        uint32_t sym = symbol::resolve(word::symbol(&v));
        if (sym == w.move || sym == w.curve || sym == w.curv || sym == w.qcurve || sym == w.qcurv || sym == w.line) {
            // One point is the least for each of these; the whole run of points that follows is
            // taken.
            inner.points(1);
        } else if (sym == w.hline || sym == w.vline) {
            inner.number();
        } else if (sym == w.arc) {
            inner.point(), inner.number(), inner.number(), inner.number();
            // The two flags are optional but ordered: `sweep` has to come before `large`.
            inner.optional_word({w.sweep});
            inner.optional_word({w.large});
        } else if (sym != w.close) {
            inner.fail();
        }
    }
}

void Walk::text_args() {
    Cell at = point();
    Cell v = take();
    uint32_t t = cell::type(&v);
    if (t != TYPE_STRING && t != TYPE_OBJECT) fail();
    // The test stands after the argument checks, so a walk without a screen still finds wrong text
    // arguments.
    if (!s_.screen) return;
    TextStyle style;
    style.flags = s_.text_flags | render_flag::SGR;
    style.align = align::WRAP;
    // A font's colour comes first, then the pen if it is on, then the default colour.
    style.fg = s_.font_colour_set ? s_.text_colour : s_.pen_on ? s_.pen : colour::DEFAULT;
    ClipRect clip{s_.left, s_.top, s_.right, s_.bottom};
    int64_t x = px(at) + s_.origin_x, y = py(at) + s_.origin_y;
    // The sum is made in 64 bits and tested before it is narrowed to 32, so a far-off position
    // draws nothing instead of wrapping round onto the screen.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    if (t == TYPE_STRING) {
        std::u32string text = text_of(&v);
        layout_text(*s_.screen, text, static_cast<int32_t>(x), static_cast<int32_t>(y), clip, style);
        return;
    }
    // A rich-text face: its text with its own styles, cells made for this
    // call alone.
    // Kept from call to call: a long text's cells are not allocated afresh
    // each frame. Nothing between filling and laying them out draws again.
    static std::vector<ScreenCell> cells;
    if (!rich_text_cells(&v, catch_, cells)) return;
    // The face's own alignment is added to wrapping, which both kinds of text get.
    style.align = align::WRAP | para_align(&v);
    layout_cells(*s_.screen, cells.data(), cells.size(), static_cast<int32_t>(x), static_cast<int32_t>(y), clip,
                 style);
}

// A missing setting, or one that is not a logic value, counts as not silent, so errors are then
// reported.
bool silent() {
    Cell v;
    return system_object::get({"view", "silent?"}, &v) && cell::type(&v) == TYPE_LOGIC && v.w1 != 0;
}

}  // namespace

// Doesn't return. In silent mode the drawing is abandoned without a word; with `catch_flag` the
// error is printed and the drawing abandoned; otherwise it is raised as a script error.
void draw_error(const Cell* block, uint32_t pos, bool catch_flag, bool infinite) {
    // The marks of the blocks being walked are cleared first, as every nested walk ends with this
    // error.
    cycles::reset();
    if (silent()) throw DrawAbandoned{};
    Cell at = *block;
    // The copy is moved to the failing position, so the message shows the block from there while
    // the caller's cell stays as it was.
    series::set_index(&at, pos);
    if (catch_flag) {
        errors::print(ERR_SCRIPT, infinite ? "draw-infinite" : "draw-invalid", &at);
        throw DrawAbandoned{};
    }
    fire(ERR_SCRIPT, infinite ? "draw-infinite" : "draw-invalid", &at);
}

void draw_block(DrawState& s, const Cell* commands, bool catch_flag) {
    Node node = series::node(commands);
    // Finds loops of any depth: if a holds b and b holds a, the second visit to a is refused. The
    // same block twice in a row is fine, as its mark goes when its walk ends.
    if (cycles::find(node)) draw_error(commands, series::index(commands), catch_flag, true);
    cycles::Guard guard(node);
    Walk(s, commands, catch_flag).run();
}

// The box gives the origin of face coordinates and the clip the visible part, both in screen
// cells. Errors are printed, not raised, and what was drawn before one stays in the buffer.
void draw_face(ScreenBuffer& buf, const Cell*, const Cell* commands, const ClipRect& box, const ClipRect& clip) {
    DrawState s;
    s.screen = &buf;
    s.origin_x = box.x1, s.origin_y = box.y1;
    s.left = clip.x1, s.top = clip.y1, s.right = clip.x2, s.bottom = clip.y2;
    draw_begin(s);
    try {
        draw_block(s, commands, true);
    } catch (const DrawAbandoned&) {
    }
}

// Walks the commands with no screen, so nothing is drawn, but errors are raised as script errors.
// Set-words in the block are still set, just as in a real drawing.
void check_commands(const Cell* commands) {
    DrawState s;
    draw_begin(s);
    try {
        // With errors raised, DrawAbandoned comes here only in silent mode, where bad commands
        // pass without a report.
        draw_block(s, commands, false);
    } catch (const DrawAbandoned&) {
    }
}

}  // namespace zel::view::terminal
