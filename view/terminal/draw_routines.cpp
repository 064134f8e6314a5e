// Routines of the terminal's drawing.
#include "view/terminal/draw_routines.h"
#include <iterator>
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/integer.h"
#include "runtime/memory/collector.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/render.h"
#include "view/terminal/text_styles.h"

namespace zel::view::terminal::draw_routines {

namespace {

// draw-image image commands: the terminal keeps no raster for an image, so
// the commands are checked (a bad one raises) and the image is answered as
// it was.
void draw_image(Cell* args, int) {
    Cell commands = args[1];
    collector::Root keep(&commands);
    bool empty = cell::type(&args[0]) == TYPE_IMAGE && (image::width(&args[0]) == 0 || image::height(&args[0]) == 0);
    if (!empty && cell::type(&commands) == TYPE_BLOCK) check_commands(&commands);
}

// text-box-metrics face argument type.
void metrics(Cell* args, int) {
    Cell out;
    cell::set(&out, TYPE_NONE);
    Cell face = args[0], arg = args[1];
    terminal::text_box_metrics(&face, &arg, integer::get(&args[2]), &out);
    args[0] = out;
}

// The face renderer draws a face's draw block through the dialect.
const bool hooked = (set_draw_face_hook(draw_face), true);

}  // namespace

const routine_table::Entry table[] = {
    {"gui-draw-image", draw_image},
    {"gui-text-box-metrics", metrics},
};
const size_t table_size = std::size(table);

}  // namespace zel::view::terminal::draw_routines
