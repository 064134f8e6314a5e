"""Start-up as a person meets it, whole process: `zel` running an empty
script (aim: 15 ms), and `zel` at a pseudo-terminal until its ">> " prompt
is written (aim: 20 ms). Prints the median and the 90th percentile of
the runs.

    python3 bench/startup_bench.py [build/release] [runs]
"""
import os
import pty
import select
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


def report(name, times, aim):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    print(f"{name}: median {statistics.median(times):.1f} ms, p90 {p90:.1f} ms (aim {aim} ms, {len(times)} runs)")


with tempfile.TemporaryDirectory() as tmp:
    empty = os.path.join(tmp, "empty.zel")
    with open(empty, "w") as f:
        f.write("Zel []\n")
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run([zel, empty], stdout=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - t) * 1000)
    report("empty script", times, 15)


# Time until the prompt appears at a terminal; the process is then ended
# by Ctrl-D (and killed if it does not go).
def until_prompt():
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(zel, [zel])
    t = time.perf_counter()
    seen = b""
    found = None
    while time.perf_counter() - t < 5:
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if b">> " in seen:
            found = (time.perf_counter() - t) * 1000
            break
    try:
        os.write(fd, b"\x04")
    except OSError:
        pass
    time.sleep(0.01)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return found


times = [until_prompt() for _ in range(runs)]
if any(t is None for t in times):
    print("prompt: zel wrote no prompt at a terminal")
else:
    report("prompt", times, 20)
