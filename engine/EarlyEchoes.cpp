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
// How much later than its deadline a turn may come and still take a time-out (and how much
// older than the wait an answer may be): the event loop's own scheduling.
constexpr qint64 kAllowanceNs = 50 * kMs;
// An error that comes this long after its echo was not sent by a route: a neighbour's
// address request gave up first, so it comes whenever that happened.
constexpr qint64 kLateNs = 1000 * kMs;
// What a router's error budget allows at the least (a Linux router at its defaults: a
// burst of one or two, then one in two seconds, for one sender).
constexpr double kRouterCapacity = 1;
constexpr double kRouterPerNs = 1.0 / double(2100 * kMs);
// Probes of one doubtful time-out in a turn, at the most.
constexpr int kMostPasses = 32;
// Echoes in line one after another in the list that end looking ahead.
constexpr int kLongLine = 64;
// Echoes that need a prompt sender's errors sent again together, at the most.
constexpr double kMostAtOnce = 400;

int ReadSysctl(const char* path, int fallback) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return fallback;
    bool ok = false;
    const int v = f.readAll().trimmed().toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

std::optional<quint32> LiteralAddress(const ClsPingData& item) {
    const std::optional<QHostAddress> address = names::Literal(item.IPAddress, names::Family::IPv4);
    if (!address) return std::nullopt;
    return address->toIPv4Address();
}

}  // namespace

void EarlyEchoes::Sender::Spend(qint64 atNs) {
    spent.push_back(atNs);
    known_ = false;
}

void EarlyEchoes::Sender::model() const {
    if (known_) return;
    known_ = true;
    out_.clear();
    std::vector<qint64> times = spent;
    std::sort(times.begin(), times.end());
    double tokens = capacity;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) tokens = std::min(capacity, tokens + double(times[i] - times[i - 1]) * perNs);
        // It did send this one: it had at least that much.
        tokens = std::max(tokens, 1.0) - 1;
        if (tokens >= 1) continue;
        const qint64 from = times[i];
        const qint64 to = from + qint64(std::ceil((1 - tokens) / perNs));
        if (!out_.empty() && out_.back().second >= from)
            out_.back().second = std::max(out_.back().second, to);
        else
            out_.emplace_back(from, to);
    }
    afterLast_ = tokens;
    last_ = times.empty() ? 0 : times.back();
}

const std::vector<std::pair<qint64, qint64>>& EarlyEchoes::Sender::Out() const {
    model();
    return out_;
}

double EarlyEchoes::Sender::Budget(qint64 atNs) const {
    model();
    if (spent.empty()) return capacity;
    return std::min(capacity, afterLast_ + double(std::max<qint64>(0, atNs - last_)) * perNs);
}

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count) {
    // Several echoes per computer, or a scripted echo service, probe one at a time.
    if (ping.Packets() != 1) return;
    flight_ = ping.NewFlight();
    if (!flight_ || !flight_->IsOpen()) {
        flight_.reset();
        return;
    }
    QObject::connect(flight_.get(), &icmp::EchoFlight::errorArrived,
                     [this](quint32 destination, quint32 from, qint64 sentNs, qint64 atNs) {
                         errorArrived(destination, from, sentNs, atNs);
                     });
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
        submit(e);
    }
}

bool EarlyEchoes::Wanted(const ClsPingData& item) {
    // The back-off step only looked at, not taken.
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

void EarlyEchoes::submit(Early& e) {
    if (e.ticket) {
        // What the computer did last time tells how long its turn may wait for this one.
        if (const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket); t && t->doneNs >= 0) {
            e.repliedNs = t->replied ? t->doneNs - t->sentNs : -1;
        }
        flight_->Forget(e.ticket);
    }
    const ClsPingData& item = *e.item;
    e.revision = item.Revision;
    e.timeout = item.Timeout;
    e.probes = item.Probes;
    e.ticket = flight_->Submit(e.address, data_, ttl_, ClsPing::WaitMs(item.Timeout));
}

bool EarlyEchoes::Current(const Early& e) const {
    const ClsPingData& item = *e.item;
    return e.revision == item.Revision && e.timeout == item.Timeout && e.probes == item.Probes;
}

bool EarlyEchoes::FreshAt(const Early& e, qint64 atNs) const {
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket);
    if (!t) return false;
    const qint64 wait = qint64(ClsPing::WaitMs(e.timeout)) * kMs + kAllowanceNs;
    if (t->answered) return atNs - t->doneNs <= wait;
    // Not out yet: it is as fresh as can be when it goes.
    if (t->sentNs < 0) return true;
    // A time-out is as old as its echo; one still on its way is that old at worst.
    return atNs - t->sentNs <= wait;
}

quint64 EarlyEchoes::WayOf(quint32 address) {
    if (const auto it = ways_.constFind(address); it != ways_.constEnd()) return *it;
    const std::optional<route::Way> way = routes_.WayTo(address);
    const quint64 key = way ? way->Key() : 0;
    ways_.insert(address, key);
    return key;
}

void EarlyEchoes::errorArrived(quint32 destination, quint32 from, qint64 sentNs, qint64 atNs) {
    // An error from the computer itself is its own answer: it spends nobody's budget that
    // another computer's verdict depends on.
    if (from == destination) return;
    auto it = senders_.find(from);
    if (it == senders_.end()) {
        Sender s;
        const std::optional<route::Way> way = routes_.WayTo(from);
        if (way && way->local) {
            // This machine answers for its neighbours that never answered, within its
            // global ICMP limit; an error may cost it up to two of those credits.
            s.capacity = std::max(1, ReadSysctl("/proc/sys/net/ipv4/icmp_msgs_burst", 50) / 2);
            s.perNs = double(ReadSysctl("/proc/sys/net/ipv4/icmp_msgs_per_sec", 1000)) / 2 / 1e9;
            s.late = true;
        } else {
            s.capacity = kRouterCapacity;
            s.perNs = kRouterPerNs;
        }
        it = senders_.emplace(from, s).first;
    }
    Sender& s = it->second;
    if (sentNs < 0 || atNs - sentNs > kLateNs) s.late = true;
    // A router that answers at once sent the error as its echo passed it, in the order the
    // echoes went out; one that answers late (and this machine) whenever the error came.
    s.Spend(s.late ? atNs : sentNs);
    const quint64 way = WayOf(destination);
    if (std::find(s.ways.begin(), s.ways.end(), way) == s.ways.end()) {
        s.ways.push_back(way);
        sendersOfWay_[way].push_back(from);
    }
}

std::vector<EarlyEchoes::Sender*> EarlyEchoes::Doubts(const Early& e) {
    std::vector<Sender*> doubts;
    if (senders_.empty() || !e.ticket) return doubts;
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket);
    if (!t || !t->timedOut) return doubts;
    for (Sender* s : SendersFor(e)) {
        // When its error would have been sent: as the echo passed, or (for a sender that
        // answers late) any time before its deadline.
        const qint64 first = t->sentNs, last = s->late ? t->doneNs : t->sentNs;
        const auto& out = s->Out();
        if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.first <= last && first < o.second; }))
            doubts.push_back(s);
    }
    return doubts;
}

int EarlyEchoes::InFlightFor(const Sender& s) {
    int n = 0;
    for (size_t j = firstLeft_ > 0 ? firstLeft_ - 1 : 0; j < early_.size(); ++j) {
        const Early& e = early_[j];
        if (!e.ticket || flight_->Done(e.ticket)) continue;
        if (std::find(s.ways.begin(), s.ways.end(), WayOf(e.address)) != s.ways.end()) ++n;
    }
    return n;
}

std::vector<EarlyEchoes::Sender*> EarlyEchoes::SendersFor(const Early& e) {
    std::vector<Sender*> senders;
    if (senders_.empty()) return senders;
    const auto it = sendersOfWay_.constFind(WayOf(e.address));
    if (it == sendersOfWay_.constEnd()) return senders;
    for (const quint32 from : *it) senders.push_back(&senders_.at(from));
    return senders;
}

bool EarlyEchoes::Held(const Early& e, qint64 atNs) {
    // Only a computer that did not answer (or has not yet) may need a sender's error; one
    // that answered goes again at once. One that answers late sends its errors all at once
    // when an address request gives up: only its turn's batch knows how many it allows.
    const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket);
    if (!t || t->replied) return false;
    const std::vector<Sender*> senders = SendersFor(e);
    return std::any_of(senders.begin(), senders.end(),
                       [atNs](const Sender* s) { return s->late || s->Budget(atNs) < 1; });
}

bool EarlyEchoes::probeAgain(size_t position, std::vector<Sender*> waitFor, const std::function<bool()>& stop) {
    const auto stopped = [&stop] { return stop && stop(); };
    // A sender has budget again when its model says so; one that answers late also waits
    // for the echoes still on their way there, whose errors may yet come.
    const auto room = [this](Sender& s) {
        return s.Budget(flight_->NowNs()) - (s.late ? InFlightFor(s) : 0);
    };
    const auto ready = [&] {
        return std::all_of(waitFor.begin(), waitFor.end(), [&](Sender* s) { return room(*s) >= 1; });
    };
    while (!ready()) {
        if (stopped()) return false;
        events::ProcessEventsUntil([&] { return stopped() || ready(); }, 100);
    }
    // Together, in list order, as many as each sender allows: one that answers at once
    // tells by the order of its errors which time-outs it had budget for, so all of its
    // doubtful ones go (as many as go out in well under a second: one that passed it while
    // its budget was half back could spend that half without an answer); for one that
    // answers late only what its budget holds.
    QHash<const Sender*, double> left;
    const qint64 now = flight_->NowNs();
    for (size_t j = position; j < early_.size(); ++j) {
        Early& e = early_[j];
        if (!e.ticket || !e.item || !Wanted(*e.item)) continue;
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket);
        if (!t || t->doneNs < 0 || t->replied) continue;
        const bool again =
            j == position || !Doubts(e).empty() || !FreshAt(e, std::max(now, e.expectedNs));
        if (!again) continue;
        const std::vector<Sender*> its = SendersFor(e);
        bool fits = true;
        for (Sender* s : its) {
            if (!left.contains(s)) left.insert(s, s->late ? std::floor(room(*s)) : double(kMostAtOnce));
            if (left.value(s) < 1 || s->Budget(now) < 1) fits = false;
        }
        if (!fits) continue;
        for (Sender* s : its) left[s] -= 1;
        submit(e);
    }
    return true;
}

void EarlyEchoes::lookAhead(size_t position, qint64 now) {
    // When each turn from here on is expected: the turns' own pace, and where a turn has
    // to wait for an echo without an outcome, its deadline at worst.
    qint64 at = now;
    int inLine = 0;
    for (size_t j = position; j < early_.size(); ++j) {
        if (j > position) at += qint64(paceNs_);
        Early& e = early_[j];
        if (!e.ticket || !e.item) continue;
        const qint64 wait = qint64(ClsPing::WaitMs(e.timeout)) * kMs;
        // Further off than one time-out: sent now, it would be old by then (a turn may come
        // a little later than expected: half the allowance is kept for that).
        if (at > now + wait + kAllowanceNs / 2) break;
        e.expectedNs = at;
        // Sent again now, an echo to a computer that answers is back long before its turn,
        // and so is a time-out while the turn is a time-out away; but a time-out sent again
        // when the turn is nearer holds that turn up until it comes. So such an echo goes
        // again only when it will surely be too old, even if the turn comes a little early.
        const std::optional<icmp::EchoFlight::Times> was = flight_->TimesOf(e.ticket);
        const bool cheap = (was && was->replied) || at - now >= wait;
        const bool old = !FreshAt(e, cheap ? at + kAllowanceNs / 2 : at - kAllowanceNs / 2);
        // One that may need a sender's error waits for its budget, in its turn: sent while
        // that budget comes back, it could spend it without an answer.
        if (Wanted(*e.item) && (!Current(e) || (old && !Held(e, now)))) submit(e);
        // The turn waits for an echo without an outcome: until the computer's answer comes,
        // when it answered last time, else until the deadline at worst.
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(e.ticket);
        // Still in line: it goes out fresh when the line reaches it. A long run of them is
        // the line of a long list still going out, with nothing old behind it.
        if (t && t->sentNs < 0) {
            if (++inLine >= kLongLine) break;
            continue;
        }
        inLine = 0;
        if (t && t->doneNs < 0) at = std::max(at, t->sentNs + (e.repliedNs >= 0 ? e.repliedNs : wait));
    }
}

icmp::EchoFlight::Ticket EarlyEchoes::dropped(Early& e) {
    if (e.ticket) flight_->Forget(e.ticket);
    e = Early {};
    return 0;
}

icmp::EchoFlight::Ticket EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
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
        paceNs_ = paceNs_ <= 0 ? sample : 0.75 * paceNs_ + 0.25 * sample;
    }
    // The turns before this one are over: what they left is of no use now.
    for (; firstLeft_ < k; ++firstLeft_) {
        Early& gone = early_[firstLeft_];
        if (gone.ticket) flight_->Forget(gone.ticket);
        gone = Early {};
    }
    firstLeft_ = k + 1;
    Early& e = early_[k];
    if (e.item != item || e.address != *address) {
        // Not sent early (switched on since the round began): sent now.
        if (e.ticket) flight_->Forget(e.ticket);
        e = Early {};
        e.item = item;
        e.address = *address;
    }
    if (!e.ticket) submit(e);
    // Each pass waits for a sender's budget to come back, so this ends; the bound is for a
    // sender that keeps spending it on others.
    for (int pass = 0;; ++pass) {
        const qint64 before = flight_->NowNs();
        if (!Current(e)) {
            submit(e);
        } else if (!FreshAt(e, before)) {
            if (pass < kMostPasses && Held(e, before)) {
                if (!probeAgain(k, SendersFor(e), stop)) return dropped(e);
            } else {
                submit(e);
            }
        }
        const icmp::EchoFlight::Ticket ticket = e.ticket;
        flight_->Hasten(ticket);
        // Before this turn waits, the computers ahead whose outcome would be too old by
        // their turns go again.
        lookAhead(k, flight_->NowNs());
        const std::optional<icmp::EchoFlight::Times> t = flight_->TimesOf(ticket);
        const qint64 bound = t && t->deadlineNs >= 0 ? (t->deadlineNs - flight_->NowNs()) / kMs
                                                    : qint64(ClsPing::WaitMs(e.timeout));
        events::ProcessEventsUntil([&] { return flight_->Done(ticket) || stopped(); }, std::max<qint64>(bound, 0) + 1000);
        if (stopped()) return dropped(e);
        // Commands ran meanwhile: the computer may have been probed or edited since.
        if (!flight_->Done(e.ticket) || !Current(e)) continue;
        if (pass < kMostPasses) {
            const std::vector<Sender*> doubts = Doubts(e);
            if (!doubts.empty()) {
                if (!probeAgain(k, doubts, stop)) return dropped(e);
                continue;
            }
        }
        break;
    }
    const icmp::EchoFlight::Ticket taken = e.ticket;
    e = Early {};
    lastTakeNs_ = flight_->NowNs();
    lastTaken_ = k;
    return taken;
}

}  // namespace checkround
