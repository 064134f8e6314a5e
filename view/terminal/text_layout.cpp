/*
 * Places characters into the grid cell by cell and measures texts by the same character widths.
 * Both layout calls wrap their input in a source, either a string whose colour sequences are read
 * on the way or ready-made cells, and one shared template does the line breaks, wrapping and
 * clipping. Rectangles are cut to the grid before a cell is touched, because the buffer's `at`
 * makes no range check.
 */
#include "view/terminal/text_layout.h"
#include <algorithm>
#include "runtime/text/unicode.h"

namespace zel::view::terminal {

namespace {

// The attribute each of the codes 1-9 sets (and 21-29 clear).
constexpr uint32_t SGR_ATTR[10] = {0, attr::BOLD, attr::DIM, attr::ITALIC, attr::UNDERLINE, attr::BLINK, 0,
                                   attr::REVERSE, attr::CONCEALED, attr::STRIKE};

struct Item {
    uint32_t ch = 0;
    uint32_t fg = 0, bg = 0, attrs = 0;
    bool own_bg = false;  // a styled cell: its background replaces the filled one
};

// A string's characters, its colour sequences read on the way when the
// style asks for it.
class StringSource {
public:
    StringSource(std::u32string_view text, const TextStyle& style)
        : text_(text), sgr_(style.flags & render_flag::SGR), base_fg_(style.fg), fg_(style.fg) {}

    bool next(Item& it) {
        while (pos_ < text_.size()) {
            uint32_t c = text_[pos_];
            if (c == 0x1B && sgr_) {
                sequence();
                continue;
            }
            ++pos_;
            it = Item{c, fg_, 0, attrs_, false};
            return true;
        }
        return false;
    }

private:
    std::u32string_view text_;
    size_t pos_ = 0;
    bool sgr_;
    uint32_t base_fg_, fg_, attrs_ = 0;

    // At an ESC: reads "[" params letter; a byte that is not part of one
    // ends it and is read as text.
    void sequence() {
        ++pos_;
        if (pos_ >= text_.size() || text_[pos_] != '[') return;
        ++pos_;
        int32_t params[3];
        int n = 0;
        int32_t current = 0;
        while (pos_ < text_.size()) {
            uint32_t c = text_[pos_];
            if (c >= '0' && c <= '9') {
                // The cap keeps a long run of digits from overflowing: ten times 1 << 20 plus a
                // digit still fits in 32 bits.
                current = std::min<int32_t>(current * 10 + static_cast<int32_t>(c - '0'), 1 << 20);
                ++pos_;
            } else if (c == ';') {
                params[n++] = current;
                current = 0;
                // Going back to 0 at the third semicolon leaves room for the number stored at the
                // final letter. 38;5;196 just fits; 1;2;3;4 applies only the 4.
                if (n == 3) n = 0;  // more than three: collected afresh
                ++pos_;
            } else {
                if (c == 'm') {
                    params[n++] = current;
                    apply(params, n);
                } else if (std::u32string_view(U"ABCDHfJKsu").find(static_cast<char32_t>(c)) == std::u32string_view::npos) {
                    // pos_ stays on this character, so it comes out as text while the ESC, the
                    // bracket and the numbers before it are gone. The letters listed above are
                    // swallowed without effect.
                    return;  // not a sequence's end: drawn
                }
                ++pos_;
                return;
            }
        }
    }

    void apply(const int32_t* p, int n) {
        for (int i = 0; i < n; ++i) {
            int32_t v = p[i];
            if (v == 0) {
                fg_ = base_fg_;
                attrs_ = 0;
            } else if (v >= 1 && v <= 9) {
                attrs_ |= SGR_ATTR[v];
            } else if (v >= 21 && v <= 29) {
                attrs_ &= ~SGR_ATTR[v - 20];
            } else if (v >= 30 && v <= 37) {
                fg_ = colour::basic(static_cast<uint32_t>(v - 30));
            } else if (v == 39) {
                fg_ = colour::basic(9);
            } else if (v >= 90 && v <= 97) {
                // Bright colours sit after index 9, which code 39 uses: 90 becomes 10 and 97
                // becomes 17.
                fg_ = colour::basic(static_cast<uint32_t>(v - 80));
            } else if ((v == 38 || v == 48) && i + 2 < n && p[i + 1] == 5) {
                if (v == 38) fg_ = colour::palette(static_cast<uint32_t>(p[i + 2]));
                // Steps over the 5 and the palette index, for 48 as well; otherwise the 5 would be
                // read as blink.
                i += 2;
            }
            // Background codes are read and leave a string's cells as filled.
        }
    }
};

class CellSource {
public:
    CellSource(const ScreenCell* cells, size_t count) : cells_(cells), count_(count) {}
    bool next(Item& it) {
        if (pos_ >= count_) return false;
        const ScreenCell& c = cells_[pos_++];
        it = Item{c.ch, c.fg, c.bg, c.attrs & ~attr::CONTINUATION, true};
        return true;
    }

private:
    const ScreenCell* cells_;
    size_t count_;
    size_t pos_ = 0;
};

template <class Source>
void lay(ScreenBuffer& buf, Source& src, int32_t x, int32_t y, const ClipRect& within, const TextStyle& style) {
    // Only the clip is cut to the grid. Lines still start at x, even when x lies left of the clip,
    // so scrolled text keeps its columns.
    ClipRect clip = intersect(within, screen_rect(buf));
    if (clip.empty()) return;
    bool wrap = style.align & align::WRAP;
    uint32_t extra = style.flags & render_flag::ATTR_BITS;
    int32_t col = x, row = y;
    Item it;
    auto new_line = [&] {
        ++row;
        col = x;
    };
    while (row < clip.y2 && src.next(it)) {
        if (it.ch == '\n') {
            new_line();
            continue;
        }
        int32_t w = char_width(it.ch);
        if (w == 0) continue;  // a combining mark has no cell of its own
        if (col + w > clip.x2) {
            if (!wrap) {
                // The rest of the line is cut; its sequences still count.
                while (src.next(it) && it.ch != '\n') {
                }
                new_line();
                continue;
            }
            // A new line helps only when something already stands on this one; at column x the
            // character would meet the same limit again.
            if (col > x) {
                new_line();
                if (row >= clip.y2) break;
            }
            if (col + w > clip.x2) {  // wider than the whole line
                // The character is not drawn but its columns count, so the next one finds the line
                // full and wraps. In a one-column clip, a wide character uses up a row this way.
                col += w;
                continue;
            }
        }
        // Characters above or left of the clip are walked without being stored. A wide one that
        // starts left of the edge is left out whole.
        if (row >= clip.y1 && col >= clip.x1) {
            ScreenCell& c = buf.at(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
            uint32_t bg = it.own_bg ? it.bg : c.bg;
            c = ScreenCell{it.ch, bg, it.fg, it.attrs | extra};
            for (int32_t k = 1; k < w; ++k) {
                ScreenCell& r = buf.at(static_cast<uint32_t>(col + k), static_cast<uint32_t>(row));
                r = ScreenCell{0, it.own_bg ? it.bg : r.bg, it.fg, it.attrs | extra | attr::CONTINUATION};
            }
        }
        col += w;
    }
}

}  // namespace

// Rectangles that do not meet give x2 <= x1 or y2 <= y1, which empty() reports and which makes
// loops over the result run zero times.
ClipRect intersect(const ClipRect& a, const ClipRect& b) {
    return ClipRect{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

ClipRect screen_rect(const ScreenBuffer& buf) {
    return ClipRect{0, 0, static_cast<int32_t>(buf.width), static_cast<int32_t>(buf.height)};
}

int char_width(uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return 1;  // drawn as a cell of its own
    int w = unicode::char_width(cp);
    return w < 0 ? 1 : w > 2 ? 2 : w;
}

void layout_text(ScreenBuffer& buf, std::u32string_view text, int32_t x, int32_t y, const ClipRect& clip,
                 const TextStyle& style) {
    StringSource src(text, style);
    lay(buf, src, x, y, clip, style);
}

void layout_cells(ScreenBuffer& buf, const ScreenCell* cells, size_t count, int32_t x, int32_t y,
                  const ClipRect& clip, const TextStyle& style) {
    CellSource src(cells, count);
    lay(buf, src, x, y, clip, style);
}

// Breaks lines at line feeds and before a character that would pass the width. "abcde" at width 2
// gives width 2 and 3 lines; an empty text has width 0 and 1 line.
TextSize measure_text(std::u32string_view text, int32_t wrap_width) {
    TextSize size{0, 1};
    int32_t w = 0;
    for (uint32_t c : text) {
        if (c == '\n') {
            ++size.lines;
            w = 0;
            continue;
        }
        int32_t cw = char_width(c);
        w += cw;
        if (wrap_width > 0 && w > wrap_width) {
            if (w == cw) break;  // a character wider than a line: no line would hold it
            ++size.lines;
            w = cw;
        }
        size.width = std::max(size.width, w);
    }
    return size;
}

void fill_rect(ScreenBuffer& buf, const ClipRect& r, uint32_t bg) {
    ClipRect c = intersect(r, screen_rect(buf));
    for (int32_t y = c.y1; y < c.y2; ++y)
        for (int32_t x = c.x1; x < c.x2; ++x) {
            ScreenCell& cell = buf.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            cell.ch = ' ';
            cell.bg = bg;
            // A space still marked as the right half of a wide character would be skipped when the
            // frame is encoded.
            cell.attrs &= ~attr::CONTINUATION;
        }
}

int put_clipped(ScreenBuffer& buf, int32_t x, int32_t y, uint32_t ch, uint32_t fg, uint32_t bg, uint32_t attrs,
                const ClipRect& clip) {
    ClipRect c = intersect(clip, screen_rect(buf));
    // A combining mark counts as one column here, as in ScreenBuffer::put, whereas lay passes over
    // it.
    int32_t w = std::max(1, char_width(ch));
    if (y < c.y1 || y >= c.y2 || x < c.x1 || x + w > c.x2) return 0;
    return buf.put(static_cast<uint32_t>(x), static_cast<uint32_t>(y), ch, fg, bg, attrs);
}

}  // namespace zel::view::terminal
