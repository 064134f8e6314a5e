"""The errors money! and date! raise, each named by its id.

Every case runs alone (an uncaught error ends the script) and its report
must name the error: by its id while reports are provisional, or by its
catalogue text once they are real."""
import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")

# The catalogue's text of each id used below.
TEXTS = {
    "type-limit": "overflow/underflow", "zero-divide": "attempt to divide by zero",
    "invalid-type": "type is not allowed here", "wrong-denom": "not same denomination as",
    "not-related": "incompatible argument for", "bad-make-arg": "cannot MAKE",
    "bad-to-arg": "cannot MAKE/TO", "invalid-path": "cannot access", "bad-path-set": "cannot set",
    "out-of-range": "value out of range", "bad-denom": "invalid denomination", "invalid-arg": "invalid argument",
    "bad-refines": "incompatible or invalid refinements",
}

CASES = [
    ("$99999999999999999.99999 + $0.00001", "type-limit", "money!"),
    ("$0.001 * 0.001", "type-limit", "money!"),
    ("$0.001 * $0.001", "invalid-type", "money!"),
    ("$1 / 1000000", "type-limit", "money!"),
    ("to money! \"$123456789012345678\"", "type-limit", "money!"),
    ("to integer! $2147483648", "type-limit", "integer!"),
    ("$1 / 0", "zero-divide", ""),
    ("remainder $1 $0", "zero-divide", ""),
    ("$1 * $2", "invalid-type", "money!"),
    ("10 / $2", "invalid-type", "integer!"),
    ("$1 + 1:00", "invalid-type", "time!"),
    ("USD$1 + EUR$1", "wrong-denom", "USD$1"),
    ("USD$1 < EUR$2", "wrong-denom", "USD$1"),
    ("round/to $1 1:00", "not-related", "time!"),
    ("to money! 1.123456", "bad-make-arg", "1.123456"),
    ("make money! [USD]", "bad-make-arg", "money!"),
    ("make money! 'ABC", "bad-make-arg", "ABC"),
    ("to money! \"abc\"", "bad-to-arg", "money!"),
    ("m: $1 m/cents", "invalid-path", "cents"),
    ("m: $1 m/code: 'USD", "bad-path-set", "code"),
    ("pick $1 3", "out-of-range", "3"),
    ("as-money 'XYZ 1", "bad-denom", "XYZ"),
    ("1-Jan-2000 + 1-Jan-2000", "not-related", "date!"),
    ("1-Jan-2000 + 1.5", "invalid-type", "float!"),
    ("make date! [1 13 2000]", "bad-to-arg", "date!"),
    ("make date! 0", "bad-to-arg", "date!"),
    ("to date! \"x\"", "bad-to-arg", "date!"),
    ("d: 1-Jan-2000 d/fortnight", "invalid-path", "fortnight"),
    ("pick 1-Jan-2000 15", "out-of-range", "15"),
    ("d: 1-Jan-2000 d/year: \"x\"", "invalid-arg", "x"),
    ("to integer! 1-Jan-2100", "type-limit", "integer!"),
    ("(make date! [31 12 16383]) + 1", "type-limit", "date!"),
    ("now/year/month", "bad-refines", ""),
]


def report(expr):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as t:
        t.write("Zel []\n" + expr + "\n")
    try:
        run = subprocess.run([ZEL, t.name], capture_output=True, text=True, timeout=30)
    finally:
        os.unlink(t.name)
    return run.returncode, run.stdout + run.stderr


failed = 0
for expr, id_, arg in CASES:
    status, text = report(expr)
    first = text.split("\n")[0]
    named = (id_ in first or TEXTS[id_] in first) and arg in first
    if status == 0 or not named:
        failed += 1
        print(f"FAIL {expr}: status {status}, report {first!r}, want {id_} with {arg!r}")
print(f"{len(CASES) - failed} of {len(CASES)} errors named")
sys.exit(1 if failed else 0)
