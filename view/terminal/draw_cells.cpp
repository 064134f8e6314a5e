// Shapes in character cells. Every write goes through a bounds test against
// the screen (and, for boxes, the face's area): coordinates of any size or
// sign never reach outside the cell array.
#include "view/terminal/draw_cells.h"
#include <algorithm>
#include <cmath>

namespace zel::view::terminal {

namespace {

bool on_screen(const ScreenBuffer& b, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < static_cast<int64_t>(b.width) && y < static_cast<int64_t>(b.height);
}

// A cell taken over by a shape is no longer half of a wide character.
ScreenCell& cell_at(ScreenBuffer& b, int64_t x, int64_t y) {
    ScreenCell& c = b.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    c.attrs &= ~attr::CONTINUATION;
    return c;
}

void plot(DrawState& s, int64_t x, int64_t y) {
    ScreenCell& c = cell_at(*s.screen, x, y);
    c.ch = FULL_BLOCK;
    c.fg = s.pen;
}

// Spaces on the fill colour from x0 to x1 inclusive on row y, the part on
// the screen only.
void fill_span(DrawState& s, int64_t x0, int64_t x1, int64_t y) {
    const ScreenBuffer& b = *s.screen;
    if (y < 0 || y >= static_cast<int64_t>(b.height)) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, static_cast<int64_t>(b.width) - 1);
    for (int64_t x = x0; x <= x1; ++x) {
        ScreenCell& c = cell_at(*s.screen, x, y);
        c.ch = ' ';
        c.bg = s.fill;
    }
}

// Radii past this are not drawn: the integer ellipse walks every cell of
// its quadrant, and its error terms must stay inside 64 bits.
constexpr int64_t MAX_RADIUS = 1 << 16;

}  // namespace

void draw_begin(DrawState& s) {
    s.pen_on = true;
    s.font_colour_set = false;
    s.pen = 0;
    s.fill_on = false;
}

void draw_pen(DrawState& s, uint32_t tuple_word, bool off) {
    if (off) {
        s.pen_on = false;
        return;
    }
    s.pen = rgb_to_256(tuple_word);
    if (!s.font_colour_set) s.text_colour = s.pen;
    s.pen_on = true;
}

void draw_fill_pen(DrawState& s, uint32_t tuple_word, bool off) {
    if (off) {
        s.fill_on = false;
        return;
    }
    s.fill = rgb_to_256(tuple_word);
    s.fill_on = true;
}

void draw_font(DrawState& s, bool has_colour, uint32_t tuple_word) {
    s.font_colour_set = has_colour;
    if (has_colour) s.text_colour = rgb_to_256(tuple_word);
}

void draw_segment(DrawState& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (!s.screen) return;
    int64_t dx = std::llabs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int64_t dy = -std::llabs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        if (!on_screen(*s.screen, x0, y0)) return;
        plot(s, x0, y0);
        if (x0 == x1 && y0 == y1) return;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            if (x0 == x1) return;
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            if (y0 == y1) return;
            err += dx;
            y0 += sy;
        }
    }
}

void draw_box(DrawState& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (!s.screen || (!s.pen_on && !s.fill_on)) return;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 > s.right - s.left || x1 <= 0 || y0 > s.bottom - s.top || y1 <= 0) return;
    x0 += s.origin_x, x1 += s.origin_x, y0 += s.origin_y, y1 += s.origin_y;
    const ScreenBuffer& b = *s.screen;
    // The border tests use the corners before clamping: a box cut by the
    // screen's edge has no border there.
    int64_t cx0 = std::max<int64_t>({x0, s.origin_x, s.left, 0});
    int64_t cy0 = std::max<int64_t>({y0, s.origin_y, s.top, 0});
    int64_t cx1 = std::min<int64_t>({x1, static_cast<int64_t>(b.width) - 1, static_cast<int64_t>(s.right) - 1});
    int64_t cy1 = std::min<int64_t>({y1, static_cast<int64_t>(b.height) - 1, static_cast<int64_t>(s.bottom) - 1});
    for (int64_t y = cy0; y <= cy1; ++y) {
        for (int64_t x = cx0; x <= cx1; ++x) {
            ScreenCell& c = cell_at(*s.screen, x, y);
            if (s.fill_on) {
                c.bg = s.fill;
                c.ch = ' ';
            }
            if (!s.pen_on) continue;
            bool l = x == x0, r = x == x1, t = y == y0, btm = y == y1;
            uint32_t ch = t && l ? 0x250C : t && r ? 0x2510 : btm && l ? 0x2514 : btm && r ? 0x2518
                        : l || r ? 0x2502 : t || btm ? 0x2500 : 0;
            if (!ch) continue;
            c.ch = ch;
            c.fg = s.pen;
        }
    }
}

void draw_triangle(DrawState& s, const int64_t (&px)[3], const int64_t (&py)[3]) {
    if (!s.screen) return;
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return py[a] < py[b]; });
    int64_t x0 = px[order[0]], y0 = py[order[0]], x1 = px[order[1]], y1 = py[order[1]];
    int64_t x2 = px[order[2]], y2 = py[order[2]];
    if (s.fill_on) {
        int64_t height = y2 - y0, upper = y1 - y0;
        // Only the rows on the screen are scanned.
        int64_t from = std::max<int64_t>(0, -y0);
        int64_t to = std::min<int64_t>(height, static_cast<int64_t>(s.screen->height) - y0);
        for (int64_t i = from; i < to; ++i) {
            bool lower = i > upper || y1 == y0;
            double alpha = static_cast<double>(i) / static_cast<double>(height);
            double beta = lower ? static_cast<double>(i - upper) / static_cast<double>(y2 - y1)
                                : static_cast<double>(i) / static_cast<double>(upper);
            int64_t xa = x0 + static_cast<int64_t>(std::trunc(static_cast<double>(x2 - x0) * alpha));
            int64_t xb = lower ? x1 + static_cast<int64_t>(std::trunc(static_cast<double>(x2 - x1) * beta))
                               : x0 + static_cast<int64_t>(std::trunc(static_cast<double>(x1 - x0) * beta));
            fill_span(s, std::min(xa, xb), std::max(xa, xb), y0 + i);
        }
    }
    if (s.pen_on) {
        draw_segment(s, x0, y0, x1, y1);
        draw_segment(s, x1, y1, x2, y2);
        draw_segment(s, x2, y2, x0, y0);
    }
}

void draw_ellipse_cells(DrawState& s, int64_t xm, int64_t ym, int64_t a, int64_t b) {
    if (!s.screen || a < 0 || b < 0 || a > MAX_RADIUS || b > MAX_RADIUS) return;
    const ScreenBuffer& buf = *s.screen;
    if (xm + a < 0 || ym + b < 0 || xm - a >= static_cast<int64_t>(buf.width) ||
        ym - b >= static_cast<int64_t>(buf.height))
        return;
    // A point and its mirror across the vertical axis, on one row; the fill
    // is the cells strictly between them, cut to the screen.
    auto pair = [&](int64_t x, int64_t y) {
        if (s.pen_on) {
            if (on_screen(buf, xm + x, y)) plot(s, xm + x, y);
            if (on_screen(buf, xm - x, y)) plot(s, xm - x, y);
        }
        if (s.fill_on) fill_span(s, xm + x + 1, xm - x - 1, y);
    };
    int64_t x = -a, y = 0;
    int64_t dx = (1 - 2 * a) * b * b, dy = a * a, err = dx + dy;
    while (x <= 0) {
        pair(x, ym + y);
        pair(x, ym - y);
        int64_t e2 = 2 * err;
        if (e2 >= dx) {
            x += 1;
            dx += 2 * b * b;
            err += dx;
        }
        if (e2 <= dy) {
            y += 1;
            dy += 2 * a * a;
            err += dy;
        }
    }
    while (y++ < b) {
        pair(0, ym + y);
        pair(0, ym - y);
    }
}

void draw_circle(DrawState& s, int64_t xm, int64_t ym, int64_t r) {
    if (r > 0) draw_ellipse_cells(s, xm, ym, 2 * r, r);
}

void draw_ellipse(DrawState& s, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w < 1 || h < 1) return;
    int64_t rx = static_cast<int64_t>((static_cast<double>(w) + 0.5) / 2);
    int64_t ry = static_cast<int64_t>((static_cast<double>(h) + 0.5) / 2);
    draw_ellipse_cells(s, x + rx, y + ry, rx, ry);
}

}  // namespace zel::view::terminal
