// The round's look-ahead without sockets: which echoes go out again, and when, for turns
// that come on pace, late, or held up, over a round played on a clock of the test's own.
// A silent computer's outcome is its time-out, as old as its echo; an answering one's is
// its answer, which comes at once; either stands for a turn up to one time-out (and the
// allowance) later.
#include "TestSupport.h"

#include "engine/LookAhead.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <random>

using checkround::LookAhead;

namespace {

constexpr qint64 kMs = 1000000;

// A round over n computers with one time-out, played turn by turn the way the round drives
// the look-ahead: at each turn, on its timer while a turn waits or until the next turn is
// overdue, and as each turn ends. Every echo goes out at the start.
struct Round {
    qint64 timeoutNs = 1000 * kMs;
    qint64 paceNs = 5 * kMs;
    std::vector<bool> silent;
    std::vector<qint64> lateNs;  // how much later than the pace each turn comes
    size_t paceKnownFrom = 0;    // before this turn the look-ahead is told a pace of 0

    LookAhead look;
    std::vector<LookAhead::Slot> table;
    std::vector<std::vector<qint64>> sends;  // every echo of each computer
    qint64 slotReads = 0;
    int staleOnArrival = 0;
    qint64 waitedNs = 0;      // the turns' waits for their outcomes, the first turn's aside
    qint64 longestWaitNs = 0;
    std::vector<qint64> turnNs;
    std::vector<qint64> taken;  // when each turn took its outcome

    explicit Round(size_t n) : silent(n, false), lateNs(n, 0), table(n), sends(n) {}

    void send(size_t j, qint64 now) {
        sends[j].push_back(now);
        table[j] = {timeoutNs, now + timeoutNs + LookAhead::kAllowanceNs, !silent[j]};
    }
    void lookNow(size_t k, qint64 anchor, qint64 now) {
        const auto slot = [this](size_t j) {
            ++slotReads;
            return table[j];
        };
        const qint64 pace = k + 1 >= paceKnownFrom ? paceNs : 0;
        for (const size_t j : look.Due(slot, table.size(), k, anchor, pace, now)) send(j, now);
    }
    // The look-ahead's timer up to `until`, while the next turn is not overdue.
    void timer(size_t k, qint64 anchor, qint64 until) {
        for (qint64 t; (t = look.NextNs()) >= 0 && t <= until && t <= anchor + paceNs + LookAhead::kAllowanceNs;)
            lookNow(k, anchor, t);
    }
    // When the turn of computer k, coming at `at`, has an outcome that stands for it: the
    // first of its echoes' outcomes to come that is fresh then; -1 when none will be.
    qint64 outcomeFor(size_t k, qint64 at) const {
        qint64 best = -1;
        for (const qint64 sent : sends[k]) {
            const qint64 done = std::max(at, silent[k] ? sent + timeoutNs : sent);
            if (done <= sent + timeoutNs + LookAhead::kAllowanceNs && (best < 0 || done < best)) best = done;
        }
        return best;
    }

    void play() {
        const size_t n = table.size();
        for (size_t j = 0; j < n; ++j) send(j, 0);
        qint64 end = 0;
        for (size_t k = 0; k < n; ++k) {
            const qint64 arrival = k == 0 ? 0 : end + paceNs + lateNs[k];
            if (k > 0) timer(k - 1, end, arrival);
            turnNs.push_back(arrival);
            end = outcomeFor(k, arrival);
            if (end < 0) {
                ++staleOnArrival;
                send(k, arrival);
                end = outcomeFor(k, arrival);
            }
            taken.push_back(end);
            // Until its outcome comes the turn is under way.
            lookNow(k, end, arrival);
            timer(k, end, end);
            lookNow(k, end, end);
            if (k > 0) waitedNs += end - arrival;
            if (k > 0) longestWaitNs = std::max(longestWaitNs, end - arrival);
        }
    }
    // The most echoes sent at one moment after the start.
    size_t largestBurst() const {
        std::map<qint64, size_t> at;
        for (const auto& s : sends)
            for (const qint64 t : s)
                if (t > 0) ++at[t];
        size_t most = 0;
        for (const auto& [t, count] : at) most = std::max(most, count);
        return most;
    }
    double echoesPerComputer() const {
        qint64 all = 0;
        for (const auto& s : sends) all += qint64(s.size());
        return double(all) / double(sends.size());
    }
};

}  // namespace

class LookAheadTest : public QObject {
    Q_OBJECT

private slots:
    // 300 computers, every third silent, 1 s time-out, 5 ms a turn. The first turn is
    // silent and waits out its time-out; the turns after it come at the pace but for one,
    // turn 99 (silent), which comes late. Within the allowance nobody waits; beyond it that
    // turn pays its own time-out, once, and the turns after it none.
    void lateTurns_data() {
        QTest::addColumn<qint64>("lateMs");
        QTest::addColumn<int>("stale");           // turns whose outcome was stale on arrival
        QTest::addColumn<qint64>("mostWaitMs");   // the turns' waits after the first, in all
        QTest::addColumn<double>("mostEchoes");   // per computer
        // The round takes 2.5 s: past the first second every outcome of the start is stale,
        // and nearly every computer gets its echo again, once.
        QTest::newRow("on pace") << qint64(0) << 0 << qint64(0) << 2.0;
        // Within the allowance every turn still finds its outcome: nothing more goes out.
        QTest::newRow("30 ms late") << qint64(30) << 0 << qint64(0) << 2.0;
        // The late turn's outcome is stale: it waits out its own time-out, and the computers
        // ahead of it get one echo more, in time for their turns.
        QTest::newRow("100 ms late") << qint64(100) << 1 << qint64(1000) << 3.0;
        QTest::newRow("1 s late") << qint64(1000) << 1 << qint64(1000) << 3.0;
    }
    void lateTurns() {
        QFETCH(qint64, lateMs);
        QFETCH(int, stale);
        QFETCH(qint64, mostWaitMs);
        QFETCH(double, mostEchoes);
        Round r(300);
        for (size_t j = 0; j < 300; ++j) r.silent[j] = j % 3 == 0;
        r.lateNs[99] = lateMs * kMs;  // a silent computer's turn
        r.play();
        QCOMPARE(r.staleOnArrival, stale);
        QVERIFY2(r.waitedNs <= mostWaitMs * kMs, qPrintable(QString::number(r.waitedNs / kMs)));
        QVERIFY2(r.echoesPerComputer() <= mostEchoes, qPrintable(QString::number(r.echoesPerComputer())));

    }

    // A round whose pace the look-ahead learns only at its second turn, after the first (a
    // silent computer) waited out its time-out: what every computer ahead was sent at the
    // start is then stale at its expected turn. The first of them whose time-out cannot fall
    // by its turn holds the turns after it: they get their echoes one time-out before their
    // turns as the hold has them, not all at once: the socket sends one echo a millisecond,
    // and a burst of a few hundred would hold back those due for the turns just ahead.
    void paceLearnedLate_data() {
        QTest::addColumn<int>("silentEvery");
        QTest::newRow("every computer silent") << 1;
        QTest::newRow("every third silent") << 3;
    }
    void paceLearnedLate() {
        QFETCH(int, silentEvery);
        Round r(300);
        for (size_t j = 0; j < 300; ++j) r.silent[j] = j % size_t(silentEvery) == 0;
        r.paceKnownFrom = 2;
        r.play();
        QVERIFY2(r.staleOnArrival <= 1, qPrintable(QString::number(r.staleOnArrival)));
        QVERIFY2(r.waitedNs <= r.timeoutNs, qPrintable(QString::number(r.waitedNs / kMs)));
        QVERIFY2(r.echoesPerComputer() <= 2, qPrintable(QString::number(r.echoesPerComputer())));
        QVERIFY2(r.largestBurst() <= 3, qPrintable(QString::number(r.largestBurst())));
    }

    // A silent computer ahead gets its echo again one time-out before its expected turn,
    // so that its time-out falls as its turn comes: not sooner (its outcome would be stale)
    // and not later (its turn would wait).
    void silentComputerInTheWindow() {
        Round r(60);
        r.silent[0] = r.silent[40] = true;
        r.play();
        QCOMPARE(r.sends[40].size(), size_t(2));
        const qint64 expected = r.turnNs[40];
        QVERIFY2(std::abs(r.sends[40][1] - (expected - r.timeoutNs)) <= 1 * kMs,
                 qPrintable(QStringLiteral("sent %1 ms before its turn").arg((expected - r.sends[40][1]) / kMs)));
        QCOMPARE(r.longestWaitNs, qint64(0));
        // Those whose answers still stand at their turns are not sent again.
        for (size_t j = 1; j < 60; ++j)
            if (r.turnNs[j] <= r.timeoutNs + LookAhead::kAllowanceNs)
                QCOMPARE(r.sends[j].size(), size_t(1));
    }

    // A round held up (no turn comes for a minute) sends nothing while it is held: what it
    // sent would be stale when the turns come. The turn after it pays for it, once.
    void heldRound() {
        Round r(300);
        for (size_t j = 0; j < 300; ++j) r.silent[j] = j % 3 == 0;
        r.lateNs[150] = 60000 * kMs;
        r.play();
        qint64 during = 0;
        const qint64 from = r.turnNs[149] + r.paceNs + LookAhead::kAllowanceNs, to = r.turnNs[150];
        for (const auto& s : r.sends) during += std::count_if(s.begin(), s.end(), [&](qint64 t) { return t > from && t < to; });
        QCOMPARE(during, qint64(0));
        QCOMPARE(r.staleOnArrival, 1);
        QVERIFY2(r.waitedNs <= r.timeoutNs, qPrintable(QString::number(r.waitedNs / kMs)));
    }

    // What the heaps choose is what a look at every slot in list order would choose: random
    // table, freshness that grows, turns and clocks that jump about, paces that change, and
    // turns that will wait holding those after them.
    void sameAsEverySlot() {
        std::mt19937 random(47);
        const size_t n = 400;
        LookAhead look;
        std::vector<LookAhead::Slot> table(n);
        for (auto& s : table) s = {qint64(random() % 3 + 1) * 700 * kMs, qint64(random() % 2000) * kMs, random() % 2 == 0};
        qint64 now = 0, pace = 3 * kMs;
        size_t holdAt = 0;
        qint64 holdNs = -1;
        int holds = 0;
        for (size_t k = 0; k < n; k += random() % 3) {
            now += qint64(random() % 80) * kMs;
            if (random() % 10 == 0) pace = qint64(random() % 20) * kMs;
            const qint64 anchor = now + (random() % 4 == 0 ? qint64(random() % 1000) * kMs : 0);
            for (int i = 0; i < 5; ++i) table[random() % n].freshUntilNs += qint64(random() % 300) * kMs;
            // The turn that was to wait has come, or the anchor has caught up with it.
            if (holdNs >= 0 && (k >= holdAt || anchor - qint64(k) * pace >= holdNs - qint64(holdAt) * pace)) holdNs = -1;
            std::vector<size_t> want;
            for (size_t j = k + 1; j < n; ++j) {
                const qint64 turn = holdNs >= 0 && j > holdAt ? holdNs + qint64(j - holdAt) * pace
                                                               : anchor + qint64(j - k) * pace;
                if (turn > now + table[j].waitNs || table[j].freshUntilNs >= turn) continue;
                want.push_back(j);
                if (!table[j].quick && now + table[j].waitNs > turn + LookAhead::kAllowanceNs &&
                    (holdNs < 0 || j < holdAt))
                    holdAt = j, holdNs = now + table[j].waitNs, ++holds;
            }
            const std::vector<size_t> got = look.Due([&](size_t j) { return table[j]; }, n, k, anchor, pace, now);
            QCOMPARE(got, want);
            for (const size_t j : got) table[j].freshUntilNs = now + table[j].waitNs + LookAhead::kAllowanceNs;
        }
        QVERIFY2(holds >= 10, qPrintable(QString::number(holds)));  // the holds were tried
    }

    // 20,000 computers whose turns come every 25 µs, with a time-out far longer than the
    // round: each turn looks at a few table, not at every slot ahead of it.
    void costPerTurn_data() {
        QTest::addColumn<qint64>("paceUs");
        QTest::addColumn<qint64>("lateEvery");  // every so many turns one comes 80 ms late
        QTest::newRow("on pace") << qint64(25) << qint64(0);
        QTest::newRow("slipping") << qint64(25) << qint64(500);
    }
    void costPerTurn() {
        QFETCH(qint64, paceUs);
        QFETCH(qint64, lateEvery);
        const size_t n = 20000;
        Round r(n);
        r.paceNs = paceUs * 1000;
        for (size_t j = 0; j < n; ++j) r.silent[j] = j % 5 == 4;
        if (lateEvery > 0)
            for (size_t j = 0; j < n; j += size_t(lateEvery)) r.lateNs[j] = 80 * kMs;
        r.play();
        const double perTurn = double(r.slotReads) / double(n);
        qInfo("%.1f slots looked at per turn, %.2f echoes per computer", perTurn, r.echoesPerComputer());
        QVERIFY2(perTurn < 4 * (1 + r.echoesPerComputer()), qPrintable(QString::number(perTurn)));
    }
};

VANTORO_TEST_MAIN(LookAheadTest)
#include "tst_lookahead.moc"
