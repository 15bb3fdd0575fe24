#!/usr/bin/env python3
"""wap url resolve / parse: output, and exit status 2 with a message on bad usage."""
import subprocess
import sys

WAP = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([WAP, "url", *args], capture_output=True, text=True)


def expect(args, status, stdout=None, stderr_part=None):
    r = run(*args)
    if r.returncode != status or (stdout is not None and r.stdout != stdout) or \
            (stderr_part is not None and stderr_part not in r.stderr):
        failures.append("wap url %s: status %d, stdout %r, stderr %r"
                        % (" ".join(args), r.returncode, r.stdout, r.stderr))


expect(["resolve", "http://a/b/c/d;p?q", "../g"], 0, "http://a/b/g\n")
expect(["resolve", "http://a/b/c", "#x y"], 0, "http://a/b/c#x%20y\n")
expect(["parse", "http://u:p@h:80/p?x#f"], 0,
       "scheme: http\nauthority: u:p@h:80\nuser: u\npassword: p\nhost: h\nport: 80\n"
       "path: /p\nquery: x\nfragment: f\n")
expect(["parse", "mailto:a@b"], 0,
       "scheme: (none)\nauthority: (none)\nuser: (none)\npassword: (none)\nhost: (none)\n"
       "port: (none)\npath: mailto:a@b\nquery: (none)\nfragment: (none)\n")
expect([], 2, "", "wap: ")
expect(["resolve", "http://a/"], 2, "", "wap: ")
expect(["parse"], 2, "", "wap: ")
expect(["split", "x"], 2, "", "unknown url action 'split'")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
