"""Shapes drawn in character cells against a transcription of the integer
algorithms they follow: Bresenham segments, scanline triangles, the
incremental integer ellipse (circles twice as wide as tall) and boxes with
box-drawing borders clipped to a face's area. Random shapes reach past
every edge of the screen: the cells must match, and nothing may be written
outside (the sanitized build would stop on it).

tests/progs/draw_prog draws each shape on a fresh screen and prints its
cells as marks: "." untouched, "#" a block, "f" a fill space, "F" a block on
the fill colour, box-drawing characters as they are.
"""
import os
import random
import subprocess
import sys

from check_support import check, finish

BUILD = sys.argv[1]
PROG = os.path.join(BUILD, "tests", "draw_prog")
W, H = 40, 20
MAX_RADIUS = 1 << 16


class Grid:
    def __init__(self):
        self.ch = [["."] * W for _ in range(H)]
        self.bg = [[False] * W for _ in range(H)]

    def inside(self, x, y):
        return 0 <= x < W and 0 <= y < H

    def plot(self, x, y):
        self.ch[y][x] = "#"

    def fill(self, x0, x1, y):
        if not 0 <= y < H:
            return
        for x in range(max(x0, 0), min(x1, W - 1) + 1):
            self.ch[y][x] = " "
            self.bg[y][x] = True

    def marks(self):
        out = []
        for y in range(H):
            for x in range(W):
                c, b = self.ch[y][x], self.bg[y][x]
                out.append({"#": "F" if b else "#", " ": "f"}.get(c, c))
        return "".join(out)


def segment(g, x0, y0, x1, y1):
    dx, sx = abs(x1 - x0), 1 if x0 < x1 else -1
    dy, sy = -abs(y1 - y0), 1 if y0 < y1 else -1
    err = dx + dy
    while True:
        if not g.inside(x0, y0):
            return
        g.plot(x0, y0)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            if x0 == x1:
                return
            err += dy
            x0 += sx
        if e2 <= dx:
            if y0 == y1:
                return
            err += dx
            y0 += sy


def triangle(g, pen, fill, pts):
    (x0, y0), (x1, y1), (x2, y2) = sorted(pts, key=lambda p: p[1])
    if fill:
        # Rows off the screen change nothing: only those on it are scanned.
        for i in range(max(0, -y0), min(y2 - y0, H - y0)):
            lower = i > y1 - y0 or y1 == y0
            alpha = i / (y2 - y0)
            xa = x0 + int((x2 - x0) * alpha)
            if lower:
                xb = x1 + int((x2 - x1) * ((i - (y1 - y0)) / (y2 - y1)))
            else:
                xb = x0 + int((x1 - x0) * (i / (y1 - y0)))
            g.fill(min(xa, xb), max(xa, xb), y0 + i)
    if pen:
        segment(g, x0, y0, x1, y1)
        segment(g, x1, y1, x2, y2)
        segment(g, x2, y2, x0, y0)


def ellipse_cells(g, pen, fill, xm, ym, a, b):
    if a < 0 or b < 0 or a > MAX_RADIUS or b > MAX_RADIUS:
        return

    def pair(x, y):
        if pen:
            for px in (xm + x, xm - x):
                if g.inside(px, y):
                    g.plot(px, y)
        if fill:
            g.fill(xm + x + 1, xm - x - 1, y)

    x, y = -a, 0
    dx, dy = (1 - 2 * a) * b * b, a * a
    err = dx + dy
    while x <= 0:
        pair(x, ym + y)
        pair(x, ym - y)
        e2 = 2 * err
        if e2 >= dx:
            x += 1
            dx += 2 * b * b
            err += dx
        if e2 <= dy:
            y += 1
            dy += 2 * a * a
            err += dy
    while y < b:
        y += 1
        pair(0, ym + y)
        pair(0, ym - y)


def box(g, pen, fill, ox, oy, aw, ah, x0, y0, x1, y1):
    x0, x1 = min(x0, x1), max(x0, x1)
    y0, y1 = min(y0, y1), max(y0, y1)
    if (not pen and not fill) or x0 > aw or x1 <= 0 or y0 > ah or y1 <= 0:
        return
    x0, x1, y0, y1 = x0 + ox, x1 + ox, y0 + oy, y1 + oy
    for y in range(max(y0, oy, 0), min(y1, H - 1, oy + ah - 1) + 1):
        for x in range(max(x0, ox, 0), min(x1, W - 1, ox + aw - 1) + 1):
            if fill:
                g.ch[y][x], g.bg[y][x] = " ", True
            if not pen:
                continue
            l, r, t, btm = x == x0, x == x1, y == y0, y == y1
            ch = ("┌" if t and l else "┐" if t and r else "└" if btm and l else "┘" if btm and r
                  else "│" if l or r else "─" if t or btm else None)
            if ch:
                g.ch[y][x] = ch


def model(shape):
    g = Grid()
    kind, *v = shape
    if kind == "seg":
        segment(g, *v)
    elif kind == "tri":
        triangle(g, v[0], v[1], [(v[2], v[3]), (v[4], v[5]), (v[6], v[7])])
    elif kind == "ell":
        ellipse_cells(g, *v)
    elif kind == "circle":
        if v[4] > 0:
            ellipse_cells(g, v[0], v[1], v[2], v[3], 2 * v[4], v[4])
    elif kind == "oval":
        pen, fill, x, y, w, h = v
        if w >= 1 and h >= 1:
            rx, ry = int((w + 0.5) / 2), int((h + 0.5) / 2)
            ellipse_cells(g, pen, fill, x + rx, y + ry, rx, ry)
    elif kind == "box":
        box(g, *v)
    return g.marks()


def coord(r, span):
    """Mostly on or near the screen, now and then far off either side."""
    if r.random() < 0.05:
        return r.choice([-1, 1]) * r.randint(span, 1 << 30)
    return r.randint(-span // 2, span + span // 2)


def shapes(r, n):
    out = []
    for _ in range(n):
        kind = r.choice(["seg", "seg", "tri", "ell", "circle", "oval", "box"])
        pf = [r.randint(0, 1), r.randint(0, 1)]
        if kind == "seg":
            out.append([kind, coord(r, W), coord(r, H), coord(r, W), coord(r, H)])
        elif kind == "tri":
            out.append([kind] + pf + [coord(r, W), coord(r, H), coord(r, W), coord(r, H), coord(r, W), coord(r, H)])
        elif kind == "ell":
            out.append([kind] + pf + [coord(r, W), coord(r, H), r.randint(0, 30), r.randint(0, 15)])
        elif kind == "circle":
            out.append([kind] + pf + [coord(r, W), coord(r, H), r.randint(-2, 12)])
        elif kind == "oval":
            out.append([kind] + pf + [coord(r, W), coord(r, H), r.randint(-2, 50), r.randint(-2, 25)])
        else:
            ox, oy = r.randint(-5, W), r.randint(-5, H)
            out.append([kind] + pf + [ox, oy, r.randint(0, W), r.randint(0, H),
                                      coord(r, W), coord(r, H), coord(r, W), coord(r, H)])
    return out


def run(shape_list):
    text = f"{W} {H}\n" + "".join(" ".join(map(str, s)) + "\n" for s in shape_list)
    p = subprocess.run([PROG], input=text.encode(), capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8").splitlines()


def random_shapes_match_the_model():
    r = random.Random(57)
    batch = shapes(r, 10000)
    code, lines = run(batch)
    check("draw_prog ran every shape", code == 0 and len(lines) == len(batch), f"status {code}, {len(lines)} lines")
    wrong = [(s, got) for s, got in zip(batch, lines) if got != model(s)]
    detail = ""
    if wrong:
        s, got = wrong[0]
        want = model(s)
        detail = f"{len(wrong)} differ; first {s}\ngot  {[got[i:i + W] for i in range(0, len(got), W)]}\n" \
                 f"want {[want[i:i + W] for i in range(0, len(want), W)]}"
    check("random shapes: the same cells as the model", not wrong, detail)


def stated_shapes():
    # The shapes whose cells are known by hand.
    cases = [
        ("line 0x0-3x1", ["seg", 0, 0, 3, 1], {(0, 0), (1, 0), (2, 1), (3, 1)}),
        ("line leaving right", ["seg", 35, 0, 60, 0], {(x, 0) for x in range(35, 40)}),
        ("line leaving below", ["seg", 0, 15, 0, 90], {(0, y) for y in range(15, 20)}),
        ("line starting off screen", ["seg", -3, 0, 5, 0], set()),
    ]
    code, lines = run([c[1] for c in cases])
    for (name, _, cells), got in zip(cases, lines):
        want = {(i % W, i // W) for i, m in enumerate(got) if m == "#"}
        check(name, want == cells, sorted(want))
    code, lines = run([["circle", 1, 0, 20, 10, 3], ["box", 1, 1, 0, 0, W, H, 0, 0, 4, 2],
                       ["box", 0, 1, 0, 0, W, H, 0, 0, 4, 2], ["box", 0, 0, 0, 0, W, H, 0, 0, 4, 2],
                       ["box", 1, 1, 10, 5, 20, 10, -9, 0, -2, 3], ["box", 1, 0, 36, 0, 10, 10, 0, 0, 8, 2]])
    circle, full, fill_only, neither, left_of, clamped = lines
    cols = {i % W for i, m in enumerate(circle) if m != "."}
    rows = {i // W for i, m in enumerate(circle) if m != "."}
    check("circle radius 3 spans 13x7", (len(cols), len(rows)) == (13, 7), (sorted(cols), sorted(rows)))
    frame = [full[y * W:y * W + 5] for y in range(3)]
    check("box 0x0-4x2 with pen and fill", frame == ["┌───┐", "│fff│", "└───┘"], frame)
    check("box with the pen off: fill only", [fill_only[y * W:y * W + 5] for y in range(3)] == ["fffff"] * 3)
    check("box with pen and fill off: nothing", set(neither) == {"."})
    check("box wholly left of its face: nothing", set(left_of) == {"."})
    check("box clamped at the screen's right edge: no right border",
          [clamped[y * W + 36:y * W + 40] for y in range(3)] == ["┌───", "│...", "└───"],
          [clamped[y * W + 36:y * W + 40] for y in range(3)])


random_shapes_match_the_model()
stated_shapes()
finish()
