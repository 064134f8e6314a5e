"""Random text through load-json and load-csv: random bytes and random
mutations of valid JSON and CSV documents. Each must give a value or an
error (an error value, or a raised one), never a crash or a hang. For JSON,
whether load-json accepts a mutated document must agree with Python's
json.loads, save where Python takes what JSON refuses or cannot hold (NaN,
infinities, numbers past the float range, lone surrogates) or gives up
(its recursion limit). Run with a sanitizer build's directory, the same
inputs check the memory accesses."""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish

ZEL = os.path.join(sys.argv[1], "zel")
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

JSON_BITS = ["[", "]", "{", "}", '"', "\\", ",", ":", "0", "1", "-", ".", "e", "E", "+", "\\u", "\\ud83d",
             "\\ude00", "true", "null", " ", "\n", "\r", "\t", "\x00", "\x1f", "é", "😀", "'", "/*", "NaN"]
CSV_BITS = [",", '"', '""', "\r", "\n", "\r\n", " ", "a", ";", "é", "\x00"]


def json_doc(depth=0):
    k = rng.randrange(6 if depth < 4 else 3)
    if k == 0:
        return rng.choice([True, False, None, 0, -1, 2.5, 1e300, "a\"b\\c", "é😀"])
    if k == 1:
        return rng.randrange(-10 ** 12, 10 ** 12) / rng.choice([1, 7, 1000])
    if k == 2:
        return "".join(rng.choice(["a", "\n", "\\", "\u2028", "😀", "\x01"]) for _ in range(rng.randrange(5)))
    if k in (3, 4):
        return [json_doc(depth + 1) for _ in range(rng.randrange(4))]
    return {rng.choice(["a", "A", "b c", ""]): json_doc(depth + 1) for _ in range(rng.randrange(4))}


def mutate(text, bits):
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(len(text) + 1)
        op = rng.randrange(3)
        if op == 0:
            text = text[:at] + rng.choice(bits) + text[at:]
        elif op == 1:
            text = text[:at] + text[at + rng.randrange(1, 4):]
        else:
            text = text[:at] + rng.choice(bits) + text[at + 1:]
    return text


def python_verdict(text):
    """True or False where Python's verdict must be Zel's, else None."""
    try:
        value = json.loads(text)
    except RecursionError:
        return None
    except ValueError:
        return False
    if any(word in text for word in ("NaN", "Infinity")):
        return None
    stack = [value]
    while stack:
        v = stack.pop()
        if isinstance(v, float) and not math.isfinite(v):
            return None
        if isinstance(v, str) and any(0xD800 <= ord(c) <= 0xDFFF for c in v):
            return None
        if isinstance(v, dict):
            stack.extend(v.keys())
            stack.extend(v.values())
        if isinstance(v, list):
            stack.extend(v)
    return True


def main():
    inputs = []
    for _ in range(150):
        inputs.append(("json", mutate(json.dumps(json_doc(), ensure_ascii=rng.random() < 0.5), JSON_BITS)))
    for _ in range(100):
        rows = [[rng.choice(CSV_BITS) * rng.randrange(3) for _ in range(3)] for _ in range(3)]
        import csv
        import io
        buf = io.StringIO()
        csv.writer(buf).writerows(rows)
        inputs.append(("csv", mutate(buf.getvalue(), CSV_BITS)))
    for _ in range(50):
        raw = bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
        inputs.append((rng.choice(["json", "csv"]), raw.decode("latin-1")))
    with tempfile.TemporaryDirectory() as tmp:
        for i, (_, text) in enumerate(inputs):
            with open(os.path.join(tmp, f"in{i}"), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        kinds = " ".join(kind for kind, _ in inputs)
        script = os.path.join(tmp, "run.zel")
        with open(script, "w") as f:
            f.write(f"""Zel []
kinds: [{kinds}]
repeat i length? kinds [
	text: to string! read/binary rejoin [%in i - 1]
	r: try [either 'json = pick kinds i [load-json text] [load-csv text]]
	print either error? :r [either r/type = 'user ["error"] [form r/id]] ["value"]
	r: try [load-csv/with/trim/header text ",^""]
	r: try [load-csv/as-records/quote text #"'"]
]
""")
        run = subprocess.run([ZEL, script], capture_output=True, text=True, timeout=300)
        got = run.stdout.split("\n")
        check("script ends", run.returncode == 0, run.stdout[-300:] + run.stderr[-1500:])
        for i, (kind, text) in enumerate(inputs):
            verdict = got[i] if i < len(got) else "<missing>"
            check(f"{kind} {i} answers", verdict in ("value", "error", "invalid-data"), f"{text!r}: {verdict}")
            if kind == "json":
                want = python_verdict(text)
                if want is not None:
                    check(f"json {i} agrees", (verdict == "value") == want, f"{text!r}: python {want}, zel {verdict}")


main()
print(f"seed {SEED}")
finish()
