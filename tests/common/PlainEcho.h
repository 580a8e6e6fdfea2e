#pragma once
// One echo at a time on an ICMP socket of the caller's own, opened and read here rather
// than through the program's socket code, so that a fault there cannot hide in what it is
// compared with (the round equivalence test's reference, the round benchmark's plain loop).
//
// A datagram socket is the kernel's ping socket: it fills in an identifier of its own and
// passes the socket only replies carrying it; errors about its requests wait on its error
// queue (IP_RECVERR), read with the destination of the request they quote. A raw socket
// (where datagram ones are not allowed) sees every ICMP message that comes in and picks
// its own by identifier. Either way a reply counts when it comes from the target with the
// echo's sequence, an error only when it quotes this echo (its sequence, and its
// destination was the target) and is one that says the echo went no further:
// "destination unreachable", "source quench", "time exceeded", "parameter problem"
// (types 3, 4, 11, 12). A redirect (type 5) only tells of a better way and is no answer.
#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vtest {

class PlainEcho {
public:
    enum class Kind { DatagramOnly, DatagramElseRaw };

    explicit PlainEcho(Kind kind = Kind::DatagramOnly) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (fd_ < 0 && kind == Kind::DatagramElseRaw) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
            raw_ = fd_ >= 0;
        }
        const int on = 1;
        // A datagram socket hears of ICMP errors only through its error queue.
        if (fd_ >= 0 && !raw_ && ::setsockopt(fd_, SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PlainEcho() {
        if (fd_ >= 0) ::close(fd_);
    }
    PlainEcho(const PlainEcho&) = delete;
    PlainEcho& operator=(const PlainEcho&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Raw() const { return raw_; }

    struct Outcome {
        enum What { Replied, Error, TimedOut, SendFailed } what = TimedOut;
        int sendErrno = 0;  // SendFailed: why
        int type = 0;       // Error: the ICMP type and code
        int code = 0;
        quint32 from = 0;   // Replied: the target; Error: who sent it (host byte order)
        double ms = -1;     // from sending to the answer (or the failed send)
    };

    // One echo to target (host byte order) carrying data, with the IP time-to-live given
    // (0: the system's), waiting up to timeoutMs for its reply or an error about it. With
    // idle, the wait polls in short steps and calls idle between them (a test's event
    // loop); without, it sleeps in poll until something comes.
    Outcome Probe(quint32 target, const QByteArray& data, int ttl, int timeoutMs,
                  const std::function<void()>& idle = {}) {
        Outcome out;
        if (fd_ < 0) {
            out.what = Outcome::SendFailed;
            out.sendErrno = EBADF;
            return out;
        }
        if (ttl > 0) {
            const int hops = std::clamp(ttl, 1, 255);
            ::setsockopt(fd_, SOL_IP, IP_TTL, &hops, sizeof hops);
        }
        sequence_ = NextSequence();
        QByteArray request(8, '\0');  // a datagram socket's kernel fills in identifier and checksum
        request[0] = char(8);         // echo request
        request[4] = char(identifier_ >> 8);
        request[5] = char(identifier_ & 0xff);
        request[6] = char(sequence_ >> 8);
        request[7] = char(sequence_ & 0xff);
        request += data;
        if (raw_) {
            const quint16 sum =
                Checksum(reinterpret_cast<const unsigned char*>(request.constData()), size_t(request.size()));
            request[2] = char(sum >> 8);
            request[3] = char(sum & 0xff);
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(target);
        // Errors about earlier echoes on this socket are done with; one still queued would
        // also make this send fail with its error number.
        if (!raw_) {
            Outcome stale;
            readErrors(0, stale);
        }
        QElapsedTimer clock;
        clock.start();
        if (::sendto(fd_, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) < 0) {
            out.what = Outcome::SendFailed;
            out.sendErrno = errno;
            out.ms = clock.nsecsElapsed() / 1e6;
            return out;
        }
        for (;;) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left < 0) return out;
            pollfd p {fd_, POLLIN, 0};
            ::poll(&p, 1, idle ? int(std::min<qint64>(left, 5)) : int(left) + 1);
            if (readReplies(target, out) || readErrors(target, out)) {
                out.ms = clock.nsecsElapsed() / 1e6;
                return out;
            }
            if (idle) idle();
        }
    }

    // The sequence of the next echo; shared by every socket here, so a late answer to one
    // echo never looks like another's.
    static quint16 NextSequence() {
        static quint16 sequence = 0;
        return ++sequence;
    }

private:
    static constexpr int kEchoReply = 0, kEchoRequest = 8;

    static quint16 Checksum(const unsigned char* data, size_t size) {
        quint32 sum = 0;
        for (size_t i = 0; i + 1 < size; i += 2) sum += quint32(data[i]) << 8 | data[i + 1];
        if (size % 2) sum += quint32(data[size - 1]) << 8;
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        return quint16(~sum);
    }
    static bool Stops(int type) { return type == 3 || type == 4 || type == 11 || type == 12; }
    static quint16 At16(const unsigned char* p) { return quint16(p[0] << 8 | p[1]); }

    // The quoted echo (its ICMP header, as sent) is this one.
    bool QuotesMine(const unsigned char* echo, size_t size) const {
        return size >= 8 && echo[0] == kEchoRequest && At16(echo + 6) == sequence_ &&
               (!raw_ || At16(echo + 4) == identifier_);
    }

    // Reads what came in; true once this echo's reply (or, on a raw socket, an error about
    // it) is among it.
    bool readReplies(quint32 target, Outcome& out) {
        unsigned char buffer[2048];
        bool found = false;
        for (;;) {
            sockaddr_in from {};
            socklen_t length = sizeof from;
            // A queued error makes the read fail once; the error queue has it.
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                         &length);
            if (n < 0) return found;
            if (found) continue;
            const size_t offset = raw_ ? size_t(buffer[0] & 0x0f) * 4 : 0;
            if (size_t(n) < offset + 8) continue;
            const unsigned char* icmp = buffer + offset;
            const quint32 sender = ntohl(from.sin_addr.s_addr);
            if (icmp[0] == kEchoReply && At16(icmp + 6) == sequence_ && (!raw_ || At16(icmp + 4) == identifier_) &&
                sender == target) {
                out.what = Outcome::Replied;
                out.from = target;
                found = true;
            } else if (raw_ && Stops(icmp[0]) && size_t(n) >= offset + 8 + 20) {
                // The error's own header, then the request's IP header and first bytes.
                const unsigned char* quoted = icmp + 8;
                const size_t header = size_t(quoted[0] & 0x0f) * 4;
                quint32 destination;
                std::memcpy(&destination, quoted + 16, 4);
                if (size_t(n) >= offset + 8 + header + 8 && ntohl(destination) == target &&
                    QuotesMine(quoted + header, size_t(n) - offset - 8 - header)) {
                    out.what = Outcome::Error;
                    out.type = icmp[0];
                    out.code = icmp[1];
                    out.from = sender;
                    found = true;
                }
            }
        }
    }

    // Reads a datagram socket's error queue; true once an error about this echo is among it.
    bool readErrors(quint32 target, Outcome& out) {
        if (raw_) return false;
        bool found = false;
        for (;;) {
            unsigned char data[256];
            sockaddr_in quoted {};
            alignas(cmsghdr) char control[512];
            iovec io {data, sizeof data};
            msghdr m {};
            m.msg_name = &quoted;
            m.msg_namelen = sizeof quoted;
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd_, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
            if (n < 0) return found;
            if (found) continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
                const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
                if (error->ee_origin != SO_EE_ORIGIN_ICMP || !Stops(error->ee_type) ||
                    ntohl(quoted.sin_addr.s_addr) != target || !QuotesMine(data, size_t(n)))
                    continue;
                const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
                out.what = Outcome::Error;
                out.type = error->ee_type;
                out.code = error->ee_code;
                out.from = ntohl(offender->sin_addr.s_addr);
                found = true;
                break;
            }
        }
    }

    int fd_ = -1;
    bool raw_ = false;
    quint16 identifier_ = quint16(::getpid());  // a raw socket's; a datagram socket's kernel sets its own
    quint16 sequence_ = 0;
};

}  // namespace vtest
