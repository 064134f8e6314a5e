// The clipboard: text, lists of files and images. With a display and wl-copy/wl-paste
// (Wayland) or xclip (X) installed it is the desktop's clipboard; otherwise a
// clipboard kept inside the process, so that copy and paste within one
// session still work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::clipboard {

struct Content {
    enum Kind { EMPTY, TEXT, FILES, IMAGE } kind = EMPTY;
    std::string text;                 // TEXT: UTF-8
    std::vector<std::string> files;   // FILES: local paths, in order
    // IMAGE: straight BGRA pixels (platform/image/codec.h), rows of width x
    // 4 bytes. The desktop clipboard carries them as image/png.
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// False when the desktop clipboard could not be read.
bool read(Content& out);
// False when the desktop clipboard could not be written.
bool write(const Content& in);

}  // namespace zel::clipboard
