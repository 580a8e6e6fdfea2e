#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap. In
// its turn each computer gets the outcome of its own echo, no older than its own time-out
// plus an allowance: its answer, an ICMP error quoting that echo, else its time-out
// (docs/architecture.md, "A round's waits overlap", has the contract and a timeline).
// Every computer's echo goes out at the round's start; a look-ahead sends it again one
// time-out before its expected turn when its outcome may not be fresh by then. The turn
// takes the first of its echoes to have a fresh outcome, an answer or error before a time-out.

#include "engine/IcmpEcho.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

class ClsPing;
class ClsPingData;

namespace checkround {

// Which echoes go now, from each computer's slot, the pace and the clock alone. Two heaps
// make it incremental: a slot is looked at again only when it comes within its time-out
// of its expected turn, or when the turns slip past what its outcome covers.
class LookAhead {
public:
    static constexpr qint64 kAllowanceNs = 50'000'000;  // the event loop's own scheduling
    // What an outcome must cover beyond its expected turn, for the pace's error: sending
    // again costs an echo, not a wait (the turn takes the older outcome while it is fresh).
    static constexpr qint64 kMarginNs = kAllowanceNs / 2;
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min() / 4;
    struct Slot {
        qint64 waitNs = 0;            // the computer's time-out; 0: the round does not probe it
        qint64 freshUntilNs = kNone;  // the latest turn its outcome (or its echo in line) stands for
    };
    using Slots = std::function<Slot(size_t position)>;

    // In list order, the positions j after turn k (of n) whose expected turn, anchorNs +
    // (j - k) * paceNs, is within their time-out of nowNs and not covered, with the margin,
    // by their outcome. The caller sends each again now. A slot's freshness only grows
    // between calls, but for one sent again, which then stands for a time-out from now.
    std::vector<size_t> Due(const Slots& slot, size_t n, size_t k, qint64 anchorNs, qint64 paceNs, qint64 nowNs);
    // When the next slot comes within its time-out of its turn; -1 for none.
    qint64 NextNs() const { return coming_.empty() ? -1 : phaseNs_ + coming_.front().first; }

private:
    using Heap = std::vector<std::pair<qint64, size_t>>;  // (key, position), least key first
    Heap coming_;          // beyond: comes within its time-out when now - phase reaches j * pace - wait
    Heap watched_;         // within: stale when the phase passes freshUntil - margin - j * pace
    qint64 paceNs_ = -1;   // the pace the keys were made with
    qint64 phaseNs_ = 0;   // when position 0's turn would have been
};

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
    struct Echo {
        Ticket ticket = 0;
        qint64 queuedNs = 0;  // when it was put in line
    };
    struct Early {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        std::vector<Echo> echoes;                 // those whose outcome may be fresh, oldest first
        std::tuple<quint32, qint32, quint64> as;  // the computer's settings and probes when they went
    };

    void submit(size_t j);
    qint64 FreshUntil(const Early& e, const Echo& echo) const;
    LookAhead::Slot SlotOf(size_t j) const;
    // Sends what the look-ahead finds due and sets the timer for what comes next, while
    // the turns come as expected: a round held up (a dialog, a long check) sends nothing.
    void lookAround();
    void drop(size_t j);

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Early> early_;  // by list position - 1
    QByteArray data_;
    int ttl_ = 255;
    size_t turn_ = 0, passed_ = 0;    // the turn under way, or the last; those before it are over
    qint64 anchorNs_ = 0;             // when that turn took, or will take, its outcome
    qint64 lastTakenNs_ = -1;         // when the last turn took it
    double workNs_ = 0, worked_ = 0;  // the turns' time without their waits, and positions: fading
    qint64 planPaceNs_ = 0;           // the look-ahead's pace: the measured one once it is 2 % off
    LookAhead lookAhead_;
    QTimer timer_;
};

}  // namespace checkround
