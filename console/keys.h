// The keys of a POSIX terminal, decoded from the bytes it sends: UTF-8
// characters, control keys, and the escape sequences of xterm (with its
// modifier parameters), tmux and screen, rxvt and the Linux console.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::console {

enum class KeyKind : uint8_t {
    NONE,  // a sequence that means nothing to the editor (function keys, paste markers)
    CHAR,
    ENTER,
    TAB,
    BACKSPACE,
    DELETE,
    LEFT,
    RIGHT,
    UP,
    DOWN,
    HOME,
    END,
    WORD_LEFT,
    WORD_RIGHT,
    KILL_TO_END,       // Ctrl-K
    KILL_TO_START,     // Ctrl-U
    KILL_WORD_BACK,    // Ctrl-W, Alt-Backspace
    KILL_WORD_FORWARD, // Alt-D, Ctrl-Delete
    CTRL_C,
    CTRL_D,
    ESCAPE,
    CLEAR_SCREEN,      // Ctrl-L
};

struct Key {
    KeyKind kind = KeyKind::NONE;
    uint32_t cp = 0;  // the character of CHAR
};

// Decodes one key from the n bytes at p. Returns the bytes it took, or 0
// when the bytes are the start of a longer sequence that has not all
// arrived (the caller reads more, or, when no more come, calls with
// `complete` set: then a lone ESC is Escape and a cut-off sequence is taken
// as far as it goes). Never reads past p + n. Bytes that are not UTF-8 are
// taken one at a time as U+FFFD.
size_t decode_key(const uint8_t* p, size_t n, bool complete, Key& out);

}  // namespace zel::console
