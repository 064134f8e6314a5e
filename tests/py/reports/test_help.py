"""Help's texts, compared whole where they are fixed (the usage text, the
function pages, source, about, the object and map pages at widths 40, 80
and 120), and by their shape where they list the whole library (what,
? function!, ? system, searches): each listed line fitted to the width
less one, ending in "..." where it was cut. Once at a 40-column terminal
too.
"""
import os
import re
import subprocess
import sys
import tempfile

import pexpect

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
CACHE = tempfile.mkdtemp(prefix="zel-help-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE, TERM="xterm")
# Pages of the whole library collect at every safe point for minutes:
# under stress they collect at every 200th.
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 200))
MARK = "=#=#="

SETUP = """
m: make map! [alpha 1 "beta" [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15] gamma "a long text that does not fit at all in the width of a narrow console window"]
o: make object! [name: "Zel object with a long string value in it, long enough for every width" count: 42 items: next [a b c d e f g h i j k l m n o p] act: func ["Does something rather long to describe at any width of the console, really"] []]
"""


def run(width, commands):
    """Each command's output at a console `width` columns wide (in pipe
    mode, the width set in system/console/size)."""
    body = "".join(f'print "{MARK}" ({c})\n' for c in commands)
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write(f"Zel []\nsystem/console/size: {width}x50\n{SETUP}\n{body}")
    try:
        r = subprocess.run([ZEL, f.name], capture_output=True, timeout=30, env=ENV)
    finally:
        os.unlink(f.name)
    parts = r.stdout.decode("utf-8", "replace").split(MARK + "\n")
    return dict(zip(commands, parts[1:])) if len(parts) == len(commands) + 1 else {c: r.stdout for c in commands}


def lines(*rows):
    return "".join(row + "\n" for row in rows)


USAGE = lines(
    "",
    "\tUse HELP or ? to view built-in docs for functions, values ",
    "\tfor contexts, or all values of a given datatype:",
    "",
    "\t\thelp append",
    "\t\t? system",
    "\t\t? function!",
    "",
    "\tTo search for values by name, use a word:",
    "",
    "\t\t? pri",
    "\t\t? to-",
    "",
    "\tTo also search in function specs, use a string:",
    "",
    '\t\t? "pri"',
    '\t\t? "issue!"',
    "",
    "\tTo buffer and return output, rather than printing results, ",
    "\tuse help-string:",
    "",
    "\t\thelp-string append",
    "",
    "\tOther useful functions:",
    "",
    "\t\t??     - Display a word and the value it references",
    "\t\tprobe  - Print a molded value",
    "\t\tsource - Show a function's source code",
    "\t\twhat   - Show a list of known functions or words",
    "\t\tabout  - Display version number and build date",
    "\t\tquit   - Leave the Zel console",
    "",
)

# The same at every width: nothing on these pages is fitted.
FIXED = {
    "help": USAGE,
    "help append": lines(
        "USAGE:",
        "     APPEND series value",
        "",
        "DESCRIPTION:",
        "     Inserts value(s) at series tail; returns series head.",
        "     APPEND is an action! value.",
        "",
        "ARGUMENTS:",
        "     series       [series! bitset! port!] ",
        "     value        [any-type!] ",
        "",
        "REFINEMENTS:",
        "     /part        => Limit the number of values inserted.",
        "         length       [number! series!] ",
        "     /only        => Insert block types as single values (overrides /part).",
        "     /dup         => Duplicate the inserted values.",
        "         count        [integer!] ",
        "",
        "RETURNS:",
        "     [series! port! bitset!]",
        "",
    ),
    "help +": lines(
        "USAGE:",
        "     value1 + value2",
        "",
        "DESCRIPTION:",
        "     Returns the sum of the two values.",
        "     + is an op! value.",
        "",
        "ARGUMENTS:",
        "     value1       [scalar! vector!] ",
        "     value2       [scalar! vector!] ",
        "",
        "RETURNS:",
        "     [scalar! vector!]",
        "",
    ),
    "help if": lines(
        "USAGE:",
        "     IF cond then-blk",
        "",
        "DESCRIPTION:",
        "     If conditional expression is truthy, evaluate block; else return NONE.",
        "     IF is a native! value.",
        "",
        "ARGUMENTS:",
        "     cond         [any-type!] ",
        "     then-blk     [block!] ",
        "",
    ),
    "help a-an": lines(
        "USAGE:",
        "     A-AN str",
        "",
        "DESCRIPTION:",
        "     Returns the appropriate variant of a or an (simple, vs 100% grammatically correct).",
        "     A-AN is a function! value.",
        "",
        "ARGUMENTS:",
        "     str          [string!] ",
        "",
        "REFINEMENTS:",
        "     /pre         => Prepend to str.",
        "",
    ),
    "? 123": "123 is an integer! value.\n\n",
    "? integer!": "No integer! values were found in the global context.\n\n",
    '? "no-such-text-anywhere"': "No matching values were found in the global context.\n\n",
    "? no-such-word-anywhere": "No matching values were found in the global context.\n\n",
    "? o/count": "O/COUNT is an integer! value: 42\n\n",
    "source input": 'input: func ["Wait for console user input" return: [string!]][ask ""]\n',
    "source quit-return": lines(
        "; QUIT-RETURN is a routine! value; its body is Zel/System code.",
        "quit-return: routine [",
        "    {Stops evaluation and exits the program with a given status}",
        '    status [integer!] "Process termination value to return"',
        "] none",
    ),
    "source if": lines(
        "if: make native! [[",
        "    {If conditional expression is truthy, evaluate block; else return NONE}",
        "    cond [any-type!]",
        "    then-blk [block!]",
        "]]",
    ),
    "source o": "O is an object! value, so source is not available.\n",
}

# Fitted to the width less one.
BY_WIDTH = {
    40: {
        "? m": lines(
            "M is a map! with the following words and values:",
            "     alpha  integer!      1",
            "     beta   block!        length: 15...",
            "     gamma  string!       {a long te...",
            "",
        ),
        "? o": lines(
            "O is an object! with the following words and values:",
            '     name   string!       {Zel objec...',
            "     count  integer!      42",
            "     items  block!        length: 15...",
            "     act    function!     Does somet...",
            "",
        ),
        "? o/items": "O/ITEMS is a block! value.  length: ...\n\n",
        'what/with "ellipsize"': "     ellipsize-at    function!     T...\n\n",
    },
    80: {
        "? m": lines(
            "M is a map! with the following words and values:",
            "     alpha  integer!      1",
            "     beta   block!        length: 15 [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15]",
            "     gamma  string!       {a long text that does not fit at all in the width...",
            "",
        ),
        "? o": lines(
            "O is an object! with the following words and values:",
            "     name   string!       {Zel object with a long string value in it, long e...",
            "     count  integer!      42",
            "     items  block!        length: 15 index: 2 [b c d e f g h i j k l m n o p]",
            "     act    function!     Does something rather long to describe at any widt...",
            "",
        ),
        "? o/items": "O/ITEMS is a block! value.  length: 15 index: 2 [b c d e f g h i j k l m n o p]\n\n",
        'what/with "ellipsize"': "     ellipsize-at    function!     Truncate and add ellipsis if str is longe...\n\n",
    },
    120: {
        "? m": lines(
            "M is a map! with the following words and values:",
            "     alpha  integer!      1",
            "     beta   block!        length: 15 [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15]",
            "     gamma  string!       {a long text that does not fit at all in the width of a narrow console window}",
            "",
        ),
        "? o": lines(
            "O is an object! with the following words and values:",
            "     name   string!       {Zel object with a long string value in it, long enough for every width}",
            "     count  integer!      42",
            "     items  block!        length: 15 index: 2 [b c d e f g h i j k l m n o p]",
            "     act    function!     Does something rather long to describe at any width of the console, really.",
            "",
        ),
        "? o/items": "O/ITEMS is a block! value.  length: 15 index: 2 [b c d e f g h i j k l m n o p]\n\n",
        'what/with "ellipsize"': "     ellipsize-at    function!     Truncate and add ellipsis if str is longer than len.\n\n",
    },
}

# Listings of the whole library: (command, the first line's pattern or
# None, a line that must be among them, whether the names come sorted).
LISTINGS = [
    ("what", None, "     append          action!", True),
    ("? function!", None, "     a-an            => Returns the appropriate", False),
    ("? system", "SYSTEM is an object! with the following words and values:", "     version     tuple!        ", False),
    ('? "pri"', None, "     prin            native!       Outputs a value.", True),
    ("? pri", None, "     print           native!       Outputs a value", True),
    ("? typeset!", None, "     any-word!        [word! set-word! lit-word! get-word!]", False),
]

for width in (40, 80, 120):
    want = dict(FIXED, **BY_WIDTH[width])
    got = run(width, list(want) + [c for c, *_ in LISTINGS])
    for command, text in want.items():
        check(f"{command} at {width}", got[command] == text, f"\n{got[command]!r}\n{text!r}")
    for command, first, needed, ordered in LISTINGS:
        rows = got[command].rstrip("\n").split("\n")
        if first:
            check(f"{command} at {width}: header", rows[0] == first, repr(rows[0]))
            rows = rows[1:]
        long = [r for r in rows if len(r) > width - 1]
        check(f"{command} at {width}: fitted", not long, repr(long[:3]))
        if width == 40:
            cut = [r for r in rows if len(r) == width - 1 and r.endswith("...")]
            check(f"{command} at {width}: lines cut with dots", cut, repr(rows[:3]))
        check(f"{command} at {width}: has its line", any(r.startswith(needed[: width - 4]) for r in rows), needed)
        names = [r.split()[0] for r in rows if r.startswith("     ")]
        if ordered:
            bad = [(a, b) for a, b in zip(names, names[1:]) if a.upper() > b.upper()]
            check(f"{command} at {width}: sorted", not bad, repr(bad[:5]))
        if command == "? pri":
            check("? pri lists names with pri", names and all("pri" in n for n in names), repr(names))

# about: the version, platform and build date the system itself reports;
# /debug without branch and commit asks for a released build; with them,
# the block between its dashed lines.
facts = run(80, ["print system/version", "print system/build/date", "about", "about/debug"])
version, date = (facts[c].strip() for c in ["print system/version", "print system/build/date"])
plain = f"Zel {version} for Linux built {date}"
check("about", facts["about"] == plain + "\n", repr(facts["about"]))
check("about/debug without build data", facts["about/debug"] == plain + "\nThis Zel was built without its branch and "
      "commit; please use a released build to report a problem.\n", repr(facts["about/debug"]))
GIT = ('system/build: make system/build [git: make object! [branch: "main" tag: none ahead: 3 '
       'date: 2-Jan-2026/10:00+2:00 commit: #0123456789abcdef]] about')
CC = "write-clipboard {} about/cc print read-clipboard"
rest = run(80, [GIT, "about/debug", CC])
check("about with a commit", rest[GIT] == plain + " commit #0123456\n", repr(rest[GIT]))
debug = rest["about/debug"].split("\n")
check("about/debug block", debug[0] == "-----------ZEL & PLATFORM VERSION-----------" and
      debug[1] == 'ZEL: [ branch: "main" tag: none ahead: 3 date: 2-Jan-2026/8:00:00 commit: #0123456789abcdef ]' and
      re.fullmatch(r'PLATFORM: \[ name: ".*" OS: Linux arch: x86-64 version: \S+ build: \S+ \]', debug[2]) and
      debug[3] == "-" * 44 and debug[4:] == [""], repr(debug))
check("about/cc copies what it prints", rest[CC] == (plain + " commit #0123456\n") * 2, repr(rest[CC]))

# Help on odd values answers with text.
odd = run(80, ["help-string ()", "e: try [1 / 0] print help-string e", "b: copy [] append/only b b print help-string b",
               "print help-string system/nothing/here", "print help-string :append"])
check("help on an error", odd["e: try [1 / 0] print help-string e"].startswith(
    "E is an error! value: make error! [code: 402"), repr(odd["e: try [1 / 0] print help-string e"]))
check("help on a block holding itself", odd["b: copy [] append/only b b print help-string b"] ==
      "B is a block! value.  length: 1 [[...]]\n\n", repr(odd["b: copy [] append/only b b print help-string b"]))
check("help on a path to nothing", odd["print help-string system/nothing/here"] ==
      "SYSTEM/NOTHING/HERE is a none! value: none\n\n", repr(odd["print help-string system/nothing/here"]))
check("help on a function value", odd["print help-string :append"].startswith("make action! [["),
      repr(odd["print help-string :append"]))

# At a 40-column terminal, what's long lines are cut to 39 characters.
p = pexpect.spawn(ZEL, dimensions=(24, 40), encoding="utf-8", timeout=10, env=ENV)
p.delaybeforesend = None
p.expect_exact(">> ")
p.send("what\r")
p.expect_exact("\r\n\r\n>> ")
rows = [r for r in p.before.split("\r\n")[1:] if r]
check("what at a 40-column terminal", rows and all(len(r) <= 39 for r in rows) and
      all(r.endswith("...") for r in rows if len(r) == 39) and any(len(r) == 39 for r in rows), repr(rows[:5]))
p.send("q\r")
p.expect(pexpect.EOF)

finish()
