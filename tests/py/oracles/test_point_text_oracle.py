"""The texts of point coordinates and float vector elements, against Python.

Random 32-bit floats (every exponent, subnormals included; zero aside) become points;
form must write Python's "%.7g" of each coordinate, with the exponent
written without "+" and leading zeros, and mold a text that Python reads
back to the same float, bit for bit. Random doubles in a float! vector must
mold to texts that read back to the same double. Set ZEL_TEXT_SEED to
repeat a run."""
import math
import os
import random
import struct
import sys

from zel_script import run_lines, tidy_exponent

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_TEXT_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
COUNT = 1500


def f32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def finite_f32():
    while True:
        x = f32(rng.getrandbits(32))
        # (Zero is left out: the reader takes -0.0 as 0.)
        if math.isfinite(x) and x != 0:
            return x


def finite_f64():
    while True:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(x) and x != 0:
            return x


def main():
    failed = 0
    points = [(finite_f32(), finite_f32()) for _ in range(COUNT)]
    lines = [f"p: as-point2D {x!r} {y!r} print form p print mold p" for x, y in points]
    out = run_lines(ZEL, lines)
    for i, (x, y) in enumerate(points):
        formed, molded = out[2 * i], out[2 * i + 1]
        # Below the double's epsilon the form writes 0.
        want = "(" + ", ".join("0" if abs(v) < 2.220446049250313e-16 else tidy_exponent("%.7g" % v) for v in (x, y)) + ")"
        back = [float(t) for t in molded.strip("()").split(", ")]
        if formed != want or [bits32(v) for v in back] != [bits32(x), bits32(y)]:
            failed += 1
            if failed <= 10:
                print(f"FAIL (seed {SEED}) ({x!r}, {y!r}): form {formed!r} want {want!r}; mold {molded!r}")
    doubles = [finite_f64() for _ in range(COUNT)]
    out = run_lines(ZEL, ["print mold/only make vector! [" + " ".join(repr(d) for d in doubles) + "]"])
    texts = out[0].split(" ")
    for d, t in zip(doubles, texts):
        if float(t.replace("1.#INF", "inf")) != d:
            failed += 1
            if failed <= 20:
                print(f"FAIL (seed {SEED}) double {d!r}: molded {t!r}")
    if len(texts) != len(doubles):
        failed += 1
        print(f"FAIL (seed {SEED}): {len(texts)} texts for {len(doubles)} doubles")
    print(f"{failed} failed (seed {SEED})")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
