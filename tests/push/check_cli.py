#!/usr/bin/env python3
"""`wap push` over every fixture: the printed line is the expected puts, and
a document that fails exits 1 with one line that says in words what is wrong
and gives the parser's result. SI and SL run bare and as push PDUs; CO always
as a push PDU. Both with --type and auto."""
import os
import subprocess
import sys
import tempfile

wap, fixtures = sys.argv[1], sys.argv[2]
content_types = {"si": 0xAE, "sl": 0xB0, "co": 0xB2}
kinds = {"si": "SI", "sl": "SL", "co": "CO"}
failures = 0
count = 0
with tempfile.TemporaryDirectory() as scratch:
    for kind in ("si", "sl", "co"):
        folder = os.path.join(fixtures, kind)
        for name in sorted(n[:-6] for n in os.listdir(folder) if n.endswith(".wbxml")):
            with open(os.path.join(folder, name + ".expect"), encoding="utf-8") as f:
                lines = f.read().splitlines()
            result = int(lines[1].split()[1])
            with open(os.path.join(folder, name + ".wbxml"), "rb") as f:
                body = f.read()
            pdu_path = os.path.join(scratch, name + ".pdu")
            with open(pdu_path, "wb") as f:
                f.write(bytes([0x01, 0x06, 0x01, content_types[kind]]) + body)
            runs = [["--type", kind, "--pdu", pdu_path], [pdu_path]]
            if kind != "co":
                runs += [["--type", kind, os.path.join(folder, name + ".wbxml")]]
            for args in runs:
                count += 1
                p = subprocess.run([wap, "push", *args], capture_output=True)
                out = p.stdout.decode("utf-8")
                if result == 1:
                    ok = p.returncode == 0 and out == lines[2] + "\n"
                else:
                    err = p.stderr.decode()
                    ok = p.returncode == 1 and out == "" and err.count("\n") == 1 and \
                        err.startswith("wap: ") and kinds[kind] in err and \
                        err.endswith(" (%d)\n" % result) and "PUSH_" not in err
                if not ok:
                    failures += 1
                    print("FAIL %s %s: rc=%d out=%r err=%r" % (name, args, p.returncode, out, p.stderr))

# A cache-operation PDU with header fields: the header keys come first, in the
# order the natives put them (the block's last kept field first).
co_fields = b"\xb2" + b"\xb0http://push.example/co/news\x00" + b"\xb4\x83"
with open(os.path.join(fixtures, "co", "co_both_table.wbxml"), "rb") as f:
    co_body = f.read()
with tempfile.NamedTemporaryFile(suffix=".pdu") as pdu:
    pdu.write(bytes([0x01, 0x06, len(co_fields)]) + co_fields + co_body)
    pdu.flush()
    p = subprocess.run([wap, "push", pdu.name], capture_output=True)
    expected = ('{"Authenticated":1,"Trusted":1,"ContentUri":"http://push.example/co/news",'
                '"InvalidateObjectUri":"http://www.a.example/1","InvalidateServiceUri":"https://b.example.org/2"}\n')
    count += 1
    if p.returncode != 0 or p.stdout.decode() != expected:
        failures += 1
        print("FAIL co header keys: rc=%d out=%r" % (p.returncode, p.stdout))
print("%d passed, %d failed" % (count - failures, failures))
sys.exit(1 if failures else 0)
