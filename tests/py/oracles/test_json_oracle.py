"""load-json and to-json against Python's json module. Random documents
(nested arrays and objects, text with escapes, controls, astral and raw
characters, numbers of every shape) written by json.dumps in several
layouts are read by load-json and written back by to-json: json.loads of
that text must give the document again, floats bit for bit (an integer
beyond 32 bits comes back as the nearest float, as Zel reads it). Random
Zel values written by to-json must be what json.loads expects of them.
NaN and lone surrogates, which Python takes, are refusals tested by the
script tests."""
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

from check_support import check, finish

ZEL = os.path.join(sys.argv[1], "zel")
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

CHARS = ['"', "\\", "/", "\b", "\f", "\n", "\r", "\t", "\x00", "\x01", "\x1f", "\x7f", "a", "Z", " ", "é",
         "€", "\u2028", "\uffff", "😀", "\U0010ffff", "ß", "İ", "K"]
INT32 = (-(1 << 31), (1 << 31) - 1)


def text():
    return "".join(rng.choice(CHARS) if rng.random() < 0.5 else chr(rng.randrange(32, 127))
                   for _ in range(rng.randrange(0, 12)))


def number():
    kind = rng.randrange(7)
    if kind == 0:
        return rng.randrange(-1000, 1000)
    if kind == 1:
        return rng.choice([INT32[0], INT32[1], INT32[1] + 1, INT32[0] - 1, 9007199254740993, 10 ** 25])
    if kind == 2:
        return rng.uniform(-1e6, 1e6)
    if kind == 3:
        # Any finite double, by its bits.
        while True:
            f = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if math.isfinite(f):
                return f
    if kind == 4:
        return rng.choice([0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1e21, 1e-7])
    if kind == 5:
        return rng.randrange(-10 ** 6, 10 ** 6) / 1000
    return float(rng.randrange(-100, 100)) * 10 ** rng.randrange(-30, 30)


def key():
    return rng.choice(["a", "A", "b", "my key", "", "-1", ".5", "a:b", "1a", "é", "x-y?", text()])


def value(depth):
    kind = rng.randrange(9 if depth < 5 else 6)
    if kind == 0:
        return rng.choice([True, False, None])
    if kind in (1, 2):
        return number()
    if kind in (3, 4, 5):
        return text()
    if kind in (6, 7):
        return [value(depth + 1) for _ in range(rng.randrange(0, 5))]
    obj = {}
    for _ in range(rng.randrange(0, 5)):
        obj[key()] = value(depth + 1)
    return obj


def as_zel_reads(v):
    """The document as Zel gives it back: integers past 32 bits as floats."""
    if isinstance(v, bool) or v is None:
        return v
    if isinstance(v, int):
        return v if INT32[0] <= v <= INT32[1] else float(v)
    if isinstance(v, list):
        return [as_zel_reads(x) for x in v]
    if isinstance(v, dict):
        return {k: as_zel_reads(x) for k, x in v.items()}
    return v


def same(a, b):
    """Equal, floats bit for bit, members in the same order."""
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, float) and isinstance(b, float) and struct.pack("<d", a) == struct.pack("<d", b)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def dumps(doc):
    style = rng.randrange(4)
    if style == 0:
        return json.dumps(doc)
    if style == 1:
        return json.dumps(doc, ensure_ascii=False, separators=(",", ":"))
    if style == 2:
        return json.dumps(doc, indent=rng.choice([1, 2, "\t"]), ensure_ascii=rng.random() < 0.5)
    return " \n\t" + json.dumps(doc, separators=(" ,\r\n", " : ")) + "\r\n "


def round_trips(tmp, count):
    docs = [value(0) for _ in range(count)]
    for i, doc in enumerate(docs):
        with open(os.path.join(tmp, f"in{i}.json"), "w", encoding="utf-8") as f:
            f.write(dumps(doc))
    script = os.path.join(tmp, "round.zel")
    with open(script, "w") as f:
        f.write(f"""Zel []
repeat i {count} [
	x: load-json read rejoin [%in i - 1 %.json]
	write rejoin [%out i - 1 %.json] either error? :x [rejoin ["ERROR " x/arg1]] [to-json :x]
]
""")
    run = subprocess.run([ZEL, script], capture_output=True, text=True, cwd=tmp, timeout=120)
    check("round trip script", run.returncode == 0, run.stdout[-500:] + run.stderr[-500:])
    for i, doc in enumerate(docs):
        with open(os.path.join(tmp, f"out{i}.json"), encoding="utf-8") as f:
            out = f.read()
        try:
            back = json.loads(out)
        except ValueError as e:
            check(f"doc {i} reads", False, f"{e}: {out[:200]!r}")
            continue
        check(f"doc {i}", same(back, as_zel_reads(doc)), f"{json.dumps(doc)[:200]} gave {out[:200]}")


# Random Zel values, written as Zel source, and the JSON value each must be.
def zel_value(depth):
    kind = rng.randrange(10 if depth < 4 else 7)
    if kind == 0:
        v = rng.choice([True, False, None])
        return {True: "true", False: "false", None: "none"}[v], v
    if kind == 1:
        n = rng.randrange(*INT32)
        return str(n), n
    if kind == 2:
        f = number()
        f = float(f)
        # The lexer reads -0.0 as 0.0: the negative zero is made.
        return ("(-1 * 0.0)" if f == 0 and math.copysign(1, f) < 0 else repr(f)), f
    if kind == 3:
        p = rng.randrange(-1000, 1000)
        return f"{p}%", p / 100
    if kind in (4, 5, 6):
        s = text()
        return "{" + "".join(zel_char(c) for c in s) + "}", s
    if kind in (7, 8):
        items = [zel_value(depth + 1) for _ in range(rng.randrange(0, 4))]
        return "reduce [" + " ".join(src for src, _ in items) + "]", [v for _, v in items]
    pairs, want = [], {}
    for _ in range(rng.randrange(0, 4)):
        k = rng.choice(["a", "A", "b", "my key", "", "é"])
        src, v = zel_value(depth + 1)
        if k in want:
            continue
        want[k] = v
        ksrc = f"'{k}" if k and " " not in k else "{" + k + "}"
        pairs.append(f"{ksrc} {src}")
    return "make map! reduce [" + " ".join(pairs) + "]", want


def zel_char(c):
    code = ord(c)
    if c in "{}^" or code < 32 or code == 0x7f:
        return f"^({code:X})"
    return c


def written(count):
    cases = [zel_value(0) for _ in range(count)]
    lines = ["Zel []"]
    for src, _ in cases:
        lines.append(f"print to-json/ascii {src}" if rng.random() < 0.3 else f"print to-json {src}")
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        out = subprocess.run([ZEL, path], capture_output=True, text=True, encoding="utf-8", timeout=120).stdout
    finally:
        os.unlink(path)
    got = out.split("\n")
    for i, (src, want) in enumerate(cases):
        line = got[i] if i < len(got) else ""
        try:
            back = json.loads(line)
        except ValueError as e:
            check(f"written {i} reads", False, f"{e}: {src[:100]} gave {line[:100]!r}")
            continue
        check(f"written {i}", same(back, want), f"{src[:150]} gave {line[:150]}")


with tempfile.TemporaryDirectory() as tmp:
    round_trips(tmp, 150)
written(300)
print(f"seed {SEED}")
finish()
