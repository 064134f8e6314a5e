"""tuple! and pair! arithmetic on random operands against a model in Python.

Tuples: each byte with an integer or with the other tuple's byte (missing
bytes 0, the result as long as the longer), saturated to 0..255; divide and
remainder truncate, and a zero divisor is an error. Pairs: 32-bit integer
coordinates; an add, subtract or multiply whose coordinate leaves the 32-bit
range gives the point2D! of the results rounded to 32-bit floats; divide and
remainder truncate, by zero or the smallest integer by -1 is an error.
Set ZEL_MODEL_SEED to repeat a run."""
import os
import random
import struct
import sys

from zel_script import run_lines, tidy_exponent

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_MODEL_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
MIN, MAX = -(1 << 31), (1 << 31) - 1
OPS = ["add", "subtract", "multiply", "divide", "remainder", "and~", "or~", "xor~"]
EDGES = [MIN, MIN + 1, -256, -255, -2, -1, 0, 1, 2, 3, 255, 256, 65535, 65536, MAX - 1, MAX]


def int32(v):
    return (v + (1 << 31)) % (1 << 32) - (1 << 31)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def trunc_rem(a, b):
    return a - b * trunc_div(a, b)


def int_op(op, a, b):
    """integer!'s kernel: the exact result (None for an error)."""
    if op in ("divide", "remainder"):
        if b == 0 or (a == MIN and b == -1):
            return None
        return trunc_div(a, b) if op == "divide" else trunc_rem(a, b)
    return {"add": a + b, "subtract": a - b, "multiply": a * b,
            "and~": int32(a & b), "or~": int32(a | b), "xor~": int32(a ^ b)}[op]


def tuple_model(op, a, b):
    if isinstance(b, int):
        ys, n = [b] * len(a), len(a)
    else:
        n = max(len(a), len(b))
        a, ys = a + [0] * (n - len(a)), b + [0] * (n - len(b))
    out = []
    for x, y in zip(a, ys):
        r = int_op(op, x, y)
        if r is None:
            return "error"
        out.append(max(0, min(255, r)))
    return ".".join(map(str, out))


def f32(v):
    return struct.unpack("<f", struct.pack("<f", float(v)))[0]


def pair_model(op, a, b):
    bx, by = (b, b) if isinstance(b, int) else b
    rx, ry = int_op(op, a[0], bx), int_op(op, a[1], by)
    if rx is None or ry is None:
        return "error"
    if MIN <= rx <= MAX and MIN <= ry <= MAX:
        return f"{rx}x{ry}"
    # Leaving the range: the point of the results, each rounded to a float.
    return "(" + ", ".join("0" if r == 0 else tidy_exponent("%.7g" % f32(r)) for r in (rx, ry)) + ")"


def operand():
    return rng.choice(EDGES) if rng.random() < 0.4 else rng.randint(-300, 300) if rng.random() < 0.5 else rng.randint(MIN, MAX)


def a_tuple():
    return [rng.choice([0, 1, 2, 127, 128, 254, 255, rng.randint(0, 255)]) for _ in range(rng.randint(3, 12))]


def main():
    cases = []
    for _ in range(1500):
        op = rng.choice(OPS)
        a = a_tuple()
        b = operand() if rng.random() < 0.5 else a_tuple()
        text_b = str(b) if isinstance(b, int) else ".".join(map(str, b))
        cases.append((f"{op} {'.'.join(map(str, a))} {text_b}", tuple_model(op, a, b)))
    for _ in range(1500):
        op = rng.choice(OPS)
        a = (operand(), operand())
        b = operand() if rng.random() < 0.5 else (operand(), operand())
        text_b = str(b) if isinstance(b, int) else f"{b[0]}x{b[1]}"
        cases.append((f"{op} {a[0]}x{a[1]} {text_b}", pair_model(op, a, b)))
    lines = [f"r: try [{code}] print either error! = type? :r [\"error\"] [form :r]" for code, _ in cases]
    out = run_lines(ZEL, lines)
    failed = 0
    for (code, want), got in zip(cases, out):
        if got != want:
            failed += 1
            if failed <= 20:
                print(f"FAIL (seed {SEED}) {code}: got {got!r}, want {want!r}")
    if len(out) < len(cases):
        failed += 1
        print(f"FAIL (seed {SEED}): {len(out)} lines for {len(cases)} cases")
    print(f"{failed} failed (seed {SEED})")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
