#pragma once
// The echoes of a round, all on one socket so that its waits overlap: the plan (EchoPlan.h)
// adapted to the socket and the event loop. docs/architecture.md has the contract.

#include "engine/EchoPlan.h"
#include "engine/IcmpEcho.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

class ClsPing;
class ClsPingData;

namespace checkround {

class EarlyEchoes : EchoPlan::Adapter {
public:
    // Plans echoes for the target list's first count computers as their turns would probe them at now
    // (none where the prober sends several echoes or is scripted: one at a time). pace outlives rounds.
    EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count, TurnPace& pace);
    // In the turn of the computer at position (1-based): an echo on Flight() whose outcome came
    // and stands for a verdict until freshUntilNs (NowNs()'s clock). None where the round's
    // socket cannot probe it (no socket, a host name: probed alone), or stop answered true.
    struct Outcome { icmp::EchoFlight::Ticket ticket = 0; qint64 freshUntilNs = 0; };
    Outcome Take(const std::shared_ptr<ClsPingData>& item, qint32 position, const std::function<bool()>& stop);
    icmp::EchoFlight& Flight() { return *flight_; }
    qint64 NowNs() const { return flight_ ? flight_->NowNs() : 0; }

private:
    using Ticket = icmp::EchoFlight::Ticket;
    struct Computer {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        std::optional<std::tuple<quint32, qint32, quint64>> settings;  // as its echoes went
    };
    bool Current(size_t j, qint64& waitNs) override;
    Ticket Send(size_t j) override;
    void Forget(Ticket ticket) override;
    bool RepliedLast(size_t j) override;
    void Replan();  // and sets the timer for the next look

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Computer> computers_;  // by list position - 1
    std::unordered_map<Ticket, size_t> whose_;
    std::unique_ptr<EchoPlan> plan_;
    QByteArray data_;
    int ttl_ = 255;
    size_t sending_ = size_t(-1);     // the computer whose echo is being put in line
    size_t waitingFor_ = size_t(-1);  // the computer whose turn waits for an outcome
    bool came_ = false;               // one came for it
    qint64 heldNs_ = 0, asleepSinceNs_ = -1;  // slept in the event loop since the last take
    QTimer timer_;  // the plan's next look; its life is the watch's on the event loop
    int loopLevel_ = 0;  // the event loops running as the round began: a deeper one is a dialog's
    static constexpr int kHeldLookMs = 10;
};

}  // namespace checkround
