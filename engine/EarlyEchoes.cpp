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

std::optional<quint32> LiteralAddress(const ClsPingData& item) {
    const std::optional<QHostAddress> address = names::Literal(item.IPAddress, names::Family::IPv4);
    return address ? std::optional<quint32>(address->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }

// The gates of a turn, the back-off step only looked at, not taken.
bool Wanted(const ClsPingData& item) {
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

bool Later(const auto& a, const auto& b) { return a.key > b.key; }

}  // namespace

void LookAhead::Push(Heap& heap, const Entry& e) {
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end(), Later<Entry, Entry>);
}

LookAhead::Entry LookAhead::Pop(Heap& heap) {
    std::pop_heap(heap.begin(), heap.end(), Later<Entry, Entry>);
    const Entry e = heap.back();
    heap.pop_back();
    return e;
}

std::vector<size_t> LookAhead::Due(const Slots& slot, size_t n, size_t k, qint64 anchorNs, qint64 paceNs, qint64 nowNs) {
    if (paceNs != paceNs_) {
        // The keys are of one pace: a new one keys every slot anew (the first, every slot).
        if (paceNs_ < 0)
            for (size_t j = k + 1; j < n; ++j) coming_.push_back({0, j, 0});
        paceNs_ = paceNs;
        for (Entry& e : coming_) e.key = qint64(e.j) * paceNs - slot(e.j).waitNs;
        for (Entry& e : watched_) e.key = e.freshUntilNs - qint64(e.j) * paceNs;
        std::make_heap(coming_.begin(), coming_.end(), Later<Entry, Entry>);
        std::make_heap(watched_.begin(), watched_.end(), Later<Entry, Entry>);
    }
    phaseNs_ = anchorNs - qint64(k) * paceNs;
    std::vector<size_t> due;
    const auto judge = [&](size_t j) {
        const Slot s = slot(j);
        if (j <= k || j >= n || s.waitNs <= 0) return;  // its turn is over, or it is not probed
        const qint64 turn = phaseNs_ + qint64(j) * paceNs;
        if (turn > nowNs + s.waitNs) return Push(coming_, {qint64(j) * paceNs - s.waitNs, j, 0});
        qint64 fresh = s.freshUntilNs;
        if (fresh < turn) {
            due.push_back(j);
            fresh = nowNs + s.waitNs + kAllowanceNs;  // at the least: it goes from now on
        }
        Push(watched_, {fresh - qint64(j) * paceNs, j, fresh});
    };
    while (!coming_.empty() && coming_.front().key <= nowNs - phaseNs_) judge(Pop(coming_).j);
    while (!watched_.empty() && watched_.front().key < phaseNs_) judge(Pop(watched_).j);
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
        if (!item || !OnSchedule(*item, now) || !Wanted(*item)) continue;
        const std::optional<quint32> address = LiteralAddress(*item);
        if (!address) continue;
        Early& e = early_[size_t(i - 1)];
        e.item = item;
        e.address = *address;
        submit(size_t(i - 1));
    }
}

void EarlyEchoes::submit(size_t j) {
    Early& e = early_[j];
    if (e.ticket) flight_->Forget(e.ticket);
    const ClsPingData& item = *e.item;
    e.revision = item.Revision;
    e.timeout = item.Timeout;
    e.probes = item.Probes;
    e.queuedNs = flight_->NowNs();
    // Once the round's first echoes are in line, every echo sent again goes ahead of them.
    e.ticket = flight_->Submit(e.address, data_, ttl_, ClsPing::WaitMs(item.Timeout), lastTakenNs_ >= 0);
}

bool EarlyEchoes::Current(const Early& e) const {
    return e.revision == e.item->Revision && e.timeout == e.item->Timeout && e.probes == e.item->Probes;
}

LookAhead::Slot EarlyEchoes::SlotOf(size_t j) const {
    const Early& e = early_[j];
    if (!e.item || !Wanted(*e.item)) return {};
    LookAhead::Slot s {qint64(ClsPing::WaitMs(e.timeout)) * kMs, LookAhead::kNone};
    // An answer or an error is as old as its arrival; a time-out, or an echo on its way,
    // as old as its sending; an echo in line at the least as old as that.
    if (const std::optional<icmp::EchoFlight::Times> t = e.ticket ? flight_->TimesOf(e.ticket) : std::nullopt)
        s.freshUntilNs = (t->answered ? t->doneNs : t->sentNs >= 0 ? t->sentNs : e.queuedNs) + s.waitNs +
                         LookAhead::kAllowanceNs;
    return s;
}

void EarlyEchoes::lookAround() {
    const qint64 now = flight_->NowNs();
    const double pace = worked_ > 0 ? workNs_ / worked_ : 0;
    if (planPaceNs_ <= 0 || std::abs(pace - double(planPaceNs_)) > double(planPaceNs_) / 50) planPaceNs_ = qint64(pace);
    // The next turn is overdue: the round is held, and what it would send could be stale
    // by the time the turns come.
    if (now > anchorNs_ + planPaceNs_ + LookAhead::kAllowanceNs) return timer_.stop();
    const auto slot = [this](size_t j) { return SlotOf(j); };
    for (const size_t j : lookAhead_.Due(slot, early_.size(), turn_, anchorNs_, planPaceNs_, now)) submit(j);
    const qint64 next = lookAhead_.NextNs();
    if (next < 0) return timer_.stop();
    timer_.start(MsUntil(next, now));
}

void EarlyEchoes::drop(size_t j) {
    if (early_[j].ticket) flight_->Forget(early_[j].ticket);
    early_[j] = Early {};
}

EarlyEchoes::Ticket EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                      const std::function<bool()>& stop) {
    if (!flight_ || !item) return 0;
    const std::optional<quint32> address = LiteralAddress(*item);
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= early_.size()) return 0;
    const auto stopped = [&stop] { return stop && stop(); };
    qint64 now = flight_->NowNs();
    // The turns' own pace, without their waits for echoes, over the last few dozen turns:
    // the turns ahead are expected a time-out's worth of turns ahead, where a pace a few
    // percent off would put them beyond the allowance.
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
    for (;;) {
        now = flight_->NowNs();
        // One that answered last time is likely to answer again at once.
        const std::optional<icmp::EchoFlight::Times> was = e.ticket ? flight_->TimesOf(e.ticket) : std::nullopt;
        if (!e.ticket || !Current(e) || SlotOf(k).freshUntilNs < now) submit(k);
        const Ticket ticket = e.ticket;
        flight_->Hasten(ticket);
        // Until its outcome comes the turn is under way: the turns after it come no sooner.
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
        const qint64 deadline = t && t->deadlineNs >= 0 ? t->deadlineNs : now + SlotOf(k).waitNs;
        anchorNs_ = flight_->Done(ticket) || (was && was->replied) ? now : std::max(now, deadline);
        lookAround();
        events::ProcessEventsUntil([&] { return stopped() || e.ticket != ticket || flight_->Done(ticket); },
                                   MsUntil(deadline + 1000 * kMs, now));
        if (stopped()) {
            drop(k);
            return 0;
        }
        // Commands ran meanwhile: the computer may have been probed or edited since.
        if (e.ticket == ticket && flight_->Done(ticket) && Current(e)) break;
    }
    const Ticket taken = e.ticket;
    e = Early {};
    passed_ = k + 1;
    anchorNs_ = lastTakenNs_ = flight_->NowNs();
    lookAround();
    return taken;
}

}  // namespace checkround
