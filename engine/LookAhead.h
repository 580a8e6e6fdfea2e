#pragma once
// The round's look-ahead: which computers' echoes go out again now, so that each outcome is
// still fresh when the computer's turn comes (EarlyEchoes.h sends them).

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace checkround {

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
    };
    // In list order, the positions j after turn k (of n) whose expected turn, anchorNs +
    // (j - k) * paceNs, is within their time-out of nowNs and not covered by their
    // outcome. The caller sends each again now. A slot's freshness only grows
    // between calls, but for one sent again, which then stands for a time-out from now.
    std::vector<size_t> Due(const std::function<Slot(size_t)>& slot, size_t n, size_t k, qint64 anchorNs,
                            qint64 paceNs, qint64 nowNs);
    // When the next slot comes within its time-out of its turn; -1 for none.
    qint64 NextNs() const { return coming_.empty() ? -1 : phaseNs_ + coming_.front().first; }

private:
    using Heap = std::vector<std::pair<qint64, size_t>>;  // (key, position)
    Heap coming_;         // not yet within: when now - phase reaches j * pace - wait
    Heap watched_;        // within: stale when the phase passes freshUntil - j * pace
    qint64 paceNs_ = -1;  // the pace the keys were made with
    qint64 phaseNs_ = 0;  // when position 0's turn would have been
};

}  // namespace checkround
