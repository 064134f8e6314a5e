// The desktop clipboard through its command-line tools, or one of our own.
// A list of files travels as a text/uri-list (file:// URIs, one a line).
#include "platform/clipboard.h"
#include <cctype>
#include <cstdlib>
#include <string_view>
#include "platform/image/codec.h"
#include "platform/process.h"

namespace zel::clipboard {

namespace {

Content own;  // the clipboard of a process with no desktop one

enum class Desktop { NONE, WAYLAND, X };

// Asked anew for each read and write. Wayland needs both of its tools: with wl-copy alone and
// DISPLAY set, an installed xclip is used instead.
Desktop desktop() {
    if (std::getenv("WAYLAND_DISPLAY") && process::installed("wl-copy") && process::installed("wl-paste")) return Desktop::WAYLAND;
    if (std::getenv("DISPLAY") && process::installed("xclip")) return Desktop::X;
    return Desktop::NONE;
}


// Runs a clipboard tool with the given input; its output comes back.
bool tool(const std::string& command, const std::string& input, std::string* output) {
    process::Launch l;
    l.command = command;
    // The redirection from /dev/null in write_command needs a shell.
    l.shell = true;
    if (!input.empty() || !output) {
        l.input.kind = process::Stream::DATA;
        l.input.bytes.assign(input.begin(), input.end());
    }
    if (output) l.output.kind = process::Stream::CAPTURE;
    l.wait = true;
    if (process::run(l) != 0) return false;
    if (output) output->assign(l.output.bytes.begin(), l.output.bytes.end());
    return true;
}

std::string read_command(Desktop d, bool files) {
    if (d == Desktop::WAYLAND) return files ? "wl-paste --no-newline --type text/uri-list" : "wl-paste --no-newline";
    return files ? "xclip -selection clipboard -o -t text/uri-list" : "xclip -selection clipboard -o";
}

std::string write_command(Desktop d, const Content& c) {
    if (c.kind == Content::EMPTY) return d == Desktop::WAYLAND ? "wl-copy --clear" : "xclip -selection clipboard -i < /dev/null";
    // A null type means plain text: the tool is then run without a type option and applies its own
    // default.
    const char* type = c.kind == Content::FILES ? "text/uri-list" : c.kind == Content::IMAGE ? "image/png" : nullptr;
    if (d == Desktop::WAYLAND) return type ? std::string("wl-copy --type ") + type : "wl-copy";
    return type ? std::string("xclip -selection clipboard -i -t ") + type : "xclip -selection clipboard -i";
}

std::string types_command(Desktop d) {
    return d == Desktop::WAYLAND ? "wl-paste --list-types" : "xclip -selection clipboard -o -t TARGETS";
}

// The type goes into the shell line unquoted, so it must be a plain fixed name like the four that
// read_image passes.
std::string type_command(Desktop d, const std::string& type) {
    return d == Desktop::WAYLAND ? "wl-paste --type " + type : "xclip -selection clipboard -o -t " + type;
}

// Lets the decoder write straight into a Content: allocate sizes the pixel vector and hands out
// its storage, which stays valid until the vector is resized or reassigned. The width is widened
// first, so the product is formed in 64 bits and 65536 x 65536 does not wrap to 0.
struct PixelTarget : image_codec::Target {
    Content* c;
    explicit PixelTarget(Content* to) : c(to) {}
    uint32_t* allocate(uint32_t width, uint32_t height) override {
        c->width = width;
        c->height = height;
        c->pixels.assign(uint64_t{width} * height, 0);
        return c->pixels.data();
    }
};

// The first image type the clipboard offers, in the order PNG, JPEG, GIF,
// BMP, decoded; false when none is offered or it does not decode.
bool read_image(Desktop d, const std::string& types, Content& out) {
    for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
        if (types.find(type) == std::string::npos) continue;
        std::string bytes;
        // The first offered type decides: if it cannot be fetched or decoded, later ones are not
        // tried. The image is built in a local, so out is untouched on failure and read can go on
        // to text.
        if (!tool(type_command(d, type), "", &bytes)) return false;
        Content c;
        c.kind = Content::IMAGE;
        PixelTarget target(&c);
        auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (image_codec::decode(data, bytes.size(), target) != image_codec::Status::OK) return false;
        out = std::move(c);
        return true;
    }
    return false;
}

// An empty list counts as text, so read falls through to the plain text command. STRING also
// matches UTF8_STRING, and a picture offered with text/html beside it is taken as text.
bool offers_text(const std::string& types) {
    return types.empty() || types.find("text/") != std::string::npos || types.find("STRING") != std::string::npos;
}

// A path as a file:// URI: bytes outside the unreserved set and "/" are
// percent-escaped, so names with blanks or line ends survive.
std::string to_uri(const std::string& path) {
    static const char* HEX = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || std::string_view("/-._~").find(static_cast<char>(ch)) != std::string_view::npos) {
            uri += static_cast<char>(ch);
        } else {
            // The high and the low four bits each pick a digit: a blank, 0x20, becomes %20. ch is
            // unsigned, so bytes from 0x80 up still give an index of 0 to 15.
            uri += '%';
            uri += HEX[ch >> 4];
            uri += HEX[ch & 15];
        }
    }
    return uri;
}

std::string from_uri(const std::string& uri) {
    std::string path;
    for (size_t i = 7; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

}  // namespace

// With a desktop clipboard, tries files, then an image, then text. An image is read only when no
// text type is offered, and if each step fails, out stays EMPTY from the reset below.
bool read(Content& out) {
    Desktop d = desktop();
    if (d == Desktop::NONE) {
        out = own;
        return true;
    }
    out = Content{};
    std::string text;
    if (tool(read_command(d, true), "", &text) && text.rfind("file://", 0) == 0) {
        out.kind = Content::FILES;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("file://", 0) == 0) out.files.push_back(from_uri(line));
        }
        return true;
    }
    std::string types;
    if (tool(types_command(d), "", &types) && !offers_text(types) && read_image(d, types, out)) return true;
    if (!tool(read_command(d, false), "", &text)) return true;  // nothing usable
    out.kind = text.empty() ? Content::EMPTY : Content::TEXT;
    out.text = text;
    return true;
}

bool write(const Content& in) {
    Desktop d = desktop();
    if (d == Desktop::NONE) {
        own = in;
        return true;
    }
    std::string data = in.text;
    if (in.kind == Content::IMAGE) {
        std::vector<uint8_t> png;
        // The desktop tools get a picture as PNG bytes; data carries them by length, so zero bytes
        // among them are kept.
        if (!image_codec::encode(image_codec::PNG, in.pixels.data(), in.width, in.height, png)) return false;
        data.assign(png.begin(), png.end());
    }
    if (in.kind == Content::FILES) {
        data.clear();
        for (const std::string& f : in.files) data += to_uri(f) + "\r\n";
    }
    return tool(write_command(d, in), data, nullptr);
}

}  // namespace zel::clipboard
