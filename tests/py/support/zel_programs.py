"""Generated Zel programs for the differential tests
(generators/test_traced_matches.py, generators/fronts_off_matches.py): calls, refinements, operators, assignments,
control flow and loops, each run inside `try`, printing its result and the
state it leaves. The programs also run code again after, and while, it is
changed: the functions, operators and values its words name are redefined
between passes and inside expressions, a block rewrites itself as it runs,
a running block is bound to another context, one block is bound by two
functions in turn, values that carry a new-line marker (nl's) are
operands whose results end up in a block that is molded,
and a native's body drops or changes the block the native walks, then makes
garbage and collects. A generator made with the same seed makes the same programs."""
import random
import re

VARS = ["x", "y", "n"]
NUMBERS = ["0", "1", "2", "3", "-1", "7", "2147483647", "-2147483648", "1.5", "-0.5"]
OPERATORS = ["+", "-", "*", "<", ">", "=", "<>", "<=", ">=", "pl"]
# Arithmetic alone in a paren, which plain evaluation may compute without a
# walk: its value may stop being an integer midway (an overflow, a quotient
# that is not whole, a comparison's logic!).
ARITHMETIC = ["+", "-", "*", "/", "//", "<", "="]
# The operators a program may redefine are made again first (a program
# starts with the state the one before left).
PRELUDE = ("set '+ make op! :add set '< make op! :lesser? pl: make op! func [a b] [a * 10 + b] "
           "x: 1 y: 2 n: 3 b: copy [] f: func [a] [a + 1] g: func [a /r c] [either r [a * c] [a]] "
           "h: func [p /a q /b s] [reduce [p a q b s]] k: func [v] [if v = 3 [return 10] v] "
           "m: func [a b /local c] [c: a loop 2 [if c = 3 [break] c: c + 1] reduce [c b]] "
           "w: function [v] [t: v * 2 if t > 4 [exit] t] bb: [n + 1] "
           "fp: func [a /d /p c] [if d [a: a * 2] if p [a: a + c] a] "
           "junk: does [loop 20 [append/dup copy \"\" \"x\" 200] recycle] "
           "q: func [a /local t] [t: 0 if a > 1 [t: a * 2] if a [t: t * a] unless a > 5 [t: t + a] "
           "either a < 0 [t] [(f a) + t]] "
           "o1: make object! [x: 10] o2: make object! [x: 20 n: 30] "
           "sh: [a + 1] s1: func [a] [do bind sh 'a] s2: func [z a /local n] [n: z do bind sh 'a] "
           "nl: [0\n  7\n  2.5\n  2147483647] nv: pick nl 2 nf: pick nl 3 nbig: pick nl 4\n")
# Values with a new-line marker (nl's), as operands.
MARKED = ["nv", "nf", "nbig", "(pick nl 2)"]
# New values for the words the code calls: other arities, refinements,
# natives, plain values, another body. + and < stay operators under which
# the counted loops below still end (a counter still grows, a bound still
# holds), or stop being operators so that the loops fail.
REDEFINITIONS = [
    "f: func [a b] [a * b]", "f: func [a] [a - 1]", "f: :negate", "f: 5", "f: does [7]",
    "f: make op! :subtract", "change next reflect :f 'body '*",
    "g: func [a /r c] [either r [a - c] [a * 2]]", "g: func [a b /r c] [reduce [a b r c]]",
    "g: func [a /s c] [a]", "g: :f", "h: func [p /b s /a q] [reduce [s q p]]", "x: :negate",
    "set '+ make op! func [a b] [add a b]", "set '+ make op! func [a b] [add add a b 1]",
    "set '< make op! :lesser-or-equal?", "set '< make op! :greater?", "set '< :lesser?",
    "pl: make op! func [a b] [a - b]", "pl: make op! :multiply", "pl: 100",
    "fp: func [a /p c /d] [if d [a: 0] either p [a - c] [a]]", "fp: func [a /d /p c] [print a a]",
    "change next reflect :fp 'body [d [a: a * 1000000000]]",
]
# Changes that bb makes to itself while it runs: in place, growing (at the
# end, or before the running code so that it moves), shrinking.
BB_CHANGES = [
    "change bb [n * 2]", "poke bb 2 '-", "poke bb 1 'f", "change at bb 3 [f 2 3]", "append bb [x: n]",
    "append bb [g/r 2 3]", "insert bb [y: 3]", "insert/dup bb [0] 12", "clear bb", "remove bb",
]
# A block walked by a native (its cases, values, body or series), held by ww
# alone: code run by the walk drops it, empties it, changes it in place or
# grows it until it moves, then makes garbage and collects. DROP is that
# change, E an expression.
WALKS = [
    "case/all [true [DROP E] true [E]]", "case [false [E] true [DROP E]]", "all [(DROP true) E]",
    "any [(DROP false) E]", "reduce [E (DROP E) E]", "compose [(E) (DROP E) x]",
    "switch 1 [1 [DROP E] 2 [E]]", "foreach v [1 2 3] [DROP E]", "loop 2 [DROP E]",
    "repeat i 2 [DROP E]", "remove-each v [1 2 3] [DROP E]", "do [DROP E]",
]
# The same natives walking ww itself.
WALKED = [
    "case/all", "all", "any", "reduce", "compose", "do",
]
DROPS = ["clear ww", "ww: none", "remove ww", "change ww [none none]", "insert/dup ww [0] 40", "clear head ww"]


class Programs:
    """Programs drawn from one random generator, seeded by `seed`."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def atom(self, depth):
        r = self.rng.random()
        if r < 0.3:
            return self.rng.choice(NUMBERS)
        if r < 0.55:
            return self.rng.choice(VARS)
        if r < 0.6:
            return ":" + self.rng.choice(VARS)
        if r < 0.65:
            return '"s"'
        if r < 0.7 and depth > 0:
            return "(" + self.expr(depth - 1) + ")"
        if r < 0.73 and depth > 0:
            # Redefined inside an expression: an operator's left operand, an
            # argument of the call that names the word redefined.
            return "(" + self.rng.choice(REDEFINITIONS) + " " + self.expr(depth - 1) + ")"
        return self.rng.choice(NUMBERS)

    def arithmetic(self, d):
        """A paren of number arithmetic: numbers, words, such parens within."""
        operand = lambda: ("(" + self.arithmetic(d - 1) + ")" if d > 0 and self.rng.random() < 0.3
                           else self.rng.choice(NUMBERS + VARS))
        text = operand()
        for _ in range(self.rng.randint(1, 3)):
            text += " " + self.rng.choice(ARITHMETIC) + " " + operand()
        return text

    def expr(self, d):
        if d <= 0:
            return self.atom(0)
        e = lambda: self.expr(d - 1)
        blk = lambda: "[" + self.block(d - 1) + "]"
        forms = [
            (25, lambda: self.atom(d) + " " + self.rng.choice(OPERATORS) + " " + e()),
            (8, lambda: self.rng.choice(VARS) + ": " + e()),
            (7, lambda: "either " + e() + " " + blk() + " " + blk()),
            (5, lambda: "if " + e() + " " + blk()),
            (3, lambda: "unless " + e() + " " + blk()),
            # Branches that are not literal blocks, and an operator after them.
            (1, lambda: "if " + e() + " bb"),
            (1, lambda: "either " + e() + " " + blk() + " " + self.rng.choice(["bb", "x", "(bb)"])),
            (1, lambda: "either " + e() + " " + blk() + " " + blk() + " " + self.rng.choice(OPERATORS) + " " + e()),
            (1, lambda: "if " + e() + " " + blk() + " " + self.rng.choice(OPERATORS) + " " + e()),
            (5, lambda: "f " + e()),
            (4, lambda: "g/r " + e() + " " + e()),
            (3, lambda: "g " + e()),
            (3, lambda: "h/b/a " + e() + " " + e() + " " + e()),
            # Appended values are never a variable: one may hold b itself, and
            # appending b to b in nested loops grows without bound.
            (3, lambda: "append b " + self.rng.choice(NUMBERS)),
            (2, lambda: "length? b"),
            (3, lambda: "pick b " + self.rng.choice(["1", "2", "3", "n"])),
            (3, lambda: "repeat i " + self.rng.choice(["0", "1", "3"]) + " " + blk()),
            (2, lambda: "loop 2 [" + self.block(d - 1) + " if n > 5 [break/return n]]"),
            (2, lambda: "all " + blk()),
            (2, lambda: "any " + blk()),
            (2, lambda: "do " + blk()),
            (2, lambda: "reduce " + blk()),
            (2, lambda: "k " + e()),
            (2, lambda: "q " + e()),
            # A branch of one assignment of one operator's result, after a
            # condition of one value: the walk's quickest if.
            (3, lambda: self.rng.choice(["if ", "unless "]) + self.atom(0) + " [" + self.rng.choice(VARS) + ": " + self.atom(0)
             + " " + self.rng.choice(OPERATORS) + " " + self.atom(0) + "]"),
            (2, lambda: "not " + e()),
            (2, lambda: 'copy/part "abcdef" ' + self.rng.choice(["1", "2", "n"])),
            (2, lambda: "append/only b " + blk()),
            (2, lambda: "append/dup b " + self.rng.choice(NUMBERS) + " " + self.rng.choice(["0", "2"])),
            (2, lambda: "h/a/b " + e() + " " + e() + " " + e()),
            (2, lambda: "h/a " + e() + " " + e()),
            (2, lambda: "x: y: " + e()),
            (2, lambda: "m " + e() + " " + e()),
            (2, lambda: "w " + e()),
            (2, lambda: "switch " + e() + " [1 " + blk() + " 2 " + blk() + "]"),
            (2, lambda: "case [" + e() + " " + blk() + " true " + blk() + "]"),
            (2, lambda: "foreach v [1 2] [" + self.block(d - 1) + "]"),
            (2, lambda: "catch [" + self.block(d - 1) + " throw " + e() + "]"),
            # Loop counters that no other code assigns (one per depth, so nested
            # loops have their own), so every loop ends.
            (1, lambda: f"c{d}: 0 while [c{d} < 3] [c{d}: c{d} + 1 " + self.block(d - 1) + "]"),
            (1, lambda: f"c{d}: 0 until [c{d}: c{d} + 1 " + self.block(d - 1) + f" c{d} > 2]"),
            (1, lambda: ":f " + e()),
            (1, lambda: "apply :g [" + e() + " true " + e() + "]"),
            # The same code run again: unchanged, with its words' values of
            # other types, with a word redefined between the passes.
            (2, lambda: "loop 3 [" + self.block(d - 1) + "]"),
            (1, lambda: "foreach v [1 -0.5 2147483647] [" + self.rng.choice(VARS) + ": v " + self.block(d - 1) + "]"),
            (2, lambda: "repeat i 3 [" + self.block(d - 1) + " if i = 2 [" + self.rng.choice(REDEFINITIONS) + "]]"),
            (2, lambda: self.rng.choice(REDEFINITIONS)),
            # One block bound by two functions to their contexts in turn, and
            # changed between their calls.
            (1, lambda: "s1 " + e()),
            (1, lambda: "s2 " + e() + " " + e()),
            (1, lambda: self.rng.choice(["poke sh 2 '*", "change sh [n + a]", "append sh [* a]", "clear sh"])),
            # A running body bound to another context from inside.
            (1, lambda: "cb: [" + self.block(d - 1) + " bind cb " + self.rng.choice(["o1", "o2", "'x"]) + " "
             + self.block(d - 1) + "] loop 2 cb"),
            # bb run while it changes itself, and run again.
            (2, lambda: "do append bb [" + self.rng.choice(BB_CHANGES) + "]"),
            (1, lambda: "do bb"),
            (2, lambda: self.walk(d)),
            (10, lambda: self.atom(d)),
            (3, lambda: self.atom(0) + " " + self.rng.choice(OPERATORS) + " (" + self.arithmetic(2) + ")"),
            (2, lambda: "(" + self.arithmetic(2) + ")"),
            (1, lambda: f"c{d}: 0 while [c{d} < (" + self.arithmetic(1) + f")] [c{d}: c{d} + 1 if c{d} > 3 [break]]"),
            # Calls that plain evaluation may make with no frame, on arguments
            # of every kind, with an operator after them or arithmetic in them.
            (1, lambda: self.rng.choice(VARS) + ": 1 + to integer! " + self.rng.choice(['#"a"', "1.5", "x", '"s"', "none"])),
            (1, lambda: "pick b " + self.rng.choice(["1", "n", "x", "-1", "1.5"]) + " " + self.rng.choice(OPERATORS) + " "
             + self.atom(0)),
            (1, lambda: "poke b 1 " + self.arithmetic(1) + " pick b 1"),
            # Values with a new-line marker as left operands: an operator's
            # result keeps it, which b's mold shows, in a loop run long
            # enough to be planned as well.
            (1, lambda: self.rng.choice(VARS) + ": " + self.rng.choice(MARKED)),
            (2, lambda: "append b " + self.rng.choice(MARKED + VARS) + " " + self.rng.choice(OPERATORS + ARITHMETIC) + " "
             + e()),
            (1, lambda: "repeat i 12 [" + self.rng.choice(VARS) + ": " + self.rng.choice(MARKED + VARS) + " "
             + self.rng.choice(OPERATORS + ARITHMETIC) + " i] append b " + self.rng.choice(VARS)),
            # A counted loop's assignment of a chain of calls in parens and
            # one last, plain and by refinements, the functions changing
            # mid-loop (or printing, or overflowing).
            (2, lambda: "repeat i 12 [" + self.rng.choice(VARS) + ": " + self.rng.choice(MARKED + VARS) + " + ("
             + self.rng.choice(["f i", "g/r i n", "fp i", "fp/d n", "fp/p/d i x"]) + ") " + self.rng.choice(OPERATORS)
             + " " + self.rng.choice(["f n", "g x", "fp/d/p i 2", "fp/p x i", "(fp/d i) + 1"]) + " if i = 6 ["
             + self.rng.choice(REDEFINITIONS + ["x: 1.5", "x: 2147483647"]) + "]] append b x"),
        ]
        pick = self.rng.uniform(0, sum(w for w, _ in forms))
        for weight, make in forms:
            pick -= weight
            if pick <= 0:
                return make()
        return self.atom(d)

    def walk(self, d):
        """ww walked by a native while the code it runs drops or changes it."""
        drop = lambda: self.rng.choice(DROPS) + " junk"
        fill = lambda t: re.sub(r"\bE\b", lambda _: self.expr(d - 1), t.replace("DROP", drop()))
        if self.rng.random() < 0.6:
            return "ww: [" + fill(self.rng.choice(WALKS)) + "] do ww"
        walker = self.rng.choice(WALKED)
        if walker == "compose":
            # compose reads ww by position from its head as it goes, so
            # values inserted at the head bring the inserting paren back to
            # it, forever: it gets the other drops.
            drop = lambda: self.rng.choice([c for c in DROPS if not c.startswith("insert")]) + " junk"
        items = fill(self.rng.choice(["true [DROP E] true [E]", "(DROP true) E (E)", "(E) (DROP E) E"]))
        return "ww: [" + items + "] " + walker + " ww"

    def block(self, d):
        return " ".join(self.expr(d) for _ in range(self.rng.randint(0, 3)))

    def program(self):
        """One program: its code run inside try, then its result and state printed."""
        return (PRELUDE + "set/any 'r try [" + self.block(4) + "] t: type? get/any 'r "
                'print either error! = t ["error"] [either unset! = t ["unset"] [mold :r]] '
                "print mold reduce [x y n b]\n")

    def uncaught(self):
        """Code run outside try: an error in it ends the run with its report."""
        return PRELUDE + self.block(3) + "\nprint mold reduce [x y n b]\n"
