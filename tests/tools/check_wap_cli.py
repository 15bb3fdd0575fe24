#!/usr/bin/env python3
"""What every `wap` subcommand shares: its --help (options and exit statuses),
`wap help SUB`, one-line messages and exit 2 for directories, missing files
and bad options, exit 1 when standard output cannot be written, '-' for
standard input and output. Then the subcommands without a check of their own:
wbmp2bmp, headers decode of garbage, capture2pcap read back with struct.

    check_wap_cli.py WAP_BINARY
"""
import re
import select
import os
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

WAP = sys.argv[1]
failures = []
count = 0


def wap(args, data=b"", stdout=subprocess.PIPE):
    return subprocess.run([WAP] + args, input=data, stdout=stdout, stderr=subprocess.PIPE)


def check(name, ok, detail=""):
    global count
    count += 1
    if not ok:
        failures.append("%s %s" % (name, detail))


def one_line_message(r, *words):
    err = r.stderr.decode(errors="replace")
    return err.startswith("wap: ") and err.count("\n") == 1 and all(w in err for w in words)


def wbmp(width, height, rows):
    return bytes([0, 0, width, height]) + rows


def capture_record(sent, data):
    marker = 0xEE if sent else 0xFF
    head = bytes([marker] * 4) + struct.pack("<HBB", len(data), 0 if sent else 1, 1) + bytes([marker] * 8)
    return head + data + b"\xff" * ((16 - len(data) % 16) % 16)


def read_pcap(blob):
    """(linktype, [(seconds, micros, ip packet)]) with nothing but struct."""
    magic, major, minor, _, _, _, linktype = struct.unpack_from("<IHHiIII", blob)
    assert (magic, major, minor) == (0xA1B2C3D4, 2, 4)
    packets, at = [], 24
    while at < len(blob):
        sec, usec, incl, orig = struct.unpack_from("<IIII", blob, at)
        assert incl == orig
        packets.append((sec, usec, blob[at + 16:at + 16 + incl]))
        at += 16 + incl
    return linktype, packets


def checksum(words):
    words += b"\0" * (len(words) % 2)
    total = sum(struct.unpack("!%dH" % (len(words) // 2), words))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total


def udp_of(packet):
    """Source, destination (address, port) and the payload; checks both checksums."""
    assert packet[0] == 0x45 and packet[9] == 17 and checksum(packet[:20]) == 0xFFFF
    total, = struct.unpack_from("!H", packet, 2)
    assert total == len(packet)
    src, dst = packet[12:16], packet[16:20]
    sport, dport, length, _ = struct.unpack_from("!HHHH", packet, 20)
    pseudo = src + dst + struct.pack("!BBH", 0, 17, length)
    assert length == len(packet) - 20 and checksum(pseudo + packet[20:]) == 0xFFFF
    return (".".join(map(str, src)), sport), (".".join(map(str, dst)), dport), packet[28:]


with tempfile.TemporaryDirectory() as tmp:
    def path(name, content=None):
        p = os.path.join(tmp, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p

    image = path("a.wbmp", wbmp(8, 2, b"\xf0\x0f"))
    si = path("si.wbxml", open(os.path.join(os.path.dirname(__file__), "..", "..", "samples", "push",
                                            "si_news.wbxml"), "rb").read())
    fields = path("fields.bin", bytes.fromhex("81ea"))  # Accept-Charset: utf-8
    capture = path("WapSim1.bin", capture_record(True, b"\x0a\x00\x01\x10\x01") +
                   capture_record(False, bytes(range(16))) + capture_record(True, b"\x18\x00\x01"))
    out = path("out")
    missing = path("missing")

    # --help of each subcommand: its usage, every option, its exit statuses.
    options = {
        "get": ["--gateway", "127.0.0.1", "--connectionless", "--port", "--sdu-size", "--output", "--include", "--silent",
                "--verbose", "--header", "--data", "--type", "--user", "--max-time", "--max-redirs",
                "--location", "--fail", "--capture", " 0 ", " 6 ", " 7 ", " 22 ", " 28 ", " 47 "],
        "push": ["--type", "--pdu"], "headers": ["--block", "--field", "--mms", "--hex"],
        "charset": ["--from", "--to", "--list", "-c"], "base64": ["--decode", "--wrap"],
        "qp": ["encode", "decode"], "7bit": ["pack", "unpack"], "url": ["resolve", "parse"],
        "wbmp2bmp": ["IN", "OUT"], "capture2pcap": ["--port", "--gateway", "10.0.0.2", "127.0.0.1"],
        "listen": ["--port", "--bind", "--allow", "--session", "--gateway", "--count", "--timeout", "--verbose",
                   "--mms", "--fetch", "--mmsc", " 0 ", " 1 ", " 2 ", " 7 ", " 28 ", "127.0.0.1"],
        "mms": ["decode", "encode", "--strict", "--parts", "send-req", "notifyresp", "acknowledge", "--to",
                "--cc", "--bcc", "--from", "--subject", "--smil", "--transaction-id", "--status",
                "--report-allowed", "--mms-version", "--output", "fetch", "send", "--gateway", "--mmsc",
                "--deferred", "--sdu-size", "--max-time", " 6 ", " 7 ", " 28 ", "127.0.0.1"],
    }
    overview = wap(["--help"]).stdout.decode()
    for sub, words in options.items():
        for args in ([sub, "--help"], [sub, "-h"], ["help", sub], [sub, "x", "--help"]):
            r = wap(args)
            text = r.stdout.decode()
            check("help %s" % args, r.returncode == 0 and text.startswith("usage: wap " + sub) and
                  "Exit status" in text and all(w in text for w in words), text[:200])
        check("overview lists %s" % sub, "wap %s " % sub in overview)
    for args, status, words in [([], 2, ["usage"]), (["nope"], 2, ["unknown command 'nope'"]),
                                (["help", "nope"], 2, ["unknown command 'nope'"])]:
        r = wap(args)
        check("dispatch %s" % args, r.returncode == status and "wap" in r.stderr.decode() and
              all(w in r.stderr.decode() for w in words), r.stderr)

    r = wap(["--version"])
    check("--version", r.returncode == 0 and re.match(rb"wap \(wapstack\) \d+\.\d+\.\d+\n$", r.stdout), r.stdout)

    # Bad input: a directory, a missing file, an unknown option; each one line and exit 2.
    for args in (["push", "{}"], ["headers", "decode", "{}"], ["headers", "encode", "{}"],
                 ["charset", "-f", "utf-8", "-t", "utf-8", "{}"], ["wbmp2bmp", "{}", out], ["base64", "{}"],
                 ["base64", "-d", "{}"], ["qp", "decode", "{}"], ["7bit", "pack", "{}"],
                 ["capture2pcap", "{}", out], ["get", "-d", "@{}", "http://h/"], ["mms", "decode", "{}"],
                 ["mms", "encode", "send-req", "--to", "a@b", "text/plain={}"],
                 ["mms", "send", "--mmsc", "http://m/", "--to", "a@b", "text/plain={}"]):
        for target, reason in ((tmp, "Is a directory"), (missing, "No such file")):
            r = wap([a.replace("{}", target) for a in args])
            check("bad input %s %s" % (args[0], reason), r.returncode == 2 and
                  one_line_message(r, "cannot read", reason) and not r.stdout, (r.returncode, r.stderr))
    for sub in ("push", "headers", "charset", "wbmp2bmp", "base64", "qp", "7bit", "url", "capture2pcap", "get",
                "listen", "mms"):
        r = wap([sub, "--bogus", "x"])
        check("unknown option %s" % sub, r.returncode == 2 and one_line_message(r, "unknown option '--bogus'"),
              r.stderr)

    # listen: bad values are usage errors (exit 2, one line) before anything is opened.
    for args, words in ((["--port", "70000"], ["--port"]), (["--count", "0"], ["--count"]),
                        (["--timeout", "x"], ["--timeout"]),
                        (["--allow", "10.0.0"], ["--allow"]), (["--bind", "nowhere"], ["--bind"]),
                        (["--gateway", "10.0.0.1.2"], ["--gateway"]), (["extra"], ["no operands"])):
        r = wap(["listen"] + args)
        check("listen %s" % args, r.returncode == 2 and one_line_message(r, *words) and not r.stdout,
              (r.returncode, r.stderr))
    # mms fetch and send, listen --mms: what does not go together is refused
    # before anything is sent.
    for args, words in ((["mms", "fetch"], ["one URL"]), (["mms", "fetch", "http://a/", "http://b/"], ["one URL"]),
                        (["mms", "fetch", "--deferred", "http://a/"], ["--mmsc"]),
                        (["mms", "fetch", "--mmsc", "http://m/", "--deferred", "--transaction-id", "T",
                          "http://a/"], ["--deferred"]),
                        (["mms", "fetch", "--to", "a@b", "http://a/"], ["--to"]),
                        (["mms", "fetch", "--max-time", "0", "http://a/"], ["--max-time"]),
                        (["mms", "fetch", "--sdu-size", "600000", "http://a/"], ["--sdu-size"]),
                        (["mms", "send", "--to", "a@b", si], ["--mmsc"]),
                        (["mms", "send", "--mmsc", "http://m/", si], ["--to"]),
                        (["mms", "send", "--mmsc", "http://m/", "--to", "a@b"], ["part FILE"]),
                        (["mms", "decode", "--gateway", "127.0.0.1", si], ["--gateway"]),
                        (["listen", "--mmsc", "http://m/"], ["--fetch"])):
        r = wap(args)
        check("usage %s" % args, r.returncode == 2 and one_line_message(r, *words) and not r.stdout,
              (r.returncode, r.stderr))
    r = wap(["mms", "fetch", "--gateway", "no-such-host.invalid", "http://a/"])
    check("mms fetch, a gateway that does not resolve", r.returncode == 6 and
          one_line_message(r, "cannot resolve") and not r.stdout, (r.returncode, r.stderr))
    # No push within --timeout: 28 when pushes were asked for, else 0.
    for args, status in ((["--count", "1"], 28), ([], 0)):
        r = wap(["listen", "--bind", "127.0.0.1", "--port", "0", "--timeout", "1"] + args)
        check("listen timeout %s" % args, r.returncode == status and not r.stdout and
              (status == 0 or one_line_message(r, "timed out")), (r.returncode, r.stderr))

    # One default gateway, 127.0.0.1 as for wap get: listen takes pushes from
    # it and from no other source, and holds its session with it.
    push = open(os.path.join(os.path.dirname(__file__), "..", "..", "samples", "push", "si_mail.pdu"), "rb").read()
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    listener = subprocess.Popen([WAP, "listen", "--bind", "127.0.0.1", "--port", str(port), "--count", "1",
                                 "--timeout", "10"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    senders = []
    for source in ("127.0.0.2", "127.0.0.1"):  # the other source first, each time
        senders.append(socket.socket(socket.AF_INET, socket.SOCK_DGRAM))
        senders[-1].bind((source, 0))
    for _ in range(50):  # until the listener has bound its port and taken one
        if listener.poll() is not None:
            break
        for sender in senders:
            sender.sendto(push, ("127.0.0.1", port))
        time.sleep(0.1)
    printed, err = listener.communicate(timeout=15)
    lines = printed.decode().splitlines()
    check("listen takes pushes from the default gateway only", listener.returncode == 0 and len(lines) == 1 and
          '"source":"127.0.0.1:' in lines[0] and '"allowed":true' in lines[0], (listener.returncode, printed, err))
    for sender in senders:
        sender.close()
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        peer.bind(("127.0.0.1", 9201))
    except OSError:
        peer = None  # taken here: the session's peer cannot be watched
    if peer:
        peer.settimeout(5)
        session = subprocess.Popen([WAP, "listen", "--session", "--timeout", "1"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            connect, _ = peer.recvfrom(2048)
        except socket.timeout:
            connect = b""
        _, err = session.communicate(timeout=30)
        peer.close()
        check("listen --session holds its session with the default gateway", session.returncode == 7 and
              connect[:1] and (connect[0] >> 3) & 0x0F == 1 and b"127.0.0.1" in err, (connect, err))
        # So does mms fetch: its Connect unanswered, it ends in time, saying so.
        peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        peer.bind(("127.0.0.1", 9201))
        r = wap(["mms", "fetch", "--max-time", "1", "http://mmsc.example/m/1"])
        connect = peer.recv(2048) if select.select([peer], [], [], 0)[0] else b""
        peer.close()
        check("mms fetch opens its session with the default gateway", r.returncode == 28 and connect[:1] and
              (connect[0] >> 3) & 0x0F == 1 and one_line_message(r, "no session", "127.0.0.1") and not r.stdout,
              (r.returncode, connect, r.stderr))

    # Standard output that cannot be written: exit 1 and a message, for each subcommand.
    with open("/dev/full", "wb") as full:
        for args, data in ((["push", si], b""), (["headers", "decode", "--field", fields], b""),
                           (["headers", "encode"], b"Accept-Charset: utf-8\n"),
                           (["charset", "-f", "utf-8", "-t", "latin1"], b"abc"), (["charset", "-l"], b""),
                           (["wbmp2bmp", image, "-"], b""), (["base64"], b"abc"), (["qp", "encode"], b"abc"),
                           (["7bit", "pack"], b"abc"), (["url", "parse", "http://a/b"], b""),
                           (["url", "resolve", "http://a/b", "c"], b""), (["capture2pcap", capture, "-"], b""),
                           (["--help"], b""), (["get", "--help"], b""),
                           (["mms", "decode"], bytes.fromhex("8c839861008d929581")),
                           (["mms", "encode", "notifyresp", "--transaction-id", "a"], b"")):
            r = wap(args, data, stdout=full)
            check("/dev/full %s" % args, r.returncode == 1 and one_line_message(r, "cannot write", "No space"),
                  (r.returncode, r.stderr))

    # '-' is standard input, or standard output where a file is written.
    r = wap(["wbmp2bmp", "-", "-"], open(image, "rb").read())
    check("wbmp2bmp - -", r.returncode == 0 and r.stdout[:2] == b"BM" and len(r.stdout) == 62 + 4 * 2, r.stderr)
    r = wap(["push", "-"], open(si, "rb").read())
    check("push -", r.returncode == 0 and r.stdout.startswith(b'{"href"'), r.stderr)
    r = wap(["capture2pcap", "-", "-"], open(capture, "rb").read())
    check("capture2pcap - -", r.returncode == 0 and len(read_pcap(r.stdout)[1]) == 3, r.stderr)

    # wbmp2bmp: the file written, or nothing left of it.
    check("wbmp2bmp file", wap(["wbmp2bmp", image, out]).returncode == 0 and open(out, "rb").read(2) == b"BM")
    r = wap(["wbmp2bmp", path("cut.wbmp", wbmp(8, 2, b"\xf0")), path("cut.bmp")])
    check("wbmp2bmp cut image", r.returncode == 2 and one_line_message(r, "not a complete WBMP") and
          not os.path.exists(path("cut.bmp")), r.stderr)
    r = wap(["wbmp2bmp", image, os.path.join(tmp, "no", "such", "dir.bmp")])
    check("wbmp2bmp unwritable", r.returncode == 1 and one_line_message(r, "cannot write"), r.stderr)
    r = wap(["wbmp2bmp", image, "/dev/full"])
    check("wbmp2bmp to a full device leaves the device", r.returncode == 1 and
          one_line_message(r, "cannot write '/dev/full'") and stat.S_ISCHR(os.stat("/dev/full").st_mode), r.stderr)

    # headers decode: fields in order, garbage refused at its offset, nothing decoded.
    for name, data, status, expect in [
        ("fields", bytes.fromhex("81ea") + b"X-Name\0value\0", 0, b"Accept-Charset: utf-8\nX-Name: value\n"),
        ("garbage", bytes.fromhex("81ea") + bytes([0xB7, 0x1B, 0x07, 0xFF, 0x00]), 2, b""),
        ("control bytes in a text value", b"X-A\0\x01\x02\0", 2, b""),
        ("empty", b"", 1, b""),
    ]:
        r = wap(["headers", "decode", "--field", "-"], data)
        check("headers --field %s" % name, r.returncode == status and r.stdout == expect and
              (status == 0 or r.stderr.startswith(b"wap: ")), (r.returncode, r.stdout, r.stderr))
    r = wap(["headers", "decode", "--field", "-"], bytes.fromhex("81ea") + b"\xb7\x1b\x07\xff\x00")
    check("headers --field names the offset", b"offset 2" in r.stderr, r.stderr)
    r = wap(["headers", "decode", "-"], bytes([0x9c, 0x01, 0x02]))
    check("headers --block nothing decoded", r.returncode == 1 and one_line_message(r, "no header"), r.stderr)

    # headers encode | decode gives back every line the encoder writes, in binary where
    # the field's grammar reads the value (Content-Type as its number), textually else.
    lines = (b"Accept: text/vnd.wap.wml\nAccept-Charset: big5\nAccept-Language: en\n"
             b"Content-Type: application/vnd.wap.wmlc; charset=utf-8\nUser-Agent: wap/1.0\n"
             b"Cache-Control: max-age=30\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\n"
             b"Authorization: Basic dXNlcjpwYXNz\nX-Wap-Application-Id: x-wap-application:mms.ua\n"
             b"Content-Length: twelve\n")
    encoded = wap(["headers", "encode"], lines)
    r = wap(["headers", "decode"], encoded.stdout)
    check("headers encode | decode", encoded.returncode == 0 and r.returncode == 0 and r.stdout == lines and
          not r.stderr, (r.stdout, r.stderr))
    check("headers encode: Content-Type in binary", b"\x91\x03\x94\x81\xea" in encoded.stdout, encoded.stdout)
    r = wap(["headers", "decode", "--field", "-"], bytes.fromhex("8399"))
    check("headers --field Accept-Language", r.returncode == 0 and r.stdout == b"Accept-Language: en\n", r.stdout)
    r = wap(["headers", "encode"], b"X-Foo: bar\nAccept: */*\n")
    check("headers encode leaves out a name the page does not have", r.returncode == 0 and
          r.stdout == b"\x80\x80" and one_line_message(r, "X-Foo", "left out"), (r.stdout, r.stderr))
    r = wap(["headers", "encode"], b"User-Agent: \x01x\n")
    check("headers encode of a control character", r.returncode == 2 and one_line_message(r, "control"), r.stderr)

    # An MMS block is read with MMS's code page, says so, and encodes back.
    mms = bytes.fromhex("8c82") + b"\x98abc\0" + bytes.fromhex("8d92 8901 81 81ea")
    r = wap(["headers", "decode", "--field", "-"], mms)
    check("headers decode of an MMS block", r.returncode == 0 and r.stdout == (
        b"# MMS header block\nX-Mms-Message-Type: m-notification-ind\nX-Mms-Transaction-ID: abc\n"
        b"X-Mms-MMS-Version: 1.2\nFrom: insert-address\nBcc: (not decoded: ea)\n") and
        b"Accept-Charset" not in r.stdout, r.stdout)
    back = wap(["headers", "encode"], wap(["headers", "decode", "-"], mms[:-2]).stdout)
    check("headers MMS decode | encode", back.returncode == 0 and back.stdout == mms[:-2], back.stdout)
    r = wap(["headers", "decode", "--mms", "-"], b"\x98abc\0")
    check("headers decode --mms", r.stdout == b"# MMS header block\nX-Mms-Transaction-ID: abc\n", r.stdout)

    # capture2pcap: each record one UDP datagram between the documented ends, in order.
    for port_args, port in (([], 9201), (["--port", "9200"], 9200), (["--port", "2948"], 2948)):
        r = wap(["capture2pcap"] + port_args + ["--gateway", "192.0.2.9", capture, out])
        linktype, packets = read_pcap(open(out, "rb").read())
        ends = [udp_of(p) for _, _, p in packets]
        stamps = [s * 1000000 + u for s, u, _ in packets]
        check("capture2pcap %d" % port, r.returncode == 0 and linktype == 101 and ends == [
            (("10.0.0.2", 49152), ("192.0.2.9", port), b"\x0a\x00\x01\x10\x01"),
            (("192.0.2.9", port), ("10.0.0.2", 49152), bytes(range(16))),
            (("10.0.0.2", 49152), ("192.0.2.9", port), b"\x18\x00\x01")] and
            stamps == sorted(set(stamps)), (r.stderr, ends))
    good = open(capture, "rb").read()
    for name, data, status, words in [
        ("not a capture", b"hello, world, this is text", 2, ["not a capture file", "offset 0"]),
        ("empty", b"", 0, []),
        ("cut in the last record", good[:-20], 2, ["cut short", "offset 64", "2 records"]),
        ("wrong marker", good[:32] + b"\xee" + good[33:], 2, ["marker", "offset 32", "1 record "]),
        ("direction against the marker", good[:6] + b"\x01" + good[7:], 2, ["not a capture file", "offset 0"]),
        ("padding not 0xFF", good[:22] + b"\x00" + good[23:], 2, ["padding", "offset 21"]),
    ]:
        r = wap(["capture2pcap", "-", out], data)
        check("capture2pcap %s" % name, r.returncode == status and
              (one_line_message(r, *words) if words else not r.stderr), (r.returncode, r.stderr))
    for args in (["--port", "80"], ["--gateway", "host.example"], []):
        r = wap(["capture2pcap"] + args + ([capture, out] if args else [capture]))
        check("capture2pcap usage %s" % args, r.returncode == 2 and one_line_message(r), r.stderr)

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (count - len(failures), len(failures)))
sys.exit(1 if failures else 0)
