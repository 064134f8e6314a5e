"""The terminal backend in tmux, a real terminal: keys and mouse reports
typed as bytes, the styles and the cursor tmux shows, a resize (SIGWINCH),
and the terminal's modes after the program ends. tmux re-encodes styles, so
they are compared by meaning, not bytes.

tests/progs/tui_prog shows a small interface (see its header) until "q".
"""
import os
import shutil
import subprocess
import sys
import time

from check_support import check, finish

BUILD = sys.argv[1]
PROG = os.path.join(BUILD, "tests", "tui_prog")


class Tmux:
    sessions = 0

    def __init__(self, command):
        Tmux.sessions += 1  # a server of its own each
        self.tmux = ["tmux", "-L", f"zel-tui-{os.getpid()}-{Tmux.sessions}", "-f", "/dev/null"]
        self.run("new-session", "-d", "-x", "80", "-y", "24", "-e", "TERM=xterm-256color", "-e",
                 "COLORTERM=truecolor", command)

    def run(self, *args):
        return subprocess.run(self.tmux + list(args), capture_output=True, text=True).stdout

    def wait_for(self, text, seconds=3):
        end = time.time() + seconds
        while time.time() < end:
            pane = self.run("capture-pane", "-p")
            if text in pane:
                return pane
            time.sleep(0.05)
        return self.run("capture-pane", "-p")

    def cursor(self):
        return self.run("display", "-p", "#{cursor_x},#{cursor_y}").strip()

    def close(self):
        self.run("kill-server")


def echo_session():
    t = Tmux(f"{PROG} echo; stty -a; sleep 30")
    try:
        t.wait_for("events: 0")
        t.run("send-keys", "-H", "1b", "5b", "41")
        pane = t.wait_for("events: 1")
        check("tmux: a key", "event 13 key -20 up flags 00000001" in pane, pane)
        styled = t.run("capture-pane", "-p", "-e")
        check("tmux: the status line's background", "\x1b[44m" in styled and "events: 1" in styled, styled)
        status_row = [i for i, l in enumerate(pane.split("\n")) if l.startswith("events:")]
        check("tmux: cursor left at the end of the interface",
              status_row and t.cursor() == f"30,{status_row[0]}", (t.cursor(), pane))
        t.run("resize-window", "-x", "100", "-y", "30")
        pane = t.wait_for("resize 100x30")
        check("tmux: a resize", "resize 100x30" in pane, pane)
        t.run("send-keys", "-H", *"1b 5b 3c 30 3b 35 3b 32 4d".split())
        pane = t.wait_for("event 1 key 0")
        check("tmux: a mouse press", "event 1 key 0" in pane, pane)
        t.run("send-keys", "q")
        pane = t.wait_for("speed")
        check("tmux: canonical mode and echo back",
              " icanon" in pane and " echo " in pane and "-icanon" not in pane, pane)
    finally:
        t.close()


def grid_session():
    t = Tmux(f"{PROG} grid; sleep 30")
    try:
        pane = t.wait_for("name: [")
        rows = pane.split("\n")
        y = [i for i, l in enumerate(rows) if l.startswith("name: [")][0]
        check("tmux: grid text", rows[y - 1].startswith("red 中文 rgb") and rows[y + 1].startswith("pw **"), pane)
        check("tmux: the caret", t.cursor() == f"7,{y}", (t.cursor(), y))
        styled = t.run("capture-pane", "-p", "-e").split("\n")[y - 1]
        # Bold red, palette 21 on yellow, orange underlined italic.
        params = [seq.split("m")[0] for seq in styled.split("\x1b[")[1:]]
        for what, sgr in (("bold", "1"), ("red", "31"), ("palette 21", "38;5;21"), ("yellow", "43"),
                          ("direct colour", "38;2;255;128;0"), ("underline", "4"), ("italic", "3")):
            check(f"tmux: {what}", any(f";{sgr};" in f";{p};" for p in params), styled)
        t.run("send-keys", "q")
        t.wait_for("done")
    finally:
        t.close()


if shutil.which("tmux"):
    echo_session()
    grid_session()
finish()
