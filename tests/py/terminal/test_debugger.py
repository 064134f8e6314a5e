"""The interactive debugger as a person drives it: fed on a pipe (the
console's lines and the debugger's commands on the same input, the whole
output compared) and at a pseudo-terminal (the "debug> " prompt, the window's
width, the history left as it was, also after a restart)."""
import os
import subprocess
import sys
import tempfile

import pexpect

from check_support import check, finish

ZEL = os.path.join(sys.argv[1], "zel")
CACHE = tempfile.mkdtemp(prefix="zel-debugger-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE, TERM="xterm")
CFG = os.path.join(CACHE, "zel", "Zel-Console", "console-cfg.zel")
# Under collector stress every event's handler runs its safe points: each
# run is collected at every 50th of them at most.
if os.environ.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 50))


def piped(lines):
    """The console's output for the lines, after the banner, line by line."""
    text = "\n".join(lines) + "\n"
    r = subprocess.run([ZEL], input=text.encode(), capture_output=True, timeout=20, env=ENV)
    return r.stdout.decode("utf-8", "replace").split("\n")[3:]


# f stops itself inside its body; o holds a block to read a path in.
DEFS = ["f: func [a /local b] [b: a * 2 @stop b + 1] o: [k [5 6]]"]
DEFS_OUT = ["== [k [5 6]]"]

# The help text: one line per command, and a blank line before it.
USAGE = [
    '',
    '\thelp, ?                  : print the list of commands',
    '\tnext, n, ENTER           : evaluate the next value',
    '\tcontinue, c              : leave the prompt, go on evaluating without stopping',
    '\tquit, q                  : leave the debugger and stop evaluation',
    '\tstack, s                 : show the calls and expression stack',
    '\tparents, p               : show the parents call stack',
    '\t:word, :a/b/c            : print the value of the word or path',
    '\twatch, w w1 w2 ...       : watch words',
    '\t-watch, -w w1 w2 ...     : stop watching words',
    '\t+stack, -stack, +s, -s   : show or hide the expression stack on each event',
    '\t+locals, -locals, +l, -l : show or hide locals for each call',
    '\t+indent, -indent, +i, -i : indent the expression stack or not',
    '\t',
]

CASES = [
    ('n, ENTER and s step; c runs to the end',
     ['debug [x: 1 + 2]', 'n', '', 's', 'c', 'x'],
     ['-----> EVAL x:',
      'Input: x: 1 + 2',
      '-----> PUSH x:',
      'Input: x: 1 + 2',
      '-----> EVAL 1',
      'Input: 1 + 2',
      '',
      'Stack: x:',
      '',
      '== 3',
      '']),
    (':word and :a/b print values',
     ['debug [y: o/k]', ':o/k', ':o', 'c'],
     ['-----> EVAL y:',
      'Input: y: o/k',
      '== [5 6]',
      '== [k [5 6]]',
      '']),
    ('watch and -watch',
     ['debug [x: 1 y: 2]', 'w x y', 'n', 'n', 'n', '-w x', 'n', 'c'],
     ['-----> EVAL x:',
      'Input: x: 1 y: 2',
      '-----> PUSH x:',
      'Input: x: 1 y: 2',
      'Watch: x: unset',
      'Watch: y: unset',
      '-----> EVAL 1',
      'Input: 1 y: 2',
      'Watch: x: unset',
      'Watch: y: unset',
      '-----> PUSH 1',
      'Input: 1 y: 2',
      'Watch: x: unset',
      'Watch: y: unset',
      '-----> SET x 1',
      'Input: y: 2',
      'Watch: y: unset',
      '']),
    ('+s, -s, +i and s; the options are back after the run',
     ['debug [x: 1 + 2]', '+s', 'n', 'n', 'n', 'n', '-s', 'n', '+i', 's', 'c', 'reduce [system/tools/options/debug/show-stack? system/tools/options/debug/stack-indent?]'],
     ['-----> EVAL x:',
      'Input: x: 1 + 2',
      '-----> PUSH x:',
      'Input: x: 1 + 2',
      '',
      'Stack: x:',
      '',
      '-----> EVAL 1',
      'Input: 1 + 2',
      '',
      'Stack: x:',
      '',
      '-----> PUSH 1',
      'Input: 1 + 2',
      '',
      'Stack: x:',
      'Stack: 1',
      '',
      '-----> EVAL +',
      'Input: + 2',
      '',
      'Stack: x:',
      'Stack: 1',
      '',
      '-----> OPEN +',
      'Input: 2',
      '',
      'Stack:   x:',
      'Stack:   1',
      'Stack:     +',
      '',
      '== [false false]',
      '']),
    ('p, +l, +p and -p in a function stopped by @stop',
     ['debug/later [f 3]', 'p', '+l', 'p', '-l', '+p', 'n', '-p', 'c'],
     ['-----> EVAL @stop',
      'Input: @stop b + 1',
      'Call: f',
      'Call: f',
      '  > a         : 3',
      '  > local     : false',
      '  > b         : 6',
      '-----> PUSH @stop',
      'Input: @stop b + 1',
      'Call: f',
      '']),
    ('help, ? and unknown commands',
     ['debug [1]', '?', 'help', 'zz', '+zz', '12', 'c'],
     ['-----> EVAL 1',
      'Input: 1',
      *USAGE,
      *USAGE,
      'Unknown command!',
      'Unknown command!',
      'Unknown command!',
      '']),
    ('q halts the evaluation',
     ['debug [x: 1 print {never}]', 'q', '5'],
     ['-----> EVAL x:',
      'Input: x: 1 print "never"',
      '(halted)',
      '== 5',
      '']),
    ('/later shows from @stop to @go',
     ['debug/later [a: 1 @stop b: 2 @go c: 3]', '', '', '', '', '', '', '', '', '', '', 'c'],
     ['-----> EVAL @stop',
      'Input: @stop b: 2 @go c: 3',
      '-----> PUSH @stop',
      'Input: @stop b: 2 @go c: 3',
      '-----> EVAL b:',
      'Input: b: 2 @go c: 3',
      '-----> PUSH b:',
      'Input: b: 2 @go c: 3',
      '-----> EVAL 2',
      'Input: 2 @go c: 3',
      '-----> PUSH 2',
      'Input: 2 @go c: 3',
      '-----> SET b 2',
      'Input: @go c: 3',
      '== 3',
      '']),
    ('an error stops the run even with /later',
     ['debug/later [x: 1 / 0]', ''],
     ["-----> ERROR make error! [code: 402 type: 'math id: 'zero-divide arg1: none arg",
      '*** Math Error: attempt to divide by zero',
      '*** Where: debug',
      '*** Near : x: 1 / 0',
      '',
      '']),
    ('a failing :word ends the run with its error',
     ['debug [x: 1]', '+s', ':nothing/at/all', 'system/tools/options/debug/show-stack?'],
     ['-----> EVAL x:',
      'Input: x: 1',
      '*** Script Error: nothing is unset in path nothing/at/all',
      '*** Where: debug',
      '*** Near : x: 1',
      '',
      '== false',
      '']),
    ('a line that does not load ends the run with its error',
     ['debug [x: 1]', '[', 'x'],
     ['-----> EVAL x:',
      'Input: x: 1',
      '*** Syntax Error: (line 1) missing ] at [',
      '*** Where: debug',
      '*** Near : x: 1',
      '',
      '*** Script Error: x has no value',
      '*** Where: ???',
      '*** Near : x',
      '',
      '']),
]

for name, lines, want in CASES:
    got = piped(DEFS + lines)
    check(name, got == DEFS_OUT + want, f"\n got  {got!r}\n want {want!r}")

# Widths: the lines cut to the console's width (none: 72 columns). The
# event's value and the input leave the last column free, a watched value
# fills the line; each shows the start of the whole text.
S = "abcdefghijklmnopqrstuvwxyz0123456789" * 4
for size, width in [("40x10", 40), ("80x10", 80), ("120x10", 120), ("0x0", 72)]:
    got = piped([f"s: {{{S}}}", f"system/console/size: {size}", "debug compose [x: (s)]", "w s", "n", "n", "c"])
    shown = {l.split(" {")[0]: l for l in got if " {" in l}
    want = {"-----> EVAL": width - 1, "Input: x:": width - 1, "Watch: s:": width, "Input:": width - 1}
    for start, n in want.items():
        line = shown.get(start, "")
        check(f"width {size}: {start}", len(line) == n and (S.startswith(line.split("{", 1)[1])),
              repr((n, line)))
got = piped([f"s: {{{S}}}", "system/console/size: 40x10", "g: func [a] [@stop a]", "debug/later [g s]", "+l", "p", "c"])
check("width 40: a local", "  > a         : {" + S[:23] in got, repr(got))


def spawn(cols=80):
    p = pexpect.spawn(ZEL, dimensions=(24, cols), encoding="utf-8", timeout=5, env=ENV)
    p.delaybeforesend = None
    p.expect_exact(">> ")
    return p


def answer(p, line, prompt=">> "):
    """Types a line and Enter; what was printed before the next prompt."""
    p.send(line + "\r")
    p.expect_exact(prompt)
    return p.before.replace("\r\n", "\n").split("\n", 1)[-1]


# At a terminal: the prompt, ENTER going on, s prompting again; the
# history afterwards holds every older entry and no command of the
# debugger, also when the console starts again from its configuration.
p = spawn()
for line in ["h1: 1", "h2: 2", "h3: 3"]:
    answer(p, line)
got = answer(p, "debug [x: 1 + 2]", "debug> ")
check("the prompt", got.startswith("-----> EVAL x:\nInput: x: 1 + 2"), repr(got))
check("ENTER goes on", answer(p, "", "debug> ").startswith("-----> PUSH x:"), repr(p.before))
check("s prompts again", "Stack: x:" in answer(p, "s", "debug> "), repr(p.before))
for line in ["n", "w x", ":x"]:
    answer(p, line, "debug> ")
answer(p, "c")
# A failing :word ends the run with its error: its line goes too.
answer(p, "debug [y: 1]", "debug> ")
check("a failing :word", "*** Script Error" in answer(p, ":nothing/at/all"), repr(p.before))
SHOW = "print mold/flat system/console/history"
HISTORY = '"debug [y: 1]" "debug [x: 1 + 2]" "h3: 3" "h2: 2" "h1: 1"]'
check("the history", answer(p, SHOW).strip() == f'["{SHOW}" ' + HISTORY, repr(p.before))
p.send("q\r")
p.expect(pexpect.EOF)
p = spawn()
got = answer(p, SHOW).strip()
check("the history after a restart", got == f'["{SHOW}" "q" "{SHOW}" ' + HISTORY, repr(got))
p.send("q\r")
p.expect(pexpect.EOF)

# The window's own width: 40 columns.
p = spawn(40)
answer(p, "s: {" + S + "}")
answer(p, "debug [s]", "debug> ")
got = answer(p, "", "debug> ")
check("a 40-column terminal", got.startswith("-----> PUSH {" + S[:26] + "\n"), repr(got))
p.send("c\r")
p.expect_exact(">> ")
p.send("q\r")
p.expect(pexpect.EOF)

finish()
