"""The file and folder requesters at a real terminal (tmux, `zel FILE`), over
a temporary folder tree whose names hold spaces and UTF-8: folders entered
and left through ../, the answer each button gives, captions and filters."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
# Each requester lays out and draws a window of many faces: under stress
# they collect at every 20th safe point (the tmux server passes this on).
if os.environ.get("ZEL_GC_STRESS"):
    os.environ["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 20))
DOWN, ENTER, RIGHT, TAB = ("1b", "5b", "42"), ("0d",), ("1b", "5b", "43"), ("09",)


class Requester:
    """One script run in a tmux server of its own, 100x40, from the tree's root."""
    sessions = 0

    def __init__(self, tree, call):
        Requester.sessions += 1
        self.path = os.path.join(tree, "..", f"run{Requester.sessions}.zel")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(f"Zel []\nchange-dir to-zel-file {{{tree}/}}\n"
                    f"answer: {call}\nprint [\"answer:\" either file? answer [to-local-file answer][mold answer]]\n")
        self.tmux = ["tmux", "-L", f"zel-requesters-{os.getpid()}-{Requester.sessions}", "-f", "/dev/null"]
        self.run("new-session", "-d", "-x", "100", "-y", "40", "-e", "TERM=xterm-256color",
                 f"{ZEL} '{self.path}'; echo exit=$?; sleep 30")

    def run(self, *args):
        return subprocess.run(self.tmux + list(args), capture_output=True, text=True).stdout

    def pane(self):
        return self.run("capture-pane", "-p")

    def wait_drawn(self, caption=" Files "):
        """The requester's first frame, once its last row (the buttons) is
        on the screen: a slow build may be caught drawing it."""
        return self.wait_until(lambda pane: caption in pane and "Cancel" in pane)

    def wait_for(self, text, seconds=4):
        return self.wait_until(lambda pane: text in pane, seconds)

    def wait_until(self, shown, seconds=4):
        end = time.time() + seconds
        while time.time() < end:
            pane = self.pane()
            if shown(pane):
                return pane
            time.sleep(0.05)
        return self.pane()

    def keys(self, *keys):
        for key in keys:
            self.run("send-keys", "-H", *key)
            time.sleep(0.1)

    def click(self, text):
        """A left click on the first cell showing text."""
        for y, line in enumerate(self.pane().split("\n")):
            if text in line:
                x = line.index(text) + 1
                for final in "Mm":
                    self.run("send-keys", "-H", *(f"{b:02x}" for b in f"\x1b[<0;{x + 1};{y + 1}{final}".encode()))
                return
        check(f"a cell showing {text!r}", False, self.pane())

    def answer(self):
        pane = self.wait_for("exit=")
        check("the script ends cleanly", "exit=0" in pane, pane)
        lines = [line for line in pane.split("\n") if line.startswith("answer: ")]
        return lines[-1][len("answer: "):] if lines else pane

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.run("kill-server")


def frame(pane, title):
    """The lines of the list inside the frame titled title, stripped."""
    rows = pane.split("\n")
    for y, line in enumerate(rows):
        if f" {title} " in line:
            x = line.index(f" {title} ") - 1
            out = []
            for row in rows[y + 1:]:
                if row[x:x + 1] != "│":
                    break
                out.append(row[x + 1:].split("│")[0].strip())
            return [item for item in out if item]
    return None


def selected(pane):
    """The text of the selection field."""
    for line in pane.split("\n"):
        if "Selected:" in line:
            return line.split("Selected:")[1].split("│")[0].strip()
    return None


def make_tree(root):
    os.makedirs(os.path.join(root, "sub dir", "é café"))
    for i in range(1, 26):  # more than a list shows
        os.makedirs(os.path.join(root, "other", f"n{i:02}"))
    for name in ["a file.txt", "b.zel", os.path.join("sub dir", "inner ü.txt"), os.path.join("sub dir", "skip.md")]:
        open(os.path.join(root, name), "w").close()


def open_session(tree):
    with Requester(tree, 'request-file/filter ["Text" "*.txt"]') as r:
        pane = r.wait_drawn()
        check("open: the current folder and its lists",
              "Please choose a file:" in pane and f"{tree}/" in pane
              and frame(pane, "Folders") == ["../", "other/", "sub dir/"] and frame(pane, "Files") == ["a file.txt"]
              and " Open " in pane, pane)
        r.keys(DOWN, DOWN, ENTER)
        pane = r.wait_for("é café/")
        check("open: Enter goes into the selected folder, the filter hides other suffixes",
              f"{tree}/sub dir/" in pane and frame(pane, "Folders") == ["../", "é café/"]
              and frame(pane, "Files") == ["inner ü.txt"], pane)
        r.keys(DOWN, ENTER)
        pane = r.wait_until(lambda pane: frame(pane, "Folders") == ["../"])
        check("open: a folder named in UTF-8 entered", frame(pane, "Folders") == ["../"], pane)
        r.keys(ENTER)
        pane = r.wait_for("inner ü.txt")
        check("open: ../ goes back up", frame(pane, "Folders") == ["../", "é café/"], pane)
        r.keys(RIGHT, ENTER)
        pane = r.wait_until(lambda pane: selected(pane) == "inner ü.txt")
        check("open: Enter in the files copies the name into the field", selected(pane) == "inner ü.txt", pane)
        r.click("Open")
        answer = r.answer()
        check("open: Open answers the full path", answer == os.path.join(tree, "sub dir", "inner ü.txt"), answer)


def save_cancel_session(tree):
    with Requester(tree, 'request-file/save/title/file "Store it as:" %"new name.txt"') as r:
        pane = r.wait_drawn()
        check("save: the caption, the title and the name",
              " Save " in pane and " Open " not in pane and "Store it as:" in pane
              and selected(pane) == "new name.txt", pane)
        check("save: no filter keeps every file", frame(pane, "Files") == ["a file.txt", "b.zel"], pane)
        r.click("Cancel")
        check("save: Cancel answers none", r.answer() == "none", r.pane())


def folder_session(tree):
    with Requester(tree, f'request-dir/dir "{tree}"') as r:
        pane = r.wait_drawn(" Folders ")
        check("folder: one list of the start folder", frame(pane, "Folders") == ["../", "other/", "sub dir/"]
              and " Files " not in pane and " OK " in pane, pane)
        r.keys(DOWN, DOWN, ENTER)
        pane = r.wait_until(lambda pane: selected(pane) == f"{tree}/sub dir/")
        check("folder: Enter enters the folder and shows it in the field",
              frame(pane, "Folders") == ["../", "é café/"] and selected(pane) == f"{tree}/sub dir/", pane)
        r.click("OK")
        answer = r.answer()
        check("folder: OK answers the folder", answer == os.path.join(tree, "sub dir") + "/", answer)


def scrolled_session(tree):
    with Requester(tree, "request-dir") as r:
        r.wait_drawn(" Folders ")
        r.keys(DOWN, ENTER)
        r.wait_for("n01/")
        r.keys(DOWN * 25)
        pane = r.wait_until(lambda pane: (frame(pane, "Folders") or [""])[-1] == "n25/")
        check("scrolled: the list followed the selection", frame(pane, "Folders")[:1] == ["n06/"], pane)
        r.keys(ENTER)
        pane = r.wait_until(lambda pane: selected(pane).endswith("n25/"))
        check("scrolled: the next folder's list shows from its first item", frame(pane, "Folders") == ["../"], pane)
        r.click("Cancel")
        check("scrolled: Cancel answers none", r.answer() == "none", r.pane())


def unreadable_session(tree):
    with Requester(tree, f'request-dir/dir "{tree}/gone"') as r:
        pane = r.wait_drawn(" Folders ")
        check("unreadable: the folder shows empty", frame(pane, "Folders") == ["../"]
              and "Error" not in pane, pane)
        r.keys(ENTER)
        pane = r.wait_for("sub dir/")
        check("unreadable: ../ leads out of it", frame(pane, "Folders") == ["../", "other/", "sub dir/"], pane)
        r.click("OK")
        answer = r.answer()
        check("unreadable: OK answers the folder reached", answer == tree + "/", answer)


if shutil.which("tmux"):
    with tempfile.TemporaryDirectory() as top:
        tree = os.path.join(top, "tree ü")
        make_tree(tree)
        open_session(tree)
        save_cancel_session(tree)
        folder_session(tree)
        scrolled_session(tree)
        unreadable_session(tree)
finish()
