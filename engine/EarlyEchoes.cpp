#include "engine/EarlyEchoes.h"

#include "alarms/EventWait.h"
#include "alarms/NameResolver.h"
#include "engine/CheckSteps.h"
#include "engine/ClsPing.h"
#include "model/Globals.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <algorithm>
#include <utility>

namespace checkround {

namespace {
std::optional<quint32> AddressOf(const std::shared_ptr<ClsPingData>& item) {
    const auto a = item ? names::Literal(item->IPAddress, names::Family::IPv4) : std::nullopt;
    return a ? std::optional(a->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }
}  // namespace

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count, TurnPace& pace) {
    if (ping.Packets() == 1) flight_ = ping.NewFlight();
    if (flight_ && !flight_->IsOpen()) flight_.reset();
    if (!flight_) return;
    data_ = ClsPing::EchoData(ping.CharsPackets());
    ttl_ = ping.ttl();
    computers_.resize(size_t(std::max<qint32>(count, 0)));
    for (size_t j = 0; j < computers_.size(); ++j) {  // planned as the gates of a turn stand at the start
        std::shared_ptr<ClsPingData> item = gPingDatas.Item(qint32(j + 1));
        if (const std::optional<quint32> a = AddressOf(item); a && OnSchedule(*item, now))
            computers_[j] = {item, *a, {}};
    }
    flight_->Observe([this](Ticket ticket, bool left, qint64 atNs, bool answered, quint32 status) {
        // One can leave, or fail, inside Submit: it is the computer's being sent.
        const auto it = whose_.find(ticket);
        const size_t j = it != whose_.end() ? it->second : sending_;
        if (j >= computers_.size()) return;
        if (left) return plan_->Left(j, ticket, atNs);
        using enum EchoPlan::Said;
        plan_->Came(j, ticket, atNs, !answered ? TimedOut : status == icmp::Success ? Reply : Error);
        came_ = came_ || j == waitingFor_;
    });
    plan_ = std::make_unique<EchoPlan>(pace, computers_.size(), static_cast<EchoPlan::Adapter&>(*this));
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &timer_,
                         [this] { asleepSinceNs_ = flight_->NowNs(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &timer_, [this] {
            heldNs_ += asleepSinceNs_ >= 0 ? flight_->NowNs() - std::exchange(asleepSinceNs_, -1) : 0;
        });
    }
    loopLevel_ = QThread::currentThread()->loopLevel();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Replan(); });
    Replan();  // the round's first echoes
}

bool EarlyEchoes::RepliedLast(size_t j) {
    const ClsPingData* d = computers_[j].item.get();
    return d && d->NotConnectCount == 0 && !d->NotIPAddress;
}

void EarlyEchoes::Forget(Ticket ticket) {
    whose_.erase(ticket);
    flight_->Forget(ticket);
}

bool EarlyEchoes::Current(size_t j, qint64& waitNs) {
    Computer& c = computers_[j];
    waitNs = c.item && WouldEcho(*c.item) ? ClsPing::WaitMs(c.item->Timeout) * kMs : 0;
    if (!c.item) return true;
    // An edit (its dialog counts a revision) or a probe since (an immediate check) voids it.
    const auto settings = std::tuple(c.item->Revision, c.item->Timeout, c.item->Probes);
    return std::exchange(c.settings, settings).value_or(settings) == settings;
}

EarlyEchoes::Ticket EarlyEchoes::Send(size_t j) {
    const Computer& c = computers_[j];
    sending_ = j;
    const Ticket ticket = flight_->Submit(c.address, data_, ttl_, ClsPing::WaitMs(c.item->Timeout));
    sending_ = size_t(-1);
    whose_[ticket] = j;
    return ticket;
}

void EarlyEchoes::Replan() {
    // Rule 7: while a dialog runs its own event loop the round is held; nothing goes until it
    // closes, and the timer keeps looking.
    if (QThread::currentThread()->loopLevel() > loopLevel_) {
        timer_.start(kHeldLookMs);
        return;
    }
    const qint64 now = flight_->NowNs();
    plan_->Plan(now);
    plan_->NextNs() < 0 ? timer_.stop() : timer_.start(MsUntil(plan_->NextNs(), now));
}

EarlyEchoes::Outcome EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                       const std::function<bool()>& stop) {
    const std::optional<quint32> address = flight_ ? AddressOf(item) : std::nullopt;
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= computers_.size()) return {};
    // Not planned at the start (switched on since, or moved): what went to it is void.
    if (Computer& c = computers_[k]; c.item != item || c.address != *address)
        c = {item, *address, std::tuple(~item->Revision, item->Timeout, item->Probes)};
    // What arrived while the window was busy counts by its arrival.
    flight_->Read();
    plan_->Arrive(k, flight_->NowNs(), heldNs_);
    waitingFor_ = k;
    for (;;) {
        const qint64 now = flight_->NowNs();
        const EchoPlan::Step step = plan_->Take(k, now);
        if (step.take) {
            plan_->Taken(k, step.take, now);
            whose_.erase(step.take);
            waitingFor_ = size_t(-1);
            heldNs_ = 0;
            Replan();
            return {step.take, step.freshUntilNs};
        }
        if (step.hasten) flight_->Hasten(step.hasten);
        Replan();
        // Commands run meanwhile: the computer may be probed or edited, and sent again.
        came_ = false;
        events::ProcessEventsUntil([&] { return came_ || (stop && stop()) || flight_->NowNs() >= step.waitUntilNs; },
                                   MsUntil(step.waitUntilNs, now) + 1000);
        if (stop && stop()) {
            waitingFor_ = size_t(-1);
            return {};
        }
        flight_->Read();
    }
}

}  // namespace checkround
