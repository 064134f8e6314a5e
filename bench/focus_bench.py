#!/usr/bin/env python3
"""Focus walks and the built-in event functions against Python doing the
same, in the same run, on the recording stand-in backend:

1. Tab walks over a window of 2,000 faces in nested panels (20 panels of
   9 panels of 10 faces, every fourth of them a field): 5,000 Tab steps
   forward, then 5,000 back, each through the Tab event function, the focus
   moving each time; beside the same walk in the Python model of the rules
   (tests/py/support/focus_model.py). The Zel step includes the focus change, the
   window's selected facet going through the face model;
2. the same 10k steps of the walk alone (get-focusable from the face's
   position, no focus given), beside the Python model's walk;
3. 100k passes of an event through the eight built-in event functions in
   the order awake runs them (an event answered replaces the event, any
   other answer ends the pass), the events taking turns: a key on a field,
   a click on a button, Return on a button (which becomes a click); beside
   eight Python functions making the same tests.

Each Zel case is timed inside one script with the clock (now/precise), the
best of --runs. Aim: within 3x of Python on each.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "py", "support"))
from timing import ZEL_TIMED, best, check_results, print_ratios, zel_bench_args, zel_timings  # noqa: E402
import focus_model  # noqa: E402

STUB = os.path.join(ROOT, "tests", "view", "stub-platform.zel")
TREES = os.path.join(ROOT, "tests", "view", "focus-trees.zel")
STEPS = 5_000
N = 100_000


def tree_spec():
    spec, n = [], 0
    for _ in range(20):
        outer = []
        for _ in range(9):
            inner = []
            for _ in range(10):
                n += 1
                inner.append((f"{'f' if n % 4 == 0 else 't'}{n}", None))
            n += 1
            outer.append((f"p{n}", inner))
        n += 1
        spec.append((f"p{n}", outer))
    return spec


ZEL_SCRIPT = """Zel []
runs: {runs}
{timed}do %{stub}
do %{trees}
system/view/platform/update-view: func [face][if object? face [face/state/2: 0] if block? face [foreach f face [f/state/2: 0]]]
win: build-window {spec}
tab: select system/view/handlers 'tab
forth: make event! [type: 'key-down key: #"^-"]
back: make event! [type: 'key-down key: #"^-" flags: [shift]]
first-field: win/pane/1/pane/1/pane/4
system/view/auto-sync?: false
r: timed "tab-walk" [set-focus first-field] [
    sum: 0
    loop {steps} [tab win/selected forth  sum: sum + to integer! next form win/selected/extra]
    loop {steps} [tab win/selected back  sum: sum + to integer! next form win/selected/extra]
    form reduce [win/selected/extra sum]
]
print r
r: timed "walk" [] [
    f: first-field
    sum: 0
    loop {steps} [f: get-focusable next find-in-parent f  sum: sum + to integer! next form f/extra]
    loop {steps} [f: get-focusable/back find-in-parent f  sum: sum + to integer! next form f/extra]
    form reduce [f/extra sum]
]
print r
system/view/auto-sync?: true
hs: extract/index system/view/handlers 2 2
pass: function [face event][
    foreach h hs [
        set/any 'result h face event
        case [
            event? :result [event: :result]
            any [unset? :result :result] [return :result]
        ]
    ]
    event/type
]
fld: make face! [type: 'field]
btn: make face! [type: 'button]
evts: reduce [
    make event! [type: 'key key: #"a" face: fld]
    make event! [type: 'click face: btn]
    make event! [type: 'key key: #"^M" face: btn]
]
r: timed "handlers" [] [
    n: 0
    repeat i {n} [e: pick evts i // 3 + 1  if 'click = pass e/face e [n: n + 1]]
    n
]
print r
"""


def python_walk():
    win = focus_model.window(tree_spec())
    first = win.pane[0].pane[0].pane[3]

    def run():
        win.selected = first
        total = 0
        for back in (False, True):
            for _ in range(STEPS):
                new = focus_model.tab(win.selected, back)
                if new is not None:
                    win.selected = new
                total += int(win.selected.label[1:])
        return f"{win.selected.label} {total}"
    return run


def python_walk_alone():
    win = focus_model.window(tree_spec())
    first = win.pane[0].pane[0].pane[3]

    def run():
        f, total = first, 0
        for _ in range(STEPS):
            lst, i = focus_model.position(f)
            f = focus_model.forward(lst, i + 1)
            total += int(f.label[1:])
        for _ in range(STEPS):
            f = focus_model.backward(*focus_model.position(f))
            total += int(f.label[1:])
        return f"{f.label} {total}"
    return run


class Event:
    def __init__(self, kind, key, face):
        self.type, self.key, self.face = kind, key, face
        self.flags, self.window, self.offset = [], None, (0, 0)


FACETS = {"scroller": "data", "slider": "data", "check": "data", "radio": "data", "tab-panel": "data",
          "toggle": "data", "field": "text", "area": "text", "drop-down": "text", "text-list": "selected",
          "drop-list": "selected"}


def python_handlers():
    checked = []

    def check(face, facet):
        checked.append(facet)
        checked.clear()

    def esc(face, e):
        if e.type == "key" and e.key == "\x1b":
            return "stop"
        return None

    def tab(face, e):
        if e.type != "key-down" or e.key != "\t":
            return e
        return "stop"

    def field_sync(face, e):
        if e.type == "change" and face.type == "field":
            check(face, "data")
        return None

    def reactors(face, e):
        if e.type in ("change", "enter", "unfocus") and face.type in FACETS:
            check(face, FACETS[face.type])
        if e.type == "focus" and e.window is not None:
            check(e.window, "selected")
        if face.type == "window" and e.type in ("move", "moving", "resize", "resizing"):
            check(face, "offset")
        if e.type == "select" and face.type in ("field", "area"):
            check(face, "selected")
        return None

    def radio(face, e):
        if e.type == "click" and face.type == "radio":
            e.type = "change"
        return e

    def enter(face, e):
        if e.type == "key" and e.key in ("\r", "\n"):
            if face.type in ("field", "drop-down"):
                e.type = "enter"
            elif face.type == "button":
                e.type = "click"
        return e

    def debug(face, e):
        return None

    def dragging(face, e):
        if not (isinstance(face.options, dict) and face.options.get("drag-on")):
            return None
        return None

    handlers = [esc, tab, field_sync, reactors, radio, enter, debug, dragging]

    class Face:
        def __init__(self, kind):
            self.type, self.options = kind, None

    def run_pass(e):
        face = e.face
        for h in handlers:
            result = h(face, e)
            if isinstance(result, Event):
                e = result
            elif result:
                return result
        return e.type

    def run():
        fld, btn = Face("field"), Face("button")
        n = 0
        for i in range(1, N + 1):
            e = [Event("key", "a", fld), Event("click", None, btn), Event("key", "\r", btn)][i % 3]
            if run_pass(e) == "click":
                n += 1
        return str(n)
    return run


def main():
    args = zel_bench_args(__doc__)
    walk, alone, handlers = python_walk(), python_walk_alone(), python_handlers()
    py = {
        "tab-walk": (best(walk, args.runs), walk()),
        "walk": (best(alone, args.runs), alone()),
        "handlers": (best(handlers, args.runs), handlers()),
    }
    source = ZEL_SCRIPT.format(runs=args.runs, timed=ZEL_TIMED, stub=STUB, trees=TREES,
                               spec=focus_model.to_zel(tree_spec()), steps=STEPS, n=N)
    zel, results = zel_timings(args.zel, source, 3)
    check_results(py, results)
    print(f"focus and event functions: {2 * STEPS} Tab steps over 2,000 faces, {N} passes through the "
          f"eight built-in functions; best of {args.runs}")
    print_ratios(py, zel, 3)


if __name__ == "__main__":
    main()
