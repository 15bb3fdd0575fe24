#!/usr/bin/env python3
"""A local Kannel WAP gateway and a small HTTP origin behind it.

    gateway.py run --dir DIR [--address A] [-- COMMAND ARGS...]

installs kannel when it is missing, writes DIR/kannel.conf from
tests/gateway/kannel.conf.in, starts bearerbox and wapbox, waits until the
gateway answers a connectionless Get of kannel:alive, starts the origin, then
runs COMMAND with these variables set (or waits for Ctrl-C without one):

    WAP_GATEWAY      the gateway's loopback address (UDP 9200 and 9201)
    WAP_PPG          URL of its push proxy gateway, http://ADDRESS:PORT/wappush,
                     taking PAP push submissions (scripts/pap_push.py)
    WAP_ORIGIN       base URL of the origin, http://127.0.0.1:PORT
    WAP_GATEWAY_DIR  DIR (configuration, logs)
    WAP_GATEWAY_PIDS process ids of wapbox and bearerbox

and stops everything by process id when the command ends, whatever its
outcome: SIGTERM to wapbox, then to bearerbox, SIGKILL after 10 s. Its exit
status is the command's. Each gateway gets a loopback address of its own
(127.0.0.N with UDP 9200 and 9201 free) and free TCP ports, so several can run
side by side. The admin password is WAPSTACK_KANNEL_ADMIN_PASSWORD, by default
the test value "test-admin"; the admin interface listens on the loopback
address only.

The origin serves:
    GET  /wml          a WML deck (text/vnd.wap.wml)
    GET  /big/N        N bytes of text/plain (a numbered line pattern), N <= 500000
    GET  /redirect     302 with the relative Location /wml
    GET  /loop         302 with the Location /loop: a page that redirects to itself
    GET  /loop/N       302 to /loop/N+1, without end
    GET  /binary       32 bytes of application/octet-stream
    GET  /auth         401 Basic realm "test" unless the credentials are user/pass
    GET  /headers      the request's header lines as text/plain
    POST /echo         the request body, as text/plain
    anything else      404
Python code can use Gateway and Origin directly as context managers.
"""

import ctypes
import fcntl
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
from base64 import b64encode
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wsp_probe  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
TEMPLATE = REPO / "tests" / "gateway" / "kannel.conf.in"
PASSWORD_VARIABLE = "WAPSTACK_KANNEL_ADMIN_PASSWORD"
DEFAULT_ADMIN_PASSWORD = "test-admin"
STOP_SECONDS = 10

WML_PAGE = (b'<?xml version="1.0"?>\n'
            b'<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" '
            b'"http://www.wapforum.org/DTD/wml_1.1.xml">\n'
            b'<wml><card id="main" title="wapstack"><p>Hello from the origin</p></card></wml>\n')


class Unavailable(Exception):
    """Kannel is not installed and cannot be installed here."""


def big_body(n):
    """n bytes of lines "000001 ...\\n", so a lost or repeated segment shows."""
    out = bytearray()
    line = 0
    while len(out) < n:
        out += b"%06d abcdefghijklmnopqrstuvwxyz0123456789\n" % line
        line += 1
    return bytes(out[:n])


def find_tool(name):
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/usr/local/sbin")


def ensure_kannel():
    """Paths of bearerbox and wapbox, installing the kannel package when missing."""
    if not (find_tool("bearerbox") and find_tool("wapbox")):
        cmd = ["apt-get", "install", "-y", "-qq", "kannel"]
        if os.geteuid() != 0:
            if not shutil.which("sudo"):
                raise Unavailable("kannel is not installed and apt-get needs root")
            cmd = ["sudo", "-n"] + cmd
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL).returncode != 0:
            raise Unavailable("apt-get install kannel failed")
    bearerbox, wapbox = find_tool("bearerbox"), find_tool("wapbox")
    if not (bearerbox and wapbox):
        raise Unavailable("bearerbox/wapbox not found after installing kannel")
    return bearerbox, wapbox


def skip_reason(wap=None, programs=(), subcommand="get"):
    """Why a test against a local gateway cannot run here, or None: the `wap`
    tool built without the subcommand it needs, a program missing, kannel not
    installable. Sets up exit_on_signals() when the test can run."""
    if wap and "wap " + subcommand not in subprocess.run([wap, "--help"], capture_output=True, text=True).stdout:
        return "this build of wap has no wap %s" % subcommand
    for program in programs:
        if not shutil.which(program):
            return "%s is not installed" % program
    try:
        ensure_kannel()
    except Unavailable as e:
        return str(e)
    exit_on_signals()
    return None


def test_setup(argv, subcommand="get", programs=()):
    """The WAP_BINARY and WORK_DIR arguments of a test script against a local
    gateway, the work folder made; None, after printing why, when the test
    cannot run here (the script then exits 77, skipped)."""
    wap, work = argv[1], Path(argv[2]).resolve()
    reason = skip_reason(wap, programs, subcommand)
    if reason:
        print("skipped:", reason)
        return None
    work.mkdir(parents=True, exist_ok=True)
    return wap, work


def _die_with_parent():
    # The gateway processes get SIGTERM when the process that started them
    # dies, so that a killed test leaves nothing behind.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def _bind_udp(address, ports):
    """UDP sockets bound to address on each of ports, or None when one is taken."""
    socks = []
    try:
        for port in ports:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            socks.append(s)
            s.bind((address, port))
        return socks
    except OSError:
        for s in socks:
            s.close()
        return None


def udp_free(address, ports):
    socks = _bind_udp(address, ports)
    for s in socks or ():
        s.close()
    return socks is not None


def _loopback_candidates():
    """60 loopback addresses 127.0.0.N in random order."""
    candidates = list(range(2, 255))
    random.shuffle(candidates)
    return ["127.0.0.%d" % n for n in candidates[:60]]


def pick_address():
    """A loopback address 127.0.0.N on which UDP 9200 and 9201 are free."""
    for address in _loopback_candidates():
        if udp_free(address, (9200, 9201)):
            return address
    raise RuntimeError("UDP 9200/9201 are taken on every loopback address tried "
                       "(a kannel service with its default configuration running?)")


def free_tcp_ports(count):
    socks = [socket.socket(socket.AF_INET, socket.SOCK_STREAM) for _ in range(count)]
    try:
        for s in socks:
            s.bind(("", 0))  # the wapbox port is bound on every interface
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def _startup_lock():
    """A lock held while a gateway picks its address and ports and binds them.

    Free ports and addresses are found by probing, so two gateways starting at
    once (parallel tests) could pick the same ones; starting one at a time
    closes that window: once a gateway is up its ports are taken.
    """
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "wapstack-gateway-start.lock")
    f = open(path, "a+")
    fcntl.flock(f, fcntl.LOCK_EX)
    return f


def bind_free_address(ports):
    """A loopback address 127.0.0.N and UDP sockets bound to it on each of
    `ports`, found and bound under the startup lock, so that no gateway
    starting at the same time picks the same address: (address, sockets)."""
    lock = _startup_lock()
    try:
        for address in _loopback_candidates():
            socks = _bind_udp(address, ports)
            if socks:
                return address, socks
        raise RuntimeError("no loopback address with UDP %s free" % (ports,))
    finally:
        lock.close()


def tcp_listening(port):
    """True when some socket listens on this TCP port (read from /proc, no connection made)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for row in f:
                    fields = row.split()
                    if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                        return True
        except OSError:
            pass
    return False


def stop_process(proc, seconds=STOP_SECONDS):
    """SIGTERM, wait up to `seconds`, then SIGKILL. Returns the exit status."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


class Gateway:
    """bearerbox + wapbox with a configuration of their own in `folder`."""

    def __init__(self, folder, address=None, admin_password=None, die_with_parent=True, wapbox_log_level=1):
        self.folder = Path(folder).resolve()
        self.wapbox_log_level = wapbox_log_level  # 0 (debug) logs each push confirmation; megabytes under load
        self.address = address
        self.admin_password = admin_password or os.environ.get(PASSWORD_VARIABLE) or DEFAULT_ADMIN_PASSWORD
        self.die_with_parent = die_with_parent
        self.bearerbox = self.wapbox = None
        self.ready_seconds = None

    def _write_config(self):
        admin_port, wapbox_port, ppg_port = free_tcp_ports(3)
        self.wapbox_port = wapbox_port
        self.ppg_url = "http://%s:%d/wappush" % (self.address, ppg_port)
        text = TEMPLATE.read_text()
        for key, value in {"ADDRESS": self.address, "ADMIN_PORT": admin_port,
                           "WAPBOX_PORT": wapbox_port, "PPG_PORT": ppg_port,
                           "ADMIN_PASSWORD": self.admin_password,
                           "WAPBOX_LOG_LEVEL": self.wapbox_log_level, "LOGDIR": self.folder}.items():
            text = text.replace("@%s@" % key, str(value))
        self.config = self.folder / "kannel.conf"
        fd = os.open(self.config, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)

    def _spawn(self, tool, name):
        out = open(self.folder / (name + ".out"), "wb")
        try:
            return subprocess.Popen([tool, "-v", "4", str(self.config)], cwd=self.folder,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    preexec_fn=_die_with_parent if self.die_with_parent else None)
        finally:
            out.close()

    def _failed(self, what):
        logs = []
        for name in ("bearerbox.out", "wapbox.out", "bearerbox.log", "wapbox.log"):
            p = self.folder / name
            if p.exists():
                logs.append("--- %s\n%s" % (name, "".join(p.read_text(errors="replace").splitlines(True)[-15:])))
        return RuntimeError("%s\n%s" % (what, "\n".join(logs)))

    def start(self, timeout=30.0):
        bearerbox, wapbox = ensure_kannel()
        self.folder.mkdir(parents=True, exist_ok=True)
        for log in ("bearerbox.log", "wapbox.log"):
            (self.folder / log).unlink(missing_ok=True)
        lock = _startup_lock()
        try:
            if self.address is None:
                self.address = pick_address()
            self._write_config()
            self._start_boxes(bearerbox, wapbox, timeout)
        finally:
            lock.close()
        return self

    def _start_boxes(self, bearerbox, wapbox, timeout):
        try:
            deadline = time.monotonic() + timeout
            self.bearerbox = self._spawn(bearerbox, "bearerbox")
            while not tcp_listening(self.wapbox_port):
                if self.bearerbox.poll() is not None:
                    raise self._failed("bearerbox exited with status %d" % self.bearerbox.returncode)
                if time.monotonic() > deadline:
                    raise self._failed("bearerbox does not listen on TCP %d" % self.wapbox_port)
                time.sleep(0.02)
            self.wapbox = self._spawn(wapbox, "wapbox")
            started = time.monotonic()
            alive = wsp_probe.get_pdu(1, "kannel:alive", wsp_probe.accept_header(0x14))
            while True:
                for proc, name in ((self.bearerbox, "bearerbox"), (self.wapbox, "wapbox")):
                    if proc.poll() is not None:
                        raise self._failed("%s exited with status %d" % (name, proc.returncode))
                reply = wsp_probe.request(self.address, alive, 9200, 0.5, 0.02)
                if reply is not None and reply.status == 200:
                    break
                if time.monotonic() > deadline:
                    raise self._failed("the gateway does not answer kannel:alive on %s:9200" % self.address)
            self.ready_seconds = time.monotonic() - started
        except BaseException:
            self.stop()
            raise

    def restart(self, timeout=30.0):
        """Kills wapbox and bearerbox (SIGKILL, as a crash) and starts them
        again on the same address and ports, under the startup lock, so that no
        gateway starting meanwhile takes the address while it is free."""
        bearerbox, wapbox = ensure_kannel()
        lock = _startup_lock()
        try:
            for proc in (self.wapbox, self.bearerbox):
                if proc is not None and proc.poll() is None:
                    proc.kill()
                    proc.wait()
            self._start_boxes(bearerbox, wapbox, timeout)
        finally:
            lock.close()
        return self

    def pids(self):
        return [p.pid for p in (self.wapbox, self.bearerbox) if p is not None]

    def stop(self):
        """Stops wapbox, then bearerbox; returns their exit statuses."""
        statuses = []
        for proc in (self.wapbox, self.bearerbox):
            if proc is not None:
                statuses.append(stop_process(proc))
        return statuses

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


class OriginHandler(BaseHTTPRequestHandler):
    server_version = "wapstack-origin/1.0"

    def _send(self, status, body=b"", ctype="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/wml":
            self._send(200, WML_PAGE, "text/vnd.wap.wml")
        elif path.startswith("/big/") and path[5:].isdigit() and int(path[5:]) <= 500000:
            self._send(200, big_body(int(path[5:])))
        elif path == "/redirect":
            self._send(302, b"moved\n", extra=[("Location", "/wml")])
        elif path == "/loop":
            self._send(302, b"moved\n", extra=[("Location", "/loop")])
        elif path.startswith("/loop/") and path[6:].isdigit():
            self._send(302, b"again\n", extra=[("Location", "/loop/%d" % (int(path[6:]) + 1))])
        elif path == "/binary":
            self._send(200, bytes(range(32)), "application/octet-stream")
        elif path == "/auth":
            good = "Basic " + b64encode(b"user:pass").decode()
            if self.headers.get("Authorization") == good:
                self._send(200, b"authorized")
            else:
                self._send(401, b"who are you?\n", extra=[("WWW-Authenticate", 'Basic realm="test"')])
        elif path == "/headers":
            self._send(200, "".join("%s: %s\n" % kv for kv in self.headers.items()).encode())
        else:
            self._send(404, b"not here\n")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path == "/echo":
            self._send(200, body)
        else:
            self._send(404, b"not here\n")

    def log_message(self, fmt, *args):
        log = getattr(self.server, "log", None)
        if log:
            log.write("%s %s\n" % (self.address_string(), fmt % args))
            log.flush()


class Origin:
    """The HTTP origin on 127.0.0.1 and a free port, served from a thread
    (by OriginHandler, or another handler class)."""

    def __init__(self, log_path=None, handler=OriginHandler):
        self.log_path = log_path
        self.handler = handler

    def start(self):
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), self.handler)
        self.server.daemon_threads = True
        self.server.log = open(self.log_path, "a") if self.log_path else None
        self.port = self.server.server_address[1]
        self.url = "http://127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        if self.server.log:
            self.server.log.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


def exit_on_signals():
    """SIGTERM/SIGHUP end the process through SystemExit, so that `with` blocks stop what they started."""
    def handler(signum, _frame):
        raise SystemExit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, handler)


def main(argv):
    import argparse
    p = argparse.ArgumentParser(description="local Kannel gateway and origin")
    sub = p.add_subparsers(dest="action", required=True)
    run = sub.add_parser("run", help="start, run a command, stop")
    run.add_argument("--dir", required=True, help="folder for the configuration and the logs")
    run.add_argument("--address", help="loopback address for the gateway (default: a free 127.0.0.N)")
    run.add_argument("command", nargs=argparse.REMAINDER)
    a = p.parse_args(argv)
    command = a.command[1:] if a.command[:1] == ["--"] else a.command

    exit_on_signals()
    folder = Path(a.dir)
    try:
        gateway = Gateway(folder, a.address)
        with gateway, Origin(folder / "origin.log") as origin:
            env = dict(os.environ, WAP_GATEWAY=gateway.address, WAP_ORIGIN=origin.url, WAP_PPG=gateway.ppg_url,
                       WAP_GATEWAY_DIR=str(gateway.folder),
                       WAP_GATEWAY_PIDS=" ".join(map(str, gateway.pids())))
            if not command:
                print("gateway %s (UDP 9200/9201), PPG %s, origin %s; Ctrl-C stops" %
                      (gateway.address, gateway.ppg_url, origin.url))
                try:
                    while True:
                        time.sleep(3600)
                except KeyboardInterrupt:
                    return 0
            child = subprocess.Popen(command, env=env)
            try:
                return child.wait()
            except BaseException:
                stop_process(child, 5)
                raise
    except Unavailable as e:
        print("gateway.py: %s" % e, file=sys.stderr)
        return 77


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
