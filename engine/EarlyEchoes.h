#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap.
// In its turn each computer gets the verdict a probe in that turn would give, from an
// outcome no older than its own time-out; an unreachable computer is found so even where a
// router's error limit would have swallowed a lone probe's error (docs/architecture.md,
// "A round's waits overlap", has the whole of it and a round's timeline).
// - Freshness is judged in one place, at the turn (FreshAt). A turn that finds its outcome
//   stale or missing sends its echo again and plans, in one batch, the echoes ahead that
//   are or will be stale by their turns at the turns' pace so far, each to go out one
//   time-out before its turn; a turn that comes sooner pulls the plan forward.
// - Each sender of errors about the round's echoes has a token bucket, charged as its
//   errors arrive. A time-out is doubtful when a sender on its way had no token at some
//   moment between its echo going out and the latest that sender's error could have come:
//   it waits in that sender's line, and the line goes out at the sender's pace. A turn
//   waits for the line no longer than that pace allows plus its own time-out.
// - Only errors about a request the round sent count, each once (EchoFlight).

#include "engine/IcmpEcho.h"
#include "engine/RouteLookup.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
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
    // now. 0 when the round's socket cannot probe it (no socket, an address that is a host
    // name): the turn probes it on its own. 0 too when stop answered true meanwhile.
    icmp::EchoFlight::Ticket Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                  const std::function<bool()>& stop);
    icmp::EchoFlight& Flight() { return *flight_; }

private:
    using Ticket = icmp::EchoFlight::Ticket;

    // A computer's echo, at its place in the list: in line (planned, or in the flight's
    // line), in flight, answered, an error, timed out (sure, or doubtful: in a sender's line).
    struct Early {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        Ticket ticket = 0;
        quint32 revision = 0;     // the computer's settings and probes when it went
        qint32 timeout = 0;
        quint64 probes = 0;
        bool planned = false;     // in the plan: goes out one time-out before its turn
        quint32 inLineAt = 0;     // waits in this sender's line; 0: in none
        bool tokenTaken = false;  // went from a sender's line, its error paid for
    };

    // Who sends errors about the round's echoes, and its budget.
    struct Sender {
        double capacity = 1;       // errors it sends at once
        double perNs = 0;          // budget coming back, errors per nanosecond
        double tokens = 1;         // the bucket as of atNs
        qint64 atNs = 0;
        qint64 delayNs = 0;        // the longest an error of its took to come
        qint64 quickestNs = -1;    // and the shortest
        std::deque<std::pair<qint64, qint64>> empty;  // when it had no token, in time order
        std::set<size_t> line;                       // computers waiting for its budget
        std::map<Ticket, qint64> out;                // sent from the line: no error by then, it was silent
        std::unique_ptr<QTimer> timer;                // the next token, or the next of out to settle

        double TokensAt(qint64 ns) const { return std::min(capacity, tokens + double(ns - atNs) * perNs); }
        // The latest its error about an echo sent at sentNs could come.
        qint64 LatestNs(qint64 sentNs) const;
        // An error came: it had a token for it (it sent it), and spent it unless paid for.
        void Spend(qint64 ns, bool paidFor);
        bool EmptyDuring(qint64 fromNs, qint64 toNs) const;
    };

    void errorArrived(Ticket ticket, quint32 destination, quint32 from, qint64 sentNs, qint64 atNs);
    void timedOut(Ticket ticket);
    Sender& SenderOf(quint32 from);
    // Sends the computer's echo again (into the flight's line).
    void submit(size_t j);
    // The one freshness rule: the outcome as it stands, or as it will be when it comes,
    // is no older than the computer's time-out at atNs.
    bool FreshAt(const Early& e, qint64 atNs) const;
    // The echo still stands for the computer as it is (settings, probes since).
    bool Current(const Early& e) const;
    qint64 WaitNs(const Early& e) const;
    // The turn at k found its outcome stale or missing: its own echo again, and the plan.
    void renew(size_t k, qint64 now);
    // The sender whose error was the computer's last outcome, while doubtful computers wait
    // for its budget: sent again now, the computer could spend it for nothing; 0 when none.
    quint32 HeldBy(const Early& e) const;
    void enqueue(quint32 from, size_t j);
    // Sends from a sender's line what its budget allows; settles what it sent.
    void release(quint32 from);
    void releasePlan();
    void armPlan(qint64 now, bool justSent);
    Ticket dropped(size_t j);
    void drop(size_t j);
    static bool Wanted(const ClsPingData& item);
    quint64 WayOf(quint32 address);

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Early> early_;  // by list position - 1
    QHash<Ticket, size_t> positionOf_;
    size_t firstLeft_ = 0;      // the turns have come to here
    QByteArray data_;
    int ttl_ = 255;
    qint64 longestWaitNs_ = 0;
    // The pace of the turns, without their waits for echoes, ns per position: after a turn
    // whose computer answered, and after any other (which may have raised an alarm).
    double paceNs_[2] = {0, 0};
    qint64 lastTakeNs_ = -1;
    size_t lastTaken_ = 0;
    bool lastReplied_ = false;
    // The plan: when each planned echo goes, from planBaseNs_; when each turn from planFrom_
    // on is expected, from the same. Each turn in it sets planBaseNs_ by its own time.
    std::multimap<qint64, size_t> plan_;
    qint64 planBaseNs_ = 0;
    size_t planFrom_ = 0;
    std::vector<qint64> planAt_;
    QTimer planTimer_;
    std::unordered_map<quint32, Sender> senders_;  // node-based: a sender stays where it is
    QHash<quint64, std::vector<quint32>> sendersOfWay_;
    QHash<quint32, quint64> ways_;
    route::RouteLookup routes_;
};

}  // namespace checkround
