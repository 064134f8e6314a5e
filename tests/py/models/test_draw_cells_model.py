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
from draw_model import W, H, model

BUILD = sys.argv[1]
PROG = os.path.join(BUILD, "tests", "draw_prog")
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
