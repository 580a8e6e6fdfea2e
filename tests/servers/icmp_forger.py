"""Forges ICMP "host unreachable" errors that name no echo request.

Runs inside a test network namespace that the echoes pass through (a router). It watches
the echo requests crossing INTERFACE, learns from them the prober's address and echo
identifier and the destinations asked, and sends PER_SECOND errors a second to the
prober, each quoting an echo request with that identifier to one of those destinations
but with a sequence number no request it saw carried: what a forger on the path, or a
confused router, could send. The errors come from SOURCE, or from a random address of
10.78.0.0/16 each when SOURCE is "random". Nothing is sent before the first request is
seen. It prints "ready" once it listens and "sent N" (the total so far) about once a second.
Usage: icmp_forger.py INTERFACE PER_SECOND SOURCE|random
"""
import random
import select
import socket
import struct
import sys
import time

from echo_packet import checksum

ETH_P_IP = 0x0800


def forged(source, prober, destination, ident, seq):
    quoted_echo = struct.pack("!BBHHH", 8, 0, 0, ident, seq)
    quoted_ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 28, 0, 0, 64, 1, 0,
                            socket.inet_aton(prober), socket.inet_aton(destination))
    quoted_ip = quoted_ip[:10] + struct.pack("!H", checksum(quoted_ip)) + quoted_ip[12:]
    body = quoted_ip + quoted_echo
    head = struct.pack("!BBHI", 3, 1, 0, 0)
    icmp = struct.pack("!BBHI", 3, 1, checksum(head + body), 0) + body
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(icmp), 0, 0, 64, 1, 0,
                     socket.inet_aton(source), socket.inet_aton(prober))
    return ip + icmp  # the kernel fills in the header checksum


def main():
    interface, per_second, source = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    sniffer.bind((interface, ETH_P_IP))
    sender = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)
    prober = None
    ident = 0
    destinations = []
    carried = set()  # sequence numbers of the requests seen
    batch = max(1, per_second // 100)  # sent together, every batch / per_second seconds
    sent = 0
    next_send = None
    next_report = time.monotonic() + 1
    print("ready", flush=True)
    while True:
        now = time.monotonic()
        wait = 0.5 if next_send is None else max(0.0, next_send - now)
        ready, _, _ = select.select([sniffer], [], [], min(wait, max(0.0, next_report - now)))
        if ready:
            # Every request waiting is read, so a flood of sends never leaves them behind.
            while True:
                try:
                    packet = sniffer.recv(65535, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                ihl = (packet[0] & 0x0F) * 4
                if len(packet) >= ihl + 8 and packet[9] == 1 and packet[ihl] == 8:
                    prober = socket.inet_ntoa(packet[12:16])
                    destination = socket.inet_ntoa(packet[16:20])
                    ident, seq = struct.unpack("!HH", packet[ihl + 4:ihl + 8])
                    carried.add(seq)
                    if destination not in destinations:
                        destinations.append(destination)
                    if next_send is None:
                        next_send = time.monotonic()
        now = time.monotonic()
        if next_send is not None and now >= next_send:
            for _ in range(batch):
                seq = random.randrange(65536)
                while seq in carried:
                    seq = random.randrange(65536)
                origin = source if source != "random" else "10.78.%d.%d" % (random.randrange(256),
                                                                          random.randrange(1, 255))
                try:
                    sender.sendto(forged(origin, prober, random.choice(destinations), ident, seq), (prober, 0))
                    sent += 1
                except OSError:
                    pass
            next_send += batch / per_second
            if next_send < now - 1:  # fallen far behind: no burst to catch up
                next_send = now
        if now >= next_report:
            print("sent %d" % sent, flush=True)
            next_report = now + 1


if __name__ == "__main__":
    main()
