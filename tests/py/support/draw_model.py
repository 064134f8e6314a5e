"""A transcription of the integer algorithms the terminal draws shapes
with, on a grid of marks: "." untouched, "#" a block, " " a fill space
(with its background marked), box-drawing characters as they are. Used by
the model check and by the drawing benchmark."""

W, H = 40, 20


def resize(w, h):
    global W, H
    W, H = w, h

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


