#!/usr/bin/env python3
"""Connectionless GETs through a relay that loses 5 % of the datagrams each
way, between one client instance (session_client) and Kannel: every GET
ends, with its page exact or at its deadline (-21), and a lost request or
reply is saved by the GET's resends within the deadline.

    test_lossy_kannel.py SESSION_CLIENT WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import random
import select
import socket
import sys
import threading

from client_driver import gateway, run_with_kannel

REQUESTS = 60
LOSS = 0.05
DEADLINE_MS = 3000  # the GET is sent again every 750 ms


class LossyRelay:
    """UDP 9200 on a loopback address of its own, relayed to the gateway's
    9200 and back, each datagram lost with probability LOSS (seeded)."""

    def __init__(self, gateway_address):
        self.address, (self.down,) = gateway.bind_free_address((9200,))
        self.up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.up.connect((gateway_address, 9200))
        self.random = random.Random(15)
        self.client = None
        self.relayed = self.lost = 0
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.down, self.up], [], [], 0.05)
            for s in ready:
                if s is self.down:
                    data, self.client = s.recvfrom(65536)
                else:
                    data = s.recv(65536)
                if self.random.random() < LOSS:
                    self.lost += 1
                    continue
                self.relayed += 1
                if s is self.down:
                    self.up.send(data)
                elif self.client:
                    self.down.sendto(data, self.client)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping = True
        self.thread.join()
        self.down.close()
        self.up.close()
        return False


def through_lossy_relay(client, gw, origin, work):
    body = work / "body"
    failures = []
    answered = expired = 0
    with LossyRelay(gw.address) as relay:
        if client.ask("begin %s 9200" % relay.address) != [0] or client.ask("deadline %d" % DEADLINE_MS) != [1]:
            return ["the client did not begin"]
        for i in range(REQUESTS):
            size = 1000 + 37 * i
            # An answer within the deadline, or the deadline itself: never a wait for ever.
            n, ms, got = client.get("%s/big/%d" % (origin.url, size), body)
            if n == size and got == gateway.big_body(size):
                answered += 1
            elif n == -21 and ms >= DEADLINE_MS:
                expired += 1
            else:
                failures.append("GET %d: %d after %d ms" % (i, n, ms))
    print("%d answered, %d at their deadline; the relay lost %d datagrams, passed %d" %
          (answered, expired, relay.lost, relay.relayed))
    if relay.lost == 0:
        failures.append("the relay lost nothing: the resends were not tried")
    if answered < REQUESTS - 2:
        failures.append("only %d of %d answered" % (answered, REQUESTS))
    return failures


if __name__ == "__main__":
    sys.exit(run_with_kannel(through_lossy_relay))
