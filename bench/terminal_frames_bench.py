"""The terminal view's frames beside Python's curses at pseudo-terminals of
200x60, in the same run: bytes a full repaint writes (random letters in 63
colour pairs, one cell in five bold), the time spent producing and writing
a frame, and the bytes of a frame after a one-cell change; then an idle
interface's bytes and CPU over 10 seconds.

    python3 bench/terminal_frames_bench.py [build/release]
"""
import os
import pty
import re
import select
import subprocess
import sys
import time

from pty_support import read_chunk, spawn

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
prog = os.path.join(build, "tests", "tui_prog")
COLS, ROWS = 200, 60

CURSES = r"""
import curses, sys, time
def main(scr):
    curses.start_color()
    for p in range(1, 64):
        curses.init_pair(p, p % 8, p // 8)
    spent = 0
    seed = 1
    sizes = []
    for frame in range(32):
        s = frame + 1 if frame <= 30 else 31
        for y in range(60):
            for x in range(200):
                if y == 59 and x == 199:
                    continue
                s = (s * 1103515245 + 12345) & 0xFFFFFFFF
                r = s >> 8
                pair = 1 + r % 63
                attr = curses.color_pair(pair) | (curses.A_BOLD if (r >> 16) % 5 == 0 else 0)
                ch = "#" if frame == 31 and x == 0 and y == 0 else chr(97 + (r >> 8) % 26)
                scr.addstr(y, x, ch, attr)
        t = time.perf_counter()
        scr.refresh()
        if frame < 30:
            spent += time.perf_counter() - t
        time.sleep(0.1)
    sys.stderr.write("present %.3f ms\n" % (spent / 30 * 1000))
curses.wrapper(main)
"""


def at_pty(argv, env=None, answer=b"\x1b[1;1R"):
    """Runs argv at a 200x60 pty; the bytes it wrote, split at each pause of 40 ms
    (one piece a frame: both programs pause 100 ms after each), queries answered."""
    pid, fd = spawn(argv, ROWS, COLS, env)
    pieces, piece = [], b""
    while True:
        r, _, _ = select.select([fd], [], [], 0.04)
        if not r:
            if piece:
                pieces.append(piece)
                piece = b""
            continue
        chunk = read_chunk(fd, answer)
        if not chunk:
            break
        piece += chunk
    if piece:
        pieces.append(piece)
    os.waitpid(pid, 0)
    return pieces


def frames(pieces):
    """Frame pieces (the big ones) and the reported time a frame."""
    text = b"".join(pieces)
    m = re.search(rb"present ([0-9.]+) ms", text)
    big = [p for p in pieces if len(p) > COLS * ROWS // 2]
    return big + pieces[-1:], float(m.group(1)) if m else float("nan")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle(seconds=10):
    """Bytes written and CPU used by a shown, unchanging interface, from its
    first second (start-up and the first frame) to the end."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(prog, [prog, "inline1"])
    start = time.time()
    settled = None
    got = 0
    while time.time() - start < seconds + 1:
        if settled is None and time.time() - start >= 1:
            settled = (cpu_ticks(pid), time.time())
            got = 0
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            chunk = os.read(fd, 1 << 16)
            if b"\x1b[6n" in chunk:
                os.write(fd, b"\x1b[5;1R")
            got += len(chunk)
    used = (cpu_ticks(pid) - settled[0]) / os.sysconf("SC_CLK_TCK")
    cpu = used / (time.time() - settled[1]) * 100
    os.write(fd, b"q")
    os.waitpid(pid, 0)
    return got, cpu


ours, our_ms = frames(at_pty([prog, "frames"]))
theirs, their_ms = frames(at_pty(["/usr/bin/python3", "-c", CURSES]))
cells = COLS * ROWS
ob = sum(len(p) for p in ours[:30]) / 30
tb = sum(len(p) for p in theirs[:30]) / 30
print(f"full repaint, {COLS}x{ROWS}, 63 colour pairs, 20% bold:")
print(f"  zel    {ob:9.0f} bytes a frame ({ob / cells:.1f} a cell), {our_ms:.3f} ms to encode and write")
print(f"  curses {tb:9.0f} bytes a frame ({tb / cells:.1f} a cell), {their_ms:.3f} ms a refresh")
print(f"  bytes {ob / tb:.2f}x curses's (aim at most 1.2x); time {their_ms / our_ms:.1f}x faster (aim 5x)")
one_ours = len(ours[30]) if len(ours) > 30 else 0
one_theirs = len(theirs[-1]) if theirs else 0
print(f"one-cell change: zel {one_ours} bytes (the whole interface is redrawn), "
      f"curses {one_theirs} bytes (its last write, the program's ending included)")
idle_bytes, cpu = idle()
print(f"idle interface for 10 s: {idle_bytes} bytes written, {cpu:.2f}% CPU (aim 0 bytes, under 1%)")
