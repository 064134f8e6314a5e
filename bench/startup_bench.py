"""Start-up as a person meets it, whole process: `zel` running an empty
script (aim: 15 ms), and `zel` at a pseudo-terminal until its ">> " prompt
is written (aim: 20 ms). Prints the median and the 90th percentile of
the runs, and the same for a program that does nothing (the empty script's
floor) and one that only writes the prompt (the prompt's floor): what
starting any process costs on this machine, which zel cannot lower.

Both are started the way a shell or a terminal starts a program, without
a copy of this Python process (pty.fork copies it, and the copy's pages
cost several milliseconds before the program starts).

    python3 bench/startup_bench.py [build/release] [runs]
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
zel = os.path.join(build, "zel")
# The console's configuration file goes to a cache folder of the run's own.
cache = tempfile.mkdtemp(prefix="zel-bench-")
os.environ["XDG_CACHE_HOME"] = cache


def report(name, times, aim=None):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    goal = f"aim {aim} ms, " if aim else ""
    print(f"{name}: median {statistics.median(times):.1f} ms, p90 {p90:.1f} ms ({goal}{len(times)} runs)")


def until_exit(argv):
    t = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=False)
    return (time.perf_counter() - t) * 1000


# Time until the prompt appears at a terminal; the process is then ended
# by Ctrl-D (and killed if it does not go).
def until_prompt(argv):
    master, slave = os.openpty()
    t = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    seen = b""
    found = None
    while time.perf_counter() - t < 5:
        r, _, _ = select.select([master], [], [], 5)
        if not r:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if b">> " in seen:
            found = (time.perf_counter() - t) * 1000
            break
    try:
        os.write(master, b"\x04")
    except OSError:
        pass
    try:
        proc.wait(timeout=0.5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    os.close(master)
    return found


with tempfile.TemporaryDirectory() as tmp:
    empty = os.path.join(tmp, "empty.zel")
    with open(empty, "w") as f:
        f.write("Zel []\n")
    true = shutil.which("true")
    report("empty script", [until_exit([zel, empty]) for _ in range(runs)], 15)
    report("  floor: a program doing nothing", [until_exit([true]) for _ in range(runs)])

times = [until_prompt([zel]) for _ in range(runs)]
if any(t is None for t in times):
    print("prompt: zel wrote no prompt at a terminal")
else:
    report("prompt", times, 20)
printf = shutil.which("printf")
report("  floor: a program writing the prompt", [until_prompt([printf, ">> "]) for _ in range(runs)])
