// Whole rounds played on a simulated clock against the round's echo plan, without sockets
// or sleeps: a send line of one echo a millisecond, computers that answer (after a delay),
// stay silent, or have a router send an error (once, then withhold it), scripted turn work,
// alarm work after each time-out and stalls (a dialog held the round). Each row checks what
// the round promises: every verdict is what the network said to that computer's own echo,
// every outcome is no older than its time-out plus the allowance when it is used, the round
// stays within its floor plus one time-out for each change of pace or stall (and 10 %),
// few echoes go to each computer, and the line is never asked for more than it can send
// before the turns that need them. ROUNDSIM_TRACE=1 prints each turn.
#include "TestSupport.h"

#include "engine/EchoPlan.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <set>

using checkround::AllowanceNs;
using checkround::EchoPlan;
using checkround::kMs;
using checkround::TurnPace;

namespace {

enum class Net { Answers, Silent, Unreachable };

// One round's script. Times in milliseconds.
struct Script {
    size_t n = 300;
    std::function<Net(size_t)> net = [](size_t) { return Net::Answers; };
    std::function<qint64(size_t)> waitMs = [](size_t) { return qint64(1000); };
    std::function<qint64(size_t)> workMs = [](size_t) { return qint64(1); };  // before turn k
    std::function<qint64(size_t)> stallMs = [](size_t) { return qint64(0); };  // held before turn k
    std::function<qint64(size_t)> yieldMs = [](size_t) { return qint64(0); };  // from its take to its verdict
    qint64 alarmMs = 0;      // the window's work after each time-out
    qint64 replyMs = 0;      // and after each reply (a plug-in's check of the computer)
    qint64 alarmHeldMs = 0;  // and the time it then waits (a mail server's answers)
    std::function<qint64(size_t)> answerMs = [](size_t) { return qint64(0); };  // a reply's or an error's way
    // Mid-round edits: at turn `at`, computer `who` gets the time-out `waitMs` (0: switched
    // off, or deleted: its turn is skipped); -1 keeps it.
    struct Edit {
        size_t at, who;
        qint64 waitMs;
    };
    std::vector<Edit> edits;
    std::vector<size_t> offAtStart;  // not probed when the round begins (switched on by an edit)
    // The network changes as turn changeAt begins (an outage beginning or ending): echoes that
    // leave from then on meet netAfter.
    size_t changeAt = size_t(-1);
    std::function<Net(size_t)> netAfter;
};

struct Figures {
    qint64 roundNs = 0;
    double echoesPerComputer = 0;
    size_t mostInLine = 0;
    size_t sentWhileHeld = 0;  // echoes asked for while a stall held the round
    size_t looks = 0;          // the plan's timer, each time it came
    size_t queries = 0;        // what the plan asked of computers' settings (Current)
    size_t plans = 0;          // the plan's looks, its timer's and the turns' own
    size_t echoes = 0;
    QStringList faults;  // what broke the contract, turn by turn
    // Where the turns waited: for an echo sent in their own turn (none stood), or for one sent
    // before (the turn came before its outcome).
    qint64 ownWaitNs = 0;
    qint64 earlyWaitNs = 0;
};

class Round : EchoPlan::Adapter {
public:
    Round(const Script& s, TurnPace& pace, std::vector<bool>& answeredLast) : s_(s), pace_(pace), last_(answeredLast) {
        wait_.resize(s.n);
        mine_.resize(s.n);
        revision_.assign(s.n, 0);
        seen_.assign(s.n, 0);
        for (size_t j = 0; j < s.n; ++j) wait_[j] = s.waitMs(j) * kMs;
        for (size_t j : s.offAtStart) wait_[j] = 0;
    }

    Figures Play() {
        plan_ = std::make_unique<EchoPlan>(pace_, s_.n, static_cast<EchoPlan::Adapter&>(*this));
        const qint64 start = now_;
        stepBound_ = 400 * s_.n + 2'000'000;
        replan();
        for (size_t k = 0; k < s_.n; ++k) {
            for (const Script::Edit& e : s_.edits) {
                if (e.at != k) continue;
                wait_[e.who] = e.waitMs * kMs;
                ++revision_[e.who];
            }
            busy(s_.workMs(k) * kMs);
            const qint64 held = s_.stallMs(k) * kMs + std::exchange(alarmHeldNs_, 0);
            // Held by a dialog, the round sends nothing once it is past its allowance (twice
            // the next turn's, and its work), however long the dialog stays.
            if (s_.stallMs(k) > 0) heldFromNs_ = now_ + 2 * AllowanceNs(wait_[k]) + 60 * kMs;
            idle(now_ + s_.stallMs(k) * kMs);
            heldFromNs_ = checkround::kNever;
            if (wait_[k] == 0) continue;  // switched off or deleted: no turn
            turn(k, held);
        }
        Figures f;
        f.roundNs = now_ - start;
        f.echoesPerComputer = double(echoes_.size()) / double(s_.n);
        f.mostInLine = mostInLine_;
        f.faults = faults_;
        f.sentWhileHeld = sentWhileHeld_;
        f.looks = looks_;
        f.queries = queries_;
        f.plans = plans_;
        f.echoes = echoes_.size();
        f.ownWaitNs = ownWaitNs_;
        f.earlyWaitNs = earlyWaitNs_;
        return f;
    }

private:
    struct Echo {
        size_t j;
        qint64 leftNs = -1, outcomeNs = -1;
        Net said = Net::Silent;  // what came back: an answer, an error, or nothing
        Net met = Net::Silent;   // what the network was as it left
        bool forgotten = false;
        qint64 forgottenNs = -1;
    };

    bool RepliedLast(size_t j) override { return last_[j]; }
    bool Current(size_t j, qint64& waitNs) override {
        ++queries_;
        waitNs = wait_[j];
        const bool stands = seen_[j] == revision_[j];
        seen_[j] = revision_[j];
        return stands;
    }
    EchoPlan::Id Send(size_t j) override {
        if (now_ > heldFromNs_) ++sentWhileHeld_;
        if (wait_[j] == 0) faults_ << QStringLiteral("an echo to computer %1, whose turn will not probe it").arg(j);
        if (now_ > heldFromNs_ && qEnvironmentVariableIsSet("ROUNDSIM_TRACE")) qInfo("sent to %zu at %lld ms while held from %lld ms", j, now_ / kMs, heldFromNs_ / kMs);
        echoes_.push_back({j});
        const EchoPlan::Id id = echoes_.size();
        mine_[j].push_back(id);
        // A free line sends at once, before the plan is told the echo's name.
        if (line_.empty() && nextSlotNs_ <= now_) leave(id);
        else line_.push_back(id);
        mostInLine_ = std::max(mostInLine_, line_.size());
        return id;
    }
    void Forget(EchoPlan::Id id) override {
        echoes_[id - 1].forgotten = true;
        echoes_[id - 1].forgottenNs = now_;
        std::erase(line_, id);
    }
    // The echo leaves: what comes back is what the network says to it now.
    void leave(EchoPlan::Id id) {
        Echo& e = echoes_[id - 1];
        e.leftNs = now_;
        nextSlotNs_ = std::max(nextSlotNs_, now_ - 20 * kMs) + kMs;
        plan_->Left(e.j, id, now_);
        const qint64 wait = std::max<qint64>(wait_[e.j], kMs);
        Net net = netAt(e.j, now_);
        e.met = net;
        // A router sends its error about a computer once; it withholds the rest.
        if (net == Net::Unreachable && !errorSent_.insert(e.j).second) net = Net::Silent;
        const bool comes = net != Net::Silent && s_.answerMs(e.j) * kMs <= wait;
        e.said = comes ? net : Net::Silent;
        e.outcomeNs = comes ? now_ + s_.answerMs(e.j) * kMs : now_ + wait;
        outcomes_.push({e.outcomeNs, id});
    }
    // The event loop runs until `until`, or until `done`: the line, what comes back, the
    // plan's timer, each at its own time.
    void idle(qint64 until, const std::function<bool()>& done = {}) {
        for (;;) {
            // Outcomes that came at the same instant are all told before the plan acts on one.
            const bool comeNow = !outcomes_.empty() && outcomes_.top().first <= now_;
            if (done && done() && !comeNow) break;
            // A plan that never settles (a look due at once, again and again) fails here, not by hanging.
            if (++steps_ > stepBound_) {
                if (faults_.isEmpty() || !faults_.last().startsWith(QLatin1String("the plan"))) faults_ << QStringLiteral("the plan did not settle: %1 steps by %2 ms").arg(steps_).arg(now_ / kMs);
                now_ = std::max(now_, until);
                return;
            }
            // The earliest of them; what is overdue goes now, what came back first.
            qint64 t = until + 1;
            int which = 0;
            if (!outcomes_.empty() && outcomes_.top().first < t) {
                t = outcomes_.top().first;
                which = 2;
            }
            if (!line_.empty() && nextSlotNs_ < t) {
                t = nextSlotNs_;
                which = 1;
            }
            if (timerNs_ >= 0 && timerNs_ < t) {
                t = timerNs_;
                which = 3;
            }
            if (which == 0) break;
            t = std::max(t, now_);
            now_ = t;
            if (which == 1) {
                const EchoPlan::Id id = line_.front();
                line_.pop_front();
                leave(id);
            } else if (which == 2) {
                const auto [at, id] = outcomes_.top();
                outcomes_.pop();
                const Echo& e = echoes_[id - 1];
                using Said = EchoPlan::Said;
                if (!e.forgotten)
                    plan_->Came(e.j, id, at, e.said == Net::Answers ? Said::Reply : e.said == Net::Unreachable ? Said::Error : Said::TimedOut);
                if (!e.forgotten && e.j == waitingFor_) came_ = true;
            } else {
                ++looks_;
                replan();
            }
        }
        if (!(done && done())) now_ = std::max(now_, until);
    }
    // Work that holds the loop: what fell due meanwhile is seen when it ends.
    void busy(qint64 ns) {
        now_ += ns;
        idle(now_);
    }
    void replan() {
        ++plans_;
        plan_->Plan(now_);
        timerNs_ = plan_->NextNs();
    }

    Net netAt(size_t j, qint64 atNs) const { return s_.netAfter && atNs >= changedNs_ ? s_.netAfter(j) : s_.net(j); }

    void turn(size_t k, qint64 held) {
        if (k == s_.changeAt && changedNs_ == checkround::kNever) changedNs_ = now_;
        plan_->Arrive(k, now_, held);
        const qint64 arrivedNs = now_;
        waitingFor_ = k;
        for (;;) {
            if (steps_ > stepBound_) return;
            const EchoPlan::Step step = plan_->Take(k, now_);
            if (step.take) {
                const qint64 waited = now_ - arrivedNs;
                if (echoes_[step.take - 1].leftNs >= arrivedNs) ownWaitNs_ += waited;
                else earlyWaitNs_ += waited;
                if (qEnvironmentVariableIsSet("ROUNDSIM_TRACE"))
                    qInfo("turn %zu (%lld ms) came at %lld ms, took the echo sent at %lld ms (%d) at %lld ms, of %zu sent to it", k, wait_[k] / kMs,
                          arrivedNs / kMs, echoes_[step.take - 1].leftNs / kMs, int(echoes_[step.take - 1].said), now_ / kMs, mine_[k].size());
                tookAnswerIfAny(k, echoes_[step.take - 1]);
                const qint64 takenNs = now_;
                plan_->Taken(k, step.take, now_);
                waitingFor_ = size_t(-1);
                // The turn's yields before its verdict: an outcome gone stale meanwhile is judged again.
                busy(s_.yieldMs(k) * kMs);
                if (now_ > step.freshUntilNs) {
                    // Judged again: an echo of its own that was on its way when it took its outcome serves.
                    for (const EchoPlan::Id id : mine_[k]) {
                        const Echo& e = echoes_[id - 1];
                        if (e.forgotten && e.forgottenNs >= takenNs && e.outcomeNs > takenNs)
                            faults_ << QStringLiteral("turn %1: judged again, but its echo sent at %2 ms, on its way, was forgotten at the take")
                                           .arg(k).arg(e.leftNs / kMs);
                    }
                    return turn(k, 0);
                }
                judge(k, echoes_[step.take - 1], step.freshUntilNs);
                replan();
                if (echoes_[step.take - 1].said == Net::Answers) busy(s_.replyMs * kMs);
                if (echoes_[step.take - 1].said == Net::Silent) {
                    busy(s_.alarmMs * kMs);
                    idle(now_ + s_.alarmHeldMs * kMs);
                    alarmHeldNs_ = s_.alarmHeldMs * kMs;
                }
                return;
            }
            if (step.hasten) {
                std::erase(line_, step.hasten);
                leave(step.hasten);
            }
            replan();
            came_ = false;
            idle(step.waitUntilNs, [this] { return came_; });
        }
    }
    // An answer (a reply or an error) that came for the computer's own echo and still stands
    // says more than a time-out: a turn that takes a time-out past one has lost it.
    void tookAnswerIfAny(size_t k, const Echo& taken) {
        if (taken.said != Net::Silent && taken.outcomeNs <= now_) return;
        const qint64 bound = wait_[k] + AllowanceNs(wait_[k]);
        for (const EchoPlan::Id id : mine_[k]) {
            const Echo& e = echoes_[id - 1];
            if (!e.forgotten && e.said != Net::Silent && e.outcomeNs <= now_ && now_ - e.outcomeNs <= bound)
                faults_ << QStringLiteral("turn %1: took a time-out where an answer stood").arg(k);
        }
    }
    void judge(size_t k, const Echo& e, qint64 freshUntil) {
        const qint64 wait = wait_[k], bound = wait + AllowanceNs(wait);
        // An answer or an error is as old as its arrival, a time-out as old as its echo.
        const qint64 age = now_ - (e.said != Net::Silent ? e.outcomeNs : e.leftNs);
        const auto fault = [&](const QString& what) { faults_ << QStringLiteral("turn %1: %2").arg(k).arg(what); };
        if (e.j != k) fault(QStringLiteral("took computer %1's echo").arg(e.j));
        if (e.leftNs < 0 || e.outcomeNs > now_) fault(QStringLiteral("took an outcome that had not come"));
        // The adapter keeps what an echo said only until the plan forgets it.
        if (e.forgotten) fault(QStringLiteral("its echo was forgotten before its verdict"));
        if (age > bound) fault(QStringLiteral("outcome %1 ms old, bound %2 ms").arg(age / kMs).arg(bound / kMs));
        if (freshUntil > (e.said != Net::Silent ? e.outcomeNs : e.leftNs) + bound) fault(QStringLiteral("told fresh too long"));
        // What the network said to that echo as it left (a change since may be seen or not).
        const Net truth = e.met;
        const bool right = e.said == truth || (truth == Net::Unreachable && e.said == Net::Silent);
        if (!right) fault(QStringLiteral("verdict %1 where the network says %2").arg(int(e.said)).arg(int(truth)));
        last_[k] = e.said == Net::Answers;
    }

    const Script& s_;
    TurnPace& pace_;
    std::vector<bool>& last_;
    std::unique_ptr<EchoPlan> plan_;
    std::vector<qint64> wait_;
    std::vector<int> revision_, seen_;
    std::vector<Echo> echoes_;  // by id - 1
    std::vector<std::vector<EchoPlan::Id>> mine_;  // each computer's echoes
    std::deque<EchoPlan::Id> line_;
    std::priority_queue<std::pair<qint64, EchoPlan::Id>, std::vector<std::pair<qint64, EchoPlan::Id>>, std::greater<>>
        outcomes_;
    std::set<size_t> errorSent_;
    qint64 now_ = 0, nextSlotNs_ = 0, timerNs_ = -1, alarmHeldNs_ = 0;
    qint64 changedNs_ = checkround::kNever;
    qint64 heldFromNs_ = checkround::kNever;
    size_t sentWhileHeld_ = 0;
    size_t looks_ = 0;
    size_t queries_ = 0;
    size_t plans_ = 0;
    qint64 ownWaitNs_ = 0;
    qint64 earlyWaitNs_ = 0;
    size_t steps_ = 0;
    size_t stepBound_ = 0;
    size_t waitingFor_ = size_t(-1), mostInLine_ = 0;
    bool came_ = false;
    QStringList faults_;
};

Net EveryThirdSilent(size_t j) { return j % 3 == 0 ? Net::Silent : j % 10 == 1 ? Net::Unreachable : Net::Answers; }
// As on a real network: of every six, one replies after 5 ms and one after 50 ms.
qint64 SomeSlow(size_t j) {
    constexpr std::array<qint64, 6> kMs {0, 0, 5, 50, 0, 0};
    return kMs[(j + 1) % 6];
}

// A monitor drawn at random: 2-4 rounds of one list, the network, the turns' work, stalls and edits
// changing between rounds and within them. Everything is drawn from the seed, so a failing monitor
// is replayed with ROUNDSIM_SEED=<its seed> ROUNDSIM_MONITORS=1.
struct Drawn {
    Script script;
    // The time-outs the round may spend beyond its floor, each the longest: a first round, a stall,
    // a speed-up (a stretch or burst of slow turns ending, slow turns last round that are quick now,
    // noisy work), the network changing from the last round or within this one, an edit.
    int changes = 0;
    bool steady = false;  // the network and the turns as they were last round
    int stalls = 0;       // each voids the outcomes sent ahead: one echo a computer more
};

std::vector<Drawn> DrawMonitor(quint64 seed) {
    std::mt19937_64 rng(seed);
    const auto draw = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const qint64 size = draw(0, 99);
    const size_t n = size_t(size < 80 ? draw(20, 300) : size < 99 ? draw(300, 2000) : draw(2000, 20000));
    constexpr std::array<qint64, 8> kTimeOuts {50, 100, 200, 500, 1000, 2000, 5000, 10000};
    std::vector<qint64> kinds(size_t(draw(1, 3)));
    for (qint64& t : kinds) t = kTimeOuts[size_t(draw(0, 7))];
    const bool inTurn = chance(0.5);
    auto timeouts = std::make_shared<std::vector<qint64>>(n);
    auto answers = std::make_shared<std::vector<qint64>>(n);
    for (size_t j = 0; j < n; ++j) {
        (*timeouts)[j] = kinds[inTurn ? j % kinds.size() : size_t(draw(0, qint64(kinds.size()) - 1))];
        const qint64 a = draw(0, 9);
        (*answers)[j] = a < 7 ? 0 : a < 9 ? 5 : 50;
    }
    const double silent = double(draw(0, 40)) / 100;
    const double unreachable = double(draw(0, 10)) / 100;
    const auto drawNet = [&] {
        const double r = std::uniform_real_distribution<double>(0, 1)(rng);
        return r < silent ? Net::Silent : r < silent + unreachable ? Net::Unreachable : Net::Answers;
    };
    auto net = std::make_shared<std::vector<Net>>(n);
    for (Net& x : *net) x = drawNet();
    const qint64 base = draw(0, 3);
    size_t stretchAt = size_t(draw(0, qint64(n) - 1));
    const size_t stretch = size_t(draw(5, 100));
    const bool moves = chance(0.5);
    std::vector<Drawn> rounds(size_t(draw(2, 4)));
    for (size_t r = 0; r < rounds.size(); ++r) {
        Drawn& d = rounds[r];
        if (r > 0 && chance(0.35)) {
            // As it was: the same network, the same work, nothing held or edited.
            d.script = rounds[r - 1].script;
            d.script.changeAt = size_t(-1);
            d.script.netAfter = {};
            d.script.stallMs = [](size_t) { return qint64(0); };
            d.script.edits.clear();
            d.script.offAtStart.clear();
            auto was = std::make_shared<std::vector<Net>>(*net);
            if (rounds[r - 1].script.netAfter) {
                for (size_t j = 0; j < n; ++j) (*was)[j] = rounds[r - 1].script.netAfter(j);
                *net = *was;
                d.script.net = [was](size_t j) { return (*was)[j]; };
            }
            // Steady only where nothing held or edited the last round and its network stayed.
            const Drawn& last = rounds[r - 1];
            d.steady = !last.script.netAfter && last.stalls == 0 && last.script.edits.empty();
            d.changes = d.steady ? 0 : 1;
            continue;
        }
        Script& sc = d.script;
        sc.n = n;
        d.changes = r == 0 ? 1 : 0;
        // Between rounds a few computers change.
        const double flips = chance(0.5) ? 0 : double(draw(1, 10)) / 100;
        for (Net& x : *net)
            if (chance(flips)) x = drawNet();
        d.changes += flips > 0 ? 1 : 0;
        auto now = std::make_shared<std::vector<Net>>(*net);
        sc.net = [now](size_t j) { return (*now)[j]; };
        sc.waitMs = [timeouts](size_t j) { return (*timeouts)[j]; };
        sc.answerMs = [answers](size_t j) { return (*answers)[j]; };
        // Within the round an outage begins or ends over a run of the list.
        if (chance(0.3)) {
            auto after = std::make_shared<std::vector<Net>>(*now);
            const size_t from = size_t(draw(0, qint64(n) - 1));
            const size_t to = std::min(n, from + size_t(draw(1, qint64(n))));
            const Net becomes = chance(0.5) ? Net::Silent : Net::Answers;
            std::fill(after->begin() + qsizetype(from), after->begin() + qsizetype(to), becomes);
            sc.changeAt = size_t(draw(0, qint64(n) - 1));
            sc.netAfter = [after](size_t j) { return (*after)[j]; };
            *net = *after;
            ++d.changes;
        }
        // The turns' work: a base, noise, a stretch of slower turns (which may move down the list),
        // bursts, and the alarm's work after each time-out.
        auto work = std::make_shared<std::vector<qint64>>(n, base);
        const qint64 noise = chance(0.3) ? draw(1, 50) : 0;
        const qint64 slower = chance(0.5) ? draw(5, 50) : 0;
        for (size_t k = 0; k < n; ++k) {
            (*work)[k] += noise ? draw(0, noise) : 0;
            if (slower && k >= stretchAt && k < stretchAt + stretch) (*work)[k] += slower;
        }
        d.changes += (noise ? 1 : 0) + (slower ? 1 : 0) + (r > 0 ? 1 : 0);  // the last round's slow turns quick now
        for (qint64 bursts = chance(0.3) ? draw(1, 4) : 0; bursts > 0; --bursts) {
            const size_t at = size_t(draw(0, qint64(n) - 1));
            const qint64 ms = draw(10, 50);
            for (size_t k = at; k < std::min(n, at + size_t(draw(2, 10))); ++k) (*work)[k] += ms;
            ++d.changes;
        }
        if (moves) stretchAt = (stretchAt + stretch) % n;
        sc.workMs = [work](size_t k) { return (*work)[k]; };
        sc.alarmMs = chance(0.3) ? draw(1, 50) : 0;
        sc.replyMs = chance(0.2) ? draw(1, 50) : 0;
        d.changes += sc.replyMs > 0 ? 1 : 0;
        if (chance(0.2)) {
            auto yields = std::make_shared<std::vector<qint64>>(n);
            for (qint64& y : *yields) y = draw(0, 9);
            sc.yieldMs = [yields](size_t k) { return (*yields)[k]; };
        }
        // Stalls: a dialog or a long check holding the round.
        auto stalls = std::make_shared<std::vector<qint64>>(n, 0);
        for (qint64 count = draw(0, 2); count > 0; --count) {
            (*stalls)[size_t(draw(0, qint64(n) - 1))] = draw(100, 10000);
            ++d.changes;
            ++d.stalls;
        }
        sc.stallMs = [stalls](size_t k) { return (*stalls)[k]; };
        // Computers edited, switched off or deleted ahead of their turns.
        for (qint64 edits = chance(0.2) ? draw(1, 5) : 0; edits > 0; --edits) {
            const size_t at = size_t(draw(0, qint64(n) - 1));
            const size_t who = size_t(draw(qint64(at), qint64(n) - 1));
            sc.edits.push_back({at, who, chance(0.3) ? 0 : kTimeOuts[size_t(draw(0, 7))]});
            ++d.changes;
        }
        // Computers switched off as the round begins and on again before their turns.
        for (qint64 on = chance(0.1) ? draw(1, 3) : 0; on > 0; --on) {
            const size_t who = size_t(draw(0, qint64(n) - 1));
            sc.offAtStart.push_back(who);
            sc.edits.push_back({size_t(draw(0, qint64(who))), who, kTimeOuts[size_t(draw(0, 7))]});
            ++d.changes;
        }
    }
    return rounds;
}

// The longest time-out of the round, the edits' included.
qint64 LongestMs(const Script& s) {
    qint64 longest = 0;
    for (size_t j = 0; j < s.n; ++j) longest = std::max(longest, s.waitMs(j));
    for (const Script::Edit& e : s.edits) longest = std::max(longest, e.waitMs);
    return longest;
}

// The floor no plan can beat by much: the longest time-out, the echoes sent one a millisecond, and
// the work the turns spent (their own, the yields before verdicts, stalls and the alarms' work).
qint64 FloorMs(const Script& s) {
    qint64 work = 0;
    for (size_t k = 0; k < s.n; ++k) {
        work += s.workMs(k) + s.stallMs(k) + s.yieldMs(k);
        // The alarm's work after each computer silent to its turn, the network changed or not.
        const Net met = s.netAfter && k >= s.changeAt ? s.netAfter(k) : s.net(k);
        if (met == Net::Silent) work += s.alarmMs + s.alarmHeldMs;
        if (met == Net::Answers) work += s.replyMs;
    }
    return LongestMs(s) + qint64(s.n) + work;
}


// The plan's timer wakes the window at most about once a millisecond of the round, and a few
// times for each echo: more means it asks for looks it does not need, and keeps the thread busy.
bool LooksWithinReason(const Figures& f) {
    return f.looks <= size_t(f.roundNs / kMs) + 4 * f.echoes + 100;
}

// A look walks the list no further than the line, at one echo a millisecond, reaches within the
// longest time-out, its allowance and the line's lead: its work does not grow with the list.
bool QueriesWithinReason(const Figures& f, qint64 longestMs) {
    const qint64 reachMs = longestMs + AllowanceNs(longestMs * kMs) / kMs + EchoPlan::kLineAheadNs / kMs;
    return f.queries <= f.plans * size_t(reachMs);
}

struct Row {
    Script script;
    // The round judged comes after one with the same work on the network `before` (the
    // same as the judged round's unless set), which taught the pace and the guesses; or it
    // is the monitor's first.
    bool first = false;
    std::function<Net(size_t)> before;
    std::function<qint64(size_t)> workBefore;  // the turns' work in that round, where it differs
    qint64 alarmBefore = -1;                    // the alarm's work in that round, where it differs
    qint64 floorMs = 0;
    qint64 changesMs = 0;           // one time-out for each change of pace or stall
    double mostEchoes = 3;
    double margin = 1.1;    // the round at most this much over its floor and changes
    double mostLooks = -1;  // the plan timer's looks an echo at most, where set
};

}  // namespace

Q_DECLARE_METATYPE(Row)

class RoundSimTest : public QObject {
    Q_OBJECT

private slots:
    void contract_data() {
        QTest::addColumn<Row>("row");
        const auto floorOf = [](const Script& s, qint64 timeoutMs) {
            qint64 work = 0;
            for (size_t k = 0; k < s.n; ++k) work += s.workMs(k) + s.stallMs(k) + s.yieldMs(k);
            for (size_t k = 0; k < s.n; ++k) work += s.net(k) == Net::Silent ? s.alarmMs + s.alarmHeldMs : 0;
            return work + timeoutMs;
        };
        // The floor: the turns' work and stalls and one time-out, or the line's one echo a
        // millisecond and one time-out; then a time-out for each change of pace or stall.
        const auto add = [&](const char* name, Row r, qint64 timeoutMs, qint64 changesMs) {
            r.floorMs = std::max(floorOf(r.script, timeoutMs), qint64(r.script.n) + timeoutMs);
            r.changesMs = changesMs;
            QTest::newRow(name) << r;
        };
        {
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t) { return qint64(5); };
            add("on pace", r, 1000, 0);
            r.first = true;
            add("first round, no pace known", r, 1000, 1000);
            // Turns 20 ms apart and allowances of 50 and 75 ms: a first echo that went a turn early
            // still serves, and a round going as the last keeps no margin for lateness it has not seen.
            r.first = false;
            r.script.workMs = [](size_t) { return qint64(20); };
            for (const qint64 timeoutMs : {200, 300}) {
                r.script.waitMs = [timeoutMs](size_t) { return timeoutMs; };
                add(qPrintable(QStringLiteral("on pace, time-outs of %1 ms, 20 ms a turn").arg(timeoutMs)), r, timeoutMs, 0);
            }
        }
        {
            // A monitor's first round: no pace known, every computer guessed to answer.
            Row r;
            r.script.n = 50;
            r.script.net = [](size_t j) { return j < 10 ? Net::Answers : Net::Silent; };
            r.script.workMs = [](size_t) { return qint64(0); };
            r.script.alarmMs = 50;
            r.first = true;
            add("first round, 10 answering then 40 silent", r, 1000, 1000);
        }
        {
            // A monitor's first round goes as no round before it, so a turn later than foreseen
            // costs echoes, not a time-out: turns 100 ms apart send the echoes of the turns behind
            // them up to a turn ahead, and one turn 200 ms late still finds those kept fresh. The
            // round within its floor and the first round's one time-out, nothing more.
            Row r;
            r.script.n = 40;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t k) { return qint64(k == 20 ? 300 : 100); };
            r.first = true;
            r.margin = 1;
            add("first round, turns 100 ms apart, one of them 200 ms late", r, 1000, 1000);
        }
        {
            // 40 of 120 computers that answered last round go silent: alarm work begins.
            Row r;
            r.script.n = 120;
            r.script.workMs = [](size_t) { return qint64(0); };
            r.script.alarmMs = 50;
            r.before = [](size_t) { return Net::Answers; };
            r.script.net = [](size_t j) { return j >= 40 && j < 80 ? Net::Silent : Net::Answers; };
            // After a round in which all answered at once: the outage costs one time-out at most.
            add("an outage begins", r, 1000, 1000);
        }
        {
            Row r;
            r.script.net = [](size_t j) { return j % 3 == 0 ? Net::Silent : Net::Answers; };
            r.script.workMs = [](size_t) { return qint64(5); };
            r.before = [](size_t) { return Net::Answers; };
            add("none silent, then every third", r, 1000, 1000);
        }
        {
            // The outage of "an outage begins" ends: the 40 answer again, and the turns after
            // them come without the alarm's work they carried last round.
            Row r;
            r.script.n = 120;
            r.script.workMs = [](size_t) { return qint64(2); };
            r.script.alarmMs = 50;
            r.before = [](size_t j) { return j >= 40 && j < 80 ? Net::Silent : Net::Answers; };
            add("an outage ends", r, 1000, 1000);
        }
        {
            // The same, every third silent throughout and a stretch of 60 slow turns after the
            // outage, as last round: the turns no longer carrying the alarm's work end the
            // forecast by last round's turns, and the stretch then costs echoes, not waits.
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t k) { return qint64(k >= 150 && k < 210 ? 31 : 1); };
            r.script.alarmMs = 20;
            r.before = [](size_t j) { return j % 3 == 0 || (j >= 40 && j < 80) ? Net::Silent : Net::Answers; };
            add("an outage ends before a stretch of slow turns", r, 1000, 1000);
        }
        {
            // Alarms on, as a changing network gives them: every time-out costs the window
            // 1 ms of work and 3 ms waiting on a mail server; three computers that answered
            // last round go silent and one unreachable, down the list.
            Row r;
            r.script.net = [](size_t j) {
                return (j + 1) % 6 >= 4 || j == 53 || j == 150 || j == 251 ? Net::Silent : j == 101 ? Net::Unreachable : Net::Answers;
            };
            r.before = [](size_t j) { return (j + 1) % 6 >= 4 ? Net::Silent : Net::Answers; };
            r.script.answerMs = SomeSlow;
            r.script.workMs = [](size_t) { return qint64(0); };
            r.script.alarmMs = 1;
            r.script.alarmHeldMs = 3;
            add("alarms on, three outages begin down the list", r, 1000, 1000);
        }
        {
            // Replies that take 150 ms (a slow link): each is awaited as a reply, not taken for
            // a time-out on its way, so the turns behind it wait for nothing.
            Row r;
            r.script.answerMs = [](size_t) { return qint64(150); };
            r.script.workMs = [](size_t) { return qint64(20); };
            add("replies that take 150 ms", r, 1000, 0);
            r.first = true;
            add("replies that take 150 ms, first round", r, 1000, 1000);
        }
        for (const qint64 answer : {qint64(0), qint64(50)}) {
            // Alarms begin: the network as last round, 31 % silent, but now 49 ms of the alarm's
            // work after each time-out. The turns after replies go as last round and those after
            // failures do not: each kind is foreseen apart, or the alarm's work is missed wherever
            // a reply's turn came as last round (twice the floor and 8 echoes a computer).
            Row r;
            r.script.n = 1671;
            r.script.waitMs = [](size_t j) { return qint64(j % 3 == 0 ? 100 : j % 3 == 1 ? 1000 : 10000); };
            r.script.answerMs = [answer](size_t j) { return j % 4 == 0 ? answer : 0; };
            r.script.net = [](size_t j) { return (quint32(j) * 2654435761u >> 9) % 100 < 31 ? Net::Silent : Net::Answers; };
            r.script.workMs = [](size_t) { return qint64(1); };
            r.script.alarmMs = 49;
            r.alarmBefore = 0;
            add(answer ? "alarms begin among time-outs of 100 ms, 1 s and 10 s, a quarter replying in 50 ms"
                       : "alarms begin among time-outs of 100 ms, 1 s and 10 s", r, 10000, 10000);
        }
        {
            // A monitor's first round: every computer guessed to answer, and a 10 s one among
            // 50 ms ones is silent. While its turn waits for its time-out, the turns behind it
            // are foreseen after that time-out, not kept fresh for a reply that does not come.
            Row r;
            r.script.n = 200;
            r.script.waitMs = [](size_t j) { return qint64(j % 2 == 0 ? 10000 : 50); };
            r.script.net = [](size_t j) { return j == 6 ? Net::Silent : Net::Answers; };
            r.script.workMs = [](size_t) { return qint64(0); };
            r.first = true;
            r.mostEchoes = 1.1;
            add("first round, a silent 10 s computer among 50 ms ones", r, 10000, 0);
        }
        const auto slower = [&](const char* name, size_t from, size_t to, qint64 ms, bool stall, qint64 changesMs, size_t gap = 0) {
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [=](size_t k) { return qint64(1) + (!stall && k >= from && k < to && !(gap && (to - 1 - k) % gap == 1) ? ms : 0); };
            r.script.stallMs = [=](size_t k) { return stall && k >= from && k < to ? ms : qint64(0); };
            r.script.answerMs = SomeSlow;
            add(name, r, 1000, changesMs);
            r.first = true;
            add(qPrintable(QString(name) + ", first round"), r, 1000, changesMs);
        };
        slower("turns 100-159 30 ms slower", 100, 160, 30, false, 2000);
        // As a list's order may give them: one quick turn in eleven among the slow ones, the
        // last but one among them too.
        slower("turns 100-159 30 ms slower but one in eleven", 100, 160, 30, false, 2000, 11);
        {
            // Slow turns scattered down the list too, one in eleven: slowdowns that do not
            // last, and turns beyond them a little slower on the whole.
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.answerMs = SomeSlow;
            r.script.workMs = [](size_t k) { return qint64(1) + ((k >= 40 && k < 95) || k % 11 == 5 ? 30 : 0); };
            add("turns 40-94 30 ms slower, then one in eleven", r, 1000, 2000);
        }
        slower("turns 100-119 200 ms slower", 100, 120, 200, false, 2000);
        {
            // Slow turns where they were not last round, quick ones where they were. The round
            // begins as the last went, so each speed-up (where last round's stretch was, where this
            // one ends) costs at most one time-out; so may the slowdown where it begins, for the
            // turns whose echoes went before anything foretold it (a fresh outcome can be no nearer
            // than one time-out from the first sign).
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.answerMs = SomeSlow;
            r.script.workMs = [](size_t k) { return qint64(1) + (k >= 160 && k < 220 ? 30 : 0); };
            r.workBefore = [](size_t k) { return qint64(1) + (k >= 100 && k < 160 ? 30 : 0); };
            add("a stretch of 60 turns 30 ms slower, 60 places further down than last round", r, 1000, 3000);
        }
        {
            // 20 ms of work after each reply (a plug-in's check of the computer, say), none after a failure.
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t k) { return k > 0 && EveryThirdSilent(k - 1) == Net::Answers ? qint64(20) : 0; };
            add("20 ms of work after each reply", r, 1000, 0);
            r.first = true;
            add("20 ms of work after each reply, first round", r, 1000, 1000);
        }
        slower("four 2 s stalls", 100, 104, 2000, true, 4000);
        slower("a 10 s stall", 61, 62, 10000, true, 1000);
        {
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t k) { return qint64(k % 2 ? 52 : 0); };
            add("work alternating 0 and 52 ms", r, 1000, 0);
        }
        {
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.waitMs = [](size_t j) {
                constexpr std::array<qint64, 5> kTimeOuts {100, 300, 1000, 3000, 10000};
                return kTimeOuts[j % 5];
            };
            add("time-outs 100 ms to 10 s", r, 10000, 0);
            r.first = true;
            add("time-outs 100 ms to 10 s, first round", r, 10000, 0);
            r.first = false;
            // All answered last round: every silent one is guessed to answer at first.
            r.before = [](size_t) { return Net::Answers; };
            r.script.answerMs = SomeSlow;
            r.script.net = [](size_t j) { return (j + 1) % 6 >= 4 ? Net::Silent : Net::Answers; };
            add("time-outs 100 ms to 10 s, all answering before", r, 10000, 0);
            // The same, alarms on: every time-out costs the window 3 or 10 ms of work, which
            // none did last round. The turns after a failure carry it, the others do not.
            for (const qint64 alarmMs : {3, 10}) {
                Row a = r;
                a.script.workMs = [](size_t) { return qint64(0); };
                a.script.alarmMs = alarmMs;
                add(qPrintable(QStringLiteral("time-outs 100 ms to 10 s, all answering before, alarms of %1 ms").arg(alarmMs)),
                    a, 10000, 0);
            }
            // Replies on a slow link take most of their allowance: each is still counted on, not
            // taken for the start of an outage, whose alarms would then be foreseen after every
            // computer counted on to reply (here 30 ms each): the turns would come sooner than
            // foreseen and wait for the 10 s echoes sent for them, a time-out more.
            Row s = r;
            s.script.workMs = [](size_t) { return qint64(0); };
            s.script.alarmMs = 30;
            s.script.answerMs = [wait = s.script.waitMs](size_t j) { return j % 2 ? AllowanceNs(wait(j) * kMs) / kMs * 7 / 8 : 0; };
            add("time-outs 100 ms to 10 s, all answering before, alarms of 30 ms, replies in 7/8 of their allowance", s, 10000, 0);
            // A turn's yields before its verdict take 0 to 9 ms (the window drawing meanwhile).
            Row y = r;
            y.script.workMs = [](size_t) { return qint64(0); };
            y.script.yieldMs = [](size_t k) { return qint64(k * 7 % 10); };
            add("time-outs 100 ms to 10 s, all answering before, yields before each verdict", y, 10000, 0);
            // In a steady network they take 30 ms in one turn of seven: a turn whose outcome went
            // stale meanwhile judges again; a short time-out missed would make the next longer
            // one miss too, up to the longest.
            y.before = {};
            y.script.answerMs = [](size_t) { return qint64(0); };
            y.script.yieldMs = [](size_t k) { return qint64(k % 7 == 3 ? 30 : 0); };
            add("time-outs 100 ms to 10 s, yields of 30 ms before one verdict in seven", y, 10000, 0);
            r.before = {};
            r.script.answerMs = [](size_t) { return qint64(0); };
            r.script.net = EveryThirdSilent;
            r.script.workMs = [](size_t k) { return qint64(k >= 100 && k < 120 ? 201 : 1); };
            // As last round: each turn of 300 ms or less right after a slow one waits for an echo
            // sent as that one ends (one sent before would be stale by then), and the turns behind
            // are foreseen after that wait, so the 10 s ones far behind are kept fresh in time.
            add("time-outs 100 ms to 10 s, 20 turns 200 ms slower", r, 10000, 0);
            r.script.workMs = [](size_t) { return qint64(1); };
            r.script.net = [](size_t j) { return (j + 1) % 6 >= 4 ? Net::Silent : Net::Answers; };
            r.script.answerMs = SomeSlow;
            add("time-outs 100 ms to 10 s, replies after up to 50 ms", r, 10000, 0);
        }
        {
            Row r;
            r.script.net = EveryThirdSilent;
            r.script.offAtStart = {150, 151};
            // Switched on, edited to 5 s (three in a row), deleted, and switched off.
            r.script.edits = {{20, 150, 1000}, {30, 151, 1000}, {40, 200, 5000}, {40, 201, 5000}, {40, 202, 5000},
                              {50, 250, 0}, {60, 260, 0}};
            add("computers switched on, edited and deleted mid-round", r, 1000, 5000);
        }
        {
            // A dialog up as the round begins, before a computer with a long time-out: the computers
            // behind it, with short ones, get nothing that would be stale by their turns.
            Row r;
            r.script.n = 30;
            r.script.waitMs = [](size_t j) { return j % 3 == 0 ? qint64(10000) : 50; };
            r.script.net = [](size_t j) { return j % 3 == 2 ? Net::Silent : Net::Answers; };
            r.script.workMs = [](size_t) { return qint64(2); };
            r.script.stallMs = [](size_t k) { return k == 0 ? qint64(2000) : 0; };
            add("a 2 s stall before a 10 s computer's turn, 50 ms ones behind", r, 10000, 10000);
        }
        for (const size_t n : {2000, 5000, 20000}) {
            Row r;
            r.script.n = n;
            r.script.net = [](size_t j) { return j % 5 == 4 ? Net::Silent : Net::Answers; };
            r.script.workMs = [](size_t) { return qint64(0); };
            r.mostEchoes = 1.2;
            // The line is the limit: topped up a few milliseconds ahead, it wakes the window once
            // for several echoes, not for each.
            r.mostLooks = 0.5;
            add(qPrintable(QStringLiteral("%1 computers, every fifth silent").arg(n)), r, 1000, 0);
        }
    }
    // Monitors drawn at random, round after round on one pace: every verdict is what the network
    // said to the computer's own echo, no older than its bound; the line is never asked for more
    // than it can send before the turns that need them; the plan settles. Beside that, each round
    // against its budget: its floor (FloorMs) and one longest time-out for each thing the script
    // allows one for (Drawn::changes), and 10 %; 3 echoes a computer and one more a stall, 1.2 in
    // a round that goes as the last. No round goes far beyond it, and few beyond it at all.
    void randomRounds() {
        const quint64 first = qEnvironmentVariableIsSet("ROUNDSIM_SEED") ? qEnvironmentVariable("ROUNDSIM_SEED").toULongLong() : 1;
        const int monitors = qEnvironmentVariableIsSet("ROUNDSIM_MONITORS") ? qEnvironmentVariableIntValue("ROUNDSIM_MONITORS") : 400;
        const bool bounds = qEnvironmentVariableIsSet("ROUNDSIM_REPORT");
        int rounds = 0;
        int slow = 0;
        int costly = 0;
        double worst = 0;
        double worstEchoes = 0;
        for (quint64 seed = first; seed < first + quint64(monitors); ++seed) {
            const std::vector<Drawn> drawn = DrawMonitor(seed);
            TurnPace pace;
            std::vector<bool> answeredLast(drawn.front().script.n, true);
            for (size_t r = 0; r < drawn.size(); ++r) {
                const Script& script = drawn[r].script;
                const Figures f = Round(script, pace, answeredLast).Play();
                ++rounds;
                const qint64 longest = LongestMs(script);
                const double bound = 1.1 * double(FloorMs(script) + longest * drawn[r].changes);
                const double mostEchoes = drawn[r].steady ? 1.2 : 3 + drawn[r].stalls;
                const QString where = QStringLiteral("monitor seed %1 (replay: ROUNDSIM_SEED=%1 ROUNDSIM_MONITORS=1), round %2 of %3, "
                                                     "%4 computers: round %5 ms, bound %6 ms, %7 echoes a computer (at most %8), %9 in line, "
                                                     "waited %10 ms for echoes of their own, %11 ms for echoes sent before")
                                          .arg(seed).arg(r + 1).arg(drawn.size()).arg(script.n).arg(f.roundNs / kMs).arg(qint64(bound))
                                          .arg(f.echoesPerComputer).arg(mostEchoes).arg(f.mostInLine)
                                          .arg(f.ownWaitNs / kMs).arg(f.earlyWaitNs / kMs);
                for (const QString& fault : f.faults.mid(0, 5)) qWarning("%s", qPrintable(fault));
                QVERIFY2(f.faults.isEmpty(), qPrintable(where));
                QVERIFY2(f.sentWhileHeld == 0, qPrintable(where + QStringLiteral(": %1 echoes sent while a stall held it").arg(f.sentWhileHeld)));
                QVERIFY2(LooksWithinReason(f), qPrintable(where + QStringLiteral(": %1 looks").arg(f.looks)));
                QVERIFY2(QueriesWithinReason(f, longest), qPrintable(where + QStringLiteral(": %1 queries in %2 looks").arg(f.queries).arg(f.plans)));
                QVERIFY2(qint64(f.mostInLine) <= longest + AllowanceNs(longest * kMs) / kMs, qPrintable(where));
                worst = std::max(worst, double(f.roundNs / kMs) / bound);
                worstEchoes = std::max(worstEchoes, f.echoesPerComputer / mostEchoes);
                // No round far beyond its budget: 30 % over its time, twice its echoes.
                QVERIFY2(double(f.roundNs / kMs) <= 1.3 * bound, qPrintable(where));
                QVERIFY2(f.echoesPerComputer <= 2 * mostEchoes, qPrintable(where));
                if (double(f.roundNs / kMs) > bound) {
                    ++slow;
                    if (bounds) qInfo("over time: %s", qPrintable(where));
                }
                if (f.echoesPerComputer > mostEchoes) {
                    ++costly;
                    if (bounds) qInfo("over echoes: %s", qPrintable(where));
                }
            }
        }
        // Few rounds beyond their budgets at all: one in a hundred over its time, one in twenty
        // over its echoes (first rounds and rounds in a changing network). ROUNDSIM_REPORT=1 names
        // each round that misses one.
        const QString summary = QStringLiteral("%1 rounds of %2 monitors: %3 over their time budget, %4 over their echo budget; "
                                               "the worst %5 of its time, %6 of its echoes")
                                    .arg(rounds).arg(monitors).arg(slow).arg(costly).arg(worst, 0, 'f', 2).arg(worstEchoes, 0, 'f', 2);
        qInfo("%s", qPrintable(summary));
        if (monitors < 100) return;  // a replay of a few monitors says nothing of the share
        QVERIFY2(slow * 100 <= rounds, qPrintable(summary));
        QVERIFY2(costly * 20 <= rounds, qPrintable(summary));
    }

    void contract() {
        QFETCH(Row, row);
        TurnPace pace;
        std::vector<bool> answeredLast(row.script.n, true);
        Figures f;
        if (!row.first) {
            Script before = row.script;
            if (row.before) before.net = row.before;
            if (row.workBefore) before.workMs = row.workBefore;
            if (row.alarmBefore >= 0) before.alarmMs = row.alarmBefore;
            Round(before, pace, answeredLast).Play();
        }
        f = Round(row.script, pace, answeredLast).Play();
        for (const QString& fault : f.faults.mid(0, 10)) qWarning("%s", qPrintable(fault));
        QVERIFY2(f.faults.isEmpty(), qPrintable(QString::number(f.faults.size()) + " faults"));
        QVERIFY2(f.sentWhileHeld == 0, qPrintable(QStringLiteral("%1 echoes sent while a stall held the round").arg(f.sentWhileHeld)));
        QVERIFY2(LooksWithinReason(f), qPrintable(QStringLiteral("%1 looks").arg(f.looks)));
        QVERIFY2(row.mostLooks < 0 || double(f.looks) <= row.mostLooks * double(f.echoes), qPrintable(QStringLiteral("%1 looks for %2 echoes").arg(f.looks).arg(f.echoes)));
        QVERIFY2(QueriesWithinReason(f, LongestMs(row.script)), qPrintable(QStringLiteral("%1 queries in %2 looks").arg(f.queries).arg(f.plans)));
        const double bound = row.margin * double(row.floorMs + row.changesMs);
        const QString figures = QStringLiteral("round %1 ms, floor %2 ms, bound %3 ms, %4 echoes a computer, %5 in line, %6 looks, %7 queries, "
                                               "waited %8 ms for echoes of their own, %9 ms for echoes sent before")
                                    .arg(f.roundNs / kMs).arg(row.floorMs).arg(bound).arg(f.echoesPerComputer).arg(f.mostInLine).arg(f.looks).arg(f.queries)
                                    .arg(f.ownWaitNs / kMs).arg(f.earlyWaitNs / kMs);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(double(f.roundNs / kMs) <= bound, qPrintable(figures));
        // A round that goes as the last did (its network, work and alarms, nothing held or
        // edited) spends at most 1.2 echoes a computer.
        qint64 held = 0;
        for (size_t k = 0; k < row.script.n; ++k) held += row.script.stallMs(k);
        const bool steady = !row.first && !row.before && !row.workBefore && row.alarmBefore < 0 && held == 0 && row.script.edits.empty()
                            && row.script.offAtStart.empty() && !row.script.netAfter;
        QVERIFY2(f.echoesPerComputer <= (steady ? std::min(row.mostEchoes, 1.2) : row.mostEchoes), qPrintable(figures));
        // The line holds no more than it can send before the turns that need them: at most
        // the longest time-out and its allowance of echoes, at one a millisecond.
        const qint64 longest = LongestMs(row.script) * kMs;
        QVERIFY2(qint64(f.mostInLine) * kMs <= longest + AllowanceNs(longest), qPrintable(figures));
    }

    // Rounds alike one after another take alike times: what the plan carries from one round to
    // the next must not decide a round's time. 2,000 computers, time-outs 200 ms, 500 ms and 2 s
    // in turn, every fourth silent; after a first round, three rounds within 10 % of each other,
    // each, as the last went, within its floor and 10 % (4.4 s where no turn works: the line's 2 s
    // and the longest time-out, 2 s, are the floor). The line is the limit there: a plan that
    // foresaw each echo leaving when wanted would see the turns come later than foreseen, and the
    // 2 s computers whose echoes went first wait a time-out each.
    void identicalRounds_data() {
        QTest::addColumn<int>("workMs");  // each turn's work at most, drawn per turn (the same each round)
        QTest::newRow("no work") << 0;
        QTest::newRow("0-3 ms of work a turn") << 3;
    }
    void identicalRounds() {
        QFETCH(int, workMs);
        Script script;
        script.n = 2000;
        script.waitMs = [](size_t j) {
            constexpr std::array<qint64, 3> kTimeOuts {200, 500, 2000};
            return kTimeOuts[j % 3];
        };
        script.net = [](size_t j) { return j % 4 == 3 ? Net::Silent : Net::Answers; };
        auto work = std::make_shared<std::vector<qint64>>(script.n);
        std::mt19937_64 rng(7);
        for (qint64& w : *work) w = std::uniform_int_distribution<qint64>(0, workMs)(rng);
        script.workMs = [work](size_t k) { return (*work)[k]; };
        TurnPace pace;
        std::vector<bool> answeredLast(script.n, true);
        Round(script, pace, answeredLast).Play();
        QList<qint64> times;
        for (int round = 0; round < 3; ++round) {
            const Figures f = Round(script, pace, answeredLast).Play();
            QVERIFY2(f.faults.isEmpty(), qPrintable(f.faults.mid(0, 3).join("; ")));
            times << f.roundNs / kMs;
            qInfo("%lld ms, %.3f echoes a computer, %zu looks for %zu echoes", f.roundNs / kMs, f.echoesPerComputer, f.looks, f.echoes);
        }
        const qint64 floor = FloorMs(script);
        const QString figures = QStringLiteral("rounds of %1, %2 and %3 ms, floor %4 ms").arg(times[0]).arg(times[1]).arg(times[2]).arg(floor);
        qInfo("%s", qPrintable(figures));
        const auto [least, most] = std::minmax_element(times.begin(), times.end());
        QVERIFY2(double(*most) <= 1.1 * double(floor), qPrintable(figures));
        QVERIFY2(double(*most) <= 1.1 * double(*least), qPrintable(figures));
    }

    // A stretch of 60 turns 30 ms slower that moves 60 places down the list every round (the
    // bench's case moving). Each round meets a speed-up where last round's stretch was, a
    // slowdown nobody foresaw where this one begins, and a speed-up where it ends: each round
    // within its floor, one time-out for each, and 10 %.
    void movingStretch() {
        Script script;
        script.net = EveryThirdSilent;
        script.answerMs = SomeSlow;
        TurnPace pace;
        std::vector<bool> answeredLast(script.n, true);
        for (size_t round = 0; round < 9; ++round) {
            const size_t from = round * 60 % script.n;
            script.workMs = [from](size_t k) { return qint64(1) + ((k + 300 - from) % 300 < 60 ? 30 : 0); };
            const Figures f = Round(script, pace, answeredLast).Play();
            const qint64 floor = std::max(FloorMs(script) - qint64(script.n), qint64(script.n) + LongestMs(script));
            qInfo("round %zu: %lld ms, floor %lld ms, %.2f echoes a computer", round, f.roundNs / kMs, floor, f.echoesPerComputer);
            QVERIFY2(f.faults.isEmpty(), qPrintable(f.faults.mid(0, 3).join("; ")));
            if (round > 0) QVERIFY(double(f.roundNs / kMs) <= 1.1 * double(floor + 3 * LongestMs(script)));
        }
    }

    // A turn is foreseen at its own work as it came last round while the turns of its kind go as
    // they did then, else at the mean of its kind: after a reply, or after a failure (the alarm's
    // work, learned apart). A mean follows a turn by a quarter; two turns of a kind in a row quicker than half
    // their mean speed up both at once.
    void pace_data() {
        QTest::addColumn<QList<qint64>>("workMs");        // turn after turn
        QTest::addColumn<int>("perRound");                // turns a round (0: all one round)
        QTest::addColumn<QList<int>>("afterFailure");     // the turns whose turn before failed
        QTest::addColumn<int>("far");                     // a turn ahead
        QTest::addColumn<bool>("farAfterFailure");        // whether the one before it will fail
        QTest::addColumn<QList<qint64>>("farMs");         // its work foreseen, lowest and highest
        const auto times = [](QList<qint64> some, int n) {
            QList<qint64> all;
            for (int i = 0; i < n; ++i) all += some;
            return all;
        };
        QTest::newRow("a slow turn as it came last") << times({1, 1, 30, 1, 1}, 2) << 5 << QList<int>{} << 2 << false << QList<qint64>{30, 30};
        QTest::newRow("a quick turn as it came last") << times({1, 30, 1, 30, 1}, 2) << 5 << QList<int>{} << 2 << false << QList<qint64>{1, 1};
        QTest::newRow("not as last round: the mean") << QList<qint64>{1, 1, 30, 1, 1, 1, 1, 1, 1, 30} << 5 << QList<int>{} << 2 << false
                                                     << QList<qint64>{5, 12};
        QTest::newRow("slower, followed by a quarter") << times({1}, 10) + QList<qint64>{41} << 0 << QList<int>{} << 100 << false
                                                       << QList<qint64>{10, 12};
        QTest::newRow("one quicker turn, followed by a quarter") << times({41}, 10) + QList<qint64>{1} << 0 << QList<int>{} << 100
                                                                 << false << QList<qint64>{30, 32};
        QTest::newRow("two quicker turns, followed at once") << times({41}, 10) + QList<qint64>{1, 3} << 0 << QList<int>{} << 100
                                                             << false << QList<qint64>{3, 3};
        QTest::newRow("two turns at two fifths, followed at once") << times({41}, 10) + QList<qint64>{16, 16} << 0 << QList<int>{} << 100
                                                                   << false << QList<qint64>{16, 16};
        QTest::newRow("two turns at three fifths, followed by a quarter") << times({41}, 10) + QList<qint64>{25, 25} << 0 << QList<int>{}
                                                                          << 100 << false << QList<qint64>{33, 35};
        // Turns after failures (odd) carry 20 ms of alarm work; two quick turns of either kind
        // speed up both, even with a turn of the other kind between them.
        QList<int> odd;
        for (int i = 1; i < 24; i += 2) odd << i;
        QTest::newRow("a speed-up, after a reply") << times({41, 61}, 10) + QList<qint64>{1, 2, 1, 2} << 0 << odd << 100 << false
                                                   << QList<qint64>{0, 2};
        QTest::newRow("a speed-up, after a failure") << times({41, 61}, 10) + QList<qint64>{1, 2, 1, 2} << 0 << odd << 100 << true
                                                     << QList<qint64>{1, 3};
        QTest::newRow("one quick turn of each kind is no speed-up") << times({41, 61}, 10) + QList<qint64>{1, 2} << 0 << odd << 100
                                                                   << false << QList<qint64>{30, 32};
        const QList<qint64> alarm{1, 1, 1, 1, 1, 1, 31, 1, 1, 1, 1, 1, 1, 1, 31};
        QTest::newRow("alarm work, after a reply") << alarm << 0 << QList<int>{6, 14} << 100 << false << QList<qint64>{1, 1};
        QTest::newRow("alarm work, after a failure") << alarm << 0 << QList<int>{6, 14} << 100 << true << QList<qint64>{31, 31};
        QTest::newRow("no failure seen yet") << times({4}, 5) << 0 << QList<int>{} << 100 << true << QList<qint64>{4, 4};
        // Alarm work begins in the second round: the turns after replies still go as last round,
        // those after failures are foreseen at their mean, not at last round's work.
        const QList<qint64> begins{1, 1, 1, 1, 1, 1, 1, 31, 1, 1};
        QTest::newRow("alarm work begins, after a reply") << begins << 5 << QList<int>{2, 7} << 3 << false << QList<qint64>{1, 1};
        QTest::newRow("alarm work begins, after a failure") << begins << 5 << QList<int>{2, 7} << 3 << true << QList<qint64>{8, 9};
        // A round whose first turn comes as last round is followed by both kinds, though the other
        // kind's last turn, at the end of the round before, had not come as the round before that.
        QTest::newRow("a round's first turn as last round") << QList<qint64>{5, 20, 5, 20, 5, 20, 5, 40, 5} << 4 << QList<int>{1, 3, 5, 7}
                                                            << 3 << true << QList<qint64>{40, 40};
    }
    void pace() {
        QFETCH(QList<qint64>, workMs);
        QFETCH(int, perRound);
        QFETCH(QList<int>, afterFailure);
        QFETCH(int, far);
        QFETCH(bool, farAfterFailure);
        QFETCH(QList<qint64>, farMs);
        TurnPace pace;
        for (size_t i = 0; i < size_t(workMs.size()); ++i) {
            const size_t k = perRound > 0 ? i % size_t(perRound) : i;
            pace.Add(workMs[qsizetype(i)] * kMs, k, k, afterFailure.contains(int(i)));
        }
        const qint64 farNs = pace.WorkNs(size_t(far), farAfterFailure);
        QVERIFY2(farNs >= farMs[0] * kMs && farNs <= farMs[1] * kMs, qPrintable(QStringLiteral("%1 ms").arg(double(farNs) / kMs)));
    }
};

QTEST_GUILESS_MAIN(RoundSimTest)
#include "tst_roundsim.moc"
