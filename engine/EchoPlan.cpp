#include "engine/EchoPlan.h"

#include <algorithm>
#include <utility>

namespace checkround {

void TurnPace::Add(qint64 workNs, size_t from, size_t to, bool failed) {
    const double w = double(std::max<qint64>(workNs, 0));
    if (to >= work_.size()) work_.resize(to + 1);
    const bool own = Seen(to) && work_[to].failed == failed, firstAlarm = failed && !known_[true];
    const double foreseen = Seen(to) ? double(Foreseen(to, failed)) : fast_;
    std::fill(work_.begin() + qsizetype(from), work_.begin() + qsizetype(to) + 1, Work {qint64(w), failed});
    mean_[failed] = std::exchange(known_[failed], true) ? mean_[failed] + (w - mean_[failed]) / 8 : w;
    // Two in a row are a slowdown, one may be a hiccup, or the first alarm's work; one as foreseen ends it.
    const bool slower = w > 1.5 * foreseen + double(kMs);
    const bool wasSlower = std::exchange(slow_, slower ? slow_ + 1 : 0) > 0;
    surprised_[failed] = slower ? slow_ >= (own || firstAlarm ? 2 : 1) || surprised_[failed] : surprised_[failed] && !own;
    if (!std::exchange(paced_, true)) {
        pace_ = w;
        fast_ = w;
    } else if (w > 1.5 * pace_ + double(kMs) && last_ >= pace_ / 1.5) {  // slower: at once
        fast_ = std::exchange(pace_, w);
    } else if (w < pace_ / 1.5 && last_ < pace_ / 1.5) {  // faster: twice so; after a lasting slowdown for all turns
        pace_ = std::max(w, last_);
        fast_ = pace_;
        surprised_ = {};
        if (run_ > 3) mean_ = {pace_, pace_};
    } else {
        pace_ += (w - pace_) / 8;
    }
    // A quick turn among slow ones does not end their run.
    if (slower) ++run_;
    else if (!wasSlower) run_ = 0;
    last_ = w;
}

EchoPlan::EchoPlan(TurnPace& pace, size_t n, Adapter& adapter)
    : pace_(pace), adapter_(adapter), slots_(n), trusted_(pace.Steady()), blind_(!pace.Paced()) {
    for (size_t j = 0; j < n; ++j) slots_[j].quick = adapter.RepliedLast(j);
}

EchoPlan::Echo* EchoPlan::Find(size_t j, Id id) {
    if (j >= slots_.size()) return nullptr;
    // One can leave, or fail, inside the call that puts it in line: it is the one unnamed.
    for (Id want : {id, Id(0)})
        for (Echo& e : slots_[j].echoes)
            if (e.id == want) return &e;
    return nullptr;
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
    if (slots_[j].quick && said != Said::Reply) pace_.Changed();
    e->cameNs = atNs;
    e->said = said;
    slots_[j].quick = said == Said::Reply;
    if (said == Said::Reply) replyNs_ = std::max(atNs - e->leftNs, replyNs_ - replyNs_ / 16);
}

void EchoPlan::Drop(Slot& s, Id keep) {
    for (const Echo& e : s.echoes) {
        if (e.id != keep && e.id != 0) adapter_.Forget(e.id);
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
    const qint64 wait = s.waitNs, stale = wait + AllowanceNs(wait);
    // A reply or error is as old as its arrival, a time-out or echo as its leaving. One that replied
    // last is expected to reply while it may, trusted or not.
    if (e.cameNs >= 0) return {e.cameNs, (e.Answered() ? e.cameNs : e.leftNs) + stale, e.said == Said::Reply};
    const qint64 left = e.leftNs >= 0 ? e.leftNs : std::max(e.lineNs, nowNs);
    const bool quick = s.quick && (e.leftNs < 0 || nowNs - e.leftNs < AwaitNs(wait));
    return {quick ? left : left + wait, left + stale, quick && !outage_};  // a reply, unless an outage began
}

void EchoPlan::Doubt(size_t k, qint64 nowNs) {
    for (const Echo& e : slots_[k].echoes)
        if (Quick(slots_[k]) && e.cameNs < 0 && e.leftNs >= 0 && nowNs - e.leftNs >= AwaitNs(slots_[k].waitNs)) {
            trusted_ = false;
            outage_ = outage_ || !blind_;
        }
}

void EchoPlan::Plan(qint64 nowNs) {
    next_ = kNever;
    PlanTurns(nowNs);
    // A turn foreseen from now slides with the clock: a look it asks for within a line step would
    // come again at once, and again; a step later is soon enough for anything the line can send.
    if (next_ != kNever) next_ = std::max(next_, nowNs + kLineStepNs);
}

void EchoPlan::PlanTurns(qint64 nowNs) {
    const qint64 pace = pace_.Ns();
    // The turn under way takes its outcome now at the soonest; the next one comes a pace after
    // the last took its outcome, or later: it has not come yet.
    size_t j = turn_ + (underway_ || takenNs_ < 0 ? 0 : 1);
    qint64 prev = underway_ || takenNs_ < 0 ? nowNs : std::max(takenNs_ + pace, nowNs);
    if (underway_) Doubt(turn_, nowNs);
    // Overdue beyond the allowance, the round is held: what went now could be stale by then.
    // The first turn is due a pace after the round's first look.
    if (startNs_ < 0) startNs_ = nowNs;
    const qint64 since = takenNs_ >= 0 ? takenNs_ : startNs_;
    if (!underway_ && j < slots_.size() && nowNs > since + pace + AllowanceNs(slots_[j].waitNs)) return;
    const qint64 farthest = longestNs_ + AllowanceNs(longestNs_);  // no echo is due yet beyond it from now
    // After a stall only the next turn is planned until one comes unheld or a turn waits for its
    // time-out: a held round is often held again, and echoes beyond would go stale.
    bool held = afterStall_, failed = failed_;
    for (size_t planned = 0; j < slots_.size() && !(held && planned > (underway_ ? 1 : 0)); ++j) {
        if (prev - nowNs > farthest) {
            next_ = std::min(next_, prev - farthest);
            break;
        }
        Refresh(j);
        Slot& s = slots_[j];
        if (s.waitNs <= 0) continue;
        const qint64 wait = s.waitNs, allowance = AllowanceNs(wait);
        const qint64 after = planned <= 1 ? pace_.NearNs(j, failed) : pace_.FarNs(j, failed);
        const qint64 turn = planned++ == 0 ? prev : prev + after;
        // The soonest this turn can take an outcome fresh then; whether one covers it, standing
        // a little past the turn where its work is known or the line free (else second echoes
        // would spend the line on a guessed pace), a whole allowance for a short time-out to fall.
        const bool shortFall = !s.quick && allowance < 2 * AllowanceNs(0);
        const qint64 margin = shortFall ? allowance : pace_.Seen(j) || inLine_ == 0 ? allowance / 4 : 0;
        qint64 at = kNever;
        bool covered = false, fails = !s.quick || outage_;  // its outcome, as guessed
        const auto soonest = [&](const Span& span, qint64 from) {
            if (from < at) fails = !span.reply;
            at = std::min(at, from);
        };
        for (const Echo& e : s.echoes) {
            const Span span = SpanOf(s, e, nowNs);
            const qint64 from = std::max(turn, span.from);
            if (from > span.until) continue;
            soonest(span, from);
            covered = covered || from <= span.until - margin;
            // Planned on the guess that it answers: look again when the guess runs out.
            if (e.cameNs < 0 && span.from < span.until - allowance)
                next_ = std::min(next_, span.from + AwaitNs(wait));
        }
        if (!covered) {
            // Its time-out (a quick one's reply) falls half the allowance before its turn, a
            // second echo's at the turn; it goes in line when it would leave then.
            const qint64 sendAt = turn - (Quick(s) ? replyNs_ : wait) - (at == kNever ? allowance / 2 : 0);
            const qint64 late = LeavesNs(nowNs) - nowNs;
            if (sendAt > nowNs + late) {
                next_ = std::min(next_, sendAt - late);
                at = std::min(at, turn);
            } else if (late >= farthest) {
                // The line already holds what it can send before the farthest outcome is due: the
                // rest waits for it to drain rather than go out later than any turn needs it.
                next_ = std::min(next_, nowNs + kLineStepNs);
                at = std::min(at, std::max(turn, nowNs + late + wait));
            } else {
                Queue(j, nowNs);
                const Span span = SpanOf(s, s.echoes.back(), nowNs);
                soonest(span, std::max(turn, span.from));
            }
        }
        if (at > turn + allowance) held = false;
        prev = at;
        failed = fails;  // the next turn's work follows this one's outcome
    }
}

void EchoPlan::Arrive(size_t k, qint64 nowNs, qint64 heldNs) {
    if (k >= slots_.size()) return;
    // Held so long, the round stalled (a dialog); less, it waited as turns do (a port, a mail server).
    afterStall_ = heldNs > 0 && heldNs >= AllowanceNs(slots_[k].waitNs);
    if (takenNs_ >= 0 && k > turn_) {
        const auto turns = std::count_if(&slots_[turn_ + 1], &slots_[k] + 1, [](const Slot& s) { return s.waitNs > 0; });
        pace_.Add((nowNs - takenNs_ - (afterStall_ ? heldNs : 0)) / std::max<qint64>(turns, 1), turn_ + 1, k, failed_);
    }
    // The turns before it are over: what they left is of no use now.
    for (size_t j = turn_; j < k; ++j) Drop(slots_[j]);
    turn_ = k;
    underway_ = true;
}

EchoPlan::Step EchoPlan::Take(size_t k, qint64 nowNs) {
    Refresh(k);
    Slot& s = slots_[k];
    const qint64 wait = s.waitNs = std::max(s.waitNs, kMs), stale = wait + AllowanceNs(wait);
    // Of the fresh outcomes come, the freshest answer or error (it says more), else time-out.
    const Echo* best = nullptr;
    qint64 bestUntil = 0;
    for (const Echo& e : s.echoes) {
        const qint64 until = (e.Answered() ? e.cameNs : e.leftNs) + stale;
        const bool come = e.cameNs >= 0 || (e.leftNs >= 0 && e.leftNs + wait <= nowNs);  // or timed out
        if (come && until >= nowNs && (!best || std::pair(e.Answered(), until) > std::pair(best->Answered(), bestUntil))) {
            best = &e;
            bestUntil = until;
        }
    }
    if (best) return {best->id, 0, bestUntil, 0};
    Doubt(k, nowNs);
    // Else the echo on its way whose outcome comes first, or the one in line; else one now.
    const Echo* coming = nullptr;
    for (const Echo& e : s.echoes)
        if (e.cameNs < 0 && (e.leftNs < 0 || e.leftNs + wait > nowNs) &&
            (!coming || (e.leftNs >= 0 && (coming->leftNs < 0 || e.leftNs < coming->leftNs))))
            coming = &e;
    if (!coming) coming = Find(k, Queue(k, nowNs));
    const bool inLine = coming->leftNs < 0;
    return {0, inLine ? coming->id : 0, 0, (inLine ? nowNs : coming->leftNs) + wait};
}

}  // namespace checkround
