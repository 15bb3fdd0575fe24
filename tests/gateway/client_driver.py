"""The pieces the tests driving session_client share: the client itself
(one command, one answer line) and a local Kannel with its origin around a
test.
"""

import subprocess
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402


class Client:
    """session_client: one command, one answer line (the numbers after the command's name)."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, command, seconds=90):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = []
        reader = threading.Thread(target=lambda: answer.append(self.proc.stdout.readline()), daemon=True)
        reader.start()
        reader.join(seconds)
        if not answer or not answer[0]:
            raise RuntimeError("no answer to %r within %d s" % (command, seconds))
        return [int(w) for w in answer[0].split()[1:]]

    def get(self, url, path):
        """(length or code, milliseconds, body)"""
        n, ms = self.ask("get %s %s" % (url, path))
        return n, ms, path.read_bytes()

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_with_kannel(test):
    """The test's exit status: test(client, gw, origin, work) runs with a
    local Kannel and origin and a session_client (argv: SESSION_CLIENT
    WORK_DIR) and returns its failures; 77 when kannel cannot be installed."""
    program, work = sys.argv[1], Path(sys.argv[2]).resolve()
    reason = gateway.skip_reason()
    if reason:
        print("skipped:", reason)
        return 77
    work.mkdir(parents=True, exist_ok=True)
    with gateway.Gateway(work / "kannel") as gw, gateway.Origin(work / "kannel" / "origin.log") as origin:
        client = Client(program)
        try:
            failures = test(client, gw, origin, work)
        except RuntimeError as e:
            failures = [str(e)]
        finally:
            client.close()
    for f in failures:
        print("FAIL:", f)
    print("%d failure(s)" % len(failures) if failures else "ok")
    return 1 if failures else 0
