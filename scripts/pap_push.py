#!/usr/bin/env python3
"""A push initiator: submits one push to a push proxy gateway (Kannel's PPG)
as a PAP request, multipart/related over HTTP: the PAP control entity with
the address and the delivery method, then the SI or SL document as XML (the
PPG compiles it to WBXML).

    pap_push.py --ppg URL --address IP [--confirmed] [--type si|sl|co] FILE

FILE ('-': standard input) is the XML document. --address names the handset:
the PAP address WAPPUSH=IP/TYPE=IPv4@ppg. Prints the PAP response code and
description; exits 0 when the PPG accepted the push (code 1000 or 1001), 1
when it refused it, 2 when it could not be reached.
"""

import argparse
import itertools
import sys
import urllib.error
import urllib.request

CONTENT_TYPES = {"si": "text/vnd.wap.si", "sl": "text/vnd.wap.sl", "co": "text/vnd.wap.co"}
_ids = itertools.count(1)

PAP_CONTROL = """<?xml version="1.0"?>
<!DOCTYPE pap PUBLIC "-//WAPFORUM//DTD PAP 1.0//EN" "http://www.wapforum.org/DTD/pap_1.0.dtd">
<pap>
<push-message push-id="{push_id}">
<address address-value="WAPPUSH={address}/TYPE=IPv4@ppg.wapstack.test"/>
<quality-of-service delivery-method="{method}" network-required="true" network="GSM" bearer-required="true" bearer="CSD"/>
</push-message>
</pap>
"""


def pap_request(address, document, content_type, confirmed=False, push_id=None, boundary="wapstack-pap-boundary",
                application_id=None):
    """The body and the Content-Type of one PAP push submission; the
    content entity's X-Wap-Application-Id when application_id is given (the
    PPG passes it on in the push)."""
    push_id = push_id or "wapstack-%d@pi.wapstack.test" % next(_ids)
    control = PAP_CONTROL.format(push_id=push_id, address=address,
                                 method="confirmed" if confirmed else "unconfirmed")
    app = "X-Wap-Application-Id: %s\r\n" % application_id if application_id else ""
    body = ("--{b}\r\nContent-Type: application/xml\r\n\r\n{c}\r\n--{b}\r\nContent-Type: {t}\r\n{a}\r\n"
            .format(b=boundary, c=control, t=content_type, a=app).encode() + document +
            ("\r\n--%s--\r\n" % boundary).encode())
    return body, 'multipart/related; boundary=%s; type="application/xml"' % boundary


def submit(ppg_url, address, document, content_type, confirmed=False, push_id=None, timeout=10,
           application_id=None):
    """Posts the push; returns (PAP code, description) from the response."""
    body, ctype = pap_request(address, document, content_type, confirmed, push_id,
                              application_id=application_id)
    request = urllib.request.Request(ppg_url, data=body, headers={"Content-Type": ctype})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as r:
            text = r.read().decode(errors="replace")
    except urllib.error.HTTPError as e:
        text = e.read().decode(errors="replace")
    return response_code(text)


def response_code(text):
    """The code and desc attributes of the PAP response-result (or badmessage-response)."""
    import re
    m = re.search(r'code\s*=\s*"(\d+)"(?:\s+desc="([^"]*)")?', text)
    return (int(m.group(1)), m.group(2) or "") if m else (0, text[:200])


def accepted(code):
    return code in (1000, 1001)


def main(argv):
    p = argparse.ArgumentParser(description="submit a WAP push to a PPG with PAP")
    p.add_argument("--ppg", required=True, help="the PPG's URL, e.g. http://127.0.0.1:8080/wappush")
    p.add_argument("--address", required=True, help="the handset's IPv4 address")
    p.add_argument("--type", choices=sorted(CONTENT_TYPES), default="si")
    p.add_argument("--confirmed", action="store_true", help="a confirmed push (delivered in a session)")
    p.add_argument("file")
    a = p.parse_args(argv)
    document = sys.stdin.buffer.read() if a.file == "-" else open(a.file, "rb").read()
    try:
        code, desc = submit(a.ppg, a.address, document, CONTENT_TYPES[a.type], a.confirmed)
    except OSError as e:
        print("pap_push.py: cannot reach %s: %s" % (a.ppg, e), file=sys.stderr)
        return 2
    print(code, desc)
    return 0 if accepted(code) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
