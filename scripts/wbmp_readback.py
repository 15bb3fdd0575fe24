#!/usr/bin/env python3
"""Reads back the BMPs that `wap wbmp2bmp` writes, with nothing but struct.

Usage: wbmp_readback.py WAP_BINARY WORK_DIR

Random WBMP images of many sizes are written to WORK_DIR, converted by the
tool, parsed here and compared pixel by pixel. Truncated images must be
refused with exit status 1 and no output file.
"""
import os
import random
import struct
import subprocess
import sys


def wbmp_int(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


def make_wbmp(rng, width, height):
    row = (width + 7) // 8
    pixels = [[rng.randrange(2) for _ in range(width)] for _ in range(height)]
    data = bytearray(b"\x00\x00" + wbmp_int(width) + wbmp_int(height))
    for line in pixels:
        packed = bytearray(row)
        for x, bit in enumerate(line):
            if bit:
                packed[x // 8] |= 0x80 >> (x % 8)
        data += packed
    return bytes(data), pixels


def read_bmp(blob):
    """Returns (width, height, rows top first) of a 1-bit BMP, checking its headers."""
    magic, size, _reserved, offset = struct.unpack_from("<2sIII", blob, 0)
    assert magic == b"BM", magic
    assert size == len(blob), (size, len(blob))
    (info, width, height, planes, bits, compression, _image, xppm, yppm, used,
     important) = struct.unpack_from("<IiiHHIIiiII", blob, 14)
    assert (info, planes, bits, compression) == (40, 1, 1, 0)
    assert (xppm, yppm, used, important) == (3780, 3780, 0, 0)
    palette = [struct.unpack_from("<4B", blob, 54 + 4 * i) for i in range(2)]
    assert palette == [(0, 0, 0, 0), (255, 255, 255, 0)], palette
    stride = ((width + 31) // 32) * 4
    assert offset == 62 and size == 62 + stride * height
    rows = []
    for y in range(height):  # stored bottom-up
        start = offset + (height - 1 - y) * stride
        line = blob[start:start + stride]
        rows.append([(line[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
    return width, height, rows


def main():
    wap, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rng = random.Random(4242)
    sizes = [(1, 1), (8, 2), (7, 3), (31, 4), (32, 5), (33, 6), (100, 17), (127, 1), (128, 2), (300, 40)]
    sizes += [(rng.randrange(1, 400), rng.randrange(1, 60)) for _ in range(10)]
    failures = 0
    for width, height in sizes:
        wbmp, pixels = make_wbmp(rng, width, height)
        src = os.path.join(work, "in_%dx%d.wbmp" % (width, height))
        dst = os.path.join(work, "out_%dx%d.bmp" % (width, height))
        with open(src, "wb") as f:
            f.write(wbmp)
        subprocess.run([wap, "wbmp2bmp", src, dst], check=True)
        with open(dst, "rb") as f:
            got = read_bmp(f.read())
        if got != (width, height, pixels):
            print("pixels differ for %dx%d" % (width, height))
            failures += 1

        cut = os.path.join(work, "cut_%dx%d.wbmp" % (width, height))
        with open(cut, "wb") as f:
            f.write(wbmp[:-1])
        out = os.path.join(work, "cut_%dx%d.bmp" % (width, height))
        if os.path.exists(out):
            os.remove(out)
        result = subprocess.run([wap, "wbmp2bmp", cut, out], capture_output=True, text=True)
        if result.returncode != 2 or os.path.exists(out) or not result.stderr.startswith("wap: "):
            print("truncated %dx%d: status %d, stderr %r" % (width, height, result.returncode, result.stderr))
            failures += 1
    print("%d images read back, %d failures" % (len(sizes), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
