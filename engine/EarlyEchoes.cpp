#include "engine/EarlyEchoes.h"

#include "alarms/EventWait.h"
#include "alarms/NameResolver.h"
#include "engine/CheckSteps.h"
#include "engine/ClsPing.h"
#include "model/Globals.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace checkround {

namespace {

constexpr qint64 kMs = 1000000;
// How much older than the computer's time-out an outcome may be at its turn: the event
// loop's own scheduling.
constexpr qint64 kAllowanceNs = 50 * kMs;
// What a router's error budget allows at the least (a Linux router at its defaults: a
// burst of one or two, then one in two seconds, for one sender).
constexpr double kRouterCapacity = 1;
constexpr double kRouterPerNs = 1.0 / double(2100 * kMs);
// Errors beyond that budget that show a router limits nothing (a Linux router's burst: 6).
constexpr int kMostRouterBurst = 8;

int ReadSysctl(const char* path, int fallback) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return fallback;
    bool ok = false;
    const int v = f.readAll().trimmed().toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

std::optional<quint32> LiteralAddress(const ClsPingData& item) {
    const std::optional<QHostAddress> address = names::Literal(item.IPAddress, names::Family::IPv4);
    return address ? std::optional<quint32>(address->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }

}  // namespace

void EarlyEchoes::Sender::Spend(qint64 ns, bool paidFor) {
    tokens = TokensAt(ns);
    atNs = ns;
    if (!paidFor) tokens = std::max(tokens, 1.0) - 1;
    if (tokens >= 1) return;
    const qint64 until = ns + qint64(std::ceil((1 - tokens) / perNs));
    if (!empty.empty() && empty.back().second >= ns)
        empty.back().second = std::max(empty.back().second, until);
    else
        empty.emplace_back(ns, until);
}

bool EarlyEchoes::Sender::EmptyDuring(qint64 fromNs, qint64 toNs) const {
    for (auto it = empty.rbegin(); it != empty.rend() && it->second >= fromNs; ++it)
        if (it->first <= toNs) return true;
    return false;
}

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count) {
    // Several echoes per computer, or a scripted echo service, probe one at a time.
    if (ping.Packets() != 1) return;
    flight_ = ping.NewFlight();
    if (!flight_ || !flight_->IsOpen()) {
        flight_.reset();
        return;
    }
    QObject::connect(flight_.get(), &icmp::EchoFlight::errorArrived, [this](auto... a) { errorArrived(a...); });
    QObject::connect(flight_.get(), &icmp::EchoFlight::timedOut, [this](Ticket ticket) { timedOut(ticket); });
    planTimer_.setSingleShot(true);
    planTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&planTimer_, &QTimer::timeout, [this] { releasePlan(); });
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

bool EarlyEchoes::Wanted(const ClsPingData& item) {
    // The back-off step only looked at, not taken.
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

qint64 EarlyEchoes::WaitNs(const Early& e) const { return qint64(ClsPing::WaitMs(e.item->Timeout)) * kMs; }

void EarlyEchoes::submit(size_t j) {
    Early& e = early_[j];
    if (e.ticket) forget(e.ticket);
    const ClsPingData& item = *e.item;
    e.revision = item.Revision;
    e.timeout = item.Timeout;
    e.probes = item.Probes;
    e.planned = false;
    e.tokenTaken = false;
    e.ticket = flight_->Submit(e.address, data_, ttl_, ClsPing::WaitMs(item.Timeout));
    positionOf_.insert(e.ticket, j);
    longestWaitNs_ = std::max(longestWaitNs_, WaitNs(e));
}

bool EarlyEchoes::Current(const Early& e) const {
    return e.revision == e.item->Revision && e.timeout == e.item->Timeout && e.probes == e.item->Probes;
}

bool EarlyEchoes::FreshAt(const Early& e, qint64 atNs) const {
    if (e.planned) return true;  // goes out in time for its turn
    const std::optional<icmp::EchoFlight::Times> t = e.ticket ? flight_->TimesOf(e.ticket) : std::nullopt;
    if (!t) return false;
    if (t->sentNs < 0) return true;  // still in line: it goes out fresh
    // An answer or an error is as old as its arrival; a time-out, or one still on its way
    // (at worst a time-out), is as old as its echo.
    return atNs - (t->answered ? t->doneNs : t->sentNs) <= WaitNs(e) + kAllowanceNs;
}

quint64 EarlyEchoes::WayOf(quint32 address) {
    if (!ways_.contains(address)) {
        const std::optional<route::Way> way = routes_.WayTo(address);
        ways_.insert(address, way ? way->Key() : 0);
    }
    return ways_.value(address);
}

EarlyEchoes::Sender& EarlyEchoes::SenderOf(quint32 from) {
    if (const auto it = senders_.find(from); it != senders_.end()) return it->second;
    Sender& s = senders_[from];
    const std::optional<route::Way> way = routes_.WayTo(from);
    if (way && way->local) {
        // This machine answers for its neighbours that never answered, within its global
        // ICMP limit; an error may cost it up to two of those credits.
        s.capacity = std::max(1, ReadSysctl("/proc/sys/net/ipv4/icmp_msgs_burst", 50) / 2);
        s.perNs = double(ReadSysctl("/proc/sys/net/ipv4/icmp_msgs_per_sec", 1000)) / 2 / 1e9;
    } else {
        s.capacity = kRouterCapacity;
        s.perNs = kRouterPerNs;
    }
    s.Set(flight_->NowNs(), s.capacity);
    s.timer = std::make_unique<QTimer>();
    s.timer->setSingleShot(true);
    s.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.timer.get(), &QTimer::timeout, [this, from] { release(from); });
    return s;
}

void EarlyEchoes::errorArrived(Ticket ticket, quint32 destination, quint32 from, qint64 sentNs, qint64 atNs) {
    // The computer's own error is its answer, and spends nobody's budget.
    if (from == destination) return;
    Sender& s = SenderOf(from);
    s.delayNs = std::max(s.delayNs, atNs - sentNs);
    s.quickestNs = s.quickestNs < 0 ? atNs - sentNs : std::min(s.quickestNs, atNs - sentNs);
    const bool paidFor = ticket && s.out.erase(ticket) > 0;
    // A router sending far more than a limited one would (a firewall's rejects) limits nothing.
    if (!paidFor && s.TokensAt(atNs) < 1 && s.perNs == kRouterPerNs && ++s.beyond > kMostRouterBurst)
        s.capacity = s.tokens = s.perNs = 1e9;
    s.Spend(atNs, paidFor);
    while (!s.empty.empty() && s.empty.front().second < atNs - 2 * longestWaitNs_) s.empty.pop_front();
    std::vector<quint32>& senders = sendersOfWay_[WayOf(destination)];
    if (std::find(senders.begin(), senders.end(), from) == senders.end()) senders.push_back(from);
    if (paidFor && !s.line.empty()) release(from);
}

void EarlyEchoes::timedOut(Ticket ticket) {
    // Judged once, as it falls: could a sender on its way have swallowed its error?
    const auto at = positionOf_.constFind(ticket);
    if (at == positionOf_.constEnd()) return;
    const size_t j = *at;
    const Early& e = early_[j];
    if (e.ticket != ticket || e.tokenTaken || e.inLineAt) return;
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
    if (!t) return;
    for (const quint32 from : sendersOfWay_.value(WayOf(e.address))) {
        Sender& s = senders_.at(from);
        if (s.EmptyDuring(t->sentNs, std::min(t->doneNs, s.LatestNs(t->sentNs)))) {
            // Passing while the budget was half back, it may have spent that half.
            s.Set(t->doneNs, std::min(s.TokensAt(t->doneNs), double(t->doneNs - t->sentNs) * s.perNs));
            enqueue(from, j);
            return;
        }
    }
}

quint32 EarlyEchoes::HeldBy(const Early& e, qint64 now) {
    // One that answered needs nobody's budget; one that did not would come back doubtful.
    const std::optional<icmp::EchoFlight::Times> t = e.ticket ? flight_->TimesOf(e.ticket) : std::nullopt;
    if (!t || t->replied || (t->answered && t->from == e.address)) return 0;
    for (const quint32 from : sendersOfWay_.value(WayOf(e.address)))
        if (!senders_.at(from).line.empty() || senders_.at(from).TokensAt(now) < 1) return from;
    return 0;
}

void EarlyEchoes::enqueue(quint32 from, size_t j) {
    Early& e = early_[j];
    e.planned = false;
    e.inLineAt = from;
    senders_.at(from).line.insert(j);
    release(from);
}

void EarlyEchoes::release(quint32 from) {
    Sender& s = senders_.at(from);
    const qint64 now = flight_->NowNs();
    // What went from the line and had no error in the sender's delay gives its token back.
    std::erase_if(s.out, [&](const auto& o) {
        if (o.second > now && !flight_->Done(o.first)) return false;
        s.Set(now, s.TokensAt(now) + 1);
        return true;
    });
    // Where its delays spread wider than a token takes to come back, its errors come
    // together (an address request giving up for all that waited on it): no more of them
    // out at once than its bucket holds.
    const bool bunches = double(s.delayNs - s.quickestNs) * s.perNs > 1;
    while (!s.line.empty() && s.TokensAt(now) >= 1 && !(bunches && double(s.out.size()) + 1 > s.capacity)) {
        const size_t j = *s.line.begin();
        s.line.erase(s.line.begin());
        Early& e = early_[j];
        if (e.inLineAt != from) continue;  // left the line meanwhile
        e.inLineAt = 0;
        if (j + 1 < firstLeft_ || !e.item || !Wanted(*e.item)) continue;
        s.Set(now, s.TokensAt(now) - 1);
        submit(j);
        e.tokenTaken = true;
        s.out.emplace(e.ticket, std::min(s.LatestNs(now), now + WaitNs(e)));
        flight_->Hasten(e.ticket);
    }
    qint64 next = -1;
    if (!s.line.empty() && s.TokensAt(now) < 1) next = now + qint64(std::ceil((1 - s.TokensAt(now)) / s.perNs));
    for (const auto& [ticket, settle] : s.out) next = next < 0 ? settle : std::min(next, settle);
    if (next < 0) return s.timer->stop();
    s.timer->start(MsUntil(next, now));
}

void EarlyEchoes::renew(size_t k, qint64 now) {
    Early& e = early_[k];
    // This turn's own outcome comes at once from a computer that answered last time, else
    // at its time-out; the turns after it follow at their pace.
    const std::optional<icmp::EchoFlight::Times> was = e.ticket ? flight_->TimesOf(e.ticket) : std::nullopt;
    const qint64 base = now + (was && was->replied ? 0 : WaitNs(e));
    if (const quint32 from = Current(e) ? HeldBy(e, now) : 0)
        enqueue(from, k);
    else
        submit(k);
    for (const auto& [offset, j] : plan_) early_[j].planned = false;
    plan_.clear();
    planBaseNs_ = base;
    planFrom_ = k;
    planAt_.assign(1, 0);
    for (size_t j = k + 1; j < early_.size(); ++j) {
        // After a computer that answered, the next turn comes at that pace; after one that
        // did not, at the other.
        const Early& before = early_[j - 1];
        const std::optional<icmp::EchoFlight::Times> b = before.ticket ? flight_->TimesOf(before.ticket) : std::nullopt;
        planAt_.push_back(planAt_.back() + qint64(paceNs_[b && b->replied ? 0 : 1]));
        const qint64 expected = base + planAt_.back();
        Early& f = early_[j];
        if (!f.item || f.inLineAt || !Wanted(*f.item) || (f.ticket && Current(f) && FreshAt(f, expected))) continue;
        if (const quint32 from = Current(f) ? HeldBy(f, now) : 0) {
            enqueue(from, j);
            continue;
        }
        f.planned = true;
        // Half the allowance early, so that a silent computer's time-out has fallen when its
        // turn comes: a turn that waited for it would make every turn after it late.
        plan_.emplace(planAt_.back() - WaitNs(f) - kAllowanceNs / 2, j);
    }
    armPlan(now, false);
}

void EarlyEchoes::releasePlan() {
    const qint64 now = flight_->NowNs();
    bool sent = false;
    // One a millisecond at the most, ahead of the flight's line (which counts it).
    while (!sent && !plan_.empty() && planBaseNs_ + plan_.begin()->first <= now) {
        const size_t j = plan_.begin()->second;
        plan_.erase(plan_.begin());
        Early& e = early_[j];
        if (!e.planned || j + 1 < firstLeft_ || !e.item || !Wanted(*e.item)) {
            e.planned = false;
            continue;
        }
        submit(j);
        flight_->Hasten(e.ticket);
        sent = true;
    }
    armPlan(now, sent);
}

void EarlyEchoes::armPlan(qint64 now, bool justSent) {
    if (plan_.empty()) return planTimer_.stop();
    planTimer_.start(std::max(justSent ? 1 : 0, MsUntil(planBaseNs_ + plan_.begin()->first, now)));
}

EarlyEchoes::Ticket EarlyEchoes::drop(size_t j) {
    if (early_[j].ticket) forget(early_[j].ticket);
    early_[j] = Early {};  // its place in a plan or a line is passed over
    return 0;
}

EarlyEchoes::Ticket EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                      const std::function<bool()>& stop) {
    if (!flight_ || !item) return 0;
    const std::optional<quint32> address = LiteralAddress(*item);
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= early_.size()) return 0;
    const auto stopped = [&stop] { return stop && stop(); };
    qint64 now = flight_->NowNs();
    // The turns' own pace, without their waits for echoes.
    if (lastTakeNs_ >= 0 && k > lastTaken_) {
        const double sample = double(now - lastTakeNs_) / double(k - lastTaken_);
        double& pace = paceNs_[lastReplied_ ? 0 : 1];
        pace = pace <= 0 ? sample : (pace + sample) / 2;
    }
    // The plan follows the turns as they come, sooner or later than it expected.
    if (k > planFrom_ && k - planFrom_ < planAt_.size()) {
        planBaseNs_ = now - planAt_[k - planFrom_];
        armPlan(now, false);
    }
    // The turns before this one are over: what they left is of no use now.
    for (; firstLeft_ < k; ++firstLeft_) drop(firstLeft_);
    firstLeft_ = k + 1;
    Early& e = early_[k];
    if (e.item != item || e.address != *address) {
        // Not sent early (switched on since the round began): sent now.
        drop(k);
        e.item = item;
        e.address = *address;
    }
    qint64 giveUpNs = -1;  // the end of this turn's wait for its sender's line
    for (;;) {
        now = flight_->NowNs();
        if (e.inLineAt) {
            if (giveUpNs < 0) {
                // It is first in the line: the turns before it are over.
                const Sender& s = senders_.at(e.inLineAt);
                giveUpNs = now + qint64(std::max(0.0, 1 - s.TokensAt(now)) / s.perNs) + WaitNs(e) + kAllowanceNs;
            }
        } else if (e.planned) {
            // Its echo goes now, wherever the plan had it.
            const auto it = std::find_if(plan_.begin(), plan_.end(), [k](const auto& p) { return p.second == k; });
            if (it != plan_.end()) plan_.erase(it);
            submit(k);
            armPlan(now, true);
        } else if (!e.ticket || !Current(e) || !FreshAt(e, now)) {
            renew(k, now);
            continue;
        }
        const Ticket ticket = e.ticket;
        if (!e.inLineAt) flight_->Hasten(ticket);
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
        const qint64 untilNs = e.inLineAt                      ? giveUpNs
                               : t && t->deadlineNs >= 0       ? t->deadlineNs + 1000 * kMs
                                                               : now + WaitNs(e) + 1000 * kMs;
        events::ProcessEventsUntil(
            [&] {
                if (stopped()) return true;
                if (e.inLineAt) return flight_->NowNs() >= giveUpNs;
                return e.ticket != ticket || flight_->Done(ticket);
            },
            MsUntil(untilNs, now));
        if (stopped()) return drop(k);
        if (e.inLineAt) {
            if (giveUpNs < 0 || flight_->NowNs() < giveUpNs) continue;
            // Its sender's line did not come to it in time: what it has stands.
            e.inLineAt = 0;
            if (e.ticket && flight_->Done(e.ticket)) break;
            continue;
        }
        // Commands ran meanwhile: the computer may have been probed or edited since.
        if (e.ticket == ticket && flight_->Done(ticket) && Current(e) && !e.inLineAt) break;
    }
    const Ticket taken = e.ticket;
    const std::optional<icmp::EchoFlight::Times> outcome = flight_->TimesOf(taken);
    lastReplied_ = outcome && outcome->replied;
    positionOf_.remove(taken);
    e = Early {};
    lastTakeNs_ = flight_->NowNs();
    lastTaken_ = k;
    return taken;
}

}  // namespace checkround
