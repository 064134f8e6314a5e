#include "console/keys.h"
#include "runtime/text/unicode.h"

namespace zel::console {

namespace {

constexpr uint8_t ESC = 0x1B;

Key key(KeyKind kind, uint32_t cp = 0) { return Key{kind, cp}; }

KeyKind control_key(uint8_t c) {
    switch (c) {
        case 1: return KeyKind::HOME;      // Ctrl-A
        case 2: return KeyKind::LEFT;      // Ctrl-B
        case 3: return KeyKind::CTRL_C;
        case 4: return KeyKind::CTRL_D;
        case 5: return KeyKind::END;       // Ctrl-E
        case 6: return KeyKind::RIGHT;     // Ctrl-F
        case 8: return KeyKind::BACKSPACE;
        case 9: return KeyKind::TAB;
        case 10:
        case 13: return KeyKind::ENTER;
        case 11: return KeyKind::KILL_TO_END;
        case 12: return KeyKind::CLEAR_SCREEN;
        case 14: return KeyKind::DOWN;     // Ctrl-N
        case 16: return KeyKind::UP;       // Ctrl-P
        case 21: return KeyKind::KILL_TO_START;
        case 23: return KeyKind::KILL_WORD_BACK;
        case 127: return KeyKind::BACKSPACE;
        default: return KeyKind::NONE;
    }
}

// A modifier parameter of xterm (1 plus the sum of 1 Shift, 2 Alt, 4 Ctrl)
// that turns a horizontal move into a word move: Alt or Ctrl, with or
// without Shift.
bool word_modifier(uint32_t m) { return m >= 3 && m <= 8; }

// The final letter of a CSI or SS3 sequence, with its modifier.
KeyKind letter_key(uint8_t final, uint32_t modifier) {
    switch (final) {
        case 'A': return KeyKind::UP;
        case 'B': return KeyKind::DOWN;
        case 'C': return word_modifier(modifier) ? KeyKind::WORD_RIGHT : KeyKind::RIGHT;
        case 'D': return word_modifier(modifier) ? KeyKind::WORD_LEFT : KeyKind::LEFT;
        case 'H': return KeyKind::HOME;
        case 'F': return KeyKind::END;
        // rxvt: Ctrl with the arrows (ESC O a ... d).
        case 'a': return KeyKind::UP;
        case 'b': return KeyKind::DOWN;
        case 'c': return KeyKind::WORD_RIGHT;
        case 'd': return KeyKind::WORD_LEFT;
        case 'M': return KeyKind::ENTER;  // keypad Enter in application mode
        default: return KeyKind::NONE;
    }
}

// ESC [ number ~ (with an optional ;modifier): the editing keys of the
// VT220 family; 1 and 7 are Home, 4 and 8 End in their several forms.
KeyKind tilde_key(uint32_t number, uint32_t modifier) {
    switch (number) {
        case 1:
        case 7: return KeyKind::HOME;
        case 3: return word_modifier(modifier) ? KeyKind::KILL_WORD_FORWARD : KeyKind::DELETE;
        case 4:
        case 8: return KeyKind::END;
        default: return KeyKind::NONE;  // Insert, Page Up/Down, function keys, paste markers
    }
}

// ESC [ ...: parameters (digits and ";", at most two numbers kept), then a
// final byte in 40h-7Eh. The Linux console's function keys are ESC [ [ x.
size_t decode_csi(const uint8_t* p, size_t n, bool complete, Key& out) {
    size_t i = 2;
    if (i < n && p[i] == '[') {  // Linux console F1-F5
        if (i + 1 >= n) return complete ? (out = key(KeyKind::NONE), n) : 0;
        out = key(KeyKind::NONE);
        return i + 2;
    }
    uint32_t params[2] = {0, 0};
    int count = 0;
    for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (count < 2 && params[count] < 100000) params[count] = params[count] * 10 + (c - '0');
        } else if (c == ';') {
            ++count;
        } else if (c >= 0x20 && c <= 0x3F) {
            // other parameter and intermediate bytes ("?", ">", space) are skipped
        } else {
            break;
        }
    }
    if (i >= n) {
        if (!complete) return 0;
        out = key(KeyKind::NONE);
        return n;
    }
    uint8_t final = p[i];
    uint32_t modifier = count >= 1 ? params[1] : 0;
    if (final == '~') out = key(tilde_key(params[0], modifier));
    else out = key(letter_key(final, modifier == 0 && params[0] > 1 ? params[0] : modifier));
    return i + 1;
}

}  // namespace

size_t decode_key(const uint8_t* p, size_t n, bool complete, Key& out) {
    if (n == 0) return 0;
    uint8_t c = p[0];
    if (c != ESC) {
        if (c < 0x20 || c == 0x7F) {
            out = key(control_key(c));
            // CR LF from a terminal that sends both is one Enter.
            return c == '\r' && n > 1 && p[1] == '\n' ? 2 : 1;
        }
        if (c < 0x80) {
            out = key(KeyKind::CHAR, c);
            return 1;
        }
        uint32_t cp = 0;
        const uint8_t* next = unicode::fast_decode_utf8_char(p, p + n, &cp);
        if (cp == unicode::UTF8_INVALID) {
            // Cut off by the read: wait for the rest, unless nothing more comes.
            if (!complete && static_cast<size_t>(unicode::utf8_length(c)) > n) return 0;
            out = key(KeyKind::CHAR, 0xFFFD);
            return 1;
        }
        out = key(KeyKind::CHAR, cp);
        return static_cast<size_t>(next - p);
    }
    if (n == 1) {
        if (!complete) return 0;
        out = key(KeyKind::ESCAPE);
        return 1;
    }
    uint8_t c1 = p[1];
    if (c1 == '[') return decode_csi(p, n, complete, out);
    if (c1 == 'O') {  // SS3: application cursor keys, keypad
        if (n < 3) return complete ? (out = key(KeyKind::NONE), n) : 0;
        out = key(letter_key(p[2], 0));
        return 3;
    }
    // Alt with a key: ESC then the key.
    switch (c1) {
        case 'b': out = key(KeyKind::WORD_LEFT); return 2;
        case 'f': out = key(KeyKind::WORD_RIGHT); return 2;
        case 'd': out = key(KeyKind::KILL_WORD_FORWARD); return 2;
        case 0x7F:
        case 8: out = key(KeyKind::KILL_WORD_BACK); return 2;
        case ESC: out = key(KeyKind::ESCAPE); return 1;  // the first of two Escapes
        default: break;
    }
    // Alt with any other character arrives in the same read: a key the
    // editor has no use for, never an Escape that would drop the entry.
    if (c1 >= 0x20 && c1 < 0x7F) {
        out = key(KeyKind::NONE);
        return 2;
    }
    out = key(KeyKind::ESCAPE);  // Escape, then a control key on its own
    return 1;
}

}  // namespace zel::console
