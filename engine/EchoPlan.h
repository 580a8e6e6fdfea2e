#pragma once
// The round's echo plan, without I/O: told the time, each echo's fate and the turns, it says what goes
// in line and what a turn takes or awaits. EarlyEchoes.h adapts it; docs/architecture.md has the contract.

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace checkround {

constexpr qint64 kMs = 1'000'000, kNever = std::numeric_limits<qint64>::max();

// How much older than its time-out an outcome may be at its verdict: a quarter of it, at least 50 ms.
inline qint64 AllowanceNs(qint64 waitNs) { return std::max(waitNs / 4, 50 * kMs); }

// The turns' own work (from one's outcome to the next turn, stalls left out), kept by list position
// and learned by what the turn before said: after a failure (no reply) a turn carries the alarm's work.
// The next turn's pace follows a slowdown at once, a speed-up after two, else fades over eight or so.
class TurnPace {
public:
    void Add(qint64 workNs, size_t from, size_t to, bool failed);  // each of turns from-to (list positions)
    qint64 Ns() const { return qint64(pace_); }
    bool Paced() const { return paced_; }
    // Turn k's (f: the turn before it failed) as foreseen, but no faster than the pace where
    // one of the next two follows a turn slower than foreseen, or a slowdown not foreseen lasts.
    qint64 NearNs(size_t k, bool f) const { return std::max(slow_ > 0 || surprised_[f] ? Ns() : 0, FarNs(k, f)); }
    qint64 FarNs(size_t k, bool f) const { return std::max(surprised_[f] ? Ns() : 0, Foreseen(k, f)); }
    bool Seen(size_t k) const { return k < work_.size() && work_[k].ns >= 0; }  // its own work, after either
    bool Steady() { return !std::exchange(changed_, false); }  // asked as a round begins: not Changed
    void Changed() { changed_ = true; }  // one that had replied fell silent or unreachable
private:
    // Its own work last round, after the other outcome with the alarm's work (the means'
    // difference) added or taken away; not seen yet, the mean of its kind.
    qint64 Foreseen(size_t k, bool failed) const {
        if (!Seen(k)) return qint64(known_[failed] || !known_[!failed] ? mean_[failed] : mean_[!failed]);
        const double alarm = known_[0] && known_[1] ? std::max(mean_[1] - mean_[0], 0.0) : 0;
        return qint64(std::max(double(work_[k].ns) + (work_[k].failed == failed ? 0 : failed ? alarm : -alarm), 0.0));
    }
    struct Work { qint64 ns = -1; bool failed = false; };
    double pace_ = 0, last_ = 0, fast_ = 0;  // fast_: the pace before a slowdown
    std::array<double, 2> mean_ {};         // of the turns after a reply, after a failure
    std::array<bool, 2> known_ {}, surprised_ {};  // surprised_: turns of the kind slower than foreseen, not yet faster
    int slow_ = 0, run_ = 0;  // turns in a row slower than foreseen; and with one quick turn among them now and then
    bool paced_ = false, changed_ = false;
    std::vector<Work> work_;  // each turn's own, as it came last (-1: not known)
};

class EchoPlan {
public:
    using Id = quint64;  // the adapter's name for an echo (its ticket); 0 is none
    static constexpr qint64 kLineStepNs = kMs;  // the line sends one echo a millisecond
    struct Adapter {  // what the plan asks of the world around it
        // Computer j's time-out as it stands now (0: its turn will not probe it); false when
        // what was sent to it no longer stands for it (edited, or probed by someone since).
        virtual bool Current(size_t j, qint64& waitNs) = 0;
        virtual Id Send(size_t j) = 0;       // puts an echo to computer j in line
        virtual void Forget(Id id) = 0;      // an echo the plan no longer needs
        virtual bool RepliedLast(size_t j) = 0;  // in its last round
    protected:
        ~Adapter() = default;  // not deleted through the plan
    };
    enum class Said { TimedOut, Error, Reply };  // what came back (a refusal here counts as a time-out)
    EchoPlan(TurnPace& pace, size_t n, Adapter& adapter);
    // An echo left the line; its outcome came (at: a reply's or error's arrival as the kernel
    // stamped it; a time-out's deadline; a refusal's sending).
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
    void Taken(size_t k, Id id, qint64 nowNs) {
        const Echo* e = Find(k, id);
        failed_ = !e || e->said != Said::Reply;
        Drop(slots_[k], id);
        turn_ = k;
        underway_ = false;
        takenNs_ = nowNs;
    }

private:
    struct Echo {
        Id id = 0;
        qint64 leftNs = -1, lineNs = 0, cameNs = -1;  // when it left (-1: in line) or should; its outcome came
        Said said = Said::TimedOut;  // what came; a reply or an error is as old as its arrival
        bool Answered() const { return said != Said::TimedOut; }
    };
    struct Slot { qint64 waitNs = 0; bool quick = false; std::vector<Echo> echoes; };  // quick: it replied last
    struct Span { qint64 from, until; bool reply; };  // the turns an echo's outcome stands for, as guessed
    Span SpanOf(const Slot& s, const Echo& e, qint64 nowNs) const;
    void PlanTurns(qint64 nowNs);  // Plan's walk over the turns ahead
    // Its echo may go just before its turn: it replied last (an error may be withheld next time)
    // and no such guess failed this round or the last, or the round has just stalled.
    bool Quick(const Slot& s) const { return s.quick && (trusted_ || afterStall_); }
    void Doubt(size_t k, qint64 nowNs);  // one guessed to reply at once found silent: an outage begins
    // How long one that replied last is awaited before it is taken for silent.
    qint64 AwaitNs(qint64 waitNs) const { return std::min(waitNs, AllowanceNs(waitNs) / 2 + 2 * replyNs_); }
    void Refresh(size_t j) {  // its time-out as it stands; what went to it before an edit is void
        if (!adapter_.Current(j, slots_[j].waitNs)) Drop(slots_[j]);
        longestNs_ = std::max(longestNs_, slots_[j].waitNs);
    }
    Echo* Find(size_t j, Id id);
    void Drop(Slot& s, Id keep = 0);
    Id Queue(size_t j, qint64 nowNs);  // and LeavesNs: when an echo put in line now would leave
    qint64 LeavesNs(qint64 nowNs) const { return std::max(nowNs, lastLeftNs_ + kLineStepNs) + inLine_ * kLineStepNs; }

    TurnPace& pace_;
    Adapter& adapter_;
    std::vector<Slot> slots_;
    size_t turn_ = 0;          // the turn under way, or the last one
    bool underway_ = false;    // it has begun and not yet taken its outcome
    bool failed_ = false;      // the last turn took no reply
    bool afterStall_ = false;  // it came after the round stalled
    bool trusted_ = true;      // the guesses that computers reply at once
    bool outage_ = false;      // one such guess failed this round
    bool blind_;               // a first round: every computer counts as having replied
    qint64 takenNs_ = -1, next_ = kNever;  // when the last turn took its outcome; the next look
    qint64 startNs_ = -1;                  // the round's first look
    qint64 lastLeftNs_ = -kLineStepNs, inLine_ = 0;
    qint64 longestNs_ = 0, replyNs_ = 0;  // the longest time-out of any computer; the slowest reply lately
};

}  // namespace checkround
