#pragma once
// The round's echo plan, without I/O (EarlyEchoes.h adapts it; docs/architecture.md numbers its rules).

#include "engine/LineSteps.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace checkround {

constexpr qint64 kMs = 1'000'000;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

// How much older than its time-out an outcome may be at its verdict: a quarter of it, at least 50 ms.
inline qint64 AllowanceNs(qint64 timeoutNs) { return std::max(timeoutNs / 4, 50 * kMs); }

// The turns' own work (from one turn's outcome to the next turn, stalls left out), kept from round to round.
class TurnPace {
public:
    void Add(qint64 workNs, size_t from, size_t to, bool failed);  // each of turns from-to (list positions)
    void Begin() { follows_.fill(!last_.empty()); }  // a round begins as the last went, until its turns say otherwise
    bool Follows() const { return follows_[0] && follows_[1]; }  // the round goes as the last so far
    qint64 WorkNs(size_t k, bool failed) const;  // turn k's, the turn before it failed or not

private:
    std::vector<qint64> last_;       // by list position, as each came last (-1: not seen)
    std::array<double, 2> mean_ {};  // after a reply, after a failure
    std::array<bool, 2> known_ {};
    std::array<double, 2> quickRatio_ {1, 1};  // the last turn's work of each kind, of its mean
    std::array<bool, 2> follows_ {};  // the last turn of each kind came as it did the round before
    size_t lastTo_ = 0;               // the last turn's list position
};

class EchoPlan {
public:
    using Id = quint64;  // the adapter's name for an echo (its ticket); 0 is none
    static constexpr qint64 kLineStepNs = kMs;  // the line sends one echo a millisecond
    static constexpr qint64 kLineAheadNs = 8 * kMs;  // and is given what leaves within this
    struct Adapter {  // what the plan asks of the world around it
        // Computer j's time-out now (0: its turn won't probe it); false if what went to it is void (edited, probed).
        virtual bool Current(size_t j, qint64& timeoutNs) = 0;
        virtual Id Send(size_t j) = 0;           // puts an echo to computer j in line
        virtual void Forget(Id id) = 0;          // an echo the plan no longer needs
        virtual bool RepliedLast(size_t j) = 0;  // in its last round

    protected:
        ~Adapter() = default;  // not deleted through the plan
    };
    enum class Said { TimedOut, Error, Reply };  // what came back (a refusal here counts as a time-out)
    EchoPlan(TurnPace& pace, size_t n, Adapter& adapter);
    // An echo left the line; its outcome came (at: an answer's arrival as the kernel stamped it, a deadline, a refusal).
    void Left(size_t j, Id id, qint64 atNs);
    void Came(size_t j, Id id, qint64 atNs, Said said);
    // Puts in line what is due now; call it at every step of a turn and at NextNs (-1: none).
    void Plan(qint64 nowNs);
    qint64 NextNs() const { return next_ == kNever ? -1 : next_; }
    // Turn k begins; heldNs of the time since the last turn took its outcome the window waited
    // (a dialog, a plug-in, a port, a mail server); as long as the allowance, the round stalled.
    void Arrive(size_t k, qint64 nowNs, qint64 heldNs);
    // Its outcome: take (fresh until freshUntilNs), or wait until waitUntilNs (hasten: send first).
    struct Step { Id take = 0, hasten = 0; qint64 freshUntilNs = 0, waitUntilNs = 0; };
    Step Take(size_t k, qint64 nowNs);
    // It took id (which says whether it replied: a time-out is often taken before it is told).
    void Taken(size_t k, Id id, qint64 nowNs);

private:
    struct Echo {
        Id id = 0;
        qint64 leftNs = -1, lineNs = 0, cameNs = -1;  // when it left (-1: in line) or should; its outcome came
        Said said = Said::TimedOut;
        bool Answered() const { return said != Said::TimedOut; }
    };
    struct Slot {
        qint64 timeoutNs = 0, foreseenNs = -1, foreseenAtNs = 0;  // its turn as foreseen when its first echo went, and when
        bool answers = false, guessed = false;  // it replied last (this round, or the last); as the round began
        std::vector<Echo> echoes;
    };
    // What an echo's outcome stands for, as it came or as guessed: from when, until when, whether a reply.
    struct Span { qint64 from, until; bool reply; };
    Span SpanOf(const Slot& s, const Echo& e, qint64 nowNs) const;
    qint64 AwaitNs(const Slot& s) const { return std::min(s.timeoutNs, AllowanceNs(s.timeoutNs)); }  // a reply's wait
    struct Guess { bool fails, mayFail; };  // whether a turn's outcome fails as its soonest counts on; whether it may
    // Turn j at the soonest at turnNs: puts its echo in line when due; returns when its outcome is ready.
    qint64 PlanTurn(size_t j, qint64 turnNs, qint64 nowNs, Guess& guess);
    void Refresh(size_t j);
    Echo* Find(size_t j, Id id);
    void Drop(Slot& s);
    Id Queue(size_t j, qint64 nowNs);
    // When an echo put in line now would leave.
    qint64 LeavesNs(qint64 nowNs) const { return std::max(nowNs, lastLeftNs_ + kLineStepNs) + inLine_ * kLineStepNs; }

    TurnPace& pace_;
    Adapter& adapter_;
    std::vector<Slot> slots_;
    size_t turn_ = 0;  // the turn under way, or the last one
    // It has begun and not yet taken its outcome; the last turn took no reply; it came after the
    // round stalled; one expected to reply was found silent this round.
    bool underway_ = false, failed_ = false, afterStall_ = false, outage_ = false;
    bool lineFull_ = false;  // this look has given the line all it takes
    // When the last turn took its outcome; the round's first look; the next look; what falls due
    // by then goes now; how long the next turn is overdue.
    qint64 takenNs_ = -1, startNs_ = -1, next_ = kNever, dueByNs_ = 0, overdueNs_ = 0;
    qint64 lastLeftNs_ = -kLineStepNs, inLine_ = 0;
    LineSteps steps_;  // rule 5: the line's steps this look has given out, ahead of what is in line
    int guessed_ = 0, missed_ = 0;  // turns taken whose computer had replied last; of them, those that did not now
    qint64 longestNs_ = 0;  // the longest time-out of any computer
    static constexpr double kLaterShare = 1.0 / 8;  // the least, once the round no longer goes as the last
    double laterShare_ = 0;  // how much later than foreseen turns came, of how far ahead
};

}  // namespace checkround
