"""Files and directories seen from scripts: round trips of text, binary and
lines under names with spaces and UTF-8, /seek, /part, /append, listings,
query, delete, rename, and the files that report no size (a FIFO, /proc).
Each case runs a script in a fresh directory and compares its whole output;
the files it leaves are then checked from Python.
"""
import os
import subprocess
import sys
import tempfile
import threading

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def run(code, cwd):
    path = os.path.join(cwd, "case.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + code)
    r = subprocess.run([ZEL, path], capture_output=True, timeout=60, cwd=cwd)
    return r.returncode, r.stdout.decode("utf-8", "replace")


# (name, script, expected output, files expected afterwards: name -> bytes)
CASES = [
    ("text round trip with spaces and UTF-8 in the name",
     'write %"a b é.txt" "héllo^/wörld^/"\nprint mold read %"a b é.txt"\n',
     '"héllo^/wörld^/"\n', {"a b é.txt": "héllo\nwörld\n".encode()}),
    ("CR LF read as LF, a CR alone kept",
     'write/binary %crlf.txt #{610D0A620D0A0D630D}\nprint mold read %crlf.txt\n',
     '"a^/b^/^Mc^M"\n', {}),
    ("lines: CR before LF dropped, empty lines kept, no empty last line",
     'write %l.txt "a^M^/^/b^/"\nprint mold read/lines %l.txt\n'
     'write %e.txt ""\nprint mold read/lines %e.txt\nprint mold read %e.txt\n',
     '["a" "" "b"]\n[]\n""\n', {}),
    ("write/lines writes one value a line, strings as they are",
     'write/lines %w.txt [1 "two" [3 4]]\nwrite/lines/append %w.txt "five"\n',
     '', {"w.txt": b"1\ntwo\n[3 4]\nfive\n"}),
    ("binary bytes unchanged, /part of a binary",
     'write/binary %b.bin #{00FF0D0A}\nprint length? read/binary %b.bin\n'
     'write/part %p.bin #{01020304} 2\nprint length? read/binary %p.bin\n'
     'write/part %z.bin #{01020304} 0\nwrite/part %z.txt "abc" 0\n',
     '4\n2\n', {"b.bin": b"\x00\xff\r\n", "p.bin": b"\x01\x02", "z.bin": b"", "z.txt": b""}),
    ("/part and /seek count bytes; a seek past the end gives nothing",
     'write %s.txt "0123456789"\nprint mold read/seek %s.txt 7\n'
     'print mold read/part %s.txt 3\nprint mold read/part/seek %s.txt 2 4\n'
     'print mold read/part %s.txt 0\nprint mold read/part %s.txt 100\n'
     'print mold read/seek %s.txt 1000\nprint length? read/binary/seek %s.txt 1000\n',
     '"789"\n"012"\n"45"\n""\n"0123456789"\n""\n0\n', {}),
    ("/append creates a missing file and adds to an existing one; plain write truncates",
     'write/append %ap.txt "a"\nwrite/append %ap.txt "b"\nwrite %t.txt "long text"\nwrite %t.txt "x"\n',
     '', {"ap.txt": b"ab", "t.txt": b"x"}),
    ("/seek writes over the middle",
     'write %o.txt "abcdef"\nwrite/seek %o.txt "XY" 2\n',
     '', {"o.txt": b"abXYef"}),
    ("write/part of a string counts characters",
     'write/part %c.txt "éèà" 2\n', '', {"c.txt": "éè".encode()}),
    ("other values are molded",
     'write %m.txt [a "b" 1.5]\n', '', {"m.txt": b'[a "b" 1.5]'}),
    ("listing: sorted by bytes, folders end in a slash, no dot entries",
     'write %b.txt ""\nwrite %"a é.txt" ""\nwrite %C.txt ""\n'
     'print mold read %./\nprint mold read %.\n',
     '[%C.txt %"a é.txt" %b.txt %case.zel %sub/]\n[%C.txt %"a é.txt" %b.txt %case.zel %sub/]\n', None),
    ("rename never replaces a file that has the new name",
     'write %a.txt "a"\nwrite %b.txt "b"\nprint rename %a.txt %b.txt\n',
     'false\n', {"a.txt": b"a", "b.txt": b"b"}),
    ("query, rename, delete",
     'write %q.txt "x"\nprint type? query %q.txt\nprint query %q.txt/\nprint query %none.txt\n'
     'print rename %q.txt %r.txt\nprint rename %q.txt %r2.txt\n'
     'print delete %r.txt\nprint delete %r.txt\nprint type? query %sub/\n'
     'print delete %sub\nprint delete %sub/\n',
     'date\nnone\nnone\ntrue\nfalse\ntrue\nfalse\ndate\nfalse\ntrue\n', {}),
    ("a missing file cannot be opened; the error names it",
     'print mold read %"no such.txt"\n',
     '*** Access Error: cannot open: %"no such.txt"\n*** Where: read\n'
     '*** Near : print mold read %"no such.txt"\n', {}),
    ("a folder that does not exist cannot be listed",
     'print mold read %nowhere/\n',
     '*** Access Error: cannot open: %nowhere/\n*** Where: read\n*** Near : print mold read %nowhere/\n', {}),
    ("a file in a missing folder cannot be written",
     'write %nowhere/x.txt "a"\n',
     '*** Access Error: cannot open: %nowhere/x.txt\n*** Where: write\n'
     '*** Near : write %nowhere/x.txt "a"\n', {}),
    ("a failed write raises an error, never passes as written",
     'write %/dev/full "a"\nprint "not reached"\n',
     '*** Access Error: cannot write: %/dev/full\n*** Where: write\n'
     '*** Near : write %/dev/full "a" print "not reached"\n', {}),
    ("a part that is not an integer",
     'write/part %x.txt "abc" 1.5\n',
     '*** Script Error: invalid part argument: 1.5\n*** Where: write\n'
     '*** Near : write/part %x.txt "abc" 1.5\n', {}),
    ("/proc files report size 0 and are read to their end",
     'print 0 < length? read %/proc/self/status\nprint 0 < length? read/lines %/proc/self/maps\n',
     'true\ntrue\n', {}),
]

for name, code, expected, files in CASES:
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "sub"))
        status, out = run(code, tmp)
        want_status = 1 if "***" in expected else 0
        check(name, (status, out) == (want_status, expected), repr((status, out, expected)))
        for fname, content in (files or {}).items():
            path = os.path.join(tmp, fname)
            got = open(path, "rb").read() if os.path.exists(path) else None
            check(f"{name}: {fname}", got == content, repr((got, content)))

# A FIFO reports no size: everything written to it is read, nothing lost.
with tempfile.TemporaryDirectory() as tmp:
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    payload = "".join(f"line {i} é\n" for i in range(20000))

    def feed():
        with open(fifo, "w", encoding="utf-8") as f:
            f.write(payload)

    t = threading.Thread(target=feed)
    t.start()
    status, out = run('print length? read %fifo\n', tmp)
    t.join()
    check("FIFO read to its end", (status, out) == (0, f"{len(payload)}\n"), repr((status, out[:200])))

finish()
