#!/usr/bin/env python3
"""Connectionless WSP over raw UDP, independent of the wapstack client.

Builds Get and Post PDUs by hand, sends each as one datagram to port 9200 of a
gateway and decodes the Reply (status, content type, header block, body).
Used to wait until a gateway answers and to check a gateway and an origin
without the library under test.

    wsp_probe.py [--host H] [--port P] [--timeout S] [--accept CODE]
                 [--post FILE] [--type CODE] URI

prints the HTTP status and the content type on stderr and the body on stdout;
exits 0 when a reply arrived, 1 when none came in time, 2 on bad arguments.
"""

import argparse
import socket
import sys
import time

# Well-known content types (short-integer codes) seen in replies.
CONTENT_TYPES = {
    0x00: "*/*", 0x02: "text/html", 0x03: "text/plain", 0x08: "text/vnd.wap.wml",
    0x09: "text/vnd.wap.wmlscript", 0x12: "application/x-www-form-urlencoded",
    0x14: "application/vnd.wap.wmlc", 0x15: "application/vnd.wap.wmlscriptc",
    0x1E: "application/octet-stream", 0x21: "image/vnd.wap.wbmp", 0x5A: "application/octet-stream",
}


def uintvar(n):
    """WSP uintvar: 7 bits per byte, most significant first, continuation bit 0x80."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def read_uintvar(data, pos):
    value = 0
    for _ in range(5):
        if pos >= len(data):
            raise ValueError("uintvar runs past the end")
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos
    raise ValueError("uintvar longer than 5 bytes")


def http_status(code):
    """HTTP status of a WSP status byte (0x20 -> 200, 0x44 -> 404, 0x62 -> 502)."""
    hi, lo = code >> 4, code & 0x0F
    if hi in (1, 2, 3):
        return hi * 100 + lo
    if hi == 4:
        return 400 + lo
    if hi == 5:
        return 416 + lo
    if hi == 6:
        return 500 + lo
    return 0


def accept_header(code=0x00):
    """Accept with a well-known content type (0x00 = */*)."""
    return bytes([0x80, 0x80 | code])


def authorization_header(user, password):
    """Authorization: Basic in WSP form (code 0x87, value length, 0x80, user, password)."""
    rest = b"\x80" + user.encode() + b"\0" + password.encode() + b"\0"
    length = bytes([len(rest)]) if len(rest) <= 30 else b"\x1f" + uintvar(len(rest))
    return b"\x87" + length + rest


def get_pdu(tid, uri, headers=None):
    """TID byte, Get PDU (0x40, uintvar URI length, URI, headers)."""
    if headers is None:
        headers = accept_header()
    u = uri.encode()
    return bytes([tid & 0xFF, 0x40]) + uintvar(len(u)) + u + headers


def post_pdu(tid, uri, body, content_type=0x03, headers=None):
    """TID byte, Post PDU (0x60, URI length, headers length, URI, content type, headers), body."""
    if headers is None:
        headers = accept_header()
    u = uri.encode()
    ctype = bytes([0x80 | content_type])
    return (bytes([tid & 0xFF, 0x60]) + uintvar(len(u)) + uintvar(len(ctype) + len(headers))
            + u + ctype + headers + body)


class Reply:
    def __init__(self, datagram):
        if len(datagram) < 4:
            raise ValueError("reply of %d bytes" % len(datagram))
        self.tid = datagram[0]
        self.pdu_type = datagram[1]
        self.wsp_status = datagram[2]
        self.status = http_status(self.wsp_status)
        length, pos = read_uintvar(datagram, 3)
        if pos + length > len(datagram):
            raise ValueError("header block runs past the end")
        block = datagram[pos:pos + length]
        self.body = datagram[pos + length:]
        ct = block[0] if block else 0
        if ct & 0x80:
            self.content_type = CONTENT_TYPES.get(ct & 0x7F, "0x%02x" % ct)
            self.headers = block[1:]
        elif 0x20 <= ct < 0x80:
            end = block.index(0)
            self.content_type = block[:end].decode("latin-1")
            self.headers = block[end + 1:]
        else:  # value-length form: media first, parameters follow
            n, start = (ct, 1) if ct < 0x1F else read_uintvar(block, 1)
            media = block[start]
            if media & 0x80:
                self.content_type = CONTENT_TYPES.get(media & 0x7F, "0x%02x" % media)
            else:
                self.content_type = block[start:block.index(0, start)].decode("latin-1")
            self.headers = block[start + n:]

    def fields(self):
        """The header block as (code or name, value bytes) pairs; a code is without 0x80."""
        h, pos, out = self.headers, 0, []
        while pos < len(h):
            if h[pos] & 0x80:
                name = h[pos] & 0x7F
                pos += 1
            elif h[pos] >= 0x20:
                end = h.index(0, pos)
                name = h[pos:end].decode("latin-1")
                pos = end + 1
            else:
                break  # a shift sequence or a broken block: stop here
            start, b = pos, h[pos]
            if b < 0x1F:
                pos += 1 + b
            elif b == 0x1F:
                n, pos = read_uintvar(h, pos + 1)
                pos += n
            elif b & 0x80:
                pos += 1
            else:
                pos = h.index(0, pos) + 1
            out.append((name, h[start:pos]))
        return out

    def text_header(self, code):
        """Value of the first header with this code and a text value, or None."""
        for name, value in self.fields():
            if name == code and value and 0x20 <= value[0] < 0x80:
                return value[:-1].decode("latin-1")
        return None


def request(host, datagram, port=9200, timeout=5.0, interval=None):
    """Sends the datagram and returns the Reply with the same TID, or None.

    With an interval the datagram is sent again every interval seconds (the
    gateway drops datagrams until it is fully up)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        deadline = time.monotonic() + timeout
        wait = interval if interval else timeout
        while True:
            s.sendto(datagram, (host, port))
            resend = min(deadline, time.monotonic() + wait)
            while True:
                left = resend - time.monotonic()
                if left <= 0:
                    break
                s.settimeout(left)
                try:
                    data, _ = s.recvfrom(65536)
                except socket.timeout:
                    break
                if data and data[0] == datagram[0]:
                    return Reply(data)
            if time.monotonic() >= deadline:
                return None


def wait_alive(host, port=9200, timeout=20.0):
    """Gets kannel:alive every 20 ms until the gateway answers 200; seconds taken or None."""
    start = time.monotonic()
    reply = request(host, get_pdu(1, "kannel:alive", accept_header(0x14)), port, timeout, 0.02)
    if reply is None or reply.status != 200:
        return None
    return time.monotonic() - start


def main(argv):
    p = argparse.ArgumentParser(description="connectionless WSP request over raw UDP")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=9200)
    p.add_argument("--timeout", type=float, default=5.0)
    p.add_argument("--accept", type=lambda s: int(s, 0), default=0x00,
                   help="well-known content type code for Accept (default 0 = */*)")
    p.add_argument("--post", metavar="FILE", help="send a Post with this body")
    p.add_argument("--type", type=lambda s: int(s, 0), default=0x03,
                   help="well-known content type code of the Post body (default 3 = text/plain)")
    p.add_argument("uri")
    a = p.parse_args(argv)
    headers = accept_header(a.accept)
    if a.post:
        with open(a.post, "rb") as f:
            dgram = post_pdu(7, a.uri, f.read(), a.type, headers)
    else:
        dgram = get_pdu(7, a.uri, headers)
    reply = request(a.host, dgram, a.port, a.timeout)
    if reply is None:
        print("wsp_probe: no reply from %s:%d" % (a.host, a.port), file=sys.stderr)
        return 1
    print("status %d (0x%02x)" % (reply.status, reply.wsp_status), file=sys.stderr)
    print("Content-Type: %s" % reply.content_type, file=sys.stderr)
    sys.stdout.buffer.write(reply.body)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
