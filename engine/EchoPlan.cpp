#include "engine/EchoPlan.h"

#include <cstdlib>
#include <utility>

namespace checkround {

// Rule 1: a turn is foreseen at its own work last round while the turns of its kind go as they did
// then, else at the mean of its kind: after a reply, or after a failure (the alarm's work on top).
void TurnPace::Add(qint64 workNs, size_t from, size_t to, bool failed) {
    const double w = double(std::max<qint64>(workNs, 0));
    if (to >= last_.size()) last_.resize(to + 1, -1);
    const qint64 was = last_[to];
    follows_[failed] = was >= 0 && std::abs(qint64(w) - was) <= std::max(kMs, was / 4);
    // A round's first turn says for both kinds whether it goes as the last; then each kind's own turns.
    if (to <= std::exchange(lastTo_, to)) follows_[!failed] = follows_[failed];
    std::fill(last_.begin() + qsizetype(from), last_.begin() + qsizetype(to) + 1, qint64(w));
    double& mean = mean_[failed];
    if (!known_[failed]) mean = w;
    known_[failed] = true;
    // Two turns of a kind in a row quicker than half their mean are a speed-up, followed at once by
    // both means: a forecast too late costs waits, one too early only echoes. Else a mean follows by a quarter.
    const double ratio = mean > 0 ? w / mean : 1;
    if (ratio < 0.5 && quickRatio_[failed] < 0.5) {
        const double by = std::max(ratio, quickRatio_[failed]);
        for (double& either : mean_) either *= by;
    } else {
        mean += (w - mean) / 4;
    }
    quickRatio_[failed] = ratio;
}

qint64 TurnPace::WorkNs(size_t k, bool failed) const {
    if (follows_[failed] && k < last_.size() && last_[k] >= 0) return last_[k];
    if (known_[failed]) return qint64(mean_[failed]);
    return known_[!failed] ? qint64(mean_[!failed]) : 0;
}

EchoPlan::EchoPlan(TurnPace& pace, size_t n, Adapter& adapter) : pace_(pace), adapter_(adapter), slots_(n) {
    for (size_t j = 0; j < n; ++j) slots_[j].answers = slots_[j].guessed = adapter.RepliedLast(j);
    pace_.Begin();
}

EchoPlan::Echo* EchoPlan::Find(size_t j, Id id) {
    if (j >= slots_.size()) return nullptr;
    std::vector<Echo>& echoes = slots_[j].echoes;
    // One can leave, or fail, inside the call that puts it in line: it is the one unnamed.
    auto it = std::find_if(echoes.begin(), echoes.end(), [id](const Echo& e) { return e.id == id; });
    if (it == echoes.end()) it = std::find_if(echoes.begin(), echoes.end(), [](const Echo& e) { return e.id == 0; });
    return it == echoes.end() ? nullptr : &*it;
}

void EchoPlan::Left(size_t j, Id id, qint64 atNs) {
    Echo* e = Find(j, id);
    if (!e || e->leftNs >= 0) return;
    --inLine_;
    e->leftNs = atNs;
    lastLeftNs_ = std::max(lastLeftNs_, atNs);
}

void EchoPlan::Came(size_t j, Id id, qint64 atNs, Said said) {
    Left(j, id, atNs);  // a refusal never left
    Echo* e = Find(j, id);
    if (!e) return;
    e->cameNs = atNs;
    e->said = said;
    slots_[j].answers = said == Said::Reply;
}

void EchoPlan::Refresh(size_t j) {
    // Its time-out as it stands; what went to it before an edit is void.
    if (!adapter_.Current(j, slots_[j].timeoutNs)) Drop(slots_[j]);
    longestNs_ = std::max(longestNs_, slots_[j].timeoutNs);
}

void EchoPlan::Drop(Slot& s) {
    for (const Echo& e : s.echoes) {
        if (e.id != 0) adapter_.Forget(e.id);
        if (e.leftNs < 0) --inLine_;
    }
    s.echoes.clear();
}

EchoPlan::Id EchoPlan::Queue(size_t j, qint64 nowNs) {
    slots_[j].echoes.push_back({0, -1, LeavesNs(nowNs)});
    ++inLine_;
    const Id id = adapter_.Send(j);
    if (Echo* e = Find(j, 0)) e->id = id;
    return id;
}

EchoPlan::Span EchoPlan::SpanOf(const Slot& s, const Echo& e, qint64 nowNs) const {
    const qint64 stale = s.timeoutNs + AllowanceNs(s.timeoutNs);
    // A reply or error is as old as its arrival, a time-out or echo as its leaving.
    if (e.cameNs >= 0) {
        const qint64 base = e.Answered() ? e.cameNs : e.leftNs;
        return {e.cameNs, base + stale, e.said == Said::Reply};
    }
    const qint64 left = e.leftNs >= 0 ? e.leftNs : std::max(e.lineNs, nowNs);
    // Rule 4: a reply is counted on from one that replied last while its echo is young, until an outage.
    const bool reply = s.answers && !outage_ && (e.leftNs < 0 || nowNs - e.leftNs < AwaitNs(s));
    return {reply ? left : left + s.timeoutNs, left + stale, reply};
}

void EchoPlan::Plan(qint64 nowNs) {
    next_ = kNever;
    if (startNs_ < 0) startNs_ = nowNs;
    const bool begun = underway_ || takenNs_ < 0;  // the next turn is the one under way, or the first
    size_t j = begun ? turn_ : turn_ + 1;
    if (j >= slots_.size()) return;
    // Rule 4: the turn under way still awaiting a reply counted on after its echo's time shows an outage.
    const Slot& under = slots_[turn_];
    for (const Echo& e : under.echoes) outage_ = outage_ || (underway_ && under.answers && e.cameNs < 0 && e.leftNs >= 0 && nowNs - e.leftNs >= AwaitNs(under));
    Refresh(j);
    Guess guess {failed_, failed_};
    const qint64 work = pace_.WorkNs(j, failed_);
    // Rule 7: overdue beyond its allowance, the next turn is held (a dialog, a long check): what
    // went now could be stale by the time it comes. The first is due a pace after the first look.
    const qint64 since = takenNs_ >= 0 ? takenNs_ : startNs_;
    overdueNs_ = underway_ ? 0 : std::max<qint64>(nowNs - since - work, 0);
    if (overdueNs_ > AllowanceNs(slots_[j].timeoutNs)) return;
    qint64 prev = begun ? nowNs : std::max(takenNs_ + work, nowNs);
    // Rule 6: between turns the window works and looks at nothing: what falls due before the next turn goes now.
    dueByNs_ = underway_ ? nowNs : prev;
    const qint64 farthest = longestNs_ + AllowanceNs(longestNs_);
    steps_.Reset(LeavesNs(nowNs), 2 * farthest, kLineStepNs);
    // Rule 7: after a stall only the next turn is planned until one comes unheld (a held round is often held again).
    const size_t most = afterStall_ ? (underway_ ? 2 : 1) : slots_.size();
    const double missShare = double(missed_) / double(std::max(guessed_, 1));
    lineFull_ = false;
    for (size_t planned = 0; j < slots_.size() && planned < most && !lineFull_; ++j) {
        if (prev - nowNs > farthest) {
            next_ = std::min(next_, prev - farthest);
            break;
        }
        Refresh(j);
        if (slots_[j].timeoutNs <= 0) continue;
        const bool first = planned++ == 0;
        // Rule 4: after a turn that may fail or not, the alarm's work as often as this round's guesses failed.
        const qint64 alarm = pace_.WorkNs(j, true) - pace_.WorkNs(j, false);
        const double share = guess.fails ? 1 : guess.mayFail ? missShare : 0;
        const qint64 work = first ? 0 : pace_.WorkNs(j, false) + qint64(share * double(alarm));
        prev = PlanTurn(j, prev + work, nowNs, guess);
    }
    // A look asked for within a line step would come again at once, and again: a step later is soon enough.
    if (next_ != kNever) next_ = std::max(next_, nowNs + kLineStepNs);
}

qint64 EchoPlan::PlanTurn(size_t j, qint64 turnNs, qint64 nowNs, Guess& guess) {
    Slot& s = slots_[j];
    const qint64 allowance = AllowanceNs(s.timeoutNs);
    // Rule 3: the turn may come this late; a round going as the last keeps no margin for lateness it has not seen.
    const double share = pace_.Follows() ? laterShare_ : std::max(laterShare_, kLaterShare);
    const qint64 latest = turnNs + qint64(double(turnNs - nowNs) * share) + allowance / 4;
    qint64 ready = kNever, stands = -1;  // the first outcome fresh at the turn or after; until when the last stands
    qint64 timesOut = -1;  // the time-out the turn may wait for, its reply overdue
    // Rule 4: the soonest counts on a reply from one that replied last, which may fail once an outage shows.
    guess = {!s.answers, !(s.answers && !outage_)};
    for (const Echo& e : s.echoes) {
        const Span span = SpanOf(s, e, nowNs);
        const bool awaited = e.cameNs < 0 && span.reply;
        // Counted on to reply: look again when that guess runs out.
        if (awaited && e.leftNs >= 0) next_ = std::min(next_, e.leftNs + AwaitNs(s));
        const qint64 from = std::max(turnNs, span.from);
        if (from > span.until) continue;
        stands = std::max(stands, span.until);
        if (from >= ready) continue;
        ready = from;
        guess = {e.cameNs >= 0 ? !span.reply : !s.answers, !span.reply};
        const bool overdue = awaited && j == turn_ && underway_ && e.leftNs >= 0 && e.leftNs < nowNs - kMs;
        timesOut = overdue ? e.leftNs + s.timeoutNs : -1;
    }
    // Where the turn under way waits for a reply that has not come within a millisecond (on an
    // office network one comes sooner), its time-out is the likelier; the reply, if it comes after
    // all, makes the turns after it come sooner, and they wait at most for their first echoes.
    ready = std::max(ready, timesOut);
    // Rule 3: wanted at the turn where nothing is there, else an eighth of the allowance before what stands goes stale.
    const bool there = ready <= turnNs;
    const bool keep = there && stands - allowance / 8 <= latest;
    if (there && !keep) return ready;
    const qint64 target = keep ? stands - allowance / 8 : turnNs;
    // Rule 2: a first echo's time-out falls at the turn. Rule 4: one keeping a reply fresh goes when wanted.
    const qint64 lead = keep && s.answers && !outage_ ? 0 : s.timeoutNs;
    // Rule 7: with the next turn overdue beyond this one's allowance, an echo now could be stale by its turn.
    if (overdueNs_ > allowance) return std::min(ready, target);
    const qint64 late = LeavesNs(nowNs) - nowNs;
    // Rule 5: an echo the line cannot send when wanted leaves later, and its turn is foreseen that much later.
    if (target - lead > dueByNs_ + late) {
        const qint64 leaves = steps_.Take(target - lead);
        next_ = std::min(next_, leaves - late);
        return std::min(ready, std::max(target, leaves + lead));
    }
    // Rule 6: one due before the next turn but stale by its own if sent now goes then; its turn waits for it.
    if (!there && nowNs + late + s.timeoutNs + allowance < turnNs) return std::max(turnNs, dueByNs_ + late + s.timeoutNs);
    // One sent now comes no sooner than one on its way, nor leaves before one in line.
    const bool inLine = std::any_of(s.echoes.begin(), s.echoes.end(), [](const Echo& e) { return e.leftNs < 0; });
    const qint64 comes = std::max(turnNs, nowNs + late + lead);
    if (inLine || (!there && comes >= ready)) return std::min(ready, comes);
    // Rule 5: the line holds only what leaves before the next look (or the next turn, while the
    // window works and looks at nothing), so each look gives it the nearest turns' echoes first.
    // Full, it is looked at again once half of it has gone, and the turns beyond wait for that look.
    if (late > std::max(kLineAheadNs, dueByNs_ - nowNs)) {
        next_ = std::min(next_, nowNs + late - kLineAheadNs / 2);
        lineFull_ = true;
        return std::min(ready, comes);
    }
    if (!there) {
        s.foreseenNs = turnNs;
        s.foreseenAtNs = nowNs;
    }
    Queue(j, nowNs);
    const Span span = SpanOf(s, s.echoes.back(), nowNs);
    const qint64 from = std::max(turnNs, span.from);
    if (from < ready) {
        ready = from;
        guess = {!s.answers, !span.reply};
    }
    return ready;
}

void EchoPlan::Arrive(size_t k, qint64 nowNs, qint64 heldNs) {
    if (k >= slots_.size()) return;
    // Held so long, the round stalled (a dialog); less, it waited as turns do (a port, a mail server).
    afterStall_ = heldNs > 0 && heldNs >= AllowanceNs(slots_[k].timeoutNs);
    // Rule 3: how much later than foreseen turns come, of how far ahead: followed at once where later.
    const Slot& s = slots_[k];
    const qint64 ahead = s.foreseenNs - s.foreseenAtNs;
    const double later = double(nowNs - s.foreseenNs) / double(std::max<qint64>(ahead, 1));
    if (!afterStall_ && s.foreseenNs >= 0 && ahead >= AllowanceNs(s.timeoutNs)) laterShare_ = std::clamp(std::max(later, laterShare_ + (later - laterShare_) / 8), 0.0, 0.5);
    if (takenNs_ >= 0 && k > turn_) {
        const auto turns = std::max<qint64>(std::count_if(&slots_[turn_ + 1], &slots_[k] + 1, [](const Slot& s) { return s.timeoutNs > 0; }), 1);
        const qint64 stalled = heldNs >= AllowanceNs(0) ? heldNs : 0;
        pace_.Add((nowNs - takenNs_ - stalled) / turns, turn_ + 1, k, failed_);
    }
    // The turns before it are over: what they left is of no use now.
    for (size_t j = turn_; j < k; ++j) Drop(slots_[j]);
    turn_ = k;
    underway_ = true;
}

EchoPlan::Step EchoPlan::Take(size_t k, qint64 nowNs) {
    Refresh(k);
    Slot& s = slots_[k];
    const qint64 timeout = s.timeoutNs = std::max(s.timeoutNs, kMs);
    const qint64 stale = timeout + AllowanceNs(timeout);
    // Of the fresh outcomes come, the freshest answer or error (it says more), else time-out.
    const Echo* best = nullptr;
    qint64 bestUntil = 0;
    for (const Echo& e : s.echoes) {
        const qint64 until = (e.Answered() ? e.cameNs : e.leftNs) + stale;
        const bool come = e.cameNs >= 0 || (e.leftNs >= 0 && e.leftNs + timeout <= nowNs);  // or timed out
        if (!come || until < nowNs) continue;
        if (best && std::pair(e.Answered(), until) <= std::pair(best->Answered(), bestUntil)) continue;
        best = &e;
        bestUntil = until;
    }
    if (best) return {best->id, 0, bestUntil, 0};
    // Else the echo on its way whose outcome comes first, or the one in line; else one now.
    const Echo* coming = nullptr;
    for (const Echo& e : s.echoes) {
        const bool onItsWay = e.cameNs < 0 && (e.leftNs < 0 || e.leftNs + timeout > nowNs);
        const bool sooner = !coming || (e.leftNs >= 0 && (coming->leftNs < 0 || e.leftNs < coming->leftNs));
        if (onItsWay && sooner) coming = &e;
    }
    if (!coming) coming = Find(k, Queue(k, nowNs));
    const bool inLine = coming->leftNs < 0;
    return {0, inLine ? coming->id : 0, 0, (inLine ? nowNs : coming->leftNs) + timeout};
}

void EchoPlan::Taken(size_t k, Id id, qint64 nowNs) {
    const Echo* taken = Find(k, id);
    failed_ = !taken || taken->said != Said::Reply;
    guessed_ += slots_[k].guessed ? 1 : 0;
    missed_ += slots_[k].guessed && failed_ ? 1 : 0;
    // Rule 8: the others stay until the next turn, in case its verdict comes too late for this one.
    if (taken) slots_[k].echoes.erase(slots_[k].echoes.begin() + (taken - slots_[k].echoes.data()));
    turn_ = k;
    underway_ = false;
    takenNs_ = nowNs;
}

}  // namespace checkround
