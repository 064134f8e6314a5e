"""The error catalogue (boot/catalog.zel) against itself and against the code.

The catalogue is read with a small reader of its own shape (set-words,
`make object!`, strings, integers, blocks of strings and get-words). It must
hold the ten classes in order with their codes and titles, each id once,
templates made only of strings and :arg1-:arg3, and the ids whose codes are
fixed at their positions. Then every raising site of the C++ sources (a
`fire` or `errors::print` with a class constant and an id, or a helper that
hands its id parameter on to one of them) and every `cause-error` of the
boot library's Zel sources must name an id of the class it raises.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CATALOG = os.path.join(ROOT, "boot", "catalog.zel")
SOURCE_DIRS = ["runtime", "boot", "platform", "view", "console"]

CLASSES = ["throw", "note", "syntax", "script", "math", "access",
           "reserved1", "reserved2", "user", "internal"]

# Ids whose codes scripts may rely on: (class, id, code).
FIXED_CODES = [
    ("script", "no-value", 300),
    ("script", "out-of-range", 341),
    ("script", "parse-rule", 365),
    ("script", "parse-end", 366),
    ("script", "parse-invalid-ref", 367),
    ("script", "parse-block", 368),
    ("script", "parse-unsupported", 369),
    ("script", "parse-stack", 371),
    ("script", "parse-keep", 372),
    ("script", "parse-into-bad", 373),
    ("script", "parse-into-type", 374),
    ("math", "zero-divide", 402),
]

ARG_WORDS = {":arg1", ":arg2", ":arg3"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message)


# ---------------------------------------------------------------- the reader

TOKEN = re.compile(r'''
    (?P<space>\s+)
  | (?P<comment>;[^\n]*)
  | (?P<string>"(?:[^"^\n]|\^.)*")
  | (?P<open>\[)
  | (?P<close>\])
  | (?P<integer>-?\d+(?![\w!?-]))
  | (?P<setword>[A-Za-z][\w!?*-]*:(?![\w/]))
  | (?P<getword>:[A-Za-z][\w!?*-]*)
  | (?P<word>[A-Za-z][\w!?*/-]*)
''', re.X)


def brace_string(text, pos):
    """End of the {...} string starting at pos (braces nest, ^ escapes)."""
    depth, i = 0, pos
    while i < len(text):
        c = text[i]
        if c == "^":
            i += 2
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    raise SyntaxError("unclosed {")


def string_content(token):
    """The characters of a "..." or {...} string, escapes decoded."""
    body = token[1:-1]
    return re.sub(r"\^(.)", lambda m: {"/": "\n", "-": "\t"}.get(m.group(1), m.group(1)), body)


def tokens(text, name="catalog.zel"):
    pos, line = 0, 1
    while pos < len(text):
        if text[pos] == "{":
            end = brace_string(text, pos)
            yield "string", '"' + text[pos + 1:end - 1] + '"', line
            line += text.count("\n", pos, end)
            pos = end
            continue
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError(f"{name}:{line}: cannot read {text[pos:pos + 20]!r}")
        kind = m.lastgroup
        if kind not in ("space", "comment"):
            yield kind, m.group(), line
        line += m.group().count("\n")
        pos = m.end()


def read_values(toks, closing):
    """Values up to the closing bracket (or the end): lists for blocks,
    (kind, text, line) tuples for the rest."""
    out = []
    for kind, text, line in toks:
        if kind == "close":
            if not closing:
                raise SyntaxError(f"catalog.zel:{line}: unbalanced ]")
            return out
        if kind == "open":
            out.append(read_values(toks, True))
        else:
            out.append((kind, text, line))
    if closing:
        raise SyntaxError("catalog.zel: missing ]")
    return out


def is_word(v, kind, text=None):
    return isinstance(v, tuple) and v[0] == kind and (text is None or v[1] == text)


def read_object(values, what):
    """`make object! [set-word value ...]` already split: the body block ->
    ordered [(name, value, line)]."""
    fields = []
    i = 0
    while i < len(values):
        v = values[i]
        if not is_word(v, "setword"):
            raise SyntaxError(f"{what}: expected a set-word, found {v!r}")
        name, line = v[1][:-1], v[2]
        if i + 1 >= len(values):
            raise SyntaxError(f"{what}: {name} has no value")
        nxt = values[i + 1]
        if is_word(nxt, "word", "make") and i + 3 < len(values) + 1 and \
                is_word(values[i + 2], "word", "object!") and isinstance(values[i + 3], list):
            fields.append((name, ("object", values[i + 3]), line))
            i += 4
        else:
            fields.append((name, nxt, line))
            i += 2
    return fields


def catalog_values():
    with open(CATALOG, encoding="utf-8") as f:
        text = f.read()
    return text, read_values(iter(list(tokens(text))), False)


def plain(values):
    """Values without their line numbers, strings as their characters."""
    if isinstance(values, list):
        return [plain(v) for v in values]
    kind, text, _ = values
    return (kind, string_content(text) if kind == "string" else text)


def check_lexer_agrees(build, text, values):
    """The language's own lexer must read the file as the reader above does:
    zel transcodes the text and molds the result, which is read back."""
    zel = os.path.join(build, "zel")
    if not os.path.exists(zel):
        fail(f"no zel program at {zel}")
        return
    quoted = text.replace("^", "^^").replace("{", "^{").replace("}", "^}")
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write("Zel []\nprint mold transcode {" + quoted + "}\n")
        script = f.name
    try:
        run = subprocess.run([zel, script], capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(script)
    if run.returncode != 0 or "***" in run.stdout:
        fail(f"zel could not transcode the catalogue: {run.stdout[:300]}{run.stderr[:300]}")
        return
    try:
        molded = read_values(iter(list(tokens(run.stdout, "zel output"))), False)
    except SyntaxError as e:
        fail(f"cannot read zel's mold of the catalogue: {e}")
        return
    if len(molded) != 1 or plain(molded[0]) != plain(values):
        fail("zel's lexer reads the catalogue differently from this test's reader")


def load_catalog(values):
    if not (is_word(values[0], "word", "Zel") and isinstance(values[1], list)):
        raise SyntaxError("catalog.zel: no Zel header")
    header = dict((n, v) for n, v, _ in read_object(values[1], "header"))
    title = header.get("Title")
    if not (is_word(title, "string") and title[1] == '"Error catalogue"'):
        raise SyntaxError(f"catalog.zel: header title is {title!r}")
    top = read_object(values[2:], "catalog.zel")
    if [n for n, _, _ in top] != ["errors"] or top[0][1][0] != "object":
        raise SyntaxError("catalog.zel: expected one field, errors: make object! [...]")
    classes = []
    for name, value, line in read_object(top[0][1][1], "errors"):
        if not (isinstance(value, tuple) and value[0] == "object"):
            raise SyntaxError(f"catalog.zel:{line}: class {name} is not an object")
        classes.append((name, read_object(value[1], name), line))
    return classes


# ------------------------------------------------------ the catalogue itself

def class_titles():
    """Class constant -> class word from errors.h, class constant -> title
    from errors::class_title."""
    with open(os.path.join(ROOT, "runtime", "errors.h"), encoding="utf-8") as f:
        header = f.read()
    enum = re.search(r"enum ErrClass : int \{(.*?)\};", header, re.S).group(1)
    constants = re.findall(r"ERR_\w+", enum)
    words = {c: c[4:].lower() for c in constants}
    with open(os.path.join(ROOT, "runtime", "errors.cpp"), encoding="utf-8") as f:
        source = f.read()
    body = re.search(r"const char\* class_title\(ErrClass cls\) \{(.*?)\n\}", source, re.S).group(1)
    titles = {words[c]: t for c, t in re.findall(r'case (ERR_\w+): return "([^"]*)";', body)}
    return constants, words, titles


def check_template(cls, name, value, line):
    where = f"catalog.zel:{line}: {cls}/{name}"
    if is_word(value, "string"):
        return
    if not isinstance(value, list) or not value:
        fail(f"{where}: template is neither a string nor a non-empty block: {value!r}")
        return
    for v in value:
        if is_word(v, "string"):
            continue
        if is_word(v, "getword") and v[1] in ARG_WORDS:
            continue
        fail(f"{where}: template holds {v!r}; only strings and :arg1 :arg2 :arg3")


def check_catalog(classes, constants, titles):
    names = [n for n, _, _ in classes]
    if names != CLASSES:
        fail(f"classes are {names}, expected {CLASSES}")
    if [w[4:].lower() for w in constants] != CLASSES:
        fail(f"ErrClass in errors.h is {constants}, expected the classes {CLASSES}")
    ids = {}
    for number, (cls, fields, line) in enumerate(classes):
        heads = [(n, v) for n, v, _ in fields[:2]]
        if len(heads) < 2 or heads[0][0] != "code" or heads[1][0] != "type":
            fail(f"catalog.zel:{line}: {cls} does not begin with code and type")
            continue
        code, title = heads[0][1], heads[1][1]
        if not (is_word(code, "integer") and int(code[1]) == number * 100):
            fail(f"catalog.zel:{line}: {cls} code is {code!r}, expected {number * 100}")
        if not is_word(title, "string"):
            fail(f"catalog.zel:{line}: {cls} type is not a string: {title!r}")
        elif cls in titles and title[1][1:-1] != titles[cls]:
            fail(f"catalog.zel:{line}: {cls} title {title[1]} differs from the "
                 f"runtime's \"{titles[cls]}\"")
        seen = {}
        for position, (name, value, fline) in enumerate(fields[2:]):
            if name in ("code", "type"):
                fail(f"catalog.zel:{fline}: {cls} has {name} among its ids")
            if name in seen:
                fail(f"catalog.zel:{fline}: {cls}/{name} also at line {seen[name]}")
                continue
            seen[name] = fline
            check_template(cls, name, value, fline)
            ids[(cls, name)] = number * 100 + position
        if len(fields) - 2 > 100:
            fail(f"{cls} has {len(fields) - 2} ids; codes allow 100")
    for cls, name, code in FIXED_CODES:
        got = ids.get((cls, name))
        if got != code:
            fail(f"{cls}/{name} has code {got}, expected {code}")
    return ids


# ------------------------------------------------------ the raising sites

def strip_comments(text):
    """C++ text with comments blanked (newlines kept), strings left alone."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(text, start):
    """The top-level arguments of the call whose "(" is at `start`."""
    args, depth, cur, i = [], 0, [], start + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append("".join(cur).strip())
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return args


def source_files():
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".inc", ".zel")):
                    yield os.path.join(folder, name)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# A raising call: the class constant is its first argument, the id its second.
RAISING = re.compile(r"\b(?:fire|errors::print|errors::build|print|build)\s*\(")
FUNCTION_HEAD = re.compile(r"(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?\{")
CAUSE_ERROR = re.compile(r"\bcause-error\s+'([\w-]+)\s+'([\w-]+)")


def raising_sites(words):
    """[(class, id, file:line)], and the sites whose id the scanner could not
    follow. An id that is a parameter of the enclosing function makes that
    function a helper; the string literals its callers pass there are ids."""
    sites, unresolved, helpers = [], [], {}
    texts = {}
    for path in source_files():
        with open(path, encoding="utf-8") as f:
            raw = f.read()
        rel = os.path.relpath(path, ROOT)
        if path.endswith(".zel"):
            for m in CAUSE_ERROR.finditer(raw):
                sites.append((m.group(1), m.group(2), f"{rel}:{line_of(raw, m.start())}"))
            continue
        text = strip_comments(raw)
        texts[rel] = text
        for m in RAISING.finditer(text):
            args = split_args(text, m.end() - 1)
            where = f"{rel}:{line_of(text, m.start())}"
            at = next((k for k, a in enumerate(args) if a in words), None)
            if at is None or at + 1 >= len(args):
                # fire itself must always name its class with a constant.
                if m.group().startswith("fire") and not args[0].startswith("ErrClass"):
                    unresolved.append(f"{where}: class {args[0]!r}")
                continue
            cls, id_arg = words[args[at]], args[at + 1]
            literals = re.findall(r'"([^"]*)"', id_arg)
            if literals:
                sites.extend((cls, lit, where) for lit in literals)
                continue
            # The id is a name: find it among the enclosing function's parameters.
            heads = [h for h in FUNCTION_HEAD.finditer(text, 0, m.start())
                     if h.group(1) not in ("if", "for", "while", "switch", "catch")]
            param_index = None
            if heads and re.fullmatch(r"\w+", id_arg):
                head = heads[-1]
                params = [p.strip() for p in head.group(2).split(",")]
                for k, p in enumerate(params):
                    if re.fullmatch(r"const char\s*\*\s*" + id_arg, p):
                        param_index = k
                if param_index is not None:
                    helpers.setdefault(head.group(1), set()).add((cls, param_index))
            if param_index is None:
                unresolved.append(f"{where}: id {id_arg!r}")
    for helper, uses in helpers.items():
        call = re.compile(r"\b" + helper + r"\s*\(")
        for rel, text in texts.items():
            for m in call.finditer(text):
                args = split_args(text, m.end() - 1)
                where = f"{rel}:{line_of(text, m.start())}"
                for cls, k in sorted(uses):
                    if k >= len(args) or re.match(r"const char\s*\*", args[k]):
                        continue  # the definition itself
                    lit = re.fullmatch(r'"([^"]*)"', args[k])
                    if lit:
                        sites.append((cls, lit.group(1), where))
                    else:
                        unresolved.append(f"{where}: {helper} passes {args[k]!r}")
    return sites, unresolved


def main():
    try:
        text, values = catalog_values()
        classes = load_catalog(values)
    except SyntaxError as e:
        print(f"FAIL {e}")
        return 1
    check_lexer_agrees(sys.argv[1], text, values)
    constants, words, titles = class_titles()
    ids = check_catalog(classes, constants, titles)

    sites, unresolved = raising_sites(words)
    for u in unresolved:
        fail(f"raising site the scanner cannot follow: {u}")
    missing = sorted({(c, i, w) for c, i, w in sites if (c, i) not in ids})
    for cls, name, where in missing:
        fail(f"missing from the catalogue: ({cls}, {name}) raised at {where}")
    # The scanner must see the sites it is meant to: a few known ones.
    found = {(c, i) for c, i, _ in sites}
    for known in [("script", "no-value"), ("math", "zero-divide"), ("syntax", "missing"),
                  ("syntax", "bad-char"), ("throw", "continue"), ("script", "not-in-context"),
                  ("internal", "no-memory")]:
        if known not in found:
            fail(f"the scanner found no site raising {known}")

    total = sum(len(f) - 2 for _, f, _ in classes)
    print(f"{len(classes)} classes, {total} ids, {len(sites)} raising sites "
          f"({len(found)} distinct ids)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
