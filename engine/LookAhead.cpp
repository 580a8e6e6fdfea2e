#include "engine/LookAhead.h"

#include <algorithm>

namespace checkround {

namespace {

constexpr std::greater<> kLater;  // the heaps' least key first

void Push(std::vector<std::pair<qint64, size_t>>& heap, qint64 key, size_t j) {
    heap.emplace_back(key, j);
    std::push_heap(heap.begin(), heap.end(), kLater);
}

}  // namespace

void LookAhead::rekey(Keyed& keyed, const std::function<Slot(size_t)>& slot) const {
    for (auto& [key, j] : keyed.coming) key = qint64(j) * paceNs_ - slot(j).waitNs;
    for (auto& [key, j] : keyed.watched) key = slot(j).freshUntilNs - qint64(j) * paceNs_;
    std::make_heap(keyed.coming.begin(), keyed.coming.end(), kLater);
    std::make_heap(keyed.watched.begin(), keyed.watched.end(), kLater);
}

qint64 LookAhead::NextNs() const {
    qint64 next = free_.coming.empty() ? -1 : phaseNs_ + free_.coming.front().first;
    if (holdNs_ >= 0 && !held_.coming.empty()) {
        const qint64 held = holdNs_ - qint64(holdAt_) * paceNs_ + held_.coming.front().first;
        next = next < 0 ? held : std::min(next, held);
    }
    return next;
}

std::vector<size_t> LookAhead::Due(const std::function<Slot(size_t)>& slot, size_t n, size_t k, qint64 anchorNs,
                                   qint64 paceNs, qint64 nowNs) {
    if (paceNs != paceNs_) {
        // The keys are of one pace: a new one keys every slot anew (the first, every slot).
        for (size_t j = k + 1; paceNs_ < 0 && j < n; ++j) free_.coming.emplace_back(0, j);
        paceNs_ = paceNs;
        rekey(free_, slot);
        rekey(held_, slot);
    }
    phaseNs_ = anchorNs - qint64(k) * paceNs;
    const auto holdPhase = [&] { return holdNs_ - qint64(holdAt_) * paceNs; };
    // The turn that was to wait has come, or the anchor has caught up with it.
    if (holdNs_ >= 0 && (k >= holdAt_ || phaseNs_ >= holdPhase())) {
        for (auto [from, to] : {std::pair(&held_.coming, &free_.coming), std::pair(&held_.watched, &free_.watched)}) {
            to->insert(to->end(), from->begin(), from->end());
            from->clear();
            std::make_heap(to->begin(), to->end(), kLater);
        }
        holdNs_ = -1;
    }
    std::vector<size_t> due, ready;
    const auto judge = [&](size_t j) {
        const Slot s = slot(j);
        if (j <= k || j >= n || s.waitNs <= 0) return;  // its turn is over, or it is not probed
        const bool held = holdNs_ >= 0 && j > holdAt_;
        const qint64 turn = (held ? holdPhase() : phaseNs_) + qint64(j) * paceNs;
        const bool beyond = turn > nowNs + s.waitNs, stale = !beyond && s.freshUntilNs < turn;
        Keyed& to = held ? held_ : free_;
        if (beyond) return Push(to.coming, qint64(j) * paceNs - s.waitNs, j);
        // Sent now, it stands at the least for a time-out from now.
        Push(to.watched, (stale ? nowNs + s.waitNs + kAllowanceNs : s.freshUntilNs) - qint64(j) * paceNs, j);
        if (!stale) return;
        due.push_back(j);
        // A silent computer's time-out falls a time-out from now: when that is well after its
        // expected turn, its turn waits for it, and the turns after it come no sooner.
        if (s.quick || nowNs + s.waitNs <= turn + kAllowanceNs || (holdNs_ >= 0 && j >= holdAt_)) return;
        holdAt_ = j;
        holdNs_ = nowNs + s.waitNs;
        const auto after = std::partition(free_.watched.begin(), free_.watched.end(),
                                          [&](const auto& e) { return e.second <= j; });
        held_.watched.insert(held_.watched.end(), after, free_.watched.end());
        free_.watched.erase(after, free_.watched.end());
        std::make_heap(free_.watched.begin(), free_.watched.end(), kLater);
        std::make_heap(held_.watched.begin(), held_.watched.end(), kLater);
    };
    const auto take = [&](Heap& heap, auto eligible) {
        for (; !heap.empty() && eligible(heap.front().first); heap.pop_back()) {
            std::pop_heap(heap.begin(), heap.end(), kLater);
            ready.push_back(heap.back().second);
        }
    };
    do {
        ready.clear();
        take(free_.coming, [&](qint64 key) { return key <= nowNs - phaseNs_; });
        take(free_.watched, [&](qint64 key) { return key < phaseNs_; });
        if (holdNs_ >= 0) {
            const qint64 phase = holdPhase();
            take(held_.coming, [&](qint64 key) { return key <= nowNs - phase; });
            take(held_.watched, [&](qint64 key) { return key < phase; });
        }
        // In list order: a turn that will wait holds those after it.
        std::sort(ready.begin(), ready.end());
        for (const size_t j : ready) judge(j);
    } while (!ready.empty());
    std::sort(due.begin(), due.end());
    return due;
}

}  // namespace checkround
