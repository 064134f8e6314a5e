// The image codecs' shared libraries (libpng, TurboJPEG, giflib, libtiff)
// are opened with dlopen when a format first needs one, not linked: loaded
// with the interpreter, they and what they pull in (libtiff alone brings
// zstd, lzma, webp, jbig, Lerc and the C++ runtime) took a sixth of every
// script's start-up to map and relocate, though few scripts touch an image.
#pragma once
#include "platform/image/codec.h"

namespace zel::image_codec {

// The file name of the shared library the format needs when it cannot be
// opened; null when it is open (opening it now if need be) or the format
// needs none (BMP).
const char* missing_library(Format format);

}  // namespace zel::image_codec
