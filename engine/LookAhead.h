#pragma once
// The round's look-ahead: which computers' echoes go out again now, so that each outcome is
// still fresh when the computer's turn comes (EarlyEchoes.h sends them).

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace checkround {

// The window's own time per turn, without the turns' waits for echoes, fading over the last
// few dozen turns. It outlives a round: the next one does the same work in the same order,
// so its look-ahead knows the pace from its first turn.
class TurnPace {
public:
    void Add(qint64 ns, size_t turns) {
        workNs_ = workNs_ * 31 / 32 + double(ns);
        worked_ = worked_ * 31 / 32 + double(turns);
    }
    // A little slower than measured: a turn that comes sooner than expected waits a moment
    // for its time-out to fall, one that comes later than its echo covers pays a time-out.
    double PlannedNs() const { return worked_ > 0 ? 1.05 * workNs_ / worked_ : 0; }

private:
    double workNs_ = 0, worked_ = 0;
};

// Which echoes go now, from each computer's slot, the pace and the clock alone. Two heaps
// make it incremental: a slot is looked at again only when it comes within its time-out
// of its expected turn, or when the turns slip past what its outcome covers.
class LookAhead {
public:
    static constexpr qint64 kAllowanceNs = 50'000'000;  // the event loop's own scheduling
    static constexpr qint64 kNone = -(qint64(1) << 61);
    struct Slot {
        qint64 waitNs = 0;            // the computer's time-out; 0: the round does not probe it
        qint64 freshUntilNs = kNone;  // the latest turn its outcome (or its echo in line) stands for
        bool quick = false;           // an echo sent now is likely answered at once
    };
    // In list order, the positions j after turn k (of n) whose expected turn is within their
    // time-out of nowNs and not covered by their outcome. The caller sends each again now.
    // A slot's expected turn is anchorNs + (j - k) * paceNs, and no sooner than the pace
    // allows after a turn ahead of it that will wait: one sent again whose time-out falls
    // later than its expected turn (it is not quick), which holds the turns after it until
    // then. A slot's freshness only grows between calls, but for one sent again, which then
    // stands for a time-out from now.
    std::vector<size_t> Due(const std::function<Slot(size_t)>& slot, size_t n, size_t k, qint64 anchorNs,
                            qint64 paceNs, qint64 nowNs);
    // When the next slot comes within its time-out of its turn; -1 for none.
    qint64 NextNs() const;

private:
    using Heap = std::vector<std::pair<qint64, size_t>>;  // (key, position)
    // The slots whose turns follow from one phase (when position 0's turn would be).
    struct Keyed {
        Heap coming;   // not yet within: when now - phase reaches j * pace - wait
        Heap watched;  // within: stale when the phase passes freshUntil - j * pace
    };
    void rekey(Keyed& keyed, const std::function<Slot(size_t)>& slot) const;

    Keyed free_;     // the turns as the anchor and the pace have them
    Keyed held_;     // those after a turn that will wait: from the hold's phase
    qint64 paceNs_ = -1;  // the pace the keys were made with
    qint64 phaseNs_ = 0;
    size_t holdAt_ = 0;    // the turn that will wait, while held_ is in use
    qint64 holdNs_ = -1;   // when it can take its outcome; -1: no hold
};

}  // namespace checkround
