#include "engine/EarlyEchoes.h"

#include "alarms/EventWait.h"
#include "alarms/NameResolver.h"
#include "engine/CheckSteps.h"
#include "engine/ClsPing.h"
#include "model/Globals.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

namespace checkround {

namespace {

std::optional<quint32> AddressOf(const std::shared_ptr<ClsPingData>& item) {
    const std::optional<QHostAddress> a = item ? names::Literal(item->IPAddress, names::Family::IPv4) : std::nullopt;
    return a ? std::optional<quint32>(a->toIPv4Address()) : std::nullopt;
}

int MsUntil(qint64 atNs, qint64 nowNs) { return int(std::max<qint64>(0, (atNs - nowNs + kMs - 1) / kMs)); }

// The gates of a turn, the back-off step only looked at, not taken.
bool Wanted(const ClsPingData& item) {
    return item.NoCheckGrp && item.NoCheckSrv && item.NoCheckPing && !(item.NotIPAddress && !BackOffOver(item));
}

}  // namespace

EarlyEchoes::EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count, TurnPace& pace) {
    // Several echoes per computer, or a scripted echo service, probe one at a time.
    if (ping.Packets() == 1) flight_ = ping.NewFlight();
    if (flight_ && !flight_->IsOpen()) flight_.reset();
    if (!flight_) return;
    data_ = ClsPing::EchoData(ping.CharsPackets());
    ttl_ = ping.ttl();
    computers_.resize(size_t(std::max<qint32>(count, 0)));
    for (size_t j = 0; j < computers_.size(); ++j) {
        Computer& c = computers_[j];
        c.item = gPingDatas.Item(qint32(j + 1));
        // Planned as the gates of a turn stand at the round's start.
        const std::optional<quint32> address = AddressOf(c.item);
        if (!address || !OnSchedule(*c.item, now)) c = Computer {};
        else c.address = *address;
    }
    flight_->Observe([this](Ticket ticket, bool left, qint64 atNs, bool answered, quint32 status) {
        using Said = EchoPlan::Said;
        // One can leave, or fail, inside Submit: it is the computer's being sent.
        const auto it = whose_.find(ticket);
        const size_t j = it != whose_.end() ? it->second : sending_;
        if (j >= computers_.size()) return;
        if (left) return plan_->Left(j, ticket, atNs);
        plan_->Came(j, ticket, atNs, !answered ? Said::Nothing : status == icmp::Success ? Said::Reply : Said::Error);
        if (j == waitingFor_) came_ = true;
    });
    plan_ = std::make_unique<EchoPlan>(pace, computers_.size(), static_cast<EchoPlan::Adapter&>(*this));
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        toSleep_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                    [this] { asleepSinceNs_ = flight_->NowNs(); });
        woken_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (asleepSinceNs_ >= 0) heldNs_ += flight_->NowNs() - asleepSinceNs_;
            asleepSinceNs_ = -1;
        });
    }
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Replan(); });
    Replan();
}

EarlyEchoes::~EarlyEchoes() {
    QObject::disconnect(toSleep_);
    QObject::disconnect(woken_);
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
    waitNs = 0;
    if (!c.item) return true;
    // An edit of the computer (its dialog counts a revision) or a probe of it since (an
    // immediate check) voids what was sent to it.
    const auto settings = std::tuple(c.item->Revision, c.item->Timeout, c.item->Probes);
    const bool stands = !c.settings || *c.settings == settings;
    c.settings = settings;
    if (Wanted(*c.item)) waitNs = ClsPing::WaitMs(c.item->Timeout) * kMs;
    return stands;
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
    const qint64 now = flight_->NowNs();
    plan_->Plan(now);
    if (const qint64 next = plan_->NextNs(); next >= 0) timer_.start(MsUntil(next, now));
    else timer_.stop();
}

EarlyEchoes::Outcome EarlyEchoes::Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                       const std::function<bool()>& stop) {
    const std::optional<quint32> address = flight_ ? AddressOf(item) : std::nullopt;
    const size_t k = size_t(std::max<qint32>(position, 1) - 1);
    if (!address || k >= computers_.size()) return {};
    Computer& c = computers_[k];
    if (c.item != item || c.address != *address) {
        // Not planned at the start (switched on since, or moved): what went to it is void.
        c.item = item;
        c.address = *address;
        c.settings = std::tuple(~item->Revision, item->Timeout, item->Probes);
    }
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
