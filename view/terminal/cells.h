// The character cell of the terminal screen, its colour values and attribute
// bits, and the escape sequences that move the terminal from the look of one
// cell to the look of the next.
#pragma once
#include <cstdint>
#include <string>

namespace zel::view::terminal {

struct ScreenCell {
    uint32_t ch = 0;  // code point; 0 is an empty cell, written as a space
    uint32_t bg = 0;  // colour values
    uint32_t fg = 0;
    uint32_t attrs = 0;
};

// Colour values: a kind tag in bits 24-31, the colour in bits 0-23.
namespace colour {
constexpr uint32_t DEFAULT = 0;
constexpr uint32_t TAG_BASIC = 1, TAG_PALETTE = 2, TAG_RGB = 4;
// 0-7 normal colours, 9 the default colour, 10-17 bright colours.
constexpr uint32_t basic(uint32_t index) { return TAG_BASIC << 24 | index; }
constexpr uint32_t palette(uint32_t index) { return TAG_PALETTE << 24 | (index & 0xFF); }
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return TAG_RGB << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
}  // namespace colour

namespace attr {
constexpr uint32_t BLINK = 0x1;  // kept, never written
constexpr uint32_t BOLD = 0x2;
constexpr uint32_t DIM = 0x4;
constexpr uint32_t REVERSE = 0x8;
constexpr uint32_t UNDERLINE = 0x10;
constexpr uint32_t STRIKE = 0x40;
constexpr uint32_t ITALIC = 0x100;
constexpr uint32_t CONCEALED = 0x200;     // kept, never written
constexpr uint32_t CONTINUATION = 0x400;  // covered by the wide character on its left
constexpr uint32_t MASKED = 0x800;        // written as "*"
}  // namespace attr

// The standard 256-colour palette as 0xRRGGBB.
uint32_t palette_rgb(uint32_t index);

// A colour tuple's word (R in bits 0-7, G 8-15, B 16-23, transparency in
// 24-31) as the nearest palette colour value; fully transparent is the
// default colour.
uint32_t rgb_to_256(uint32_t tuple_word);

// A tuple's bytes as a little-endian word; a three-byte tuple gives 24 bits.
uint32_t tuple_to_rgb(const uint8_t* bytes, int count);

// Appends what turns the look of `prev` into the look of `next`: only the
// attributes and colours that differ.
void write_cell_change(std::string& out, const ScreenCell& prev, const ScreenCell& next);

}  // namespace zel::view::terminal
