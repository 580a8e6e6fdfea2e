#pragma once
// The echoes of a round, all on one socket, so that the waits of a whole round overlap. In
// its turn each computer gets the outcome of its own echo, no older than its own time-out
// plus an allowance: its answer, an ICMP error quoting that echo, else its time-out
// (docs/architecture.md, "A round's waits overlap", has the contract and a timeline).
// Every computer's echo goes out at the round's start; a look-ahead sends it again one
// time-out before its expected turn when its outcome may not be fresh by then.

#include "engine/IcmpEcho.h"
#include "engine/LookAhead.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <tuple>

class ClsPing;
class ClsPingData;

namespace checkround {

class EarlyEchoes {
public:
    // Sends the echo of every computer of the first count of the target list that a turn
    // would probe as things stand at now (none when the prober sends several or is scripted).
    // pace is the turns' own, kept from round to round.
    EarlyEchoes(ClsPing& ping, const QDateTime& now, qint32 count, TurnPace& pace);
    // In the turn of the computer at position (1-based): an echo on Flight() whose outcome,
    // there when this returns, stands for a probe of it now. 0 when the round's socket cannot
    // probe it (no socket, a host name: the turn probes it alone), or stop answered true.
    icmp::EchoFlight::Ticket Take(const std::shared_ptr<ClsPingData>& item, qint32 position,
                                  const std::function<bool()>& stop);
    icmp::EchoFlight& Flight() { return *flight_; }

private:
    using Ticket = icmp::EchoFlight::Ticket;
    struct Echo {
        Ticket ticket = 0;
        qint64 queuedNs = 0;  // when it was put in line
    };
    struct Early {
        std::shared_ptr<ClsPingData> item;  // held, so its place is never another's
        quint32 address = 0;
        std::vector<Echo> echoes;  // those whose outcome may be fresh, oldest first
        std::tuple<quint32, qint32, quint64> as;  // the computer's settings and probes as they went
        qint64 waitNs = 0;
    };
    struct Stands {
        qint64 freshUntilNs = LookAhead::kNone;
        bool done = false, answered = false;  // an answer or an error came
    };

    void submit(size_t j);
    Stands Outcome(const Early& e, const Echo& echo) const;
    bool Quick(const Early& e) const;
    LookAhead::Slot SlotOf(size_t j) const;
    // Sends what the look-ahead finds due and sets its timer, while the turns come as
    // expected: a round held up (a dialog, a long check) sends nothing.
    void lookAround();
    void drop(size_t j, Ticket keep = 0);

    std::unique_ptr<icmp::EchoFlight> flight_;
    std::vector<Early> early_;  // by list position - 1
    QByteArray data_;
    int ttl_ = 255;
    size_t turn_ = 0, passed_ = 0;    // the turn under way, or the last; those before it are over
    qint64 anchorNs_ = 0;             // when that turn took, or will take, its outcome
    qint64 lastTakenNs_ = -1;         // when the last turn took it
    TurnPace& pace_;
    qint64 planPaceNs_ = 0;           // the look-ahead's pace: the measured one once 2 % off it
    size_t pacedAt_ = 0;              // the turn it was last taken at
    LookAhead lookAhead_;
    QTimer timer_;
};

}  // namespace checkround
