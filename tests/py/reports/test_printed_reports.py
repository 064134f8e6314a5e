"""The reports the library prints, byte for byte (trailing blanks count,
which a script test's expect lines cannot hold): parse-trace's events,
show-memory-stats on given figures and through stats/show, and clock's
line, whose figure varies but whose shape is fixed: at most three digits
(a decimal point not counted) unless the whole part is longer, "μs" below
a millisecond, a tab (print adds no space after it), the code molded flat
and cut to 70 characters."""
import os
import re
import sys

from check_support import check, finish
from zel_script import run_lines

ZEL = os.path.join(sys.argv[1], "zel")

TRACE = [
    ('print parse-trace "aB" ["a" ["x" | "b"]]', [
        " -->",
        '   input: "aB" ',
        '   match: ["a" ["x" | "b"]]   ',
        "   ==> matched",
        '   input: "B" ',
        '   match: [["x" | "b"]]   ',
        "   -->",
        '     input: "B" ',
        '     match: ["x" | "b"]     ',
        "     ==> not matched",
        '     input: "B" ',
        '     match: ["b"]     ',
        "     ==> matched",
        "   <--",
        " <--",
        "return: true",
        "true",
    ]),
    ('print parse-trace/case "aB" ["a" "b"]', [
        " -->",
        '   input: "aB" ',
        '   match: ["a" "b"]   ',
        "   ==> matched",
        '   input: "B" ',
        '   match: ["b"]   ',
        "   ==> not matched",
        " <--",
        "return: false",
        "false",
    ]),
    # The indentation starts afresh at each call; /part limits the input.
    ('print parse-trace/part "abc" ["a" "b"] 2', [
        " -->",
        '   input: "abc" ',
        '   match: ["a" "b"]   ',
        "   ==> matched",
        '   input: "bc" ',
        '   match: ["b"]   ',
        "   ==> matched",
        " <--",
        "return: true",
        "true",
    ]),
    # Input and rule are molded flat and cut to 50 characters.
    ('print parse-trace reduce [1 append/dup copy "" "xy" 40] [integer! [string!]]', [
        " -->",
        '   input: [1 {xyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxy ',
        "   match: [integer! [string!]]   ",
        "   ==> matched",
        '   input: [{xyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxy ',
        "   match: [[string!]]   ",
        "   -->",
        '     input: [{xyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxy ',
        "     match: [string!]     ",
        "     ==> matched",
        "   <--",
        " <--",
        "return: true",
        "true",
    ]),
]

STATS = [
    "",
    "[ Nodes  ] -- Free ----- Used ----- Total --",
    "               -           -            - ",
    "  -- ",
    "  Used     :  0 nodes",
    "  Allocated:  0 nodes",
    "",
    "[ Series ] -- Free ----- Used ----- Total --",
    "   1:            10          20           30 ",
    "   2:             1           2            3 ",
    "  -- ",
    "  Used     :  22 bytes",
    "  Allocated:  33 bytes",
    "",
    "[ Big    ]",
    "   1:          4096",
    "   2:          8192",
    "  -- ",
    "  Allocated:  12288 bytes ",
    "-- ",
    "Total allocated from OS (virtual):   1000000 ",
    "Total allocated on heap (malloc):      2000 ",
]


def check_trace():
    for code, want in TRACE:
        got = run_lines(ZEL, [code])[:-1]
        check(code, got == want, "\n" + "\n".join(repr(x) for x in got))


def check_stats():
    got = run_lines(ZEL, ["show-memory-stats [[] [[10 20 30] [1 2 3]] [4096 8192] 1000000 2000]"])[:-1]
    check("show-memory-stats", got == STATS, "\n" + "\n".join(repr(x) for x in got))
    # stats/show prints the process's own figures in the same layout.
    got = run_lines(ZEL, ["stats/show"])[:-1]
    # One line a node frame: the library may fill more than one.
    frames = 0
    while 2 + frames < len(got) and re.fullmatch(r" +\d+: +\d+ +\d+ +\d+ ", got[2 + frames]):
        frames += 1
    shape = [re.escape(x) for x in STATS[:2]] + [r" +\d+: +\d+ +\d+ +\d+ "] * max(frames, 1) + \
        [re.escape(x) for x in STATS[3:4]] + [r"  Used     :  \d+ nodes", r"  Allocated:  \d+ nodes", ""]
    check("stats/show", len(got) > len(shape) and all(re.fullmatch(p, g) for p, g in zip(shape, got)),
          "\n" + "\n".join(repr(x) for x in got))
    check("stats/show ends", got[-2:] and re.fullmatch(r"Total allocated on heap \(malloc\): +\d+ ", got[-1]),
          repr(got[-2:]))


# The figure: three characters with a decimal point among them not
# counted, or the whole part entire when it is longer.
FIGURE = r"(\d\.\d\d|\d\d\.\d|\d{3,}|0\.0)"


def check_clock():
    long_code = "[" + " ".join(f"x{i}: {i}" for i in range(30)) + "]"
    cases = [
        # code, unit, label, smallest figure
        # Many runs: a pause of the process spread over them stays below 1 ms.
        ("clock/times [1 + 2] 20000", "μs", "[1 + 2]", 0),
        ("clock/times [x: 1.5 * 2] 20000", "μs", "[x: 1.5 * 2]", 0),
        ("clock [wait 0.02]", "ms", "[wait 0.02]", 20),
        ("clock/times [wait 0.003] 2", "ms", "[wait 0.003]", 3),
        ("clock [wait 0.2]", "ms", "[wait 0.2]", 200),
        (f"clock/times {long_code} 2000", "μs", long_code[:70], 0),
    ]
    # Under collector stress the many runs are collected at every 50th safe
    # point, as the script tests that run a great many are; even so quick
    # code may take a millisecond.
    stressed = bool(os.environ.get("ZEL_GC_STRESS"))
    if stressed:
        os.environ["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 50))
    out = run_lines(ZEL, [c for c, *_ in cases])
    for (code, unit, label, least), line in zip(cases, out):
        if stressed:
            unit = "(?:μs|ms)"
        m = re.fullmatch(FIGURE + " " + unit + "\t" + re.escape(label), line)
        check(code, m and float(m.group(1)) >= least, repr(line))
    # /times below 1 runs once; the result is the code's last value.
    out = run_lines(ZEL, ["n: 0", "r: clock/times [n: n + 1] 0", "print [n r]",
                          "r: clock/times [n: n + 1] 3", "print [n r]",
                          "print mold clock []"])
    check("clock runs and returns", [out[1], out[3], out[5]] == ["1 1", "4 4", "unset"], repr(out))


check_trace()
check_stats()
check_clock()
finish()
