// A face's image as character cells: the image scaled to the widget's width
// and twice its height, each cell a lower half block whose background is
// the upper pixel and whose foreground is the lower one.
#include <cmath>
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/image/backend.h"
#include "runtime/memory/guards.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"

namespace zel::view::terminal::gui {

namespace {

constexpr uint32_t LOWER_HALF_BLOCK = 0x2584;
constexpr int64_t MAX_CELLS = int64_t{1} << 22;

uint32_t pixel_colour(uint32_t pixel, bool direct) {
    uint32_t a = pixel >> 24, r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    if (direct) return colour::rgb(r, g, b);
    return rgb_to_256(r | g << 8 | b << 16 | (255 - a) << 24);
}

}  // namespace

void build_image_cells(uint32_t id) {
    Widget* w = widgets().get(id);
    if (!w) return;
    w->image.clear();
    w->image_columns = 0;
    Cell* img = facet(&w->face, fw().image);
    if (!img || cell::type(img) != TYPE_IMAGE || !series::node(img)) return;
    int32_t columns = static_cast<int32_t>(std::floor(w->width()));
    int32_t rows = static_cast<int32_t>(std::floor(w->height()));
    if (columns <= 0 || rows <= 0 || image::width(img) == 0 || image::height(img) == 0) return;
    // A face far larger than any terminal gets no cells rather than a
    // scaled copy beyond what memory holds.
    if (int64_t{columns} * rows > MAX_CELLS) return;
    Cell source = *img;
    collector::Root keep(&source);
    Node scaled = image_backend::resize(&source, static_cast<uint32_t>(columns), static_cast<uint32_t>(rows) * 2);
    if (!scaled) return;
    w = widgets().get(id);
    if (!w) return;
    const uint32_t* px = image_backend::lock_node(scaled, false).pixels;
    bool direct = colour_mode() == 4;
    w->image.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            uint32_t upper = px[(2 * y) * columns + x], lower = px[(2 * y + 1) * columns + x];
            ScreenCell& c = w->image[static_cast<size_t>(y * columns + x)];
            if ((upper >> 24) == 0) {
                c = ScreenCell{' ', colour::DEFAULT, colour::DEFAULT, 0};
            } else {
                c = ScreenCell{LOWER_HALF_BLOCK, pixel_colour(upper, direct), pixel_colour(lower, direct), 0};
            }
        }
    }
    w->image_columns = columns;
    image_backend::release_all(scaled);
}

}  // namespace zel::view::terminal::gui
