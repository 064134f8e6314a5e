#include "console/line_layout.h"
#include "runtime/text/unicode.h"

namespace zel::console {

namespace {

constexpr uint32_t ESC = 0x1B;
constexpr uint32_t TAB_WIDTH = 4;

void append_utf8(std::string& s, uint32_t cp) {
    uint8_t bytes[4];
    int n = unicode::encode_utf8_bounded(cp > unicode::MAX_CODE_POINT ? 0xFFFD : cp, bytes, 4);
    s.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

struct Walker {
    Layout& out;
    uint32_t columns;
    Position at{};

    void place(std::string bytes, uint32_t width) {
        if (width > 0 && at.col + width > columns && at.col > 0) {
            ++at.row;
            at.col = 0;
        }
        out.glyphs.push_back(Glyph{at.row, at.col, width, std::move(bytes)});
        at.col += width;
    }

    // Returns the index of the first glyph the character made (or the
    // glyph count when it made none).
    size_t character(const Text& text, size_t& i, bool hidden) {
        size_t first = out.glyphs.size();
        uint32_t cp = text[i];
        std::string bytes;
        if (hidden) {
            place("*", 1);
        } else if (cp == '\t') {
            for (uint32_t k = 0; k < TAB_WIDTH; ++k) place(" ", 1);
        } else if (cp == ESC) {
            // The whole sequence is written as it is and takes no room.
            append_utf8(bytes, cp);
            if (i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == '(')) {
                append_utf8(bytes, text[++i]);
                while (i + 1 < text.size() && ((text[i + 1] >= '0' && text[i + 1] <= '9') || text[i + 1] == ';'))
                    append_utf8(bytes, text[++i]);
                if (i + 1 < text.size()) append_utf8(bytes, text[++i]);
            }
            place(std::move(bytes), 0);
        } else if (cp < 0x20 || cp == 0x7F) {
            bytes = "^";
            bytes += static_cast<char>(cp == 0x7F ? '?' : cp + 0x40);
            place(std::move(bytes), 2);
        } else {
            uint32_t w = display_width(cp);
            append_utf8(bytes, cp);
            if (w == 0 && !out.glyphs.empty()) {
                out.glyphs.back().bytes += bytes;  // a combining mark rides on the glyph before it
                return first;
            }
            place(std::move(bytes), w == 0 ? 1 : w);
        }
        return first;
    }
};

}  // namespace

uint32_t display_width(uint32_t cp) {
    if (cp >= 0x1F300 && cp <= 0x1F5FF) return 2;  // pictographs that terminals draw wide
    int w = unicode::char_width(cp);
    return w < 0 ? 1 : static_cast<uint32_t>(w);
}

Layout lay_out(const Text& prompt, const Text& line, size_t cursor, bool hidden, uint32_t columns) {
    Layout out;
    Walker walk{out, columns < 2 ? 2 : columns};
    for (size_t i = 0; i < prompt.size(); ++i) walk.character(prompt, i, false);
    bool cursor_set = false;
    for (size_t i = 0; i < line.size(); ++i) {
        size_t before = i;
        size_t first = walk.character(line, i, hidden);
        if (before == cursor && first < out.glyphs.size()) {
            out.cursor = Position{out.glyphs[first].row, out.glyphs[first].col};
            cursor_set = true;
        }
        // Before a combining mark, which has no glyph of its own, the cursor
        // shows where the next character begins.
        if (before == cursor && first == out.glyphs.size() && !cursor_set) cursor = i + 1;
    }
    out.end = walk.at;
    if (!cursor_set) {
        out.cursor = walk.at;
        if (out.cursor.col >= walk.columns) out.cursor = Position{out.cursor.row + 1, 0};
    }
    return out;
}

}  // namespace zel::console
