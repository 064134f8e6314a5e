/*
 * Reduces RGB colours to the 256-colour palette and writes the escape sequences that lead from one
 * cell's look to another's. A colour tuple's bytes become a little-endian word, the word becomes
 * the nearer of one cube entry and one grey, and the tagged result is what a cell holds. For a
 * change of look the attribute codes go out before the colour codes, and the tag picks the form of
 * each colour code. Nothing is kept between calls, so the previous cell passed in must be the look
 * the terminal really has.
 */
#include "view/terminal/cells.h"
#include <cstdio>

namespace zel::view::terminal {

namespace {

constexpr uint32_t BASIC_RGB[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The first step is 95 wide and the others 40, which is why cube_level treats low values apart.
constexpr uint32_t CUBE_LEVEL[6] = {0, 95, 135, 175, 215, 255};

// Background and foreground codes of the basic colours.
constexpr const char* BASIC_CODES[18][2] = {
    {"40", "30"},   {"41", "31"},   {"42", "32"},   {"43", "33"},   {"44", "34"},   {"45", "35"},
    {"46", "36"},   {"47", "37"},   {"0", "0"},     {"49", "39"},   {"100", "90"},  {"101", "91"},
    {"102", "92"},  {"103", "93"},  {"104", "94"},  {"105", "95"},  {"106", "96"},  {"107", "97"}};

// The squared distance is enough, as it is only compared; its largest value, 3 * 255 * 255 =
// 195075, fits an int.
uint32_t distance2(uint32_t a, uint32_t b) {
    int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
    int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// The nearest cube step for a channel of 0 to 255: 47 gives 0, 48 and 114 give 1, 115 gives 2 and
// 255 gives 5.
uint32_t cube_level(uint32_t v) { return v < 48 ? 0 : v <= 114 ? 1 : (v - 35) / 40; }

// Digits are found lowest first and appended in reverse; the do loop runs once for 0, so a zero
// channel still writes a digit.
void append_number(std::string& out, uint32_t n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (len) out += digits[--len];
}

// "\033[" code "m" for a colour; `fg` picks the foreground form.
void write_colour(std::string& out, uint32_t value, bool fg) {
    out += "\033[";
    uint32_t tag = value >> 24;
    if (value == colour::DEFAULT) {
        out += fg ? "39" : "49";
    } else if (tag == colour::TAG_BASIC && (value & 0xFFFFFF) < 18) {
        out += BASIC_CODES[value & 0xFFFFFF][fg ? 1 : 0];
    } else if (tag == colour::TAG_PALETTE) {
        out += fg ? "38;5;" : "48;5;";
        append_number(out, value & 0xFF);
    } else if (tag == colour::TAG_RGB) {
        out += fg ? "38;2;" : "48;2;";
        append_number(out, value >> 16 & 0xFF);
        out += ';';
        append_number(out, value >> 8 & 0xFF);
        out += ';';
        append_number(out, value & 0xFF);
    } else {
        out += '0';
    }
    out += 'm';
}

}  // namespace

uint32_t palette_rgb(uint32_t index) {
    index &= 0xFF;
    if (index < 16) return BASIC_RGB[index];
    if (index < 232) {
        uint32_t i = index - 16;
        // Index 208 gives i = 192, so steps 5, 2 and 0, which is 0xFF8700.
        return CUBE_LEVEL[i / 36] << 16 | CUBE_LEVEL[i / 6 % 6] << 8 | CUBE_LEVEL[i % 6];
    }
    uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
}

uint32_t rgb_to_256(uint32_t tuple_word) {
    if ((tuple_word >> 24) == 255) return colour::DEFAULT;
    uint32_t r = tuple_word & 0xFF, g = tuple_word >> 8 & 0xFF, b = tuple_word >> 16 & 0xFF;
    uint32_t cube = 16 + 36 * cube_level(r) + 6 * cube_level(g) + cube_level(b);
    // The average less 3 can be negative for near-black: C's division
    // truncates towards zero there, and so does this one.
    int average = static_cast<int>(r + g + b) / 3;
    // The cap keeps the index within the palette: an average of 255 would otherwise give 25, and
    // so index 257.
    int n = average < 239 ? (average - 3) / 10 : 23;
    uint32_t grey = static_cast<uint32_t>(232 + n);
    uint32_t want = r << 16 | g << 8 | b;
    uint32_t index = distance2(want, palette_rgb(cube)) < distance2(want, palette_rgb(grey)) ? cube : grey;
    return colour::palette(index);
}

uint32_t tuple_to_rgb(const uint8_t* bytes, int count) {
    uint32_t word = 0;
    for (int i = 0; i < count && i < 4; ++i) word |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return count <= 3 ? word & 0xFFFFFF : word;
}

// `was` follows what the terminal has on while codes are appended. From bold to dim, dim goes on
// first, then "22m" for bold ends both, so dim is written a second time.
void write_cell_change(std::string& out, const ScreenCell& prev, const ScreenCell& next) {
    uint32_t was = prev.attrs, want = next.attrs;
    auto step = [&](uint32_t bit, const char* on, const char* off) {
        if ((want & bit) && !(was & bit)) {
            out += on;
            was |= bit;
        } else if (!(want & bit) && (was & bit)) {
            out += off;
            was &= ~bit;
            if (bit == attr::BOLD || bit == attr::DIM) {
                // "22m" ends bold and dim alike: the one that stays is
                // switched on again.
                uint32_t other = bit == attr::BOLD ? attr::DIM : attr::BOLD;
                bool had_other = was & other;
                was &= ~other;
                if (had_other && (want & other)) {
                    out += other == attr::BOLD ? "\033[1m" : "\033[2m";
                    was |= other;
                }
            }
        }
    };
    step(attr::DIM, "\033[2m", "\033[22m");
    step(attr::REVERSE, "\033[7m", "\033[27m");
    step(attr::BOLD, "\033[1m", "\033[22m");
    step(attr::ITALIC, "\033[3m", "\033[23m");
    step(attr::STRIKE, "\033[9m", "\033[29m");
    step(attr::UNDERLINE, "\033[4m", "\033[24m");
    if (prev.fg != next.fg) write_colour(out, next.fg, true);
    if (prev.bg != next.bg) write_colour(out, next.bg, false);
}

}  // namespace zel::view::terminal
