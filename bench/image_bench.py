#!/usr/bin/env python3
"""image! beside Python with PIL (python3-pil), in the same run.

Each case is a Zel program and a Python program doing the same work on a
1000 x 1000 image: pick and poke over its 1M pixels (PIL's getpixel and
putpixel driven from Python), foreach over its pixels (getpixel
again), the rgb and alpha channels got (tobytes, getchannel) and set
(frombytes, putalpha), make with a colour (Image.new) and copy/part of a
500 x 500 rectangle (crop). Each program does its work once, then times
it a second time (Zel's `dt`, Python's perf_counter), so that start-up and
the first touch of fresh memory are left out; the two run in turns (so
machine load hits both alike) and the table gives the median. The aims: the channels and copy within
2x of PIL, the pixel loops at least as fast as PIL's getpixel and putpixel.
Both sides print a check value, compared.

Run by Debian's own python3 (/usr/bin/python3), where python3-pil lives:
    /usr/bin/python3 bench/image_bench.py [--runs 3] [--zel build/release/zel]
"""
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from timing import pil_bench_args  # noqa: E402

ZEL_SETUP = """Zel []
img: make image! [1000x1000 10.20.30]
rgb: img/rgb  alpha: head insert/dup make binary! 1000000 #{40} 1000000
"""
PY_SETUP = """from PIL import Image
im = Image.new("RGBA", (1000, 1000), (10, 20, 30, 255))
rgb = im.convert("RGB").tobytes()
alpha = bytes([0x40]) * 1000000
"""

# name: (Zel work, Python work, aim: "fast" at most as slow as PIL, else the ratio)
CASES = {
    "pick 1M pixels": (
        "s: 0 repeat i 1000000 [s: s + first pick img i] print s",
        "s = 0\nfor y in range(1000):\n    for x in range(1000):\n        s += im.getpixel((x, y))[0]\nprint(s)",
        1.0),
    "poke 1M pixels": (
        "c: 1.2.3 repeat i 1000000 [poke img i c] print first pick img 1000000",
        "c = (1, 2, 3, 255)\nfor y in range(1000):\n    for x in range(1000):\n        im.putpixel((x, y), c)\n"
        "print(im.getpixel((999, 999))[0])",
        1.0),
    "foreach 1M pixels": (
        "s: 0 foreach p img [s: s + first p] print s",
        "s = 0\nfor y in range(1000):\n    for x in range(1000):\n        s += im.getpixel((x, y))[0]\nprint(s)",
        1.0),
    "get rgb x20": (
        "loop 20 [b: img/rgb] print length? b",
        "for _ in range(20):\n    b = im.convert('RGB').tobytes()\nprint(len(b))",
        2.0),
    "get alpha x20": (
        "loop 20 [b: img/alpha] print length? b",
        "for _ in range(20):\n    b = im.getchannel('A').tobytes()\nprint(len(b))",
        2.0),
    "set rgb x20": (
        "loop 20 [img/rgb: rgb] print length? img/rgb",
        "for _ in range(20):\n    im = Image.frombytes('RGB', (1000, 1000), rgb)\nprint(len(im.tobytes()))",
        2.0),
    "set alpha x20": (
        "loop 20 [img/alpha: alpha] print first pick img 1",
        "for _ in range(20):\n    im.putalpha(Image.frombytes('L', (1000, 1000), alpha))\nprint(im.getpixel((0, 0))[0])",
        2.0),
    "make with a colour x20": (
        "loop 20 [i: make image! [1000x1000 1.2.3]] print i/size",
        "for _ in range(20):\n    i = Image.new('RGBA', (1000, 1000), (1, 2, 3, 255))\nprint(i.size)",
        2.0),
    "copy/part 500x500 x50": (
        "p: at img 100x100 loop 50 [c: copy/part p 500x500] print c/size",
        "for _ in range(50):\n    c = im.crop((99, 99, 599, 599))\n    c.load()\nprint(c.size)",
        2.0),
}


def timed(cmd, path):
    """The seconds the program reports for its work, and its check value."""
    out = subprocess.run(cmd + [path], capture_output=True, text=True, check=True).stdout.split("\n", 1)
    return float(out[0]), out[1].strip()


def zel_program(work):
    body = work.rsplit(" print ", 1)
    return ZEL_SETUP + f"work: [{body[0]}]\ndo work\nprint to float! dt work\nprint {body[1]}\n"


def py_program(work):
    lines = work.split("\n")
    timed_part = "\n".join("    " + l for l in lines[:-1])
    return (PY_SETUP + "import time\ndef work():\n    global im, b, c, i, s\n    s = 0\n" + timed_part +
            "\nwork()\nt = time.perf_counter()\nwork()\nprint(time.perf_counter() - t)\n" + lines[-1] + "\n")


def main():
    args = pil_bench_args("image_bench")
    if not args:
        return
    with tempfile.TemporaryDirectory() as tmp:
        def write(name, text):
            path = os.path.join(tmp, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        print(f"{'case (1000x1000)':<24}{'Zel ms':>9}{'PIL ms':>9}{'Zel/PIL':>9}  aim")
        all_met = True
        for i, (name, (zel, py, aim)) in enumerate(CASES.items()):
            zel_path = write(f"c{i}.zel", zel_program(zel))
            py_path = write(f"c{i}.py", py_program(py))
            zt, pt = [], []
            for _ in range(args.runs):
                zw, zout = timed([args.zel], zel_path)
                pw, pout = timed([sys.executable], py_path)
                zt.append(zw)
                pt.append(pw)
            z, p = statistics.median(zt) * 1000, statistics.median(pt) * 1000
            ratio = z / p if p > 0 else float("inf")
            met = ratio <= aim
            all_met &= met
            same = "" if zout.replace("x", " ").split() == pout.replace("(", "").replace(")", "").replace(",", "").split() \
                else f"  (outputs differ: {zout!r} {pout!r})"
            print(f"{name:<24}{z:9.1f}{p:9.1f}{ratio:9.2f}  {'<=' if met else '> '}{aim:.0f}x{same}")
        print(f"aims {'met' if all_met else 'NOT all met'}")


if __name__ == "__main__":
    main()
