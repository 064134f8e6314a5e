"""load-json's C++ body against its parse grammar, the function's meaning.
Both read the same texts: random documents in several layouts, the same
documents cut short or with characters removed, doubled or replaced, member
names of every shape (words or not), numbers of every shape, nesting around
the limit, escapes with lone and paired surrogates, and random text. Each
must give the same value (molded with /all: -0.0, word keys and key order
show) or the same error value (type, id, arguments: the message names the
line, index, column and the text near the fault)."""
import json
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish, script_writer

ZEL = os.path.abspath(os.path.join(sys.argv[1], "zel"))
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

KEYS = ["a", "A", "k0", "-1", "+1", ".5", "1a", "a:b", "a b", "é", "true", "none", "a'", "~", "a.b", "<a>",
        "a/b", "a-b", "a?", "!", "=", "a#", "", "\t", "x\u2028", "a\\", "😀", "+", "-", "a|b", "a~b", "^a"]
PIECES = ['"', "\\", "\\u", "\\ud800", "\\udc00", "\\ud83d\\ude00", "\\n", "\\x", "\n", "\r", "\t", " ", ",", ":",
          "[", "]", "{", "}", "0", "1", "-", "+", ".", "e", "E", "1e400", "-1e-400", "true", "nul", "é", "\x01", "\x00"]


def number():
    kind = rng.randrange(6)
    if kind == 0:
        return str(rng.randrange(-10 ** 12, 10 ** 12))
    if kind == 1:
        return rng.choice(["-0", "0", "-0.0", "0e5", "2147483647", "2147483648", "-2147483648", "-2147483649",
                           "9007199254740993", "1E+2", "1e-400", "1e400", "-1e400", "1" * 320, "0.1" + "0" * 320])
    if kind == 2:
        return repr(rng.random() * 10 ** rng.randrange(-30, 30))
    return str(rng.randrange(-1000, 1000)) + rng.choice(["", ".5", "e3", ".25E-2", "e+7"])


def text():
    return "".join(rng.choice(PIECES[:9] + ["a", "é", "€", "😀", "b"]) for _ in range(rng.randrange(0, 6)))


def value(depth):
    kind = rng.randrange(8 if depth < 5 else 4)
    if kind == 0:
        return rng.choice(["true", "false", "null"])
    if kind == 1:
        return number()
    if kind in (2, 3):
        return '"' + text() + '"'
    ws = rng.choice(["", " ", "\n", "\r\n  ", "\t"])
    if kind in (4, 5):
        return "[" + ws + ("," + ws).join(value(depth + 1) for _ in range(rng.randrange(0, 4))) + ws + "]"
    members = [json.dumps(rng.choice(KEYS), ensure_ascii=rng.random() < 0.5) + ws + ":" + ws + value(depth + 1)
               for _ in range(rng.randrange(0, 4))]
    return "{" + ws + ("," + ws).join(members) + ws + "}"


def mutated(doc):
    chars = list(doc)
    for _ in range(rng.randrange(1, 4)):
        i = rng.randrange(len(chars) + 1)
        op = rng.randrange(4)
        if op == 0 and chars[i:]:
            del chars[i]
        elif op == 1 and chars[i:]:
            chars.insert(i, chars[i])
        elif op == 2:
            chars.insert(i, rng.choice(PIECES))
        else:
            chars = chars[:i]
    return "".join(chars)


def documents():
    docs = []
    for _ in range(400):
        doc = rng.choice(["", " ", "\n"]) + value(0) + rng.choice(["", " ", "\n", " x", ",1"])
        docs.append(doc)
        docs.append(mutated(doc))
    for n in (998, 999, 1000, 1001):
        docs.append("[" * n + "]" * n)
        docs.append('{"a":' * n + "1" + "}" * n)
        docs.append("[" * n + "\n{" + "]" * n)
    docs += ["", "   ", "\n\n", "1 2", "[1,]", '{"a":1,}', "01", "-01", "1.", "1e", "[1,\n x]", "\ufeff1"]
    for _ in range(100):
        docs.append("".join(chr(rng.choice([rng.randrange(32, 127), rng.randrange(0, 0x300)]))
                            for _ in range(rng.randrange(0, 20))))
    return docs


SCRIPT = r"""Zel []
dec: context? first find body-of :load-json [mark:]
run: func [text flag /local r] [
    dec/grammar?: flag
    r: try [load-json text]
    either error? :r [mold/all reduce ['error r/type r/id :r/arg1 :r/arg2 :r/arg3]] [
        ; mold refuses the deepest values: their depth is what they show
        any [attempt [mold/all reduce [:r]] rejoin ["deep " type? :r]]
    ]
]
n: 0
foreach line read/lines %docs.txt [
    n: n + 1
    text: to string! debase/base line 16
    a: run text false
    b: run text true
    unless a == b [print ["DIFF" n] print a print b]
]
print ["checked" n]
"""


def main():
    docs = documents()
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "docs.txt"), "w") as f:
            for d in docs:
                f.write(d.encode("utf-8", "surrogatepass").hex() + "\n")
        script = script_writer(tmp)("differ.zel", SCRIPT)
        run = subprocess.run([ZEL, script], capture_output=True, text=True, cwd=tmp, timeout=300)
    out = run.stdout.splitlines()
    check("runs", run.returncode == 0 and out and out[-1] == f"checked {len(docs)}",
          f"seed {SEED}: {run.stdout[-2000:]} {run.stderr[-2000:]}")
    diffs = [i for i, line in enumerate(out) if line.startswith("DIFF")]
    for i in diffs[:5]:
        n = int(out[i].split()[1])
        check("same as the grammar", False, f"seed {SEED}: {docs[n - 1]!r}\n  c++:     {out[i + 1]}\n  grammar: {out[i + 2]}")
    check("no difference", not diffs, f"seed {SEED}: {len(diffs)} documents differ")
    finish()


main()
