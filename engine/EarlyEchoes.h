#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap. In
// its turn each computer gets the verdict a probe then would give, from an outcome no older
// than its time-out, unreachable even where a router's limit swallowed a lone probe's error
// (docs/architecture.md, "A round's waits overlap", has the whole of it and a timeline).
// - Freshness is judged at the turn (FreshAt). A stale or missing outcome sends the turn's
//   echo again and plans those ahead that are or will be stale by their turns, each one
//   time-out before its turn at the turns' pace; each turn in the plan moves it to its time.
// - Each sender of errors has a token bucket, charged as its errors arrive. A time-out is
//   doubtful when a sender on its way had no token while its error could have been sent: it
//   waits in that sender's line, which goes at the sender's pace; its turn waits no longer
//   than that pace allows plus its time-out. Only errors about the round's requests count.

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
    // would probe as things stand at now (none when the prober sends several or is scripted).
    EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count);

    // In the turn of the computer at position (1-based): an echo on Flight() whose outcome,
    // there when this returns, stands for a probe of it now. 0 when the round's socket cannot
    // probe it (no socket, a host name: the turn probes it alone), or stop answered true.
    icmp::EchoFlight::Ticket Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                  const std::function<bool()>& stop);
    icmp::EchoFlight& Flight() { return *flight_; }

private:
    using Ticket = icmp::EchoFlight::Ticket;

    // A computer's echo: in line (planned, or in the flight's), in flight, answered, an
    // error, timed out (sure, or doubtful: in a sender's line).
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
        int beyond = 0;            // errors it sent beyond what its bucket held
        std::deque<std::pair<qint64, qint64>> empty;  // when it had no token, in time order
        std::set<size_t> line;                       // computers waiting for its budget
        std::map<Ticket, qint64> out;                // sent from the line: no error by then, it was silent
        std::unique_ptr<QTimer> timer;                // the next token, or the next of out to settle

        double TokensAt(qint64 ns) const { return std::min(capacity, tokens + double(ns - atNs) * perNs); }
        void Set(qint64 ns, double to) { tokens = std::min(capacity, to), atNs = ns; }
        // The latest its error about an echo sent at sentNs could come: errors that come late
        // come together (an address request giving up), the first echo's later than any seen.
        qint64 LatestNs(qint64 sentNs) const { return sentNs + 2 * delayNs + 5000000; }
        // An error came: it had a token for it (it sent it), and spent it unless paid for.
        void Spend(qint64 ns, bool paidFor);
        bool EmptyDuring(qint64 fromNs, qint64 toNs) const;
    };

    void errorArrived(Ticket ticket, quint32 destination, quint32 from, qint64 sentNs, qint64 atNs);
    void timedOut(Ticket ticket);
    Sender& SenderOf(quint32 from);
    // Sends the computer's echo again (into the flight's line).
    void submit(size_t j);
    // The one freshness rule: the outcome, as it stands or will be, is young enough at atNs.
    bool FreshAt(const Early& e, qint64 atNs) const;
    // The echo still stands for the computer as it is (settings, probes since).
    bool Current(const Early& e) const;
    qint64 WaitNs(const Early& e) const;
    // The turn at k found its outcome stale or missing: its own echo again, and the plan.
    void renew(size_t k, qint64 now);
    // The sender in whose line a computer that did not answer waits rather than go now:
    // sent while that sender has no token, it would come back doubtful; 0 when none.
    quint32 HeldBy(const Early& e, qint64 now);
    void enqueue(quint32 from, size_t j);
    // Sends from a sender's line what its budget allows; settles what it sent.
    void release(quint32 from);
    void releasePlan();
    void armPlan(qint64 now, bool justSent);
    Ticket drop(size_t j);  // 0
    void forget(Ticket ticket) {
        flight_->Forget(ticket);
        positionOf_.remove(ticket);
    }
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
