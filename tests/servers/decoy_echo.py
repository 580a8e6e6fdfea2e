"""Answers ICMP echo requests the hard way, for the echo adapter's matching tests.

Runs inside a test network namespace whose kernel does not answer echoes itself. For each
request it first sends a reply with another identifier and one with another sequence
number, both at once, and the true reply only after a delay. A prober that matched
replies loosely would take a decoy and report a short round trip.
With --from ADDRESS it answers with the request's own identifier and sequence number,
but from ADDRESS (another address of its host) instead of the asked one, and nothing else.
With --error-about ADDRESS DELAY_MS it first answers with a "host unreachable" error that
quotes the request as if it had gone to ADDRESS (0.0.0.0, somewhere else, or the address
it did go to), then with the true reply after the delay.
With --twice DELAY_MS it answers with the true reply at once and again after the delay.
--damaged, after either of those, spoils the first answer's ICMP checksum (0xdead,
or another wrong one where that happens to be right), as damage on the way would.
Usage: decoy_echo.py DELAY_MS | decoy_echo.py --from ADDRESS
       | decoy_echo.py {--error-about ADDRESS | --twice} DELAY_MS [--damaged]
"""
import socket
import struct
import sys
import time

from echo_packet import checksum, reply


def error_about(request, about):
    """A "host unreachable" error quoting request (IP header and 8 bytes) sent to about."""
    ihl = (request[0] & 0x0F) * 4
    quoted = bytearray(request[:ihl + 8])
    quoted[16:20] = socket.inet_aton(about)
    quoted[10:12] = b"\0\0"
    quoted[10:12] = struct.pack("!H", checksum(bytes(quoted[:ihl])))
    head = struct.pack("!BBHI", 3, 1, 0, 0)
    return struct.pack("!BBHI", 3, 1, checksum(head + bytes(quoted)), 0) + bytes(quoted)


def damaged(message):
    """message (ICMP, its checksum right) with a checksum that fails."""
    wrong = 0xDEAD if message[2:4] != b"\xde\xad" else 0xBEEF
    return message[:2] + struct.pack("!H", wrong) + message[4:]


def main():
    args = sys.argv[1:]
    spoil = "--damaged" in args
    if spoil:
        args.remove("--damaged")
    impostor = args[0] == "--from"
    about = args[1] if args[0] == "--error-about" else None
    twice = args[0] == "--twice"
    delay = 0
    if not impostor:
        delay = int(args[-1]) / 1000.0
    first = damaged if spoil else (lambda message: message)
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    # A bound raw socket would only see requests to its own address: one socket listens,
    # the other speaks from the other address.
    speaker = sock
    if impostor:
        speaker = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        speaker.bind((args[1], 0))
    print("ready", flush=True)
    while True:
        packet, (sender, _) = sock.recvfrom(65535)
        ihl = (packet[0] & 0x0F) * 4
        icmp = packet[ihl:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue
        ident, seq = struct.unpack("!HH", icmp[4:8])
        payload = icmp[8:]
        if impostor:
            speaker.sendto(reply(ident, seq, payload), (sender, 0))
            continue
        if about or twice:
            sock.sendto(first(error_about(packet, about) if about else reply(ident, seq, payload)), (sender, 0))
            time.sleep(delay)
            sock.sendto(reply(ident, seq, payload), (sender, 0))
            continue
        sock.sendto(reply(ident ^ 0x5A5A, seq, payload), (sender, 0))
        sock.sendto(reply(ident, (seq + 1) & 0xFFFF, payload), (sender, 0))
        time.sleep(delay)
        sock.sendto(reply(ident, seq, payload), (sender, 0))


if __name__ == "__main__":
    main()
