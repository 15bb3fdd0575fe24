#!/usr/bin/env python3
"""`wap base64|qp|7bit` against Python's codecs and quopri, coreutils' base64
and a GSM 7-bit packing written here, and their messages and exit statuses.

Usage: cli_check.py WAP_BINARY
"""
import base64
import quopri
import random
import shutil
import subprocess
import sys
import tempfile

WAP = sys.argv[1]
failures = []
count = 0


def wap(args, data=b""):
    return subprocess.run([WAP] + args, input=data, capture_output=True)


def check(name, ok, detail=""):
    global count
    count += 1
    if not ok:
        failures.append("%s %s" % (name, detail))


def gsm_pack(septets):
    """Septets into octets, little-endian bit order, zero padding in the last octet."""
    value = sum(s << (7 * i) for i, s in enumerate(septets))
    return value.to_bytes((7 * len(septets) + 7) // 8, "little")


def gsm_unpack(octets):
    """Every whole septet, and the leftover bits of the last octet when they are not all zero."""
    value, bits = int.from_bytes(octets, "little"), 8 * len(octets)
    out = [(value >> (7 * i)) & 0x7F for i in range(bits // 7)]
    if value >> (7 * (bits // 7)):
        out.append(value >> (7 * (bits // 7)))
    return bytes(out)


def longest_line(text):
    return max(len(line.rstrip(b"\r")) for line in text.split(b"\n"))


rng = random.Random(7)
for n in (1, 2, 3, 57, 58, 1000, 70000):
    data = bytes(rng.randrange(256) for _ in range(n))
    enc = wap(["base64", "encode"], data)
    lines = enc.stdout.split(b"\n")
    check("base64 lines %d" % n, all(len(l) == 76 for l in lines[:-2]) and 0 < len(lines[-2]) <= 76 and
          lines[-1] == b"")
    check("base64 python decodes %d" % n, base64.b64decode(enc.stdout.replace(b"\n", b"")) == data)
    check("base64 decodes python %d" % n, wap(["base64", "decode"], base64.encodebytes(data)).stdout == data)
    check("base64 without a mode encodes %d" % n, wap(["base64"], data).stdout == enc.stdout)
    crlf = wap(["base64", "--crlf"], data).stdout
    check("base64 --crlf %d" % n, crlf == enc.stdout.replace(b"\n", b"\r\n"))
    check("base64 -d of --crlf %d" % n, wap(["base64", "-d"], crlf).stdout == data)
    qp = wap(["qp", "encode"], data)
    check("qp lines of at most 76 %d" % n, longest_line(qp.stdout) <= 76, longest_line(qp.stdout))
    check("qp python decodes %d" % n, quopri.decodestring(qp.stdout) == data)
    check("qp round trip %d" % n, wap(["qp", "decode"], qp.stdout).stdout == data)
    # Python writes soft line breaks as "=" LF.
    check("qp decodes python %d" % n, wap(["qp", "decode"], quopri.encodestring(data)).stdout == data)
    unpacked = wap(["7bit", "unpack"], data).stdout
    check("7bit unpack %d" % n, unpacked == gsm_unpack(data))
    check("7bit pack %d" % n, wap(["7bit", "pack"], unpacked).stdout == gsm_pack(unpacked))

# Beside coreutils' base64: the same bytes out and the same success or
# failure (wap's status for refused input is 2, coreutils' 1). Encoding at
# each width; decoding a table of texts, refused ones written up to the
# refused byte as coreutils writes them.
coreutils = shutil.which("base64")
if coreutils:
    def both(args, data):
        theirs = subprocess.run([coreutils] + args, input=data, capture_output=True)
        return wap(["base64"] + args, data), theirs

    for n in (0, 1, 2, 3, 56, 57, 58, 100, 1000):
        data = bytes(rng.randrange(256) for _ in range(n))
        for args in ([], ["-w", "0"], ["-w", "1"], ["-w", "20"], ["-w", "76"], ["--wrap=77"]):
            ours, theirs = both(args, data)
            check("base64 %s of %d bytes as coreutils" % (args, n), ours.stdout == theirs.stdout and
                  ours.returncode == theirs.returncode == 0, (ours.stdout[-30:], theirs.stdout[-30:]))
    for text in [b"", b"\n", b"YWJj", b"YWJj\n", b"YW\nJj\n", b"\nYWJj", b"YWJj\n\nYWJj\n", b"YQ==", b"YWI=\n",
                 b"YQ==YQ==", b"YQ==\nYWI=\n", b"YWJjYQ==\n\n",
                 # refused: after the padding, outside the alphabet, cut short, padding misplaced
                 b"YQ==x", b"YQ== ", b"YQ===", b"YWI==", b"YQ=a", b"YW Jj", b"YW*j", b"YQ", b"YQ=", b"YWJ", b"Y",
                 b"YWJjY", b"Y===", b"=WJj", b"YWJj\x00"]:
        ours, theirs = both(["-d"], text)
        check("base64 -d %r as coreutils" % text, ours.stdout == theirs.stdout and
              ours.returncode == (0 if theirs.returncode == 0 else 2),
              (ours.stdout, ours.returncode, theirs.stdout, theirs.returncode))
# MIME text has CR LF line ends, which coreutils refuses and wap reads.
check("base64 -d CR LF", wap(["base64", "-d"], b"YWJj\r\nYQ==\r\n").stdout == b"abca")

# Python's quopri reads soft line breaks with LF alone as with CR LF.
for text in [b"a=\nb", b"a=\r\nb", b"one=\ntwo\nthree=\r\n", b"caf=E9=\n", b"a=\n", b"=41=\n=42"]:
    ours = wap(["qp", "decode"], text)
    check("qp decode %r as quopri" % text, ours.returncode == 0 and ours.stdout == quopri.decodestring(text),
          ours.stdout)
with tempfile.NamedTemporaryFile() as f:
    f.write(b"abc")
    f.flush()
    check("base64 FILE", wap(["base64", f.name]).stdout == b"YWJj\n")
    check("qp FILE", wap(["qp", "encode", f.name]).stdout == b"abc")

# GSM 7-bit: the final partial octet, and unpacking what was packed.
for septets, octets in [(b"a", "61"), (b"hello", "e8329bfd06"), (b"12345678", "31d98c56b3dd70"),
                        (b"123456789", "31d98c56b3dd7039"), (b"", "")]:
    check("7bit pack %r" % septets, wap(["7bit", "pack"], septets).stdout == bytes.fromhex(octets))
    want = septets
    check("7bit unpack %s" % octets, wap(["7bit", "unpack"], bytes.fromhex(octets)).stdout == want)
for length in range(18):
    septets = bytes(rng.randrange(128) for _ in range(length))
    back = wap(["7bit", "unpack"], wap(["7bit", "pack"], septets).stdout).stdout
    # Seven septets leave seven padding bits: they read as one more septet, '@' (0x00).
    check("7bit round trip %d" % length, back == septets + (b"\0" if length % 8 == 7 else b""), back)

# Refused input: the real offset, exit 2, one line.
for args, data, words in [
    (["base64", "decode"], b"YW*j", ["offset 2"]),
    (["base64", "-d"], b"YWJj\r\nY=Jj", ["offset 7"]),
    (["base64", "decode"], b"YWJjYW", ["offset 4", "cut short"]),
    (["base64", "-d"], b"YQ==YQ==x", ["offset 8"]),
    (["qp", "decode"], b"=ZZ", ["offset 0"]),
    (["qp", "decode"], b"x" * 10000 + b"=4G", ["offset 10000"]),
    (["7bit", "pack"], b"ab\x80", ["0x80", "offset 2"]),
    (["base64", "-w", "x"], b"", ["-w"]),
    (["base64", "-w", "-1"], b"", ["-w"]),
    (["qp"], b"", ["usage"]),
    (["qp", "sideways"], b"", ["unknown mode 'sideways'"]),
    (["7bit", "pack", "a", "b"], b"", ["one FILE"]),
    (["base64", "-d", "encode"], b"", ["contradict"]),
]:
    r = wap(args, data)
    err = r.stderr.decode()
    check("refused %s %r" % (args, data[:12]), r.returncode == 2 and err.startswith("wap: ") and
          err.count("\n") == 1 and all(w in err for w in words), err)
check("empty input", wap(["base64", "encode"], b"").returncode == 0)

for f in failures:
    print("FAILED:", f)
print("%d passed, %d failed" % (count - len(failures), len(failures)))
sys.exit(1 if failures else 0)
