// The LZW compression of a GIF image's pixel indices, our own: giflib's
// compressor took half the time of encoding a large image. giflib still
// decodes.
#pragma once
#include <cstdint>
#include <vector>

namespace zel::image_codec {

// Appends a GIF table-based image data block: the LZW minimum code size
// (2 to 8), the codes of the n indices in sub-blocks of at most 255 bytes,
// and the empty sub-block that ends them. Every index must be below
// 1 << min_code_size.
void write_gif_lzw(const uint8_t* indices, uint64_t n, int min_code_size, std::vector<uint8_t>& out);

}  // namespace zel::image_codec
