"""The console as a person meets it: at a pseudo-terminal (prompt,
continuation prompt, results cut to the window, Escape, halt, Ctrl-C and
Ctrl-D, history kept across a restart), fed on a pipe (the whole output
compared), and starting scripts (headers after a preamble, --catch, missing
files, exit statuses). Each run has its own cache folder, so the
configuration file is written and read there.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pexpect

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
CACHE = tempfile.mkdtemp(prefix="zel-console-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE, TERM="xterm")
CFG = os.path.join(CACHE, "zel", "Zel-Console", "console-cfg.zel")


def piped(text, *args):
    r = subprocess.run([ZEL, *args], input=text.encode(), capture_output=True, timeout=20, env=ENV)
    return r.returncode, r.stdout.decode("utf-8", "replace")


with tempfile.NamedTemporaryFile("w", suffix=".zel") as f:
    f.write("Zel [] print system/version\n")
    f.flush()
    VERSION = subprocess.run([ZEL, f.name], capture_output=True, text=True, timeout=20, env=ENV).stdout.strip()
BANNER = f"--== Zel {VERSION} ==--\nType HELP for starting information.\n\n"


def spawn(cols=80):
    p = pexpect.spawn(ZEL, dimensions=(24, cols), encoding="utf-8", timeout=5, env=ENV)
    p.delaybeforesend = None
    p.expect_exact(">> ")
    return p


def answer(p, line):
    """Types a line and Enter; what the console printed before its next prompt."""
    p.send(line + "\r")
    p.expect_exact(">> ")
    return p.before.replace("\r\n", "\n").split("\n", 1)[-1]


# Standard input that is not a terminal: no prompt, no echo; results,
# errors, halts and multi-line entries as at a terminal; the end of input
# ends the console with status 0, also after an error.
PIPE = [
    ("1 + 2\n", "== 3\n"),
    ("print 1 + 2\n\nx: 5\nx * 2\n", "3\n== 5\n== 10\n"),
    ("[1\n2 (3\n4)]\n", "== [1\n2 (3\n4)]\n"),                       # open block and paren
    ("{a\nb}\n", '== "a^/b"\n'),                                      # braced string
    ("#[a: 1\n]\n", "== #[\n    a: 1\n]\n"),                          # map
    ("%{a\nb}%\n%%{c\n}%\nd}%%\n", '== "a^/b"\n== "c^/}%^/d"\n'),      # raw strings, by their runs of %
    ("#{00\n11}\n<a\nb>\n", "== #{0011}\n== <a\nb>\n"),                # binary, tag
    ('print "a\n', '*** Syntax Error: (line 1) invalid string at "a\n*** Where: transcode\n'
                   '*** Near : print "a\n'),                        # a quoted string cannot go on
    ("(1 ]\n2\n", "*** Syntax Error: (line 1) missing ) at ]\n*** Where: transcode\n*** Near : (1 ]\n== 2\n"),
    # The user's own code is shown, not the console's that runs it.
    ("foo-bar-zz\n", "*** Script Error: foo-bar-zz has no value\n*** Where: ???\n*** Near : foo-bar-zz\n\n"),
    ("1 / 0\n3\n", "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 1 / 0\n\n== 3\n"),
    ("halt\n4\n", "(halted)\n== 4\n"),
    ("f: does [loop 2 [try [do [halt]]]]\nf\n5\n", "== func [][loop 2 [try [do [halt]]]]\n(halted)\n== 5\n"),   # try takes errors, not a halt
    ("[1\n2\x1b\n5\n", "(escape)\n== 5\n"),                           # Escape abandons the entry
    ("print 1\x1b\n", "(escape)\n"),
    ("exit\n6\n", "*** Throw Error: return or exit not in function\n*** Where: exit\n*** Near : exit\n\n== 6\n"),
    ("1.5\n", "== 1.5\n"),
    ("system/lexer/pre-load: func [s n] [append s { 7}] 0\n2\n", "== 0\n== 7\n"),   # entries go through load
    ("append/dup [] 1 100\n", "== [" + "1 " * 36 + "1...\n"),       # cut to 80 columns
    ('append/dup "" "x" 77\n', "== {" + "x" * 73 + "...\n"),
    ('append/dup "" "x" 75\n', "== {" + "x" * 75 + "}\n"),
]
for text, want in PIPE:
    status, out = piped(text)
    check(f"pipe {text[:30]!r}", (status, out) == (0, BANNER + want), repr((status, out[len(BANNER):])))

# The prompt and result prefix: a string as it is, a block evaluated.
status, out = piped('system/console/result: "=>"\n7\nsystem/console/result: [1 / 0]\n8\n')
# An error in the prefix is printed and the default prefix used.
ZERO = "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 1 / 0\n"
check("result prefix", out == BANNER + '=> "=>"\n=> 7\n' + ZERO + "== [1 / 0]\n" + ZERO + "== 8\n", repr(out))
for text, status_want in [("quit/return 3\nprint 1\n", 3), ("q\nprint 1\n", 0), ("quit\n", 0)]:
    status, out = piped(text)
    check(f"pipe {text!r}", (status, out) == (status_want, BANNER), repr((status, out)))

# At a terminal.
if os.path.exists(CFG):
    os.unlink(CFG)
p = spawn(40)
check("banner then prompt", p.before.replace("\r\n", "\n") == BANNER, repr(p.before))
p.send("[1\r")
p.expect_exact("[    ")                     # the continuation prompt
p.send("2]\r")
p.expect_exact("== [1")
p.expect_exact(">> ")
check("cut to the window", answer(p, "append/dup [] 1 100").strip() == "== [" + "1 " * 16 + "1...", repr(p.before))
p.send("(1\r")
p.expect_exact("(    ")
p.send("2\x1b")
p.expect_exact("(escape)")
p.expect_exact(">> ")
check("after Escape", answer(p, "3").strip() == "== 3", repr(p.before))
p.setwinsize(24, 60)                        # a resize reaches the console's size
time.sleep(0.3)
# (the editor draws its line again on a resize: look for the answers themselves)
for line, want in [("system/console/size", "== 60x24\r\n"), ("append/dup [] 1 100", "== [" + "1 " * 26 + "1...\r\n")]:
    p.send(line + "\r")
    try:
        p.expect_exact(want)
        p.expect_exact(">> ")
        check(f"after a resize: {line}", True)
    except pexpect.TIMEOUT:
        check(f"after a resize: {line}", False, repr(p.before))
check("halt", answer(p, "halt").strip() == "(halted)", repr(p.before))
check("error then the prompt", answer(p, "1 / 0").startswith("*** Math Error"), repr(p.before))
p.send("\x04")                              # Ctrl-D on an empty line quits
p.expect(pexpect.EOF)
p.close()
check("Ctrl-D quits with 0", p.exitstatus == 0, repr(p.exitstatus))

# The configuration file: written on quit, newest first; read at the next
# start, so Up brings back the last line of the run before.
with open(CFG, encoding="utf-8") as f:
    cfg = f.read()
check("configuration written", cfg.startswith('Zel [\n\tPurpose: "Zel Console Configuration File"\n]\n\n'
                                              "buffer-lines: 10000\nhistory: [\n\t\"1 / 0\"\n\t\"halt\"\n\t\"append/dup [] 1 100\"\n"),
      repr(cfg))
p = spawn()
p.send("\x1b[A\r")
p.expect_exact("*** Math Error")
p.expect_exact(">> ")
p.send("\x03")                              # Ctrl-C at the prompt quits too
p.expect(pexpect.EOF)
p.close()
check("Ctrl-C quits with 0", p.exitstatus == 0, repr(p.exitstatus))

# Ctrl-C while an entry runs halts it as halt does: "(halted)", the prompt
# again, the session's words kept; a wait is broken at once. Quitting then
# keeps the history; the terminal is in the modes it had before (a shell
# around the console reads them).
os.unlink(CFG)
sh = pexpect.spawn("/bin/sh", dimensions=(24, 80), encoding="utf-8", timeout=5, env=dict(ENV, PS1="SH> "))
sh.delaybeforesend = None
sh.expect_exact("SH> ")
sh.send("stty -g; " + ZEL + "\r")
sh.expect_exact(">> ")
modes_before = sh.before.split("\r\n")[1]
sh.send("kept: 1 + 1\r")
sh.expect_exact("== 2")
sh.expect_exact(">> ")
for entry in ["forever []", "n: 0 forever [n: n + 1]", "stop: true g: func [n] [either n > 0 [g n - 1] [if stop [forever []] n]] g 40",
              "wait 60",
              "forever [try/all [loop 1000 []]]", "loop 3 [catch/name [forever []] 'console]"]:
    sh.send(entry + "\r")
    time.sleep(0.3)
    started = time.monotonic()
    sh.send("\x03")
    try:
        sh.expect_exact("(halted)\r\n")
        sh.expect_exact(">> ")
        check(f"Ctrl-C halts {entry}", time.monotonic() - started < 3, "")
    except pexpect.TIMEOUT:
        check(f"Ctrl-C halts {entry}", False, repr(sh.before))
check("the session's words are kept", answer(sh, "kept").strip() == "== 2", repr(sh.before))
check("a function halted deep in its recursion runs again", answer(sh, "stop: false g 2").strip() == "== 0",
      repr(sh.before))
sh.send("q\r")
sh.expect_exact("SH> ")
sh.send("echo status $?; stty -g\r")
sh.expect_exact("SH> ")
lines = sh.before.split("\r\n")
check("quit after a halt ends with 0", lines[1] == "status 0", repr(lines))
check("the terminal's modes are back", lines[2] == modes_before, repr((modes_before, lines)))
with open(CFG, encoding="utf-8") as f:
    check("the history is kept", 'history: [\n\t"q"\n\t"stop: false g 2"\n\t"kept"\n' in f.read(), "")
# A script named on the command line ends with status 130 on Ctrl-C, the
# terminal restored, also when the interrupt comes while it asks for a line
# (the line editor's raw mode undone).
with tempfile.TemporaryDirectory() as d:
    for name, body in [("loop", 'print "ready" forever []'), ("ask", 'print "ready" ask "name? "')]:
        script = os.path.join(d, name + ".zel")
        with open(script, "w") as f:
            f.write("Zel []\n" + body + "\n")
        sh.send(ZEL + " " + script + "\r")
        sh.expect_exact("ready\r\n")
        time.sleep(0.3)
        if name == "ask":
            with open(f"/proc/{sh.pid}/task/{sh.pid}/children") as c:
                os.kill(int(c.read().split()[0]), signal.SIGINT)
        else:
            sh.send("\x03")
        sh.expect_exact("SH> ")
        sh.send("echo status $?; stty -g\r")
        sh.expect_exact("SH> ")
        lines = sh.before.split("\r\n")
        check(f"Ctrl-C ends a script ({name}) with 130", lines[1] == "status 130", repr(lines))
        check(f"the terminal's modes are back ({name})", lines[2] == modes_before, repr((modes_before, lines)))
# With --catch the script runs as an entry: Ctrl-C halts it and the prompt follows.
with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
    f.write('Zel []\nstarted: "yes"\nprint "ready"\nforever []\n')
sh.send(ZEL + " --catch " + f.name + "\r")
sh.expect_exact("ready\r\n")
time.sleep(0.3)
sh.send("\x03")
try:
    sh.expect_exact("(halted)\r\n")
    sh.expect_exact(">> ")
    check("--catch: Ctrl-C halts the script", answer(sh, "started").strip() == '== "yes"', repr(sh.before))
except pexpect.TIMEOUT:
    check("--catch: Ctrl-C halts the script", False, repr(sh.before))
os.unlink(f.name)
sh.send("q\r")
sh.expect_exact("SH> ")
sh.send("exit\r")
sh.expect(pexpect.EOF)
def interrupted_on_a_pipe(lines):
    """The console fed lines on a pipe that stays open, sent SIGINT once it
    has printed "ready" (a slow start, the collector under stress, must not
    let the signal come before); its status and the rest of its output."""
    p = subprocess.Popen([ZEL], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ENV)
    p.stdin.write(lines)
    p.stdin.flush()
    while p.stdout.readline() not in (b"ready\n", b""):
        pass
    time.sleep(0.2)
    p.send_signal(signal.SIGINT)
    time.sleep(0.2)
    p.stdin.close()
    try:
        return p.wait(timeout=5), p.stdout.read()
    except subprocess.TimeoutExpired:
        p.kill()
        return "still running", b""


# An interrupt while the console waits for a line (no entry runs) ends it
# with 130, the history kept; one while an entry runs halts that entry, and
# the next line runs.
os.unlink(CFG)
result = interrupted_on_a_pipe(b"1 + 1\nprint {ready}\n")
check("an interrupt while waiting for a line ends with 130", result == (130, b""), repr(result))
check("and the configuration is written", os.path.exists(CFG), "")
result = interrupted_on_a_pipe(b"x: 7\nprint {ready} forever []\nx + 1\n")
check("an interrupt halts an entry read from a pipe", result == (0, b"(halted)\n== 8\n"), repr(result))

# A resize while an entry waits to open a FIFO (opening waits for the
# writer): the open goes on waiting, nothing fails.
p = spawn()
fifo_dir = tempfile.mkdtemp()
fifo = os.path.join(fifo_dir, "fifo")
os.mkfifo(fifo)
p.send(f"print read %{fifo}\r")
time.sleep(0.3)
p.setwinsize(24, 50)
time.sleep(0.2)
try:
    # Without a reader still waiting, this open fails rather than blocks.
    fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    os.write(fd, "through the fifo".encode())
    os.close(fd)
    p.expect_exact("through the fifo\r\n")
    p.expect_exact(">> ")
    check("a resize does not break a FIFO's open", True)
except (OSError, pexpect.TIMEOUT):
    check("a resize does not break a FIFO's open", False, repr(p.before))
p.send("\x04")
p.expect(pexpect.EOF)
p.close()
# Ctrl-C while that open waits for a writer halts the entry at once.
p = spawn()
p.send(f"print read %{fifo}\r")
time.sleep(0.3)
started = time.monotonic()
p.send("\x03")
try:
    p.expect_exact("(halted)\r\n", timeout=5)
    p.expect_exact(">> ")
    check("Ctrl-C breaks a FIFO's open", time.monotonic() - started < 3, repr(time.monotonic() - started))
    p.send("q\r")
    p.expect(pexpect.EOF)
except pexpect.TIMEOUT:
    check("Ctrl-C breaks a FIFO's open", False, "still waiting")
    p.terminate(force=True)
shutil.rmtree(fifo_dir)

# The newest 100 of a long history are kept.
with open(CFG, "w", encoding="utf-8") as f:
    f.write('Zel []\nhistory: [' + " ".join(f'"h{i}"' for i in range(150)) + "]\n")
status, out = piped("quit\n")
with open(CFG, encoding="utf-8") as f:
    saved = f.read()
check("newest 100 kept", '\t"h99"\n]' in saved and '"h100"' not in saved and saved.count("\t\"h") == 100,
      saved[-60:])

# A damaged file is reported and replaced; one without the header word is
# taken as empty. Neither stops the console.
with open(CFG, "w", encoding="utf-8") as f:
    f.write('Zel [] history: ["a" ')
status, out = piped("1\n")
check("damaged file reported", status == 0 and out.startswith("*** Damaged console configuration replaced: " + CFG)
      and out.endswith("== 1\n"), repr(out))
with open(CFG, encoding="utf-8") as f:
    check("damaged file replaced", "history: [\n]" in f.read(), "")
# A file without the header word is taken as empty, settings of the wrong
# type as missing.
for text in ['history: ["a"]\n', 'Zel [] history: "a" buffer-lines: "x"\n']:
    with open(CFG, "w", encoding="utf-8") as f:
        f.write(text)
    status, out = piped("print length? system/console/history\n1 + 1\nquit\n")
    check(f"configuration {text!r}", (status, out) == (0, BANNER + "0\n== 2\n"), repr(out))
    with open(CFG, encoding="utf-8") as f:
        check(f"configuration {text!r} saved whole", "buffer-lines: 10000\nhistory: [\n]" in f.read(), "")


# Scripts named on the command line.
with tempfile.TemporaryDirectory() as tmp:
    def script(name, text):
        path = os.path.join(tmp, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    shebang = script("shebang.zel", '#!/usr/bin/env zel\nsome preamble\nZel [Title: "x"]\nprint "ran"\n')
    lower = script("lower.zel", 'zel [] print "lower"\nZel [] print "upper"\n')
    system = script("system.zel", "Zel/System []\nprint 1\n")
    fails = script("fails.zel", 'Zel []\nx: 41\nprint "before"\n1 / 0\n')
    words = script("words.zel", "Zel []\ny: 42\n")
    halts = script("halts.zel", 'Zel []\nz: 1\nprint "before"\nhalt\nprint "after"\n')
    args = script("args.zel", "Zel []\nprint mold system/options/args\nprint mold system/script/args\n"
                              "print mold system/options/script\n")
    # (name, arguments, standard input, status, whole output)
    RUNS = [
        ("a preamble before the header", [shebang], "", 0, "ran\n"),
        ("a lower-case zel is no header", [lower], "", 0, "upper\n"),
        ("Zel/System", [system], "", 1, "*** Error: contains Zel/System code which requires compilation!\n"),
        ("an uncaught error", [fails], "", 1,
         "before\n*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 1 / 0\n"),
        ("--catch goes on to the prompt", ["--catch", fails], "x + 1\n", 0,
         "before\n*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 1 / 0\n== 42\n"),
        ("--catch keeps the script's words", ["--catch", words], "y\n", 0, "== 42\n"),
        ("a halt ends a script as its end does", [halts], "", 0, "before\n(halted)\n"),
        ("a halt with --catch goes on to the prompt", ["--catch", halts], "z\n", 0, "before\n(halted)\n== 1\n"),
        ("arguments after the script", [args, "a b", "--catch", 'c"d', ""], "", 0,
         f'["a b" "--catch" {{c"d}} ""]\n{{"a b" --catch "c""d" ""}}\n%{args}\n'),
        ("switches before the script", ["--", args, "x"], "", 0, f'["x"]\n"x"\n%{args}\n'),
        ("a missing script", [os.path.join(tmp, "none.zel")], "1\n", 1,
         f"*** Access Error: cannot open: {os.path.join(tmp, 'none.zel')}\n"),
    ]
    for name, argv, stdin, status, want in RUNS:
        got = piped(stdin, *argv)
        check(name, got == (status, want), repr(got))

    # do of a file: its header found after a preamble, its folder current
    # while it runs, everything restored after an error.
    os.mkdir(os.path.join(tmp, "sub"))
    script("sub/inner.zel", "#!zel\nZel [Title: \"Inner\"]\nprint read %data.txt\n"
                            "print [system/script/header/title mold system/script/args system/script/parent/header/title]\n"
                            "print [mold last-of system/state/source-files system/options/path = get-current-dir]\n42\n")
    script("sub/data.txt", "from sub")
    script("sub/bad.zel", "Zel []\n1 / 0\n")
    script("sub/nohead.zel", "print 1\n")
    outer = script("outer.zel", "Zel [Title: \"Outer\"]\nlast-of: func [b] [pick b length? b]\n"
                                "d: get-current-dir\nprint do/args %sub/inner.zel [1 2]\nprint d = get-current-dir\n"
                                "print type? try [do %sub/bad.zel]\nprint d = get-current-dir\n"
                                "e: try [do %sub/nohead.zel] print e/id\n")
    got = piped("", outer)
    check("do of files", got == (0, "from sub\nInner [1 2] Outer\n%sub/inner.zel true\n42\ntrue\nerror\ntrue\n"
                                     "no-header\n"), repr(got))
    got = piped("", script("after.zel", "Zel []\ntry [do %sub/bad.zel]\nprint [system/script/header/title "
                                         "length? system/state/source-files system/options/path = get-current-dir]\n"))
    check("do of a file that fails restores the state", got == (0, "none 0 true\n"), repr(got))
    got = piped("", script("codec.zel", "Zel []\nwrite/binary %v.zelbin zelbin-encode [1 2]\n"
                                         "print mold load %v.zelbin\nprint mold load %sub/\n"))
    check("load by a codec's suffix, and of a folder", got == (0, "[1 2]\n[%bad.zel %data.txt %inner.zel %nohead.zel]\n"),
          repr(got))

    # The shell commands, at a console 80 columns wide: ls puts three names a
    # row in 19 columns, cutting a longer name; ll one a row.
    got = piped("cd sub\npwd\nls\nll %.\nls 5\ncd %..\npwd\n", "--catch", script("cd.zel", "Zel []\n"))
    sub = os.path.join(tmp, "sub") + "/"
    want = (f"%{sub}\n"
            "\tbad.zel             \tdata.txt            \tinner.zel           \n\tnohead.zel          \n"
            + "".join(f"\t{name:66} \n" for name in ["bad.zel", "data.txt", "inner.zel", "nohead.zel"]) +
            "*** Script Error: list-dir does not allow integer! for its dir argument\n*** Where: ls\n"
            "*** Near : ls 5\n\n"
            f"%{tmp}/\n")
    check("shell commands", got == (0, want), repr(got[1]))
    # make-dir: one folder, an existing one, a chain with /deep; a plain file
    # in the way raises cannot-open; a chain that fails part way takes back
    # the folders it made. change-dir moves the process too.
    long = "n" * 300
    got = piped("", script("dirs.zel", 'Zel []\nprint mold make-dir %m\nprint mold make-dir %m/\n'
                                       'print mold make-dir/deep %d1/d2/d3\nprint exists? %d1/d2/d3/\n'
                                       'write %plain "p"\ne: try [make-dir %plain] f: try [make-dir/deep %plain/q]\nprint [e/id f/id]\n'
                                       f'e: try [make-dir/deep %r1/r2/{long}]\n'
                                       'print [e/id exists? %r1/]\n'
                                       'change-dir %d1/d2\nprint mold read %.\nprint mold what-dir\n'
                                       'e: try [change-dir %nowhere]\nprint e/id\n'))
    check("make-dir and change-dir", got == (0, f"%m/\n%m/\n%d1/d2/d3/\ntrue\n"
                                              f"cannot-open cannot-open\ncannot-open false\n[%d3/]\n%{tmp}/d1/d2/\n"
                                              f"cannot-open\n"), repr(got))
    # ask and input read standard input's lines in a script.
    got = piped("one\ntwo\n", script("ask.zel", 'Zel []\nprint mold ask "q? "\nprint mold input\n'))
    check("ask and input", got == (0, '"one"\n"two"\n'), repr(got))
    # A script that reads its input to the end runs on after it: ask and
    # input give empty lines there. The console's own loop quits there.
    sums = script("sum.zel", 'Zel []\nn: 0\nwhile [not tail? l: input] [n: n + to integer! l]\n'
                             'print ["sum" n mold input]\n')
    for stdin in ["1\n2\n3\n", "1\n2\n3"]:
        got = piped(stdin, sums)
        check(f"a script reads {stdin!r} to its end", got == (0, 'sum 6 ""\n'), repr(got))
    got = piped("4\n", "--catch", sums)
    check("then the console quits at the end of input", got == (0, 'sum 4 ""\n'), repr(got))

shutil.rmtree(CACHE)

finish()
