#!/usr/bin/env python3
"""The view engine's bookkeeping against Python doing the same, in the same
run, on the recording stand-in backend (its update-view only clears the
changed-facets mask here):

1. 100k facet assignments on shown faces: text on fields (the data follows
   the text), offset on bases, with auto-sync on; beside a Python face whose
   __setattr__ hook keeps the owner and mask and "shows" the face;
2. 100k events through system/view/awake with eight global event functions
   and the face's actor; beside a list of eight Python handler functions,
   each called under a try, then the actor.

Each Zel case is timed inside one script with the clock (now/precise), the
best of --runs. Aim: within 3x of Python on each.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best, check_results, print_ratios, zel_bench_args, zel_timings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STUB = os.path.join(ROOT, "tests", "view", "stub-platform.zel")

N = 100_000

ZEL_SCRIPT = """Zel []
runs: {runs}
{timed}do %{stub}
system/view/platform/update-view: func [face][if object? face [face/state/2: 0]]
kids: collect [repeat i 10 [keep make face! [type: 'field] keep make face! [type: 'base]]]
win: make face! [type: 'window pane: kids]
show win
r: timed "facets" [] [
    repeat n {n} [
        f: pick kids n // 20 + 1
        either f/type = 'field [f/text: form n][f/offset: as-pair n n]
    ]
    kids/19/data
]
print r
clear system/view/handlers
loop 8 [insert-event-func to word! rejoin ["h" length? system/view/handlers] [none]]
btn: make face! [type: 'button actors: make object! [on-click: func [face event]['done]]]
append win/pane btn
evt: make event! [type: 'click face: btn]
r: timed "awake" [] [n: 0 loop {n} [if 'done = system/view/awake evt [n: n + 1]] n]
print r
"""


class Face:
    """A face with the bookkeeping of a facet assignment: equal offsets
    ignored, the owner of a new series recorded, the field's data loaded
    from its text, the facet's bit in the mask, and the face shown."""
    FIELDS = ["type", "offset", "size", "text", "image", "color", "menu", "data", "enabled", "visible",
              "selected", "flags", "options", "parent", "pane", "state", "rate", "edge", "para", "font",
              "actors", "extra", "draw"]
    BITS = {name: 1 << i for i, name in enumerate(FIELDS)}
    owners = {}

    def __init__(self, kind):
        for name in self.FIELDS:
            object.__setattr__(self, name, None)
        object.__setattr__(self, "type", kind)
        object.__setattr__(self, "state", [object(), 0, None, False])

    def __setattr__(self, name, new):
        old = getattr(self, name)
        object.__setattr__(self, name, new)
        if name in ("state", "extra"):
            return
        if name in ("offset", "size") and old == new:
            return
        if isinstance(old, (list, str)):
            Face.owners.pop(id(old), None)
        if isinstance(new, (list, str)) and name not in ("font", "para", "edge", "actors", "extra"):
            Face.owners[id(new)] = (self, name)
        if self.type in ("field", "text") and name == "text":
            data = None
            if new:
                try:
                    data = int(new)
                except ValueError:
                    try:
                        data = float(new)
                    except ValueError:
                        data = None
            object.__setattr__(self, "data", data)
        self.state[1] |= Face.BITS[name]
        self.show()

    def show(self):
        if self.state[1]:
            self.state[1] = 0


def python_facets():
    kids = []
    for _ in range(10):
        kids += [Face("field"), Face("base")]

    def run():
        for n in range(1, N + 1):
            f = kids[n % 20]
            if f.type == "field":
                f.text = str(n)
            else:
                f.offset = (n, n)
        return kids[18].data
    return run


def python_awake():
    handlers = [lambda face, event: None for _ in range(8)]

    def on_click(face, event):
        return "done"

    def awake(face, event):
        for h in handlers:
            try:
                result = h(face, event)
            except Exception as e:  # noqa: BLE001
                print(e)
                return None
            if result:
                return result
        try:
            return on_click(face, event)
        except Exception as e:  # noqa: BLE001
            print(e)
            return None

    def run():
        n = 0
        for _ in range(N):
            if awake("btn", "click") == "done":
                n += 1
        return n
    return run


def main():
    args = zel_bench_args(__doc__)

    facets, events = python_facets(), python_awake()
    py = {
        "facets": (best(facets, args.runs), str(facets())),
        "awake": (best(events, args.runs), str(events())),
    }
    source = ZEL_SCRIPT.format(runs=args.runs, timed=ZEL_TIMED, stub=STUB, n=N)
    zel, results = zel_timings(args.zel, source, 2)
    check_results(py, results)

    print(f"view engine: {N} facet assignments on shown faces, {N} events through eight handlers; "
          f"best of {args.runs}")
    print_ratios(py, zel, 3)


if __name__ == "__main__":
    main()
