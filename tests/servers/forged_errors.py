"""Sends forged ICMP "host unreachable" errors about a prober's echoes, for the round tests.

Runs in a namespace that the prober's echo requests pass (a router). It watches DEVICE
for echo requests from CLIENT, learns the identifier, sequence and destination of the
latest, and sends CLIENT RATE errors a second that look like answers to them but name no
request the prober sent: by turns one quoting a request with that identifier to a
destination it did send to but a sequence far from any it used, and one quoting the
latest request's identifier and sequence as if it had gone to another destination
(10.77.9.x, where no prober sends). With --random-sources every error comes from a random
source address (10.0.0.0/8, outside the test network); without, from this namespace's
own address toward CLIENT, as a router's error would.
Prints "ready" once it listens and "sent N" (the total so far) about once a second; it
never stops by itself.
Usage: forged_errors.py DEVICE CLIENT RATE [--random-sources]
"""
import random
import select
import socket
import struct
import sys
import time

from echo_packet import checksum

ETH_P_IP = 0x0800


def quoted_request(source, destination, ident, seq):
    """An echo request's IP header and its first eight bytes, as an error quotes them."""
    icmp = struct.pack("!BBHHH", 8, 0, 0, ident, seq)
    icmp = struct.pack("!BBHHH", 8, 0, checksum(icmp), ident, seq)
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + 8 + 56, random.getrandbits(16), 0x4000, 64, 1, 0,
                         socket.inet_aton(source), socket.inet_aton(destination))
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + icmp


def unreachable(quoted):
    head = struct.pack("!BBHI", 3, 1, 0, 0)
    return struct.pack("!BBHI", 3, 1, checksum(head + quoted), 0) + quoted


def ip_packet(source, destination, payload):
    """An IP packet whose checksum the kernel fills in (IP_HDRINCL)."""
    return struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), random.getrandbits(16), 0, 64, 1, 0,
                       socket.inet_aton(source), socket.inet_aton(destination)) + payload


def main():
    device, client, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
    random_sources = "--random-sources" in sys.argv[4:]
    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    sniffer.bind((device, ETH_P_IP))
    if random_sources:
        speaker = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    else:
        speaker = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    latest = None          # (identifier, sequence, destination) of the last request seen
    destinations = []      # where the prober's requests went
    forged = []            # errors ready to go, for the latest request
    turn = 0
    interval = 1.0 / rate
    batch = max(1, int(rate / 1000))  # at high rates a few at once, every millisecond or so
    due = time.monotonic()
    sent = 0
    report = due + 1
    print("ready", flush=True)
    while True:
        wait = min(max(0.0, due - time.monotonic()) if latest else 1.0, max(0.0, report - time.monotonic()))
        ready, _, _ = select.select([sniffer], [], [], wait)
        if time.monotonic() >= report:
            print("sent %d" % sent, flush=True)
            report = time.monotonic() + 1
        if ready:
            for _ in range(256):
                try:
                    packet = sniffer.recv(65535, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                ihl = (packet[0] & 0x0F) * 4
                if len(packet) < ihl + 8 or packet[9] != 1 or packet[ihl] != 8:
                    continue
                if socket.inet_ntoa(packet[12:16]) != client:
                    continue
                ident, seq = struct.unpack("!HH", packet[ihl + 4:ihl + 8])
                destination = socket.inet_ntoa(packet[16:20])
                if destination not in destinations:
                    destinations.append(destination)
                latest = (ident, seq, destination)
                forged = []
        if not latest or time.monotonic() < due:
            continue
        ident, seq, destination = latest
        if not forged:
            # A few of each kind for the latest request, taken by turns.
            for k in range(16):
                far_seq = (seq + 0x8000 + random.randrange(256)) & 0xFFFF
                forged.append(unreachable(quoted_request(client, random.choice(destinations), ident, far_seq)))
                elsewhere = "10.77.9.%d" % (1 + k)
                forged.append(unreachable(quoted_request(client, elsewhere, ident, seq)))
        for _ in range(batch):
            error = forged[turn % len(forged)]
            turn += 1
            try:
                if random_sources:
                    source = "10.%d.%d.%d" % (random.randrange(256), random.randrange(256), 1 + random.randrange(254))
                    speaker.sendto(ip_packet(source, client, error), (client, 0))
                else:
                    speaker.sendto(error, (client, 0))
                sent += 1
            except OSError:
                pass  # a full send queue at flood rates: the next one goes
        due += interval * batch
        if due < time.monotonic() - 1:
            due = time.monotonic()  # fell behind (a loaded machine): no burst to catch up


if __name__ == "__main__":
    main()
