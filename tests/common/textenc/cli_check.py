#!/usr/bin/env python3
"""`wap base64|qp|7bit` against Python's own codecs, and the exit statuses.

Usage: cli_check.py WAP_BINARY
"""
import base64
import quopri
import random
import subprocess
import sys

WAP = sys.argv[1]
failures = []


def wap(args, data):
    return subprocess.run([WAP] + args, input=data, capture_output=True)


def check(name, ok):
    if not ok:
        failures.append(name)


rng = random.Random(7)
for n in (1, 2, 3, 57, 58, 1000, 70000):
    data = bytes(rng.randrange(256) for _ in range(n))
    enc = wap(["base64", "encode"], data)
    lines = enc.stdout.split(b"\r\n")
    check("base64 lines %d" % n, all(len(l) == 76 for l in lines[:-1]) and 0 < len(lines[-1]) <= 76)
    check("base64 python decodes %d" % n, base64.b64decode(enc.stdout.replace(b"\r\n", b"")) == data)
    check("base64 decodes python %d" % n, wap(["base64", "decode"], base64.encodebytes(data)).stdout == data)
    qp = wap(["qp", "encode"], data)
    check("qp python decodes %d" % n, quopri.decodestring(qp.stdout) == data)
    check("qp round trip %d" % n, wap(["qp", "decode"], qp.stdout).stdout == data)
    unpacked = wap(["7bit", "unpack"], data).stdout
    check("7bit septets %d" % n, all(b < 128 for b in unpacked) and len(unpacked) == 8 * n // 7 + (n % 7 != 0))
    check("7bit round trip %d" % n, wap(["7bit", "pack"], unpacked).stdout == data)

check("7bit sample", wap(["7bit", "pack"], b"12345678").stdout == bytes.fromhex("31d98c56b3dd70"))
for args, data, status in [
    (["base64", "decode"], b"YW*j", 2),
    (["base64", "decode"], b"YWJjYW", 2),
    (["qp", "decode"], b"=ZZ", 2),
    (["7bit", "pack"], b"\x80", 2),
    (["base64"], b"", 2),
    (["qp", "sideways"], b"", 2),
    (["7bit", "pack", "extra"], b"", 2),
]:
    r = wap(args, data)
    check("status %s" % args, r.returncode == status and r.stderr.startswith(b"wap: "))
check("empty input", wap(["base64", "encode"], b"").returncode == 0)

for f in failures:
    print("FAILED:", f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
