"""Runs a table of Zel expressions in one script and compares each printed
line with the answer an outside oracle gave, for the oracle tests."""
import os
import subprocess
import sys
import tempfile


def check_lines(zel, cases, prelude=(), same=lambda got, want: got == want, note=""):
    """cases: (expression, wanted answer); each expression's printed line is
    compared with `same`. Prints the failures and the tally, then exits."""
    lines = ["Zel []", *prelude] + [f"print {expr}" for expr, _ in cases]
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        out = subprocess.run([zel, path], capture_output=True, text=True, encoding="utf-8").stdout.split("\n")
    finally:
        os.unlink(path)
    failed = 0
    for i, (expr, want) in enumerate(cases):
        got = out[i] if i < len(out) else "<missing>"
        if not same(got, want):
            failed += 1
            if failed <= 10:
                print(f"FAIL{note}: {expr[:80]}: got {got[:80]!r}, want {str(want)[:80]!r}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
