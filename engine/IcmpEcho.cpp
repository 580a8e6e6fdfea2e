#include "engine/IcmpEcho.h"

#include "alarms/EventWait.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <ctime>

namespace icmp {

namespace {

constexpr qint64 kPacingNs = 1000000;  // at most one request per millisecond
// While the window works the line cannot send; afterwards it sends what it held back, up to
// so many milliseconds' worth at once, so that busy turns do not take its places away.
constexpr qint64 kCatchUpNs = 20 * kPacingNs;

}  // namespace

EchoFlight::EchoFlight(SocketKind kind, SocketOpener opener, int sequences)
    : socket_(kind, std::move(opener)), sequences_(std::clamp(sequences, 1, kSequences)) {
    sequence_ = static_cast<quint16>(QRandomGenerator::global()->bounded(0x10000));
    clock_.start();
    pacer_.setSingleShot(true);
    pacer_.setTimerType(Qt::PreciseTimer);
    connect(&pacer_, &QTimer::timeout, this, &EchoFlight::sendDue);
    expiry_.setSingleShot(true);
    expiry_.setTimerType(Qt::PreciseTimer);
    connect(&expiry_, &QTimer::timeout, this, &EchoFlight::expire);
    if (!socket_.IsOpen()) return;
    // A pending error (POLLERR) wakes the read notifier too: both queues are read there.
    readable_ = std::make_unique<QSocketNotifier>(socket_.Descriptor(), QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &EchoFlight::readAnswers);
}

EchoFlight::~EchoFlight() { readable_.reset(); }

EchoFlight::Request* EchoFlight::find(Ticket ticket) {
    const auto it = requests_.find(ticket);
    return it == requests_.end() ? nullptr : &it->second;
}

const EchoFlight::Request* EchoFlight::find(Ticket ticket) const {
    const auto it = requests_.find(ticket);
    return it == requests_.end() ? nullptr : &it->second;
}

EchoFlight::Ticket EchoFlight::Submit(quint32 destination, const QByteArray& data, int ttl, int timeoutMs,
                                      bool ahead) {
    const Ticket ticket = ++lastTicket_;
    Request& r = requests_[ticket];
    r.ticket = ticket;
    r.destination = destination;
    r.data = data;
    r.ttl = ttl < 1 ? 1 : (ttl > 255 ? 255 : ttl);
    r.timeoutMs = timeoutMs < 0 ? 0 : timeoutMs;
    if (!socket_.IsOpen()) {
        finish(r, GeneralFailure, 0, false, clock_.nsecsElapsed());
        return ticket;
    }
    (ahead ? ahead_ : queue_).push_back(ticket);
    sendDue();
    return ticket;
}

bool EchoFlight::Done(Ticket ticket) const {
    const Request* r = find(ticket);
    return !r || r->done;
}

void EchoFlight::Forget(Ticket ticket) {
    Request* r = find(ticket);
    if (!r) return;
    unlist(*r);
    if (!r->sent)
        unqueue(ticket);
    requests_.erase(ticket);
    // A number it held is free for the line again.
    if (!lineEmpty() && !pacer_.isActive()) pacer_.start(0);
}

int EchoFlight::Wait(Ticket ticket, EchoReply& reply, const StopCondition& stop) {
    reply = EchoReply {};
    const auto stopped = [&stop] { return stop && stop(); };
    Request* r = find(ticket);
    if (r && !r->sent && !r->done) {
        Hasten(ticket);
        r = find(ticket);
        if (r && !r->sent && !r->done) {
            // Every number is in flight: the first to be answered or to time out frees
            // one, at the latest when the longest wait now running ends.
            const qint64 longest = deadlines_.empty() ? 0 : (deadlines_.rbegin()->first - clock_.nsecsElapsed()) / 1000000;
            events::ProcessEventsUntil(
                [&] {
                    const Request* q = find(ticket);
                    return !q || q->sent || q->done || stopped();
                },
                std::max<qint64>(longest, 0) + 1000);
        }
        r = find(ticket);
    }
    if (r && !r->done && !stopped()) {
        // The request's own time-out ends the wait (the expiry timer marks it done); the
        // bound only makes sure of that.
        const qint64 bound = qint64(r->timeoutMs) + 1000;
        events::ProcessEventsUntil([&] { return Done(ticket) || stopped(); }, bound);
        r = find(ticket);
        if (r && !r->done && !stopped()) finish(*r, RequestTimedOut, 0, false, clock_.nsecsElapsed());
    }
    if (r && !r->done) {
        Forget(ticket);  // ended by the stop condition: no outcome
        return 0;
    }
    if (!r) return 0;
    reply = r->reply;
    requests_.erase(ticket);
    return reply.replies;
}

void EchoFlight::Hasten(Ticket ticket) {
    Request* r = find(ticket);
    if (!r || r->sent || r->done) return;
    unqueue(ticket);
    ahead_.push_front(ticket);
    if (sequenceFree()) {
        ahead_.pop_front();
        takeSlot(clock_.nsecsElapsed());
        send(ticket, *r);
    }
}

void EchoFlight::unqueue(Ticket ticket) {
    // Near the front as a rule: the round takes its echoes in the order it put them in line.
    for (std::deque<Ticket>* line : {&ahead_, &queue_})
        if (const auto at = std::find(line->begin(), line->end(), ticket); at != line->end()) return void(line->erase(at));
}

quint16 EchoFlight::nextSequence() {
    // A sequence still waiting for its answer is not given out again; the caller made sure
    // that one is free.
    do {
        ++sequence_;
    } while (bySequence_.contains(sequence_));
    return sequence_;
}

void EchoFlight::sendDue() {
    while (!lineEmpty() && sequenceFree()) {
        const qint64 now = clock_.nsecsElapsed();
        if (nextSlotNs_ > now) {
            if (!pacer_.isActive()) pacer_.start(int((nextSlotNs_ - now + 999999) / 1000000));
            return;
        }
        std::deque<Ticket>& line = ahead_.empty() ? queue_ : ahead_;
        const Ticket ticket = line.front();
        line.pop_front();
        Request* r = find(ticket);
        if (!r) continue;
        takeSlot(now);
        send(ticket, *r);
    }
}

void EchoFlight::takeSlot(qint64 nowNs) {
    // One request a millisecond on average: after the loop was held the line catches up on
    // the places it missed, twenty at the most, then goes on at its pace.
    nextSlotNs_ = std::max(nextSlotNs_, nowNs - kCatchUpNs) + kPacingNs;
}

void EchoFlight::send(Ticket ticket, Request& r) {
    r.sequence = nextSequence();
    r.sent = true;
    r.sentAtNs = clock_.nsecsElapsed();
    if (const int err = socket_.SendEcho(r.destination, r.sequence, r.data, r.ttl); err != 0) {
        finish(r, StatusForSendErrno(err), 0, false, r.sentAtNs);
        return;
    }
    r.deadlineNs = r.sentAtNs + qint64(r.timeoutMs) * 1000000;
    bySequence_.insert(r.sequence, ticket);
    deadlines_.emplace(r.deadlineNs, ticket);
    armExpiry();
    if (observer_) observer_(ticket, true, r.sentAtNs, false, 0);
}

void EchoFlight::answer(const Answer& a) {
    // The kernel's stamp on this clock: an answer read late is as old as its arrival.
    timespec real {};
    ::clock_gettime(CLOCK_REALTIME, &real);
    qint64 now = clock_.nsecsElapsed();
    if (a.arrivedNs >= 0) now -= std::clamp<qint64>(qint64(real.tv_sec) * 1000000000 + real.tv_nsec - a.arrivedNs, 0, now);
    const auto it = bySequence_.constFind(a.sequence);
    Request* r = it == bySequence_.constEnd() ? nullptr : find(*it);
    // One that arrived after its request's wait ended counts for nothing, however soon it
    // is read: the request timed out.
    if (r && (r->done || now > r->deadlineNs)) r = nullptr;
    if (a.echoReply) {
        // Identifier and sequence are in plain sight of anyone who sees the request: an
        // echo reply counts only from the target itself.
        if (r && a.from == r->destination) finish(*r, Success, a.from, true, now);
        return;
    }
    // An error counts only for a request of this flight whose destination it quotes, and
    // once; one that quotes none (0.0.0.0), another destination or no request is about
    // some other packet, or forged.
    if (a.refusedHere) {
        // Refused on this machine: no answer, the reason as the status.
        if (r && a.about == r->destination) finish(*r, a.status, 0, false, now);
        return;
    }
    if (r && a.about == r->destination) finish(*r, a.status, a.from, true, now);
}

void EchoFlight::unlist(Request& r) {
    if (!r.sent || r.done) return;
    bySequence_.remove(r.sequence);
    const auto range = deadlines_.equal_range(r.deadlineNs);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == r.ticket) {
            deadlines_.erase(it);
            break;
        }
}

void EchoFlight::finish(Request& r, quint32 status, quint32 from, bool answered, qint64 atNs) {
    const bool heldNumber = r.sent && !r.done;
    unlist(r);
    r.done = true;
    r.doneAtNs = atNs;
    r.reply = EchoReply {};
    r.reply.status = status;
    if (answered) {
        r.reply.replies = 1;
        r.reply.roundTripMs = quint32((atNs - r.sentAtNs) / 1000000);
        r.reply.address = from;
        r.reply.addressText = QHostAddress(from).toString();
    }
    // The number it held is free: a request waiting in line for one may go.
    if (heldNumber && !lineEmpty() && !pacer_.isActive()) pacer_.start(0);
    if (observer_) observer_(r.ticket, false, atNs, answered, status);
}

void EchoFlight::readAnswers() {
    socket_.ReadAnswers([this](const Answer& a) { answer(a); });
}

void EchoFlight::expire() {
    // An answer already on the socket counts when it arrived within its wait, as its stamp
    // tells, even at the very end of it.
    readAnswers();
    const qint64 now = clock_.nsecsElapsed();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        const qint64 deadline = deadlines_.begin()->first;
        Request* r = find(deadlines_.begin()->second);
        if (!r) {
            deadlines_.erase(deadlines_.begin());
            continue;
        }
        // A time-out is as old as its deadline, however late the timer came.
        finish(*r, RequestTimedOut, 0, false, deadline);
    }
    armExpiry();
}

void EchoFlight::armExpiry() {
    if (deadlines_.empty()) {
        expiry_.stop();
        return;
    }
    const qint64 left = deadlines_.begin()->first - clock_.nsecsElapsed();
    expiry_.start(left <= 0 ? 0 : int((left + 999999) / 1000000));
}

IcmpEcho::IcmpEcho(SocketKind kind, SocketOpener opener) : flight_(kind, std::move(opener)) {}

int IcmpEcho::SendEcho(quint32 destination, const QByteArray& data, int ttl, int timeoutMs, EchoReply& reply) {
    return flight_.Wait(flight_.Submit(destination, data, ttl, timeoutMs), reply);
}

}  // namespace icmp
