"""Answers ICMP echo requests after a delay of its own for each address asked.

Runs inside a test network namespace whose kernel does not answer echoes itself. Every
request is answered from the address it was sent to, after that address's delay
(ADDRESS=MS arguments; any other address after DEFAULT_MS, or never when it is "none"),
each on its own schedule, so many requests in flight at once are answered side by side, as
real hosts would. It prints "ready" once it listens.
With --redirect it first answers every request at once with an ICMP redirect (type 5,
"redirect for the host", via 10.77.2.1) that quotes the request, as a router that knows a
better way would: it is no answer to the echo, which is still answered after its delay.
Usage: delayed_echo.py [--redirect] DEFAULT_MS|none [ADDRESS=MS ...]
"""
import heapq
import select
import socket
import struct
import sys
import time

from echo_packet import checksum, reply


def redirect(request):
    """A host redirect quoting request (its IP header and first eight bytes)."""
    ihl = (request[0] & 0x0F) * 4
    quoted = bytes(request[:ihl + 8])
    gateway = socket.inet_aton("10.77.2.1")
    head = struct.pack("!BBH4s", 5, 1, 0, gateway)
    return struct.pack("!BBH4s", 5, 1, checksum(head + quoted), gateway) + quoted


def main():
    args = sys.argv[1:]
    redirects = args[0] == "--redirect"
    if redirects:
        args = args[1:]
    default = None if args[0] == "none" else int(args[0]) / 1000.0
    delays = {}
    for arg in args[1:]:
        address, ms = arg.split("=")
        delays[address] = int(ms) / 1000.0
    listener = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    speakers = {}
    due = []  # (time, order, destination, sender, packet)
    order = 0
    print("ready", flush=True)
    while True:
        wait = max(0.0, due[0][0] - time.monotonic()) if due else None
        ready, _, _ = select.select([listener], [], [], wait)
        if ready:
            packet, (sender, _) = listener.recvfrom(65535)
            ihl = (packet[0] & 0x0F) * 4
            icmp = packet[ihl:]
            if len(icmp) >= 8 and icmp[0] == 8:
                destination = socket.inet_ntoa(packet[16:20])
                delay = delays.get(destination, default)
                if redirects:
                    listener.sendto(redirect(packet), (sender, 0))
                if delay is not None:
                    ident, seq = struct.unpack("!HH", icmp[4:8])
                    order += 1
                    heapq.heappush(due, (time.monotonic() + delay, order, destination, sender,
                                         reply(ident, seq, icmp[8:])))
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, _, destination, sender, answer = heapq.heappop(due)
            # A host whose address was taken away meanwhile (its link went down) answers
            # nothing.
            try:
                if destination not in speakers:
                    s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
                    s.bind((destination, 0))
                    speakers[destination] = s
                speakers[destination].sendto(answer, (sender, 0))
            except OSError:
                pass


if __name__ == "__main__":
    main()
