#include "view/terminal/input.h"
#include "runtime/text/unicode.h"

namespace zel::view::terminal {

namespace {

constexpr uint8_t ESC = 27;
constexpr int32_t MAX_NUMBER = 99999;  // CSI numbers saturate here

const char* const KEY_NAMES[] = {"up",    "down", "right", "left",    "end",     "home",
                                 "insert", "delete", "page-up", "page-down", nullptr, "F1",
                                 "F2",    "F3",   "F4",    "F5",      "F6",      "F7",
                                 "F8",    "F9",   "F10",   "F11",     "F12"};

void send_key(InputSink& sink, int32_t key, uint32_t flags = 0) {
    InputEvent e;
    e.type = event_type::KEY;
    e.key = key;
    e.flags = flags | (key < 0 ? event_flag::SPECIAL_KEY : 0);
    sink.event(e);
}

int32_t tilde_key(int32_t n) {
    switch (n) {
        case 3: return key_code::DELETE;
        case 5: return key_code::PAGE_UP;
        case 6: return key_code::PAGE_DOWN;
        case 15: return key_code::F1 - 4;
        case 17: return key_code::F1 - 5;
        case 18: return key_code::F1 - 6;
        case 19: return key_code::F1 - 7;
        case 20: return key_code::F1 - 8;
        case 21: return key_code::F1 - 9;
        case 23: return key_code::F1 - 10;
        case 24: return key_code::F1 - 11;
        default: return 0;
    }
}

// The text from "[" to the final byte as a key; nothing for others.
void decode_csi_key(const uint8_t* text, size_t n, InputSink& sink) {
    uint8_t final = text[n - 1];
    if (final == '~') {
        int32_t number = 0;
        for (size_t i = 1; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            number = number >= MAX_NUMBER ? MAX_NUMBER : number * 10 + (text[i] - '0');
        if (int32_t key = tilde_key(number)) send_key(sink, key);
        return;
    }
    if (n != 2) return;  // a letter key with parameters ("[1;5A") gives nothing
    switch (final) {
        case 'A': send_key(sink, key_code::UP); break;
        case 'B': send_key(sink, key_code::DOWN); break;
        case 'C': send_key(sink, key_code::RIGHT); break;
        case 'D': send_key(sink, key_code::LEFT); break;
        case 'F': send_key(sink, key_code::END); break;
        case 'H': send_key(sink, key_code::HOME); break;
        case 'Z': send_key(sink, '\t', event_flag::SHIFT); break;
        default: break;
    }
}

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

const char* key_name(int32_t code) {
    int32_t i = -code - 20;
    if (i < 0 || i >= static_cast<int32_t>(sizeof KEY_NAMES / sizeof KEY_NAMES[0])) return nullptr;
    return KEY_NAMES[i];
}

void InputParser::append(const uint8_t* p, size_t n) {
    if (n == 0) return;
    bytes_.insert(bytes_.end(), p, p + n);
    appended_ = true;
}

void InputParser::reset() {
    bytes_.clear();
    ++resets_;
    appended_ = false;
    held_string_ = false;
}

void InputParser::parse(InputSink& sink, int32_t origin_row) {
    // The bytes are taken out while they are parsed: an event's handling
    // may run a loop of its own (a modal window), which reads and parses
    // the bytes that come meanwhile, or resets the input; either way these
    // bytes are never seen twice.
    std::vector<uint8_t> buf;
    buf.swap(bytes_);
    uint32_t epoch = resets_;
    bool fresh = appended_;
    appended_ = false;
    size_t len = buf.size(), pos = 0;
    bool cut = false, string_seq = false;
    size_t start = 0;
    while (pos < len) {
        if (resets_ != epoch) break;
        start = pos;
        uint8_t b = buf[pos];
        if (b == ESC) {
            if (pos + 1 >= len) {
                // Escape pressed, or the start of a sequence whose rest is
                // on its way: it waits one frame, then it is the Escape key.
                if (fresh) {
                    cut = true;
                    break;
                }
                send_key(sink, ESC);
                ++pos;
            } else if (buf[pos + 1] == ESC) {
                send_key(sink, ESC);  // Escape, then whatever the next ESC starts
                ++pos;
            } else if (escape(buf, pos, sink, origin_row, string_seq) == Step::CUT) {
                cut = true;
                break;
            }
        } else if (b < 32 || b == 127) {
            if (b) send_key(sink, b == 8 ? 127 : b == 10 ? 13 : b);
            ++pos;
        } else {
            const uint8_t* p = buf.data() + pos;
            const uint8_t* end = buf.data() + len;
            uint32_t cp = 0;
            const uint8_t* next = unicode::decode_utf8_sequence(p, end, &cp);
            if (cp == unicode::UTF8_INVALID) {
                int need = unicode::utf8_length(b);
                bool prefix = need > 1 && end - p < need;
                for (const uint8_t* q = p + 1; prefix && q < end; ++q) prefix = continuation(*q);
                if (prefix) {
                    cut = true;
                    break;
                }
                cp = 0xFFFD;  // not UTF-8: one replacement, never a stall
                if (next <= p) next = p + 1;
            }
            pos = static_cast<size_t>(next - buf.data());
            send_key(sink, static_cast<int32_t>(cp));
        }
    }
    bool held_string = false;
    if (resets_ != epoch) {
        held_string_ = false;
        return;
    }
    if (cut) {
        // A string sequence already held over from the last frame and still
        // unended is dropped, as is any sequence grown past the bound.
        if ((string_seq && held_string_ && start == 0) || len - start > MAX_SEQUENCE) {
            start = len;
        } else {
            held_string = string_seq;
        }
        // The cut sequence goes before what came meanwhile.
        bytes_.insert(bytes_.begin(), buf.begin() + static_cast<std::ptrdiff_t>(start), buf.end());
    } else if (bytes_.empty()) {
        buf.clear();
        buf.swap(bytes_);  // its room is kept
    }
    held_string_ = held_string;
}

InputParser::Step InputParser::escape(const std::vector<uint8_t>& buf, size_t& pos, InputSink& sink, int32_t origin_row, bool& string_seq) {
    size_t len = buf.size();
    uint8_t c = buf[pos + 1];
    if (c == 'P' || c == ']') {
        // A device control string or an operating-system command: skipped
        // to its ST (ESC "\"), or to BEL for a command.
        string_seq = true;
        for (size_t i = pos + 2; i < len; ++i) {
            if (c == ']' && buf[i] == 7) {
                pos = i + 1;
                return Step::DONE;
            }
            if (buf[i] == ESC && i + 1 < len && buf[i + 1] == '\\') {
                pos = i + 2;
                return Step::DONE;
            }
        }
        return Step::CUT;
    }
    if (c == '[') return control_sequence(buf, pos, sink, origin_row);
    if (c == 'O') {
        if (pos + 2 >= len) return Step::CUT;
        uint8_t k = buf[pos + 2];
        if (k >= 'P' && k <= 'S') send_key(sink, key_code::F1 - (k - 'P'));
        pos += 3;
        return Step::DONE;
    }
    pos += 2;  // ESC and one other byte (Alt with a key) give nothing
    return Step::DONE;
}

InputParser::Step InputParser::control_sequence(const std::vector<uint8_t>& buf, size_t& pos, InputSink& sink, int32_t origin_row) {
    size_t len = buf.size();
    int32_t params[4] = {0, 0, 0, 0};
    int count = 0;
    int32_t number = 0;
    for (size_t i = pos + 2; i < len; ++i) {
        uint8_t b = buf[i];
        if (b == ESC) {  // abandoned: the ESC starts the next item
            pos = i;
            return Step::DONE;
        }
        if (b >= '0' && b <= '9') {
            number = number >= MAX_NUMBER / 10 ? MAX_NUMBER : number * 10 + (b - '0');
        } else if (b == ';') {
            if (count < 4) params[count++] = number;
            number = 0;
        } else if (b >= 0x40 && b <= 0x7E && b != '[') {
            if (count < 4) params[count++] = number;
            if ((b == 'M' || b == 'm') && count == 3) {
                mouse(params, b == 'm', sink, origin_row);
            } else if (b == 'R' && count == 2 && sink.cursor_report(params[0] - 1, params[1] - 1)) {
            } else {
                decode_csi_key(buf.data() + pos + 1, i - pos, sink);
            }
            pos = i + 1;
            return Step::DONE;
        }
    }
    return Step::CUT;
}

void InputParser::mouse(const int32_t* p, bool released, InputSink& sink, int32_t origin_row) {
    int32_t b = p[0];
    InputEvent e;
    e.x = static_cast<float>(p[1] - 1);
    e.y = static_cast<float>(p[2] - origin_row - 1);
    if (b & 4) e.flags |= event_flag::SHIFT;
    if (b & 8) e.flags |= event_flag::ALT;
    if (b & 16) e.flags |= event_flag::CONTROL;
    int button = (b & 3) + ((b & 64) >> 4);
    if (button <= 2) {
        if (released_[button] != released) {
            released_[button] = released;
            e.type = static_cast<uint8_t>(event_type::DOWN + 2 * button + (released ? 1 : 0));
        } else {
            e.type = event_type::OVER;
            e.flags |= event_flag::DOWN;
            e.drag = true;
        }
    } else if (button == 3) {
        e.type = event_type::OVER;  // no button held
        e.drag = true;
    } else if (button == 4 || button == 5) {
        e.type = event_type::WHEEL;
        e.picked = button == 4 ? 1 : -1;
    } else {
        return;  // the horizontal wheel
    }
    sink.event(e);
}

}  // namespace zel::view::terminal
