"""The terminal's drawing beside Python, in the same run: a face drawing
10,000 commands (lines, boxes, circles, triangles, text) into a 200x60
screen, and a rich text of 20,000 characters styled by 10,000 ranges.

Zel draws at an offscreen terminal of 200x60, the face redrawn every frame:
its CPU time a frame is that of the run less that of the same run with an
empty draw block. Python rasterises the same commands with the same
integer algorithms (tests/py/support/draw_model.py) and puts the cells into a
curses window at a pty of the same size, timed from the first command to
the refresh.

    python3 bench/draw_bench.py [build/release]
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

from pty_support import read_chunk, spawn

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "py", "support"))
build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
ZEL = os.path.abspath(os.path.join(build, "zel"))
COLS, ROWS = 200, 60
FRAMES = 30


def commands(seed=1, n=10000):
    r = random.Random(seed)

    def p():
        return r.randint(-20, COLS + 20), r.randint(-10, ROWS + 10)
    out = []
    for i in range(n):
        k = i % 5
        if k == 0:
            out.append(("line", p(), p()))
        elif k == 1:
            out.append(("box", p(), p()))
        elif k == 2:
            out.append(("circle", p(), r.randint(1, 15)))
        elif k == 3:
            out.append(("triangle", p(), p(), p()))
        else:
            out.append(("text", p(), "some text here"))
    return out


def zel_block(cmds):
    pt = lambda q: f"{q[0]}x{q[1]}"
    parts = ["pen 255.0.0 fill-pen 0.0.255"]
    for c in cmds:
        if c[0] == "circle":
            parts.append(f"circle {pt(c[1])} {c[2]}")
        elif c[0] == "text":
            parts.append(f'text {pt(c[1])} "{c[2]}"')
        else:
            parts.append(c[0] + " " + " ".join(pt(q) for q in c[1:]))
    return "[" + " ".join(parts) + "]"


ZEL_RUN = """Zel []
system/view/platform/init
block: load %draw.txt
n: 0
win: layout [at 0x0 base 200x60 rate 100 on-time [n: n + 1 gui/redraw if n > FRAMES [unview]]]
win/pane/1/draw: block
rt: make face! [type: 'rich-text text: "" size: 200x60 data: []]
if STYLES [
	random/seed 1
	loop 20000 [append rt/text #"a" + random 25]
	loop 10000 [append rt/data reduce [as-pair random 20000 random 40 'bold 0.255.0]]
	win/pane/1/draw: reduce ['text 0x0 rt]
]
view win
"""


def zel_cpu(block_text, styles):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "draw.txt"), "w") as f:
            f.write(block_text)
        with open(os.path.join(d, "run.zel"), "w") as f:
            f.write(ZEL_RUN.replace("FRAMES", str(FRAMES)).replace("STYLES", "true" if styles else "false"))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        env = dict(os.environ, ZEL_TUI_OFFSCREEN=f"{COLS}x{ROWS}")
        subprocess.run([ZEL, "run.zel"], cwd=d, env=env, check=True, timeout=120)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


CURSES = r"""
import curses, sys, time, random
sys.path.insert(0, %(model)r)
import draw_model as m
m.resize(%(cols)d, %(rows)d - 1)
cmds = %(cmds)r
def main(scr):
    t = time.perf_counter()
    g = m.Grid()
    for c in cmds:
        k = c[0]
        if k == "line":
            m.segment(g, *c[1], *c[2])
        elif k == "box":
            m.box(g, 1, 1, 0, 0, m.W, m.H, *c[1], *c[2])
        elif k == "circle":
            if c[2] > 0:
                m.ellipse_cells(g, 1, 1, c[1][0], c[1][1], 2 * c[2], c[2])
        elif k == "triangle":
            m.triangle(g, 1, 1, [c[1], c[2], c[3]])
        else:
            x, y = c[1]
            for i, ch in enumerate(c[2]):
                if g.inside(x + i, y):
                    g.ch[y][x + i] = ch
    for y in range(m.H):
        for x in range(m.W):
            ch = g.ch[y][x]
            scr.addstr(y, x, " " if ch == "." else ch, curses.A_REVERSE if g.bg[y][x] else 0)
    scr.refresh()
    drawn = time.perf_counter() - t
    t = time.perf_counter()
    rng = random.Random(1)
    text = [chr(97 + rng.randint(0, 24)) for _ in range(20000)]
    cells = [[ch, 0, 0] for ch in text]
    for _ in range(10000):
        start, length = rng.randint(1, 20000) - 1, rng.randint(1, 40)
        for k in range(start, min(start + length, len(cells))):
            cells[k][1] |= 2
            cells[k][2] = 46
    for i in range(min(len(cells), m.W * m.H)):
        scr.addstr(i // m.W, i %% m.W, cells[i][0], curses.A_BOLD if cells[i][1] else 0)
    scr.refresh()
    styled = time.perf_counter() - t
    with open(%(out)r, "w") as f:
        f.write("%%f %%f" %% (drawn, styled))
curses.wrapper(main)
"""


def python_times(cmds):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "times")
        prog = CURSES % {"model": os.path.join(HERE, "..", "tests", "py", "support"), "cols": COLS, "rows": ROWS,
                         "cmds": cmds, "out": out}
        path = os.path.join(d, "curses_draw.py")
        with open(path, "w") as f:
            f.write(prog)
        pid, fd = spawn(["/usr/bin/python3", path], ROWS, COLS)
        said = b""
        while True:
            chunk = read_chunk(fd, answer=None)
            if not chunk:
                break
            said += chunk
        os.waitpid(pid, 0)
        if not os.path.exists(out):
            sys.exit("the Python program failed:\n" + said[-2000:].decode("utf-8", "replace"))
        drawn, styled = map(float, open(out).read().split())
        return drawn, styled


cmds = commands()
empty = zel_cpu("[]", False)
drawn = zel_cpu(zel_block(cmds), False)
styled = zel_cpu("[]", True)
z_draw = (drawn - empty) / FRAMES
z_style = (styled - empty) / FRAMES
p_draw, p_style = python_times(cmds)
print(f"10,000 draw commands into {COLS}x{ROWS}: zel {z_draw * 1000:.2f} ms a frame, "
      f"Python and curses {p_draw * 1000:.1f} ms: {p_draw / z_draw:.0f}x (aim 10x)")
print(f"20,000 characters, 10,000 style ranges: zel {z_style * 1000:.2f} ms a frame, "
      f"Python and curses {p_style * 1000:.1f} ms: {p_style / z_style:.0f}x (aim 10x)")
