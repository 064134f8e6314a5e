"""Draw blocks of faces shown at an offscreen terminal (ZEL_TUI_OFFSCREEN):
the cells each command leaves, read from the grid dump (characters, then
the colours and attributes of each run of cells)."""
import os
import subprocess
import sys
import tempfile

from check_support import check, finish, script_writer

BUILD = sys.argv[1]
# Each run walks the whole library at every collection: under stress they
# collect at every 50th safe point.
ENV = dict(os.environ)
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 50))
ZEL = os.path.join(BUILD, "zel")
COLS, ROWS = 40, 14
RED, GREEN, BLUE = 0x020000C4, 0x0200002E, 0x02000015  # palette 196, 46, 21
BG = 0x020000F4  # the window's grey


def parse(dump):
    lines = dump.split("\n")
    rows = lines[:ROWS]
    cells = {}
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            cells[(x, y)] = [ch, 0, 0, 0]
    for run in lines[ROWS:]:
        if not run:
            continue
        span, attrs, fg, bg = run.split(" ")
        xs, y = span.split(",")
        x0, x1 = map(int, xs.split("-"))
        for x in range(x0, x1 + 1):
            c = cells.setdefault((x, int(y)), [" ", 0, 0, 0])
            c[1], c[2], c[3] = int(fg[3:], 16), int(bg[3:], 16), int(attrs[6:], 16)
    return cells


def show(script, faces, before="", after=""):
    """The cells after the window of `faces` (VID) was drawn, and what was
    printed."""
    path = script("s.zel", f"""Zel []
system/view/platform/init
{before}
n: 0
win: layout [at 0x0 {faces} rate 100 on-time [d: gui/offscreen-dump n: n + 1 if n > 1 [unview]]]
{after}
view win
print "--dump--"
prin d
""")
    env = dict(ENV, ZEL_TUI_OFFSCREEN=f"{COLS}x{ROWS}")
    p = subprocess.run([ZEL, path], capture_output=True, text=True, env=env, timeout=20)
    out = p.stdout
    said, _, dump = out.partition("--dump--\n")
    return parse(dump), said, p.returncode


def row(cells, y, x0, x1):
    return "".join(cells[(x, y)][0] for x in range(x0, x1))


def shapes(script):
    cells, _, code = show(script, "base 40x14 draw [pen 255.0.0 line 0x0 3x1 line 36x13 50x13]")
    marked = {xy for xy, c in cells.items() if c[0] == "█"}
    check("line 0x0-3x1 and a line leaving the screen", marked == {(0, 0), (1, 0), (2, 1), (3, 1)} |
          {(x, 13) for x in range(36, 40)}, sorted(marked))
    check("segments in the pen colour", all(cells[xy][1] == RED for xy in marked))
    cells, _, _ = show(script, "base 40x14 draw [pen 255.0.0 fill-pen 0.0.255 box 0x0 4x2]")
    check("box 0x0-4x2: a 5x3 frame", [row(cells, y, 0, 5) for y in range(3)] == ["┌───┐", "│   │", "└───┘"],
          [row(cells, y, 0, 5) for y in range(3)])
    check("box: border in the pen colour, inside on the fill colour",
          cells[(0, 0)][1] == RED and cells[(2, 1)][2] == BLUE and cells[(0, 0)][2] == BLUE)
    cells, _, _ = show(script, "base 40x14 draw [pen off fill-pen 0.0.255 box 0x0 4x2 box -9x0 -2x3]")
    check("pen off: only the fill", [row(cells, y, 0, 6) for y in range(3)] == ["      "] * 3 and
          all(cells[(x, y)][2] == BLUE for x in range(5) for y in range(3)) and cells[(5, 0)][2] == BG)
    cells, _, _ = show(script, "base 40x14 draw [pen 255.0.0 circle 15x6 3]")
    marked = {xy for xy, c in cells.items() if c[0] == "█"}
    check("circle of radius 3 spans 13 columns and 7 rows",
          (len({x for x, _ in marked}), len({y for _, y in marked})) == (13, 7), sorted(marked))
    # The ellipse's fill stays on the screen even when the shape does not.
    cells, _, code = show(script, "base 40x14 draw [fill-pen 255.0.0 circle 2x2 5 fill-pen 0.255.0 ellipse 30x8 20x12]")
    check("a filled circle over the screen's edge", code == 0 and cells[(0, 2)][2] == RED, (code, cells[(0, 2)]))
    check("a filled ellipse past the screen's corner", cells[(39, 13)][2] == GREEN, cells[(39, 13)])
    cells, _, _ = show(script, "base 40x14 draw [pen 0.0.255 fill-pen 0.255.0 triangle 2x0 10x8 0x8]")
    check("a filled triangle: spaces on the fill colour inside, blocks on its edges",
          cells[(4, 5)][2] == GREEN and cells[(2, 0)][0] == "█" and cells[(2, 0)][1] == BLUE and cells[(5, 8)][0] == "█")


def text(script):
    cells, _, _ = show(script, "base 40x14 draw [pen 255.0.0 text 2x1 {hi}]")
    check("text in the pen colour, at face coordinates",
          row(cells, 1, 2, 4) == "hi" and cells[(2, 1)][1] == RED, (row(cells, 1, 0, 6), cells[(2, 1)]))
    cells, _, _ = show(script, "base 40x14 draw [font f pen 255.0.0 text 0x0 {ab}]",
                       before="f: make font! [color: 0.255.0]")
    check("text after a coloured font and a later pen: the font's colour",
          row(cells, 0, 0, 2) == "ab" and cells[(0, 0)][1] == GREEN, cells[(0, 0)])


def catch_flag(script):
    cells, said, code = show(script, "base 40x7 draw [pen 255.0.0 line 0x0 3x0 bogus 1 line 0x2 3x2] "
                                     "at 0x7 base 40x7 draw [pen 0.0.255 line 0x9 3x9]")
    check("a bad block: its report printed, the run goes on",
          code == 0 and "DRAW - invalid input at:" in said and "bogus 1" in said, (code, said))
    check("a bad block: what came before it drawn, nothing after",
          cells[(0, 0)][0] == "█" and cells[(0, 2)][0] != "█", (cells[(0, 0)], cells[(0, 2)]))
    check("the next face still drawn", cells[(0, 9)][0] == "█" and cells[(0, 9)][1] == BLUE, cells[(0, 9)])
    cells, said, code = show(script, "base 40x7 draw [bogus] at 0x7 base 40x7 draw [pen 0.0.255 line 0x9 3x9]",
                             before="system/view/silent?: true")
    check("silent: no report, the next face drawn", "DRAW" not in said and cells[(0, 9)][0] == "█", said)


# A face's draw block given after the layout, to hold the rich-text face
# itself.
RT = "win/pane/1/draw: compose [text 0x0 (rt)]"


def rich_text(script):
    # Each case: the face's text and data, and the attributes wanted on its
    # cells from the first (2 bold, 10 underline, 40 strike, 100 italic).
    cases = [
        ("a range past the end", "abcd", "[3x10 bold]", [0, 0, 2, 2]),
        ("bold before any range", "abcd", "[bold 2x1 italic]", [0, 0x100, 0, 0]),
        ("a start before the text", "abcd", "[0x3 bold]", [2, 2, 0, 0]),
        ("a start far before the text", "abcd", "[-4x6 underline]", [0x10, 0, 0, 0]),
        ("a range wholly before the text", "abcd", "[-4x2 bold 1x1 strike]", [0x40, 0, 0, 0]),
        ("underline and strike with colour and style", "abcd", "[1x2 underline 255.0.0 'dash strike 3x1 bold]",
         [0x50, 0x50, 2, 0]),
        ("the shift after a character above U+FFFF", "a\U0001F600bcd", "[3x1 bold]", [0, 0, 0, 2, 0]),
    ]
    for name, txt, data, want in cases:
        cells, said, code = show(script, "base 40x14", after=RT,
                                 before=f'rt: make face! [type: \'rich-text text: "{txt}" data: {data}]')
        x, got = 0, []
        for ch in txt:
            got.append(cells[(x, 0)][3])
            x += 2 if ord(ch) > 0xFFFF else 1
        check(f"rich text: {name}", got == want and code == 0, (got, said))
    cells, said, _ = show(script, "base 40x14", after=RT,
                          before="rt: make face! [type: 'rich-text text: \"abcd\" data: [1x2 255.0.0 backdrop 0.0.255]]")
    check("rich text: colour and backdrop", cells[(0, 0)][1] == RED and cells[(1, 0)][2] == BLUE and
          cells[(2, 0)][1] != RED, [cells[(x, 0)] for x in range(3)])
    cells, said, _ = show(script, "base 40x14", after=RT,
                          before="rt: make face! [type: 'rich-text text: \"abcd\" data: [1x2 bogus]]")
    check("rich text: a bad style reported", "DRAW - invalid input at:" in said and "bogus" in said, said)


with tempfile.TemporaryDirectory() as folder:
    script = script_writer(folder)
    shapes(script)
    text(script)
    catch_flag(script)
    rich_text(script)
finish()
