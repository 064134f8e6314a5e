"""The random generator against a model written from its description: a
Mersenne Twister in signed 32-bit arithmetic with arithmetic shifts, seeded
with 19650218 at start, and the unbiased mapping onto 1 ... n. Checks the
first outputs of a run (past the first regeneration), the outputs after
random/seed with several seeds (negative ones included), the mapping for
small and negative ranges, and that a text seeds alike in every run."""
import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >> 31 else v


class Model:
    def __init__(self, seed=19650218):
        self.seed(seed)

    def seed(self, s):
        w = [s32(s)]
        for i in range(1, 624):
            p = w[-1]
            w.append(s32(1812433253 * (p ^ (p >> 30)) + i))
        self.w, self.i = w, 0

    def next(self):
        w = self.w
        if self.i >= 624:
            for i in range(624):
                y = s32((w[i] & 0x80000000) | (w[(i + 1) % 624] & 0x7FFFFFFF))
                w[i] = s32(w[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0))
            self.i = 0
        y = w[self.i]
        self.i += 1
        y ^= y >> 11
        y = s32(y ^ ((y << 7) & 0x9D2C5680))
        y = s32(y ^ ((y << 15) & 0xEFC60000))
        y ^= y >> 18
        return y

    def bounded(self, n):
        if n == 0:
            return 0
        if n == -(1 << 31):
            return -1 - self.next()
        m = abs(n)
        limit = (0x7FFFFFFF // m) * m
        while True:
            r = self.next()
            if r < limit:
                break
        return (r % m + 1) * (1 if n > 0 else -1)


def run(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + "\n".join(lines) + "\n")
        path = f.name
    try:
        return subprocess.run([ZEL, path], capture_output=True, text=True, check=True).stdout.split()
    finally:
        os.unlink(path)


def main():
    failed = 0
    model = Model()
    want = [model.bounded(2147483647) for _ in range(1500)]
    got = run(["loop 1500 [print random 2147483647]"])
    if got != [str(v) for v in want]:
        failed += 1
        print("FAIL: the unseeded sequence differs from the model")
    lines, want = [], []
    for seed in [0, 1, 5, -1, -2147483648, 2147483647, 123456789]:
        model.seed(seed)
        lines.append(f"random/seed {seed} loop 700 [print random 1000]")
        want += [model.bounded(1000) for _ in range(700)]
        lines.append("loop 50 [print random -7]")
        want += [model.bounded(-7) for _ in range(50)]
    lines.append("print random -2147483648")
    want.append(model.bounded(-(1 << 31)))
    got = run(lines)
    if got != [str(v) for v in want]:
        failed += 1
        bad = next(i for i, (g, w) in enumerate(zip(got + [None] * len(want), want)) if g != str(w))
        print(f"FAIL: seeded sequences differ from the model at output {bad}")
    # Seeding from a text gives the same numbers in every run.
    runs = [run(['random/seed "some text" loop 5 [print random 1000000]']) for _ in range(3)]
    if runs[0] != runs[1] or runs[0] != runs[2]:
        failed += 1
        print(f"FAIL: random/seed of a text differs between runs: {runs}")
    print(f"{3 - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


main()
