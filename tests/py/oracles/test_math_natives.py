"""The trigonometric natives, the logarithms, exp and square-root against
Python's math module over a table of inputs: the same C library functions,
so results must agree to the last bit. Degrees go through the reduction the
natives use (modulo 360 into -180..180, folded into -90..90 for the sine
and the tangent) before the conversion to radians; sines and cosines below
one unit in the last place of 1.0 are zero; tangent of exactly +-pi/2 is an
infinity. Out-of-domain inputs give NaN or an infinity, never an error."""
import math
import os
import random
import sys

from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_MATH_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
PI = 3.141592653589793


def reduce_degrees(x, mode):
    x = math.fmod(x, 360.0)
    if x > 180 or x < -180:
        x += -360.0 if x >= 0 else 360.0
    if x > 90 or x < -90:
        if mode == 0:
            x += -180.0 if x >= 0 else 180.0
        elif mode == 2:
            x = 180.0 - x if x >= 0 else -180.0 - x
    return x * PI / 180.0


def snap(v):
    return 0.0 if abs(v) < 2.220446049250313e-16 else v


def tangent(a):
    if a == PI / 2:
        return math.inf
    if a == -PI / 2:
        return -math.inf
    return math.tan(a)


def safe(fn):
    def call(*a):
        try:
            return fn(*a)
        except ValueError:
            return math.nan
        except OverflowError:
            return math.inf
    return call


def log_safe(fn):
    def call(x):
        if x == 0:
            return -math.inf
        if x < 0:
            return math.nan
        return fn(x)
    return call


DEG = 180.0 / PI
ONE = {
    "sine": lambda x: snap(math.sin(reduce_degrees(x, 2))),
    "cosine": lambda x: snap(math.cos(reduce_degrees(x, 1))),
    "tangent": lambda x: tangent(reduce_degrees(x, 0)),
    "sine/radians": lambda x: snap(math.sin(x)),
    "cosine/radians": lambda x: snap(math.cos(x)),
    "tangent/radians": tangent,
    "arcsine": safe(lambda x: math.asin(x) * DEG),
    "arccosine": safe(lambda x: math.acos(x) * DEG),
    "arctangent": lambda x: math.atan(x) * DEG,
    "arcsine/radians": safe(math.asin),
    "arccosine/radians": safe(math.acos),
    "arctangent/radians": math.atan,
    "log-2": log_safe(lambda x: math.log(x) / 0.6931471805599453),
    "log-10": log_safe(math.log10),
    "log-e": log_safe(math.log),
    "exp": safe(lambda x: math.pow(2.718281828459045, x)),
    "square-root": safe(math.sqrt),
}


def zel_number(x):
    if x == int(x) and abs(x) < 2 ** 31:
        return str(int(x))
    return repr(x)


def parse(text):
    table = {"1.#NaN": math.nan, "1.#INF": math.inf, "-1.#INF": -math.inf}
    return table[text] if text in table else float(text)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def main():
    inputs = [0, 1, -1, 30, 45, 60, 90, -90, 135, 180, -180, 270, 360, 405, -400, 720, 1e6, 0.5, -0.5, 2, -2,
              1e-300, 1e300, 0.1, 3.141592653589793, 1.5707963267948966, -1.5707963267948966, 100, 1000, 0.001]
    inputs += [rng.uniform(-1000, 1000) for _ in range(60)] + [rng.uniform(-1, 1) for _ in range(30)]
    cases = []
    for name, fn in ONE.items():
        for x in inputs:
            cases.append((f"{name} {zel_number(x)}", fn(float(x))))
    for _ in range(60):
        y, x = rng.choice([0, 1, -1, rng.uniform(-50, 50)]), rng.choice([0, 1, -1, rng.uniform(-50, 50)])
        cases.append((f"arctangent2 {zel_number(y)} {zel_number(x)}", math.atan2(y, x) * DEG))
        cases.append((f"arctangent2/radians {zel_number(y)} {zel_number(x)}", math.atan2(y, x)))
    cases.append(("square-root 50%", math.sqrt(0.5)))
    cases.append(("log-e 250%", math.log(2.5)))
    def agree(got, want):
        try:
            return same(parse(got), want)
        except (ValueError, KeyError):
            return False
    check_lines(ZEL, [(f"mold/all {expr}", want) for expr, want in cases], same=agree, note=f" (seed {SEED})")


main()
