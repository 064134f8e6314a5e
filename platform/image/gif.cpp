// GIF through giflib: to come.
#include "platform/image/formats.h"

namespace zel::image_codec {

Status decode_gif(const uint8_t*, size_t, Target&) { return Status::BAD; }
bool encode_gif(const uint32_t*, uint32_t, uint32_t, std::vector<uint8_t>&) { return false; }

}  // namespace zel::image_codec
