"""decode-url against Python's urllib.parse.urlsplit and unquote, component
by component: RFC 3986's own examples (its section 1.1.2), a table of edge
cases, and random URLs of the RFC's generic syntax, which must also come
back unchanged through encode-url (no percent-encoding in them, no dot
segments, which a path split into folder and target does not keep, and no
port with leading zeros, since the port is a number); and random text,
which decode-url answers with an object or none, raising nothing.
Set ZEL_URL_SEED to repeat a run; the seed is printed."""
import os
import random
import sys
from urllib.parse import unquote, urlsplit

from check_support import check, finish
from zel_script import run_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_URL_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
print(f"seed {SEED}")
# Under collector stress, every 50th safe point collects: the parser's many
# small rules take a great many safe points, and the run stays affordable.
if os.environ.get("ZEL_GC_STRESS"):
    os.environ["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 50))

RFC_EXAMPLES = [
    "ftp://ftp.is.co.za/rfc/rfc1808.txt",
    "http://www.ietf.org/rfc/rfc2396.txt",
    "ldap://[2001:db8::7]/c=GB?objectClass?one",
    "mailto:John.Doe@example.com",
    "news:comp.infosystems.www.servers.unix",
    "tel:+1-816-555-1212",
    "telnet://192.0.2.16:80/",
    "urn:oasis:names:specification:docbook:xml:4.1.2",
]

EDGE_CASES = [
    "http://user:pass:word@host/",
    "ftp://:@host/",
    "http://[::1]/",
    "http://[::1]:8080/x",
    "http://h:65535/",
    "http://h:99999/",
    "http://h:00080/",
    "http://h",
    "http://h?q",
    "http://h#f",
    "http://h/p?a/b?c=d",
    "http://h/p?a/b#f/g?h",
    "http://h/p#f/g?h",
    "http://h/a%20b/%C3%A9.txt?x=%26y%3D1&z=%2F",
    "http://h/%7Euser/?q=%3F#%23",
    "file:///etc/hosts",
    "file:/etc/hosts",
    "s3+x.y-z://bucket/key",
    "x:",
    "x:/",
    "x://h//a//b/",
]

# Where RFC 3986 and the parser's rules part, the parser's answer is its own
# and urlsplit is not asked: a port of more than five digits is no port
# (the RFC allows any number), and "%5B::1%5D" is an IP literal.
OWN_ANSWERS = {
    "http://h:123456/": None,
    "http://%5B::1%5D/": ["http", "", "[::1]", "", "/", "", ""],
}


def expected(url):
    """The seven components as decode-url gives them, from urlsplit: its
    netloc split into user-info, host and port by RFC 3986's rules, each
    percent-decoded; absent as empty text."""
    s = urlsplit(url)
    user, host, port = "", "", ""
    if s.netloc or url.startswith(s.scheme + "://"):
        userinfo, at, hostport = s.netloc.rpartition("@")
        user = userinfo if at else ""
        if hostport.startswith("["):
            end = hostport.index("]") + 1
            host, port = hostport[:end], hostport[end + 1:]
        else:
            host, _, port = hostport.partition(":")
    return [s.scheme, unquote(user), unquote(host), str(int(port)) if port else "", unquote(s.path),
            unquote(s.query), unquote(s.fragment)]


def zel_string(s):
    return '"' + s + '"'


# Each case prints its seven components on one line, tab-separated (none as
# empty text; the path as its folder and target joined, %./ as no folder),
# then encode-url's text.
PRELUDE = [
    "text: func [v] [either v [form v] [copy {}]]",
    "show: func [u /local o] [",
    "    either o: decode-url u [",
    "        print rejoin [text o/scheme tab text o/user-info tab text o/host tab text o/port tab",
    "            either o/path = %./ [{}] [text o/path] text o/target tab text o/query tab text o/fragment]",
    "        print form encode-url o",
    "    ] [print {none} print {none}]",
    "]",
]


def run(urls):
    out = run_lines(ZEL, PRELUDE + [f"show {zel_string(u)}" for u in urls])
    return [(out[2 * i].split("\t"), out[2 * i + 1]) for i in range(len(urls))]


fixed = RFC_EXAMPLES + EDGE_CASES + list(OWN_ANSWERS)
for url, (got, rebuilt) in zip(fixed, run(fixed)):
    want = OWN_ANSWERS[url] if url in OWN_ANSWERS else expected(url)
    if want is None:
        check(url, got == ["none"], f"got {got}")
        continue
    check(url, got == want, f"got {got}, want {want}")
    if "%" not in url:
        # The port is a number: its leading zeros are not kept.
        want_text = url.replace(":00080", ":80")
        check(f"{url} rebuilt", rebuilt == want_text, f"got {rebuilt!r}")

ALPHA = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"
UNRESERVED = ALPHA + DIGITS + "-._~"
SUB_DELIMS = "!$&'()*+,;="
PCHAR = UNRESERVED + SUB_DELIMS + ":@"


def chars(alphabet, lo, hi):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


def segment(nonempty=False):
    while True:
        s = chars(PCHAR, 1 if nonempty else 0, 6)
        if s not in (".", ".."):
            return s


def random_url():
    scheme = rng.choice(ALPHA.lower()) + chars(ALPHA.lower() + DIGITS + "+-.", 0, 5)
    url = scheme + ":"
    if rng.random() < 0.7:
        url += "//"
        if rng.random() < 0.3:
            url += chars(UNRESERVED + SUB_DELIMS + ":", 0, 6) + "@"
        url += rng.choice(["[::1]", "[2001:db8::7]", chars(UNRESERVED + SUB_DELIMS, 0, 10)])
        if rng.random() < 0.3:
            url += ":" + str(rng.choice([0, rng.randint(1, 99999)]))
        url += "".join("/" + segment() for _ in range(rng.randint(0, 3)))
    else:
        kind = rng.choice(["absolute", "rootless", "empty"])
        if kind == "absolute":
            url += "/"
            if rng.random() < 0.7:
                url += segment(True) + "".join("/" + segment() for _ in range(rng.randint(0, 3)))
        elif kind == "rootless":
            url += segment(True) + "".join("/" + segment() for _ in range(rng.randint(0, 3)))
    if rng.random() < 0.4:
        url += "?" + chars(PCHAR + "/?", 0, 8)
    if rng.random() < 0.3:
        url += "#" + chars(PCHAR + "/?", 0, 8)
    return url


randoms = [random_url() for _ in range(400)]
for url, (got, rebuilt) in zip(randoms, run(randoms)):
    check(f"round trip {url}", rebuilt == url, f"got {rebuilt!r}")
    want = expected(url)
    check(f"components {url}", got == want, f"got {got}, want {want}")

# Bad input: any text, as a string or a url!, answers an object or none and
# raises nothing.
JUNK = ALPHA[:6] + DIGITS[:4] + ":/?#[]@%!$&'()*+,;=-._~ é5BD"
junk = [chars(JUNK, 0, 14) for _ in range(300)] + [rng.choice(["h", "ftp", "x"]) + ":" + chars(JUNK, 0, 12)
                                                   for _ in range(300)]
answers = run_lines(ZEL, ["kind: func [v] [case [error? :v ['error] object? :v ['object] none? :v ['none]]]"] +
                    [f"print [kind try [decode-url {zel_string(t)}] kind try [decode-url to url! {zel_string(t)}]]"
                     for t in junk])
for t, answer in zip(junk, answers):
    check(f"bad input {t!r}", answer in ("object object", "none none", "object none", "none object"), answer)

finish()
