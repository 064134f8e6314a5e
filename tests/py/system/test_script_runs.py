"""Scripts named on the command line, seen by the shell that runs them: the
exit status says whether the script succeeded (0 when it ran to its end,
1 when it could not be read or ended in an uncaught error), and nothing
waits for standard input.
"""
import os
import subprocess
import sys
import tempfile

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


with tempfile.TemporaryDirectory() as tmp:
    def script(name, text):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(text)
        return path

    # (name, argument, status, first line of the output)
    CASES = [
        ("runs to its end", script("ok.zel", b'Zel []\nprint "done"\n'), 0, "done"),
        ("uncaught error", script("err.zel", b'Zel []\nprint "before"\n1 / 0\nprint "after"\n'), 1, "before"),
        ("caught error", script("caught.zel", b'Zel []\ntry [1 / 0]\nprint "after"\n'), 0, "after"),
        ("no header", script("plain.zel", b'print "ran"\n'), 1, "*** Error: Zel header not found!"),
        ("missing file", os.path.join(tmp, "missing.zel"), 1, "*** Access Error: cannot open: "),
        ("a folder", tmp, 1, "*** Access Error: cannot open: "),
        ("not UTF-8", script("bad.zel", b"Zel []\n\xff\xfe bad\n"), 1, "*** Syntax Error"),
    ]
    for name, arg, status, first in CASES:
        # Standard input stays open: a script must not wait on it.
        r = subprocess.run([ZEL, arg], stdin=subprocess.PIPE, capture_output=True, timeout=30)
        out = r.stdout.decode("utf-8", "replace")
        check(name, r.returncode == status and out.startswith(first), repr((r.returncode, out[:200])))

    # A syntax error is shown near the script's own line, not the loader's code.
    r = subprocess.run([ZEL, script("syntax.zel", b"Zel []\nprint 1\nx: [1 2 )\nprint 2\n")],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    check("syntax error near its line", (r.returncode, r.stdout.decode()) == (
        1, "*** Syntax Error: (line 3) missing ] at )\n*** Where: transcode\n*** Near : x: [1 2 )\n"), repr(r.stdout))

    if os.geteuid() != 0:  # root reads any file
        locked = script("locked.zel", b'Zel []\nprint "no"\n')
        os.chmod(locked, 0)
        r = subprocess.run([ZEL, locked], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        check("unreadable file", r.returncode == 1, repr((r.returncode, r.stdout[:200])))

finish()
