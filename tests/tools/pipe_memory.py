"""The peak memory of a `wap` command that streams: `block` written `total //
len(block)` times to its standard input while its output is read back as it
comes, so neither side of the pipe holds more than a pipe's worth."""
import os
import subprocess
import threading


def peak_memory(command, block, total):
    """Returns the exit status, the bytes written to standard output and the
    peak resident size of the process in bytes."""
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    received = []

    def drain():
        while chunk := proc.stdout.read(1 << 20):
            received.append(len(chunk))

    reader = threading.Thread(target=drain)
    reader.start()
    for _ in range(total // len(block)):
        proc.stdin.write(block)
    proc.stdin.close()
    reader.join()
    _, status, usage = os.wait4(proc.pid, 0)
    return os.waitstatus_to_exitcode(status), sum(received), usage.ru_maxrss * 1024
