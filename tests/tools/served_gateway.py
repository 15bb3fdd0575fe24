"""wapgw_serve, the test gateway as a process, for the scripts that run the
tool or an example against it: the address it serves on, and the commands
of its standard input ("push HEX", "disconnect", ...), each answered with
one line ("done" or "no session"). Stopped by closing its standard input.

    with ServedGateway(WAPGW_SERVE_BINARY) as gw:
        gw.address, gw.tell("push " + document.hex())
"""
import subprocess


class ServedGateway:
    def __init__(self, binary):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.address = self.p.stdout.readline().strip()  # empty when it did not start

    def tell(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
