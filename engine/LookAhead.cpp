#include "engine/LookAhead.h"

#include <algorithm>

namespace checkround {

namespace {

constexpr std::greater<> kLater;  // the heaps' least key first

}  // namespace

std::vector<size_t> LookAhead::Due(const std::function<Slot(size_t)>& slot, size_t n, size_t k, qint64 anchorNs,
                                   qint64 paceNs, qint64 nowNs) {
    const auto watchKey = [&](size_t j, qint64 fresh) { return fresh - qint64(j) * paceNs; };
    const auto comingKey = [&](size_t j, qint64 waitNs) { return qint64(j) * paceNs - waitNs; };
    if (paceNs != paceNs_) {
        // The keys are of one pace: a new one keys every slot anew (the first, every slot).
        for (size_t j = k + 1; paceNs_ < 0 && j < n; ++j) coming_.emplace_back(0, j);
        paceNs_ = paceNs;
        for (auto& [key, j] : coming_) key = comingKey(j, slot(j).waitNs);
        for (auto& [key, j] : watched_) key = watchKey(j, slot(j).freshUntilNs);
        std::make_heap(coming_.begin(), coming_.end(), kLater);
        std::make_heap(watched_.begin(), watched_.end(), kLater);
    }
    phaseNs_ = anchorNs - qint64(k) * paceNs;
    std::vector<size_t> due;
    const auto judge = [&](Heap& from) {
        std::pop_heap(from.begin(), from.end(), kLater);
        const size_t j = from.back().second;
        from.pop_back();
        const Slot s = slot(j);
        if (j <= k || j >= n || s.waitNs <= 0) return;  // its turn is over, or it is not probed
        const qint64 turn = phaseNs_ + qint64(j) * paceNs;
        const bool beyond = turn > nowNs + s.waitNs, stale = !beyond && s.freshUntilNs < turn;
        if (stale) due.push_back(j);  // sent now, it stands at the least for a time-out from now
        Heap& to = beyond ? coming_ : watched_;
        to.emplace_back(beyond ? comingKey(j, s.waitNs) : watchKey(j, stale ? nowNs + s.waitNs + kAllowanceNs : s.freshUntilNs), j);
        std::push_heap(to.begin(), to.end(), kLater);
    };
    while (!coming_.empty() && coming_.front().first <= nowNs - phaseNs_) judge(coming_);
    while (!watched_.empty() && watched_.front().first < phaseNs_) judge(watched_);
    std::sort(due.begin(), due.end());
    return due;
}

}  // namespace checkround
