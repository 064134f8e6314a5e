// image!'s change (a pixel written, or an image pasted at the head) and copy
// (the raster, or a rectangle of it).
//
// copy/part with a position of the same image as the part: each position
// stands for a corner, the pixel's column and row (the tail for the corner
// past the last pixel, width x height), and the copy is the rectangle
// between the two corners, the lesser column and row included and the
// greater excluded, as a series' part ends before the part's position:
// `copy/part at img 2x2 at img 4x3` is the 2 x 1 pixels from 2x2, and
// `copy/part img tail img` the whole raster.
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/errors.h"
#include "runtime/image/backend.h"
#include "runtime/memory/ownership.h"

namespace zel::image {

namespace {

// Pastes the source's raster with its first pixel at the head's column and
// row, clipped at the target's right and bottom edges; returns the pixels
// written and sets the head just after the pasted area on its last row.
int64_t paste(Cell* target, const Cell* source) {
    int64_t w = width(target), h = height(target);
    int64_t sw = width(source), sh = height(source);
    int64_t head = series::index(target);
    int64_t x = head % w, y = head / w;
    int64_t cols = std::min(sw, w - x), rows = std::min(sh, h - y);
    if (cols <= 0 || rows <= 0 || !series::node(source)) return 0;
    const uint32_t* from = image_backend::lock(source, false).pixels;
    // Pasting an image into itself reads a copy of the rows it overwrites.
    std::vector<uint32_t> own;
    if (series::node(source) == series::node(target)) {
        own.assign(from, from + sw * sh);
        from = own.data();
    }
    uint32_t* to = image_backend::lock(target, true).pixels;
    for (int64_t r = 0; r < rows; ++r) std::memcpy(to + (y + r) * w + x, from + r * sw, static_cast<size_t>(cols) * 4);
    series::set_index(target, static_cast<uint32_t>((y + rows - 1) * w + x + cols));
    return rows * cols;
}

}  // namespace

Cell* change(Cell* s, Cell* value, int32_t part, bool, int32_t dup) {
    if (dup > 1 || part >= 0) fire(ERR_INTERNAL, "not-done");
    uint32_t vt = cell::type(value);
    if (vt != TYPE_TUPLE && vt != TYPE_IMAGE) {
        Cell t;
        fire(ERR_SCRIPT, "invalid-type", set_datatype(&t, vt));
    }
    // At the tail nothing is changed: there is no pixel there to write.
    if (series::index(s) >= pixel_count(s) || !series::node(s)) return s;
    int32_t head = static_cast<int32_t>(series::index(s));
    if (vt == TYPE_TUPLE) {
        poke(s, 1, value, nullptr);
        series::set_index(s, static_cast<uint32_t>(head + 1));
        return s;
    }
    bool told = ownership::before(s, ownership::EV_CHANGE, value, head, 1);
    int64_t written = paste(s, value);
    ownership::after_if(told, s, ownership::EV_CHANGE, value, head, static_cast<int32_t>(written));
    return s;
}

namespace {

// The column and row a position stands for: the tail is the corner past
// the last pixel.
void corner(const Cell* image, int64_t offset, int64_t* x, int64_t* y) {
    int64_t w = width(image), n = static_cast<int64_t>(pixel_count(image));
    if (offset >= n) {
        *x = w;
        *y = height(image);
        return;
    }
    *x = offset % w;
    *y = offset / w;
}

Cell* empty(Cell* result) { return make_at(result, 0); }

// The rectangle of a pair part from the head at column x, row y.
bool pair_rectangle(const Cell* s, const Cell* part, int64_t x, int64_t y, int64_t r[4]) {
    int64_t w = width(s), h = height(s);
    int64_t pw = pair::x(part), ph = pair::y(part);
    int64_t head = series::index(s);
    if (pw > 0 && ph > 0 && head < static_cast<int64_t>(pixel_count(s))) {
        r[0] = x, r[1] = y, r[2] = std::min(pw, w - x), r[3] = std::min(ph, h - y);
        return true;
    }
    if (pw < 0 && ph < 0 && head > 0) {
        // The columns just left of the head's (in column 0, those ending at
        // the right edge) and the rows ending with the head's.
        int64_t right = x > 0 ? x : w, bottom = std::min(y + 1, h);
        int64_t left = std::max<int64_t>(right + pw, 0), top = std::max<int64_t>(bottom + ph, 0);
        r[0] = left, r[1] = top, r[2] = right - left, r[3] = bottom - top;
        return true;
    }
    return false;
}

}  // namespace

Cell* copy(Cell* value, Cell* result, Cell* part, bool, Cell*) {
    Cell s = *value;
    int64_t w = width(&s), h = height(&s);
    if (w <= 0 || h <= 0 || !series::node(&s)) return empty(result);
    int64_t head = series::index(&s), x, y;
    corner(&s, head, &x, &y);
    int64_t r[4] = {x, y, w - x, h - y};
    if (!part) {
        if (head == 0) return image_backend::copy(&s, result);
    } else if (cell::type(part) == TYPE_PAIR) {
        if (!pair_rectangle(&s, part, x, y, r)) return empty(result);
    } else if (cell::type(part) == TYPE_INTEGER) {
        fire(ERR_INTERNAL, "not-done");
    } else if (cell::type(part) == TYPE_IMAGE && series::node(part) == series::node(&s)) {
        int64_t x2, y2;
        corner(&s, series::index(part), &x2, &y2);
        r[0] = std::min(x, x2), r[1] = std::min(y, y2);
        r[2] = std::max(x, x2) - r[0], r[3] = std::max(y, y2) - r[1];
    } else {
        series::bad_refine("part", part);
    }
    if (r[2] <= 0 || r[3] <= 0) return empty(result);
    return image_backend::copy_part(&s, result, static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]),
                                    static_cast<uint32_t>(r[2]), static_cast<uint32_t>(r[3]));
}

}  // namespace zel::image
