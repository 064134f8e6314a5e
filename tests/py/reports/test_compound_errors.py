"""The errors of tuple!, pair!, point2D!, point3D! and vector!, by class and id.

Each case runs as a script whose uncaught error is the first line printed.
That line names the error's class and either its id (the provisional report)
or the catalogue's message for it (boot/catalog.zel), whose literal pieces
must all appear in order."""
import os
import re
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
CATALOG = os.path.join(os.path.dirname(__file__), "..", "..", "..", "boot", "catalog.zel")
TITLES = {"script": "Script Error", "math": "Math Error", "syntax": "Syntax Error", "internal": "Internal Error"}

CASES = [
    # tuple!
    ("10 - 1.2.3", "script", "not-related"),
    ("10 / 1.2.3", "script", "not-related"),
    ("remainder 10 3.4.5", "script", "not-related"),
    ("remainder 1.5 3.4.5", "script", "not-related"),
    ("1.2.3 / 0", "math", "zero-divide"),
    ("1.2.3 + 1x2", "script", "invalid-type"),
    ("to tuple! [256]", "script", "bad-to-arg"),
    ("to tuple! [1 2 3 4 5 6 7 8 9 10 11 12 13]", "script", "bad-to-arg"),
    ("to tuple! \"1x2\"", "script", "bad-to-arg"),
    ("to tuple! #12345", "script", "invalid-data"),
    ("to tuple! #12G", "script", "invalid-data"),
    ("pick 1.2.3 4", "script", "out-of-range"),
    ("t: 1.2.3 t/x", "script", "invalid-type"),
    ("t: 1.2.3 t/4: 1", "script", "out-of-range"),
    ("t: 1.2.3 t/1: 1.5", "script", "invalid-type"),
    ("reverse/part/skip 1.2.3.4.5 3 2", "script", "invalid-refine-arg"),
    ("t: 1.2.3 reverse/part t \"a\"", "script", "invalid-refine-arg"),
    ("t: 1.2.3 reverse/part t -1", "script", "out-of-range"),
    ("reverse/skip 1.2.3 0", "script", "out-of-range"),
    # pair!
    ("10 / 1x2", "script", "not-related"),
    ("remainder 10 1x2", "script", "not-related"),
    ("1.5 - 1x2", "script", "not-related"),
    ("1x2 / 0", "math", "zero-divide"),
    ("-2147483648x1 / -1", "math", "overflow"),
    ("absolute -2147483648x0", "math", "overflow"),
    ("1x2 + 1.#INF", "script", "invalid-arg"),
    ("1x2 * 1.#NaN", "script", "invalid-arg"),
    ("1x2 + 1.2.3", "script", "invalid-type"),
    ("to pair! [1]", "syntax", "malconstruct"),
    ("to pair! \"abc\"", "script", "bad-to-arg"),
    ("to pair! (1.#INF, 0)", "script", "invalid-arg"),
    ("as-pair 1.#INF 0", "script", "invalid-arg"),
    ("p: 1x2 p/z", "script", "invalid-path"),
    ("pick 1x2 'z", "script", "cannot-use"),
    ("pick 1x2 3", "script", "out-of-range"),
    ("p: 1x2 p/x: 1.5", "script", "invalid-type"),
    # point2D! and point3D!
    ("10 / (1, 2)", "script", "not-related"),
    ("remainder 10 (1, 2)", "script", "not-related"),
    ("(1, 2, 3) + 1x2", "script", "invalid-type"),
    ("(1, 2) + (1, 2, 3)", "script", "invalid-type"),
    ("to point3D! [1 2]", "syntax", "malconstruct"),
    ("to point2D! \"1x2\"", "script", "bad-to-arg"),
    ("to point2D! 1.2.3", "script", "bad-to-arg"),
    ("p: (1, 2) p/z", "script", "invalid-path"),
    ("pick (1, 2) 'z", "script", "cannot-use"),
    ("pick (1, 2, 3) 4", "script", "out-of-range"),
    ("p: (1, 2) p/x: \"a\"", "script", "invalid-type"),
    # vector!
    ("make vector! [integer! 12 [1]]", "script", "bad-make-arg"),
    ("make vector! [integer!]", "script", "bad-make-arg"),
    ("make vector! [integer! [1]]", "script", "invalid-spec-field"),
    ("make vector! [\"a\"]", "script", "invalid-type"),
    ("make vector! \"a\"", "internal", "not-done"),
    ("make vector! [1 2.0]", "script", "invalid-arg"),
    ("append make vector! [1] 1.5", "script", "invalid-arg"),
    ("poke make vector! [1] 1 1.5", "script", "invalid-arg"),
    ("(make vector! [1]) + make vector! [1.0]", "script", "not-same-type"),
    ("(make vector! [1]) = make vector! [1.0]", "script", "not-same-type"),
    ("(make vector! [1]) + 1x2", "internal", "not-done"),
    ("(make vector! [1 2]) / 0", "math", "zero-divide"),
    ("(make vector! [1 2]) // 0", "math", "zero-divide"),
    ("(make vector! [-2147483648]) / -1", "math", "overflow"),
    ("(make vector! [-2147483648]) // -1", "math", "overflow"),
    ("5 / make vector! [1 0]", "math", "zero-divide"),
    ("(make vector! [1 2]) / make vector! [1 0]", "math", "zero-divide"),
    ("(make vector! [1.0]) and 1", "script", "cannot-use"),
    ("sort/skip make vector! [1 2] 2", "script", "invalid-refine-arg"),
]


def templates():
    """The message template of each class and id, as a list of its literal texts."""
    found, cls = {}, None
    with open(CATALOG, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\t(\S+): make object!", line)
            if m:
                cls = m.group(1)
                continue
            m = re.match(r"\t\t(\S+): (.*)$", line)
            if m and cls:
                found[(cls, m.group(1))] = re.findall(r'"([^"]*)"', m.group(2))
    return found


def main():
    known = templates()
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "case.zel")
        for code, cls, id_ in CASES:
            with open(path, "w", encoding="utf-8") as f:
                f.write("Zel []\n" + code + "\n")
            run = subprocess.run([ZEL, path], capture_output=True, timeout=60)
            first = run.stdout.decode("utf-8", "replace").split("\n")[0]
            head = f"*** {TITLES[cls]}: "
            ok = first.startswith(head)
            rest = first[len(head):]
            if ok and not (rest == id_ or rest.startswith(id_ + " ")):
                # The catalogue's message: its texts in order.
                at = 0
                for piece in known.get((cls, id_), [None]):
                    at = rest.find(piece, at) if piece is not None else -1
                    if at < 0:
                        ok = False
                        break
                    at += len(piece)
            if not ok:
                failed += 1
                print(f"FAIL {code!r}: want {cls} {id_}, got {first!r}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
