"""The console's line input at a pseudo-terminal and on a pipe.

tests/progs/line_editor_prog reads lines with the prompt ">> " and prints
each as "got: LINE". pexpect types the keys as common terminals send them
and reads what the editor writes; tmux shows the screen a terminal makes of
it (wrapping, wide characters, resizes) and the terminal's mode afterwards.
"""
import os
import shutil
import subprocess
import sys
import time

import pexpect

from check_support import check, finish

BUILD = sys.argv[1]
PROG = os.path.join(BUILD, "tests", "line_editor_prog")


def spawn(cols=80):
    p = pexpect.spawn(PROG, dimensions=(24, cols), encoding="utf-8", timeout=5)
    p.delaybeforesend = None
    p.expect_exact(">> ")
    return p


def entered(p, keys):
    """Types the keys, then Enter; the line the program got."""
    p.send(keys + "\r")
    p.expect(r"got: (.*?)\r\n")
    line = p.match.group(1)
    p.expect_exact(">> ")
    return line


def writes_exactly(p, keys, want):
    """Whether the editor answers the keys with the text `want` and nothing
    before it (anything after it shows as the next call's surplus)."""
    p.send(keys)
    try:
        p.expect_exact(want)
    except pexpect.TIMEOUT:
        return False
    return p.before == ""


LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"

# (keys as a terminal sends them, the line entered)
EDITING = [
    ("abc", "abc"),
    ("ac" + LEFT + "b", "abc"),                       # xterm arrows
    ("ac\x1bODb", "abc"),                             # application cursor mode
    ("ac\x02b", "abc"),                               # Ctrl-B
    ("bc\x1b[Ha", "abc"), ("bc\x1b[1~a", "abc"), ("bc\x1b[7~a", "abc"),  # Home: xterm, screen/tmux, rxvt
    ("bc\x1bOHa", "abc"), ("bc\x01a", "abc"),
    ("ab\x01\x1b[Fc", "abc"), ("ab\x01\x1b[4~c", "abc"), ("ab\x01\x1b[8~c", "abc"),  # End
    ("ab\x01\x1bOFc", "abc"), ("ab\x01\x05c", "abc"),
    ("abxc" + LEFT + LEFT + "\x1b[3~", "abc"),         # Delete
    ("abcx\x7f", "abc"), ("abcx\x08", "abc"),          # Backspace in both forms
    ("abcdef" + LEFT * 3 + "\x0b", "abc"),             # Ctrl-K
    ("xyzabc" + LEFT * 3 + "\x15", "abc"),             # Ctrl-U
    ("abc foo bar\x17\x17", "abc "),                   # Ctrl-W twice
    ("one two" + "\x1b[1;5D" + "X", "one Xtwo"),       # Ctrl-Left (xterm)
    ("one two" + "\x1bb" + "\x1bb" + "X", "Xone two"), # Alt-b
    ("one two\x01" + "\x1b[1;3C" + "X", "oneX two"),   # Alt-Right
    ("one two\x01" + "\x1bOc" + "X", "oneX two"),      # Ctrl-Right (rxvt)
    ("one two\x01\x1bd", " two"),                      # Alt-d
    ("ab" + LEFT + "\x04", "a"),                       # Ctrl-D deletes the character under the cursor
    ("ab\x04", "ab"),                                  # ... and at the end does nothing
    ("a\x1b[2~\x1b[5~\x1b[6~\x1b[15~\x1bOP\x1b[[Ab", "ab"),  # Insert, pages, function keys ignored
    ("x\tz", "x<TAB>z"),                               # Tab without completions
    ("h\u00e9llo w\u00f6rld \u754c", "h\u00e9llo w\u00f6rld \u754c"),
]

p = spawn()
for keys, want in EDITING:
    got = entered(p, keys)
    check(f"editing {keys!r}", got == want, repr(got))

# Escape gives the text and the character 27; Ctrl-C gives "q"; so does
# Ctrl-D on an empty line.
p.send("abc\x1b")
p.expect(r"got: (.*?)\r\n")
check("Escape keeps the text", p.match.group(1) == "abc<ESC>", repr(p.match.group(1)))
p.expect_exact(">> ")
p.send("abc\x03")
p.expect(r"got: (.*?)\r\n")
check("Ctrl-C gives q", p.match.group(1) == "q", repr(p.match.group(1)))
p.expect(pexpect.EOF)

p = spawn()
p.send("\x04")
p.expect(r"got: (.*?)\r\n")
check("Ctrl-D on an empty line gives q", p.match.group(1) == "q", repr(p.match.group(1)))
p.expect(pexpect.EOF)

# History: newest first, a repeat (in any letter case) added once, a
# hidden answer never; Up past the oldest and Down past the newest empty
# the line; Down goes back to newer entries.
p = spawn()
for line in ["one", "two", "two", "TWO"]:
    entered(p, line)
check("Up, Up", entered(p, UP + UP) == "one", "")
check("Up walks newest first", entered(p, UP) == "one", "")   # "one" was entered again: now newest
check("Up to the second", entered(p, UP + UP) == "two", "")
check("Up past the oldest empties", entered(p, UP * 5) == "", "")
check("Up, Up, Down", entered(p, UP + UP + DOWN) == "two", "")
check("Down past the newest empties", entered(p, UP + DOWN) == "", "")
check("Down alone empties", entered(p, "abc" + DOWN) == "", "")
check("Ctrl-P and Ctrl-N", entered(p, "\x10\x10\x0e") == "two", "")
p.send("secret\r")
p.expect_exact("password: ")
p.send("pw")
p.expect_exact("**")
p.send("\r")
p.expect(r"got: (.*?)\r\n")
check("hidden answer read", p.match.group(1) == "pw", repr(p.match.group(1)))
p.expect_exact(">> ")
p.send(UP + "\r")
p.expect(r"got: (.*?)\r\n")
check("hidden answer not in the history", p.match.group(1) == "secret", repr(p.match.group(1)))
p.expect_exact("password: ")
p.send("\x03")
p.expect(pexpect.EOF)

# Completion: one candidate completes in place; several are shown and the
# typed line comes back at the next prompt.
p = spawn()
check("one completion", entered(p, "x qu\t") == "x quit", "")
p.send("pr\t")
p.expect(r"got: (.*?)\r\n")
check("several completions end the edit with an empty line", p.match.group(1) == "", repr(p.match.group(1)))
p.expect_exact(">> ")
check("the typed line comes back", entered(p, "int") == "print", "")
p.send("\x03")
p.expect(pexpect.EOF)

# Output written during an edit goes above the input, which is drawn again
# below it, on a row of its own even when the output ends inside a line.
p = spawn()
p.send("x say\t")
p.expect_exact("hello\r\n>> x say")
check("output above the input", entered(p, "") == "x say<TAB>", "")
p.send("half\t")
p.expect(r"half-line\r+\n>> half")
check("output without a line end", entered(p, "") == "half<TAB>", "")
p.send("\x03")
p.expect(pexpect.EOF)

# Redraw writes only what changed: a character typed at the end is written
# alone; one typed in the middle rewrites from there to the end.
p = spawn()
p.send("abc")
p.expect_exact("abc")
check("typing at the end writes the character alone", writes_exactly(p, "d", "d"), repr(p.before))
check("cursor moves write a move", writes_exactly(p, LEFT * 2, "\x1b[D\x1b[D"), repr(p.before))
check("an insert rewrites from the change", writes_exactly(p, "X", "Xcd\x1b[2D"), repr(p.before))
check("a deletion rewrites the rest and clears the end", writes_exactly(p, "\x7f", "\x1b[Dcd\x1b[K\x1b[2D"),
      repr(p.before))
check("and nothing more", writes_exactly(p, "\x05", "\x1b[2C"), repr(p.before))
p.send("\x03")
p.expect(pexpect.EOF)

# Standard input that is not a terminal: no prompt, no echo, the lines as
# they come (a CR stays), the last line without its line feed, then the end.
PIPE = [
    (b"1 + 2\nb\n", "got: 1 + 2\ngot: b\nend\n"),
    (b"a\r\nlast", "got: a\r\ngot: last\nend\n"),
    (b"", "end\n"),
    (b"\n\n", "got: \ngot: \nend\n"),
    (b"\xff\xc3\xa9\n", "got: \ufffd\u00e9\nend\n"),
    ("\u00e9".encode() * 5000 + b"\n", "got: " + "\u00e9" * 5000 + "\nend\n"),  # longer than the buffer
]
for data, want in PIPE:
    r = subprocess.run([PROG], input=data, capture_output=True, timeout=10)
    got = r.stdout.decode("utf-8", "replace")
    check(f"pipe {data[:20]!r}", (r.returncode, got) == (0, want), repr((r.returncode, got[:80])))

# The screen itself, through tmux: a wide character that would start in a
# row's last cell moves to the next row; a resize redraws the line whole;
# a terminating signal leaves the terminal in its own mode.
if shutil.which("tmux"):
    sock = f"zel-line-editor-{os.getpid()}"

    def tmux(*args):
        return subprocess.run(["tmux", "-L", sock, *args], capture_output=True, text=True, timeout=10).stdout

    def screen():
        return tmux("capture-pane", "-p", "-t", "t").rstrip("\n").split("\n")

    def wait_for(cond):
        # (Up to 20 s: a loaded machine can be slow to start a program.)
        for _ in range(400):
            rows = screen()
            if cond(rows):
                return rows
            time.sleep(0.05)
        return screen()

    try:
        tmux("-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "20", "-y", "10", "sh")
        tmux("send-keys", "-t", "t", f"clear; {PROG}", "Enter")
        wait_for(lambda rows: rows[0].rstrip() == ">>")
        tmux("send-keys", "-t", "t", "-l", "a" * 16 + "\u754cz")
        rows = wait_for(lambda rows: len(rows) > 1 and rows[1].startswith("\u754c"))
        check("wide character moves to the next row", rows[:2] == [">> " + "a" * 16, "\u754cz"], repr(rows))
        tmux("resize-window", "-t", "t", "-x", "30")
        rows = wait_for(lambda rows: any("\u754cz" in r and "a" * 16 in r for r in rows))
        check("resize redraws the line", any(r.rstrip() == ">> " + "a" * 16 + "\u754cz" for r in rows), repr(rows))
        tmux("send-keys", "-t", "t", "Enter")
        rows = wait_for(lambda rows: any(r.startswith("got:") for r in rows))
        check("the line survives a resize", any(r.startswith("got: " + "a" * 16) for r in rows), repr(rows))
        tmux("send-keys", "-t", "t", "q", "Enter")
        # The next command goes to the shell only once the program has
        # ended: typed earlier, the program would read it.
        for _ in range(400):
            if tmux("display-message", "-p", "-t", "t", "#{pane_current_command}").strip() == "sh":
                break
            time.sleep(0.05)
        pidfile = os.path.join(BUILD, f"line_editor_pid_{os.getpid()}")
        tmux("send-keys", "-t", "t", f"clear; sh -c 'echo $$ > {pidfile}; exec {PROG}'", "Enter")
        # The prompt alone on a cleared screen, and the process's id written.
        wait_for(lambda rows: rows[0].rstrip() == ">>" and os.path.exists(pidfile) and os.path.getsize(pidfile) > 0)
        tmux("send-keys", "-t", "t", "-l", "typed")
        wait_for(lambda rows: rows[0].startswith(">> typed"))
        with open(pidfile) as f:
            os.kill(int(f.read()), 15)
        os.unlink(pidfile)
        wait_for(lambda rows: "Terminated" in rows[0])
        tmux("send-keys", "-t", "t", "clear; stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ,", "Enter")
        rows = wait_for(lambda rows: any("icanon," in r for r in rows))
        check("a terminating signal restores the terminal", any(r.startswith("icanon,echo,") for r in rows), repr(rows))
    finally:
        tmux("kill-server")

finish()
