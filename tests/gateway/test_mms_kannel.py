#!/usr/bin/env python3
"""MMS through a real WAP gateway: Kannel's PPG pushes an M-Notification.ind
(content type and X-Wap-Application-Id as text, as Kannel sends them) to
`wap listen --mms --fetch`; wapbox carries the GET of its Content-Location
to a small MMSC of ours (tests/gateway/mmsc.py), which serves a
multipart.related M-Retrieve.conf of 12 KB (SMIL, UTF-16 text, JPEG, WBMP)
and checks the M-NotifyResp.ind it is then sent (the notification's
transaction id, Retrieved). `wap mms send` POSTs an M-Send.req that the
MMSC decodes and answers with an M-Send.conf. Then the same retrieval with
the notification as a confirmed push in a session.

    test_mms_kannel.py WAP_BINARY WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import json
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402
import mmsc  # noqa: E402
import pap_push  # noqa: E402
from test_push_kannel import kannel_dropped_push, udp_bound, wapbox_log_size  # noqa: E402

MMS_UA = "x-wap-application:mms.ua"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(proc, seconds):
    try:
        out, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        check(False, "%s did not end" % proc.args[:3])
    return proc.returncode, [json.loads(line) for line in out.decode().splitlines()], err.decode(errors="replace")


def field(pdu, name):
    for f in pdu["fields"]:
        if f["name"] == name:
            return f
    return {}


def check_notification(line, tid, url, via, what):
    pdu = line.get("mms") or {}
    check(pdu.get("type") == "m-notification-ind", "%s: %r" % (what, pdu.get("type")))
    check(field(pdu, "X-Mms-Transaction-ID").get("value") == tid, "%s: transaction id" % what)
    check(field(pdu, "X-Mms-Content-Location").get("value") == url, "%s: Content-Location" % what)
    for key, value in (("contentType", mmsc.MMS_TYPE), ("applicationId", MMS_UA), ("via", via)):
        check(line.get(key) == value, "%s: %s is %r" % (what, key, line.get(key)))


def check_retrieval(line, url, tid, what):
    check(line.get("result") == "ok", "%s: %s" % (what, line.get("error")))
    check(line.get("url") == url and line.get("replyStatus") == 200, "%s: %r" % (what, line.get("url")))
    check(line.get("bytesReceived", 0) > 3 * 1400, "%s: %s bytes: not in segments" % (what, line.get("bytesReceived")))
    check(line.get("answer") == {"type": "m-notifyresp-ind", "transactionId": tid, "answered": True},
          "%s: answer %r" % (what, line.get("answer")))
    message = line.get("message") or {}
    check(message.get("type") == "m-retrieve-conf", "%s: message %r" % (what, message.get("type")))
    parts = message.get("parts", [])
    check([p["contentType"] for p in parts] == ["application/smil", "text/plain", "image/jpeg",
                                                "image/vnd.wap.wbmp"], "%s: parts %r" % (what, parts))
    if len(parts) == 4:
        check(parts[1].get("text") == mmsc.TEXT, "%s: the UTF-16 text is %r" % (what, parts[1].get("text")))
        check(parts[2]["length"] == len(mmsc.JPEG), "%s: JPEG of %d bytes" % (what, parts[2]["length"]))
    check(field(message, "Subject").get("value") == "Gr\u00fc\u00dfe", "%s: subject" % what)


def check_answer(m, tid, what):
    """The last thing the MMSC was sent is the M-NotifyResp.ind for tid."""
    posted = m.posted[-1] if m.posted else None
    check(posted is not None and posted.path == "/mmsc", "%s: nothing POSTed to the MMSC" % what)
    if not posted:
        return
    check(posted.content_type == mmsc.MMS_TYPE, "%s: POSTed as %r" % (what, posted.content_type))
    check(posted.pdu is not None, "%s: the MMSC cannot read the answer: %s" % (what, posted.error))
    if posted.pdu:
        check(posted.pdu.type == mmsc.NOTIFYRESP_IND, "%s: answered with type 0x%02x" % (what, posted.pdu.type))
        check(posted.pdu.transaction_id == tid, "%s: answered for %r" % (what, posted.pdu.transaction_id))
        check(posted.pdu.token(mmsc.STATUS) == mmsc.RETRIEVED, "%s: status %r" % (what, posted.pdu.token(mmsc.STATUS)))


def push(gw, address, document, confirmed=False):
    code, desc = pap_push.submit(gw.ppg_url, address, document, mmsc.MMS_TYPE, confirmed, application_id=MMS_UA)
    check(pap_push.accepted(code), "the PPG refused a push: %d %s" % (code, desc))


def connectionless(wap, gw, m):
    g = gw.address
    # The escape reaches the MMSC as it stands. (Kannel passes a space on
    # as it stands too, which no HTTP server takes: tests/mms has that case.)
    path = "/mms/a%2bb?id=1"
    m.messages[path] = mmsc.retrieve_conf("RT-1")
    url = m.url + path
    proc = subprocess.Popen([wap, "listen", "--bind", g, "--allow", g, "--count", "1", "--timeout", "30",
                             "--fetch", "--gateway", g, "--mmsc", m.url + "/mmsc"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while not udp_bound(g, 2948) and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.02)
    push(gw, g, mmsc.notification("NT-1", url, len(m.messages[path])))
    status, lines, err = run(proc, 60)
    check(status == 0 and len(lines) == 2, "connectionless: exit %d, %d lines, %s" % (status, len(lines), err))
    if len(lines) == 2:
        check_notification(lines[0], "NT-1", url, "connectionless", "connectionless notification")
        check_retrieval(lines[1], url, "NT-1", "connectionless retrieval")
    check(m.gets == [path], "the MMSC was asked for %r, not %r" % (m.gets, path))
    check_answer(m, "NT-1", "connectionless")


def send(wap, gw, m, work):
    smil = work / "slide.smil"
    smil.write_bytes(mmsc.SMIL)
    picture, note = work / "photo.jpg", work / "note.txt"
    picture.write_bytes(mmsc.JPEG)
    note.write_bytes(mmsc.TEXT.encode())
    before = len(m.posted)
    proc = subprocess.Popen([wap, "mms", "send", "--gateway", gw.address, "--mmsc", m.url + "/mmsc",
                             "--to", "+358409876543/TYPE=PLMN", "--to", "friend@example.com",
                             "--subject", "Gr\u00fc\u00dfe", "--transaction-id", "ST-1", "--smil", str(smil),
                             str(picture), str(note)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    status, lines, err = run(proc, 60)
    check(status == 0 and len(lines) == 1, "send: exit %d, %d lines, %s" % (status, len(lines), err))
    check(len(m.posted) == before + 1, "send: %d POSTs reached the MMSC" % (len(m.posted) - before))
    if len(m.posted) == before + 1:
        pdu = m.posted[-1].pdu
        check(pdu is not None, "the MMSC cannot read the M-Send.req: %s" % m.posted[-1].error)
        if pdu:
            check(pdu.type == mmsc.SEND_REQ and pdu.transaction_id == "ST-1", "send: type 0x%02x" % pdu.type)
            check(pdu.texts(mmsc.TO) == ["+358409876543/TYPE=PLMN", "friend@example.com"],
                  "send: To %r" % pdu.texts(mmsc.TO))
            check(pdu.texts(mmsc.SUBJECT) == ["Gr\u00fc\u00dfe"], "send: Subject %r" % pdu.texts(mmsc.SUBJECT))
            check([data for _, data in pdu.parts] == [mmsc.SMIL, mmsc.JPEG, mmsc.TEXT.encode()],
                  "send: the parts' bytes (%d parts)" % len(pdu.parts))
    if lines:
        line = lines[0]
        check(line.get("result") == "ok" and line.get("mmsStatus") == "Ok", "send: %r" % line.get("error"))
        message = line.get("message") or {}
        check(message.get("type") == "m-send-conf", "send: reply %r" % message.get("type"))
        check(field(message, "X-Mms-Transaction-ID").get("value") == "ST-1", "send: the M-Send.conf's id")
        check(field(message, "Message-ID").get("value") == "sent-0001@mmsc.test", "send: Message-ID")


def confirmed(wap, gw, m):
    # Kannel holds a confirmed push for an address until the next Connect
    # from there: submitted first, the session opened after. The sessions
    # before (the fetch and the send, from 127.0.0.1 too) ended 3 s earlier,
    # so that Kannel does not take the push to one of them
    # (test_push_kannel.py says what was measured).
    path = "/mms/2"
    m.messages[path] = mmsc.retrieve_conf()
    url = m.url + path
    gets = len(m.gets)
    for _ in range(3):
        time.sleep(3)
        log_from = wapbox_log_size(gw)
        push(gw, "127.0.0.1", mmsc.notification("NT-2", url, len(m.messages[path])), confirmed=True)
        proc = subprocess.Popen([wap, "listen", "--session", "--gateway", gw.address, "--count", "1",
                                 "--timeout", "20", "--fetch", "--mmsc", m.url + "/mmsc"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        status, lines, err = run(proc, 60)
        if lines or not kannel_dropped_push(gw, log_from):
            break
        # Kannel's own log says it aborted its session with the push in it:
        # not the client's doing, so the push is submitted again.
        print("note: Kannel aborted its old session with the confirmed push; pushed again")
    check(status == 0 and len(lines) == 2, "confirmed: exit %d, %d lines, %s" % (status, len(lines), err))
    if len(lines) == 2:
        check_notification(lines[0], "NT-2", url, "session", "confirmed notification")
        check(lines[0].get("pduType") == 7, "confirmed: PDU type %r" % lines[0].get("pduType"))
        check_retrieval(lines[1], url, "NT-2", "retrieval in the session")
    check(m.gets[gets:] == [path], "confirmed: the MMSC was asked for %r" % m.gets[gets:])
    check_answer(m, "NT-2", "confirmed")


def main():
    args = gateway.test_setup(sys.argv, "mms")
    if not args:
        return 77
    wap, work = args
    with gateway.Gateway(work / "kannel") as gw, mmsc.Mmsc() as m:
        connectionless(wap, gw, m)
        send(wap, gw, m, work)
        confirmed(wap, gw, m)
    print("%d checks failed" % len(failures) if failures else "every MMS transaction went through Kannel")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
