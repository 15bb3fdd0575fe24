#!/usr/bin/env python3
"""Writes the MMS sample PDUs of samples/mms/ (used by docs/api.md's example,
the README and the tests); --check compares them with what it would write.

    scripts/gen_mms_samples.py [--check]
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "samples", "mms")


def text(s):
    return s.encode() + b"\x00"


def uintvar(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def entry(content_type, headers, data):
    return uintvar(len(content_type) + len(headers)) + uintvar(len(data)) + content_type + headers + data


def address(a):
    """From: Address-present-token and the address, in a Value-length."""
    inner = b"\x80" + text(a)
    return bytes([len(inner)]) + inner


# An M-Notification.ind as an MMSC pushes it: 1.2, a sender, a subject, a
# 300,000-byte message kept for a week, its Content-Location with a query.
NOTIFICATION = (bytes.fromhex("8c82") + b"\x98" + text("NT-0001a7") + bytes.fromhex("8d92") +
                b"\x89" + address("+358401234567/TYPE=PLMN") + b"\x96" + text("Holiday") +
                bytes.fromhex("8a80 8e030493e0 88058103093a80") + b"\x83" + text("http://mmsc.example/m?id=0001a7"))

# An M-Retrieve.conf, multipart/related: the SMIL root, a UTF-16 text with
# a character beyond U+FFFF, a small WBMP.
SMIL = b'<smil><body><par><img src="logo.wbmp"/><text src="hello.txt"/></par></body></smil>'
TEXT = "Grüße 😀".encode("utf-16")  # with its BOM
WBMP = bytes.fromhex("0000 08 02 ff 81")
BODY = uintvar(3) + b"".join([
    entry(b"\x13" + text("application/smil") + b"\x81\xea", b"\xc0\x22" + text("<smil>") + b"\x8e" + text("smil.smil"), SMIL),
    entry(bytes.fromhex("05 83 81 02 03 f7"), b"\x8e" + text("hello.txt"), TEXT),
    entry(b"\xa1", b"\x8e" + text("logo.wbmp"), WBMP),
])
CONTENT_TYPE = b"\xb3\x89" + text("application/smil") + b"\x8a" + text("<smil>")
RETRIEVE = (bytes.fromhex("8c84") + b"\x98" + text("RT-0001a7") + bytes.fromhex("8d92") + b"\x8b" +
            text("mid-0001a7@mmsc.example") + bytes.fromhex("85045f5e1000") + b"\x89" +
            address("+358401234567/TYPE=PLMN") + b"\x97" + text("+358409876543/TYPE=PLMN") + b"\x96" +
            text("Holiday") + b"\x84" + bytes([len(CONTENT_TYPE)]) + CONTENT_TYPE + BODY)

SAMPLES = {"notification.mms": NOTIFICATION, "retrieve.mms": RETRIEVE}


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, data in SAMPLES.items():
        path = os.path.join(OUT, name)
        if check:
            if not os.path.exists(path) or open(path, "rb").read() != data:
                stale.append(name)
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("not what scripts/gen_mms_samples.py writes: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
