#pragma once
// The line's steps (one echo a millisecond) as a forecast gives them out: each echo takes the first
// step still free at or after the time it is wanted, so a forecast that wants more echoes than
// the line can send sees each of them leave when it really would.

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace checkround {

class LineSteps {
public:
    // All free again: the steps of stepNs each from fromNs on, for spanNs.
    void Reset(qint64 fromNs, qint64 spanNs, qint64 stepNs) {
        fromNs_ = fromNs;
        stepNs_ = stepNs;
        next_.assign(size_t(std::max<qint64>(spanNs / stepNs, 0)) + 1, 0);
    }
    // When an echo wanted at wantNs leaves; beyond the span, as wanted.
    qint64 Take(qint64 wantNs) {
        const size_t first = size_t(std::max<qint64>(wantNs - fromNs_, 0) / stepNs_);  // the step it falls in
        size_t free = first;
        while (free < next_.size() && next_[free] > 0) free = next_[free];
        if (free >= next_.size()) return wantNs;
        // It and the steps walked over name the step after it, so the next walk is short.
        for (size_t step = first; step <= free;) step = std::max(std::exchange(next_[step], free + 1), step + 1);
        return std::max(wantNs, fromNs_ + qint64(free) * stepNs_);
    }

private:
    std::vector<size_t> next_;  // by step: 0 while free, else a later step that may be free
    qint64 fromNs_ = 0;
    qint64 stepNs_ = 1;
};

}  // namespace checkround
