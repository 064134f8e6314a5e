"""The terminal backend's frames and input at a pseudo-terminal and on a
pipe (tests/py/terminal/test_terminal_in_tmux.py runs it in a real terminal).

tests/progs/tui_prog shows a small interface (see its header) until "q".
pexpect runs it at a pty of a set size, answers its cursor-position queries
as a terminal would, and reads the frame bytes exactly; pyte renders the
bytes into cells to check what a terminal shows.
"""
import os
import random
import re
import subprocess
import sys
import time

import pexpect
import pyte

from check_support import check, finish

BUILD = sys.argv[1]
PROG = os.path.join(BUILD, "tests", "tui_prog")
QUERY = b"\x1b[6n"


class Term:
    """tui_prog at a pty; every cursor query answered with `row`."""

    def __init__(self, scenario, rows=24, cols=80, row=5):
        self.p = pexpect.spawn(PROG, [scenario], dimensions=(rows, cols), timeout=5)
        self.p.delaybeforesend = None
        self.row = row
        self.out = b""
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        # The shell's line before the program: the interface starts lower.
        self.stream.feed(b"\r\n" * (row - 1))

    def read(self, seconds=2.0):
        """What the program writes until it has been quiet a while (or for
        `seconds` at most), queries answered."""
        got = b""
        end = time.time() + seconds
        quiet = None
        while time.time() < end and (quiet is None or time.time() < quiet):
            try:
                chunk = self.p.read_nonblocking(65536, timeout=0.02)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                break
            got += chunk
            quiet = time.time() + 0.25
            for _ in range(chunk.count(QUERY)):
                self.p.send(b"\x1b[%d;1R" % self.row)
        self.out += got
        self.stream.feed(got)
        return got

    def send(self, data, seconds=2.0):
        self.p.send(data)
        return self.read(seconds)

    def quit(self):
        got = self.send(b"q")
        self.p.expect(pexpect.EOF)
        self.stream.feed(self.p.before or b"")
        return got + (self.p.before or b"")

    def line(self, y):
        return self.screen.display[y].rstrip()


def frames_inline_one_line():
    t = Term("inline1")
    first = t.read()
    check("inline: started then the query", first.startswith(b"started\r\n\x1b[6n"), repr(first[:40]))
    frame = b"\x1b[?25l\r\x1b[0J\x1b[44mstatus 0\x1b[49m" + b" " * 12
    check("inline: one-line frame bytes", first.endswith(frame), repr(first))
    printed = t.send(b"p")
    # Erased from its own line, the text, the query; then the frame below.
    check("inline: print erases the one-line interface",
          printed.startswith(b"\r\x1b[0Jprinted 1\r\n\x1b[6n"), repr(printed))
    check("inline: redrawn after printing", printed.endswith(b"\r\x1b[0J\x1b[44mstatus 1\x1b[49m" + b" " * 12),
          repr(printed))
    t.send(b"p")
    rest = t.quit()
    check("inline: the cursor ends below the interface", rest.endswith(b"\r\n\x1b[?25hdone\r\n"), repr(rest))
    lines = [t.line(y) for y in range(4, 9)]
    check("inline: the screen a terminal shows", lines == ["started", "printed 1", "printed 2", "status 2", "done"],
          lines)


def frames_inline_five_lines():
    t = Term("inline5")
    t.read()
    check("five lines: caret on the first row",
          (t.screen.cursor.x, t.screen.cursor.y) == (4, 5), (t.screen.cursor.x, t.screen.cursor.y))
    printed = t.send(b"p")
    check("five lines: erased from the first line", printed.startswith(b"\r\x1b[0Jprinted 1"), repr(printed))
    frame = t.read(0.3)
    second = printed + frame
    check("five lines: the caret tail", second.endswith(b"row 5" + b" " * 15 + b"\r\x1b[4A\x1b[4C"), repr(second[-40:]))
    t.quit()
    lines = [t.line(y) for y in range(4, 12)]
    check("five lines: printed above, the prompt below",
          lines == ["started", "printed 1", "row 1", "row 2", "row 3", "row 4", "row 5", "done"], lines)


def frames_grid():
    t = Term("grid", row=3)
    t.read()
    s = t.screen
    y0 = 3
    check("grid: text", [t.line(y0), t.line(y0 + 1), t.line(y0 + 2)] == ["red 中文 rgb", "name: [      ]", "pw **"],
          [t.line(y0 + i) for i in range(3)])
    red = s.buffer[y0][0]
    check("grid: bold red", red.bold and red.fg == "red", red)
    wide = s.buffer[y0][4]
    check("grid: palette 21 on yellow", wide.fg == "0000ff" and wide.bg == "brown", wide)
    rgb = s.buffer[y0][9]
    check("grid: direct colour, underline, italic", rgb.fg == "ff8000" and rgb.underscore and rgb.italics, rgb)
    check("grid: reverse cell", s.buffer[y0 + 1][7].reverse and not s.buffer[y0 + 1][8].reverse)
    check("grid: nothing runs on", not s.buffer[y0][12].bold and s.buffer[y0][3].fg == "default")
    check("grid: caret", (s.cursor.x, s.cursor.y) == (7, y0 + 1), (s.cursor.x, s.cursor.y))
    check("grid: cursor shown", not s.cursor.hidden)
    t.quit()


def frames_full_screen():
    t = Term("full", rows=10, cols=30)
    first = t.read()
    check("full: alternate screen", b"\x1b[?1049h\x1b[2J" in first and b"\x1b[6n" not in first, repr(first[:60]))
    check("full: frame from home", b"\x1b[H\x1b[92mfull screen" in first, repr(first[:80]))
    check("full: bottom row", t.line(9) == "bottom", t.line(9))
    rest = t.quit()
    check("full: alternate screen left", b"\x1b[?1049l" in rest, repr(rest))


def echo_events():
    t = Term("echo", row=3)
    first = t.read()
    check("echo: mouse modes on", b"\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h" in first, repr(first[:80]))
    cases = [
        (b"\x1b[A", "event 13 key -20 up flags 00000001 at 0,0 picked 0"),
        (b"\x1b[3;5~", "event 13 key -27 delete flags 00000001 at 0,0 picked 0"),
        (b"\x1bOQ", "event 13 key -32 F2 flags 00000001 at 0,0 picked 0"),
        (b"\x7f", "event 13 key 127 flags 00000000 at 0,0 picked 0"),
        ("é".encode(), "event 13 key 233 flags 00000000 at 0,0 picked 0"),
        (b"\x1b[<0;10;5M", "event 1 key 0 flags 00000000 at 9,2 picked 0"),
        (b"\x1b[<32;11;5M", "event 12 key 0 flags 02000000 at 10,2 drag picked 0"),
        (b"\x1b[<0;11;5m", "event 2 key 0 flags 00000000 at 10,2 picked 0"),
        (b"\x1b[<64;1;3M", "event 11 key 0 flags 00000000 at 0,0 picked 1"),
        (b"\x1b[1;2R", None),  # Shift-F3: no key, and the origin stays
        (b"\x1b[<0;1;3M", "event 1 key 0 flags 00000000 at 0,0 picked 0"),
    ]
    got = t.send(b"".join(keys for keys, _ in cases), 1.0).decode("utf-8", "replace")
    lines = re.findall(r"event [^\r\n]*", got)
    want = [w for _, w in cases if w]
    check("echo: keys and mouse reports", lines == want, "\n".join(lines))
    t.quit()


def not_a_terminal():
    for scenario in ("inline1", "full", "echo"):
        r = subprocess.run([PROG, scenario], stdin=subprocess.PIPE, capture_output=True, timeout=5)
        check(f"pipe: {scenario} writes no frame", r.stdout == b"started\ndone\n", r.stdout)


def rgb_oracle():
    """The 256-colour conversion beside a transcription of its steps."""
    levels = [0, 95, 135, 175, 215, 255]
    basic = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
             (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
             (255, 0, 255), (0, 255, 255), (255, 255, 255)]

    def entry(i):
        if i < 16:
            return basic[i]
        if i < 232:
            i -= 16
            return (levels[i // 36], levels[i // 6 % 6], levels[i % 6])
        g = 8 + 10 * (i - 232)
        return (g, g, g)

    def level(v):
        return 0 if v < 48 else 1 if v <= 114 else (v - 35) // 40

    def to256(r, g, b):
        cube = 16 + 36 * level(r) + 6 * level(g) + level(b)
        avg = (r + g + b) // 3
        n = int((avg - 3) / 10) if avg < 239 else 23  # C truncates towards zero
        grey = 232 + n

        def d(i):
            e = entry(i)
            return (r - e[0]) ** 2 + (g - e[1]) ** 2 + (b - e[2]) ** 2
        return cube if d(cube) < d(grey) else grey

    rng = random.Random(55)
    colours = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(100000)]
    colours += [(0, 0, 0), (1, 1, 1), (5, 5, 5), (255, 255, 255), (238, 238, 238), (239, 239, 239)]
    text = "".join(f"{r} {g} {b}\n" for r, g, b in colours)
    r = subprocess.run([PROG, "rgb"], input=text, capture_output=True, text=True, timeout=20)
    got = r.stdout.split()
    want = [str(to256(*c)) for c in colours]
    bad = [(c, g, w) for c, g, w in zip(colours, got, want) if g != w]
    check("rgb-to-256 beside its steps", len(got) == len(want) and not bad, bad[:5])


def offscreen_mode():
    env = dict(os.environ, ZEL_TUI_OFFSCREEN="12x3")
    r = subprocess.run([PROG, "offscreen"], capture_output=True, text=True, timeout=5, env=env)
    check("offscreen: cells dumped", r.stdout == "status 3    \n0-7,0 attrs=0 fg=00000000 bg=01000004\n",
          r.stdout)


frames_inline_one_line()
frames_inline_five_lines()
frames_grid()
frames_full_screen()
echo_events()
not_a_terminal()
rgb_oracle()
offscreen_mode()
finish()
