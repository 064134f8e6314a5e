"""The terminal's widgets beside Python's curses, at pseudo-terminals of the
same size in the same run: a window of 500 faces (texts, fields, text
lists, check boxes, group boxes: 20 columns of 25) rendered and written as
one frame, and a burst of 1,000 keys typed into the form's 100 fields, each
with an `on-key` actor that counts its keys and hands the focus to the next
field at the tenth.

Zel runs at a pty: its time a frame is the CPU time of a run that redraws
the form FRAMES times less that of the same run that does not, over
FRAMES. The curses program draws the same form and refreshes it as a whole
(as on a cleared screen), timed from its first addstr to the end of the
refresh. The burst is the time from writing the 1,000 keys to the pty until
the final screen is reached (the last field's ten letters shown).

    python3 bench/widgets_bench.py [build/release]
"""
import os
import resource
import select
import sys
import tempfile
import time

import pty_support
from pty_support import read_chunk

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
ZEL = os.path.abspath(os.path.join(build, "zel"))
COLS, ROWS = 240, 40
COLUMNS, PER_COLUMN, WIDTH = 20, 25, 11
FRAMES = 50
FIELDS = COLUMNS * PER_COLUMN // 5
KEYS_EACH = 10
# Field i gets ten of its letter; the last one "Q", which nothing else
# shows, so that its ten mark the final screen.
LETTERS = [chr(97 + i % 26) for i in range(FIELDS - 1)] + ["Q"]
BURST = "".join(ch * KEYS_EACH for ch in LETTERS).encode()
FINAL = b"Q" * KEYS_EACH


def form():
    """The faces in pane order: (kind, x, y, height, label)."""
    faces = []
    for c in range(COLUMNS):
        y = 0
        for k in range(PER_COLUMN // 5):
            n = c * PER_COLUMN // 5 + k
            for kind, h in (("text", 1), ("field", 1), ("check", 1), ("text-list", 2), ("group-box", 2)):
                faces.append((kind, c * (WIDTH + 1), y, h, n))
                y += h
    return faces


def zel_form():
    out = []
    for kind, x, y, h, n in form():
        at = f"at {x}x{y} {kind} {WIDTH}x{h}"
        if kind == "text":
            out.append(f'{at} "Label {n}"')
        elif kind == "field":
            out.append(f"{at} on-key [count-key face]")
        elif kind == "check":
            out.append(f'{at} "Opt {n}"')
        elif kind == "text-list":
            out.append(f'{at} data ["one" "two" "three"]')
        else:
            out.append(f'{at} "Box {n}"')
    return "\n".join(out)


ZEL_RUN = """Zel []
count-key: func [face /local at] [
	face/extra: 1 + any [face/extra 0]
	if all [face/extra = KEYS_EACH at: find/tail fields face not tail? at] [win/selected: first at]
]
n: 0
win: layout/options [FORM
	at 0x38 base 1x1 rate 100 on-time [n: n + 1 either n > FRAMES [unview] [if FRAMES > 0 [gui/redraw]]]
] [size: COLSx38]
fields: collect [foreach f win/pane [if f/type = 'field [keep f]]]
view win
"""


def spawn(argv, env):
    return pty_support.spawn(argv, ROWS, COLS, env)


def drain(fd, until=None, timeout=60.0):
    """Reads what the child writes, answering cursor queries, until `until`
    says the bytes so far are enough, or the child ends. The bytes and the
    time the last read ended."""
    got = b""
    end = time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if not r:
            continue
        chunk = read_chunk(fd)
        if not chunk:
            break
        got += chunk
        if until and until(got, chunk):
            return got, time.perf_counter()
    return got, time.perf_counter()


def finish(pid, fd):
    drain(fd, timeout=10)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return status


def zel_frames_cpu(d, frames):
    script = os.path.join(d, f"frames{frames}.zel")
    with open(script, "w") as f:
        f.write(ZEL_RUN.replace("FORM", zel_form()).replace("FRAMES", str(frames))
                .replace("KEYS_EACH", str(KEYS_EACH)).replace("COLS", str(COLS)))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    pid, fd = spawn([ZEL, script], dict(os.environ, TERM="xterm-256color"))
    said, _ = drain(fd)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    if status != 0:
        sys.exit("the Zel program failed:\n" + said[-2000:].decode("utf-8", "replace"))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def zel_burst(d):
    script = os.path.join(d, "burst.zel")
    with open(script, "w") as f:
        f.write(ZEL_RUN.replace("FORM", zel_form()).replace("FRAMES", "1000000")
                .replace("KEYS_EACH", str(KEYS_EACH)).replace("COLS", str(COLS))
                .replace("[if FRAMES > 0 [gui/redraw]]", "[]").replace("rate 100 ", ""))
    pid, fd = spawn([ZEL, script], dict(os.environ, TERM="xterm-256color"))
    drain(fd, until=lambda got, chunk: b"Label 99" in got)  # the first frame
    time.sleep(0.3)
    t = time.perf_counter()
    os.write(fd, BURST)
    # The final screen is reached when the frame showing the last field's
    # ten letters has been written to its end (the last row's 20 corners).
    corner = "\u2514".encode()

    def settled(got, chunk):
        at = got.rfind(FINAL)
        return at >= 0 and got.count(corner, at) >= COLUMNS
    said, done = drain(fd, until=settled)
    os.write(fd, b"\x1b")
    finish(pid, fd)
    if FINAL not in said:
        sys.exit("the Zel form never showed the final screen")
    return done - t, shown(said)


def shown(said):
    """The text of the form's rows as a terminal shows them after `said`."""
    import pyte
    screen = pyte.Screen(COLS, ROWS)
    pyte.ByteStream(screen).feed(said)
    return [line.rstrip() for line in screen.display if line.strip()]


CURSES = r"""
import curses, sys, time
ROWS, COLUMNS, PER_COLUMN, WIDTH, KEYS_EACH, FRAMES = %(rows)d, %(columns)d, %(per_column)d, %(width)d, %(keys_each)d, %(frames)d
faces = %(faces)r
fields = [f for f in faces if f[0] == "field"]
texts = {f: "" for f in range(len(fields))}
counts = [0] * len(fields)

def draw(scr):
    for kind, x, y, h, n in faces:
        if kind == "text":
            scr.addstr(y, x, ("Label %%d" %% n).ljust(WIDTH))
        elif kind == "field":
            scr.addstr(y, x, texts[n].ljust(WIDTH))
        elif kind == "check":
            scr.addstr(y, x, ("\u2610 Opt %%d" %% n).ljust(WIDTH))
        elif kind == "text-list":
            scr.addstr(y, x, "one".ljust(WIDTH))
            scr.addstr(y + 1, x, "two".ljust(WIDTH))
        else:
            title = "Box %%d" %% n
            scr.addstr(y, x, "\u250c" + title + "\u2500" * (WIDTH - 2 - len(title)) + "\u2510")
            scr.addstr(y + 1, x, "\u2514" + "\u2500" * (WIDTH - 2) + "\u2518")

def main(scr):
    curses.raw()
    spent = 0.0
    for frame in range(FRAMES):
        t = time.perf_counter()
        scr.erase()
        draw(scr)
        scr.clearok(True)
        scr.refresh()
        spent += time.perf_counter() - t
    with open(%(out)r, "w") as f:
        f.write("%%f" %% (spent / FRAMES))
    scr.addstr(ROWS - 1, 0, "drawn")
    scr.refresh()
    focus = 0
    fx, fy = fields[0][1], fields[0][2]
    scr.move(fy, fx)
    scr.refresh()
    while True:
        k = scr.getch()
        if k == 27:
            break
        target = focus
        counts[target] += 1
        if counts[target] == KEYS_EACH and target + 1 < len(fields):
            focus = target + 1
        if len(texts[target]) < WIDTH:
            texts[target] += chr(k)
            _, x, y, _, _ = fields[target]
            scr.addstr(y, x, texts[target].ljust(WIDTH))
        _, x, y, _, _ = fields[focus]
        scr.move(y, x + len(texts[focus]))
        scr.refresh()

curses.wrapper(main)
"""


def curses_run(d):
    faces = form()
    # The fields are numbered 0..99 in pane order, as the Zel form's.
    numbered, count = [], 0
    for k, x, y, h, n in faces:
        if k == "field":
            numbered.append((k, x, y, h, count))
            count += 1
        else:
            numbered.append((k, x, y, h, n))
    path = os.path.join(d, "curses_form.py")
    with open(path, "w") as f:
        f.write(CURSES % {"columns": COLUMNS, "per_column": PER_COLUMN, "width": WIDTH,
                          "keys_each": KEYS_EACH, "frames": FRAMES, "faces": numbered, "rows": ROWS,
                          "out": os.path.join(d, "frame")})
    pid, fd = spawn(["/usr/bin/python3", path], dict(os.environ, TERM="xterm-256color", ESCDELAY="25"))
    import pyte
    screen = pyte.Screen(COLS, ROWS)
    stream = pyte.ByteStream(screen)
    last = [f for f in numbered if f[0] == "field"][-1]
    said, _ = drain(fd, until=lambda got, chunk: b"drawn" in got)
    time.sleep(0.3)
    said2, _ = drain(fd, until=None, timeout=0.2)
    stream.feed(said + said2)
    t = time.perf_counter()
    os.write(fd, BURST)

    def settled(got, chunk):
        stream.feed(chunk)
        return screen.display[last[2]][last[1]:last[1] + KEYS_EACH] == "Q" * KEYS_EACH
    _, done = drain(fd, until=settled)
    final = [line.rstrip() for line in screen.display if line.strip() and line.strip() != "drawn"]
    os.write(fd, b"\x1b")
    finish(pid, fd)
    with open(os.path.join(d, "frame")) as f:
        return float(f.read()), done - t, final


with tempfile.TemporaryDirectory() as d:
    base = zel_frames_cpu(d, 0)
    many = zel_frames_cpu(d, FRAMES)
    z_frame = (many - base) / FRAMES
    z_burst, z_final = zel_burst(d)
    c_frame, c_burst, c_final = curses_run(d)
print(f"a window of 500 faces at a {COLS}x{ROWS} pty, rendered and written as one frame:")
print(f"  zel {z_frame * 1000:.2f} ms, curses draw plus refresh {c_frame * 1000:.2f} ms: "
      f"{z_frame / c_frame:.2f}x curses's time (aim at most 1.5x)")
print(f"1,000 keys into 100 fields with an on-key actor each, until the final screen:")
print(f"  zel {z_burst * 1000:.1f} ms, curses {c_burst * 1000:.1f} ms: "
      f"{z_burst / c_burst:.2f}x curses's time (aim at most 2x)")
if z_final != c_final:
    print(f"the two final screens differ ({len(z_final)} and {len(c_final)} rows):")
    for a, b in zip(z_final, c_final):
        if a != b:
            print("  zel:    " + a + "\n  curses: " + b)
