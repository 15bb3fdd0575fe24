"""A small MMSC for the tests: an HTTP server behind the WAP gateway that
serves MMS messages by GET and takes the PDUs a handset POSTs, with the
few MMS encodings and decodings it needs written here, independently of the
library under test.

    with Mmsc() as mmsc:
        mmsc.messages["/mms/1"] = retrieve_conf(...)
        ... mmsc.url + "/mms/1", mmsc.url + "/mmsc" ...
        mmsc.posted     # [Posted(path, content_type, fields, parts), ...]

A POST of an M-Send.req is answered with an M-Send.conf (its transaction
id, Response-Status Ok, a Message-ID); every other POST with 200 and no body.
"""

import sys
import threading
from http.server import BaseHTTPRequestHandler
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402  the origin's HTTP server in a thread
from wsp_probe import uintvar  # noqa: E402

MMS_TYPE = "application/vnd.wap.mms-message"

# Field codes (without the top bit) and the values the tests use.
CONTENT_LOCATION, CONTENT_TYPE, DATE, EXPIRY, FROM = 0x03, 0x04, 0x05, 0x08, 0x09
MESSAGE_CLASS, MESSAGE_ID, MESSAGE_TYPE, VERSION, MESSAGE_SIZE = 0x0A, 0x0B, 0x0C, 0x0D, 0x0E
RESPONSE_STATUS, STATUS, SUBJECT, TO, TRANSACTION_ID = 0x12, 0x15, 0x16, 0x17, 0x18
SEND_REQ, SEND_CONF, NOTIFICATION_IND, NOTIFYRESP_IND, RETRIEVE_CONF, ACKNOWLEDGE_IND = (
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85)
RETRIEVED, DEFERRED = 0x81, 0x83
UTF8, UTF16 = 106, 1015


# ---- encoding ----------------------------------------------------------

def text(s):
    b = s.encode() if isinstance(s, str) else s
    return (b"\x7f" if b[:1] >= b"\x80" else b"") + b + b"\x00"


def value_length(b):
    return (bytes([len(b)]) if len(b) < 31 else b"\x1f" + uintvar(len(b))) + b


def long_integer(n):
    b = n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big")
    return bytes([len(b)]) + b


def short(n):
    return bytes([0x80 | n])


def field(code, value):
    return bytes([0x80 | code]) + value


def encoded_string(s, charset=UTF8):
    """An Encoded-string-value with a charset: UTF-8 text, or UTF-16 bytes."""
    data = s.encode("utf-16") if charset == UTF16 else s.encode()
    mib = short(charset) if charset < 0x80 else long_integer(charset)
    return value_length(mib + data + b"\x00")


def multipart(parts):
    """WSP multipart: parts are (content type bytes, header bytes, data)."""
    out = uintvar(len(parts))
    for ctype, headers, data in parts:
        out += uintvar(len(ctype) + len(headers)) + uintvar(len(data)) + ctype + headers + data
    return out


def notification(tid, url, size):
    return (field(MESSAGE_TYPE, short(NOTIFICATION_IND)) + field(TRANSACTION_ID, text(tid)) +
            field(VERSION, short(0x12)) + field(FROM, value_length(b"\x80" + text("+358401234567/TYPE=PLMN"))) +
            field(SUBJECT, text("Holiday")) + field(MESSAGE_CLASS, short(0)) +
            field(MESSAGE_SIZE, long_integer(size)) + field(EXPIRY, value_length(b"\x81" + long_integer(86400))) +
            field(CONTENT_LOCATION, text(url)))


SMIL = ("<smil><head><layout><root-layout width=\"160\" height=\"120\"/></layout></head><body>"
        "<par dur=\"5s\"><img src=\"cid:img\"/><text src=\"cid:txt\"/></par>"
        "<par dur=\"5s\"><img src=\"cid:logo\"/></par></body></smil>").encode()
TEXT = "Gr\u00fc\u00dfe aus Z\u00fcrich \U0001F600"
JPEG = b"\xff\xd8\xff\xe0" + bytes((i * 7) & 0xFF for i in range(12000)) + b"\xff\xd9"
WBMP = bytes([0, 0, 16, 8]) + bytes([0xA5, 0x5A]) * 8


def retrieve_conf(tid=None):
    """A multipart.related M-Retrieve.conf of some 12 KB: a SMIL root, a
    UTF-16 text, a JPEG and a WBMP."""
    def cid(s):  # Content-ID (0x40), as a Quoted-string
        return b"\xc0\x22" + s.encode() + b"\x00"

    def location(s):  # Content-Location (0x0E)
        return b"\x8e" + text(s)

    parts = [
        (value_length(text("application/smil") + b"\x81\xea"), cid("<smil>") + location("smil.smil"), SMIL),
        (value_length(short(0x03) + b"\x81" + long_integer(UTF16)), cid("<txt>") + location("hello.txt"),
         TEXT.encode("utf-16")),
        (short(0x1E), cid("<img>") + location("photo.jpg"), JPEG),
        (short(0x21), location("logo.wbmp"), WBMP),
    ]
    head = field(MESSAGE_TYPE, short(RETRIEVE_CONF))
    if tid:
        head += field(TRANSACTION_ID, text(tid))
    head += (field(VERSION, short(0x12)) + field(MESSAGE_ID, text("msg-0001@mmsc.test")) +
             field(DATE, long_integer(1767323045)) +
             field(FROM, value_length(b"\x80" + text("+358401234567/TYPE=PLMN"))) +
             field(TO, text("+358409876543/TYPE=PLMN")) + field(SUBJECT, encoded_string("Gr\u00fc\u00dfe")))
    ctype = field(CONTENT_TYPE, value_length(short(0x33) + b"\x89" + text("application/smil") +
                                             b"\x8a" + text("<smil>")))
    return head + ctype + multipart(parts)


def send_conf(tid, status=0x80, message_id="sent-0001@mmsc.test"):
    return (field(MESSAGE_TYPE, short(SEND_CONF)) + field(TRANSACTION_ID, text(tid)) +
            field(VERSION, short(0x12)) + field(RESPONSE_STATUS, short(status & 0x7F)) +
            field(MESSAGE_ID, text(message_id)))


# ---- decoding ------------------------------------------------------------

class Malformed(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def left(self):
        return len(self.data) - self.at

    def byte(self):
        if self.at >= len(self.data):
            raise Malformed("ends at %d" % self.at)
        self.at += 1
        return self.data[self.at - 1]

    def take(self, n):
        if n > self.left():
            raise Malformed("%d bytes wanted at %d, %d left" % (n, self.at, self.left()))
        self.at += n
        return self.data[self.at - n:self.at]

    def uintvar(self):
        n = 0
        for _ in range(5):
            b = self.byte()
            n = (n << 7) | (b & 0x7F)
            if not b & 0x80:
                return n
        raise Malformed("uintvar too long")

    def text(self):
        end = self.data.find(b"\x00", self.at)
        if end < 0:
            raise Malformed("text without its end at %d" % self.at)
        raw = self.take(end - self.at + 1)[:-1]
        return raw[1:] if raw[:1] == b"\x7f" else raw

    def value(self):
        """A field value by its first octet: short integer, text, or
        Value-length and its octets. Returns (kind, value)."""
        b = self.data[self.at] if self.at < len(self.data) else None
        if b is None:
            raise Malformed("value missing")
        if b >= 0x80:
            return "short", self.byte() & 0x7F
        if b >= 0x20 or b == 0:
            return "text", self.text()
        self.byte()
        n = b if b < 31 else self.uintvar()
        return "long", self.take(n)


def string_of(kind, value):
    """An Encoded-string-value or Text-string as text."""
    if kind == "text":
        return value.decode()
    if kind != "long" or not value:
        raise Malformed("not a text")
    r = Reader(value)
    first = value[0]
    if first >= 0x80:
        mib = r.byte() & 0x7F
    else:
        n = r.byte()
        mib = int.from_bytes(r.take(n), "big")
    raw = r.text()
    return raw.decode("utf-16" if mib in (1000, 1013, 1014, 1015) else "utf-8")


class Pdu:
    """The header fields of an MMS PDU in order, as (code, kind, value), the
    transaction id, version and type, the To addresses, the subject and,
    after Content-Type, the parts (content type octets, headers, data)."""

    def __init__(self, data):
        r = Reader(data)
        self.fields, self.parts = [], []
        while r.left():
            code = r.byte()
            if code < 0x80:
                raise Malformed("a textual header at %d" % (r.at - 1))
            kind, value = r.value()
            self.fields.append((code & 0x7F, kind, value))
            if code & 0x7F == CONTENT_TYPE:
                self.parts = self._multipart(r)
                break
        if not self.fields or self.fields[0][0] != MESSAGE_TYPE:
            raise Malformed("X-Mms-Message-Type is not first")

    @staticmethod
    def _multipart(r):
        parts = []
        for _ in range(r.uintvar()):
            headers_length, data_length = r.uintvar(), r.uintvar()
            head = r.take(headers_length)
            parts.append((head, r.take(data_length)))
        if r.left():
            raise Malformed("%d bytes after the parts" % r.left())
        return parts

    def values(self, code):
        return [(kind, value) for c, kind, value in self.fields if c == code]

    def first(self, code):
        found = self.values(code)
        return found[0] if found else (None, None)

    @property
    def type(self):
        return self.first(MESSAGE_TYPE)[1] | 0x80

    @property
    def transaction_id(self):
        kind, value = self.first(TRANSACTION_ID)
        return value.decode() if kind == "text" else None

    def texts(self, code):
        return [string_of(kind, value) for kind, value in self.values(code)]

    def token(self, code):
        kind, value = self.first(code)
        return value | 0x80 if kind == "short" else None


# ---- the server ------------------------------------------------------------

class Posted:
    def __init__(self, path, content_type, body):
        self.path, self.content_type, self.body = path, content_type, body
        try:
            self.pdu, self.error = Pdu(body), None
        except Malformed as e:
            self.pdu, self.error = None, str(e)


class _Handler(BaseHTTPRequestHandler):
    server_version = "wapstack-mmsc/1.0"
    protocol_version = "HTTP/1.0"

    def _send(self, status, body=b"", ctype=MMS_TYPE):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        mmsc = self.server.mmsc
        with mmsc.lock:
            mmsc.gets.append(self.path)
            message = mmsc.messages.get(self.path)
        if message is None:
            self._send(404, b"no such message\n", "text/plain")
        else:
            self._send(200, message)

    def do_POST(self):
        mmsc = self.server.mmsc
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        posted = Posted(self.path, self.headers.get("Content-Type"), body)
        with mmsc.lock:
            mmsc.posted.append(posted)
        if posted.pdu and posted.pdu.type == SEND_REQ:
            self._send(200, send_conf(posted.pdu.transaction_id or ""))
        else:
            self._send(200, b"", "text/plain")

    def log_message(self, fmt, *args):
        pass


class Mmsc(gateway.Origin):
    """The MMSC on 127.0.0.1 and a free port (url), served from a thread."""

    def __init__(self):
        super().__init__(handler=_Handler)
        self.messages, self.gets, self.posted = {}, [], []
        self.lock = threading.Lock()

    def start(self):
        super().start()
        self.server.mmsc = self  # before anyone knows the URL to ask
        return self
