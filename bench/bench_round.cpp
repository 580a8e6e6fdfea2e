// Check rounds in the real main window, shown, against a plain echo loop of our own.
//
//   build/bench/bench_round [--runs N] [case...]      (root, or ICMP sockets allowed)
//
// Cases (default: all, each in a fresh process of its own):
//   a1000, a20000  N answering loopback targets (127.x.y.z): wall and CPU time per
//                  computer, the longest event-loop stall, and the plain echo loop
//   p1000          the same with one open loopback port per computer
// The others run in network namespaces made here (root needed, skipped otherwise):
//   b     300 computers behind a router: 100 silent (1000 ms time-out), 50 answering
//         after 5 ms, 50 after 50 ms, 100 at once; every round's time, and the round against
//         the waits paid one after another and, where it is installed, fping -i1 over the
//         same list (the round's median as a multiple of fping's)
//   busy  case b with the window's event loop busy 15 ms of every 20 ms during the rounds
//         (a timer that busy-waits), against fping as in case b
//   b5    case b with every computer's turn 5 ms slower (a busy wait in the turn, on the
//         line it writes to the first log list), next to the same rounds unslowed, and how
//         much slowness the rounds really carried
//   slow  the same with only the turns 100-159 (counted from 0) slower, 30 ms each
//   moving the same with 60 turns in a row slower, 30 ms each, that move 60 places down the
//         list each round: in the round r (from 0) the turns 60 r mod 300 to 60 further on;
//         target every round at most its floor and one time-out (1000 ms), and 10 % more
//   mixed case b's 300 with time-outs of 100, 300, 1000, 3000 and 10000 ms by turns down the
//         list; fping there waits the longest of them for every host
//   u     case b's 300, 16 of them spread over the list unreachable: the way to them
//         answers "host unreachable", at the kernel's default ICMP limits; also how many
//         each round found unreachable
//   r     300 answering computers on the client's own link, and the same with 30 more
//         among them whose own firewall rejects echoes ("administratively prohibited" or
//         "port unreachable"): the round with and without the rejecting ones
//   g     200 computers behind a gateway on the client's link that never answers ARP,
//         5000 ms time-out: this machine's own "host unreachable" errors, at its default
//         neighbour timers and global ICMP limit; the round, how many it found
//         unreachable, and the echoes this machine sent (none gets further)
//   c152  152 computers behind one router at its default ICMP limits: of every 15 in list
//         order ten answering, four silent, one whose firewall rejects echoes, and two more
//         behind an "unreachable" route at the router; the round's verdicts (answered,
//         unreachable, timed out) against those of one echo at a time (the plain loop)
//   f300  case b's 300 of which 100 flap between every two rounds (dropped or rejected
//         by their firewall, then answering again), against the same rounds with none
//         flapping
//   s40   10 answering and 40 silent computers behind a router (1000 ms time-out), every
//         time-out an alarm on which the window spends 50 ms (a busy wait on its line in the
//         first log list); against one echo at a time with the same work after each
//         time-out (the plain loop, one run)
//   o20   20 switched-off computers among 40 answering behind a router at the kernel's
//         default ICMP limits, 5000 ms time-out: addresses on the router's far link that
//         nobody holds, so its address request fails after about 3 s and it answers "host
//         unreachable" at its limit; how many each round found unreachable, against one
//         echo at a time (one run); at most 3 rounds, 12 s apart
//   forged  case b's first 60 behind a router, where a forger on the router's link to the
//         client (tests/servers/forged_errors.py) learns the echo identifier from a request
//         it sees and sends one "host unreachable" a second that names no request (a
//         sequence no request carried, or a destination none went to); the rounds with and without it, and one echo at a time with and
//         without it (one run each)
//   flood case b's 300 behind a router with that forger sending 10,000 such errors a second
//         from random source addresses: the process's VmRSS growth over each round
//   f300a case b's 300 behind a router with alarms on (one person in charge of the group,
//         by mail to the tests' SMTP sink and by LAN messenger datagram to a port here,
//         every time-out an alarm), rounds one second apart (at least the runs, for at
//         least 200 s) while the 100 answering at once flap on a random schedule of their
//         own, between rounds and within them: down 30-90 s, up 20-60 s, by turns behind
//         their firewall (dropped or rejected), behind the router's "unreachable" route,
//         or with their link down behind the router (their address held by nobody); the
//         share of the outages over by then that a turn of their host while they lasted
//         found (no answer, or unreachable), by kind, the alarms delivered, and how soon
//         after each outage begun during the rounds a messenger alarm named its host
//   outage 120 answering computers behind a router (1000 ms time-out), every time-out an
//         alarm costing the window 50 ms as in s40; rounds by threes: all answering, then
//         the 41st to 80th silent behind their firewall (the outage begins), then still
//         silent; each kind of round reported apart
//   outage0 case outage's 120 and alarm work, each run in a window of its own: a first round
//         all answering at once, with no outage nor alarm work before it, then the outage's
//         round (the 41st to 80th silent behind their firewall), the one the target is for
//   n20000s 20,000 computers on the loopback of a namespace of their own (127.x.y.z, its
//         kernel answering at once), every fifth silent behind a firewall rule, 1000 ms
//         time-out
//   mixed2000 2,000 such computers, time-outs of 200, 500 and 2000 ms by turns down the list,
//         every fourth silent behind a firewall rule; against fping -i1 -t2000 over the same list
// Every figure is the median of the runs (default 9; every round counted, none dropped)
// with its min and max. Where a case has a target, it says whether every round met it
// ("met" or "not met"), and where a case has a floor, the floor too: the longest time-out
// of a silent computer, every echo of the list sent one a millisecond, and the work the case
// gives the turns (busy waits, as long as they really took), one after another; and below it
// the least a round can take, the longest of those three (its echoes and work can go on
// while the longest time-out runs, so a round can beat the floor but never that). The stall
// is the longest time an event posted to the main thread from outside waited to be run
// during the round: how much later than on an idle window a click would be answered. A
// round still under way after 5 minutes (2 in the forged cases) has its waits ended there,
// and the output says so.
// Behind the namespace cases' round times stands how many echo requests reached the hosts
// in a round, in all and per computer of the list: one per computer there (fewer where
// some lie where no echo reaches the hosts), more where the round probed computers afresh.
#include "BenchSupport.h"
#include "PlainEcho.h"
#include "SmtpSink.h"
#include "TestNetns.h"

#include "alarms/LanDatagram.h"
#include "alarms/Notify.h"
#include "model/ClsPingDatas.h"
#include "model/Database.h"
#include "model/Globals.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QThread>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

quint32 Ip(const QString& text) { return QHostAddress(text).toIPv4Address(); }

// What became of a computer's echo: the round's verdict or the plain loop's.
enum class Verdict { Answered, Unreachable, TimedOut };
using Verdicts = std::map<QString, Verdict>;  // by address

// ---- the plain echo loop: one socket, one echo at a time, nothing of the project ----

// One echo at a time on a socket of the loop's own (a datagram socket, else a raw one).
class EchoLoop {
public:
    bool IsOpen() const { return socket_.IsOpen(); }
    const char* Kind() const { return socket_.Raw() ? "raw" : "datagram"; }

    struct Echoed {
        Verdict verdict = Verdict::TimedOut;
        double ms = -1;  // until the reply or the ICMP error came
    };
    // One echo to target (host byte order): its reply, an ICMP error about it (from a router
    // on the way or the target itself), or neither within timeoutMs.
    Echoed Probe(quint32 target, int timeoutMs) {
        const auto out = socket_.Probe(target, QByteArrayLiteral("a"), 0, timeoutMs);
        using O = vtest::PlainEcho::Outcome;
        switch (out.what) {
        case O::Replied: return {Verdict::Answered, out.ms};
        case O::Error: return {Verdict::Unreachable, out.ms};
        case O::SendFailed:
            if (out.sendErrno == EHOSTUNREACH || out.sendErrno == ENETUNREACH) return {Verdict::Unreachable, out.ms};
            return {Verdict::TimedOut, out.ms};
        case O::TimedOut: break;
        }
        return {};
    }
    // Round trip to target in milliseconds, or -1 when no reply from it came within timeoutMs.
    double Echo(quint32 target, int timeoutMs) {
        const Echoed e = Probe(target, timeoutMs);
        return e.verdict == Verdict::Answered ? e.ms : -1;
    }

private:
    vtest::PlainEcho socket_ {vtest::PlainEcho::Kind::DatagramElseRaw};
};

// ---- databases and rounds ----

// The window's list sorts by address as text ("10.78.1.10" before "10.78.1.2"). Addresses
// whose counted bytes all have three digits (100-254) sort in the order they are counted,
// so a case's list is in the order it made its targets.
constexpr int kInByte = 155;
QString HostAddress(int net, int i) { return QStringLiteral("10.78.%1.%2").arg(net).arg(100 + i); }  // i below kInByte
QString LoopbackAddress(int i) {
    return QStringLiteral("127.%1.%2.%3").arg(100 + i / (kInByte * kInByte)).arg(100 + i / kInByte % kInByte).arg(100 + i % kInByte);
}

struct ComputerSettings {
    quint16 port = 0;               // non-zero: one port check each
    int timeoutMs = 1000;           // echo time-out
    int failAfter = 3;              // unanswered echoes before the alarm (異常判断回数)
    std::vector<int> timeoutsMs{};  // non-empty: the time-outs instead, by turns down the list
    // The echo time-out of the computer at place i of the list.
    int TimeoutMs(size_t i) const { return timeoutsMs.empty() ? timeoutMs : timeoutsMs[i % timeoutsMs.size()]; }
};

// One group of computers at addresses, each with the settings; false where the window
// would list them in another order (a case's turns would not be the ones it names).
bool FillDatabase(const QStringList& addresses, const ComputerSettings& settings = {}) {
    if (!std::is_sorted(addresses.begin(), addresses.end())) {
        std::fprintf(stderr, "the window would not list these addresses in the order given\n");
        return false;
    }
    const QString db = vtest::FreshDatabase();
    auto d = Database::Open(db);
    if (!d) return false;
    if (!d->Execute(QStringLiteral("INSERT INTO TBL_Group (グループ,表示名,診断有無) VALUES ('G','G',-1)"))) return false;
    d->db().transaction();
    for (int i = 0; i < addresses.size(); ++i) {
        d->Execute(QStringLiteral("INSERT INTO TBL_Computer (アドレス,グループ,コンピュータ名,種類,表示名,診断有無,"
                                  "異常判断回数,異常音再生,タイムアウト,Ping有無) VALUES (?,'G',?,'x',?,-1,?,0,?,-1)"),
                   {addresses[i], QStringLiteral("pc%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("PC %1").arg(i),
                    settings.failAfter, settings.TimeoutMs(size_t(i))});
        if (settings.port)
            d->Execute(QStringLiteral("INSERT INTO TBL_PortCheck (アドレス,ポート番号,サービス名) VALUES (?,?,'svc')"),
                       {addresses[i], settings.port});
    }
    return d->db().commit();
}

int NotNormal() {
    int n = 0;
    for (qint32 i = 1; i <= gPingDatas.ListCount(); ++i)
        if (gPingDatas.Item(i)->Image() != QLatin1String("Nomal")) ++n;
    return n;
}

// What the last round made of each computer: found unreachable (接続NG: the back-off flag
// is set), answered (normal), else timed out.
Verdicts RoundVerdicts() {
    Verdicts v;
    for (qint32 i = 1; i <= gPingDatas.ListCount(); ++i) {
        const auto item = gPingDatas.Item(i);
        v[item->IPAddress] = item->NotIPAddress                        ? Verdict::Unreachable
                             : item->Image() == QLatin1String("Nomal") ? Verdict::Answered
                                                                       : Verdict::TimedOut;
    }
    return v;
}

int Count(const Verdicts& v, Verdict which) {
    return int(std::count_if(v.begin(), v.end(), [which](const auto& e) { return e.second == which; }));
}

int Differing(const Verdicts& a, const Verdicts& b) {
    int n = 0;
    for (const auto& [address, verdict] : a) {
        const auto it = b.find(address);
        n += it == b.end() || it->second != verdict;
    }
    return n;
}

struct RoundFigures {
    bench::Runs wallMs, cpuMs, stallMs;
    bench::Runs echoes;              // echo requests that reached the hosts, when counted
    const char* echoesAre = "";      // or what else they are
    int computers = 0;               // in the rounds' list
    int cut = 0;                     // rounds ended at the limit (their time counted as it was)
    std::vector<bool> wasCut;        // each round's: ended at the limit
    int limitMs = 0;                 // that limit
    std::vector<Verdicts> verdicts;  // each round's
    bench::Runs Counted(Verdict which) const {
        bench::Runs r;
        for (const Verdicts& v : verdicts) r.Add(Count(v, which));
        return r;
    }
};

// No round may keep the benchmark waiting longer: one still under way then has its waits
// ended, as when the program closes.
constexpr int kRoundLimitMs = 300000;
// The same for rounds of at most case b's 300 under forged errors: 80 times a round of
// them left alone, so a round the forger holds up costs the benchmark minutes, not hours.
constexpr int kForgedRoundLimitMs = 120000;

struct RoundPlan {
    int pauseMs = 0;                                     // between two rounds
    int uncounted = 0;                                   // rounds run first and not measured
    std::function<void(bench::MainWindow&)> onWindow{};  // once the window has started
    std::function<void(int round)> beforeRound{};        // after the pause, before the clock
    std::function<void(int round)> afterRound{};         // once the round's figures are taken
    std::function<qint64()> echoesSeen{};                // set: echo requests the hosts have seen so far
    const char* echoesAre = "reached the hosts";         // what echoesSeen counts
    std::function<bool()> enough{};                      // set: rounds go on past runs until it says so
    int limitMs = kRoundLimitMs;                         // a round still under way then is ended
};

// Runs rounds in the shown window on the database as it is; false when the window did
// not start.
bool MeasureRounds(int runs, RoundFigures& figures, const RoundPlan& plan = {}) {
    bench::MainWindow window(true);
    if (!window.Started()) {
        std::fprintf(stderr, "the main window did not start: %s\n", qPrintable(window.Boxes().join(QLatin1String("; "))));
        return false;
    }
    if (plan.onWindow) plan.onWindow(window);
    for (int r = 0; r < plan.uncounted + runs || plan.enough; ++r) {
        if (plan.enough && r >= plan.uncounted + runs && plan.enough()) break;
        if (r > 0 && plan.pauseMs > 0) QTest::qWait(plan.pauseMs);
        if (plan.beforeRound) plan.beforeRound(r);
        bench::Settle();
        if (r < plan.uncounted) {
            window.Round();
            continue;
        }
        const qint64 seen = plan.echoesSeen ? plan.echoesSeen() : 0;
        bench::StallMeter stall;
        const double cpu = bench::ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        bool cut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            cut = true;
            window.Form().monitor().Session().EndWaits();
        });
        limit.start(plan.limitMs);
        window.Round();
        limit.stop();
        figures.wallMs.Add(MsSince(start));
        figures.cut += cut;
        figures.wasCut.push_back(cut);
        figures.cpuMs.Add((bench::ProcessCpuSeconds() - stall.WatcherCpuSeconds() - cpu) * 1000);
        figures.stallMs.Add(stall.StallMs());
        figures.verdicts.push_back(RoundVerdicts());
        if (plan.echoesSeen) figures.echoes.Add(double(plan.echoesSeen() - seen));
        if (plan.afterRound) plan.afterRound(r);
    }
    figures.computers = gPingDatas.ListCount();
    figures.limitMs = plan.limitMs;
    figures.echoesAre = plan.echoesAre;
    return true;
}

// A round's line: wall time, stall, and where counted the echo requests that reached the
// hosts, in all and per computer of the list.
void PrintRound(const char* label, const RoundFigures& f) {
    std::printf("  %-33s %s s; longest stall %s ms", label, qPrintable(f.wallMs.Scaled(0.001).Text(2)),
                qPrintable(f.stallMs.Text(1)));
    if (!f.echoes.Empty()) {
        std::printf("; %s echoes %s", qPrintable(f.echoes.Text(0)), f.echoesAre);
        if (f.computers > 0)
            std::printf(", %s per computer", qPrintable(f.echoes.Scaled(1.0 / f.computers).Text(2)));
    }
    std::printf("\n");
    if (f.cut)
        std::printf("    %d of %d rounds still under way at the %d s limit were ended there (their verdicts are "
                    "what they had reached)\n",
                    f.cut,
                    int(f.wallMs.values.size()), f.limitMs / 1000);
}

// Every round's wall time in the order run, seconds, and where counted its echoes per
// computer: none is dropped from the figures.
void PrintEveryRound(const RoundFigures& f) {
    QStringList each;
    for (double ms : f.wallMs.values) each << QString::number(ms / 1000, 'f', 2);
    std::printf("    every round (s)                 %s\n", qPrintable(each.join(QLatin1Char(' '))));
    if (f.echoes.Empty() || f.computers == 0) return;
    each.clear();
    for (double n : f.echoes.values) each << QString::number(n / f.computers, 'f', 2);
    std::printf("    its echoes per computer         %s\n", qPrintable(each.join(QLatin1Char(' '))));
}

// The values at places phase, phase + of, phase + 2 of... in the order run: those of one
// kind of round where a case runs several kinds by turns.
template <typename T>
std::vector<T> EveryNth(const std::vector<T>& values, size_t phase, size_t of) {
    std::vector<T> kind;
    for (size_t r = phase; r < values.size(); r += of) kind.push_back(values[r]);
    return kind;
}
bench::Runs EveryNth(const bench::Runs& runs, size_t phase, size_t of) { return {EveryNth(runs.values, phase, of)}; }
RoundFigures EveryNth(const RoundFigures& f, size_t phase, size_t of) {
    RoundFigures kind = f;
    kind.wallMs = EveryNth(f.wallMs, phase, of);
    kind.cpuMs = EveryNth(f.cpuMs, phase, of);
    kind.stallMs = EveryNth(f.stallMs, phase, of);
    kind.echoes = EveryNth(f.echoes, phase, of);
    kind.wasCut = EveryNth(f.wasCut, phase, of);
    kind.cut = int(std::count(kind.wasCut.begin(), kind.wasCut.end(), true));
    kind.verdicts = EveryNth(f.verdicts, phase, of);
    return kind;
}

// What every round of a case is to meet: at most maxS seconds and, where set, at most
// maxEchoes echo requests per computer. maxS 0: the case has no target.
struct Goal {
    double maxS = 0;
    double maxEchoes = 0;
    QString basis{};  // set: how maxS was reckoned (from the rounds' floor)
};

// Whether every round of f met the goal ("met" or "not met"; a round ended at the limit
// never does), with the worst round's figures.
void PrintTarget(const RoundFigures& f, const Goal& goal) {
    if (goal.maxS <= 0) {
        std::printf("  target                            none set\n");
        return;
    }
    QString what = QStringLiteral("every round at most %1 s").arg(goal.maxS, 0, 'f', goal.basis.isEmpty() ? 1 : 2);
    if (!goal.basis.isEmpty()) what += QStringLiteral(" (%1)").arg(goal.basis);
    QString worst = QStringLiteral("longest %1 s").arg(f.wallMs.Max() / 1000, 0, 'f', 2);
    bool met = !f.wallMs.Empty() && f.wallMs.Max() <= goal.maxS * 1000 && f.cut == 0;
    if (goal.maxEchoes > 0) {
        what += QStringLiteral(" and %1 echoes per computer").arg(goal.maxEchoes, 0, 'f', 2);
        if (f.echoes.Empty() || f.computers == 0) {
            met = false;
            worst += QStringLiteral(", echoes not counted");
        } else {
            const double most = f.echoes.Max() / f.computers;
            met = met && most <= goal.maxEchoes;
            worst += QStringLiteral(", most echoes %1 per computer").arg(most, 0, 'f', 2);
        }
    }
    std::printf("  target                            %s: %s (%s)\n", qPrintable(what), met ? "met" : "not met",
                qPrintable(worst));
}

// The round's socket sends one echo a millisecond at most.
constexpr double kEchoSpacingMs = 1;

// A round's floor: the longest time-out of a silent computer, every echo of the list sent
// one a millisecond, and the work the case gives the turns (what its busy waits really took),
// one after another.
struct Floor {
    int timeoutMs = 0;  // the longest time-out of a silent computer
    int sends = 0;      // echoes: one a computer of the list
    double workMs = 0;  // the median round's
    QString work{};     // what that work is; empty: the case gives the turns none
    double Ms() const { return timeoutMs + sends * kEchoSpacingMs + workMs; }
    // The floor adds the three, but a round may send its echoes and do its work while the
    // longest time-out runs; none is shorter than the longest of them.
    double LeastMs() const { return std::max({double(timeoutMs), sends * kEchoSpacingMs, workMs}); }
};

// The floor and how far the rounds of f lie above it.
void PrintFloor(const RoundFigures& f, const Floor& floor) {
    QString what = QStringLiteral("the longest time-out of a silent computer, %1 s; %2 echoes %3 ms apart")
                       .arg(floor.timeoutMs / 1000.0, 0, 'f', 1)
                       .arg(floor.sends)
                       .arg(kEchoSpacingMs);
    if (floor.work.isEmpty())
        what += QStringLiteral("; no work given to the turns");
    else
        what += QStringLiteral("; the turns' work, %1 s: %2").arg(floor.workMs / 1000, 0, 'f', 2).arg(floor.work);
    std::printf("  floor                             %.2f s (%s); the round's median is %.2f times it, the fastest "
                "round %.2f times\n",
                floor.Ms() / 1000, qPrintable(what), f.wallMs.Median() / floor.Ms(), f.wallMs.Min() / floor.Ms());
    std::printf("  least a round can take            %.2f s (the longest of those three); the fastest round %.2f times it\n",
                floor.LeastMs() / 1000, f.wallMs.Min() / floor.LeastMs());
}

// ---- case a: answering loopback targets ----

int CaseLoopback(int n, int runs, bool withPort) {
    QTcpServer server;
    if (withPort) {
        server.listen(QHostAddress::Any, 0);  // every 127.x.y.z reaches it
        // Each connection is taken and closed at once, so the accept queue never fills.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* s = server.nextPendingConnection()) s->deleteLater();
        });
    }
    QStringList addresses;
    for (int i = 0; i < n; ++i) addresses << LoopbackAddress(i);
    if (!FillDatabase(addresses, {.port = withPort ? server.serverPort() : quint16(0)})) return 1;
    RoundFigures f;
    if (!MeasureRounds(runs, f)) return 1;
    const int failing = NotNormal();

    EchoLoop loop;
    bench::Runs echoUs;
    int lost = 0;
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point start = Clock::now();
        for (const QString& a : addresses) lost += loop.Echo(Ip(a), 1000) < 0;
        echoUs.Add(MsSince(start) * 1000 / n);
    }
    std::printf("%-7s %6d  %-24s %-24s %-22s %-20s\n", withPort ? "p" : "a", n,
                qPrintable(f.wallMs.Scaled(1000.0 / n).Text(1)), qPrintable(f.cpuMs.Scaled(1000.0 / n).Text(1)),
                qPrintable(f.stallMs.Text(1)), qPrintable(echoUs.Text(1)));
    if (failing) std::printf("        warning: %d computers not normal after the rounds\n", failing);
    if (lost) std::printf("        warning: %d echoes of the plain loop got no reply\n", lost);
    PrintTarget(f, {});
    return 0;
}

// ---- the test network: network namespaces made here ----

// What a computer of the test network does with an echo.
enum class Kind {
    Answers,          // the test responder answers it after its delay
    Silent,           // nothing answers
    Prohibited,       // its own firewall rejects it: "administratively prohibited"
    PortUnreachable,  // its own firewall rejects it: "port unreachable"
    Unreachable,      // the router before it answers "host unreachable" (a route of that type)
    DeadGateway,      // the client routes it through a gateway on its link that never answers ARP
    SwitchedOff,      // an address on the hosts' link that nobody holds: the router's ARP fails
};

// Those whose own firewall answers for them.
bool Rejects(Kind kind) { return kind == Kind::Prohibited || kind == Kind::PortUnreachable; }

struct Target {
    QString address;
    Kind kind = Kind::Silent;
    int delayMs = 0;  // Answers: after so long
};
using Targets = std::vector<Target>;

// On the hosts' link behind the router (10.78.10.0/24).
bool OnHostsLink(const QString& address) { return (Ip(address) >> 8) == (Ip(QStringLiteral("10.78.10.0")) >> 8); }

QStringList AddressesOf(const Targets& targets) {
    QStringList list;
    for (const Target& t : targets) list << t.address;
    return list;
}

Verdict Expected(Kind kind) {
    switch (kind) {
    case Kind::Answers: return Verdict::Answered;
    case Kind::Silent: return Verdict::TimedOut;
    default: return Verdict::Unreachable;
    }
}

Verdicts ExpectedVerdicts(const Targets& targets) {
    Verdicts v;
    for (const Target& t : targets) v[t.address] = Expected(t.kind);
    return v;
}

// The longest time-out of the silent among targets, each with its own by settings.
int LongestSilentTimeoutMs(const Targets& targets, const ComputerSettings& settings) {
    int longest = 0;
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].kind == Kind::Silent) longest = std::max(longest, settings.TimeoutMs(i));
    return longest;
}

// Case b's mix, by the host's place i in 0..299: a third silent, a sixth answering after
// 5 ms, a sixth after 50 ms, a third at once.
int MixDelayMs(int i) {
    static constexpr int kDelays[] = {0, 0, 5, 50, -1, -1};
    return kDelays[(i + 1) % 6];
}

constexpr int kMixHosts = 300;

// In the order the window lists them, for a case whose turns need no order of their own.
void InListOrder(Targets& targets) {
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.address < b.address; });
}

// Hosts 10.78.1.100-249 and 10.78.2.100-249 with case b's mix.
Targets MixTargets() {
    Targets list;
    for (int i = 0; i < kMixHosts; ++i) {
        const int delay = MixDelayMs(i);
        list.push_back({HostAddress(i / 150 + 1, i % 150),
                        delay < 0 ? Kind::Silent : Kind::Answers, std::max(delay, 0)});
    }
    return list;
}

// How the client reaches the hosts (every host address lies in 10.78.1.0-10.78.4.255, or
// in the router layout on the hosts' link 10.78.10.0/24, and is an address of the hosts'
// namespace, whose kernel answers no echo itself):
enum class Layout {
    // client 10.78.0.1 ── 10.78.0.2 hosts: the hosts' namespace is also the router to them.
    Routed,
    // client 10.78.0.1/16 and the hosts on one link: each host answers ARP for itself.
    OnLink,
    // client 10.78.0.1 ── 10.78.0.2 router 10.78.10.1 ── 10.78.10.2 hosts, the router at
    // the kernel's defaults apart from forwarding.
    Router,
    // Client and hosts one namespace, the hosts addresses of its loopback (127.0.0.0/8)
    // that its own kernel answers at once; its firewall drops the echoes to the silent.
    Loopback,
};

// The responder tests/servers/delayed_echo.py, run inside the hosts' namespace, answers
// every host of kind Answers after its delay, from the address asked (on the loopback the
// kernel answers at once instead, and there are no delays). The hosts' firewall
// counts the echo requests that reach them and drops or rejects those to the addresses
// SetFirewall names. Where hosts reject (rejecting, or a target of a rejecting kind) the
// hosts' namespace stands for many hosts with an ICMP error budget each, so its own errors
// are not limited. The client's DeadGateway hosts lie in 10.78.5.0/24, routed via 10.78.0.99.
// In the router layout an answering host of 10.78.10.0/24 holds its address on the hosts'
// link itself (SetHeld takes it away, as when the host's link goes down); the SwitchedOff
// lie there too, held by nobody.
class TestNetwork {
public:
    TestNetwork(Layout layout, const Targets& targets, bool rejecting) {
        const QString tag = QString::number(::getpid());
        client_ = QStringLiteral("vbc") + tag;
        const bool loopback = layout == Layout::Loopback;
        hosts_ = loopback ? client_ : QStringLiteral("vbh") + tag;
        router_ = layout == Layout::Router ? QStringLiteral("vbr") + tag : hosts_;
        const bool onLink = layout == Layout::OnLink;
        Remove();
        QList<QStringList> steps;
        QStringList spaces = {client_};
        if (!loopback) spaces << hosts_;
        if (layout == Layout::Router) spaces << router_;
        for (const QString& ns : spaces) steps += QList<QStringList>{{"netns", "add", ns}, {"-n", ns, "link", "set", "lo", "up"}};
        if (!loopback) steps += QList<QStringList>{
            {"-n", client_, "link", "add", "c0", "type", "veth", "peer", "name", "n0", "netns", router_},
            {"-n", client_, "addr", "add", onLink ? "10.78.0.1/16" : "10.78.0.1/24", "dev", "c0"},
            {"-n", router_, "addr", "add", onLink ? "10.78.0.2/16" : "10.78.0.2/24", "dev", "n0"},
            {"-n", client_, "link", "set", "c0", "up"},
            {"-n", router_, "link", "set", "n0", "up"},
        };
        if (layout == Layout::Router)
            steps += QList<QStringList>{
                {"-n", router_, "link", "add", "r1", "type", "veth", "peer", "name", "h0", "netns", hosts_},
                {"-n", router_, "addr", "add", "10.78.10.1/24", "dev", "r1"},
                {"-n", hosts_, "addr", "add", "10.78.10.2/24", "dev", "h0"},
                {"-n", router_, "link", "set", "r1", "up"},
                {"-n", hosts_, "link", "set", "h0", "up"},
                {"-n", hosts_, "route", "add", "default", "via", "10.78.10.1"},
            };
        if (!onLink && !loopback) steps.append({"-n", client_, "route", "add", "10.78.0.0/16", "via", "10.78.0.2"});
        for (int net = 1; net <= 4 && !loopback; ++net) {
            const QString range = QStringLiteral("10.78.%1.0/24").arg(net);
            steps.append({"-n", hosts_, "route", "add", "local", range, "dev", "lo"});
            if (layout == Layout::Router) steps.append({"-n", router_, "route", "add", range, "via", "10.78.10.2"});
        }
        // The router answers for what it cannot reach; in the routed layout the hosts'
        // namespace is that router, and the route must beat its own local ones.
        for (const Target& t : targets)
            if (t.kind == Kind::Unreachable) {
                QStringList route = {"-n", router_, "route", "add", "unreachable", t.address + "/32"};
                if (layout == Layout::Routed) route << "table" << "local";
                steps.append(route);
            }
        for (const Target& t : targets)
            if (layout == Layout::Router && t.kind == Kind::Answers && OnHostsLink(t.address))
                steps.append({"-n", hosts_, "addr", "add", t.address + "/32", "dev", "h0"});
        if (std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.kind == Kind::DeadGateway; }))
            steps.append({"-n", client_, "route", "add", "10.78.5.0/24", "via", "10.78.0.99"});
        for (const QStringList& args : steps)
            if (!vtest::RunCommand(QStringLiteral("ip"), args, &failure_)) return;
        QList<QStringList> sysctls;
        if (!loopback) sysctls.append({hosts_, "net.ipv4.icmp_echo_ignore_all=1"});
        if (layout == Layout::Routed || layout == Layout::Router) sysctls.append({router_, "net.ipv4.ip_forward=1"});
        // The firewall's first rules: the rejecting, and on the loopback the silent too,
        // whose echoes its kernel would answer.
        Targets rejected;
        std::copy_if(targets.begin(), targets.end(), std::back_inserter(rejected), [loopback](const Target& t) {
            return Rejects(t.kind) || (loopback && t.kind == Kind::Silent);
        });
        if (rejecting || std::any_of(rejected.begin(), rejected.end(), [](const Target& t) { return Rejects(t.kind); }))
            sysctls.append({hosts_, "net.ipv4.icmp_ratemask=0"});
        for (const QStringList& s : sysctls)
            if (!vtest::RunCommand(QStringLiteral("ip"), {"netns", "exec", s[0], "sysctl", "-qw", s[1]}, &failure_))
                return;
        if (!Nft(QStringLiteral("table ip vbench {\n"
                                "  counter echoes { }\n"
                                "  set dropped { type ipv4_addr; }\n"
                                "  set prohibited { type ipv4_addr; }\n"
                                "  set refused { type ipv4_addr; }\n"
                                "  chain input {\n"
                                "    type filter hook input priority 0; policy accept;\n"
                                "    icmp type echo-request counter name echoes\n"
                                "    icmp type echo-request ip daddr @dropped drop\n"
                                "    icmp type echo-request ip daddr @prohibited reject with icmp type admin-prohibited\n"
                                "    icmp type echo-request ip daddr @refused reject with icmp type port-unreachable\n"
                                "  }\n"
                                "}\n")) ||
            !Nft(QStringLiteral("table ip vbclient {\n"
                                "  counter echoes { }\n"
                                "  chain output {\n"
                                "    type filter hook output priority 0; policy accept;\n"
                                "    icmp type echo-request counter name echoes\n"
                                "  }\n"
                                "}\n"),
                 client_) ||
            !SetFirewall(rejected))
            return;
        ready_ = loopback;  // there the kernel answers: no responder
        if (ready_) return;
        QStringList answer = {QStringLiteral("netns"), QStringLiteral("exec"), hosts_, QStringLiteral(VANTORO_PYTHON),
                              QStringLiteral(VANTORO_SOURCE_DIR "/tests/servers/delayed_echo.py"), QStringLiteral("none")};
        for (const Target& t : targets)
            if (t.kind == Kind::Answers) answer << t.address + QLatin1Char('=') + QString::number(t.delayMs);
        responder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        responder_.start(QStringLiteral("ip"), answer);
        if (!responder_.waitForReadyRead(5000) || !responder_.readLine().startsWith("ready")) {
            failure_ = QStringLiteral("the echo responder did not start");
            return;
        }
        ready_ = true;
    }
    ~TestNetwork() {
        responder_.kill();
        responder_.waitForFinished(3000);
        Remove();
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    bool Ready() const { return ready_; }
    QString Failure() const { return failure_; }
    QString Client() const { return client_; }
    QString Router() const { return router_; }

    // The router answers "host unreachable" for address (a route of that type), or no more.
    bool SetUnreachableRoute(const QString& address, bool unreachable) {
        return vtest::RunCommand(QStringLiteral("ip"),
                                 {"-n", router_, "route", unreachable ? "add" : "del", "unreachable", address + "/32"},
                                 &failure_);
    }
    // A host of the hosts' link holds its address there, or no more (its link went down).
    bool SetHeld(const QString& address, bool held) {
        return vtest::RunCommand(QStringLiteral("ip"),
                                 {"-n", hosts_, "addr", held ? "add" : "del", address + "/32", "dev", "h0"}, &failure_);
    }

    // From now on the firewall drops echoes to the Silent ones of rules and rejects those
    // to the Prohibited and PortUnreachable ones; every other echo passes (the silent of
    // the targets are silent because nothing answers them).
    bool SetFirewall(const Targets& rules) {
        QString script = QStringLiteral("flush set ip vbench dropped\nflush set ip vbench prohibited\nflush set ip vbench refused\n");
        const std::pair<Kind, const char*> sets[] = {
            {Kind::Silent, "dropped"}, {Kind::Prohibited, "prohibited"}, {Kind::PortUnreachable, "refused"}};
        for (const auto& [kind, set] : sets) {
            QStringList members;
            for (const Target& t : rules)
                if (t.kind == kind) members << t.address;
            if (!members.isEmpty())
                script += QStringLiteral("add element ip vbench %1 { %2 }\n").arg(QLatin1String(set), members.join(", "));
        }
        return Nft(script);
    }

    // Echo requests that have reached the hosts' namespace so far, or with sent (where no
    // echo reaches the hosts) that the client has sent; -1 when unknown.
    qint64 EchoesSeen(bool sent = false) const {
        QProcess p;
        p.start(QStringLiteral("ip"), {"netns", "exec", sent ? client_ : hosts_, "nft", "list", "counter", "ip",
                                       sent ? "vbclient" : "vbench", "echoes"});
        if (!p.waitForFinished(10000)) return -1;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("packets (\\d+)")).match(QString::fromLatin1(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private:
    bool Nft(const QString& script, const QString& ns = {}) {
        QTemporaryFile file;
        if (!file.open()) return false;
        file.write(script.toLatin1());
        file.flush();
        return vtest::RunCommand(QStringLiteral("ip"), {"netns", "exec", ns.isEmpty() ? hosts_ : ns, "nft", "-f", file.fileName()},
                                 &failure_);
    }
    void Remove() {
        vtest::RemoveNamespace(client_);
        if (hosts_ != client_) vtest::RemoveNamespace(hosts_);
        if (router_ != hosts_) vtest::RemoveNamespace(router_);
    }
    QString client_, hosts_, router_, failure_;
    QProcess responder_;
    bool ready_ = false;
};

// Makes the test network for targets and runs body with this thread inside its client
// namespace, so every socket it opens meanwhile (the window's echoes and ports, the plain
// loop, fping) is the client's. Says why and returns 0 when that cannot be done here.
int InTestNetwork(Layout layout, const Targets& targets, bool rejecting, const std::function<int(TestNetwork&)>& body) {
    if (::geteuid() != 0) {
        std::printf("  skipped: the network namespaces need root\n");
        return 0;
    }
    TestNetwork net(layout, targets, rejecting);
    if (!net.Ready()) {
        std::printf("  skipped: the test network cannot be made here (%s)\n", qPrintable(net.Failure()));
        return 0;
    }
    vtest::TestNetwork::Inside inside(net.Client());
    if (!inside.Entered()) {
        std::printf("  skipped: cannot enter the client namespace\n");
        return 0;
    }
    return body(net);
}

// The hosts' count of echo requests, or with sent the client's, for RoundPlan::echoesSeen.
std::function<qint64()> Counter(const TestNetwork& net, bool sent = false) {
    return [&net, sent] { return net.EchoesSeen(sent); };
}

// Each round starts with the routers' ICMP budgets full again, as rounds minutes apart do.
constexpr int kRouterRestMs = 12000;

// The plain loop over targets in list order, one echo at a time with the time-out given.
struct LoopFigures {
    Verdicts verdicts;
    std::map<int, bench::Runs> answeredMsByDelay;  // round trips of the Answers, by their delay
    double wallMs = 0;
    double MedianMs(int delayMs) const {
        const auto it = answeredMsByDelay.find(delayMs);
        return it == answeredMsByDelay.end() ? -1 : it->second.Median();
    }
};
// afterEach, when given, runs after each echo with its verdict (work a monitor does then).
LoopFigures OneAtATime(const Targets& targets, int timeoutMs, const std::function<void(Verdict)>& afterEach = {}) {
    EchoLoop loop;
    LoopFigures f;
    const Clock::time_point start = Clock::now();
    for (const Target& t : targets) {
        const EchoLoop::Echoed e = loop.Probe(Ip(t.address), timeoutMs);
        if (afterEach) afterEach(e.verdict);
        f.verdicts[t.address] = e.verdict;
        if (t.kind == Kind::Answers && e.verdict == Verdict::Answered) f.answeredMsByDelay[t.delayMs].Add(e.ms);
    }
    f.wallMs = MsSince(start);
    return f;
}

// "answered A, unreachable U, timed out T" as the median counts of the rounds, each with
// the number expected of the list's kinds.
void PrintVerdictCounts(const RoundFigures& f, const Targets& targets) {
    const Verdicts expected = ExpectedVerdicts(targets);
    std::printf("  verdicts per round [expected]      answered %s [%d], unreachable %s [%d], timed out %s [%d]\n",
                qPrintable(f.Counted(Verdict::Answered).Text(0)), Count(expected, Verdict::Answered),
                qPrintable(f.Counted(Verdict::Unreachable).Text(0)), Count(expected, Verdict::Unreachable),
                qPrintable(f.Counted(Verdict::TimedOut).Text(0)), Count(expected, Verdict::TimedOut));
}

QString FpingPath() {
    for (const QString& path : {QStringLiteral("/usr/bin/fping"), QStringLiteral("/usr/sbin/fping")})
        if (QFileInfo(path).isExecutable()) return path;
    return QStandardPaths::findExecutable(QStringLiteral("fping"));
}

// fping over addresses, runs times, one echo each with timeoutMs, seconds per run; empty
// when it is not installed, and no more runs after one that outlived its bound (a
// millisecond an address, twice over, and the time-out, plus 30 s).
bench::Runs Fping(const QStringList& addresses, int runs, int timeoutMs = 1000) {
    bench::Runs seconds;
    const QString fping = FpingPath();
    if (fping.isEmpty()) return seconds;
    QTemporaryFile list;
    list.open();
    list.write(addresses.join(QLatin1Char('\n')).toLatin1() + '\n');
    list.flush();
    const int boundMs = 30000 + 2 * int(addresses.size()) + timeoutMs;
    for (int r = 0; r < runs; ++r) {
        QProcess p;  // started from this thread, so inside the client namespace
        const Clock::time_point t = Clock::now();
        p.start(fping, {QStringLiteral("-i1"), QStringLiteral("-t%1").arg(timeoutMs), QStringLiteral("-r0"),
                        QStringLiteral("-q"), QStringLiteral("-f"), list.fileName()});
        if (!p.waitForFinished(boundMs)) {
            std::printf("  (fping outlived its %d s bound and was ended)\n", boundMs / 1000);
            p.kill();
            p.waitForFinished(2000);
            break;
        }
        seconds.Add(MsSince(t) / 1000);
    }
    return seconds;
}

// fping's runs over the rounds' list (Fping with timeoutMs) beside the rounds of f.
void PrintFping(const bench::Runs& fping, const RoundFigures& f, int timeoutMs = 1000) {
    const QString label = QStringLiteral("fping -i1 -t%1 -r0").arg(timeoutMs);
    if (fping.Empty())
        std::printf("  %-33s %s\n", qPrintable(label), FpingPath().isEmpty() ? "not installed here" : "did not finish");
    else
        std::printf("  %-33s %s s; the round's median is %.2f times fping's\n", qPrintable(label),
                    qPrintable(fping.Text(2)), f.wallMs.Median() / 1000 / fping.Median());
}

// ---- work that keeps the window thread busy ----

// Spins for ms milliseconds on this thread; how long it really took.
double BusyFor(double ms) {
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < ms) {
    }
    return MsSince(start);
}

// While running, a timer of the window thread busy-waits busyMs of every periodMs: an event
// loop that other work (a plug-in's window, a repaint storm) keeps mostly busy.
class BusyLoop {
public:
    BusyLoop(int busyMs, int periodMs) : busyMs_(busyMs) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(periodMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { spentMs_ += BusyFor(busyMs_); });
    }
    void Start() {
        spentMs_ = 0;
        timer_.start();
    }
    void Stop() {
        timer_.stop();
        spentMs.Add(spentMs_);
    }
    bench::Runs spentMs;  // per round

private:
    QTimer timer_;
    int busyMs_;
    double spentMs_ = 0;
};

// ---- b, u and busy: case b's mix behind a router, some of it unreachable ----

// In case u every host whose last number ends in 7 of 20 (x.7, x.27, ...) cannot be
// reached: its way answers "host unreachable".
Targets MixWithUnreachable() {
    Targets list = MixTargets();
    for (Target& t : list)
        if ((Ip(t.address) & 0xff) % 20 == 7) t.kind = Kind::Unreachable;
    return list;
}

enum class MixVariant {
    Plain,        // b
    Unreachable,  // u
    BusyLoop,     // busy: the event loop busy 15 ms of every 20 ms during the rounds
    Timeouts,     // mixed: time-outs of 100 ms to 10 s by turns down the list
};

int CaseMix(int runs, MixVariant variant) {
    const bool unreachable = variant == MixVariant::Unreachable;
    const Targets targets = unreachable ? MixWithUnreachable() : MixTargets();
    const bool timeouts = variant == MixVariant::Timeouts;
    const ComputerSettings settings{.timeoutsMs = timeouts ? std::vector<int>{100, 300, 1000, 3000, 10000} : std::vector<int>{}};
    // With the time-outs by turns the silent are silent behind their firewall, so that the
    // same list can first be measured all answering: what its turns cost with no wait to pay.
    Targets network = targets;
    if (timeouts)
        for (Target& t : network)
            if (t.kind == Kind::Silent) t = {t.address, Kind::Answers, 0};
    return InTestNetwork(Layout::Routed, network, false, [&](TestNetwork& net) {
        RoundFigures answering;
        if (timeouts && (!FillDatabase(AddressesOf(targets), settings) ||
                         !MeasureRounds(runs, answering, {.echoesSeen = Counter(net)}) || !net.SetFirewall(targets)))
            return 1;
        if (!FillDatabase(AddressesOf(targets), settings)) return 1;
        RoundFigures f;
        // The unreachable are probed again every round (no back-off).
        if (unreachable) gOptNGRset = 1;
        BusyLoop busy(15, 20);
        RoundPlan plan{.pauseMs = unreachable ? kRouterRestMs : 0, .echoesSeen = Counter(net)};
        if (variant == MixVariant::BusyLoop) {
            plan.beforeRound = [&](int) { busy.Start(); };
            plan.afterRound = [&](int) { busy.Stop(); };
        }
        if (!MeasureRounds(runs, f, plan)) return 1;
        const int failing = NotNormal();

        // The waits one after another, with each computer's time-out: configured, and but
        // for the time-outs by turns (minutes one after another) the plain loop, once.
        double configuredMs = 0;
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            configuredMs += t.kind == Kind::Silent ? settings.TimeoutMs(i) : t.kind == Kind::Answers ? t.delayMs : 0;
        }
        const int longestSilentMs = LongestSilentTimeoutMs(targets, settings);
        if (unreachable) QTest::qWait(kRouterRestMs);
        const LoopFigures loop = timeouts ? LoopFigures{} : OneAtATime(targets, 1000);
        // fping has one time-out for all: with the time-outs by turns, the longest.
        const int fpingTimeoutMs = timeouts ? longestSilentMs : 1000;
        const bench::Runs fping = Fping(AddressesOf(targets), runs, fpingTimeoutMs);

        PrintRound("round, main window shown", f);
        PrintEveryRound(f);
        if (variant == MixVariant::BusyLoop)
            std::printf("  event loop kept busy              %s s a round\n", qPrintable(busy.spentMs.Scaled(0.001).Text(2)));
        if (timeouts)
            std::printf("  waits one after another           %.2f s configured\n", configuredMs / 1000);
        else
            std::printf("  waits one after another           %.2f s measured (plain loop, one run); %.2f s configured\n",
                        loop.wallMs / 1000, configuredMs / 1000);
        PrintFping(fping, f, fpingTimeoutMs);
        const Verdicts expected = ExpectedVerdicts(targets);
        if (!timeouts)
            std::printf("  plain loop's round trips: at once %.2f ms, slow %.2f ms, slower %.2f ms; verdicts differing "
                        "from the expected: %d of %d\n",
                        loop.MedianMs(0), loop.MedianMs(5), loop.MedianMs(50), Differing(loop.verdicts, expected),
                        int(targets.size()));
        std::printf("  computers not normal after the rounds: %d (silent or unreachable: %d)\n", failing,
                    int(targets.size()) - Count(expected, Verdict::Answered));
        if (unreachable) PrintVerdictCounts(f, targets);
        if (timeouts) {
            PrintRound("round, all answering", answering);
            PrintEveryRound(answering);
            PrintFloor(f, {.timeoutMs = longestSilentMs, .sends = int(targets.size())});
            PrintVerdictCounts(f, targets);
        }
        PrintTarget(f, timeouts ? Goal{.maxS = 11} : Goal{});
        return 0;
    });
}

// ---- b5: case b with slow turns ----

constexpr int kSlowTurnMs = 5;

// Makes turns slower inside the turn: each turn writes one line to the first log list (an
// answer, or no answer: "n回目", the failure count), and a busy wait of ms runs on each line
// chosen (all by default).
class SlowTurns {
public:
    explicit SlowTurns(int ms = kSlowTurnMs, std::function<bool(const QString& line)> chosen = {})
        : ms_(ms), chosen_(std::move(chosen)) {}
    void Attach(bench::MainWindow& window) {
        QObject::connect(&window.Form().ListPing(0), &LogLines::lineAdded, [this](const QString& line) {
            if (chosen_ && !chosen_(line)) return;
            spentMs_ += BusyFor(ms_);
            ++turns_;
        });
    }
    // Around each round: what it carried is counted from its start and taken at its end.
    void StartRound() {
        turns_ = 0;
        spentMs_ = 0;
    }
    void EndRound() {
        turns.Add(turns_);
        spentMs.Add(spentMs_);
    }
    bench::Runs turns, spentMs;  // per round

private:
    int ms_;
    std::function<bool(const QString&)> chosen_;
    int turns_ = 0;
    double spentMs_ = 0;
};

// A first log list's line for an echo that was not answered.
bool IsTimeOutLine(const QString& line) { return line.contains(QStringLiteral("回目")); }

// The address a first log list's line names ("(name:address)" at its end).
QString AddressInLine(const QString& line) {
    static const QRegularExpression whose(QStringLiteral(":([0-9.]+)\\)"));
    return whose.match(line).captured(1);
}

// Which turns of case b's list are slower, and by how much: those at places first to
// first + count - 1 of the list (counted from 0), ms each, in the round r (from 0) moved
// step * r places further down (past the list's end, on from its start); and the target for
// the rounds.
struct SlowSpan {
    int ms = kSlowTurnMs;
    int first = 0;
    int count = kMixHosts;
    int step = 0;
    Goal goal{};
    // Set: the target is instead every round at most its floor and one time-out, and 10 % more.
    bool goalOverFloor = false;
};

int CaseSlowTurns(int runs, const SlowSpan& span) {
    const Targets targets = MixTargets();
    const int n = int(targets.size());
    std::set<QString> slower;
    const auto slowFrom = [&](int first) {
        slower.clear();
        for (int i = first; i < first + span.count; ++i) slower.insert(targets[size_t(i % n)].address);
    };
    return InTestNetwork(Layout::Routed, targets, false, [&](TestNetwork& net) {
        const ComputerSettings settings{.failAfter = 1000};
        RoundFigures plain, slowed;
        if (!FillDatabase(AddressesOf(targets), settings) || !MeasureRounds(runs, plain, {.echoesSeen = Counter(net)}))
            return 1;
        SlowTurns slow(span.ms, [&slower](const QString& line) { return slower.count(AddressInLine(line)) > 0; });
        if (!FillDatabase(AddressesOf(targets), settings) ||
            !MeasureRounds(runs, slowed,
                           {.onWindow = [&](bench::MainWindow& w) { slow.Attach(w); },
                            .beforeRound = [&](int round) {
                                slowFrom(span.first + span.step * round);
                                slow.StartRound();
                            },
                            .afterRound = [&](int) { slow.EndRound(); },
                            .echoesSeen = Counter(net)}))
            return 1;
        const bench::Runs fping = Fping(AddressesOf(targets), runs);
        const QString which = span.count == n
                                  ? QStringLiteral("every turn")
                                  : QStringLiteral("turns %1-%2").arg(span.first).arg(span.first + span.count - 1);
        QString label = QStringLiteral("round, %1 %2 ms slower").arg(which).arg(span.ms);
        if (span.step) label += QStringLiteral(", moving %1 places a round").arg(span.step);
        PrintRound("round, unslowed", plain);
        PrintEveryRound(plain);
        PrintRound(qPrintable(label), slowed);
        PrintEveryRound(slowed);
        std::printf("  slowness the rounds carried       %s s in %s turns of %d\n",
                    qPrintable(slow.spentMs.Scaled(0.001).Text(2)), qPrintable(slow.turns.Text(0)), int(targets.size()));
        PrintFping(fping, slowed);
        const Floor floor{.timeoutMs = LongestSilentTimeoutMs(targets, settings),
                          .sends = n,
                          .workMs = slow.spentMs.Median(),
                          .work = QStringLiteral("%1 turns %2 ms slower").arg(span.count).arg(span.ms)};
        PrintFloor(slowed, floor);
        Goal goal = span.goal;
        if (span.goalOverFloor) {
            goal.maxS = 1.1 * (floor.Ms() + settings.timeoutMs) / 1000;
            goal.basis = QStringLiteral("the floor and one time-out, and 10 % more");
        }
        PrintTarget(slowed, goal);
        return 0;
    });
}

// ---- r: on-link computers some of which reject echoes ----

int CaseRejecting(int runs) {
    // 300 answering at once (10.78.1-4, every other address); after every tenth of them one
    // whose firewall rejects (the address between), by turns "administratively prohibited"
    // and "port unreachable".
    Targets answering, mixed;
    for (int i = 0; i < 300; ++i) {
        const Target t{HostAddress(i / 75 + 1, 2 * (i % 75)), Kind::Answers, 0};
        answering.push_back(t);
        mixed.push_back(t);
        if (i % 10 == 9) {
            const int k = i / 10;
            mixed.push_back({HostAddress(i / 75 + 1, 2 * (i % 75) + 1), k % 2 ? Kind::PortUnreachable : Kind::Prohibited});
        }
    }
    return InTestNetwork(Layout::OnLink, mixed, true, [&](TestNetwork& net) {
        gOptNGRset = 1;  // the rejecting ones are probed every round
        RoundFigures without, with;
        if (!FillDatabase(AddressesOf(answering)) || !MeasureRounds(runs, without, {.echoesSeen = Counter(net)}))
            return 1;
        if (!FillDatabase(AddressesOf(mixed)) || !MeasureRounds(runs, with, {.echoesSeen = Counter(net)})) return 1;
        PrintRound("round, the 300 answering only", without);
        PrintRound("round, with the 30 rejecting", with);
        std::printf("  difference of the medians         %.0f ms\n", with.wallMs.Median() - without.wallMs.Median());
        PrintVerdictCounts(with, mixed);
        PrintTarget(with, {});
        return 0;
    });
}

// ---- g: computers behind a dead gateway ----

int CaseDeadGateway(int runs) {
    Targets targets;
    for (int i = 0; i < 200; ++i) targets.push_back({QStringLiteral("10.78.5.%1").arg(i + 1), Kind::DeadGateway});
    InListOrder(targets);  // all alike
    return InTestNetwork(Layout::Routed, targets, false, [&](TestNetwork& net) {
        gOptNGRset = 1;  // every round probes them all
        RoundFigures f;
        // A few seconds apart: the neighbour entry has failed and this machine's global
        // ICMP budget is full again. No echo gets past this machine: those it sent count.
        if (!FillDatabase(AddressesOf(targets), {.timeoutMs = 5000}) ||
            !MeasureRounds(runs, f, {.pauseMs = 5000, .echoesSeen = Counter(net, true), .echoesAre = "sent"}))
            return 1;
        PrintRound("round", f);
        std::printf("  found unreachable (接続NG)         %s of %d per round; the others timed out\n",
                    qPrintable(f.Counted(Verdict::Unreachable).Text(0)), int(targets.size()));
        PrintTarget(f, {});
        return 0;
    });
}

// ---- c152: a mixed network behind one router, against one echo at a time ----

int CaseBehindRouter(int runs) {
    // Of every 15: ten answering at once, four silent, one rejecting by its firewall (by
    // turns "administratively prohibited" and "port unreachable"); one after the first
    // fifteen and one in the middle lie behind the router's "unreachable" routes.
    Targets targets;
    for (int i = 0; i < 150; ++i) {
        const int place = i % 15;
        const Kind kind = place < 10   ? Kind::Answers
                          : place < 14 ? Kind::Silent
                          : (i / 15) % 2 ? Kind::PortUnreachable
                                         : Kind::Prohibited;
        targets.push_back({HostAddress(i / 75 + 1, 2 * (i % 75)), kind, 0});
        if (i == 14 || i == 74) targets.push_back({HostAddress(i / 75 + 1, 2 * (i % 75) + 1), Kind::Unreachable});
    }
    return InTestNetwork(Layout::Router, targets, true, [&](TestNetwork& net) {
        gOptNGRset = 1;  // the unreachable are probed every round
        RoundFigures f;
        if (!FillDatabase(AddressesOf(targets)) ||
            !MeasureRounds(runs, f, {.pauseMs = kRouterRestMs, .echoesSeen = Counter(net)}))
            return 1;
        QTest::qWait(kRouterRestMs);
        const LoopFigures loop = OneAtATime(targets, 1000);
        bench::Runs differing;
        for (const Verdicts& v : f.verdicts) differing.Add(Differing(v, loop.verdicts));
        PrintRound("round", f);
        std::printf("  one echo at a time (plain loop)   %.2f s (one run)\n", loop.wallMs / 1000);
        PrintVerdictCounts(f, targets);
        std::printf("  one at a time [expected]          answered %d [%d], unreachable %d [%d], timed out %d [%d]\n",
                    Count(loop.verdicts, Verdict::Answered), Count(ExpectedVerdicts(targets), Verdict::Answered),
                    Count(loop.verdicts, Verdict::Unreachable), Count(ExpectedVerdicts(targets), Verdict::Unreachable),
                    Count(loop.verdicts, Verdict::TimedOut), Count(ExpectedVerdicts(targets), Verdict::TimedOut));
        std::printf("  round's verdicts differing from one at a time: %s of %d\n", qPrintable(differing.Text(0)),
                    int(targets.size()));
        PrintTarget(f, {});
        return 0;
    });
}

// ---- f300: a third of case b's mix flapping between rounds ----

int CaseFlapping(int runs) {
    const Targets targets = MixTargets();
    // Every third host flaps; while down, by turns its firewall drops its echoes or rejects
    // them ("administratively prohibited").
    Targets down;
    for (int i = 1; i < int(targets.size()); i += 3)
        down.push_back({targets[size_t(i)].address, down.size() % 2 ? Kind::Prohibited : Kind::Silent});
    const int rejected = int(std::count_if(down.begin(), down.end(), [](const Target& t) { return t.kind == Kind::Prohibited; }));
    return InTestNetwork(Layout::Routed, targets, true, [&](TestNetwork& net) {
        gOptNGRset = 1;  // the rejected are probed again in the next round
        RoundFigures steady, flapping;
        bool failed = false;
        if (!FillDatabase(AddressesOf(targets)) || !MeasureRounds(runs, steady, {.echoesSeen = Counter(net)})) return 1;
        // A first round on the network as loaded, then every round after a change: the odd
        // ones after the flapping hosts went down, the even ones after they came back.
        if (!FillDatabase(AddressesOf(targets)) ||
            !MeasureRounds(runs, flapping,
                           {.uncounted = 1,
                            .beforeRound = [&](int round) {
                                failed = !net.SetFirewall(round % 2 ? down : Targets{}) || failed;
                            },
                            .echoesSeen = Counter(net)}))
            return 1;
        if (failed) std::printf("  warning: the firewall could not always be changed (%s)\n", qPrintable(net.Failure()));
        net.SetFirewall({});
        bench::Runs wentDown, cameBack, foundDown;
        for (size_t i = 0; i < flapping.wallMs.values.size(); ++i) {
            (i % 2 ? cameBack : wentDown).Add(flapping.wallMs.values[i] / 1000);
            if (i % 2 == 0) foundDown.Add(Count(flapping.verdicts[i], Verdict::Unreachable));
        }
        PrintRound("rounds, none flapping", steady);
        PrintRound("rounds, 100 flapping", flapping);
        std::printf("    after the 100 went down         %s s; found unreachable %s [%d rejected]\n",
                    qPrintable(wentDown.Text(2)), qPrintable(foundDown.Text(0)), rejected);
        if (!cameBack.Empty()) std::printf("    after they came back            %s s\n", qPrintable(cameBack.Text(2)));
        PrintTarget(flapping, {});
        return 0;
    });
}

// ---- s40: silent computers whose time-outs each cost the window 50 ms of alarm work ----

constexpr int kAlarmWorkMs = 50;

// The floor of rounds over sends computers, silent ones with the time-out given, whose
// time-outs carried that alarm work: spentMs in timeOuts each round.
Floor AlarmWorkFloor(int sends, const bench::Runs& spentMs, const bench::Runs& timeOuts, int timeoutMs = 1000) {
    return {.timeoutMs = timeoutMs,
            .sends = sends,
            .workMs = spentMs.Median(),
            .work = QStringLiteral("alarm work of %1 ms in %2 time-outs")
                        .arg(kAlarmWorkMs)
                        .arg(timeOuts.Median(), 0, 'f', 0)};
}

int CaseSilentWithAlarmWork(int runs) {
    // Of every five behind the router one answering at once and four silent.
    Targets targets;
    for (int i = 0; i < 50; ++i)
        targets.push_back({HostAddress(1, i), i % 5 ? Kind::Silent : Kind::Answers, 0});
    return InTestNetwork(Layout::Router, targets, false, [&](TestNetwork& net) {
        // Every time-out is an alarm (one unanswered echo is enough), and the window spends
        // 50 ms on each, in the turn, as on the first log list's line for it.
        SlowTurns work(kAlarmWorkMs, IsTimeOutLine);
        RoundFigures f;
        if (!FillDatabase(AddressesOf(targets), {.failAfter = 1}) ||
            !MeasureRounds(runs, f,
                           {.onWindow = [&](bench::MainWindow& w) { work.Attach(w); },
                            .beforeRound = [&](int) { work.StartRound(); },
                            .afterRound = [&](int) { work.EndRound(); },
                            .echoesSeen = Counter(net)}))
            return 1;
        const LoopFigures loop = OneAtATime(targets, 1000, [](Verdict v) {
            if (v == Verdict::TimedOut) BusyFor(kAlarmWorkMs);
        });
        PrintRound("round", f);
        PrintEveryRound(f);
        std::printf("  alarm work the rounds carried     %s s in %s time-outs\n",
                    qPrintable(work.spentMs.Scaled(0.001).Text(2)), qPrintable(work.turns.Text(0)));
        std::printf("  one at a time (plain loop, the same work after each time-out) %.2f s (one run)\n",
                    loop.wallMs / 1000);
        PrintVerdictCounts(f, targets);
        PrintFloor(f, AlarmWorkFloor(int(targets.size()), work.spentMs, work.turns));
        PrintTarget(f, {});
        return 0;
    });
}

// ---- outage and outage0: 40 in a row of 120 answering computers go silent, with alarm work ----

constexpr int kOutageHosts = 120;
constexpr int kOutageFirst = 40;  // from the 41st
constexpr int kOutageCount = 40;  // to the 80th

// How a case's rounds run: by turns answeringFirst rounds all answering, the outage's round
// and, with goesOn, a round with the outage going on; all in one window, or with windowEach
// each run's turn in a window (and database) of its own, so no round before the first of
// them had an outage or alarm work.
struct OutageRounds {
    int answeringFirst = 1;
    bool goesOn = true;
    bool windowEach = false;
    Goal goal{.maxS = 4};
};

// The rounds of more after those of into, as if measured in one go.
void Append(RoundFigures& into, const RoundFigures& more) {
    const auto append = [](bench::Runs& a, const bench::Runs& b) {
        a.values.insert(a.values.end(), b.values.begin(), b.values.end());
    };
    append(into.wallMs, more.wallMs);
    append(into.cpuMs, more.cpuMs);
    append(into.stallMs, more.stallMs);
    append(into.echoes, more.echoes);
    into.wasCut.insert(into.wasCut.end(), more.wasCut.begin(), more.wasCut.end());
    into.verdicts.insert(into.verdicts.end(), more.verdicts.begin(), more.verdicts.end());
    into.cut += more.cut;
    into.computers = more.computers;
    into.limitMs = more.limitMs;
    into.echoesAre = more.echoesAre;
}

int CaseOutage(int runs, const OutageRounds& rounds) {
    Targets targets, silent;  // silent: the hosts during the outage
    for (int i = 0; i < kOutageHosts; ++i) {
        targets.push_back({HostAddress(1, i), Kind::Answers, 0});
        const bool out = i >= kOutageFirst && i < kOutageFirst + kOutageCount;
        silent.push_back({targets.back().address, out ? Kind::Silent : Kind::Answers, 0});
    }
    const int begunAt = rounds.answeringFirst;  // the outage's round, in each turn of rounds
    const int turn = begunAt + 1 + (rounds.goesOn ? 1 : 0);
    // The kinds of round, by their place in the turn.
    QStringList kinds;
    for (int k = 0; k < begunAt; ++k)
        kinds << (begunAt == 1 ? QStringLiteral("all answering") : QStringLiteral("all answering (%1)").arg(k + 1));
    kinds << QStringLiteral("the outage begun");
    if (rounds.goesOn) kinds << QStringLiteral("the outage going on");
    return InTestNetwork(Layout::Router, targets, false, [&](TestNetwork& net) {
        // As in s40: every time-out is an alarm that costs the window 50 ms in the turn.
        SlowTurns work(kAlarmWorkMs, IsTimeOutLine);
        RoundFigures f;
        bool failed = false;
        const RoundPlan plan{.onWindow = [&](bench::MainWindow& w) { work.Attach(w); },
                             .beforeRound = [&](int round) {
                                 work.StartRound();
                                 // The firewall of the 40 drops their echoes from the outage's
                                 // round on, and lets them through again for the next round
                                 // all answering.
                                 const int place = round % turn;
                                 if (place <= begunAt)
                                     failed = !net.SetFirewall(place == begunAt ? silent : Targets{}) || failed;
                             },
                             .afterRound = [&](int) { work.EndRound(); },
                             .echoesSeen = Counter(net)};
        const int windows = rounds.windowEach ? runs : 1;
        for (int w = 0; w < windows; ++w) {
            RoundFigures part;
            if (!FillDatabase(AddressesOf(targets), {.failAfter = 1}) || !MeasureRounds(runs / windows * turn, part, plan))
                return 1;
            Append(f, part);
        }
        if (failed) std::printf("  warning: the firewall could not always be changed (%s)\n", qPrintable(net.Failure()));
        // fping over the list as the outage has it.
        net.SetFirewall(silent);
        const bench::Runs fping = Fping(AddressesOf(targets), runs);
        net.SetFirewall({});
        const RoundFigures begun = EveryNth(f, size_t(begunAt), size_t(turn));
        for (int k = 0; k < turn; ++k) {
            PrintRound(qPrintable(QStringLiteral("rounds, %1").arg(kinds[k])), EveryNth(f, size_t(k), size_t(turn)));
            std::printf("    alarm work they carried         %s s in %s time-outs\n",
                        qPrintable(EveryNth(work.spentMs, size_t(k), size_t(turn)).Scaled(0.001).Text(2)),
                        qPrintable(EveryNth(work.turns, size_t(k), size_t(turn)).Text(0)));
        }
        std::printf("  all rounds in the order run, %d a run (%s)%s\n", turn, qPrintable(kinds.join(QLatin1String(", "))),
                    rounds.windowEach ? ", each run in a window of its own" : "");
        PrintEveryRound(f);
        PrintVerdictCounts(begun, silent);
        std::printf("  the outage's round:\n");
        PrintFping(fping, begun);
        PrintFloor(begun, AlarmWorkFloor(kOutageHosts, EveryNth(work.spentMs, size_t(begunAt), size_t(turn)),
                                         EveryNth(work.turns, size_t(begunAt), size_t(turn))));
        PrintTarget(begun, rounds.goal);
        return 0;
    });
}

// ---- n20000s and mixed2000: computers on a namespace's loopback, some silent ----

// n computers on the loopback, the last of every silentEvery silent, with the time-outs
// by turns down the list (none given: 1000 ms each).
struct LoopbackList {
    int n = 0;
    int silentEvery = 5;
    std::vector<int> timeoutsMs{};
    Goal goal{};
};

int CaseLoopbackWithSilent(int runs, const LoopbackList& list) {
    Targets targets;
    for (int i = 0; i < list.n; ++i)
        targets.push_back(
            {LoopbackAddress(i), i % list.silentEvery == list.silentEvery - 1 ? Kind::Silent : Kind::Answers, 0});
    return InTestNetwork(Layout::Loopback, targets, false, [&](TestNetwork& net) {
        const ComputerSettings settings{.timeoutsMs = list.timeoutsMs};
        RoundFigures f;
        if (!FillDatabase(AddressesOf(targets), settings) || !MeasureRounds(runs, f, {.echoesSeen = Counter(net)}))
            return 1;
        // fping has one time-out for all: with the time-outs by turns, the longest.
        const int longestSilentMs = LongestSilentTimeoutMs(targets, settings);
        const bench::Runs fping = Fping(AddressesOf(targets), runs, longestSilentMs);
        PrintRound("round", f);
        PrintEveryRound(f);
        PrintVerdictCounts(f, targets);
        PrintFping(fping, f, longestSilentMs);
        PrintFloor(f, {.timeoutMs = longestSilentMs, .sends = list.n});
        PrintTarget(f, list.goal);
        return 0;
    });
}

// ---- o20: switched-off computers on the far link of a router ----

int CaseSwitchedOff(int runs) {
    // Of every three on the hosts' link (10.78.10.100-159), two answering at once and one
    // switched off: an address that nobody holds.
    Targets targets;
    for (int i = 0; i < 60; ++i) targets.push_back({HostAddress(10, i), i % 3 == 2 ? Kind::SwitchedOff : Kind::Answers, 0});
    // Each round can take most of a minute, with the router's budget rested before it.
    const int rounds = std::min(runs, 3);
    return InTestNetwork(Layout::Router, targets, false, [&](TestNetwork& net) {
        gOptNGRset = 1;  // the switched-off are probed every round
        RoundFigures f;
        if (!FillDatabase(AddressesOf(targets), {.timeoutMs = 5000}) ||
            !MeasureRounds(rounds, f, {.pauseMs = kRouterRestMs, .echoesSeen = Counter(net)}))
            return 1;
        QTest::qWait(kRouterRestMs);
        const LoopFigures loop = OneAtATime(targets, 5000);
        if (rounds < runs) std::printf("  (%d rounds, not %d: each takes up to most of a minute)\n", rounds, runs);
        PrintRound("round", f);
        PrintEveryRound(f);
        PrintVerdictCounts(f, targets);
        std::printf("  one at a time (plain loop)        %.2f s (one run): answered %d, unreachable %d, timed out %d\n",
                    loop.wallMs / 1000, Count(loop.verdicts, Verdict::Answered), Count(loop.verdicts, Verdict::Unreachable),
                    Count(loop.verdicts, Verdict::TimedOut));
        PrintTarget(f, {});
        return 0;
    });
}

// ---- forged and flood: ICMP errors that name no request ----

// tests/servers/forged_errors.py (the round tests' forger) in the router's namespace, on
// its link to the client: it learns the echo identifier from the requests it sees pass and
// sends perSecond "host unreachable" errors a second that name no request (a sequence no
// request carried, or a destination none went to), from the router's address or from
// random ones.
class Forger {
public:
    Forger(const TestNetwork& net, int perSecond, bool randomSources) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args = {QStringLiteral("netns"), QStringLiteral("exec"), net.Router(), QStringLiteral(VANTORO_PYTHON),
                            QStringLiteral(VANTORO_SOURCE_DIR "/tests/servers/forged_errors.py"), QStringLiteral("n0"),
                            QStringLiteral("10.78.0.1"), QString::number(perSecond)};
        if (randomSources) args << QStringLiteral("--random-sources");
        process_.start(QStringLiteral("ip"), args);
        started_ = process_.waitForReadyRead(5000) && process_.readLine().startsWith("ready");
    }
    ~Forger() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    Forger(const Forger&) = delete;
    Forger& operator=(const Forger&) = delete;
    bool Started() const { return started_; }
    // Errors sent so far, as last reported (about once a second).
    qint64 Sent() {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("sent ")) sent_ = line.mid(5).toLongLong();
        }
        return sent_;
    }

private:
    QProcess process_;
    bool started_ = false;
    qint64 sent_ = 0;
};

int CaseForged(int runs) {
    // Case b's first 60 (20 silent) behind a router.
    Targets targets = MixTargets();
    targets.resize(60);
    return InTestNetwork(Layout::Router, targets, false, [&](TestNetwork& net) {
        RoundFigures plain, forged;
        if (!FillDatabase(AddressesOf(targets)) || !MeasureRounds(runs, plain, {.echoesSeen = Counter(net)})) return 1;
        const LoopFigures loop = OneAtATime(targets, 1000);
        Forger forger(net, 1, false);
        if (!forger.Started()) {
            std::printf("  skipped: the forger did not start\n");
            return 0;
        }
        if (!FillDatabase(AddressesOf(targets)) ||
            !MeasureRounds(runs, forged, {.echoesSeen = Counter(net), .limitMs = kForgedRoundLimitMs}))
            return 1;
        const LoopFigures forgedLoop = OneAtATime(targets, 1000);
        const qint64 sent = forger.Sent();
        bench::Runs differing;
        for (const Verdicts& v : forged.verdicts) differing.Add(Differing(v, forgedLoop.verdicts));
        PrintRound("round, no forger", plain);
        PrintRound("round, one forged error a second", forged);
        PrintEveryRound(forged);
        std::printf("  one at a time (plain loop)        %.2f s without the forger, %.2f s with it (one run each)\n",
                    loop.wallMs / 1000, forgedLoop.wallMs / 1000);
        std::printf("  forged round's median against: the unforged round %.2f times, one at a time with the forger "
                    "%.2f times; limit 1.2 x + 0.5 s: %.2f s and %.2f s\n",
                    forged.wallMs.Median() / plain.wallMs.Median(), forged.wallMs.Median() / forgedLoop.wallMs,
                    (1.2 * plain.wallMs.Median() + 500) / 1000, (1.2 * forgedLoop.wallMs + 500) / 1000);
        std::printf("  forged errors sent                %lld in all; round's verdicts differing from one at a time: %s of %d\n",
                    sent, qPrintable(differing.Text(0)), int(targets.size()));
        PrintTarget(forged, {});
        return 0;
    });
}

// This process's resident memory now, MB.
double RssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024 : 0;
}

int CaseFlood(int runs) {
    const Targets targets = MixTargets();
    return InTestNetwork(Layout::Router, targets, false, [&](TestNetwork& net) {
        Forger forger(net, 10000, true);
        if (!forger.Started()) {
            std::printf("  skipped: the forger did not start\n");
            return 0;
        }
        RoundFigures f;
        bench::Runs growthMb, floodPerSecond;
        double before = 0, first = 0;
        qint64 sentBefore = 0;
        Clock::time_point start;
        if (!FillDatabase(AddressesOf(targets)) ||
            !MeasureRounds(runs, f,
                           {.beforeRound = [&](int round) {
                                before = RssMb();
                                if (round == 0) first = before;
                                sentBefore = forger.Sent();
                                start = Clock::now();
                            },
                            .afterRound = [&](int) {
                                growthMb.Add(RssMb() - before);
                                // The forger reports about once a second: over a round's
                                // length its count is only roughly the round's.
                                QTest::qWait(1100);
                                floodPerSecond.Add(double(forger.Sent() - sentBefore) / (MsSince(start) / 1000));
                            },
                            .echoesSeen = Counter(net),
                            .limitMs = kForgedRoundLimitMs}))
            return 1;
        PrintRound("round under the flood", f);
        std::printf("  VmRSS growth over a round         %s MB; after the last round %.1f MB more than before the first\n",
                    qPrintable(growthMb.Text(2)), RssMb() - first);
        std::printf("  forged errors a second (roughly)  %s; %lld in all\n", qPrintable(floodPerSecond.Text(0)),
                    forger.Sent());
        PrintVerdictCounts(f, targets);
        PrintTarget(f, {});
        return 0;
    });
}

// ---- f300a: a changing network, alarms on ----

// How a flapping host of case f300a is down.
enum class Outage {
    Firewall,  // its firewall drops its echoes or rejects them (by turns)
    Route,     // the router before it answers "host unreachable" for it
    Link,      // its link behind the router is down: its address is held by nobody
};
constexpr Outage kOutages[] = {Outage::Firewall, Outage::Route, Outage::Link};
const char* OutageName(Outage o) {
    switch (o) {
    case Outage::Firewall: return "behind its firewall";
    case Outage::Route: return "behind a router's unreachable route";
    default: return "link down behind the router";
    }
}

// Takes hosts down and up again on a schedule of random spans (down 30-90 s, up 20-60 s,
// the first change within 40 s) from Start until Stop (at most horizonMs), on a thread of
// its own, so the changes fall between rounds and within them alike; notes when each
// outage really began and ended.
class Flapping {
public:
    struct Span {
        size_t host;  // into the hosts given
        Outage kind;
        Clock::time_point from, to;  // to: when it came back, or when the flapping stopped
        bool ended = false;          // it came back: the whole outage was there to be seen
    };
    Flapping(TestNetwork& net, std::vector<std::pair<Target, Outage>> hosts, int horizonMs)
        : net_(net), hosts_(std::move(hosts)) {
        std::mt19937 random(300);
        auto between = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        for (size_t h = 0; h < hosts_.size(); ++h) {
            bool down = false;
            for (int at = between(0, 40000); at < horizonMs; at += down ? between(30000, 90000) : between(20000, 60000)) {
                down = !down;
                changes_.push_back({at, h, down});
            }
        }
        std::sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) { return a.atMs < b.atMs; });
    }
    ~Flapping() { Stop(); }
    Flapping(const Flapping&) = delete;
    Flapping& operator=(const Flapping&) = delete;

    void Start() {
        start_ = Clock::now();
        thread_.reset(QThread::create([this] { Run(); }));
        thread_->start();
    }
    void Stop() {
        if (!thread_) return;
        thread_->requestInterruption();
        thread_->wait(60000);
        thread_.reset();
    }
    double SinceStartMs() const { return MsSince(start_); }
    // From the main thread once stopped.
    const std::vector<Span>& Spans() const { return spans_; }
    int Failed() const { return failed_; }
    const std::vector<std::pair<Target, Outage>>& Hosts() const { return hosts_; }

private:
    struct Change {
        int atMs;
        size_t host;
        bool down;
    };
    void Run() {
        std::map<size_t, size_t> open;  // host: its span under way
        for (const Change& c : changes_) {
            while (MsSince(start_) < c.atMs)
                if (QThread::currentThread()->isInterruptionRequested()) return Close(open);
                else QThread::msleep(20);
            const auto& [target, kind] = hosts_[c.host];
            bool ok = true;
            switch (kind) {
            case Outage::Firewall:
                if (c.down)
                    firewall_[target.address] = ++firewallTurns_ % 2 ? Kind::Prohibited : Kind::Silent;
                else
                    firewall_.erase(target.address);
                ok = net_.SetFirewall(FirewallRules());
                break;
            case Outage::Route: ok = net_.SetUnreachableRoute(target.address, c.down); break;
            case Outage::Link: ok = net_.SetHeld(target.address, !c.down); break;
            }
            failed_ += !ok;
            if (c.down) {
                open[c.host] = spans_.size();
                spans_.push_back({c.host, kind, Clock::now(), {}});
            } else if (const auto it = open.find(c.host); it != open.end()) {
                spans_[it->second].to = Clock::now();
                spans_[it->second].ended = true;
                open.erase(it);
            }
        }
        while (!QThread::currentThread()->isInterruptionRequested()) QThread::msleep(20);
        Close(open);
    }
    void Close(const std::map<size_t, size_t>& open) {
        for (const auto& [host, span] : open) spans_[span].to = Clock::now();
    }
    Targets FirewallRules() const {
        Targets rules;
        for (const auto& [address, kind] : firewall_) rules.push_back({address, kind});
        return rules;
    }

    TestNetwork& net_;
    std::vector<std::pair<Target, Outage>> hosts_;
    std::vector<Change> changes_;
    Clock::time_point start_ = Clock::now();
    std::unique_ptr<QThread> thread_;
    // The thread's own while it runs:
    std::map<QString, Kind> firewall_;  // those down behind their firewall
    int firewallTurns_ = 0;
    std::vector<Span> spans_;
    int failed_ = 0;
};

// Rounds go on for at least so long, and at least the runs asked for, while the network
// changes (for at most the horizon, beyond any rounds' bound).
constexpr int kChangingNetworkMs = 200000;
constexpr int kFlappingHorizonMs = 3 * 3600 * 1000;

int CaseChangingWithAlarms(int runs) {
    // Case b's 300 behind a router; the 100 answering at once flap, by turns behind their
    // firewall, behind an unreachable route, or with their link going down (these hold an
    // address of the hosts' link, 10.78.10.100-133, instead).
    Targets targets = MixTargets();
    std::vector<std::pair<Target, Outage>> flapping;
    for (size_t i = 0; i < targets.size(); ++i) {
        Target& t = targets[i];
        if (t.kind != Kind::Answers || t.delayMs != 0) continue;
        const Outage kind = kOutages[flapping.size() % 3];
        if (kind == Outage::Link) t.address = QStringLiteral("10.78.10.%1").arg(100 + flapping.size() / 3);
        flapping.push_back({t, kind});
    }
    InListOrder(targets);  // those on the hosts' link last
    return InTestNetwork(Layout::Router, targets, true, [&](TestNetwork& net) {
        // Alarms on: one person in charge of the group, by mail to the tests' SMTP sink and
        // by LAN messenger datagram to a port of 127.0.0.2 here; every time-out an alarm.
        vtest::SmtpSink sink;
        if (!sink.Start()) {
            std::printf("  skipped: the SMTP sink did not start\n");
            return 0;
        }
        if (!FillDatabase(AddressesOf(targets), {.failAfter = 1}) ||
            !vtest::Exec(gOptDatabasePath,
                         QStringLiteral("INSERT INTO TBL_User (職番,氏名,所属名,連絡先,アドレス,警報種別,メール送信有無,"
                                        "メール1,メール2) VALUES ('P1','当番','IT','1','127.0.0.2','1',-1,"
                                        "'p1@example.jp',NULL)")) ||
            !vtest::Exec(gOptDatabasePath,
                         QStringLiteral("INSERT INTO TBL_MsgSend (グループ,アドレス,職番) VALUES ('G',NULL,'P1')")))
            return 1;
        QUdpSocket messages;
        int datagrams = 0;
        // When each alarm datagram came, by the host its text names ("IP=address,").
        std::map<QString, std::vector<Clock::time_point>> alarms;
        const QRegularExpression named(QStringLiteral("IP=([0-9.]+),"));
        QObject::connect(&messages, &QUdpSocket::readyRead, [&] {
            while (messages.hasPendingDatagrams()) {
                const QString host = named.match(ParseLanDatagram(messages.receiveDatagram().data()).data).captured(1);
                if (!host.isEmpty()) alarms[host].push_back(Clock::now());
                ++datagrams;
            }
        });
        Flapping flaps(net, flapping, kFlappingHorizonMs);
        // Each turn of a flapping host: when it wrote its line to the first log list, and
        // whether that line found the host down (no answer, or unreachable: 接続NG).
        std::map<QString, std::vector<std::pair<Clock::time_point, bool>>> turns;
        for (const auto& [t, kind] : flapping) turns[t.address];
        RoundFigures f;
        Clock::time_point roundsFrom, roundsTo;  // the first round's start, the last one's end
        const bool measured = MeasureRounds(
            runs, f,
            {.pauseMs = 1000,
             .onWindow = [&](bench::MainWindow& w) {
                 gOptSendMsg = true;
                 gOptMailUserID = QStringLiteral("alarm");
                 gOptPOPServer = QStringLiteral("127.0.0.1");
                 gOptMailServer.clear();
                 w.Form().NotifyTarget()->mailPort = sink.Port();
                 messages.bind(QHostAddress(QStringLiteral("127.0.0.2")), gOptPort);
                 QObject::connect(&w.Form().ListPing(0), &LogLines::lineAdded, [&](const QString& line) {
                     const auto it = turns.find(AddressInLine(line));
                     if (it != turns.end())
                         it->second.push_back({Clock::now(), IsTimeOutLine(line) || line.contains(QStringLiteral("接続NG"))});
                 });
                 flaps.Start();
             },
             .beforeRound = [&](int round) {
                 if (round == 0) roundsFrom = Clock::now();
             },
             .afterRound = [&](int) { roundsTo = Clock::now(); },
             .echoesSeen = Counter(net),
             .enough = [&] { return flaps.SinceStartMs() >= kChangingNetworkMs; }});
        flaps.Stop();
        gOptSendMsg = false;
        if (!measured) return 1;

        // An outage is seen when a turn of its host while it lasted found the host down;
        // one in which no turn of its host fell is not seen either.
        std::map<Outage, std::pair<int, int>> seen;  // kind: seen, outages
        int withoutTurn = 0;
        // Of the outages begun during the rounds: how long until the first alarm about the
        // host after it began, where one came while it lasted (or by the end, for those still
        // under way then); of the others, those alarmed only once the host was up again (before
        // its next outage).
        bench::Runs toAlarmS;
        int begun = 0, unalarmed = 0, alarmedWhenUp = 0, downAtEnd = 0;
        const std::vector<Flapping::Span>& spans = flaps.Spans();
        for (const Flapping::Span& s : spans) {
            const QString& host = flaps.Hosts()[s.host].first.address;
            if (s.from >= roundsFrom && s.from <= roundsTo) {
                ++begun;
                const std::vector<Clock::time_point>& at = alarms[host];
                const auto first = std::lower_bound(at.begin(), at.end(), s.from);
                if (first != at.end() && *first <= s.to) {
                    toAlarmS.Add(std::chrono::duration<double>(*first - s.from).count());
                } else if (!s.ended) {
                    ++downAtEnd;
                } else {
                    const Flapping::Span* const end = spans.data() + spans.size();
                    const Flapping::Span* next =
                        std::find_if(&s + 1, end, [&s](const Flapping::Span& o) { return o.host == s.host; });
                    ++unalarmed;
                    alarmedWhenUp += first != at.end() && (next == end || *first < next->from);
                }
            }
            if (!s.ended) continue;
            bool within = false, found = false;
            for (const auto& [at, down] : turns[host])
                if (at >= s.from && at <= s.to) {
                    within = true;
                    found = found || down;
                }
            withoutTurn += !within;
            ++seen[s.kind].second;
            seen[s.kind].first += found;
        }
        // Answering hosts that never flap, found not answering.
        std::set<QString> flappers;
        for (const auto& [t, kind] : flapping) flappers.insert(t.address);
        bench::Runs wrong;
        for (const Verdicts& v : f.verdicts) {
            int n = 0;
            for (const Target& t : targets)
                n += t.kind == Kind::Answers && !flappers.count(t.address) && v.at(t.address) != Verdict::Answered;
            wrong.Add(n);
        }
        PrintRound("round", f);
        PrintEveryRound(f);
        std::printf("  outages (30-90 s, those over before the rounds ended) seen by a round while they lasted:\n");
        int allSeen = 0, all = 0;
        for (const Outage kind : kOutages) {
            const auto [n, of] = seen[kind];
            allSeen += n;
            all += of;
            std::printf("    %-36s %d of %d (%.1f %%)\n", OutageName(kind), n, of, of ? 100.0 * n / of : 0.0);
        }
        std::printf("    %-36s %d of %d (%.1f %%); in %d of them no turn of the host fell\n", "all", allSeen, all,
                    all ? 100.0 * allSeen / all : 0.0, withoutTurn);
        std::printf("  answering hosts that never flap found not answering: %s per round\n", qPrintable(wrong.Text(0)));
        std::printf("  alarms delivered                  %d mails, %d messenger datagrams\n", sink.MailCount(), datagrams);
        std::printf("  first alarm after an outage began median %.1f s, max %.1f s, in %d of the %d begun during the "
                    "rounds (its messenger datagram); none while it lasted: %d (%d of them alarmed once it was over)",
                    toAlarmS.Median(), toAlarmS.Max(), int(toAlarmS.values.size()), begun, unalarmed, alarmedWhenUp);
        if (downAtEnd) std::printf("; still down at the end with none yet: %d", downAtEnd);
        std::printf("\n");
        if (flaps.Failed()) std::printf("  warning: %d changes of the network failed (%s)\n", flaps.Failed(), qPrintable(net.Failure()));
        PrintTarget(f, {});
        return 0;
    });
}

// ---- the cases ----

struct Case {
    QString name;
    const char* heading;  // null: a row of the loopback table
    std::function<int(int runs)> run;
};

std::vector<Case> NamedCases() {
    return {
        {"b", "300 computers behind a router: 100 silent (1000 ms time-out), 50 answering after 5 ms, 50 after 50 ms, "
              "100 at once",
         [](int runs) { return CaseMix(runs, MixVariant::Plain); }},
        {"b5", "case b with every computer's turn 5 ms slower", [](int runs) { return CaseSlowTurns(runs, {}); }},
        {"slow", "case b with the turns 100-159 (counted from 0) 30 ms slower each",
         [](int runs) { return CaseSlowTurns(runs, {.ms = 30, .first = 100, .count = 60, .goal = {.maxS = 5}}); }},
        {"moving", "case b with 60 turns in a row 30 ms slower each, moving 60 places down the list every round",
         [](int runs) { return CaseSlowTurns(runs, {.ms = 30, .first = 0, .count = 60, .step = 60, .goalOverFloor = true}); }},
        {"mixed", "case b's 300 with time-outs of 100, 300, 1000, 3000 and 10000 ms by turns down the list",
         [](int runs) { return CaseMix(runs, MixVariant::Timeouts); }},
        {"u", "case b's 300, 16 of them spread over the list unreachable (\"host unreachable\" at the kernel's "
              "default ICMP limits)",
         [](int runs) { return CaseMix(runs, MixVariant::Unreachable); }},
        {"r", "300 answering computers on the client's link, and 30 more among them whose own firewall rejects echoes",
         CaseRejecting},
        {"g", "200 computers behind a gateway on the client's link that never answers ARP (5000 ms time-out)",
         CaseDeadGateway},
        {"c152", "152 computers behind one router: of every 15 ten answering, four silent, one rejecting; two more "
                 "behind an \"unreachable\" route",
         CaseBehindRouter},
        {"f300", "case b's 300, every third flapping between rounds (down: dropped or rejected by its firewall)",
         CaseFlapping},
        {"s40", "10 answering and 40 silent computers behind a router (1000 ms time-out), every time-out an alarm "
                "costing the window 50 ms",
         CaseSilentWithAlarmWork},
        {"outage", "120 answering computers behind a router (1000 ms time-out), of which the 41st to 80th go silent, "
                   "every time-out an alarm costing the window 50 ms",
         [](int runs) { return CaseOutage(runs, {}); }},
        {"outage0", "case outage with each run in a window of its own: a first round all answering at once, then the "
                    "outage's round",
         [](int runs) { return CaseOutage(runs, {.goesOn = false, .windowEach = true}); }},
        {"n20000s", "20,000 computers on a namespace's loopback, every fifth silent behind a firewall rule (1000 ms "
                    "time-out)",
         [](int runs) {
             return CaseLoopbackWithSilent(runs, {.n = 20000, .goal = {.maxS = 23, .maxEchoes = 1.2}});
         }},
        {"mixed2000", "2,000 computers on a namespace's loopback, time-outs of 200, 500 and 2000 ms by turns down the "
                      "list, every fourth silent behind a firewall rule",
         [](int runs) {
             return CaseLoopbackWithSilent(
                 runs, {.n = 2000, .silentEvery = 4, .timeoutsMs = {200, 500, 2000}, .goal = {.maxS = 6}});
         }},
        {"busy", "case b with the event loop busy 15 ms of every 20 ms during the rounds",
         [](int runs) { return CaseMix(runs, MixVariant::BusyLoop); }},
        {"o20", "20 switched-off computers among 40 answering behind a router at its default ICMP limits "
                "(5000 ms time-out)",
         CaseSwitchedOff},
        {"forged", "case b's first 60 behind a router, one forged \"host unreachable\" a second naming no request",
         CaseForged},
        {"flood", "case b's 300 behind a router, 10,000 forged errors a second from random sources", CaseFlood},
        {"f300a", "case b's 300 behind a router, the 100 answering at once flapping (firewall, unreachable route, link "
                  "down) for at least 200 s of rounds, alarms on",
         CaseChangingWithAlarms},
    };
}

const Case* FindCase(const QString& name) {
    static const std::vector<Case> cases = NamedCases();
    for (const Case& c : cases)
        if (c.name == name) return &c;
    return nullptr;
}

// a<N> and p<N>: N loopback targets, without and with a port each; 0 when name is neither.
int LoopbackCount(const QString& name) {
    if (!name.startsWith(QLatin1Char('a')) && !name.startsWith(QLatin1Char('p'))) return 0;
    const int n = name.mid(1).toInt();
    return n > 0 && n <= 62500 ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrepareEnvironment();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 9;
    if (const int at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    if (args.size() == 2 && args[0] == QLatin1String("--case")) {
        const QString c = args[1];
        if (const Case* named = FindCase(c)) return named->run(runs);
        if (const int n = LoopbackCount(c)) return CaseLoopback(n, runs, c.startsWith(QLatin1Char('p')));
        std::fprintf(stderr, "unknown case %s\n", qPrintable(c));
        return 1;
    }
    if (!EchoLoop().IsOpen()) {
        std::printf("no ICMP socket can be opened here (needs root or net.ipv4.ping_group_range)\n");
        return 0;
    }
    if (args.isEmpty()) {
        args = QStringList{QStringLiteral("a1000"), QStringLiteral("a20000"), QStringLiteral("p1000")};
        for (const Case& c : NamedCases()) args << c.name;
    }
    std::printf("bench_round: %d runs per case, median (min-max); platform %s; plain loop on a %s ICMP socket\n", runs,
                qPrintable(QGuiApplication::platformName()), EchoLoop().Kind());
    bool headed = false;
    for (const QString& c : args) {
        if (const Case* named = FindCase(c)) {
            std::printf("\n%s: %s\n", qPrintable(c), named->heading);
        } else if (!headed) {
            std::printf("\n%-7s %6s  %-24s %-24s %-22s %-20s\n", "case", "N", "wall us/computer", "CPU us/computer",
                        "longest stall ms", "plain echo us/computer");
            headed = true;
        }
        const QByteArray out = bench::RunSelf({QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--case"), c},
                                              4 * 3600 * 1000);
        if (out.isEmpty())
            std::printf("%-7s failed\n", qPrintable(c));
        else
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    }
    return 0;
}
