"""load of an http:// URL against a server of the test's own: the codec
whose MIME type the Content-Type header names decodes the body (JSON, CSV,
with parameters after the type and in any case); any other type is loaded
as code; a status other than 200 gives none; a body the codec refuses is
an error raised, not data. A layout's backdrop given as a URL is loaded
the same way: a PNG body becomes the window's image."""
import http.server
import os
import sys
import threading

from PIL import Image

from image_samples import saved
from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")



BODIES = {
    "/doc": (b'{"a": [1, 2.5, "\\u00e9"]}', "application/json"),
    "/doc-charset": (b"[true, null]", "Application/JSON; charset=utf-8"),
    "/table": (b"x,y\r\n1,2\r\n", "text/csv"),
    "/code": (b"1 [a b]", "text/plain"),
    "/no-type": (b"3", None),
    "/bad": (b"[1,", "application/json"),
    "/red.png": (saved(Image.new("RGB", (3, 2), (255, 0, 0)), "PNG"), "image/png"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        body, ctype = BODIES.get(self.path, (b"missing", "text/plain"))
        self.send_response(200 if self.path in BODIES else 404)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = f"http://127.0.0.1:{server.server_port}"

check_lines(ZEL, [
    (f"mold/flat load {base}/doc", '#[a: [1 2.5 "é"]]'),
    (f"mold load {base}/doc-charset", "[true none]"),
    (f"mold load {base}/table", '[["x" "y"] ["1" "2"]]'),
    (f"mold load {base}/code", "[1 [a b]]"),
    (f"mold load {base}/no-type", "3"),
    (f"mold load {base}/missing", "none"),
    (f"get in try [load {base}/bad] 'arg1", 'Invalid JSON string. Line: 1 Index: 3 Column: 2 Near: ","'),
    (f"mold load/as {base}/table 'csv", '[["x" "y"] ["1" "2"]]'),
    (f"mold get in layout [backdrop {base}/red.png] 'image", "make image! [3x2 #{FF0000FF0000FF0000FF0000FF0000FF0000}]"),
])
