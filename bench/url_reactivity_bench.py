#!/usr/bin/env python3
"""The URL parser and the reactive propagation against Python on the same
work, in the same run:

1. decode-url of 100k varied URLs beside urllib.parse.urlsplit;
2. one change propagating through a chain of 10 reactors (each reaction
   sets the next reactor's field from the one before), 100k times, beside
   the direct Python port of the relation table and queue in
   reactivity_model.py.

Each Zel case is timed inside one script with the clock (now/precise), the
best of --runs; the inputs are built before the clock starts. Aim: within
3x of Python on each.
"""
import os
import random
import sys
import tempfile
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reactivity_model import Reactor  # noqa: E402
from timing import ZEL_TIMED, best, check_results, print_ratios, zel_bench_args, zel_timings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

URLS = 100_000
CHANGES = 100_000
CHAIN = 10

ZEL_SCRIPT = """Zel []
runs: {runs}
{timed}urls: load %{urls}
r: timed "decode-url" [] [n: 0 foreach u urls [if decode-url u [n: n + 1]] n]
print r
; r1 .. r10, each reaction reading one and setting the next.
name: func [i] [to word! rejoin ["r" i]]
repeat i {chain} [set name i reactor [v: 0]]
repeat i {chain} - 1 [
    react/later reduce [to set-path! reduce [name i + 1 'v] to path! reduce [name i 'v] '+ 1]
]
r: timed "reactor-chain" [] [repeat n {changes} [r1/v: n] get in get name {chain} 'v]
print r
"""


def make_urls(rng, n):
    hosts = ["example.com", "www.ietf.org", "192.0.2.16", "[2001:db8::7]", "a.b-c.d", "localhost"]
    words = ["index.html", "rfc", "a%20b", "docs", "img.png", "x", "~user", "caf%C3%A9"]
    urls = []
    for _ in range(n):
        kind = rng.randrange(4)
        if kind == 3:
            urls.append(rng.choice(["mailto:joe@example.com", "urn:isbn:0451450523", "tel:+1-816-555-1212",
                                    "news:comp.lang.misc"]))
            continue
        url = rng.choice(["http", "https", "ftp", "s3+x"]) + "://"
        if rng.random() < 0.2:
            url += "user:pw@"
        url += rng.choice(hosts)
        if rng.random() < 0.3:
            url += ":" + str(rng.randint(1, 65535))
        url += "".join("/" + rng.choice(words) for _ in range(rng.randint(0, 4)))
        if rng.random() < 0.4:
            url += "?q=" + rng.choice(words) + "&n=" + str(rng.randint(0, 999))
        if rng.random() < 0.2:
            url += "#" + rng.choice(words)
        urls.append(url)
    return urls


def run_zel(zel, runs, urls):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("[" + "\n".join('"' + u + '"' for u in urls) + "]\n")
        url_file = f.name
    source = ZEL_SCRIPT.format(runs=runs, timed=ZEL_TIMED, urls=url_file, chain=CHAIN, changes=CHANGES)
    try:
        return zel_timings(zel, source, 2)
    finally:
        os.unlink(url_file)


def python_chain():
    chain = [Reactor() for _ in range(CHAIN)]
    for r in chain:
        object.__setattr__(r, "v", 0)
    from reactivity_model import SYSTEM
    SYSTEM.relations.clear()
    for i in range(CHAIN - 1):
        src, dst = chain[i], chain[i + 1]
        SYSTEM.add_relation(src, "v", (lambda s=src, d=dst: setattr(d, "v", s.v + 1)), None)
    head = chain[0]

    def run():
        for n in range(1, CHANGES + 1):
            head.v = n
        return chain[-1].v
    return run


def main():
    args = zel_bench_args(__doc__)

    urls = make_urls(random.Random(1), URLS)
    chain = python_chain()
    py = {
        "decode-url": (best(lambda: [urlsplit(u) for u in urls], args.runs), str(len(urls))),
        "reactor-chain": (best(chain, args.runs), str(chain())),
    }
    zel, results = run_zel(args.zel, args.runs, urls)
    check_results(py, results)

    print(f"url parser and reactivity: {URLS} urls, {CHANGES} changes through {CHAIN} reactors; best of {args.runs}")
    print_ratios(py, zel, 3)


if __name__ == "__main__":
    main()
