// Terminal input: the bytes read from standard input, kept until they form
// keys, mouse reports and the answers to cursor-position queries. A
// sequence cut at the end of one frame's bytes waits for the next frame's;
// nothing waits without bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::view::terminal {

// Event type codes the parser makes (shared with the event! datatype).
namespace event_type {
constexpr uint8_t DOWN = 1, UP = 2, MID_DOWN = 3, MID_UP = 4, ALT_DOWN = 5, ALT_UP = 6;
constexpr uint8_t CLICK = 9, DBL_CLICK = 10, WHEEL = 11, OVER = 12, KEY = 13, KEY_DOWN = 14;
constexpr uint8_t FOCUS = 17, UNFOCUS = 18, SELECT = 25, CHANGE = 26, RESIZE = 30, TIME = 33;
}  // namespace event_type

// Event flag bits (the event! datatype's); bit 0 marks a special key.
namespace event_flag {
constexpr uint32_t SPECIAL_KEY = 0x1;
constexpr uint32_t COMMAND = 0x80000000u, ALT = 0x40000000u, SHIFT = 0x20000000u, CONTROL = 0x10000000u;
constexpr uint32_t AWAY = 0x04000000u, DOWN = 0x02000000u, MID_DOWN = 0x01000000u, ALT_DOWN = 0x00800000u;
constexpr uint32_t AUX_DOWN = 0x00400000u;
}  // namespace event_flag

// Special keys, stored negative with the special-key flag.
namespace key_code {
constexpr int32_t UP = -20, DOWN = -21, RIGHT = -22, LEFT = -23, END = -24, HOME = -25, INSERT = -26;
constexpr int32_t DELETE = -27, PAGE_UP = -28, PAGE_DOWN = -29;
constexpr int32_t F1 = -31;  // F1 .. F12 are -31 .. -42
}  // namespace key_code

// The key word's spelling of a special key code; null for an unknown one.
const char* key_name(int32_t code);

// One parsed event: what the dispatch and the event! value read.
struct InputEvent {
    uint8_t type = 0;
    uint32_t flags = 0;
    int32_t key = 0;  // code point, or a negative special key code
    float x = 0, y = 0;
    double picked = 0;  // the wheel's step
    bool drag = false;  // a move with a button held (or none)
    bool operator==(const InputEvent&) const = default;
};

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void event(const InputEvent& e) = 0;
    // A cursor-position report: 0-based row and column. True when it
    // answers a query the backend made; false makes it an ordinary key
    // sequence (Shift-F3 sends "\033[1;2R").
    virtual bool cursor_report(int32_t row, int32_t column) = 0;
};

class InputParser {
public:
    // A sequence still cut after this many bytes is dropped.
    static constexpr size_t MAX_SEQUENCE = 512;

    InputParser() { bytes_.reserve(100); }

    void append(const uint8_t* p, size_t n);
    // Parses the bytes there; `origin_row` is the console row of the
    // interface's first line (mouse rows are made relative to it).
    void parse(InputSink& sink, int32_t origin_row);
    void reset();

    size_t unread() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    bool appended_ = false;  // bytes came since the last parse
    bool held_string_ = false;  // a DCS or OSC waited from the last frame
    uint32_t resets_ = 0;
    bool released_[3] = {true, true, true};  // each button's own state

    enum class Step { DONE, CUT };
    Step escape(const std::vector<uint8_t>& buf, size_t& pos, InputSink& sink, int32_t origin_row, bool& string_seq);
    Step control_sequence(const std::vector<uint8_t>& buf, size_t& pos, InputSink& sink, int32_t origin_row);
    void mouse(const int32_t* p, bool released, InputSink& sink, int32_t origin_row);
};

}  // namespace zel::view::terminal
