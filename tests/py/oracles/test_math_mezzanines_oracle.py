"""The math mezzanines against Python on random inputs (the seed is printed;
ZEL_MEZZ_SEED repeats a run):
- mod and modulo against a % abs(b): integers of the whole 32-bit range
  and floats away from the remainders negligible against a or b (there
  mod and modulo round on purpose);
- cos .. atan, atan2 and sqrt against math: the same C library functions,
  so to the last bit;
- math's precedence against Python's parser on random expressions: ** to
  the right and above * / // (// is the truncating remainder, given to
  Python's @, which has *'s precedence), + and - last, parens kept;
- dt against known sleeps, with bounds loose enough for a busy machine."""
import math
import os
import random
import re
import sys

from check_support import check, finish
from zel_script import run_lines

ZEL = os.path.join(sys.argv[1], "zel")
SEED = int(os.environ.get("ZEL_MEZZ_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
print(f"seed {SEED}")


def number(text):
    table = {"1.#NaN": math.nan, "1.#INF": math.inf, "-1.#INF": -math.inf, "#(none)": None}
    return table[text] if text in table else float(text)


def run_table(cases):
    """cases: (Zel expression, wanted number or None); each printed with
    mold/all in one script and read back."""
    out = run_lines(ZEL, [f"print mold/all {expr}" for expr, _ in cases])
    for (expr, want), got in zip(cases, out):
        try:
            value = number(got)
        except ValueError:
            value = got
        yield expr, want, got, value


def check_remainders():
    cases = []
    # a stays above -2 ** 31, whose absolute value (a step of mod) is no integer.
    edges = [(-5, -3), (-1, 3), (5, -3), (-2147483647, 7), (2147483647, -2), (-2147483647, 2147483647), (0, -9)]
    ints = edges + [(rng.randint(-2 ** 31 + 1, 2 ** 31 - 1), rng.choice([1, -1]) * rng.randint(1, 2 ** 31 - 1))
                    for _ in range(150)] + [(rng.randint(-50, 50), rng.choice([1, -1]) * rng.randint(1, 9))
                                            for _ in range(50)]
    for a, b in ints:
        cases += [(f"mod {a} {b}", a % abs(b)), (f"modulo {a} {b}", a % abs(b))]
    floats = 0
    while floats < 150:
        a = rng.uniform(-1e6, 1e6) * rng.choice([1, 1e-6])
        b = rng.choice([1, -1]) * rng.uniform(1e-3, 1e3)
        r = a % abs(b)
        # Away from the remainders mod and modulo round to 0 on purpose.
        if abs(a) + r == abs(a) + abs(b) or a - r == a or r + abs(b) == abs(b):
            continue
        floats += 1
        cases += [(f"mod {a!r} {b!r}", r), (f"modulo {a!r} {b!r}", r)]
    for expr, want, got, value in run_table(cases):
        check(expr, value == want, f"got {got}, want {want!r}")


def snap(v):
    # The natives give 0 for a sine or cosine below one unit of 1.0's last place.
    return 0.0 if abs(v) < 2.220446049250313e-16 else v


def check_radians():
    def safe(fn):
        def call(x):
            try:
                return fn(x)
            except ValueError:
                return math.nan
        return call
    words = {
        "cos": lambda x: snap(math.cos(x)), "sin": lambda x: snap(math.sin(x)), "tan": math.tan,
        "acos": safe(math.acos), "asin": safe(math.asin), "atan": math.atan, "sqrt": safe(math.sqrt),
    }
    inputs = [0.0, 1.0, -1.0, 0.5, 2.0, math.pi, -math.pi / 3, 1e-300, 1e10]
    inputs += [rng.uniform(-10, 10) for _ in range(25)] + [rng.uniform(-1, 1) for _ in range(25)]
    cases = [(f"{w} {x!r}", fn(x)) for w, fn in words.items() for x in inputs]
    for _ in range(40):
        y, x = (rng.choice([0, 1, -1, rng.uniform(-50, 50)]) for _ in range(2))
        cases.append((f"atan2 {y!r} {x!r}", math.atan2(y, x)))
    cases += [(f"sqrt {n}", math.sqrt(n)) for n in (0, 1, 2, 16, 2147483647)]
    for expr, want, got, value in run_table(cases):
        check(expr, value == want or (math.isnan(want) and isinstance(value, float) and math.isnan(value)),
              f"got {got}, want {want!r}")


class N:
    """A number with Zel's arithmetic, for Python's parser to group: an
    integer result past 32 bits is a float, / of two integers is an integer
    when exact, @ is the truncating remainder, a float divided by zero is
    an infinity or NaN (integers raise)."""

    def __init__(self, v):
        if isinstance(v, int) and not -2 ** 31 <= v < 2 ** 31:
            # Past the largest float, as Zel's float: an infinity.
            v = float(v) if abs(v) < 2 ** 1024 else math.copysign(math.inf, v)
        self.v = v

    def __add__(self, o):
        return N(self.v + o.v)

    def __sub__(self, o):
        return N(self.v - o.v)

    def __mul__(self, o):
        return N(self.v * o.v)

    def __pow__(self, o):
        try:
            return N(self.v ** o.v)
        except OverflowError:  # a float power past the largest float
            return N(math.inf)

    def both_integers(self, o):
        return isinstance(self.v, int) and isinstance(o.v, int)

    def __truediv__(self, o):
        if o.v == 0 and not self.both_integers(o):
            return N(math.nan if self.v == 0 or math.isnan(self.v) else math.copysign(math.inf, self.v))
        q = self.v / o.v
        return N(int(q) if self.both_integers(o) and self.v % o.v == 0 else q)

    def __matmul__(self, o):
        if self.both_integers(o):
            return N(int(math.copysign(abs(self.v) % abs(o.v), self.v)))
        return N(math.nan if o.v == 0 or math.isinf(self.v) else math.fmod(self.v, o.v))


def expression(depth):
    """Zel tokens and the Python text of the same expression."""
    zel, py = [], []
    for i in range(rng.randint(1, 5)):
        if i:
            # Chains of ** stay two long, their exponents small.
            chained = len(py) >= 4 and py[-2] == py[-4] == "**"
            op = rng.choice(["+", "-", "*", "/", "//"] + ([] if chained else ["**"]))
            zel.append(op)
            py.append("@" if op == "//" else op)
        if depth and rng.random() < 0.25 and (not py or py[-1] != "**"):
            z, p = expression(depth - 1)
            zel.append("(" + z + ")")
            py.append("(" + p + ")")
        else:
            # Powers stay small: their operands are small literals.
            n = rng.randint(1, 4) if py and py[-1] == "**" else rng.randint(1, 9)
            zel.append(str(n))
            py.append(f"N({n})")
    return " ".join(zel), " ".join(py)


def check_precedence():
    cases = []
    while len(cases) < 300:
        z, p = expression(2)
        try:
            want = eval(p).v
        except (ZeroDivisionError, OverflowError):
            want = None
        if isinstance(want, complex) or (want is not None and abs(want) > 1e15):
            continue
        cases.append((f"math/safe [{z}]", want))
    for expr, want, got, value in run_table(cases):
        ok = value is None if want is None else isinstance(value, float) and \
            (math.isclose(value, want, rel_tol=1e-12, abs_tol=1e-12) or math.isnan(value) and math.isnan(want)
             or value == want)
        check(expr, ok, f"got {got}, want {want!r}")


def check_dt():
    out = run_lines(ZEL, ["foreach s [0 0.03 0.12] [print to float! dt [wait s]]", "print to float! dt []"])
    got = [float(x) for x in out[:4]]
    check("dt [wait 0.03]", 0.03 <= got[1] < 1.0, repr(got))
    check("dt [wait 0.12]", 0.12 <= got[2] < 1.5 and got[2] > got[1], repr(got))
    check("dt of nothing", 0 <= got[3] < 0.05 and 0 <= got[0] < 0.5, repr(got))


check_remainders()
check_radians()
check_precedence()
check_dt()
finish()
