"""read and write of http:// URLs against a server of the test's own on
127.0.0.1: the methods, headers sent and received (the default ones only
without a header block), status codes, redirects, a binary body, lines,
the info block, a refused connection, a server too slow for the timeout
(shortened through ZEL_HTTP_TIMEOUT) and one that drips a byte now and
then past the whole request's deadline (ZEL_HTTP_DEADLINE), replies that
are no HTTP, cut by a reset or flooded with headers, and an https server
whose certificate nobody signed, which is refused. A request that fails
says why as no-connect's second argument."""
import http.server
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        sent = self.rfile.read(length) if length else b""
        path = self.path
        if path == "/echo":
            # The method, the body, then the request headers the test looks at.
            seen = [f"{n}={self.headers.get(n)}" for n in ("Content-Type", "Accept-Charset", "User-Agent", "X-Num")]
            text = f"{self.command} {sent.decode()} {' '.join(seen)}"
            self.send(200, text.encode(), [("X-Method", self.command)])
        elif path.startswith("/path/"):
            self.send(200, path.encode())
        elif path.startswith("/status/"):
            code = int(path[8:])
            self.send(code, f"status {code}".encode())
        elif path == "/hop":
            self.send(302, b"", [("Location", "/hop2")])
        elif path == "/hop2":
            self.send(301, b"", [("Location", f"http://127.0.0.1:{self.server.server_port}/echo")])
        elif path == "/to-file":
            self.send(302, b"", [("Location", "file:///etc/passwd")])
        elif path == "/binary":
            self.send(200, bytes(range(256)), [("Content-Type", "application/octet-stream")])
        elif path == "/lines":
            self.send(200, "one\r\ntwo\nthr\u00e9e\n".encode())
        elif path == "/many":
            self.send(200, b"ok", [("Set-Cookie", "a=1"), ("X-Once", "solo"), ("set-cookie", "b=2"),
                                 ("X-Latin", "caf\u00e9")])
        elif path == "/slow":
            time.sleep(4)
            self.send(200, b"late")
        elif path == "/drip":
            # A byte every 0.3 s: never silent for the timeout, for ever.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.3)
            except OSError:
                pass
        elif path == "/garbage":
            self.wfile.write(b"HELLO THERE\r\n\r\n")
            self.close_connection = True
        elif path == "/reset":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif path == "/flood":
            self.send(200, b"ok", [(f"X-Pad-{i}", "p" * 1000) for i in range(400)])
        else:
            self.send(404, b"none here")

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = answer

    def __getattr__(self, name):
        # Any other method word reaches the same answer.
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up (the timeout, a refused certificate) is expected


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unsigned_https(tmp):
    """An https server with a certificate of its own making, or None when
    there is no openssl to make one."""
    if not shutil.which("openssl"):
        print("no openssl: the https case is skipped")
        return None
    key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_port}"
    dead = refused_port()
    os.environ["ZEL_HTTP_TIMEOUT"] = "1"
    os.environ["ZEL_HTTP_DEADLINE"] = "2"
    defaults = ("Content-Type=application/x-www-form-urlencoded Accept-Charset=UTF-8 "
                "User-Agent=Mozilla/5.0 (Windows NT 6.1; Win64; x64) X-Num=None")
    bare = "Content-Type=None Accept-Charset=None User-Agent=None X-Num=None"
    prelude = [
        f"u: {base}/echo",
        "err: func [code] [e: try code either error? e [e/id] ['no-error]]",
        "why: func [code] [e: try code either error? e [reduce [e/id e/arg2]] ['no-error]]",
        f"bin: read/binary {base}/binary",
        f"info: read/info {base}/many",
        "h: write/info u [head]",
        f"t0: now/precise slow: err [read {base}/slow] t1: now/precise",
        f"drip: why [read {base}/drip] t2: now/precise",
    ]
    cases = [
        # Methods, with the default headers only when no header block is given.
        ("read u", f"GET  {defaults}"),
        ('write u "a=1"', f"POST a=1 {defaults}"),
        ("write u [put [] \"data\"]", f"PUT data {bare}"),
        ("write u [delete]", f"DELETE  {defaults}"),
        ("write u [patch [X-Num: 7] #{6869}]", "PATCH hi Content-Type=None Accept-Charset=None User-Agent=None X-Num=7"),
        ("write u [propfind [\"X-Num\" 1.5]]", f"PROPFIND  {bare.replace('X-Num=None', 'X-Num=1.5')}"),
        ("write u []", f"GET  {defaults}"),
        ("h/1", "200"),
        ("h/2/x-method", "HEAD"),
        ("mold h/3", '""'),
        # The url goes out percent-encoded as it molds.
        (f"read {base}/path/a%20b/%C3%A9?q=1&r", "/path/a%20b/%C3%A9?q=1&r"),
        # Status codes do not fail the request; info gives them.
        (f"read {base}/status/404", "status 404"),
        (f"pick read/info {base}/status/500 1", "500"),
        (f"pick read/info {base}/status/204 1", "204"),
        # Redirects are followed, to http only.
        (f"read {base}/hop", f"GET  {defaults}"),
        (f"err [read {base}/to-file]", "no-connect"),
        # Binary and lines.
        ("length? bin", "256"),
        ("copy/part skip bin 250 6", "#{FAFBFCFDFEFF}"),
        ("bin/1", "0"),
        (f"mold read/lines {base}/lines", '["one" "two" "thrée"]'),
        # Response headers: a map, a repeated name gathers its values.
        ("type? info/2", "map"),
        ("mold info/2/set-cookie", '["a=1" "b=2"]'),
        ("info/2/x-once", "solo"),
        ("info/2/x-latin", "caf\u00e9"),
        ("info/3", "ok"),
        # Errors.
        (f"err [read http://127.0.0.1:{refused_port()}/]", "no-connect"),
        ("slow", "no-connect"),
        ("(difference t1 t0) < 0:00:03", "true"),
        # Bytes now and then keep the timeout away, not the deadline.
        ("mold drip", '[no-connect "timed out"]'),
        ("(difference t2 t1) < 0:00:05", "true"),
        # The reason of a failure is the error's second argument.
        (f"mold why [read http://127.0.0.1:{dead}/]", '[no-connect "connection refused"]'),
        (f"mold why [read {base}/to-file]", '[no-connect "redirect refused"]'),
        (f"mold why [read {base}/garbage]", '[no-connect "malformed reply"]'),
        (f"mold why [read {base}/reset]", '[no-connect "connection reset"]'),
        (f"mold why [read {base}/flood]", '[no-connect "too many headers"]'),
        ("mold why [write u [get [X-Bad \"a^/b\"]]]", '[no-connect "line break in a header"]'),
        # The report shows the reason after the url.
        (f"(f: form try [read http://127.0.0.1:{dead}/] copy/part f find f #\"^/\")",
         f'*** Access Error: cannot connect: http://127.0.0.1:{dead}/ "connection refused"'),
        ("err [write u [\"get\"]]", "invalid-arg"),
        ("err [write u [post \"body\"]]", "invalid-arg"),
        ("err [write u [post [X-Num:]]]", "invalid-arg"),
        ("err [write u 12]", "invalid-arg"),
        ("err [write u [post [] 12]]", "invalid-arg"),
        ("err [write u [get [X-Bad \"a^/b\"]]]", "no-connect"),
        ("err [read/part u 2]", "not-done"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        secure = unsigned_https(tmp)
        if secure:
            cases.append((f"err [read https://127.0.0.1:{secure.server_port}/echo]", "no-connect"))
        check_lines(ZEL, cases, prelude)


main()
