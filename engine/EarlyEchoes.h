#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap:
// at the round's start the echo of every computer it will probe goes out, and each
// computer's turn, in list order, takes an outcome only where it says what a probe in that
// turn would say:
// - Fresh: an answer is taken while it arrived no more than the computer's time-out before
//   the turn's verdict, a time-out while its echo went out no more than the time-out (and a
//   small scheduling allowance) before it. A computer probed since (the immediate check:
//   ClsPingData::Probes) or edited since (its Revision, its time-out) gets a new echo.
//   When the turns fall behind their echoes (a plug-in's wait, a port's retries, a slow
//   disk under the log), the echoes of the computers ahead whose outcome would be too old
//   by their turns go out again, together, once their turns are within one time-out: a
//   round never pays one time-out after another for silent computers.
// - Errors: an ICMP error sent by the computer itself (its firewall rejecting pings) is its
//   answer and concerns nobody else. An error sent by a router, or by this machine for a
//   neighbour that never answered, spends that sender's error budget (a Linux router: a
//   burst of one or two, then about one in two seconds; this machine: its global ICMP
//   limit, net.ipv4.icmp_msgs_burst and icmp_msgs_per_sec). A time-out that went the way a
//   sender answers for, while its budget may have been spent, may be that budget speaking,
//   not the computer: such doubtful time-outs are probed again together once the sender
//   has budget again, as many at once as it allows, until every time-out is sure. Echoes
//   to answering computers are never held back.
// Rounds whose echoes meet no ICMP error pay nothing for this.

#include "engine/IcmpEcho.h"
#include "engine/RouteLookup.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClsPing;
class ClsPingData;

namespace checkround {

class EarlyEchoes {
public:
    // Sends the echo of every computer of the first count of the target list that a turn
    // would probe as things stand at now (nothing when the prober sends several echoes or a
    // test scripts them).
    EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count);
    EarlyEchoes(const EarlyEchoes&) = delete;
    EarlyEchoes& operator=(const EarlyEchoes&) = delete;

    // In the turn of the computer at position (1-based) of the target list: an echo on
    // Flight() whose outcome, there when this returns, stands for a probe of the computer
    // now; sent early, sent again, or sent now. 0 when the round's socket cannot probe it
    // (no socket, an address that is a host name): the turn probes it on its own. 0 too
    // when stop answered true meanwhile.
    icmp::EchoFlight::Ticket Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                  const std::function<bool()>& stop);
    icmp::EchoFlight& Flight() { return *flight_; }

private:
    // A computer's echo, at its place in the list.
    struct Early {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        icmp::EchoFlight::Ticket ticket = 0;
        quint32 revision = 0;
        qint32 timeout = 0;
        quint64 probes = 0;       // the computer's probe count at sending
        qint64 expectedNs = -1;   // when its turn is expected, as last looked ahead
        qint64 repliedNs = -1;    // its last answer's round trip; -1: none, or it did not answer
    };
    // Who sends ICMP errors about the round's echoes, and what its budget allows.
    struct Sender {
        double capacity = 1;        // errors it sends at once
        double perNs = 0;           // budget coming back, errors per nanosecond
        bool late = false;          // it answers after a while (a neighbour's address request)
        std::vector<qint64> spent;  // when it spent an error, flight clock
        std::vector<quint64> ways;  // the ways it answered for

        // When the budget may have been out, merged, in time order; made from spent.
        const std::vector<std::pair<qint64, qint64>>& Out() const;
        // The budget as it stands at the given time (errors it could send).
        double Budget(qint64 atNs) const;
        void Spend(qint64 atNs);

    private:
        void model() const;
        mutable std::vector<std::pair<qint64, qint64>> out_;
        mutable double afterLast_ = 0;  // the budget just after the last error
        mutable qint64 last_ = 0;
        mutable bool known_ = false;
    };

    void errorArrived(quint32 destination, quint32 from, qint64 sentNs, qint64 atNs);
    void submit(Early& e);
    // The early echo still stands for this computer as it is (settings, probes since).
    bool Current(const Early& e) const;
    // Its outcome, or the one it will get, is no older than its computer's wait at atNs.
    bool FreshAt(const Early& e, qint64 atNs) const;
    // Looks ahead from the turn at position: sends again the echoes whose outcome would be
    // too old by their turns, once those turns are within one time-out.
    void lookAhead(size_t position, qint64 now);
    // The senders whose spent budget may have swallowed the error of this time-out.
    std::vector<Sender*> Doubts(const Early& e);
    // The senders that answer for the way to this computer.
    std::vector<Sender*> SendersFor(const Early& e);
    // It did not answer, and a sender that answers its way has no budget now (sent now, it
    // could spend what comes back of that budget without an answer) or answers late.
    bool Held(const Early& e, qint64 atNs);
    // Once the senders waited for have budget, sends again together the computer at
    // position and those after it that did not answer and are doubtful or too old; false
    // when stop answered true first.
    bool probeAgain(size_t position, std::vector<Sender*> waitFor, const std::function<bool()>& stop);
    // Forgets the computer's echo; the turn gets none.
    icmp::EchoFlight::Ticket dropped(Early& e);
    // Echoes not done yet on the ways a sender answers for.
    int InFlightFor(const Sender& s);
    // Still to be probed in its turn, as the switches stand now.
    static bool Wanted(const ClsPingData& item);
    quint64 WayOf(quint32 address);

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Early> early_;  // by list position - 1
    size_t firstLeft_ = 0;      // the turns have come to here
    QByteArray data_;
    int ttl_ = 255;
    // The pace of the turns, without their waits for echoes: ns per position.
    double paceNs_ = 0;
    qint64 lastTakeNs_ = -1;
    size_t lastTaken_ = 0;
    std::unordered_map<quint32, Sender> senders_;  // node-based: a sender stays where it is
    QHash<quint64, std::vector<quint32>> sendersOfWay_;
    QHash<quint32, quint64> ways_;
    route::RouteLookup routes_;
};

}  // namespace checkround
