"""size? of real files: an empty file, a small one, and a sparse file past
the integer range, whose size comes back as a float rather than a wrapped
integer; a directory given in file form is refused by the system (none)."""
import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        cases = []
        for name, size in [("empty", 0), ("small", 1234), ("big", 3 << 30)]:
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.truncate(size)
            cases.append((f"mold size? %{path}", str(size) if size < 1 << 31 else f"{float(size)}"))
        cases.append((f"mold size? %{tmp}", "none"))
        script = os.path.join(tmp, "probe.zel")
        with open(script, "w") as f:
            f.write("\n".join(f"print {expr}" for expr, _ in cases) + "\n")
        out = subprocess.run([ZEL, script], capture_output=True, text=True).stdout.split("\n")
    failed = 0
    for i, (expr, want) in enumerate(cases):
        got = out[i] if i < len(out) else "<missing>"
        if got != want:
            failed += 1
            print(f"FAIL: {expr}: got {got!r}, want {want!r}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


main()
