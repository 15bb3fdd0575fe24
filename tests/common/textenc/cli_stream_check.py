#!/usr/bin/env python3
"""`wap base64|qp` read their input a piece at a time: the same bytes, messages
and exit statuses wherever the pieces end (WAP_TEXTENC_PIECE makes them as
small as one byte), offsets counted from the start of the whole input, and a
peak memory that does not grow with the input.

Usage: cli_stream_check.py WAP_BINARY
"""
import base64
import os
import quopri
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from pipe_memory import peak_memory  # noqa: E402

WAP = sys.argv[1]
COREUTILS = shutil.which("base64")
PIECE = 65536
failures = []
count = 0


def wap(args, data=b"", piece=None):
    env = dict(os.environ)
    if piece:
        env["WAP_TEXTENC_PIECE"] = str(piece)
    r = subprocess.run([WAP] + args, input=data, capture_output=True, env=env)
    return r.returncode, r.stdout, r.stderr


def check(name, ok, detail=""):
    global count
    count += 1
    if not ok:
        failures.append("%s %s" % (name, detail))


def qp_encode(data):
    """The library's quoted-printable: "=" CR LF before a character that would
    take a line past 75 characters, counted from the last soft line break
    (hard line breaks count as characters)."""
    out, column = bytearray(), 0
    for c in data:
        copied = (33 <= c <= 126 and c != 0x3D) or c in b" \t\r\n"
        width = 1 if copied else 3
        if column + width > 75:
            out += b"=\r\n"
            column = 0
        out += bytes([c]) if copied else b"=%02X" % c
        column += width
    return bytes(out)


def coreutils(args, data):
    r = subprocess.run([COREUTILS] + args, input=data, capture_output=True)
    return r.returncode, r.stdout


# Pieces of 1 to 7 bytes put a boundary inside every group of four symbols,
# every "=XX" and "=" CR LF, and between the two '=' of a padded group; each
# text gives what it gives in one piece, which for base64 is coreutils' output.
SMALL = (1, 2, 3, 4, 5, 7)
rng = random.Random(17)
base64_texts = [
    b"YWJj", b"YW\nJj\n", b"YWJj\r\nYQ==\r\n", b"Y\nW\nJ\nj\n", b"YQ=\n=", b"YQ=\r\n=\n", b"YQ==YQ==", b"YWI=YQ==\n",
    base64.encodebytes(bytes(range(256))),
    # refused: after the padding, outside the alphabet, cut short, padding misplaced
    b"YQ==x", b"YQ=\nx", b"YQ=\n\n", b"YQ===", b"YW Jj", b"YWJjYW", b"YWJ\n", b"Y===", b"YWJj\r\nY=Jj", b"YQ==YQ==x",
]
for text in base64_texts:
    whole = wap(["base64", "-d"], text)
    if COREUTILS and b"\r" not in text:  # coreutils refuses CR
        theirs = coreutils(["-d"], text)
        check("base64 -d %r as coreutils" % text, whole[1] == theirs[1] and (whole[0] == 0) == (theirs[0] == 0),
              (whole, theirs))
    for piece in SMALL:
        check("base64 -d %r in pieces of %d" % (text, piece), wap(["base64", "-d"], text, piece) == whole)

for n in (0, 1, 2, 3, 4, 5, 57, 58, 100):
    data = bytes(rng.randrange(256) for _ in range(n))
    for args in ([], ["-w", "0"], ["-w", "1"], ["-w", "5"], ["--crlf"], ["-w", "3", "--crlf"]):
        crlf = "--crlf" in args
        want = coreutils([a for a in args if a != "--crlf"], data)[1] if COREUTILS else wap(["base64"] + args, data)[1]
        if crlf:
            want = want.replace(b"\n", b"\r\n")
        for piece in SMALL + (None,):
            got = wap(["base64"] + args, data, piece)
            check("base64 %s of %d bytes in pieces of %s" % (args, n, piece), got == (0, want, b""), (got, want))

qp_texts = [b"a=\nb", b"a=\r\nb", b"caf=E9=\n", b"=41=\n=42", b"a=\n=\nb", b"=3D=3d\r\n", b"x=", b"x=\n",
            b"tail \t\r\nnext", b"=\n=\n=\n=41=\n=\n=", b"x=4", b"=\r", b"=ZZ", b"ab=4G", b"a=\n=\r\n=G1",
            b"=\n=\nx=\r\r", b"=\n=\n=\n=4G"]
for text in qp_texts:
    whole = wap(["qp", "decode"], text)
    if whole[0] == 0:  # an "=" cut by the end ends the text, which quopri keeps
        want = text[:-2] if text in (b"x=4", b"=\r") else quopri.decodestring(text)
        check("qp decode %r as quopri" % text, whole[1] == want, whole)
    else:  # refused: what comes before the bad escape is written
        at = int(whole[2].split(b"offset ")[1])
        check("qp decode %r before offset %d" % (text, at), whole[1] == wap(["qp", "decode"], text[:at])[1], whole)
    for piece in SMALL:
        check("qp decode %r in pieces of %d" % (text, piece), wap(["qp", "decode"], text, piece) == whole)

# Encoding: lines of up to 76 across pieces, trailing white space before a
# line end, CR LF in the input; longer than the 8192 bytes of one encoder call.
for n in (1, 75, 76, 77, 300, 20000):
    data = bytes(rng.choice([rng.randrange(256), 10, 13, 32, 9, 0x3D, 0x41]) for _ in range(n))
    want = qp_encode(data)
    for piece in (1, 2, 3, 7, 8191, None):
        got = wap(["qp", "encode"], data, piece)
        check("qp encode %d bytes in pieces of %s" % (n, piece), got == (0, want, b""), got[1][:80])

# At the real piece size: inputs around 64 KB from a file and a pipe, and the
# sequences that span pieces put at the boundary, offsets from the start.
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "in")

    def both(args, data):
        with open(path, "wb") as f:
            f.write(data)
        return wap(args + [path]), wap(args, data)

    for n in (PIECE - 1, PIECE, PIECE + 1, 3 * PIECE + 2):
        data = bytes(rng.randrange(256) for _ in range(n))
        want = coreutils([], data)[1] if COREUTILS else base64.encodebytes(data)
        for name, got in zip(("file", "pipe"), both(["base64"], data)):
            check("base64 of %d bytes from a %s" % (n, name), got == (0, want, b""))
        for name, got in zip(("file", "pipe"), both(["base64", "-d"], want)):
            check("base64 -d of %d bytes from a %s" % (n, name), got == (0, data, b""))
        for name, got in zip(("file", "pipe"), both(["qp", "encode"], data)):
            check("qp encode of %d bytes from a %s" % (n, name), got == (0, qp_encode(data), b""))
        text = data.replace(b"\r", b"")  # quopri writes CR LF in binary data as a line break
        for name, got in zip(("file", "pipe"), both(["qp", "decode"], quopri.encodestring(text))):
            check("qp decode of %d bytes from a %s" % (n, name), got == (0, text, b""))

    def expect(name, got, out, error):
        ok = got == (0, out, b"") if error is None else got[:2] == (2, out) and error.encode() in got[2]
        check(name, ok, got[2])

    for k in range(6):  # the piece ends k bytes before the sequence ... 5 bytes into it
        lead = b"QUJD" * ((PIECE - k) // 4) + b"\n" * ((PIECE - k) % 4)
        at = len(lead)
        for tail, out, error in [(b"YQ=\n=YWJj\n", b"aabc", None), (b"YW\r\nJj", b"abc", None),
                                 (b"YQ==\n*", b"a", "offset %d: not a base64 symbol" % (at + 5)),
                                 (b"YW\nJ\n", b"ab", "offset %d: a group of four cut short" % at),
                                 (b"YQ=\nx", b"a", "offset %d: two symbols and a single '='" % (at + 4)),
                                 (b"YQ==x", b"a", "offset %d: a group of four cut short" % (at + 4))]:
            for name, got in zip(("file", "pipe"), both(["base64", "-d"], lead + tail)):
                expect("base64 -d %r at %d from a %s" % (tail, at, name), got, b"ABC" * (at // 4) + out, error)
        lead = b"a" * (PIECE - k)
        for tail, out, error in [(b"=41=\r\nb=\nc", b"Abc", None), (b"=\n=\n=3D", b"=", None),
                                 (b"x=4G", b"x", "offset %d\n" % (PIECE - k + 1))]:
            for name, got in zip(("file", "pipe"), both(["qp", "decode"], lead + tail)):
                expect("qp decode %r at %d from a %s" % (tail, len(lead), name), got, lead + out, error)


# Memory: 200 MB through a pipe in each direction, read back as it comes. The
# command holds a piece at a time; the whole input held once would be 200 MB.
TOTAL = 200 << 20
block = bytes(range(256)) * 768  # 196608 bytes, whole base64 groups
n = TOTAL // len(block) * len(block)
chars = n // 3 * 4
encoded, quoted = base64.encodebytes(block), quopri.encodestring(block)
for args, feed, want in [(["base64"], block, chars + (chars + 75) // 76),
                         (["base64", "-d"], encoded, TOTAL // len(encoded) * len(block)),
                         (["qp", "encode"], block, None),  # more than n: checked above byte for byte
                         (["qp", "decode"], quoted, TOTAL // len(quoted) * len(block)),
                         (["qp", "decode"], b"=\n" * 65536, 0)]:  # soft line breaks alone
    code, written, peak = peak_memory([WAP] + args, feed, TOTAL)
    check("%s of 200 MB" % args, code == 0 and (written == want if want is not None else written > n),
          (code, written))
    check("%s of 200 MB in bounded memory" % args, peak < 64 << 20, "peak %d MB" % (peak >> 20))
    print("%s of 200 MB through a pipe: peak resident size %.1f MB" % (" ".join(args), peak / (1 << 20)))

for f in failures:
    print("FAILED:", f)
print("%d passed, %d failed" % (count - len(failures), len(failures)))
sys.exit(1 if failures else 0)
