"""size? of real files: an empty file, a small one, and a sparse file past
the integer range, whose size comes back as a float rather than a wrapped
integer; a directory given in file form is refused by the system (none)."""
import os
import sys
import tempfile

from zel_oracle import check_lines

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
        check_lines(ZEL, cases)


main()
