// image!: cells, make and to, positions, pick and poke, paths, compare, the
// collector's hook and the registration. Molding is in image_mold.cpp,
// the channels in image_channels.cpp, change and copy in image_edit.cpp.
#include "runtime/datatypes/image.h"
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/values.h"
#include "runtime/image/backend.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/mark.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ownership.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::image {

Cell* make_at(Cell* c, Node node) {
    uint32_t size = node ? image_backend::words_of(node)->size : 0;
    return cell::set(c, TYPE_IMAGE, 0, node, size);
}

Cell* push_resized(const Cell* image, uint32_t width, uint32_t height) {
    Cell src = *image;
    Node node = image_backend::resize(&src, width, height);
    return make_at(stack::push_new(), node);
}

void delete_(const Cell* image) {
    if (Node node = series::node(image)) image_backend::release_all(node);
}

int64_t pixel_offset(const Cell* image, const Cell* index, int32_t base, bool* off_raster) {
    int64_t w = width(image), h = height(image), i;
    if (cell::type(index) == TYPE_PAIR) {
        int64_t x = pair::x(index), y = pair::y(index);
        if (off_raster) {
            if (base == 1) *off_raster = x < 1 || y < 1 || x > w || y > h;
            else *off_raster = x < 0 || y < 0 || x >= w || y >= h;
        }
        if (base == 1 && y > 0) --y;
        // In 64 bits: a pair far off the raster clamps, never wraps into it.
        i = y * w + x;
    } else {
        i = cell::get_int(index);
    }
    if (base == 1 && i <= 0) base = 0;
    int64_t end = w * h;
    int64_t offset = int64_t{series::index(image)} + i - base;
    if (offset < 0 || offset >= end) {
        offset = offset < 0 ? 0 : end;
        i = 0;
    }
    if (off_raster && i == 0) *off_raster = true;
    return offset;
}

Cell* pixel_tuple(const Cell* image, int64_t offset, Cell* out) {
    // Every offset at or past the tail is none: foreach with several words
    // asks for pixels past it.
    if (offset < 0 || static_cast<uint64_t>(offset) >= pixel_count(image) || !series::node(image))
        return set_none(out);
    uint32_t p = image_backend::get_pixel(series::node(image), static_cast<uint32_t>(offset));
    uint8_t bytes[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                        static_cast<uint8_t>(255 - (p >> 24))};
    return tuple::make_in(out, bytes, 4);
}

void set_many(const Cell* words, const Cell* image, int32_t n) {
    Cell wb = *words, img = *image;
    collector::Root keep_words(&wb);
    collector::Root keep_image(&img);
    int64_t head = series::index(&img);
    for (int32_t i = 0; i < n && i < block::rs_length_q(&wb); ++i) {
        Cell v;
        pixel_tuple(&img, head + i, &v);
        Cell w = *(block::rs_head(&wb) + i);
        w.header = (w.header & ~CELL_TYPE_MASK) | TYPE_WORD;
        interpreter::set_word(&w, &v);
    }
}

namespace {

Cell* out_of_range(const Cell* index) { fire(ERR_SCRIPT, "out-of-range", index); }

// ---- make and to ----

Cell* to(Cell* proto, Cell* spec, uint32_t) {
    if (cell::type(spec) == TYPE_IMAGE) return image_backend::copy(spec, proto);
    // (A face captured by the view backend comes with the view engine.)
    Cell t;
    fire(ERR_SCRIPT, "bad-to-arg", set_datatype(&t, TYPE_IMAGE), spec);
}

// A dimension of a size: negative counts as 0; one the size word cannot
// hold is refused with the size.
uint32_t dimension(int32_t d, const Cell* size) {
    if (d < 0) return 0;
    if (static_cast<uint32_t>(d) > image_backend::MAX_DIMENSION) out_of_range(size);
    return static_cast<uint32_t>(d);
}

Cell* make_sized(Cell* out, const Cell* size, const Cell* rgb, const Cell* alpha, const Cell* colour) {
    uint32_t w = dimension(pair::x(size), size), h = dimension(pair::y(size), size);
    Node node = image_backend::make_image(w, h, rgb, alpha, colour);
    make_at(out, node);
    out->w3 = image_backend::size_word(w, h);
    return out;
}

Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    uint32_t ts = cell::type(spec);
    if (ts == TYPE_PAIR) return make_sized(proto, spec, nullptr, nullptr, nullptr);
    if (!number::is_block_type(ts)) return to(proto, spec, type);
    uint32_t count;
    const Cell* cells = number::cells_of(spec, &count);
    if (count == 0) {
        if (cell::type(proto) == TYPE_IMAGE) return image_backend::copy(proto, proto);
        fire(ERR_SCRIPT, "invalid-arg", spec);
    }
    // Copies: the cells may be read after the image is made.
    Cell size = cells[0], second, third;
    if (cell::type(&size) != TYPE_PAIR) fire(ERR_SCRIPT, "invalid-arg", &size);
    const Cell *rgb = nullptr, *alpha = nullptr, *colour = nullptr;
    if (count > 1) {
        second = cells[1];
        if (cell::type(&second) == TYPE_BINARY) rgb = &second;
        else if (cell::type(&second) == TYPE_TUPLE) colour = &second;
        else fire(ERR_SCRIPT, "invalid-arg", &second);
    }
    if (count > 2) {
        third = cells[2];
        if (cell::type(&third) != TYPE_BINARY) fire(ERR_SCRIPT, "invalid-arg", &third);
        alpha = &third;
    }
    return make_sized(proto, &size, rgb, alpha, colour);
}

// ---- positions ----

uint64_t tail_of(const Cell* s) { return pixel_count(s); }
int64_t head_of(const Cell* s) { return static_cast<int32_t>(series::index(s)); }

void at_or_skip(int32_t base) {
    Cell* s = stack::arguments;
    Cell* offset = s + 1;
    if (cell::type(offset) != TYPE_INTEGER && cell::type(offset) != TYPE_PAIR) fire(ERR_SCRIPT, "invalid-arg", offset);
    series::set_index(s, static_cast<uint32_t>(pixel_offset(s, offset, base, nullptr)));
}
void at() { at_or_skip(1); }
void skip() { at_or_skip(0); }

void next() {
    Cell* s = stack::arguments;
    if (static_cast<uint64_t>(head_of(s) + 1) <= tail_of(s)) series::set_index(s, static_cast<uint32_t>(head_of(s) + 1));
}
void tail() { series::set_index(stack::arguments, static_cast<uint32_t>(tail_of(stack::arguments))); }
void tail_q() { set_logic(stack::arguments, head_of(stack::arguments) >= static_cast<int64_t>(tail_of(stack::arguments))); }
int32_t length_q(Cell* s) { return static_cast<int32_t>(tail_of(s)); }

// ---- pick and poke ----

// The index as pixel_offset reads it: the index cell as given (a pair or
// an integer), or the integer a caller passed without one.
Cell index_of(int32_t index, const Cell* index_cell) {
    Cell c;
    if (index_cell && (cell::type(index_cell) == TYPE_PAIR || cell::type(index_cell) == TYPE_INTEGER)) c = *index_cell;
    else set_integer(&c, index);
    return c;
}

// Picked pixels live here until the next pick (a tuple holds no
// reference: the collector need not see it).
Cell picked;

Cell* pick(Cell* s, int32_t index, Cell* index_cell) {
    Cell i = index_of(index, index_cell);
    bool off = false;
    int64_t offset = pixel_offset(s, &i, 1, &off);
    if (off) return none::value();
    return pixel_tuple(s, offset, &picked);
}

}  // namespace

Cell* poke(Cell* s, int32_t index, Cell* value, Cell* index_cell) {
    Cell i = index_of(index, index_cell);
    bool off = false;
    int64_t offset = pixel_offset(s, &i, 1, &off);
    if (off || !series::node(s)) out_of_range(&i);
    if (cell::type(value) != TYPE_TUPLE) fire(ERR_SCRIPT, "invalid-arg", value);
    const uint8_t* c = tuple::bytes_of(value);
    uint32_t pixel = image_backend::pixel_of(c[0], c[1], c[2], tuple::length_of(value) >= 4 ? c[3] : 0);
    int32_t at = static_cast<int32_t>(offset);
    bool told = ownership::before(s, ownership::EV_POKE, value, at, 1);
    image_backend::set_pixel(series::node(s), static_cast<uint32_t>(offset), pixel);
    ownership::after_if(told, s, ownership::EV_POKE, value, at, 1);
    return value;
}

namespace {

// ---- paths ----

bool is_word(const Cell* element, const char* name) {
    uint32_t t = cell::type(element);
    if (t != TYPE_WORD) return false;
    return symbol::resolve(word::symbol(element)) == symbol::resolve(names::symbol(name));
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool, bool, bool) {
    uint32_t t = cell::type(element);
    if (t == TYPE_PAIR || t == TYPE_INTEGER) {
        int32_t n = t == TYPE_INTEGER ? cell::get_int(element) : 0;
        if (value) return poke(parent, n, value, element);
        return pick(parent, n, element);
    }
    if (is_word(element, "size") && !value) return pair::push(static_cast<int32_t>(width(parent)), static_cast<int32_t>(height(parent)));
    static const char* const CHANNELS[] = {"alpha", "rgb", "argb"};
    for (uint32_t c = 0; c < 3; ++c) {
        if (!is_word(element, CHANNELS[c])) continue;
        if (value) return set_channel(parent, value, static_cast<Channel>(c));
        return extract_channel(parent, static_cast<Channel>(c), stack::push_new());
    }
    fire(ERR_SCRIPT, "invalid-path", path, element);
}

// ---- compare ----

int32_t sign(int64_t d) { return (d > 0) - (d < 0); }

int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_IMAGE) return NOT_COMPARABLE;
    // (Empty images have no node: their sizes tell them apart.)
    bool same = series::node(a) == series::node(b) && series::index(a) == series::index(b) && a->w3 == b->w3;
    if (op == COMP_SAME) return same ? 0 : -1;
    if (same && (op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL)) return 0;
    if (op != COMP_EQUAL && op != COMP_NOT_EQUAL && op != COMP_STRICT_EQUAL && op != COMP_SORT &&
        op != COMP_CASE_SORT && op != COMP_FIND)
        return NOT_COMPARABLE;
    // By pixel count, then by width: images of one count but another shape
    // differ.
    if (int32_t s = sign(static_cast<int64_t>(pixel_count(a)) - static_cast<int64_t>(pixel_count(b)))) return s;
    if (int32_t s = sign(int64_t{width(a)} - int64_t{width(b)})) return s;
    uint64_t n = pixel_count(a);
    if (n == 0 || !series::node(a) || !series::node(b)) return 0;
    const uint32_t* pa = image_backend::lock(a, false).pixels;
    const uint32_t* pb = image_backend::lock(b, false).pixels;
    int r = std::memcmp(pa, pb, n * 4);
    return (r > 0) - (r < 0);
}

// The owned mark of an image is its node's, as every series': an empty
// image has no node, and no owner either.
Cell* modify(Cell* target, Cell* field, Cell* value, bool case_) {
    if (!series::node(target)) return value;
    return series::modify(target, field, value, case_);
}

// ---- the collector ----

void mark(const Cell* value) {
    Node node = series::node(value);
    if (!node) return;
    gc::keep(node);
    // A stale cell of the argument stack may name a node since freed or
    // reused by another series: only what can be an image node is read.
    if (!memory::node_frame_of(node) || !memory::node_in_use(node)) return;
    const SeriesBuffer* b = series::buffer_of(node);
    if (b->unit() == 1 && b->tail - b->head == sizeof(image_backend::NodeWords)) image_backend::mark(node);
}

}  // namespace

void init() {
    image_backend::init();
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(to).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare)
        .set<ACT_AT>(at).set<ACT_SKIP>(skip).set<ACT_NEXT>(next).set<ACT_TAIL>(tail).set<ACT_TAIL_Q>(tail_q)
        .set<ACT_LENGTH_Q>(length_q).set<ACT_PICK>(pick).set<ACT_POKE>(poke).set<ACT_CHANGE>(change)
        .set<ACT_COPY>(copy)
        .set<ACT_MODIFY>(modify).inherit(ACT_BACK).inherit(ACT_HEAD).inherit(ACT_HEAD_Q).inherit(ACT_INDEX_Q)
        .register_as(TYPE_IMAGE, TYPE_SERIES, "image!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::image
