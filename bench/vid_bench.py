#!/usr/bin/env python3
"""The layout dialect and the rich-text dialect beside Python, in the same run.

Two programs, each in Zel and in Python:
  layout    a 2,000-face block of mixed styles with a row break every ten
            faces and a five-face grid panel every 500, laid out on the
            recording backend; Python reads the same dialect block (words
            told from strings), makes one object a face holding every facet
            a face holds, sizes it to its text in cells, and does the same
            flow layout (cursor, rows, row alignment, grid columns);
  rtd       rtd-layout of a 5,000-range block; Python reads the same block
            of styles over nested blocks, builds the text and ranges, and
            merges and orders them the same way.
Both sides build their input before the clock starts. Best of --runs. Aim:
within 3x of Python. Both sides print the number of faces and the window's
size, and the number of ranges, which are checked.

    python3 bench/vid_bench.py [--runs 3] [--zel build/release/zel]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best, check_results, print_ratios, zel_bench_args, zel_timings  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ZEL = """Zel []
runs: {runs}
do %{root}/tests/view/stub-platform.zel
""" + ZEL_TIMED + """
spec: copy []
repeat i 2000 [
    append spec pick [text button field check] 1 + (i // 4)
    append spec rejoin ["f" i]
    if i // 10 = 0 [append spec 'return]
    if i // 500 = 0 [append spec [panel 3 [text "a" text "b" text "c" text "d" text "e"]]]
]
w: timed "layout" [] [layout spec]
print [length? w/pane w/size]
r: copy []
repeat i 5000 [append r pick [b i u s] 1 + (i // 4) append/only r reduce [rejoin ["x" i]]]
x: timed "rtd" [] [rtd-layout/only r]
print (length? x/2) / 2
"""

# The terminal's style table: each style's face template.
STYLES = {
    "text": {"type": "text", "size": (10, 1)},
    "button": {"type": "button", "size": (5, 1), "flags": "focusable"},
    "field": {"type": "field", "size": (10, 1), "flags": "focusable"},
    "check": {"type": "check", "size": (5, 1), "flags": "focusable"},
    "panel": {"type": "panel", "size": (80, 24)},
    "window": {"type": "window", "size": (80, 24)},
}
PADDINGS = {"check": ((2, 0), (0, 0)), "radio": ((2, 0), (0, 0))}
MARGINS, DEF_HEIGHTS, FIXED_HEIGHTS, COLORS = {}, {}, {}, {}
CONTAINERS = ("panel", "tab-panel", "group-box")


class Word(str):
    """A word of a dialect block, told apart from a string."""


class Face:
    """A face with every facet a face holds."""
    __slots__ = ("type", "offset", "size", "text", "image", "color", "menu", "data", "enabled",
                 "visible", "selected", "flags", "options", "parent", "pane", "state", "rate",
                 "edge", "para", "font", "actors", "extra", "draw")

    def __init__(self, template):
        self.offset = self.size = self.text = self.image = self.color = self.menu = None
        self.data = self.selected = self.flags = self.options = self.parent = self.pane = None
        self.state = self.rate = self.edge = self.para = self.font = self.actors = None
        self.extra = self.draw = None
        self.enabled = self.visible = True
        for facet, value in template.items():
            setattr(self, facet, value)


def cells(text):
    """Width in cells of the widest line and the number of lines (wide
    characters take two cells, combining marks none)."""
    w = widest = 0
    lines = 1
    for c in text:
        if c == "\n":
            lines += 1
            w = 0
            continue
        n = ord(c)
        w += 1 if n < 768 else 0 if n <= 879 else 2 if 4352 <= n <= 4447 or n >= 11904 else 1
        widest = max(widest, w)
    return widest, lines


def align_row(row, axis, align, max_sz):
    for f in row:
        if f.options["at-offset"] is None:
            offset = 0 if align in ("top", "left") else max_sz - f.size[axis]
            mar = MARGINS.get(f.type)
            if mar:
                offset += {"top": -mar[1][0], "middle": (mar[1][0] + mar[1][1]) // 2, "bottom": mar[1][1]}[align]
            if offset:
                if align in ("center", "middle"):
                    offset //= 2
                f.offset[axis] += offset


def layout(spec, panel=None, divides=None, origin=(1, 1), spacing=(1, 1)):
    """Reads the dialect block into faces placed in rows (across, top
    alignment), a grid of `divides` columns in a panel."""
    if panel is None:
        panel = Face(STYLES["window"])
    pad = PADDINGS.get(panel.type)
    origin = list(origin)
    if pad:
        origin = [origin[0] + pad[0][0], origin[1] + pad[1][0]]
    cursor, bound = list(origin), list(origin)
    placed, begin, max_sz, pane_size, align = [], 0, 0, [0, 0], "top"

    def reset():
        nonlocal cursor, max_sz, begin
        bound[0], bound[1] = max(bound[0], cursor[0]), max(bound[1], cursor[1])
        if max_sz == 0:
            max_sz = spacing[1]
            cursor[1] += max_sz
        align_row(placed[begin:], 1, align, max_sz)
        begin = len(placed)
        cursor = [origin[0], spacing[1] + max(bound[1], cursor[1] + max_sz)]
        max_sz = 0

    i, n = 0, len(spec)
    while i < n:
        value = spec[i]
        if not isinstance(value, Word):
            raise SyntaxError(spec[i:i + 3])
        if value == "return":
            if divides:
                raise SyntaxError(spec[i:i + 3])
            reset()
            i += 1
            continue
        style = STYLES.get(value)
        if style is None or style["type"] == "window":
            raise SyntaxError(spec[i:i + 3])
        face = Face(style)
        face.parent = panel
        text, sub_divides, content = None, None, None
        i += 1
        while i < n:  # the entry's options: a string, a number, a block
            arg = spec[i]
            if isinstance(arg, str) and not isinstance(arg, Word):
                text = text if text is not None else arg
            elif isinstance(arg, int):
                sub_divides = arg
            elif isinstance(arg, list):
                content = arg
            else:
                break
            i += 1
        if text is not None:
            face.text = text
        if content is not None:
            face.pane = []
            sub = layout(content, face, sub_divides)
            face.size = sub
        elif face.type not in CONTAINERS:
            p = PADDINGS.get(face.type)
            pad_sz = (p[0][0] + p[0][1], p[1][0] + p[1][1]) if p else (0, 0)
            w, h = cells(face.text if face.text is not None else "X")
            face.size = (max(face.size[0], pad_sz[0] + w), max(face.size[1], pad_sz[1] + h))
        h = DEF_HEIGHTS.get(face.type)
        if h and h > face.size[1]:
            face.size = (face.size[0], h)
        face.options = {"style": value, "vid-align": align, "at-offset": None, "next": None, "prev": None}
        index = None
        if divides and divides <= len(placed):
            index = len(placed) % divides
            if index == 0:
                reset()
        elif max_sz > 0 and cursor[0] != origin[0]:
            cursor[0] += spacing[0]
        max_sz = max(max_sz, face.size[1])
        face.offset = list(cursor)
        cursor[0] += face.size[0]
        if index:
            face.offset[0] = placed[index].offset[0]
        if face.color is None and face.type != "text":
            face.color = COLORS.get(face.type)
        placed.append(face)
        pane_size = [max(pane_size[0], face.offset[0] + face.size[0]),
                     max(pane_size[1], face.offset[1] + face.size[1])]
    align_row(placed[begin:], 1, align, max_sz)
    panel.pane = placed
    return (pane_size[0] + origin[0], pane_size[1] + origin[1])


def layout_spec():
    spec = []
    for i in range(1, 2001):
        spec += [Word(["text", "button", "field", "check"][i % 4]), "f%d" % i]
        if i % 10 == 0:
            spec.append(Word("return"))
        if i % 500 == 0:
            spec += [Word("panel"), 3, [w for c in "abcde" for w in (Word("text"), c)]]
    return spec


def rtd_spec():
    spec = []
    for i in range(1, 5001):
        spec += [Word(["b", "i", "u", "s"][i % 4]), ["x%d" % i]]
    return spec


RTD_STYLES = {"b": "bold", "i": "italic", "u": "underline", "s": "strike"}


def rtd_layout(spec):
    """Reads the rich-text block (styles over nested blocks of strings) into
    the text and its ranges; ranges of the same span merge, and the entries
    are ordered by start, the longer first."""
    text, out = [], []
    length = 0

    def walk(block):
        nonlocal length
        values = iter(block)
        for value in values:
            if type(value) is str:
                text.append(value)
                length += len(value)
                continue
            nested = next(values, None)
            if type(value) is not Word or value not in RTD_STYLES or type(nested) is not list:
                raise SyntaxError(value)
            start = length + 1
            walk(nested)
            if start < length + 1:
                out.append(((start, length + 1 - start), RTD_STYLES[value]))

    walk(spec)
    merged = {}
    for pair, style in out:
        merged.setdefault(pair, []).append(style)
    entries = sorted(merged.items(), key=lambda e: (e[0][0], -e[0][1]))
    return "".join(text), entries


def layout_result(spec, window):
    size = layout(spec, window)
    return "%d (%d, %d)" % (len(window.pane), size[0], size[1])  # (sizes are point2D!)


def main():
    args = zel_bench_args(__doc__)
    window, spec = Face(STYLES["window"]), layout_spec()
    rtd = rtd_spec()
    cases = {
        "layout": lambda: layout_result(spec, window),
        "rtd": lambda: len(rtd_layout(rtd)[1]),
    }
    py = {name: (best(fn, args.runs), str(fn())) for name, fn in cases.items()}
    times, results = zel_timings(args.zel, ZEL.format(runs=args.runs, root=ROOT), 2)
    results = {name: value.strip() for name, value in results.items()}
    check_results(py, results)
    print("layout dialect and rich text, best of %d:" % args.runs)
    print_ratios(py, times, 3)


if __name__ == "__main__":
    main()
