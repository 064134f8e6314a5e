// image!'s form and mold: `make image! [WxH #{RRGGBB...}]`, the colours of
// the pixels from the head, then, when one of them is not opaque, a second
// binary of their transparencies, also from the head (so that the text
// loads back to the same pixels, each with its own transparency).
//
// Unless flat, a binary of more than 30 bytes starts on a new line, breaks
// its lines after every 10 pixels and closes on a line of its own one level
// less indented (the colours' after a last line of fewer than 10 pixels);
// 30 bytes or fewer stay on the line. The transparencies always take lines
// of their own. mold indents by the caller's level plus one, form not at all.
#include <cstdio>
#include <cstring>
#include "runtime/cells.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/image/backend.h"

namespace zel::image {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";
constexpr uint32_t PER_LINE = 10;
constexpr uint64_t INLINE_BYTES = 30;

inline char* hex_byte(char* p, uint32_t byte) {
    p[0] = HEX[(byte >> 4) & 15];
    p[1] = HEX[byte & 15];
    return p + 2;
}

int32_t new_line(Cell* buffer, int32_t level, int32_t part) {
    part = emit::character(buffer, '\n', part);
    return mold::indent(buffer, level < 0 ? 0 : level, part);
}

struct Writer {
    Cell* buffer;
    bool flat;
    bool limited;  // a /part limit was given
    int32_t part;
    int32_t level;

    bool out_of_part() const { return limited && part <= 0; }

    // The pixels [from, from + n) of the image, `unit` bytes each (3: the
    // colours, 1: the transparencies); returns how many were written.
    uint64_t pixels(const Cell* image, uint64_t from, uint64_t n, uint32_t unit, bool lines_between) {
        uint64_t done = 0;
        char line[PER_LINE * 6];
        while (done < n && !out_of_part()) {
            uint64_t k = n - done < PER_LINE ? n - done : PER_LINE;
            // The lock is taken anew for each line: emitting may allocate.
            const uint32_t* px = image_backend::lock(image, false).pixels + from + done;
            char* p = line;
            for (uint64_t i = 0; i < k; ++i) {
                uint32_t v = px[i];
                if (unit == 3) p = hex_byte(hex_byte(hex_byte(p, v >> 16), v >> 8), v);
                else p = hex_byte(p, 255 - (v >> 24));
            }
            part = emit::bytes(buffer, line, static_cast<uint32_t>(p - line), part);
            done += k;
            if (flat || out_of_part()) continue;
            if (k == PER_LINE && (!lines_between || done < n)) part = new_line(buffer, level, part);
        }
        return done;
    }

    void write(const Cell* image, bool only) {
        char size[32];
        std::snprintf(size, sizeof size, "%ux%u", width(image), height(image));
        if (!only) part = emit::literal(buffer, "make image! [", part);
        part = emit::literal(buffer, size, part);
        if (!series::node(image)) {
            part = emit::literal(buffer, " #{}", part);
            if (!only) part = emit::literal(buffer, "]", part);
            return;
        }
        uint64_t count = pixel_count(image), head = series::index(image);
        uint64_t n = head < count ? count - head : 0;
        part = emit::literal(buffer, " #{", part);
        bool long_form = !flat && n * 3 > INLINE_BYTES;
        if (long_form) part = new_line(buffer, level, part);
        uint64_t molded = pixels(image, head, n, 3, !long_form);
        if (long_form && molded % PER_LINE) part = new_line(buffer, level - 1, part);
        part = emit::literal(buffer, "}", part);
        bool transparent = false;
        const uint32_t* px = image_backend::lock(image, false).pixels + head;
        for (uint64_t i = 0; i < molded && !transparent; ++i) transparent = (px[i] >> 24) != 255;
        if (transparent && !out_of_part()) {
            part = emit::literal(buffer, " #{", part);
            if (!flat) part = new_line(buffer, level, part);
            pixels(image, head, n, 1, true);
            if (!flat) part = new_line(buffer, level - 1, part);
            part = emit::literal(buffer, "}", part);
        }
        if (!only) part = emit::literal(buffer, "]", part);
    }
};

}  // namespace

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    Writer w{buffer, false, arg != nullptr, part, 0};
    w.write(value, false);
    return w.part;
}

int32_t mold(Cell* value, Cell* buffer, bool only, bool, bool flat, Cell* arg, int32_t part, int32_t indent) {
    Writer w{buffer, flat, arg != nullptr, part, indent + 1};
    w.write(value, only);
    return w.part;
}

}  // namespace zel::image
