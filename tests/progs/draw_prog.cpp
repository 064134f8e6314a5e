// Shapes rasterised in cells, for the Python models to compare with.
//
// Reads "W H" and then one shape a line:
//   seg X0 Y0 X1 Y1 | tri PEN FILL X0 Y0 X1 Y1 X2 Y2 | ell PEN FILL XM YM A B
//   | circle PEN FILL X Y R | oval PEN FILL X Y W H | box PEN FILL OX OY AW AH X0 Y0 X1 Y1
// and prints, for each on a fresh W x H screen, one line of W x H marks:
// "." untouched, "#" a full block, "f" a space on the fill colour, "F" a
// block on the fill colour, and the box-drawing characters as they are.
#include <cstdio>
#include <cstring>
#include <string>
#include "runtime/text/unicode.h"
#include "view/terminal/draw_cells.h"

using namespace zel::view::terminal;

int main() {
    unsigned w, h;
    if (std::scanf("%u %u", &w, &h) != 2) return 2;
    ScreenBuffer buf;
    buf.width = w, buf.height = h;
    buf.cells.resize(size_t(w) * h);
    char kind[16];
    std::string line;
    while (std::scanf("%15s", kind) == 1) {
        std::fill(buf.cells.begin(), buf.cells.end(), ScreenCell{});
        DrawState s;
        s.screen = &buf;
        s.right = int32_t(w), s.bottom = int32_t(h);
        draw_begin(s);
        draw_pen(s, 0x0000FF, false);      // red
        draw_fill_pen(s, 0x00FF00, false);  // green
        long long v[10] = {};
        int pen = 1, fill = 0;
        if (!std::strcmp(kind, "seg")) {
            if (std::scanf("%lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3]) != 4) return 2;
            draw_segment(s, v[0], v[1], v[2], v[3]);
        } else {
            if (std::scanf("%d %d", &pen, &fill) != 2) return 2;
            s.pen_on = pen, s.fill_on = fill;
            int n = !std::strcmp(kind, "tri") ? 6 : !std::strcmp(kind, "box") ? 8 : !std::strcmp(kind, "ell") ? 4 : 
                    !std::strcmp(kind, "circle") ? 3 : 4;
            for (int i = 0; i < n; ++i)
                if (std::scanf("%lld", &v[i]) != 1) return 2;
            if (!std::strcmp(kind, "tri")) {
                int64_t x[3] = {v[0], v[2], v[4]}, y[3] = {v[1], v[3], v[5]};
                draw_triangle(s, x, y);
            } else if (!std::strcmp(kind, "ell")) {
                draw_ellipse_cells(s, v[0], v[1], v[2], v[3]);
            } else if (!std::strcmp(kind, "circle")) {
                draw_circle(s, v[0], v[1], v[2]);
            } else if (!std::strcmp(kind, "oval")) {
                draw_ellipse(s, v[0], v[1], v[2], v[3]);
            } else if (!std::strcmp(kind, "box")) {
                s.origin_x = s.left = int32_t(v[0]), s.origin_y = s.top = int32_t(v[1]);
                s.right = int32_t(v[0] + v[2]), s.bottom = int32_t(v[1] + v[3]);
                draw_box(s, v[4], v[5], v[6], v[7]);
            } else {
                return 2;
            }
        }
        line.clear();
        for (const ScreenCell& c : buf.cells) {
            bool filled = c.bg != 0;
            if (c.ch == 0) line += '.';
            else if (c.ch == FULL_BLOCK) line += filled ? 'F' : '#';
            else if (c.ch == ' ') line += 'f';
            else {
                uint8_t bytes[4];
                int k = zel::unicode::encode_utf8_bounded(c.ch, bytes, 4);
                line.append(reinterpret_cast<char*>(bytes), size_t(k));
            }
        }
        line += '\n';
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}
