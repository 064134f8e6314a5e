// The desktop clipboard through its command-line tools, or one of our own.
// A list of files travels as a text/uri-list (file:// URIs, one a line).
#include "platform/clipboard.h"
#include <cctype>
#include <cstdlib>
#include <string_view>
#include "platform/process.h"

namespace zel::clipboard {

namespace {

Content own;  // the clipboard of a process with no desktop one

enum class Desktop { NONE, WAYLAND, X };

Desktop desktop() {
    if (std::getenv("WAYLAND_DISPLAY") && process::installed("wl-copy") && process::installed("wl-paste")) return Desktop::WAYLAND;
    if (std::getenv("DISPLAY") && process::installed("xclip")) return Desktop::X;
    return Desktop::NONE;
}


// Runs a clipboard tool with the given input; its output comes back.
bool tool(const std::string& command, const std::string& input, std::string* output) {
    process::Launch l;
    l.command = command;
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
    bool files = c.kind == Content::FILES;
    if (d == Desktop::WAYLAND) return files ? "wl-copy --type text/uri-list" : "wl-copy";
    return files ? "xclip -selection clipboard -i -t text/uri-list" : "xclip -selection clipboard -i";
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
    if (in.kind == Content::FILES) {
        data.clear();
        for (const std::string& f : in.files) data += to_uri(f) + "\r\n";
    }
    return tool(write_command(d, in), data, nullptr);
}

}  // namespace zel::clipboard
