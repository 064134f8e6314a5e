"""call with much data on every stream at once: a child that writes 300 KB
to its error and its output before it reads 500 KB of input would block a
parent that fed the input first or drained one stream after the other.
Then file targets (appended to, never truncated) and a file as input."""
import os
import sys
import tempfile

from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")

CHILD = ("import sys; sys.stderr.write('e' * 300000); sys.stderr.flush(); sys.stdout.write('o' * 300000); "
         "sys.stdout.flush(); d = sys.stdin.buffer.read(); sys.stdout.write(str(len(d)))")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "child.py")
        with open(src, "w") as f:
            f.write(CHILD)
        inp = os.path.join(tmp, "in.txt")
        with open(inp, "w") as f:
            f.write("from a file\n")
        out_file = os.path.join(tmp, "out.txt")
        err_file = os.path.join(tmp, "err.txt")
        with open(out_file, "w") as f:
            f.write("old\n")
        prelude = [
            'big: append/dup copy "" "x" 500000',
            'o: copy "" e: copy #{}',
            f'code: call/input/output/error "python3 {src}" big o e',
            f'code2: call/input/output/error "cat" %{inp} %{out_file} %{err_file}',
            f'code3: call/output/error/shell "echo more; echo bad >&2" %{out_file} %{err_file}',
        ]
        cases = [
            ("code", "0"),
            ("length? o", "300006"),
            ("copy skip o 300000", "500000"),
            ("length? e", "300000"),
            ("e/1 = e/300000", "true"),
            ("code2", "0"),
            ("code3", "0"),
        ]
        # The lines are checked after the script has run.
        check_lines_and_files(cases, prelude, out_file, err_file)


def check_lines_and_files(cases, prelude, out_file, err_file):
    try:
        check_lines(ZEL, cases, prelude)
    except SystemExit as done:
        with open(out_file) as f:
            out = f.read()
        with open(err_file) as f:
            err = f.read()
        bad = 0
        if out != "old\nfrom a file\nmore\n":
            print(f"FAIL: output file holds {out!r}")
            bad = 1
        if err != "bad\n":
            print(f"FAIL: error file holds {err!r}")
            bad = 1
        sys.exit(1 if bad or done.code else 0)


main()
