#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap. In
// its turn each computer gets the outcome of its own echo, no older than its own time-out
// plus an allowance: its answer, an ICMP error quoting that echo, else its time-out
// (docs/architecture.md, "A round's waits overlap", has the contract and a timeline).
// Every computer's echo goes out at the round's start; from then on a look-ahead sends
// again, one time-out before a computer's expected turn, the echoes whose outcomes will not
// be fresh by then. The turns are expected at one pace, measured between them without
// their waits and anchored at the last turn.

#include "engine/IcmpEcho.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class ClsPing;
class ClsPingData;

namespace checkround {

// Which echoes go now: a function of each computer's slot, the pace and the clock alone.
// Its heaps only make it incremental: a slot is looked at again when the turns slip past
// what its outcome covers, or when it comes within its time-out of its turn, so a round
// costs O(n log n) however often its turns slip.
class LookAhead {
public:
    static constexpr qint64 kAllowanceNs = 50'000'000;  // the event loop's own scheduling
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min() / 4;
    struct Slot {
        qint64 waitNs = 0;            // the computer's time-out; 0: the round does not probe it
        qint64 freshUntilNs = kNone;  // the latest turn its outcome (or its echo in line) stands for
    };
    using Slots = std::function<Slot(size_t position)>;

    // The positions after turn k (of n) whose expected turn, anchorNs + (j - k) * paceNs,
    // is within their own time-out of nowNs and whose outcome will not be fresh then, in
    // list order. The caller sends each again now. Between calls a slot's freshness may
    // only grow, but for one sent again, which stands for one time-out from now on.
    std::vector<size_t> Due(const Slots& slot, size_t n, size_t k, qint64 anchorNs, qint64 paceNs, qint64 nowNs);
    // When the next slot comes within its time-out of its turn; -1 for none.
    qint64 NextNs() const { return coming_.empty() ? -1 : phaseNs_ + coming_.front().key; }

private:
    struct Entry {
        qint64 key = 0;
        size_t j = 0;
        qint64 freshUntilNs = 0;
    };
    using Heap = std::vector<Entry>;
    static void Push(Heap& heap, const Entry& e);
    static Entry Pop(Heap& heap);

    Heap coming_;          // beyond the window: comes within it when now - phase reaches j*pace - wait
    Heap watched_;         // within it: stale when the phase passes freshUntil - j*pace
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
    struct Early {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        Ticket ticket = 0;
        qint64 queuedNs = 0;   // when its echo was put in line
        quint32 revision = 0;  // the computer's settings and probes when it went
        qint32 timeout = 0;
        quint64 probes = 0;
    };

    void submit(size_t j);
    LookAhead::Slot SlotOf(size_t j) const;
    bool Current(const Early& e) const;
    // Sends what the look-ahead finds due and sets the timer for what comes next, while
    // the turns come as expected: a round held up (a dialog, a long check) sends nothing.
    void lookAround();
    void drop(size_t j);

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Early> early_;  // by list position - 1
    QByteArray data_;
    int ttl_ = 255;
    size_t turn_ = 0;          // the turn under way, or the last
    size_t passed_ = 0;        // the turns before it are over
    qint64 anchorNs_ = 0;      // when that turn took, or will take, its outcome
    qint64 lastTakenNs_ = -1;  // when the last turn took it
    double workNs_ = 0;        // the turns' time without their waits, and the positions
    double worked_ = 0;        // they went on: both fading, the pace is their ratio
    qint64 planPaceNs_ = 0;    // the look-ahead's: the measured one once it is 2 % off
    LookAhead lookAhead_;
    QTimer timer_;
};

}  // namespace checkround
