#!/usr/bin/env python3
"""wap mms: encode and decode read each other; the JSON of a decode names
every field and part (offsets and lengths point at the part's bytes);
--parts writes the bodies, texts as UTF-8, and never outside its folder
whatever the Content-Location says; the replies' bytes; errors in words.

    check_mms_cli.py WAP_BINARY
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from gen_mms_samples import entry, uintvar  # noqa: E402  the samples' own multipart writer

WAP = sys.argv[1]
failures = []
count = 0


def wap(args, data=b""):
    return subprocess.run([WAP] + args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def check(name, ok, detail=""):
    global count
    count += 1
    if not ok:
        failures.append("%s %s" % (name, detail))


def location(text):
    return b"\x8e" + text + b"\x00"


def retrieve_conf(parts):
    """An M-Retrieve.conf, multipart.mixed, with (content type, headers, data) parts."""
    head = bytes.fromhex("8c84") + b"\x98r1\x00" + bytes.fromhex("8d92 85045f5e1000") + b"\x96Hi\x00" + b"\x84\xa3"
    return head + uintvar(len(parts)) + b"".join(entry(*p) for p in parts)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        def path(name, data=None):
            p = os.path.join(tmp, name)
            if data is not None:
                with open(p, "wb") as f:
                    f.write(data)
            return p

        smil = path("m.smil", b'<smil><body><par><img src="p.jpg"/><text src="a.txt"/></par></body></smil>')
        text = path("a.txt", "Grüße 😀".encode())
        jpeg = path("p.jpg", b"\xff\xd8\xff\xe0" + bytes(range(256)) * 4)
        raw = path("x.bin", b"\x00\x01\x02")

        # send-req, decoded back: every field and part, offsets at the parts' bytes.
        out = path("s.mms")
        r = wap(["mms", "encode", "send-req", "--to", "+358401234567/TYPE=PLMN", "--cc", "a@b.example",
                 "--subject", "Grüße 😀", "--from", "me@here", "--smil", smil, "--transaction-id", "T-1",
                 "-o", out, text, jpeg, "application/octet-stream=" + raw])
        check("encode send-req", r.returncode == 0 and not r.stdout and not r.stderr, r.stderr)
        pdu = open(out, "rb").read()
        r = wap(["mms", "decode", "--strict", out])
        check("decode send-req", r.returncode == 0 and r.stdout.count(b"\n") == 1, r.stderr)
        doc = json.loads(r.stdout)
        fields = {f["name"]: f for f in doc["fields"]}
        check("type and version", doc["type"] == "m-send-req" and doc["version"] == "1.2", doc)
        check("transaction id", fields["X-Mms-Transaction-ID"]["value"] == "T-1", fields)
        check("subject as UTF-8", fields["Subject"]["value"] == "Grüße 😀" and fields["Subject"]["charset"] == 106,
              fields["Subject"])
        check("address split", fields["To"]["address"] == "+358401234567" and fields["To"]["addressType"] == "PLMN",
              fields["To"])
        check("From", fields["From"]["value"] == "me@here", fields["From"])
        check("related with its SMIL root", doc["contentType"] == "application/vnd.wap.multipart.related" and
              doc["start"] == "<smil>", doc)
        parts = doc["parts"]
        expected = [("application/smil", smil), ("text/plain", text), ("image/jpeg", jpeg),
                    ("application/octet-stream", raw)]
        check("four parts", len(parts) == 4, parts)
        for part, (ctype, source) in zip(parts, expected):
            data = open(source, "rb").read()
            check("part %s" % ctype, part["contentType"] == ctype and
                  part["contentLocation"] == os.path.basename(source) and part["length"] == len(data) and
                  pdu[part["offset"]:part["offset"] + part["length"]] == data, part)
        check("text part as text", parts[1]["text"] == "Grüße 😀" and parts[1]["charset"] == 106, parts[1])

        # --parts: every body written, texts as UTF-8 (a UTF-16 text here), and
        # no Content-Location leads out of the folder.
        utf16 = "Grüße 😀".encode("utf-16")
        hostile = retrieve_conf([
            (b"\x83", location(b"../../escape.txt"), b"one"),
            (b"\x9e", location(b"/etc/passwd"), b"\xff\xd8two"),
            (bytes.fromhex("05 83 81 02 03 f7"), location(b".."), utf16),
            (b"\x83", location(b"a/../../b\\..\\c"), b"four"),
            (b"\x83", b"", b"five"),
            (b"\x83", location(b"../../escape.txt"), b"six"),
        ])
        parts_dir = path("parts")
        outside = os.listdir(tmp)
        r = wap(["mms", "decode", "--parts", parts_dir, "-"], hostile)
        check("decode --parts", r.returncode == 0, r.stderr)
        written = sorted(os.listdir(parts_dir))
        check("part names stay in the folder", written == sorted(["escape.txt", "passwd", "part", "c",
                                                                   "1-part", "1-escape.txt"]), written)
        check("nothing written beside the folder", sorted(os.listdir(tmp)) == sorted(outside + ["parts"]))
        check("escape.txt is the first part", open(os.path.join(parts_dir, "escape.txt"), "rb").read() == b"one")
        check("the UTF-16 text written as UTF-8",
              open(os.path.join(parts_dir, "part"), "rb").read() == "Grüße 😀".encode(), written)
        files = [p.get("file") for p in json.loads(r.stdout)["parts"]]
        check("the JSON names the files", files == ["escape.txt", "passwd", "part", "c", "1-part",
                                                    "1-escape.txt"], files)
        # A link planted in the folder under a part's name is not followed.
        links = path("links")
        os.mkdir(links)
        target = path("target", b"keep")
        os.symlink(target, os.path.join(links, "escape.txt"))
        r = wap(["mms", "decode", "--parts", links, "-"], hostile)
        check("a planted link is not followed", r.returncode == 1 and open(target, "rb").read() == b"keep" and
              b"cannot write" in r.stderr, (r.returncode, r.stderr))

        # The replies, byte for byte.
        for args, expect in (
                (["notifyresp", "--transaction-id", "abc"], "8c83 98616263 00 8d92 9581"),
                (["notifyresp", "--transaction-id", "a%2b b", "--status", "deferred", "--report-allowed", "no",
                  "--mms-version", "1.0"], "8c83 9861253262206200 8d90 9583 9181"),
                (["acknowledge", "--transaction-id", "r2", "--report-allowed", "yes"], "8c85 98723200 8d92 9180")):
            r = wap(["mms", "encode"] + args)
            check("encode %s" % args, r.returncode == 0 and r.stdout == bytes.fromhex(expect), r.stdout.hex())

        # Errors: one line, exit 2 for usage, 1 for a PDU that does not decode.
        for args, words in (
                (["mms"], ["usage"]), (["mms", "frob"], ["unknown mms action"]),
                (["mms", "encode"], ["needs a PDU"]), (["mms", "encode", "m-bogus"], ["unknown PDU"]),
                (["mms", "encode", "notifyresp"], ["--transaction-id"]),
                (["mms", "encode", "notifyresp", "--transaction-id", "a", "--status", "lost"], ["unknown status"]),
                (["mms", "encode", "notifyresp", "--transaction-id", "\x01"], ["cannot encode"]),
                (["mms", "encode", "send-req", text], ["--to"]),
                (["mms", "encode", "send-req", "--to", "a@b"], ["part FILE"]),
                (["mms", "encode", "send-req", "--to", "a@b", raw], ["no content type", "TYPE=FILE"]),
                (["mms", "decode", "--to", "a@b"], ["only --strict"]),
                (["mms", "encode", "acknowledge", "--transaction-id", "a", "--strict"], ["for mms decode"])):
            r = wap(args)
            err = r.stderr.decode()
            check("error %s" % args, r.returncode == 2 and err.startswith("wap: ") and err.count("\n") == 1 and
                  all(w in err for w in words) and not r.stdout, (r.returncode, err))
        bad = path("bad.mms", bytes.fromhex("8c83 98") + b"t")
        r = wap(["mms", "decode", out, bad, "--strict", out])
        err = r.stderr.decode()
        check("a PDU that does not decode", r.returncode == 1 and r.stdout.count(b"\n") == 2 and
              err.count("\n") == 1 and "bad.mms: truncated at offset 2 (X-Mms-Transaction-ID)" in err, err)
        r = wap(["mms", "decode", "--strict", "-"], bytes.fromhex("8c83 8d92 9581"))
        check("strict names the field", r.returncode == 1 and b"missing field" in r.stderr and
              b"X-Mms-Transaction-ID" in r.stderr, r.stderr)
        r = wap(["mms", "decode", "-"], bytes.fromhex("8c83 8d92 9581"))
        warnings = json.loads(r.stdout).get("warnings", [])
        check("tolerant warns", r.returncode == 0 and warnings and warnings[0]["field"] == "X-Mms-Transaction-ID",
              r.stdout)

    print("%d passed, %d failed" % (count - len(failures), len(failures)))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
