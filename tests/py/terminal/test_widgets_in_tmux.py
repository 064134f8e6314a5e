"""Scripts that show windows, run with `zel FILE` in tmux, a real terminal:
keys and mouse reports typed as bytes, what the terminal shows, the cursor,
and the terminal as the program leaves it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


class Tmux:
    sessions = 0

    def __init__(self, script, columns=80):
        Tmux.sessions += 1  # a server of its own each
        self.dir = tempfile.TemporaryDirectory()
        path = os.path.join(self.dir.name, "ui.zel")
        with open(path, "w", encoding="utf-8") as f:
            f.write("Zel []\n" + script)
        self.tmux = ["tmux", "-L", f"zel-widgets-{os.getpid()}-{Tmux.sessions}", "-f", "/dev/null"]
        self.run("new-session", "-d", "-x", str(columns), "-y", "24", "-e", "TERM=xterm-256color",
                 f"{ZEL} {path}; echo exit=$?; stty -a; sleep 30")

    def run(self, *args):
        return subprocess.run(self.tmux + list(args), capture_output=True, text=True).stdout

    def pane(self):
        return self.run("capture-pane", "-p")

    def wait_for(self, text, seconds=4):
        end = time.time() + seconds
        while time.time() < end:
            pane = self.pane()
            if text in pane:
                return pane
            time.sleep(0.05)
        return self.pane()

    def keys(self, *hex_bytes):
        self.run("send-keys", "-H", *hex_bytes)
        time.sleep(0.15)

    def text(self, s):
        self.keys(*(f"{b:02x}" for b in s.encode()))

    def click(self, x, y):
        """A left click at the 0-based cell."""
        for final in "Mm":
            self.text(f"\x1b[<0;{x + 1};{y + 1}{final}")

    def cursor(self):
        return self.run("display", "-p", "#{cursor_x},#{cursor_y}").strip()

    def close(self):
        self.run("kill-server")
        self.dir.cleanup()


def where(pane, text):
    for y, line in enumerate(pane.split("\n")):
        if text in line:
            return line.index(text), y
    return None


def form_session():
    t = Tmux("""view/options [
	f1: field 10 on-focus [print "focus f1"]
	f2: field 10 on-focus [print "focus f2"]
	button "Show" [print ["text:" f1/text "|" f2/text]]
] [actors: make object! [on-resize: func [face event][print ["resized" system/view/platform/get-screen-size 0]]]]
print "prompt back"
""")
    try:
        pane = t.wait_for("Show")
        check("form: the first field has the focus", "focus f1" in pane, pane)
        t.text("hi")
        pane = t.wait_for(" hi ")
        x, y = where(pane, "hi")
        check("form: the caret after the typed text", t.cursor() == f"{x + 2},{y}", (t.cursor(), pane))
        t.keys("09")
        t.text("yo")
        t.keys("1b", "5b", "5a")  # Shift-Tab
        t.text("!")
        t.keys("09")
        t.keys("09")
        t.text(" ")
        pane = t.wait_for("text:")
        check("form: Tab and Shift-Tab order, text read back",
              "text: hi! | yo" in pane and pane.count("focus f1") == 2 and pane.count("focus f2") == 2, pane)
        t.run("resize-window", "-x", "70", "-y", "20")
        pane = t.wait_for("resized")
        check("form: a resize reaches the window", "resized 70x20" in pane, pane)
        t.keys("1b")
        pane = t.wait_for("speed")
        lines = [l for l in pane.split("\n") if l.strip()]
        ui = [i for i, l in enumerate(lines) if "Show" in l]
        back = [i for i, l in enumerate(lines) if l == "prompt back"]
        check("form: Escape closes the window, the prompt comes back below it",
              ui and back and back[0] > ui[-1] and "exit=0" in pane, pane)
        check("form: canonical mode and echo back",
              " icanon" in pane and " echo " in pane and "-icanon" not in pane, pane)
    finally:
        t.close()


def alert_session():
    t = Tmux("""n: 0
view [button "Go" [alert "Hello" n: n + 1 print ["alert closed" n]]]
print "prompt back"
""", columns=220)
    try:
        t.wait_for("Go")
        t.text(" ")
        t.wait_for("Hello")
        t.keys("0d")
        pane = t.wait_for("alert closed 1")
        check("alert: Enter on OK closes it", "alert closed 1" in pane and "Go" in pane, pane)
        t.text(" ")
        pane = t.wait_for("OK")
        at = where(pane, "OK")
        if at:
            t.click(*at)
        pane = t.wait_for("alert closed 2")
        check("alert: a click on OK closes it", "alert closed 2" in pane, pane)
        t.keys("1b")
        pane = t.wait_for("exit=")
        check("alert: Escape ends the script", "prompt back" in pane and "exit=0" in pane, pane)
    finally:
        t.close()


def splash_session():
    t = Tmux("""view [text "splash" base 1x1 rate 4 on-time [unview]]
print "splash done"
""")
    try:
        pane = t.wait_for("exit=")
        check("splash: closed by its own timer", "splash done" in pane and "exit=0" in pane, pane)
    finally:
        t.close()


def removed_field_session():
    t = Tmux("""view [
	p: panel [f: field 10 "abc"]
	button "Drop" [remove find/same p/pane f print "dropped"]
]
print ["prompt back" mold f/text]
""")
    try:
        t.wait_for("abc")
        t.keys("09")
        t.text(" ")
        t.wait_for("dropped")
        t.text("xyz")
        t.keys("1b", "5b", "44")
        t.keys("7f")
        t.keys("1b")
        pane = t.wait_for("exit=")
        check("removed field: keys after it went reach no freed widget",
              'prompt back "abc"' in pane and "exit=0" in pane, pane)
    finally:
        t.close()


def caret_base_session():
    """A base whose options name a face as `caret` draws nothing (not even
    its colour) and puts the terminal's cursor at itself while that face
    has the focus; elsewhere the focused field's caret, or no cursor."""
    t = Tmux("""view [
	t: text 8x1 "target" with [flags: 'focusable]
	at 20x3 base 2x1 red with [options: reduce ['caret t]]
	at 0x5 field 10 "ab"
	at 0x7 button 6x1 "Go"
]
""")
    try:
        t.wait_for("Go")
        shown = lambda: t.run("display", "-p", "#{cursor_flag}").strip() == "1"
        steps = []
        for key in (None, "09", "09", "09"):
            if key:
                t.keys(key)
            steps.append((t.cursor(), shown()))
        check("caret base: the cursor at the base while its face has the focus, at the field's caret, "
              "hidden on a button, at the base again",
              steps == [("20,3", True), ("2,5", True), (steps[2][0], False), ("20,3", True)], steps)
        row = t.run("capture-pane", "-p", "-e").split("\n")[3]
        check("caret base: nothing drawn", row.strip() == "", repr(row))
        t.keys("1b")
    finally:
        t.close()


if shutil.which("tmux"):
    form_session()
    alert_session()
    splash_session()
    removed_field_session()
    caret_base_session()
finish()
