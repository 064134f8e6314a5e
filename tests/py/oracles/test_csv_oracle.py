"""load-csv and to-csv against Python's csv module, on random tables whose
fields hold commas, quotation marks, CR, LF, CR LF, spaces, nothing at all
and characters outside ASCII: to-csv's text read by csv.reader gives the
table; csv.writer's text (QUOTE_MINIMAL, CR LF line ends) read by load-csv
gives the table; load-csv of to-csv gives the table back, with and without
the last line end. Tables have two columns or more: a line of one empty
field is an empty line, which the two readers take differently."""
import csv
import io
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish

ZEL = os.path.join(sys.argv[1], "zel")
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

PIECES = [",", '"', '""', "\r", "\n", "\r\n", " ", "a", "Bc", "é", "😀", "\t", ";", "'", "x y"]


def field():
    return "".join(rng.choice(PIECES) for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 5])))


def table():
    cols = rng.randrange(2, 5)
    return [[field() for _ in range(cols)] for _ in range(rng.randrange(1, 6))]


def zel_string(s):
    return "{" + "".join(f"^({ord(c):X})" if c in "{}^" or ord(c) < 32 else c for c in s) + "}"


def zel_table(t):
    return "[" + " ".join("[" + " ".join(zel_string(f) for f in row) + "]" for row in t) + "]"


def run(tmp, script):
    path = os.path.join(tmp, "run.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + script)
    r = subprocess.run([ZEL, path], capture_output=True, text=True, cwd=tmp, timeout=120)
    check("script runs", r.returncode == 0, r.stdout[-500:] + r.stderr[-500:])


def read_back(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    tables = [table() for _ in range(200)]
    with tempfile.TemporaryDirectory() as tmp:
        # Python's text for each table, with CR LF line ends.
        for i, t in enumerate(tables):
            buf = io.StringIO()
            csv.writer(buf, quoting=csv.QUOTE_MINIMAL).writerows(t)
            with open(os.path.join(tmp, f"py{i}.csv"), "w", encoding="utf-8", newline="") as f:
                f.write(buf.getvalue())
        lines = []
        for i, t in enumerate(tables):
            lines.append(f"t: {zel_table(t)}")
            lines.append(f"write/binary %zel{i}.csv to binary! to-csv t")
            # The Zel table read back from Zel's text, with and without the
            # last line end, and from Python's.
            lines.append(f"s: to-csv t  r: load-csv s  u: load-csv copy/part s (length? s) - 1")
            lines.append(f"p: load-csv to string! read/binary %py{i}.csv")
            lines.append(f"write %back{i}.txt form reduce [r = t  u = t  p = t]")
        run(tmp, "\n".join(lines) + "\n")
        for i, t in enumerate(tables):
            text = read_back(os.path.join(tmp, f"zel{i}.csv"))
            with open(os.path.join(tmp, f"zel{i}.csv"), encoding="utf-8", newline="") as f:
                got = list(csv.reader(f))
            check(f"csv.reader of to-csv {i}", got == t, f"{t!r} wrote {text!r}, read {got!r}")
            flags = read_back(os.path.join(tmp, f"back{i}.txt"))
            check(f"load-csv back {i}", flags == "true true true", f"{t!r}: {flags} (to-csv gave {text!r})")


main()
print(f"seed {SEED}")
finish()
