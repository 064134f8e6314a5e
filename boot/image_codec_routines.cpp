// The image codec objects' encode and decode: one encoder a format, one
// decoder for all (the bytes' signature chooses).
#include "boot/image_codec_routines.h"
#include "platform/image/codec.h"
#include "runtime/datatypes/image.h"

namespace zel::image_codec_routines {

namespace {

template <int FORMAT>
void encode(Cell* args, int) {
    Cell image = args[0];
    image::encode(&image, FORMAT, &args[0]);
}

void decode(Cell* args, int) {
    Cell data = args[0];
    image::decode(&data, &args[0]);
}

}  // namespace

const routine_table::Entry table[] = {
    {"image-decode", decode},
    {"png-encode", encode<image_codec::PNG>},
    {"jpeg-encode", encode<image_codec::JPEG>},
    {"bmp-encode", encode<image_codec::BMP>},
    {"gif-encode", encode<image_codec::GIF>},
    {"tiff-encode", encode<image_codec::TIFF>},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::image_codec_routines
