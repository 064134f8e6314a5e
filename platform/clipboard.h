// The clipboard: text and lists of files. With a display and wl-copy/wl-paste
// (Wayland) or xclip (X) installed it is the desktop's clipboard; otherwise a
// clipboard kept inside the process, so that copy and paste within one
// session still work.
#pragma once
#include <string>
#include <vector>

namespace zel::clipboard {

struct Content {
    enum Kind { EMPTY, TEXT, FILES } kind = EMPTY;
    std::string text;                 // TEXT: UTF-8
    std::vector<std::string> files;   // FILES: local paths, in order
};

// False when the desktop clipboard could not be read.
bool read(Content& out);
// False when the desktop clipboard could not be written.
bool write(const Content& in);

}  // namespace zel::clipboard
