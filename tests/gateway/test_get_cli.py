#!/usr/bin/env python3
"""`wap get` without a gateway: usage errors exit 2 with a "wap: " message,
and a gateway that is not there ends in exit 1 once the timeout has passed.

    test_get_cli.py WAP_BINARY WORK_DIR     (exit 77 when `wap get` is not built)
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402


def main():
    wap, work = sys.argv[1], Path(sys.argv[2])
    if "wap get" not in subprocess.run([wap, "--help"], capture_output=True, text=True).stdout:
        print("skipped: this build of wap has no client (wap get)")
        return 77
    work.mkdir(parents=True, exist_ok=True)
    nobody = gateway.pick_address()  # a loopback address where no gateway listens
    url = "http://127.0.0.1/x"
    cases = [
        ([], 2, "wap: usage: wap get"),
        (["--port", "80", url], 2, "wap: --port must be 9200 or 9201"),
        (["--user", "u", url], 2, "wap: --user and --password go together"),
        (["--header", "no colon", url], 2, "wap: --header takes one 'Name: value'"),
        (["--sdu", "0", url], 2, "wap: --sdu takes 1 to 524288"),
        (["--post", str(work / "missing.txt"), url], 2, "wap: cannot read"),
        (["--bogus", url], 2, "wap: unknown option '--bogus'"),
        ([url, url], 2, "wap: one URL only"),
        (["--gateway", "10.0.0", url], 2, "wap: cannot begin a session"),
        (["--gateway", nobody, "--port", "9201", "--timeout", "0.3", url], 1, "wap: "),
        (["--gateway", nobody, "--port", "9200", "--timeout", "0.3", url], 1, "wap: "),
    ]
    failures = 0
    for args, want_exit, want_text in cases:
        p = subprocess.run([wap, "get"] + args, capture_output=True, text=True, timeout=30)
        if p.returncode != want_exit or want_text not in p.stderr or p.stdout:
            failures += 1
            print("FAIL: wap get %s: exit %d, stderr %r, stdout %r (expected exit %d and %r)" % (
                " ".join(args), p.returncode, p.stderr, p.stdout[:80], want_exit, want_text))
    print("%d failure(s)" % failures if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
