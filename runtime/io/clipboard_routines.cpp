// The clipboard's values: text as string!, a list of files as a block of
// file! (a local path is its own file! form here), an image as image!.
#include "runtime/io/clipboard_routines.h"
#include "platform/clipboard.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/image/backend.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"

namespace zel::clipboard_routines {

namespace {

// Serves clipboard text and file paths alike: the result is a string! in both cases, and the file
// branch of read retags it afterwards.
void load_text(const std::string& text, Cell* out) {
    string::load(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), out,
                 string::ENCODING_UTF8);
}

}  // namespace

// The answer goes into args[0] by the kind of content found. A failed read gives false and an
// empty clipboard none, so a caller can tell the two apart.
void read(Cell* args, int) {
    clipboard::Content c;
    if (!clipboard::read(c)) {
        set_logic(&args[0], false);
        return;
    }
    switch (c.kind) {
        case clipboard::Content::EMPTY: set_none(&args[0]); return;
        case clipboard::Content::TEXT: load_text(c.text, &args[0]); return;
        case clipboard::Content::IMAGE: {
            Node node = 0;
            // A stride of 0 means rows packed end to end, which make_from_memory turns into width
            // * 4 bytes: 12 for an image 3 pixels wide.
            image_backend::make_from_memory(c.width, c.height, 0, 0, reinterpret_cast<const uint8_t*>(c.pixels.data()),
                                            &node);
            // The node stays 0 when the width or height is zero or there are no pixels; such an
            // image reads as none.
            if (!node) {
                set_none(&args[0]);
                return;
            }
            image::make_at(&args[0], node);
            return;
        }
        case clipboard::Content::FILES: {
            Cell files, one;
            // Both cells are rooted because each path loaded and each append may allocate, while
            // the unfinished list is held only by these locals.
            collector::Root keep_files(&files), keep_one(&one);
            block::make_at(&files, static_cast<int32_t>(c.files.size()));
            for (const std::string& path : c.files) {
                load_text(path, &one);
                cell::set_type(&one, TYPE_FILE);
                block::append_copy(&files, &one);
            }
            args[0] = files;
            return;
        }
    }
}

void write(Cell* args, int) {
    Cell data = args[0];
    clipboard::Content c;
    switch (cell::type(&data)) {
        case TYPE_NONE: break;
        case TYPE_STRING:
            c.kind = clipboard::Content::TEXT;
            c.text = string::to_utf8(&data);
            break;
        case TYPE_BLOCK: {
            c.kind = clipboard::Content::FILES;
            int32_t n = block::rs_length_q(&data);
            for (int32_t i = 0; i < n; ++i) {
                Cell item = block::rs_head(&data)[i];
                // Raised while the content is still being gathered, so one wrong item means
                // clipboard::write is not reached, even when earlier items were files.
                if (cell::type(&item) != TYPE_FILE) fire(ERR_SCRIPT, "invalid-arg", &item);
                c.files.push_back(file::to_os_path(&item));
            }
            break;
        }
        case TYPE_IMAGE: {
            // An image without pixels only empties the clipboard.
            uint32_t w = image::width(&data), h = image::height(&data);
            if (w == 0 || h == 0 || !series::node(&data)) break;
            c.kind = clipboard::Content::IMAGE;
            c.width = w;
            c.height = h;
            const uint32_t* p = image_backend::lock(&data, false).pixels;
            // The pixels are copied into the content, which then no longer depends on the image.
            // The count is widened first, since 70000 by 70000 pixels would overflow 32 bits.
            c.pixels.assign(p, p + uint64_t{w} * h);
            break;
        }
        default: fire(ERR_SCRIPT, "invalid-arg", &data);
    }
    set_logic(&args[0], clipboard::write(c));
}

void register_bodies() {
    routine::register_body("read-clipboard", read);
    routine::register_body("write-clipboard", write);
}

}  // namespace zel::clipboard_routines
