"""profile's report, as a script prints it: "==" and the result cut to the
line, then one line per name with its rank, count and cumulative time. The
names and counts are compared exactly and the times masked; the times are
then checked for what they must say (each call charged its own duration,
more work reporting more time)."""
import os
import re
import subprocess
import sys

from check_support import check, finish
from zel_script import run_lines

ZEL = sys.argv[1] + "/zel"
TIME = re.compile(r"\d+:\d\d:\d\d(\.\d+)?")
# Under collector stress the timed loops collect at every 500th safe point:
# at each one they would take minutes.
if os.environ.get("ZEL_GC_STRESS"):
    os.environ["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 500))
FIB = "fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]]"


def report(lines):
    """The output's lines, times masked as T, and the times in seconds."""
    out = [l for l in run_lines(ZEL, lines) if l]
    times = []
    for l in out:
        for m in TIME.finditer(l):
            h, mi, s = m.group(0).split(":")
            times.append(int(h) * 3600 + int(mi) * 60 + float(s))
    return [TIME.sub("T", l).rstrip() for l in out], times


def row(rank, name, count):
    return "# " + f"{rank:<4} {name:<16} | {count:<10} | T"


# Exact reports: the lines after masking.
CASES = [
    ("by name, ascending", [FIB, "profile/by [fib 5] 'name"],
     ["== 5", row(1, "+", 7), row(2, "-", 14), row(3, "<", 15), row(4, "either", 15), row(5, "fib", 15)]),
    ("no result line for unset", ["f: func [] [exit]", "profile [f]"], [row(1, "f", 1), row(2, "exit", 1)]),
    ("paths and refinements", ["o: make object! [f: func [/x] [1]]", "profile [o/f/x]"],
     ["== 1", row(1, "o/f/x", 1)]),
    ("anonymous calls numbered across runs",
     ["profile [do reduce [func [] [1]] do reduce [func [] [2]]]", "profile [do reduce [func [] [3]]]"],
     ["== 2", row(1, "reduce", 2), row(2, "func", 2), row(3, "do", 2), row(4, "<anon1>", 1), row(5, "<anon2>", 1),
      "== 3", row(1, "reduce", 1), row(2, "func", 1), row(3, "do", 1), row(4, "<anon3>", 1)]),
    ("result cut to the console width less 2",
     ["system/console/size: 30x10", 'profile [append copy "" "abcdefghijklmnopqrstuvwxyz0123456789"]'],
     ['== "abcdefghijklmnopqrstuvwxyz0', row(1, "copy", 1), row(2, "append", 1)]),
    ("types limit what is counted",
     ["system/tools/options/profile/types: make typeset! [function!]", FIB, "profile [fib 4]"],
     ["== 3", row(1, "fib", 9)]),
    ("options restored after an error",
     [FIB, "print mold try [profile/by [1 / 0] 'name]", "print system/tools/options/profile/sort-by"],
     ["make error! [", "code: 402", "type: 'math", "id: 'zero-divide", "arg1: none", "arg2: none", "arg3: none",
      "near: [1 / 0]", "where: 'profile", "stack: none", "]", "count"]),
    ("a named throw passes through",
     [FIB, "print catch/name [profile/by [throw/name 7 'x] 'name] 'x"], ["7"]),
]

# The most called first: counts never grow down the list (the order of
# equal counts is left open), every name once.
out, _ = report([FIB, "profile [fib 5]"])
counts = [int(l.split("|")[1]) for l in out[1:]]
ranks = [l.split()[1] for l in out[1:]]
check("most called first", out[0] == "== 5" and counts == sorted(counts, reverse=True) and ranks == list("12345")
      and sorted(l.split()[2] + ":" + l.split("|")[1].strip() for l in out[1:])
      == ["+:7", "-:14", "<:15", "either:15", "fib:15"], out)

for name, lines, want in CASES:
    got, _ = report(lines)
    got = [l.strip() if not l.startswith("#") else l for l in got]
    check(name, got == want, f"\n got  {got}\n want {want}")

# A halt in the console ends the run and puts the options back.
run = subprocess.run([ZEL], env=os.environ, input=b"profile/by [halt] 'name\nprint system/tools/options/profile/sort-by\n",
                     capture_output=True, timeout=20)
tail = run.stdout.decode().splitlines()[-2:]
check("options restored after a halt", tail == ["(halted)", "count"], tail)

# By time: the durations read in descending order.
_, times = report([FIB, "profile/by [fib 12] 'time"])
check("by time, descending", times == sorted(times, reverse=True) and len(times) == 5, times)

# Each call is charged its own duration: a routine's return (uncounted)
# leaves its caller's entry in place, so g is charged for its wait too.
out, times = report(["g: func [] [tracing? wait 0.05]", "profile [g]"])
check("uncounted routine inside a call", out[1] == row(1, "g", 1) and times[0] >= 0.05, (out, times))
out, times = report(["system/tools/options/profile/types: make typeset! [function!]",
                     "h: func [] [wait 0.05 1]", "profile [h]"])
check("uncounted native inside a call", out == ["== 1", row(1, "h", 1)] and times[0] >= 0.05, (out, times))
# A call an error leaves never returns: the return of the call around it
# still meets its own entry, so g is charged for its wait and nothing stays.
out, times = report(["bad: func [] [1 / 0]", "g: func [] [try [bad] wait 0.05]", "profile [g]",
                     "print mold system/tools/fun-stk"])
g_time = [t for l, t in zip([l for l in out if l.startswith("#")], times) if l.split()[2] == "g"]
check("calls an error left", out[-1] == "[]" and g_time and g_time[0] >= 0.05
      and sorted(l.split()[2] for l in out if l.startswith("#")) == ["/", "bad", "g", "try", "wait"], (out, times))
# Native calls timed finer than whole seconds.
out, times = report(["profile [loop 20000 [append [] 1]]"])
check("native durations are measured", len(times) == 2 and 0 < times[1] < 10, (out, times))

# More work, more time: ten times the loop reports at least five times the
# time. (A first run warms the program up; the smaller work is timed three
# times and its best taken, so that a busy machine does not shrink the ratio.)
out, times = report(["f: func [n] [loop n [append [] 1] n]"] + ["profile [f 5000]"] * 4 + ["profile [f 50000]"])
f_times = [times[i] for i, l in enumerate([l for l in out if l.startswith("#")]) if l.split()[2] == "f"]
check("durations grow with the work", len(f_times) == 5 and f_times[4] >= 5 * min(f_times[1:4]), (out, times))

finish()
