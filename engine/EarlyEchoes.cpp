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

std::optional<quint32> AddressOf(const std::shared_ptr<ClsPingData>& item) {
    const std::optional<QHostAddress> a = item ? names::Literal(item->IPAddress, names::Family::IPv4) : std::nullopt;
    return a ? std::optional<quint32>(a->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }

// The gates of a turn, the back-off step only looked at, not taken.
bool Wanted(const ClsPingData& item) {
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

auto StateOf(const ClsPingData& item) { return std::tuple(item.Revision, item.Timeout, item.Probes); }

}  // namespace

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count, TurnPace& pace) : pace_(pace) {
    // Several echoes per computer, or a scripted echo service, probe one at a time.
    if (ping.Packets() == 1) flight_ = ping.NewFlight();
    if (flight_ && !flight_->IsOpen()) flight_.reset();
    if (!flight_) return;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { lookAround(); });
    data_ = ClsPing::EchoData(ping.CharsPackets());
    ttl_ = ping.ttl();
    early_.resize(size_t(std::max<qint32>(count, 0)));
    for (size_t j = 0; j < early_.size(); ++j) {
        Early& e = early_[j];
        e.item = gPingDatas.Item(qint32(j + 1));
        // The gates of a turn as they stand at the round's start.
        const std::optional<quint32> address = AddressOf(e.item);
        if (!address || !OnSchedule(*e.item, now) || !Wanted(*e.item)) e = Early {};
        if (e.item) e.address = *address, submit(j);
    }
}

void EarlyEchoes::submit(size_t j) {
    Early& e = early_[j];
    // Its echoes whose outcomes may still be fresh stay, while they stand for the computer
    // as it is: the turn takes one that still is, rather than wait for the new one.
    const qint64 now = flight_->NowNs();
    const bool current = e.as == StateOf(*e.item);
    std::erase_if(e.echoes, [&](const Echo& echo) {
        const bool gone = !current || Outcome(e, echo).freshUntilNs < now;
        if (gone) flight_->Forget(echo.ticket);
        return gone;
    });
    e.as = StateOf(*e.item);
    e.waitNs = ClsPing::WaitMs(e.item->Timeout) * kMs;
    // Once the turns have begun, every echo goes ahead of the round's first ones in line.
    e.echoes.push_back({flight_->Submit(e.address, data_, ttl_, int(e.waitNs / kMs), lastTakenNs_ >= 0), now});
}

EarlyEchoes::Stands EarlyEchoes::Outcome(const Early& e, const Echo& echo) const {
    // An answer or an error is as old as its arrival; a time-out, or an echo on its way,
    // as old as its sending; one in line at the least as old as that.
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(echo.ticket);
    if (!t) return {};
    const qint64 at = t->answered ? t->doneNs : t->sentNs >= 0 ? t->sentNs : echo.queuedNs;
    return {at + e.waitNs + LookAhead::kAllowanceNs, t->doneNs >= 0, t->answered};
}

bool EarlyEchoes::Quick(const Early& e) const {
    // One whose last echo was answered (in this round, else the last) is likely to be
    // answered again at once.
    for (auto it = e.echoes.rbegin(); it != e.echoes.rend(); ++it)
        if (const Stands o = Outcome(e, *it); o.done) return o.answered;
    return e.item->NotConnectCount == 0;
}

LookAhead::Slot EarlyEchoes::SlotOf(size_t j) const {
    const Early& e = early_[j];
    if (!e.item || !Wanted(*e.item)) return {};
    LookAhead::Slot s {e.waitNs, LookAhead::kNone, Quick(e)};
    for (const Echo& echo : e.echoes) s.freshUntilNs = std::max(s.freshUntilNs, Outcome(e, echo).freshUntilNs);
    return s;
}

void EarlyEchoes::lookAround() {
    const qint64 now = flight_->NowNs();
    const double pace = pace_.PlannedNs();
    // A new pace keys the whole look-ahead anew: taken when 2 % off, and no more often than
    // once in a sixty-fourth of the list, so that a long list costs O(1) a turn for it.
    if (std::abs(pace - double(planPaceNs_)) > double(planPaceNs_) / 50 &&
        (planPaceNs_ <= 0 || turn_ >= pacedAt_ + early_.size() / 64)) {
        planPaceNs_ = qint64(pace);
        pacedAt_ = turn_;
    }
    // The next turn is overdue: the round is held, and what it sent now could be stale by
    // the time the turns come.
    if (now > anchorNs_ + planPaceNs_ + LookAhead::kAllowanceNs) return timer_.stop();
    const auto slot = [this](size_t j) { return SlotOf(j); };
    for (const size_t j : lookAhead_.Due(slot, early_.size(), turn_, anchorNs_, planPaceNs_, now)) submit(j);
    const qint64 next = lookAhead_.NextNs();
    if (next < 0) return timer_.stop();
    timer_.start(MsUntil(next, now));
}

void EarlyEchoes::drop(size_t j, Ticket keep) {
    for (const Echo& echo : early_[j].echoes)
        if (echo.ticket != keep) flight_->Forget(echo.ticket);
    early_[j] = Early {};
}

EarlyEchoes::Ticket EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                      const std::function<bool()>& stop) {
    const std::optional<quint32> address = flight_ ? AddressOf(item) : std::nullopt;
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= early_.size()) return 0;
    qint64 now = flight_->NowNs();
    // The turns ahead are expected at the turns' own pace, without their waits for echoes.
    if (lastTakenNs_ >= 0 && k > turn_) pace_.Add(now - lastTakenNs_, k - turn_);
    // The turns before this one are over: what they left is of no use now.
    for (turn_ = k; passed_ < k; ++passed_) drop(passed_);
    Early& e = early_[k];
    if (e.item != item || e.address != *address) {
        drop(k);  // not sent at the start (switched on since the round began): sent now
        e.item = item;
        e.address = *address;
    }
    // Of its echoes whose outcomes have come and are fresh (while the computer is as it
    // was), the last answer or error, which says more than a time-out; else the last.
    const auto usable = [&] {
        auto last = e.echoes.rend();
        for (auto it = e.echoes.rbegin(); it != e.echoes.rend() && e.as == StateOf(*item); ++it) {
            const Stands o = Outcome(e, *it);
            if (!o.done || o.freshUntilNs < flight_->NowNs()) continue;
            if (o.answered) return it;
            if (last == e.echoes.rend()) last = it;
        }
        return last;
    };
    while (usable() == e.echoes.rend()) {
        now = flight_->NowNs();
        const bool quick = Quick(e);
        if (e.echoes.empty() || e.as != StateOf(*item) || Outcome(e, e.echoes.back()).freshUntilNs < now) submit(k);
        const Ticket ticket = e.echoes.back().ticket;
        flight_->Hasten(ticket);
        // Until its outcome comes the turn is under way, and the turns after it wait.
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
        const qint64 deadline = t && t->deadlineNs >= 0 ? t->deadlineNs : now + e.waitNs;
        anchorNs_ = flight_->Done(ticket) || quick ? now : std::max(now, deadline);
        lookAround();
        // Commands run meanwhile: the computer may be probed or edited, and sent again.
        events::ProcessEventsUntil([&] { return (stop && stop()) || usable() != e.echoes.rend() || flight_->Done(ticket); },
                                   MsUntil(deadline + 1000 * kMs, now));
        if (stop && stop()) return drop(k), 0;
    }
    const Ticket taken = usable()->ticket;
    drop(k, taken);
    passed_ = k + 1;
    anchorNs_ = lastTakenNs_ = flight_->NowNs();
    lookAround();
    return taken;
}

}  // namespace checkround
