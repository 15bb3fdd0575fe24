#!/usr/bin/env python3
"""`wap get` through a real gateway (Kannel) to the local origin, over WTP
sessions (the default) and connectionless: bodies byte for byte, curl's
options (-o, -i, -f, -H, -d, -u, -L, --max-redirs, -v), the messages for
401, 406, 502 and replies too long for a datagram, the exit statuses, the password asked for on a
terminal and the progress meter on one.

    test_client.py WAP_BINARY WORK_DIR
exits 77 (skipped) when `wap get` is not built or kannel cannot be installed.
"""

import os
import pty
import re
import select
import stat
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402

CL = ["--connectionless"]
REQUIRED = 'authentication required for realm "test" (401 Unauthorized): give -u USER[:PASSWORD]'
REFUSED = 'the gateway refused the credentials for realm "test" (401 Unauthorized)'


def include_head(status, *fields):
    return ("WSP %s\n" % status + "".join(f + "\n" for f in fields) + "\n").encode()


def cases(work):
    post = work / "post.txt"
    post.write_bytes(gateway.big_body(5000))
    out = work / "out.bin"
    big = gateway.big_body(100000)
    wml_head = include_head("200 OK", "Content-Type: text/vnd.wap.wml", "Content-Length: %d" % len(gateway.WML_PAGE))
    # (name, options, path, exit status, standard output, message or None for no standard error at all)
    # Standard output: bytes for equality, a str it must hold, a callable; a message: a str of stderr's one line.
    table = [
        ("a 100 KB page in a session (the default)", [], "/big/100000", 0, big, None),
        ("-o FILE", ["-o", str(out)], "/big/100000", 0, b"", None),
        ("-i", ["-i"], "/wml", 0, wml_head + gateway.WML_PAGE, None),
        ("-i connectionless", CL + ["-i", "-H", "Accept: text/vnd.wap.wml"], "/wml", 0,
         wml_head + gateway.WML_PAGE, None),
        ("--port 9200 is connectionless", ["--port", "9200", "-H", "Accept: */*"], "/big/5000", 0,
         gateway.big_body(5000), None),
        ("a redirect followed", ["-i"], "/redirect", 0, lambda o, u: o.startswith(include_head(
            "200 OK", "Content-Type: text/vnd.wap.wml", "Location: %s/wml" % u,
            "Content-Length: %d" % len(gateway.WML_PAGE))), None),
        ("a redirect followed connectionless", CL + ["-i"], "/redirect", 0, lambda o, u: o.startswith(include_head(
            "200 OK", "Content-Type: text/vnd.wap.wml", "Location: %s/wml" % u,
            "Content-Length: %d" % len(gateway.WML_PAGE))), None),
        ("-L: a redirect loop ends at the limit", ["-L"], "/loop/0", 47, b"", "too many redirects (20)"),
        ("a redirect loop connectionless", CL + ["-L"], "/loop/0", 47, b"", "too many redirects (20)"),
        ("--max-redirs 3", ["--max-redirs", "3"], "/loop/0", 47, b"", "too many redirects (3)"),
        # Kannel hands each 302 of a page that redirects to itself back
        # unchanged (Location "/loop" as the origin wrote it) and never stops
        # the loop itself: the client's limit ends the request (-19).
        ("a page that redirects to itself", ["--max-redirs", "5"], "/loop", 47, b"", "too many redirects (5)"),
        ("a page that redirects to itself connectionless", CL + ["--max-redirs", "5"], "/loop", 47, b"",
         "too many redirects (5)"),
        ("--max-redirs 1 and one redirect", ["--max-redirs", "1"], "/redirect", 0, gateway.WML_PAGE, None),
        ("--max-redirs 0 connectionless", CL + ["--max-redirs", "0"], "/redirect", 47, b"", "too many redirects (0)"),
        ("not found", [], "/nothing", 0, b"not here\n", None),
        ("-f on 404", ["-f"], "/nothing", 22, b"", "the gateway answered 404 Not Found"),
        ("-f on 404 connectionless", CL + ["-f"], "/nothing", 22, b"", "the gateway answered 404 Not Found"),
        ("401 without credentials", [], "/auth", 0, b"", REQUIRED),
        ("401 without credentials connectionless", CL, "/auth", 0, b"who are you?\n", REQUIRED),
        ("-f on 401", ["-f"], "/auth", 22, b"", REQUIRED),
        ("-u USER:PASSWORD", ["-u", "user:pass"], "/auth", 0, b"authorized", None),
        ("-u USER:PASSWORD connectionless", CL + ["-u", "user:pass"], "/auth", 0, b"authorized", None),
        ("old --user --password", ["--user", "user", "--password", "pass"], "/auth", 0, b"authorized", None),
        ("a wrong password", ["-u", "user:nope"], "/auth", 0, b"", REFUSED),
        ("a wrong password connectionless", CL + ["-u", "user:nope"], "/auth", 0, b"", REFUSED),
        # The default Accept ends with */*: Kannel hands on application/octet-stream.
        ("the default Accept takes any type", [], "/binary", 0, bytes(range(32)), None),
        ("the default Accept takes any type connectionless", CL, "/binary", 0, bytes(range(32)), None),
        ("406 suggests an Accept header", ["-f", "-H", "Accept: text/plain"], "/binary", 22, b"", "-H 'Accept: */*'"),
        ("406 connectionless", CL + ["-H", "Accept: text/plain"], "/binary", 0, b"", "-H 'Accept: */*'"),
        ("-H 'Accept: */*'", ["-H", "Accept: */*"], "/binary", 0, bytes(range(32)), None),
        # A 502 names the Client-SDU-Size only for a page the gateway fetched
        # (the reply has the origin's headers); otherwise it could not fetch it.
        ("502 names the SDU size", ["--sdu-size", "8000"], "/big/10000", 0, b"",
         "Client-SDU-Size (8000 bytes); raise it with --sdu-size"),
        ("502 for a refused origin", ["--sdu-size", "8000"], "http://127.0.0.1:1/x", 0, b"",
         "the gateway could not fetch the page (502 Bad Gateway)"),
        ("502 for a refused origin connectionless, -f", CL + ["-f"], "http://127.0.0.1:1/x", 22, b"",
         "the gateway could not fetch the page (502 Bad Gateway)"),
        ("502 for https://", [], "https://127.0.0.1:1/x", 0, b"", "could not fetch the page"),
        ("502 for ftp://", ["-f"], "ftp://127.0.0.1/x", 22, b"", "could not fetch the page"),
        ("--sdu old alias", ["--sdu", "20000"], "/big/10000", 0, gateway.big_body(10000), None),
        # Kannel sends it as one 20 KB datagram: too long for the client's
        # buffer, dropped, and the request fails; nothing of it is written.
        ("a 20 KB connectionless reply fails cleanly", ["--port", "9200"], "/big/20000", 56, b"",
         "datagram larger than the client's receive buffer (10240 bytes) and was dropped"),
        ("-H adds, replaces and removes", ["-H", "X-Test: 1", "-H", "User-Agent: wap-test", "-H", "Accept-Language:"],
         "/headers", 0, lambda o, u: b"X-Test: 1" in o and b"wap-test" in o and b"Velmora" not in o and
         b"Accept-Language" not in o and b"Accept-Charset" in o, None),
        ("default headers", [], "/headers", 0, "Velmora-VM2/1.0", None),
        ("the default Accept ends with */*", CL, "/headers", 0,
         lambda o, u: re.search(rb"(?m)^Accept: .*text/html, \*/\*", o), None),
        ("-d TEXT", ["-d", "a=1", "-d", "b=2"], "/echo", 0, b"a=1&b=2", None),
        ("-d @FILE segmented, --type", ["-d", "@" + str(post), "--type", "text/plain"], "/echo", 0,
         gateway.big_body(5000), None),
        ("--post FILE connectionless", CL + ["--post", str(post)], "/echo", 0, gateway.big_body(5000), None),
        ("-o /dev/full", ["-o", "/dev/full"], "/wml", 23, b"", "cannot write '/dev/full'"),
        ("-s keeps messages back", ["-s", "-f"], "/nothing", 22, b"", ""),
        ("-sS shows them", ["-sS", "-f"], "/nothing", 22, b"", "404 Not Found"),
    ]
    checks = {"-o FILE": lambda: out.read_bytes() == big,
              "-o /dev/full": lambda: stat.S_ISCHR(os.stat("/dev/full").st_mode)}  # a device is never removed
    return table, checks


def body_ok(expect, got, origin_url):
    if isinstance(expect, bytes):
        return got == expect
    if isinstance(expect, str):
        return expect.encode() in got
    return expect(got, origin_url)


def run_case(wap, gw, origin, case, extra_check):
    name, options, path, want_exit, want_out, message = case
    url = path if "://" in path else origin.url + path
    cmd = [wap, "get", "--gateway", gw.address, "-m", "40"] + options + [url]
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ["%s: wap get did not end" % name]
    err = p.stderr.decode(errors="replace")
    problems = []
    if p.returncode != want_exit:
        problems.append("exit status %d, expected %d" % (p.returncode, want_exit))
    if not body_ok(want_out, p.stdout, origin.url):
        problems.append("output of %d bytes: %r" % (len(p.stdout), p.stdout[:120]))
    if message is None and err:
        problems.append("unexpected messages")
    if message == "" and err:
        problems.append("-s printed messages")
    if message and not (err.startswith("wap: ") and message in err and err.count("\n") == 1):
        problems.append("no message line with %r" % message)
    if extra_check and not extra_check():
        problems.append("the written file differs")
    if problems:
        return ["%s: %s\n  command: %s\n  stderr: %s" % (name, "; ".join(problems), " ".join(cmd),
                                                        err.strip().replace("\n", "\n          "))]
    return []


def verbose_checks(wap, gw, origin):
    """-v: a line per PDU both ways, the request and the reply headers, and
    none of the stack's own lines, which -vv adds; never the password."""
    problems = []
    session = [r"^> WTP Invoke TID 1 class 2: WSP Connect version 1\.0$", r"^< WTP Result TID 1: WSP ConnectReply",
               r"^> WTP Ack TID 1$", r"^> WTP Invoke TID 2 class 2: WSP Get http://\S+/big/3000$",
               r"^>   Accept: ", r"^>   User-Agent: Velmora",
               r"^< WTP Result TID 2: WSP Reply 200 OK, \d+ bytes of data$", r"^<   Content-Length: 3000$",
               r"^< WTP Segmented Result TID 2 PSN 1, 1400 bytes$", r"^> WTP Ack TID 2 PSN 2$"]
    for options, wanted, unwanted in [
        (["-v"], session, [r"^\* "]),
        (["-vv"], session + [r"^\* \S"], []),
        (["-v"] + CL + ["-H", "Accept: text/plain"], [r"^> TID 0x01: WSP Get http://\S+/big/3000$",
                                                      r"^>   Accept: ",
                                                      r"^< TID 0x01: WSP Reply 200 OK, 3000 bytes of data$",
                                                      r"^<   Content-Type: text/plain$"], [r"^\* "]),
    ]:
        p = subprocess.run([wap, "get", "--gateway", gw.address, "-u", "user:pass"] + options +
                           [origin.url + "/big/3000"], capture_output=True, timeout=60)
        err = p.stderr.decode(errors="replace")
        missing = [w for w in wanted if not re.search(w, err, re.M)]
        extra = [w for w in unwanted if re.search(w, err, re.M)]
        if p.returncode != 0 or missing or extra or p.stdout != gateway.big_body(3000):
            problems.append("%s: exit %d, lines missing %s, lines not wanted %s\n%s" % (
                options, p.returncode, missing, extra, err))
    for options in (["-v"], ["-vv"], ["-vv"] + CL):
        p = subprocess.run([wap, "get", "--gateway", gw.address, "-u", "user:pass"] + options + [origin.url + "/auth"],
                           capture_output=True, timeout=60)
        if p.returncode != 0 or p.stdout != b"authorized" or b"pass" in p.stderr.replace(b"password", b"") or \
                b"Authorization: (credentials hidden)" not in p.stderr:
            problems.append("%s with credentials: exit %d, the password shown?\n%s" % (
                options, p.returncode, p.stderr.decode()))
    return problems


def on_terminal(args, typed=None, seconds=60):
    """Runs wap on a new pseudo-terminal; returns (exit status, everything it wrote there)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(args[0], args)
    output, sent = b"", False
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if typed is not None and not sent and b"password" in output:
            os.write(fd, typed)
            sent = True
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the child has closed the terminal
            break
        if not chunk:
            break
        output += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), output


def terminal_checks(wap, gw, origin, work):
    problems = []
    out = work / "tty.bin"
    base = [wap, "get", "--gateway", gw.address, "-m", "40", "-o", str(out)]
    # -u USER: the password is asked for on the terminal and not echoed.
    code, text = on_terminal(base + ["-u", "user", origin.url + "/auth"], typed=b"pass\n")
    prompt = b"Enter host password for user 'user':"
    if code != 0 or out.read_bytes() != b"authorized" or not text.startswith(prompt) or \
            text[len(prompt):].strip() != b"":
        problems.append("password on the terminal: exit %d, terminal %r" % (code, text))
    # The progress meter: bytes of the Content-Length, on the terminal only, not with -s.
    code, text = on_terminal(base + [origin.url + "/big/100000"])
    if code != 0 or out.read_bytes() != gateway.big_body(100000) or text.count(b"\r") < 2 or \
            not text.endswith(b"100000 of 100000 bytes 100%\r\n"):
        problems.append("progress meter: exit %d, terminal %r" % (code, text[-200:]))
    code, text = on_terminal(base + ["-s", origin.url + "/big/100000"])
    if code != 0 or text:
        problems.append("progress meter with -s: exit %d, terminal %r" % (code, text[-200:]))
    code, text = on_terminal(base + [origin.url + "/big/1000"])
    if code != 0 or text:
        problems.append("a meter for one datagram: exit %d, terminal %r" % (code, text[-200:]))
    return problems


def main():
    args = gateway.test_setup(sys.argv)
    if not args:
        return 77
    wap, work = args
    failures = []
    gw = gateway.Gateway(work / "kannel")
    with gw, gateway.Origin(work / "kannel" / "origin.log") as origin:
        print("gateway %s, origin %s" % (gw.address, origin.url))
        table, checks = cases(work)
        for case in table:
            problems = run_case(wap, gw, origin, case, checks.get(case[0]))
            print("%s %s" % ("FAIL" if problems else "ok  ", case[0]))
            failures += problems
        for name, problems in (("-v", verbose_checks(wap, gw, origin)),
                               ("on a terminal", terminal_checks(wap, gw, origin, work))):
            print("%s %s" % ("FAIL" if problems else "ok  ", name))
            failures += problems
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(table) + 2 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
