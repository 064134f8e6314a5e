"""image! against a plain model in Python: an image is a width, a height, a
head and a list of (r, g, b, a) pixels with straight alpha (a = 255
opaque); a colour tuple shows the transparency 255 - a. Random sizes and
operations (make in each of its forms, pick and poke by integer and pair
from random heads, the channels got and set from binaries, tuples and
integers, change pasting one image into another, copy with and without a
part) are run in Zel and in the model, and every printed line compared.
Set ZEL_MODEL_SEED to repeat a run."""
import os
import random
import sys

from check_support import check, finish
from zel_script import run_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_MODEL_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
CASES = 150


class Img:
    def __init__(self, w, h, px, head=0):
        self.w, self.h, self.px, self.head = w, h, px, head

    def n(self):
        return self.w * self.h


def hexs(bs):
    return "".join("%02X" % b for b in bs)


def tuple_text(p):
    r, g, b, a = p
    return "%d.%d.%d.%d" % (r, g, b, 255 - a)


def argb(img):
    return hexs(b for (r, g, b_, a) in img.px for b in (b_, g, r, a))


def rgb(img):
    return hexs(c for p in img.px for c in p[:3])


def alpha(img):
    return hexs(255 - p[3] for p in img.px)


def make(w, h, rgb_bytes=None, alpha_bytes=None, colour=None):
    w, h = max(w, 0), max(h, 0)
    n = w * h
    if colour is not None:
        t = colour[3] if len(colour) > 3 else 0
        return Img(w, h, [(colour[0], colour[1], colour[2], 255 - t)] * n)
    px = []
    rgb_bytes = rgb_bytes or []
    alpha_bytes = alpha_bytes or []
    for i in range(n):
        c = tuple(rgb_bytes[3 * i:3 * i + 3]) if 3 * i + 3 <= len(rgb_bytes) else (255, 255, 255)
        a = 255 - alpha_bytes[i] if i < len(alpha_bytes) else 255
        px.append(c + (a,))
    return Img(w, h, px)


def offset(img, index, base, flag):
    """The pixel offset of an index: (offset, off-raster flag)."""
    w, h = img.w, img.h
    off = False
    if isinstance(index, tuple):
        x, y = index
        if base == 1:
            off = x < 1 or y < 1 or x > w or y > h
        else:
            off = x < 0 or y < 0 or x >= w or y >= h
        if base == 1 and y > 0:
            y -= 1
        i = y * w + x
    else:
        i = index
    if base == 1 and i <= 0:
        base = 0
    o = img.head + i - base
    if o < 0 or o >= w * h:
        o = 0 if o < 0 else w * h
        i = 0
    if i == 0:
        off = True
    return o, off


def pick(img, index):
    o, off = offset(img, index, 1, True)
    return "none" if off or o >= img.n() else tuple_text(img.px[o])


def poke(img, index, colour):
    o, off = offset(img, index, 1, True)
    if off or img.n() == 0:
        return "out-of-range"
    t = colour[3] if len(colour) > 3 else 0
    img.px[o] = (colour[0], colour[1], colour[2], 255 - t)
    return zel_tuple(colour)


def set_channel(img, channel, value):
    n = img.n()
    if isinstance(value, bytes):
        if channel == "argb":
            flat = [b for (r, g, b_, a) in img.px for b in (b_, g, r, a)]
            k = min(len(value), 4 * n)
            flat[:k] = value[:k]
            img.px = [(flat[4 * i + 2], flat[4 * i + 1], flat[4 * i], flat[4 * i + 3]) for i in range(n)]
        elif channel == "rgb":
            for i in range(min(len(value) // 3, n)):
                img.px[i] = tuple(value[3 * i:3 * i + 3]) + (img.px[i][3],)
        else:
            for i in range(min(len(value), n)):
                img.px[i] = img.px[i][:3] + (255 - value[i],)
        return
    if isinstance(value, int):
        v = value & 0xFFFFFFFF
        c = (v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24)
    else:
        c = tuple(value) + ((0,) if len(value) == 3 else ())
    for i in range(n):
        r, g, b, a = img.px[i]
        if channel == "argb":
            img.px[i] = (c[0], c[1], c[2], 255 - c[3])
        elif channel == "rgb":
            img.px[i] = (c[0], c[1], c[2], a)
        else:
            img.px[i] = (r, g, b, 255 - c[0])


def paste(dst, src):
    if dst.head >= dst.n():
        return
    x, y = dst.head % dst.w, dst.head // dst.w
    cols, rows = min(src.w, dst.w - x), min(src.h, dst.h - y)
    if cols <= 0 or rows <= 0:
        return
    source = list(src.px)
    for r in range(rows):
        for c in range(cols):
            dst.px[(y + r) * dst.w + x + c] = source[r * src.w + c]
    dst.head = (y + rows - 1) * dst.w + x + cols


def corner(img, o):
    return (img.w, img.h) if o >= img.n() else (o % img.w, o // img.w)


def copy(img, part):
    """The copied image (size and pixels), or the error's id."""
    w, h = img.w, img.h
    if w <= 0 or h <= 0:
        return Img(0, 0, [])
    x, y = corner(img, img.head)
    rx, ry, rw, rh = x, y, w - x, h - y
    if isinstance(part, tuple):
        pw, ph = part
        if pw > 0 and ph > 0 and img.head < img.n():
            rw, rh = min(pw, w - x), min(ph, h - y)
        elif pw < 0 and ph < 0 and img.head > 0:
            right = x if x > 0 else w
            bottom = min(y + 1, h)
            rx, ry = max(right + pw, 0), max(bottom + ph, 0)
            rw, rh = right - rx, bottom - ry
        else:
            return Img(0, 0, [])
    elif isinstance(part, int):
        x2, y2 = corner(img, part)
        rx, ry = min(x, x2), min(y, y2)
        rw, rh = max(x, x2) - rx, max(y, y2) - ry
    if rw <= 0 or rh <= 0:
        return Img(0, 0, [])
    px = [img.px[(ry + r) * w + rx + c] for r in range(rh) for c in range(rw)]
    return Img(rw, rh, px)


def zel_bytes(bs):
    return "#{" + hexs(bs) + "}"


def zel_tuple(c):
    return ".".join(str(b) for b in c)


def rand_bytes(k):
    return bytes(rng.randrange(256) for _ in range(k))


def rand_colour():
    return [rng.randrange(256) for _ in range(rng.choice([3, 4]))]


def state(img):
    return "%dx%d %d %s" % (img.w, img.h, img.head + 1, argb(img))


def random_image(var, lines):
    w, h = rng.randrange(-1, 7), rng.randrange(-1, 5)
    form = rng.randrange(4)
    size = "%dx%d" % (w, h)
    n = max(w, 0) * max(h, 0)
    if form == 0:
        lines.append("%s: make image! %s" % (var, size))
        return make(w, h)
    if form == 1:
        c = rand_colour()
        lines.append("%s: make image! [%s %s]" % (var, size, zel_tuple(c)))
        return make(w, h, colour=c)
    rgb_b = rand_bytes(rng.randrange(3 * n + 5))
    if form == 2:
        lines.append("%s: make image! [%s %s]" % (var, size, zel_bytes(rgb_b)))
        return make(w, h, list(rgb_b))
    alpha_b = rand_bytes(rng.randrange(n + 3))
    lines.append("%s: make image! [%s %s %s]" % (var, size, zel_bytes(rgb_b), zel_bytes(alpha_b)))
    return make(w, h, list(rgb_b), list(alpha_b))


def index_text(index):
    return "%dx%d" % index if isinstance(index, tuple) else str(index)


def random_index(img):
    if rng.randrange(2):
        return (rng.randrange(-1, img.w + 2), rng.randrange(-1, img.h + 2))
    return rng.randrange(-2, img.n() + 3)


def one_case(lines, want):
    img = random_image("i", lines)
    lines.append('p: func [x] [print either error? x [x/id] [x]]')
    for _ in range(6):
        op = rng.choice(["head", "pick", "poke", "get", "set", "change", "copy"])
        if op == "head":
            k = rng.randrange(0, img.n() + 1)
            lines.append("i: at head i %d" % (k + 1))
            img.head = k
        elif op == "pick":
            idx = random_index(img)
            lines.append("p pick i %s" % index_text(idx))
            want.append(pick(img, idx))
        elif op == "poke":
            idx, c = random_index(img), rand_colour()
            lines.append("p try [poke i %s %s]" % (index_text(idx), zel_tuple(c)))
            want.append(poke(img, idx, c))
        elif op == "get":
            ch = rng.choice(["rgb", "alpha", "argb"])
            lines.append("print enbase/base i/%s 16" % ch)
            want.append({"rgb": rgb, "alpha": alpha, "argb": argb}[ch](img))
        elif op == "set":
            ch = rng.choice(["rgb", "alpha", "argb"])
            kind = rng.randrange(3)
            if kind == 0:
                v = rand_bytes(rng.randrange(5 * img.n() + 2))
                text = zel_bytes(v)
            elif kind == 1:
                v = rand_colour()
                text = zel_tuple(v)
            else:
                v = rng.randrange(-(1 << 31), 1 << 31)
                text = str(v)
            lines.append("i/%s: %s" % (ch, text))
            set_channel(img, ch, v)
        elif op == "change":
            src = random_image("s", lines)
            lines.append("i: change i s")
            paste(img, src)
        else:
            kind = rng.randrange(3)
            if kind == 0:
                lines.append("c: copy i")
                got = copy(img, None)
            elif kind == 1:
                part = (rng.randrange(-img.w - 2, img.w + 3), rng.randrange(-img.h - 2, img.h + 3))
                lines.append("c: copy/part i %s" % index_text(part))
                got = copy(img, part)
            else:
                k = rng.randrange(0, img.n() + 1)
                lines.append("c: copy/part i at head i %d" % (k + 1))
                got = copy(img, k)
            lines.append("print [c/size enbase/base c/argb 16]")
            want.append("%dx%d %s" % (got.w, got.h, argb(got)))
        lines.append('print [i/size index? i enbase/base i/argb 16]')
        want.append(state(img))


lines, want = [], []
for _ in range(CASES):
    one_case(lines, want)
got = run_lines(ZEL, lines)
got = got[:len(want)] if len(got) > len(want) else got
bad = [(i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w]
check("every line printed", len(got) >= len(want), "%d of %d (seed %d)" % (len(got), len(want), SEED))
if bad:
    i, g, w = bad[0]
    check("model", False, "seed %d, line %d: got %r want %r" % (SEED, i, g, w))
else:
    check("model", True)
finish()
