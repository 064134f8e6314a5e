// image!'s codec entries: signatures, decoding bytes and files, encoding.
#include "platform/image/codec.h"
#include "runtime/cells.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/memory/guards.h"
#include "runtime/image/backend.h"

namespace zel::image {

bool known_format(const Cell* bin) {
    return image_codec::sniff(binary::rs_head(bin), binary::rs_length(bin)) != image_codec::NONE;
}

Cell* decode_binary(const Cell* bin, Cell* out) {
    // Tested before any decoding, so unrecognised bytes quietly give none, while bytes with a
    // signature that then fail to decode raise an error.
    if (!known_format(bin)) return set_none(out);
    // Decoded in place: the pin keeps the bytes where they are while
    // making the image's node may collect.
    Pin pin(bin);
    Node node = image_backend::load_binary(binary::rs_head(bin), binary::rs_length(bin));
    if (!node) fire(ERR_ACCESS, "bad-media");
    return make_at(out, node);
}

Cell* decode_file(const Cell* file, Cell* out) {
    Node node = image_backend::load_file(file);
    if (!node) fire(ERR_ACCESS, "cannot-open", file);
    return make_at(out, node);
}

Cell* decode(const Cell* data, Cell* out) {
    // The dispatch works on a local copy, so `data` and `out` may be the same cell.
    Cell value = *data;
    if (cell::type(&value) == TYPE_BINARY) return decode_binary(&value, out);
    // Neither a binary! nor a file!: refused with the same error as a file that does not decode,
    // naming the value.
    if (cell::type(&value) != TYPE_FILE) fire(ERR_ACCESS, "cannot-open", &value);
    return decode_file(&value, out);
}

Cell* encode(const Cell* image, int format, Cell* out) {
    Cell img = *image;
    // Checked before the backend is asked, since an empty image has node 0 and so no pixels to
    // encode; a 0x5 raster is refused too.
    if (width(&img) == 0 || height(&img) == 0 || !series::node(&img)) fire(ERR_ACCESS, "bad-media");
    if (!image_backend::encode(&img, out, format)) fire(ERR_ACCESS, "bad-media");
    return out;
}

}  // namespace zel::image
