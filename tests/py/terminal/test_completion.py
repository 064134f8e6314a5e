"""Tab at the console, at a pseudo-terminal: several candidates are listed
and the line comes back; one completes the line in place (in its middle
too); nothing to complete inserts a tab; file names in a prepared folder,
quoted when they hold a space; an error while completing (a folder the
user may not read) is printed and the line kept.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pexpect

from check_support import check, finish

BUILD = os.path.abspath(sys.argv[1])
ZEL = os.path.join(BUILD, "zel")
CACHE = tempfile.mkdtemp(prefix="zel-completion-")
FOLDER = tempfile.mkdtemp(prefix="zel-completion-files-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE, TERM="xterm")
LEFT = "\x1b[D"

for name, text in [("my file.txt", "spaced"), ("\u00e9t\u00e9.txt", "utf-8"), ("README", "upper")]:
    with open(os.path.join(FOLDER, name), "w", encoding="utf-8") as f:
        f.write(text)
os.mkdir(os.path.join(FOLDER, "Sub"))
with open(os.path.join(FOLDER, "Sub", "inner.txt"), "w") as f:
    f.write("inner")


def spawn(*prefix, env=ENV):
    p = pexpect.spawn(prefix[0] if prefix else ZEL, [*prefix[1:], ZEL] if prefix else [],
                      dimensions=(24, 80), encoding="utf-8", timeout=10, env=env, cwd=FOLDER)
    p.delaybeforesend = None
    p.expect_exact(">> ")
    return p


def seen(p, text):
    try:
        p.expect_exact(text)
        return True
    except pexpect.TIMEOUT:
        return False


p = spawn()
# Several candidates: the completed line and the candidates stand on the
# input row, and the line typed comes back at the next prompt.
p.send("pri\t")
check("candidates listed", seen(p, "prinprin print "), repr(p.before))
check("the line comes back", seen(p, ">> pri"), repr(p.before))
p.send("nt 7\r")
check("the line goes on from there", seen(p, "\r\n7\r\n>> "), repr(p.before))

# One candidate completes in place, and a path goes on into the object.
p.send("syst\t")
check("word completed", seen(p, "system"), repr(p.before))
p.send("/opt\t")
check("path completed", seen(p, "options"), repr(p.before))
p.send("/path\r")
check("the completed path evaluates", seen(p, "== %" + FOLDER + "/\r\n>> "), repr(p.before))

# In the middle of a line the rest stays and the cursor follows the completion.
p.send("zq-long-name: 5\r")
p.expect_exact(">> ")
p.send("print zq-lo 1" + LEFT * 2 + "\t + ")
p.send("\r")
check("completion inside a line", seen(p, "\r\n6\r\n>> "), repr(p.before))

# Nothing to complete: Tab is a tab (after "{" a word starts, and is empty).
p.send("length? {\t}\r")
check("Tab without completions", seen(p, "== 1\r\n>> "), repr(p.before))

# File names: quoted when they hold a space, UTF-8, into a subfolder.
for typed, value in [("%my", "spaced"), ("%\u00e9", "utf-8"), ("%re", "upper"), ("%Sub/in", "inner")]:
    p.send(f"read {typed}\t\r")
    check(f"file {typed}", seen(p, f'== "{value}"\r\n>> '), repr(p.before))

# An error raised while completing is printed; the line comes back.
p.send("zel-complete-input: func [s c] [1 / 0]\r")
p.expect_exact(">> ")
p.send("1 + 2" + LEFT + "\t")
check("completion error printed", seen(p, "*** Math Error: attempt to divide by zero"), repr(p.before))
check("the line comes back after the error", seen(p, ">> 1 + 2"), repr(p.before))
p.send("\r")
check("and is whole", seen(p, "== 3\r\n>> "), repr(p.before))
p.send("q\r")
p.expect(pexpect.EOF)

# A folder the user may not read, as a user without rights to it (root
# reads every folder, so the console runs as nobody).
setpriv = shutil.which("setpriv")
if os.geteuid() == 0 and setpriv:
    locked = os.path.join(FOLDER, "locked")
    os.mkdir(locked, 0)
    os.chmod(CACHE, 0o777)
    os.chmod(FOLDER, 0o755)
    p = spawn(setpriv, "--reuid=65534", "--regid=65534", "--clear-groups")
    p.send("%locked/\t")
    check("unreadable folder: error printed", seen(p, "*** Access Error: cannot open: %locked/"), repr(p.before))
    check("unreadable folder: line kept", seen(p, ">> %locked/"), repr(p.before))
    p.send("\r")
    check("unreadable folder: the line evaluates", seen(p, "== %locked/\r\n>> "), repr(p.before))
    p.send("q\r")
    p.expect(pexpect.EOF)
    os.rmdir(locked)

# The screen, through tmux: a tab typed shows as 4 spaces.
if shutil.which("tmux"):
    sock = f"zel-completion-{os.getpid()}"

    def tmux(*args):
        return subprocess.run(["tmux", "-L", sock, *args], capture_output=True, text=True, timeout=10).stdout

    def wait_for(cond):
        for _ in range(400):
            rows = tmux("capture-pane", "-p", "-t", "t").rstrip("\n").split("\n")
            if cond(rows):
                return rows
            time.sleep(0.05)
        return rows

    try:
        tmux("-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "40", "-y", "10", "-c", FOLDER,
             "-e", f"XDG_CACHE_HOME={CACHE}", ZEL)
        wait_for(lambda rows: any(r.startswith(">>") for r in rows))
        tmux("send-keys", "-t", "t", "-l", "zqzq\tx")
        rows = wait_for(lambda rows: any(r.startswith(">> zqzq") and r.rstrip().endswith("x") for r in rows))
        check("a tab shows as 4 spaces", any(r.rstrip() == ">> zqzq    x" for r in rows), repr(rows))
    finally:
        tmux("kill-server")

shutil.rmtree(CACHE, ignore_errors=True)
shutil.rmtree(FOLDER, ignore_errors=True)
finish()
