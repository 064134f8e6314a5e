// image!: a width x height raster of pixels with a current position. The
// cell is a series cell: word 1 the head, a 0-based pixel index (pixels are
// numbered row by row, y x width + x); word 2 the image node of the image
// backend (runtime/image/backend.h), or 0 for an empty image; word 3 the
// width in bits 0-15 and the height in bits 16-31.
//
// Colours are tuples r.g.b or r.g.b.t where t is the transparency: a
// pixel of alpha A reads as R.G.B.(255 - A); a 3-byte tuple is opaque. The
// channels `rgb` (3 bytes a pixel), `alpha` (1 byte, the transparency) and
// `argb` (the stored words as they lie in memory: B, G, R, A) always cover
// the whole raster from its first pixel.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::image {

inline uint32_t width(const Cell* c) { return c->w3 & 0xFFFF; }
inline uint32_t height(const Cell* c) { return c->w3 >> 16; }
inline uint64_t pixel_count(const Cell* c) { return uint64_t{width(c)} * height(c); }

// The channels by number.
enum Channel : uint32_t { CHANNEL_ALPHA = 0, CHANNEL_RGB = 1, CHANNEL_ARGB = 2 };

// Makes the cell an image! on the node (0: an empty 0x0 image), head 0.
Cell* make_at(Cell* c, Node node);
// Pushes a new image! of the image scaled to width x height.
Cell* push_resized(const Cell* image, uint32_t width, uint32_t height);
// Frees the image's pixels now (a temporary image drawn and done with).
void delete_(const Cell* image);

// The pixel offset an index (an integer! or a pair!) stands for, counted
// from 1 (base 1) or from 0 (base 0), clamped to 0 .. width x height; sets
// *off_raster, when given, where the index lies off the raster.
int64_t pixel_offset(const Cell* image, const Cell* index, int32_t base, bool* off_raster);
// The pixel at an offset as a 4-byte tuple, or none off the raster.
Cell* pixel_tuple(const Cell* image, int64_t offset, Cell* out);
// Sets the first n words of the block to the pixels from the image's head
// on (none past the tail): foreach over an image.
void set_many(const Cell* words, const Cell* image, int32_t n);

// The channel of every pixel as a new binary in `out`.
Cell* extract_channel(const Cell* image, Channel channel, Cell* out);
// Sets a channel from a binary!, a tuple! or an integer!; returns the value.
Cell* set_channel(Cell* image, Cell* value, Channel channel);

// The actions of their own files.
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* copy(Cell* value, Cell* result, Cell* part, bool deep, Cell* types);
Cell* poke(Cell* series, int32_t index, Cell* value, Cell* index_cell);

void init();

// The codecs' entries. Whether the binary's bytes from its head begin with
// an image signature.
bool known_format(const Cell* bin);
// The image the binary holds, or none when no signature starts it; bytes
// that do not decode raise bad-media.
Cell* decode_binary(const Cell* bin, Cell* out);
// The image a file holds; a file that does not decode raises cannot-open.
Cell* decode_file(const Cell* file, Cell* out);
// A binary through decode_binary, anything else as a file.
Cell* decode(const Cell* data, Cell* out);
// A binary! of the image in the format (platform/image/codec.h's codes);
// an image with a dimension 0, or one the encoder refuses, raises
// bad-media.
Cell* encode(const Cell* image, int format, Cell* out);

}  // namespace zel::image
