"""Text-box metrics of rich-text faces (caret-to-offset, its /lower form,
offset-to-caret, offset-to-char, line height, size-text and line count)
against a model of the character walk they follow: widths from Python's
own Unicode tables (East Asian wide and full-width: two cells), line feeds,
wrapping at the face's width, a character wider than the box ending the
walk, and queries beyond the text answered at its end."""
import os
import subprocess
import sys
import tempfile
import unicodedata

from check_support import check, finish, script_writer

BUILD = sys.argv[1]
# Each run walks the whole library at every collection: under stress they
# collect at every 200th safe point.
ENV = dict(os.environ)
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 200))
ZEL = os.path.abspath(os.path.join(BUILD, "zel"))


def width(ch):
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1


def walk(text, wrap, upto):
    """(column, line) of each of the first `upto` characters, and where the
    walk ended."""
    col = line = 0
    places = []
    for ch in text[:upto]:
        if ch == "\n":
            places.append((col, line))
            col, line = 0, line + 1
            continue
        w = width(ch)
        if wrap and col + w > wrap:
            if w > wrap:
                break
            col, line = 0, line + 1
        places.append((col, line))
        col += w
    return places, (col, line)


def caret(text, wrap, index):
    return walk(text, wrap, max(min(index - 1, len(text)), 0))[1]


def index_at(text, wrap, col, line):
    places, _ = walk(text, wrap, len(text))
    for k, (c, l) in enumerate(places):
        if l > line or (l == line and (c >= col or text[k] == "\n")):
            return k + 1
    return len(text) + 1


def measure(text, wrap):
    widest, lines, w = 0, 1, 0
    for ch in text:
        if ch == "\n":
            lines, w = lines + 1, 0
            continue
        cw = width(ch)
        w += cw
        if wrap and w > wrap:
            if w == cw:
                break
            lines, w = lines + 1, cw
        widest = max(widest, w)
    return widest, lines


def expected(text, size):
    wrap = size[0] if size else 0
    out = []
    n = len(text)
    for i in range(-1, n + 3):
        c, l = caret(text, wrap, i)
        out.append(f"0 {i} ({c}, {l})")
        c, l = caret(text, wrap, i + 1)
        out.append(f"6 {i} ({c}, {l + 1})")
    w, lines = measure(text, wrap)
    for line in range(0, lines + 2):
        for col in range(0, (wrap or 12) + 2):
            k = index_at(text, wrap, col, line)
            out.append(f"1 {col}x{line} {k}")
            out.append(f"5 {col}x{line} {k - 1 if k > n else k}")
    out.append("2 1.0")
    out.append(f"3 ({w}, {lines})")
    out.append(f"4 {lines}")
    return out


TEXTS = ["", "hello world", "ab\ncd\n", "中文字符abc", "abcdefghij", "a中b中c中", "x\n\nyz", "中"]
SIZES = [None, (4, 2), (3, 5), (1, 1), (12, 1)]

ZEL_SCRIPT = """Zel []
foreach [txt sz] load %cases.zel [
	rt: make face! [type: 'rich-text text: txt size: sz]
	n: length? txt
	i: -1
	loop n + 4 [
		print ["0" i caret-to-offset rt i]
		print ["6" i caret-to-offset/lower rt i]
		i: i + 1
	]
	lines: rich-text/line-count? rt
	line: 0
	loop lines + 2 [
		col: 0
		loop either pair? sz [sz/x + 2][14] [
			print ["1" as-pair col line offset-to-caret rt as-pair col line]
			print ["5" as-pair col line offset-to-char rt as-pair col line]
			col: col + 1
		]
		line: line + 1
	]
	print ["2" rich-text/line-height? rt 1]
	print ["3" size-text rt]
	print ["4" lines]
	print "--"
]
"""


def mold(s):
    return '"' + s.replace("^", "^^").replace("\n", "^/").replace('"', '^"') + '"'


def metrics_match_the_model(script):
    cases = [(t, s) for t in TEXTS for s in SIZES]
    with open(os.path.join(os.path.dirname(script("x", "")), "cases.zel"), "w", encoding="utf-8") as f:
        for t, s in cases:
            f.write(f"{mold(t)} {f'{s[0]}x{s[1]}' if s else 'none'}\n")
    path = script("metrics.zel", ZEL_SCRIPT)
    p = subprocess.run([ZEL, path], capture_output=True, text=True, timeout=30, cwd=os.path.dirname(path), env=ENV)
    check("the metrics script ran", p.returncode == 0, p.stderr[-500:] + p.stdout[-500:])
    blocks = p.stdout.split("--\n")
    for (t, s), got in zip(cases, blocks):
        want = expected(t, s)
        lines = got.strip("\n").split("\n")
        bad = [(g, w) for g, w in zip(lines, want) if g != w]
        check(f"metrics of {t!r} in {s}", not bad and len(lines) == len(want), bad[:4] or (len(lines), len(want)))


def stated_cases(script):
    path = script("stated.zel", """Zel []
rt: make face! [type: 'rich-text text: "abc" size: 10x2]
print offset-to-caret rt 0x0
print rich-text/line-height? rt 2
print type? size-text rt
print mold try [caret-to-offset make face! [type: 'base text: "x"] 1]
print mold caret-to-offset make face! [type: 'rich-text text: none] 1
""")
    p = subprocess.run([ZEL, path], capture_output=True, text=True, timeout=10, env=ENV)
    out = p.stdout.split("\n")
    check("offset-to-caret at column 0 of line 0 answers 1", out[0] == "1", out)
    check("line height 1.0", out[1] == "1.0", out)
    check("size-text of rich text is a point2D!", out[2] == "point2D", out)
    check("a face that is not rich-text: face-type", "face-type" in p.stdout, p.stdout)
    check("a text that is not a string: none", out[-2] == "none", out)


def queries_keep_no_memory(script):
    # A rich-text face never shown gets no widget for a query: many queries
    # take no more memory than a few.
    def peak(count):
        path = script(f"loop{count}.zel", f"""Zel []
rt: make face! [type: 'rich-text text: "some text" size: 20x2]
loop {count} [size-text rt caret-to-offset rt 3]
print stats
""")
        p = subprocess.run([ZEL, path], capture_output=True, text=True, timeout=30, env=ENV)
        return int(p.stdout.strip() or 0)

    few, many = peak(100), peak(100000)
    check("many metric queries keep memory flat", many < few + 2_000_000, (few, many))


with tempfile.TemporaryDirectory() as folder:
    script = script_writer(folder)
    metrics_match_the_model(script)
    stated_cases(script)
    queries_keep_no_memory(script)
finish()
