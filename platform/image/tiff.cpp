// TIFF through libtiff: to come.
#include "platform/image/formats.h"

namespace zel::image_codec {

Status decode_tiff(const uint8_t*, size_t, Target&) { return Status::BAD; }
bool encode_tiff(const uint32_t*, uint32_t, uint32_t, std::vector<uint8_t>&) { return false; }

}  // namespace zel::image_codec
