"""The focus walk of a window, modelled in Python from the same rules as the
view engine's: which faces can take the focus, the forward and backward
searches through containers, tab-panel pages and around the window, and
where a Tab key sends the focus. Faces are built from the same tree specs
as tests/view/focus-trees.zel reads."""
import random


class Face:
    def __init__(self, kind, label):
        self.kind, self.label = kind, label
        self.visible = self.enabled = True
        self.focusable = kind in ("field", "qpanel")
        self.pane, self.parent, self.selected = None, None, None


def build(spec, parent):
    """spec: a list of (label, children) pairs, children None or a list
    (for a tab-panel, a list of page specs)."""
    pane = []
    for label, kids in spec:
        letter = label[0]
        kind = {"t": "text", "p": "panel", "q": "qpanel", "g": "tab-panel"}.get(letter, "field")
        f = Face(kind, label)
        f.parent = parent
        if letter == "h":
            f.visible = False
        elif letter == "d":
            f.enabled = False
        elif letter in "pq":
            f.pane = build(kids or [], f)
        elif letter == "g":
            f.pane = []
            for n, page in enumerate(kids or [], 1):
                pg = Face("panel", f"{label}-page{n}")
                pg.parent = f
                pg.pane = build(page, pg)
                f.pane.append(pg)
            f.selected = min(2, len(f.pane))
        pane.append(f)
    return pane


def window(spec):
    win = Face("window", "win")
    win.pane = build(spec, win)
    return win


def children(f):
    if f.kind == "tab-panel":
        if f.pane and 1 <= f.selected <= len(f.pane):
            return f.pane[f.selected - 1].pane
        return None
    return f.pane


def can_focus(f):
    return f.visible and f.enabled and f.focusable


def climb(lst):
    if not lst or lst[0].parent is None:
        return None
    c = lst[0].parent
    if c.kind != "window" and c.parent is not None and c.parent.kind == "tab-panel":
        c = c.parent
    return c


def position(f):
    p = f.parent
    if p is None or p.pane is None:
        return None
    for i, g in enumerate(p.pane):
        if g is f:
            return p.pane, i
    return None


def forward(lst, i):
    origin, wrapped = (lst, i), False
    while True:
        while i < len(lst):
            f = lst[i]
            if can_focus(f):
                return f
            kids = children(f)
            if kids:
                lst, i = kids, 0
            else:
                i += 1
        c = climb(lst)
        if c is None:
            return None
        if c.kind == "window":
            if wrapped or (origin[0] is lst and origin[1] == 0):
                return lst[0]
            wrapped, i = True, 0
        else:
            at = position(c)
            if at is None:
                return None
            lst, i = at[0], at[1] + 1


def backward(lst, i):
    origin, wrapped = (lst, i), False
    while True:
        while i > 0:
            i -= 1
            f = lst[i]
            kids = children(f)
            if kids:
                lst, i = kids, len(kids)
            elif can_focus(f):
                return f
        c = climb(lst)
        if c is None:
            return None
        if c.kind == "window":
            if wrapped or (origin[0] is lst and origin[1] == 0):
                return origin[0][origin[1]] if origin[1] < len(origin[0]) else None
            wrapped, i = True, len(lst)
        else:
            if c.kind == "tab-panel":
                return c
            at = position(c)
            if at is None:
                return None
            lst, i = at


def tab(face, back):
    """The face a Tab (Shift-Tab when back) on face focuses, or None when
    the focus does not move."""
    if face.kind == "window":
        start = (face.pane, 0)
    else:
        at = position(face)
        if at is None:
            return None
        kids = children(face)
        start = at if back else ((kids, 0) if kids else (at[0], at[1] + 1))
    new = backward(*start) if back else forward(*start)
    return None if new is None or new is face else new


def faces(win):
    """Every face below the window in the order foreach-face visits them."""
    out = []

    def walk(pane):
        for f in pane or []:
            out.append(f)
            walk(f.pane)
    walk(win.pane)
    return out


def walks(spec):
    """The lines print-walks prints for a tree spec."""
    win = window(spec)
    label = lambda f: f.label if f else "-"
    return [f"{f.label} {label(tab(f, False))} {label(tab(f, True))}" for f in [win] + faces(win)]


def random_spec(rng, depth=0, counter=None):
    counter = counter if counter is not None else [0]
    spec = []
    for _ in range(rng.randint(0, 4 if depth else 5)):
        counter[0] += 1
        letter = rng.choice("ffttttthdppqg" if depth < 2 else "ftthd")
        label = f"{letter}{counter[0]}"
        kids = None
        if letter in "pq":
            kids = random_spec(rng, depth + 1, counter)
        elif letter == "g":
            kids = [random_spec(rng, depth + 1, counter) for _ in range(rng.randint(1, 3))]
        spec.append((label, kids))
    return spec


def to_zel(spec):
    """The spec in the block form focus-trees.zel reads."""
    parts = []
    for label, kids in spec:
        parts.append(label)
        if kids is not None:
            if label[0] == "g":
                parts.append("[" + " ".join(to_zel(page) for page in kids) + "]")
            else:
                parts.append(to_zel(kids))
    return "[" + " ".join(parts) + "]"
