"""checksum against outside oracles: CRC-32 and Adler-32 against Python's
zlib, MD5 and the SHA family against hashlib, HMAC against Python's hmac,
and the Internet checksum against a direct RFC 1071 sum, over random binary
data, texts with non-ASCII code points, empty data and keys around the
block size (64 and 128 bytes). Set ZEL_CHECKSUM_SEED to repeat a run."""
import hashlib
import hmac
import os
import random
import sys
import tempfile
import zlib

from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_CHECKSUM_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
DIGESTS = ["md5", "sha1", "sha256", "sha384", "sha512"]


def signed32(v):
    return v - (1 << 32) if v >= 1 << 31 else v


def tcp(data):
    s = 0
    for i in range(0, len(data) - 1, 2):
        s += (data[i] << 8) | data[i + 1]
    if len(data) % 2:
        s += data[-1] << 8
    while s >> 16:
        s = (s >> 16) + (s & 0xFFFF)
    return ~s & 0xFFFF


def zel_binary(b):
    return "#{" + b.hex().upper() + "}"


def zel_string(t):
    return "{" + t.replace("^", "^^").replace("{", "^{").replace("}", "^}") + "}"


def main():
    cases = []  # (zel expression, expected text)
    datas = [b"", b"a", b"abc", bytes(range(256))]
    datas += [rng.randbytes(rng.choice([1, 2, 3, 63, 64, 65, 127, 128, 129, 1000, 5553, 70000])) for _ in range(12)]
    texts = ["", "abc", "héllo wörld", "日本語のテキスト", "emoji \U0001F600 here", "x" * 3000]
    for d in datas:
        src = zel_binary(d)
        cases.append((f"checksum {src} 'crc32", str(signed32(zlib.crc32(d)))))
        cases.append((f"checksum {src} 'adler32", str(signed32(zlib.adler32(d)))))
        cases.append((f"checksum {src} 'tcp", str(tcp(d))))
        for m in DIGESTS:
            cases.append((f"hex checksum {src} '{m}", hashlib.new(m, d).hexdigest().upper()))
    for t in texts:
        d = t.encode()
        src = zel_string(t)
        cases.append((f"checksum {src} 'crc32", str(signed32(zlib.crc32(d)))))
        for m in DIGESTS:
            cases.append((f"hex checksum {src} '{m}", hashlib.new(m, d).hexdigest().upper()))
    for _ in range(10):
        d = rng.randbytes(rng.randrange(0, 300))
        for m in DIGESTS:
            block = 128 if m in ("sha384", "sha512") else 64
            k = rng.randbytes(rng.choice([0, 1, block - 1, block, block + 1, 300]))
            want = hmac.new(k, d, m).hexdigest().upper()
            cases.append((f"hex checksum/with {zel_binary(d)} '{m} {zel_binary(k)}", want))
    key = "clé"
    cases.append((f"hex checksum/with {zel_string('données')} 'sha256 {zel_string(key)}",
                  hmac.new(key.encode(), "données".encode(), "sha256").hexdigest().upper()))

    # A file! is read whole.
    blob = rng.randbytes(100000)
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        f.write(blob)
        blob_path = f.name
    cases.append((f"hex checksum %{blob_path} 'sha256", hashlib.sha256(blob).hexdigest().upper()))
    cases.append((f"checksum %{blob_path} 'crc32", str(signed32(zlib.crc32(blob)))))

    try:
        check_lines(ZEL, cases, prelude=['hex: func [b] [s: copy "" foreach x b [append s to-hex/size x 2] s]'],
                    note=f" (seed {SEED})")
    finally:
        os.unlink(blob_path)


main()
