#pragma once
// The round's echo plan: when each computer's echo goes in line, and which outcome its turn
// takes or until when it waits. It does no I/O and reads no clock: it is told the time, what
// became of each echo and the turns as they come, so a whole round can be played on a
// simulated clock (tests/engine/tst_roundsim). EarlyEchoes.h adapts it to the socket and the
// event loop. docs/architecture.md, "A round's waits overlap", has the contract it keeps.

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <vector>

namespace checkround {

constexpr qint64 kMs = 1'000'000;

// How much older than its time-out an outcome may be when its turn's verdict is set: a
// quarter of the time-out, at least 50 ms (the event loop's own scheduling).
inline qint64 AllowanceNs(qint64 waitNs) { return std::max(waitNs / 4, 50 * kMs); }

// The turns' own work between one turn's outcome and the next turn's, without the time the
// round was held (a dialog, a port or a plug-in waiting). A slowdown is followed at the
// next turn, a speed-up after two; otherwise it fades over the last eight or so, so work
// that alternates is planned at its mean. It outlives a round: the next one does the same
// work in the same order.
class TurnPace {
public:
    void Add(qint64 workNs);
    qint64 Ns() const { return qint64(pace_); }

private:
    double pace_ = 0, last_ = 0;
    bool known_ = false;
};

class EchoPlan {
public:
    using Id = quint64;  // the adapter's name for an echo (its ticket); 0 is none
    static constexpr qint64 kLineStepNs = kMs;  // the line sends one echo a millisecond

    // Puts an echo to computer j in line and names it.
    using Send = std::function<Id(size_t j)>;
    // The computer's time-out as it stands now (0: its turn will not probe it), false when
    // what was sent to it no longer stands for it (edited, or probed by someone else since).
    using Current = std::function<bool(size_t j, qint64& waitNs)>;

    // What came back for an echo: nothing (a time-out, a refusal on this machine), an ICMP
    // error, or the computer's reply.
    enum class Said { Nothing, Error, Reply };
    // n computers in list order; quick(j): its last echo was replied to (a guess that the
    // next one is too). forget(id) is told of every echo the plan no longer needs.
    EchoPlan(TurnPace& pace, size_t n, const std::function<bool(size_t)>& quick, std::function<void(Id)> forget);

    // What the adapter saw: an echo left the line; its outcome came (at: when a reply or an
    // error arrived, as the kernel stamped it; a time-out's deadline; a refusal's sending).
    void Left(size_t j, Id id, qint64 atNs);
    void Came(size_t j, Id id, qint64 atNs, Said said);

    // Plans anew: puts in line what is due now. Call it at every turn's step and at NextNs.
    void Plan(qint64 nowNs, const Current& current, const Send& send);
    // When the plan next wants to look again; -1 for none.
    qint64 NextNs() const { return next_; }

    // Turn k begins (0-based); heldNs of the time since the last turn's outcome the round
    // was held rather than working.
    void Arrive(size_t k, qint64 nowNs, qint64 heldNs);
    // Turn k asks for its outcome: take one (take != 0, fresh until freshUntilNs), or wait
    // until waitUntilNs for the echo hasten (sent now, ahead of the line, when not 0).
    struct Step {
        Id take = 0;
        qint64 freshUntilNs = 0;
        Id hasten = 0;
        qint64 waitUntilNs = 0;
    };
    Step Take(size_t k, qint64 nowNs, const Current& current, const Send& send);
    // Turn k took the outcome Take named: its other echoes are forgotten.
    void Taken(size_t k, Id id, qint64 nowNs);

private:
    struct Echo {
        Id id = 0;
        qint64 leftNs = -1;     // -1 while in line
        qint64 lineNs = 0;      // while in line: when it should leave
        qint64 cameNs = -1;     // an answer, an error or a refusal came then
        bool answered = false;  // a reply or an error: as old as its arrival
    };
    struct Slot {
        qint64 waitNs = 0;
        bool quick = false;
        std::vector<Echo> echoes;
    };
    // The span of turn times an echo's outcome stands for, planned as the computer is
    // guessed to behave: [from, until].
    struct Span {
        qint64 from, until;
    };
    Span SpanOf(const Slot& s, const Echo& e, qint64 nowNs) const;
    // Guessed to answer at once: it replied last (an error may be withheld the next time),
    // and no such guess has failed this round.
    bool Quick(const Slot& s) const { return s.quick && trusted_; }
    void Doubt(size_t k, qint64 nowNs);
    bool Refresh(size_t j, const Current& current);
    Echo* Find(size_t j, Id id);
    void Drop(Slot& s, Id keep = 0);
    Id Queue(size_t j, qint64 nowNs, const Send& send);

    TurnPace& pace_;
    std::function<void(Id)> forget_;
    std::vector<Slot> slots_;
    size_t turn_ = 0;         // the turn under way, or the last one
    bool underway_ = false;   // it has begun and not yet taken its outcome
    qint64 takenNs_ = -1;     // when the last turn took its outcome
    // When an echo put in line now would leave.
    qint64 LeavesNs(qint64 nowNs) const;
    qint64 lastLeftNs_ = -kLineStepNs;  // when the last echo left the line
    qint64 inLine_ = 0;                 // echoes in line
    bool trusted_ = true;     // the guesses that computers answer at once
    bool afterStall_ = false; // the turn under way, or the last, came after the round was held
    qint64 longestNs_ = 0;    // the longest time-out of any computer
    qint64 next_ = -1;
};

}  // namespace checkround
