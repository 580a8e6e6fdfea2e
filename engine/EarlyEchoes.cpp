#include "engine/EarlyEchoes.h"

#include "alarms/EventWait.h"
#include "alarms/NameResolver.h"
#include "engine/CheckSteps.h"
#include "engine/ClsPing.h"
#include "model/Globals.h"

#include <algorithm>
#include <cmath>

namespace checkround {

namespace {

constexpr qint64 kMs = 1000000;
constexpr std::greater<> kLater;

std::optional<quint32> LiteralAddress(const ClsPingData& item) {
    const std::optional<QHostAddress> address = names::Literal(item.IPAddress, names::Family::IPv4);
    return address ? std::optional<quint32>(address->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }

// The gates of a turn, the back-off step only looked at, not taken.
bool Wanted(const ClsPingData& item) {
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

auto StateOf(const ClsPingData& item) { return std::tuple(item.Revision, item.Timeout, item.Probes); }

}  // namespace

std::vector<size_t> LookAhead::Due(const Slots& slot, size_t n, size_t k, qint64 anchorNs, qint64 paceNs, qint64 nowNs) {
    const auto watchKey = [&](size_t j, qint64 fresh) { return fresh - kMarginNs - qint64(j) * paceNs; };
    if (paceNs != paceNs_) {
        // The keys are of one pace: a new one keys every slot anew (the first, every slot).
        if (paceNs_ < 0)
            for (size_t j = k + 1; j < n; ++j) coming_.emplace_back(0, j);
        paceNs_ = paceNs;
        for (auto& [key, j] : coming_) key = qint64(j) * paceNs - slot(j).waitNs;
        for (auto& [key, j] : watched_) key = watchKey(j, slot(j).freshUntilNs);
        std::make_heap(coming_.begin(), coming_.end(), kLater);
        std::make_heap(watched_.begin(), watched_.end(), kLater);
    }
    phaseNs_ = anchorNs - qint64(k) * paceNs;
    std::vector<size_t> due;
    const auto push = [](Heap& heap, qint64 key, size_t j) {
        heap.emplace_back(key, j);
        std::push_heap(heap.begin(), heap.end(), kLater);
    };
    const auto judge = [&](Heap& heap) {
        std::pop_heap(heap.begin(), heap.end(), kLater);
        const size_t j = heap.back().second;
        heap.pop_back();
        const Slot s = slot(j);
        if (j <= k || j >= n || s.waitNs <= 0) return;  // its turn is over, or it is not probed
        const qint64 turn = phaseNs_ + qint64(j) * paceNs;
        if (turn > nowNs + s.waitNs) return push(coming_, qint64(j) * paceNs - s.waitNs, j);
        qint64 fresh = s.freshUntilNs;
        if (fresh < turn + kMarginNs) {
            due.push_back(j);
            fresh = nowNs + s.waitNs + kAllowanceNs;  // at the least: it goes from now on
        }
        push(watched_, watchKey(j, fresh), j);
    };
    while (!coming_.empty() && coming_.front().first <= nowNs - phaseNs_) judge(coming_);
    while (!watched_.empty() && watched_.front().first < phaseNs_) judge(watched_);
    std::sort(due.begin(), due.end());
    return due;
}

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count) {
    // Several echoes per computer, or a scripted echo service, probe one at a time.
    if (ping.Packets() != 1) return;
    flight_ = ping.NewFlight();
    if (!flight_ || !flight_->IsOpen()) {
        flight_.reset();
        return;
    }
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { lookAround(); });
    data_ = ClsPing::EchoData(ping.CharsPackets());
    ttl_ = ping.ttl();
    early_.resize(size_t(std::max<qint32>(count, 0)));
    for (qint32 i = 1; i <= count; ++i) {
        const std::shared_ptr<ClsPingData> item = gPingDatas.Item(i);
        // The gates of a turn as they stand at the round's start.
        const std::optional<quint32> address = item ? LiteralAddress(*item) : std::nullopt;
        if (!address || !OnSchedule(*item, now) || !Wanted(*item)) continue;
        early_[size_t(i - 1)].item = item;
        early_[size_t(i - 1)].address = *address;
        submit(size_t(i - 1));
    }
}

void EarlyEchoes::submit(size_t j) {
    Early& e = early_[j];
    // Its echoes whose outcomes may still be fresh stay, while they stand for the computer
    // as it is: the turn takes one that still is, rather than wait for the new one.
    const qint64 now = flight_->NowNs();
    const bool current = e.as == StateOf(*e.item);
    std::erase_if(e.echoes, [&](const Echo& echo) {
        const bool gone = !current || FreshUntil(e, echo) < now;
        if (gone) flight_->Forget(echo.ticket);
        return gone;
    });
    e.as = StateOf(*e.item);
    // Once the turns have begun, every echo goes ahead of the round's first ones in line.
    const int waitMs = ClsPing::WaitMs(e.item->Timeout);
    e.echoes.push_back({flight_->Submit(e.address, data_, ttl_, waitMs, lastTakenNs_ >= 0), now});
}

qint64 EarlyEchoes::FreshUntil(const Early& e, const Echo& echo) const {
    // An answer or an error is as old as its arrival; a time-out, or an echo on its way,
    // as old as its sending; one in line at the least as old as that.
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(echo.ticket);
    const qint64 at = !t ? -1 : t->answered ? t->doneNs : t->sentNs >= 0 ? t->sentNs : echo.queuedNs;
    return at < 0 ? LookAhead::kNone : at + ClsPing::WaitMs(std::get<1>(e.as)) * kMs + LookAhead::kAllowanceNs;
}

LookAhead::Slot EarlyEchoes::SlotOf(size_t j) const {
    const Early& e = early_[j];
    if (!e.item || !Wanted(*e.item)) return {};
    LookAhead::Slot s {ClsPing::WaitMs(std::get<1>(e.as)) * kMs, LookAhead::kNone};
    for (const Echo& echo : e.echoes) s.freshUntilNs = std::max(s.freshUntilNs, FreshUntil(e, echo));
    return s;
}

void EarlyEchoes::lookAround() {
    const qint64 now = flight_->NowNs();
    const double pace = worked_ > 0 ? workNs_ / worked_ : 0;
    if (planPaceNs_ <= 0 || std::abs(pace - double(planPaceNs_)) > double(planPaceNs_) / 50) planPaceNs_ = qint64(pace);
    // The next turn is overdue: the round is held, and what it sent now could be stale by
    // the time the turns come.
    if (now > anchorNs_ + planPaceNs_ + LookAhead::kAllowanceNs) return timer_.stop();
    const auto slot = [this](size_t j) { return SlotOf(j); };
    for (const size_t j : lookAhead_.Due(slot, early_.size(), turn_, anchorNs_, planPaceNs_, now)) submit(j);
    const qint64 next = lookAhead_.NextNs();
    if (next < 0) return timer_.stop();
    timer_.start(MsUntil(next, now));
}

void EarlyEchoes::drop(size_t j) {
    for (const Echo& echo : early_[j].echoes) flight_->Forget(echo.ticket);
    early_[j] = Early {};
}

EarlyEchoes::Ticket EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                      const std::function<bool()>& stop) {
    const std::optional<quint32> address = flight_ && item ? LiteralAddress(*item) : std::nullopt;
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= early_.size()) return 0;
    qint64 now = flight_->NowNs();
    // The turns' own pace, without their waits for echoes, over the last few dozen turns:
    // the turns ahead are expected up to a time-out's worth of turns ahead.
    if (lastTakenNs_ >= 0 && k > turn_) {
        workNs_ = workNs_ * 31 / 32 + double(now - lastTakenNs_);
        worked_ = worked_ * 31 / 32 + double(k - turn_);
    }
    // The turns before this one are over: what they left is of no use now.
    for (; passed_ < k; ++passed_) drop(passed_);
    turn_ = k;
    Early& e = early_[k];
    if (e.item != item || e.address != *address) {
        // Not sent at the start (switched on since the round began): sent now.
        drop(k);
        e.item = item;
        e.address = *address;
    }
    // Of its echoes whose outcomes have come and are fresh (while the computer is as it
    // was), the last answered one (a reply or an error says more than a time-out), else
    // the last.
    const auto usable = [&] {
        auto last = e.echoes.rend();
        for (auto it = e.echoes.rbegin(); it != e.echoes.rend() && e.as == StateOf(*e.item); ++it) {
            const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(it->ticket);
            if (!t || t->doneNs < 0 || FreshUntil(e, *it) < flight_->NowNs()) continue;
            if (t->answered) return it;
            if (last == e.echoes.rend()) last = it;
        }
        return last;
    };
    while (usable() == e.echoes.rend()) {
        now = flight_->NowNs();
        const std::optional<icmp::EchoFlight::Times> was =
            e.echoes.empty() ? std::nullopt : flight_->TimesOf(e.echoes.back().ticket);
        if (e.echoes.empty() || e.as != StateOf(*item) || FreshUntil(e, e.echoes.back()) < now) submit(k);
        const Ticket ticket = e.echoes.back().ticket;
        flight_->Hasten(ticket);
        // Until its outcome comes the turn is under way, and the turns after it wait; one that
        // answered last time is likely to answer again at once.
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
        const qint64 deadline = t && t->deadlineNs >= 0 ? t->deadlineNs : now + SlotOf(k).waitNs;
        anchorNs_ = flight_->Done(ticket) || (was && was->replied) ? now : std::max(now, deadline);
        lookAround();
        // Commands run meanwhile: the computer may be probed or edited, and sent again.
        events::ProcessEventsUntil([&] { return (stop && stop()) || usable() != e.echoes.rend() || flight_->Done(ticket); },
                                   MsUntil(deadline + 1000 * kMs, now));
        if (stop && stop()) {
            drop(k);
            return 0;
        }
    }
    const Ticket taken = usable()->ticket;
    for (const Echo& echo : e.echoes)
        if (echo.ticket != taken) flight_->Forget(echo.ticket);
    e = Early {};
    passed_ = k + 1;
    anchorNs_ = lastTakenNs_ = flight_->NowNs();
    lookAround();
    return taken;
}

}  // namespace checkround
