// A round keeps many echoes and port probes in flight at once; what it decides must be what
// a round decides that probes one computer, and one port, at a time, each in its own turn.
// The reference here is such a round: its echoes go out one by one, each on an ICMP socket
// of this test's own (none of the program's socket code, early echoes, pacing or matching),
// and its ports are probed one after another. Both rounds run over a test network of
// namespaces that changes while they run (a host that comes up, one that goes down, a port
// that starts or stops listening, an immediate check between a computer's early echo and
// its turn, firewall rules and routes that come and go between and within rounds) and with
// computers that answer with ICMP errors: routers that cannot reach them, at their own and
// at the kernel's default ICMP rate limits, a gateway on the client's link that never
// answers, targets whose own firewall rejects echoes.
#include "CheckRig.h"
#include "PlainEcho.h"
#include "TestNetns.h"

#include "alarms/PatLamp.h"
#include "engine/CheckOne.h"
#include "engine/CheckRound.h"
#include "engine/IcmpSocket.h"  // the status numbers an echo answer is given
#include "engine/PortCheck.h"
#include "model/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One echo, one at a time, on an ICMP datagram socket of its own (PlainEcho.h: none of
// the program's socket code, so that a fault there cannot hide in both rounds alike). The
// event loop runs while it waits, so the test's timers (network changes, an immediate
// check, alarm work on a log line) come when they are due.
int PlainEcho(quint32 to, const QByteArray& data, int ttl, int timeoutMs, icmp::EchoReply& reply) {
    reply = icmp::EchoReply {};
    vtest::PlainEcho socket;
    if (!socket.IsOpen()) {
        reply.status = icmp::GeneralFailure;
        return 0;
    }
    const auto out = socket.Probe(to, data, ttl, timeoutMs, [] { QCoreApplication::processEvents(); });
    switch (out.what) {
    case vtest::PlainEcho::Outcome::SendFailed:
        reply.status = icmp::StatusForSendErrno(out.sendErrno);
        return 0;
    case vtest::PlainEcho::Outcome::TimedOut:
        reply.status = icmp::RequestTimedOut;
        return 0;
    case vtest::PlainEcho::Outcome::Replied:
    case vtest::PlainEcho::Outcome::Error:
        break;
    }
    reply.replies = 1;
    reply.status = out.what == vtest::PlainEcho::Outcome::Replied ? quint32(icmp::Success)
                                                                  : icmp::StatusForIcmpError(out.type, out.code);
    reply.roundTripMs = quint32(out.ms);
    reply.address = out.from;
    reply.addressText = QHostAddress(out.from).toString();
    return 1;
}

// A listener inside one of the network's namespaces (the test thread is in the client's).
bool ListenIn(const QString& ns, QTcpServer& server, const QString& address, quint16 port) {
    vtest::TestNetwork::Inside in(ns);
    return in.Entered() && server.listen(QHostAddress(address), port);
}

// What a scenario does: the computers, the network as the round finds it, and what
// happens to the network (or in the window) at given moments after the first round began,
// or between rounds.
struct Scenario {
    struct Net {
        vtest::TestNetwork& net;
        CheckRig& rig;
        QTcpServer& listener;
        QProcess& answerer;
        QProcess& forger;
        bool run(const QString& ns, const QStringList& command) { return net.RunIn(ns, command); }
        // A routing rule in the router (ip rule add|del ...).
        bool rule(const char* verb, const QStringList& selector) {
            return net.RunIn(net.Router(), QStringList {"ip", "rule", verb} + selector);
        }
        // A route of the router to one address (ip route add|del unreachable|blackhole ADDRESS/32).
        bool route(const char* verb, const char* type, const QString& address) {
            return net.RunIn(net.Router(), {"ip", "route", verb, type, address + "/32"});
        }
        // Every address of 10.77.8.0/24 is the host's: its kernel answers for all of them
        // and the router sends them its way.
        bool farAddresses() {
            return net.RunIn(net.Host(), {"ip", "route", "add", "local", "10.77.8.0/24", "dev", "lo"}) &&
                   net.RunIn(net.Router(), {"ip", "route", "add", "10.77.8.0/24", "via", vtest::TestNetwork::kHost});
        }
        // One more address of the host on its link to the router.
        bool hostAddress(const QString& address) {
            return net.RunIn(net.Host(), {"ip", "addr", "add", address + "/24", "dev", "h0"});
        }
        // A firewall in the host (for echoes to it) or in the router (for echoes through it)
        // whose sets say what becomes of an echo request to an address in them: dropped,
        // or rejected with "prohibited", "port unreachable" or "host unreachable".
        bool firewall(const QString& ns) {
            const QString hook = ns == net.Router() ? "forward" : "input";
            QStringList script = {"add table ip vt", "add chain ip vt echoes { type filter hook " + hook + " priority 0; }"};
            for (const auto& [set, verdict] : {std::pair {"dropped", "drop"},
                                               {"prohibited", "reject with icmp type admin-prohibited"},
                                               {"port_unreachable", "reject with icmp type port-unreachable"},
                                               {"host_unreachable", "reject with icmp type host-unreachable"}}) {
                script << QStringLiteral("add set ip vt %1 { type ipv4_addr; }").arg(set)
                       << QStringLiteral("add rule ip vt echoes icmp type echo-request ip daddr @%1 %2").arg(set, verdict);
            }
            return net.RunIn(ns, {"nft", script.join("; ")});
        }
        // Puts an address in one of the firewall's sets (add) or takes it out (delete).
        bool fence(const QString& ns, const char* verb, const char* set, const QString& address) {
            return net.RunIn(ns, {"nft", verb, "element", "ip", "vt", set, "{ " + address + " }"});
        }
        // The host stops answering echoes itself; a program answers them instead, after a
        // delay of its own for each address (tests/servers/delayed_echo.py's arguments).
        bool answerLate(const QStringList& delays) {
            if (!net.RunIn(net.Host(), {"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"})) return false;
            answerer.start("ip", QStringList {"netns", "exec", net.Host(), VANTORO_PYTHON,
                                              VANTORO_SOURCE_DIR "/tests/servers/delayed_echo.py"} + delays);
            return answerer.waitForStarted(5000) && answerer.waitForReadyRead(5000) &&
                   answerer.readLine().trimmed() == "ready";
        }
        // A forger in the router that sends the client rate errors a second about echoes
        // it sees pass, none of them about a request the client sent
        // (tests/servers/forged_errors.py), from random sources or the router's own.
        bool forge(int rate, bool randomSources) {
            QStringList args {"netns", "exec", net.Router(), VANTORO_PYTHON,
                              VANTORO_SOURCE_DIR "/tests/servers/forged_errors.py", "r0", "10.77.1.1",
                              QString::number(rate)};
            if (randomSources) args << "--random-sources";
            forger.start("ip", args);
            return forger.waitForStarted(5000) && forger.waitForReadyRead(5000) && forger.readLine().trimmed() == "ready";
        }
    };
    bool defaultRateLimits = false;
    int rounds = 1;
    int ngrSet = 10;
    bool noCheck = false;
    std::function<void(const QString& db)> rows;
    // Before the first round, with the rig loaded.
    std::function<bool(Net&)> before;
    // At a moment of the first round (ms after it began).
    std::vector<std::pair<int, std::function<void(Net&)>>> during;
    // After a round (1 for the first) when another follows.
    std::function<void(Net&, int round)> between;
    // What the reference must have come to, so the comparison is about the scenario.
    std::function<void(const QStringList& reference)> expect;
    // Computers whose change comes less than one time-out before their turn: an outcome up
    // to one time-out old may stand for the turn, so either verdict (answered or timed out)
    // is right for them and the rounds are compared without their lines.
    QStringList eitherWay;
    // Set: the overlapped round (its run, with its own network) takes at most this many
    // times the reference's, plus marginMs.
    double slowerAtMost = 0;
    int marginMs = 0;
    // Set where the reference is told of every error only because it is slow (a router or
    // the target sends its errors at a limited pace, and the overlapped round asks for
    // them all at once): the overlapped round is held to its contract turn by turn instead
    // of to the reference's lines (HoldsToTheContract).
    bool contract = false;
    // After the last round, with the network still up.
    std::function<void(Net&)> after;
    // The kind of ICMP socket the overlapped round's echoes go through.
    icmp::SocketKind socketKind = icmp::SocketKind::Auto;
};

QStringList RouterRule(const QString& to, const QStringList& more) {
    return QStringList {"to", to} + more + QStringList {"blackhole"};
}

// The computers' turns, computer by computer and round after round, as the check-status
// list tells them: a letter a turn, o answered, t timed out, h "host unreachable",
// p "port unreachable", x anything else.
QMap<QString, QString> Turns(const QStringList& outcome) {
    static const QRegularExpression who(QStringLiteral("\\([^():]*:([0-9.]+)\\)"));
    QMap<QString, QString> turns;
    for (const QString& line : outcome) {
        if (!line.startsWith(QLatin1String("0 "))) continue;
        const QRegularExpressionMatch m = who.match(line);
        if (!m.hasMatch()) continue;
        QChar c = 'x';
        if (line.startsWith(QStringLiteral("0 接続OK!\t")))
            c = 'o';
        else if (line.startsWith(QStringLiteral("0 ﾀｲﾑｱｳﾄ!\t")))
            c = 't';
        else if (line.endsWith(QLatin1String("(Dest Host Not Reachable)")))
            c = 'h';
        else if (line.endsWith(QLatin1String("(Dest Port Not Reachable)")))
            c = 'p';
        turns[m.captured(1)] += c;
    }
    return turns;
}

// The reference's turns are those given, for every address given.
void ExpectTurns(const QStringList& reference, const QMap<QString, QString>& want) {
    const QMap<QString, QString> turns = Turns(reference);
    QStringList wrong;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        if (turns.value(it.key()) != it.value())
            wrong << QStringLiteral("%1 came to \"%2\", not \"%3\"").arg(it.key(), turns.value(it.key()), it.value());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

// Turn by turn against the reference: an answer where it answered; a time-out where it
// timed out (a silent computer is never taken for an unreachable one); where it was told
// of an error, that error about the computer's own echo, or a time-out where the sender's
// limit withheld it, never an answer. And some errors do come through.
void HoldsToTheContract(const QStringList& reference, const QStringList& overlapped) {
    const QMap<QString, QString> want = Turns(reference), got = Turns(overlapped);
    QStringList wrong;
    int errors = 0, told = 0;
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        const QString& w = it.value();
        const QString g = got.value(it.key());
        bool ok = g.size() == w.size();
        for (qsizetype i = 0; ok && i < w.size(); ++i) {
            ok = w[i] == 'o' || w[i] == 't' ? g[i] == w[i] : g[i] == w[i] || g[i] == 't';
            told += w[i] != 'o' && w[i] != 't';
            errors += g[i] != 'o' && g[i] != 't';
        }
        if (!ok) wrong << QStringLiteral("%1 came to \"%2\" where the reference came to \"%3\"").arg(it.key(), g, w);
    }
    QVERIFY2(got.keys() == want.keys(), "the rounds turned to other computers");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    QVERIFY2(told == 0 || errors > 0, "no error came through");
}

// The lines that do not name any of the addresses.
QStringList WithoutLinesAbout(const QStringList& lines, const QStringList& addresses) {
    QStringList kept;
    for (const QString& line : lines) {
        const bool names = std::any_of(addresses.begin(), addresses.end(), [&](const QString& a) {
            return QRegularExpression("(?<![0-9.])" + QRegularExpression::escape(a) + "(?![0-9])").match(line).hasMatch();
        });
        if (!names) kept << line;
    }
    return kept;
}

// Computers whose last numbers start at 100, so that the list (in text order) has them in
// the order given.
QString Far(int i) { return QStringLiteral("10.77.8.%1").arg(100 + i); }

// What the reference must find when the computers either answer or are unreachable.
std::function<void(const QStringList&)> AnsweringOrUnreachable(int computers, std::function<bool(int)> unreachable,
                                                               std::function<QString(int)> address = Far) {
    return [=](const QStringList& r) {
        QMap<QString, QString> want;
        for (int i = 0; i < computers; ++i) want[address(i)] = unreachable(i) ? "h" : "o";
        ExpectTurns(r, want);
    };
}
QString OnHostLink(int i) { return QStringLiteral("10.77.2.%1").arg(100 + i); }

void SetTimeout(const QString& db, int timeoutMs) {
    QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = ?", {timeoutMs}));
}

// The scenario's computers, at the given addresses in list order, all with one time-out.
std::function<void(const QString&)> Computers(int count, std::function<QString(int)> address, int timeoutMs) {
    return [=](const QString& db) {
        for (int i = 0; i < count; ++i) addComputer(db, address(i), 3);
        SetTimeout(db, timeoutMs);
    };
}

// About forty computers that answer and, every fourth in list order, one that the router
// cannot reach: its error comes back while the round's early echoes are still going out.
// A few are unreachable by the router's routing table, whose errors have a budget of
// five; the rest by the router's firewall, whose errors this network does not limit, so a
// round that probes one at a time is told about every one of them.
Scenario ErrorsDuringTheBurst() {
    constexpr int kComputers = 52;
    const auto unreachable = [](int i) { return i % 4 == 3; };
    const auto byRoute = [](int i) { return i % 16 == 3; };
    Scenario s;
    s.rows = Computers(kComputers, Far, 1000);
    s.before = [=](Scenario::Net& n) {
        if (!n.farAddresses() || !n.firewall(n.net.Router())) return false;
        for (int i = 0; i < kComputers; ++i)
            if (unreachable(i) && !(byRoute(i) ? n.route("add", "unreachable", Far(i))
                                               : n.fence(n.net.Router(), "add", "host_unreachable", Far(i))))
                return false;
        return true;
    };
    s.expect = AnsweringOrUnreachable(kComputers, unreachable);
    // The routing errors are limited, and the turns that end in an error hold the round
    // 0.2 s each (the alarm sound): outcomes go stale and are asked for again.
    s.contract = true;
    s.slowerAtMost = 1.5;
    s.marginMs = 2000;
    return s;
}

// Computers on the host's link, every third of which has a firewall of its own that
// rejects echoes, with "prohibited" and "port unreachable" by turns.
Scenario TargetsThatReject() {
    constexpr int kComputers = 12;
    const auto rejection = [](int i) -> const char* {
        if (i % 3 != 2) return nullptr;
        return i % 6 == 2 ? "prohibited" : "port_unreachable";
    };
    Scenario s;
    s.rows = Computers(kComputers, OnHostLink, 1000);
    s.before = [=](Scenario::Net& n) {
        if (!n.firewall(n.net.Host())) return false;
        for (int i = 0; i < kComputers; ++i) {
            if (!n.hostAddress(OnHostLink(i))) return false;
            if (rejection(i) && !n.fence(n.net.Host(), "add", rejection(i), OnHostLink(i))) return false;
        }
        return true;
    };
    s.expect = [=](const QStringList& r) {
        QMap<QString, QString> want;
        for (int i = 0; i < kComputers; ++i)
            want[OnHostLink(i)] = !rejection(i) ? "o" : QLatin1String(rejection(i)) == "prohibited" ? "h" : "p";
        ExpectTurns(r, want);
    };
    return s;
}

// Two hundred computers behind a gateway on the client's own link that nobody answers ARP
// for: the client's own kernel answers each echo with "host unreachable" when it gives up
// resolving the gateway, all the echoes waiting for it at once. The resolution is made
// short (one solicitation, 100 ms) and its queue long enough for every echo; the client's
// ICMP limits stay the kernel's.
Scenario DeadGateway() {
    constexpr int kComputers = 200;
    const auto address = [](int i) { return QStringLiteral("10.79.%1.%2").arg(i / 100).arg(100 + i % 100); };
    Scenario s;
    s.rows = [=](const QString& db) {
        for (int i = 0; i < kComputers; ++i) addComputer(db, address(i), 3);
        SetTimeout(db, 5000);
        // No alarm sound: it holds every turn that ends in an error 0.2 s.
        QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET 異常音再生 = 0"));
    };
    s.before = [](Scenario::Net& n) {
        return n.run(n.net.Client(), {"ip", "route", "add", "10.79.0.0/16", "via", "10.77.1.9", "dev", "c0"}) &&
               n.run(n.net.Client(), {"sysctl", "-qw", "net.ipv4.neigh.c0.mcast_solicit=1",
                                      "net.ipv4.neigh.c0.retrans_time_ms=100", "net.ipv4.neigh.c0.unres_qlen_bytes=4194304"});
    };
    s.expect = AnsweringOrUnreachable(kComputers, [](int) { return true; }, address);
    // About one time-out and the sends, where the reference takes four times that at least.
    s.contract = true;
    s.slowerAtMost = 0.5;
    s.marginMs = 2000;
    return s;
}

// Computers on the router's far link that are not there: the router gives up resolving
// each after about three seconds and answers "host unreachable", at the kernel's default
// limits (for one sender a burst of six such errors, then one a second).
Scenario AbsentOnTheFarLink() {
    constexpr int kComputers = 8;
    Scenario s;
    s.defaultRateLimits = true;
    s.rows = Computers(kComputers, OnHostLink, 5000);
    s.before = [](Scenario::Net&) { return true; };
    s.expect = AnsweringOrUnreachable(kComputers, [](int) { return true; }, OnHostLink);
    s.contract = true;
    s.slowerAtMost = 0.5;
    s.marginMs = 2000;
    return s;
}

// Behind one router at the kernel's default limits, answering computers between ones it
// has an "unreachable" route to, in list order. The answering ones take 1.6 s to answer,
// so a round that probes one at a time leaves the router's budget for one sender (a
// burst of two errors, then one in two seconds) room for every unreachable one's error.
Scenario AnsweringBetweenUnreachable() {
    constexpr int kComputers = 9;
    const auto unreachable = [](int i) { return i % 2 == 0; };
    Scenario s;
    s.defaultRateLimits = true;
    s.rows = Computers(kComputers, Far, 2100);
    s.before = [=](Scenario::Net& n) {
        if (!n.farAddresses() || !n.answerLate({"1600"})) return false;
        for (int i = 0; i < kComputers; ++i)
            if (unreachable(i) && !n.route("add", "unreachable", Far(i))) return false;
        return true;
    };
    s.expect = AnsweringOrUnreachable(kComputers, unreachable);
    s.contract = true;
    s.slowerAtMost = 0.75;
    s.marginMs = 2000;
    return s;
}

// Three rounds over computers of which, for every fifteen in list order, ten answer, four
// are silent and one rejects echoes (its own firewall), with two more the router has an
// "unreachable" route to; between rounds some go silent, come up, start or stop
// rejecting, or become unreachable or reachable.
Scenario ChangingNetwork() {
    // a answers, s silent (its firewall drops echoes), r rejects them, u unreachable.
    static const QString layout = QStringLiteral("aasaausaraasaasa" "asaarasaauasasaa");
    Scenario s;
    s.rounds = 3;
    s.ngrSet = 1;  // a computer that answered with an error is probed again the next round
    s.rows = [](const QString& db) {
        for (int i = 0; i < layout.size(); ++i) addComputer(db, Far(i), 3);
        SetTimeout(db, 1000);
    };
    s.before = [](Scenario::Net& n) {
        const QString host = n.net.Host();
        if (!n.farAddresses() || !n.firewall(host)) return false;
        for (int i = 0; i < layout.size(); ++i) {
            const QChar c = layout[i];
            if ((c == 's' && !n.fence(host, "add", "dropped", Far(i))) ||
                (c == 'r' && !n.fence(host, "add", "prohibited", Far(i))) ||
                (c == 'u' && !n.route("add", "unreachable", Far(i))))
                return false;
        }
        return n.fence(host, "add", "dropped", Far(10)) && n.route("add", "unreachable", Far(16));
    };
    // The network changes between rounds: a round's outcome stands for a probe in the turn
    // only as far as an echo up to one time-out old can (the rows on state changes within
    // one time-out of the turn hold that edge).
    s.between = [](Scenario::Net& n, int round) {
        const QString host = n.net.Host();
        if (round == 1) {
            QVERIFY(n.fence(host, "add", "dropped", Far(3)));
            QVERIFY(n.fence(host, "delete", "dropped", Far(6)));
            QVERIFY(n.fence(host, "delete", "prohibited", Far(20)));
            QVERIFY(n.route("del", "unreachable", Far(25)));
            QVERIFY(n.fence(host, "add", "prohibited", Far(13)));
            QVERIFY(n.fence(host, "delete", "dropped", Far(22)));
            QVERIFY(n.fence(host, "delete", "dropped", Far(10)));
            QVERIFY(n.fence(host, "add", "prohibited", Far(19)));
        } else {
            QVERIFY(n.fence(host, "delete", "dropped", Far(3)));
            QVERIFY(n.fence(host, "delete", "prohibited", Far(8)));
            QVERIFY(n.route("add", "unreachable", Far(24)));
            QVERIFY(n.fence(host, "delete", "prohibited", Far(13)));
            QVERIFY(n.route("add", "unreachable", Far(30)));
            QVERIFY(n.route("del", "unreachable", Far(16)));
            QVERIFY(n.fence(host, "add", "dropped", Far(28)));
            QVERIFY(n.fence(host, "delete", "prohibited", Far(19)));
            QVERIFY(n.fence(host, "delete", "dropped", Far(27)));
        }
    };
    s.expect = [](const QStringList& r) {
        QMap<QString, QString> want;
        for (int i = 0; i < layout.size(); ++i) want[Far(i)] = QString(3, layout[i] == 'a' ? 'o' : layout[i] == 's' ? 't' : 'h');
        for (const auto& [i, turns] : {std::pair {3, "oto"}, {6, "too"}, {8, "hho"}, {10, "too"}, {13, "oho"},
                                       {16, "hho"}, {19, "oho"}, {20, "hoo"}, {22, "too"}, {24, "ooh"}, {25, "hoo"},
                                       {27, "tto"}, {28, "oot"}, {30, "ooh"}})
            want[Far(i)] = turns;
        ExpectTurns(r, want);
    };
    // The host's own rejections are limited too.
    s.contract = true;
    s.slowerAtMost = 1;
    s.marginMs = 3000;
    return s;
}

// Computers whose state changes shortly before their turn. The first computer is silent and
// waits 1.6 time-outs, so the turns after it come then (later on a loaded machine, never
// sooner). Two change 0.2 time-outs after the round began, 1.4 before their turns: more
// than one time-out and its allowance, with room for a late timer, so their turns must see
// the change. One is silent until then and answers after (its early echo timed out), the
// other answers at once until then and is silent after (its early answer is too old by its
// turn). Two more change at 1.2 time-outs, 0.4 before their turns: one silent until then,
// one answering slowly (after 0.8 time-outs) until then. An outcome up to one time-out old
// stands for their turns, so they may be judged by their state before the change or after.
// One more is unreachable (the router's route) until 0.2 time-outs, then answers: its early
// error is far older than its time-out by its turn, which must find it back.
Scenario ChangesWithinOneTimeout(int timeoutMs) {
    const QString first = Far(0), upEarly = Far(1), downEarly = Far(2), up = Far(3), down = Far(4), back = Far(5);
    Scenario s;
    s.rows = [=](const QString& db) {
        for (const QString& address : {first, upEarly, downEarly, up, down, back}) addComputer(db, address, 3);
        SetTimeout(db, timeoutMs);
        QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = ? WHERE アドレス = ?", {timeoutMs * 16 / 10, first}));
    };
    s.before = [=](Scenario::Net& n) {
        const QString host = n.net.Host();
        return n.farAddresses() && n.firewall(host) && n.fence(host, "add", "dropped", first) &&
               n.fence(host, "add", "dropped", upEarly) && n.fence(host, "add", "dropped", up) &&
               n.route("add", "unreachable", back) &&
               n.answerLate({"0", down + '=' + QString::number(timeoutMs * 8 / 10)});
    };
    s.during = {{timeoutMs * 2 / 10,
                 [=](Scenario::Net& n) {
                     QVERIFY(n.fence(n.net.Host(), "delete", "dropped", upEarly));
                     QVERIFY(n.fence(n.net.Host(), "add", "dropped", downEarly));
                     QVERIFY(n.route("del", "unreachable", back));
                 }},
                {timeoutMs * 12 / 10, [=](Scenario::Net& n) {
                     QVERIFY(n.fence(n.net.Host(), "delete", "dropped", up));
                     QVERIFY(n.fence(n.net.Host(), "add", "dropped", down));
                 }}};
    s.expect = [=](const QStringList& r) {
        ExpectTurns(r, {{first, "t"}, {upEarly, "o"}, {downEarly, "t"}, {up, "o"}, {down, "t"}, {back, "o"}});
    };
    s.eitherWay = {up, down};
    return s;
}

// Ten answering computers among forty silent ones, and alarm work that holds the window
// thread 50 ms at each time-out line of the first list (as a mail sent from there would).
// A round that probes one at a time pays one time-out after another; overlapped, the
// echoes of the turns ahead are renewed while the turns fall behind, so the waits still
// overlap and no time-out is paid once per silent computer.
Scenario SlowedByAlarmWork() {
    constexpr int kComputers = 50;
    const auto answers = [](int i) { return i % 5 == 0; };
    Scenario s;
    s.rows = Computers(kComputers, Far, 1000);
    s.before = [=](Scenario::Net& n) {
        if (!n.farAddresses() || !n.firewall(n.net.Host())) return false;
        for (int i = 0; i < kComputers; ++i)
            if (!answers(i) && !n.fence(n.net.Host(), "add", "dropped", Far(i))) return false;
        QObject::connect(&n.rig.list0, &LogLines::lineAdded, &n.rig, [](const QString& line) {
            if (!line.contains(QStringLiteral("ﾀｲﾑｱｳﾄ!"))) return;
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 50) {
            }
        });
        return true;
    };
    s.expect = [=](const QStringList& r) {
        QMap<QString, QString> want;
        for (int i = 0; i < kComputers; ++i) want[Far(i)] = answers(i) ? "o" : "t";
        ExpectTurns(r, want);
    };
    // The reference takes about 42 s; the overlapped round is meant to take a few.
    s.slowerAtMost = 0.5;
    return s;
}

// Switched-off computers on the router's far link, between answering ones, at the
// kernel's default limits: nobody holds their addresses, so the router gives up resolving
// each after about three seconds and answers "host unreachable" (for one sender a burst of
// six, then one a second). Probed one at a time, each gets its error; overlapped, all the
// errors are due at once, more than the router's burst, and those it swallows must not
// leave a switched-off computer merely timed out.
Scenario SwitchedOffBehindRouter() {
    constexpr int kComputers = 20;
    const auto off = [](int i) { return i % 2 == 1; };
    Scenario s;
    s.defaultRateLimits = true;
    s.rows = Computers(kComputers, OnHostLink, 5000);
    s.before = [=](Scenario::Net& n) {
        for (int i = 0; i < kComputers; ++i)
            if (!off(i) && !n.hostAddress(OnHostLink(i))) return false;
        return true;
    };
    s.expect = AnsweringOrUnreachable(kComputers, off, OnHostLink);
    s.contract = true;
    s.slowerAtMost = 0.5;
    s.marginMs = 2000;
    return s;
}

// Answering and silent computers behind a router at the kernel's default limits, while a
// forger in the router sends the client twenty "host unreachable" errors a second from the
// router's address, quoting echoes with the round's identifier but a sequence it never
// used, or its sequence but a destination it never sent to. They are about no request:
// they change no verdict, spend nothing of the router's budget (were they taken for its
// errors, every silent computer would wait for that budget) and hold nothing up, whichever
// kind of socket the round reads. (What a real router's errors cost is the other rows'.)
Scenario ForgedErrors(icmp::SocketKind kind) {
    constexpr int kComputers = 16;
    const auto silent = [](int i) { return i % 4 == 1 || i == 3 || i == 11; };
    const auto unreachable = [](int) { return false; };
    Scenario s;
    s.defaultRateLimits = true;
    s.rows = Computers(kComputers, Far, 1000);
    s.before = [=](Scenario::Net& n) {
        if (!n.farAddresses() || !n.firewall(n.net.Host())) return false;
        for (int i = 0; i < kComputers; ++i)
            if ((silent(i) && !n.fence(n.net.Host(), "add", "dropped", Far(i))) ||
                (unreachable(i) && !n.route("add", "unreachable", Far(i))))
                return false;
        return n.forge(20, false);
    };
    s.expect = [=](const QStringList& r) {
        QMap<QString, QString> want;
        for (int i = 0; i < kComputers; ++i) want[Far(i)] = unreachable(i) ? "h" : silent(i) ? "t" : "o";
        ExpectTurns(r, want);
    };
    s.slowerAtMost = 1.2;
    s.marginMs = 3000;
    s.socketKind = kind;
    return s;
}

// Ten answering computers on the host's link whose host, for each echo request, first
// sends the client an ICMP redirect quoting it, then (5 ms later) the reply: a redirect
// tells of a better way and is no answer, so every one of them answered, whichever kind of
// socket the round reads (a datagram socket finds the redirect on its error queue, a raw
// one among its replies).
Scenario RedirectsBeforeReplies(icmp::SocketKind kind) {
    constexpr int kComputers = 10;
    Scenario s;
    s.rows = Computers(kComputers, OnHostLink, 1000);
    s.before = [=](Scenario::Net& n) {
        for (int i = 0; i < kComputers; ++i)
            if (!n.hostAddress(OnHostLink(i))) return false;
        return n.answerLate({"--redirect", "5"});
    };
    s.expect = AnsweringOrUnreachable(kComputers, [](int) { return false; }, OnHostLink);
    s.socketKind = kind;
    return s;
}

}  // namespace

class RoundEquivalenceTest : public QObject {
    Q_OBJECT

    QString db;

    // Everything a round leaves behind, in order: the lines it added to the two lists
    // (every one, also those the lists no longer keep), the computers' states, the daily
    // log, the alarms.
    static QStringList Outcome(CheckRig& rig, CountingMixer& mixer, RecordingWindow& window, const QStringList& added0,
                               const QStringList& added1) {
        QStringList seen;
        for (const QString& line : added0) seen << "0 " + line.mid(12);
        for (const QString& line : added1) seen << "1 " + line.mid(12);
        for (int i = 1; i <= rig.nodes.Count(); ++i) seen << rig.nodes.Item(i)->Key() + '=' + rig.nodes.Item(i)->Image();
        for (int i = 1; i <= gPingDatas.ListCount(); ++i)
            seen << QStringLiteral("%1 %2 %3")
                        .arg(gPingDatas.Item(i)->IPAddress)
                        .arg(gPingDatas.Item(i)->NotConnectCount)
                        .arg(gPingDatas.Item(i)->NotIPAddress);
        for (const QString& l : eventLines()) seen << "log " + l.section(',', 1);
        seen << QStringLiteral("sounds %1 raises %2 lamp %3").arg(mixer.sounds()).arg(window.raises).arg(gPatLampShowing);
        return seen;
    }

    // Runs the scenario's rounds on a network of its own; oneAtATime: the reference.
    // A round still running after limitMs (0: no limit) has its waits ended, as when the
    // program closes, so that a round held up by what it meets fails the test in bounded
    // time; the run then says so in its last line.
    QStringList Run(const Scenario& s, bool oneAtATime, qint64 limitMs = 0) {
        vtest::TestNetwork net(s.defaultRateLimits);
        if (!net.Ready()) {
            QTest::qFail(qPrintable("the test network could not be made: " + net.Failure()), __FILE__, __LINE__);
            return {};
        }
        QProcess answerer, forger;  // ended before the network goes
        for (int last = 3; last <= 7; ++last)
            if (!net.RunIn(net.Host(), {"ip", "addr", "add", QStringLiteral("10.77.2.%1/24").arg(last), "dev", "h0"}))
                return {"no host address"};
        auto inside = net.EnterClient();
        if (!inside.Entered()) return {"not inside the client"};
        QDir(LogFolder()).removeRecursively();
        UnloadPatLamp();
        gOptNoCheck = s.noCheck;
        gOptNGRset = s.ngrSet;
        CheckRig rig;
        RecordingWindow window;
        CountingMixer mixer;
        QTcpServer listener;
        rig.Load();
        if (oneAtATime) {
            rig.ping.SetEchoFunction(PlainEcho);
            rig.SetPortFunction([](const QString& host, qint32 port) { return PortCheck(host, port, 1); });
        } else {
            rig.ping.SetEchoFunction({});
            rig.ping.SetSocketKind(s.socketKind);
        }
        Scenario::Net handle {net, rig, listener, answerer, forger};
        if (s.before && !s.before(handle)) return {"the scenario's network could not be set up"};
        int round = 0;
        QStringList added0, added1;
        QObject::connect(&rig.list0, &LogLines::lineAdded, &rig, [&](const QString& line) { added0 << line; });
        QObject::connect(&rig.list1, &LogLines::lineAdded, &rig, [&](const QString& line) { added1 << line; });
        std::vector<std::unique_ptr<QTimer>> timers;
        for (const auto& [at, what] : s.during) {
            auto t = std::make_unique<QTimer>();
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
            QObject::connect(t.get(), &QTimer::timeout, [&handle, what = what] { what(handle); });
            t->start(at);
            timers.push_back(std::move(t));
        }
        QStringList seen;
        for (round = 1; round <= s.rounds; ++round) {
            if (round > 1 && s.between) s.between(handle, round - 1);
            added0.clear();
            added1.clear();
            if (!rig.RoundWithin(limitMs)) {
                seen << QStringLiteral("round %1 was ended after %2 ms").arg(round).arg(limitMs);
                break;
            }
            seen << QStringLiteral("round %1").arg(round);
            seen << Outcome(rig, mixer, window, added0, added1);
        }
        for (const auto& t : timers)
            if (t->isActive()) seen << "a change came after the rounds had ended";
        if (s.after) s.after(handle);
        for (QProcess* p : {&answerer, &forger}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(3000);
        }
        return seen;
    }

private slots:
    void initTestCase() {
        vtest::TestNetwork probe;
        if (!probe.Ready()) QSKIP(qPrintable("test namespaces cannot be made here: " + probe.Failure()));
    }

    void init() { db = FreshRoundDatabase(); }
    void cleanup() { UnloadPatLamp(); }

    // A flood of forged errors (10,000 a second from random source addresses, each quoting
    // an echo with the round's identifier but naming no request of it) during a round of
    // about three seconds. The round's verdicts stand, and what it keeps grows by no more
    // than 3 MB: the flood brings some 30,000 errors, so keeping even 100 bytes for each (a
    // sender's budget, a time it spent one) would pass that, while a round that keeps
    // nothing for them grows by allocator noise. The first round, without the flood, warms
    // the process up; the growth is the second round's peak over what it started from.
    void floodOfForgedErrors() {
        constexpr int kComputers = 15;
        const auto silent = [](int i) { return i % 3 == 2; };
        Scenario s;
        s.rounds = 2;
        s.rows = Computers(kComputers, Far, 3000);
        s.rows(db);
        if (QTest::currentTestFailed()) return;
        const auto residentBytes = [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly)) return qint64(-1);
            return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
        };
        // The client's count of "destination unreachable" messages that came in (the test
        // thread is in the client's namespace, and so is what /proc/self/net tells).
        const auto unreachablesIn = [] {
            QFile snmp(QStringLiteral("/proc/self/net/snmp"));
            if (!snmp.open(QIODevice::ReadOnly)) return qint64(-1);
            const QList<QByteArray> lines = snmp.readAll().split('\n');
            for (int i = 0; i + 1 < lines.size(); ++i) {
                if (!lines[i].startsWith("Icmp: ") || !lines[i + 1].startsWith("Icmp: ")) continue;
                const QList<QByteArray> names = lines[i].simplified().split(' '), values = lines[i + 1].simplified().split(' ');
                const qsizetype at = names.indexOf("InDestUnreachs");
                return at < 0 ? qint64(-1) : values.value(at).toLongLong();
            }
            return qint64(-1);
        };
        qint64 before = -1, peak = -1, unreachablesBefore = -1, unreachablesAfter = -1;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
        s.before = [=](Scenario::Net& n) {
            if (!n.farAddresses() || !n.firewall(n.net.Host())) return false;
            for (int i = 0; i < kComputers; ++i)
                if (silent(i) && !n.fence(n.net.Host(), "add", "dropped", Far(i))) return false;
            // Errors from anywhere reach the client's sockets.
            return n.run(n.net.Client(), {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.c0.rp_filter=0"});
        };
        s.between = [&](Scenario::Net& n, int) {
            QVERIFY(n.forge(10000, true));
            unreachablesBefore = unreachablesIn();
            before = peak = residentBytes();
            sampler.start(20);
        };
        s.after = [&](Scenario::Net&) {
            sampler.stop();
            peak = std::max(peak, residentBytes());
            unreachablesAfter = unreachablesIn();
        };
        // The rounds take about three seconds each.
        const QStringList seen = Run(s, false, 30000);
        if (QTest::currentTestFailed()) return;
        const qint64 flood = unreachablesAfter - unreachablesBefore;
        qInfo("%lld forged errors came in; the process grew by %lld kB", flood, (peak - before) / 1024);
        QVERIFY2(seen.isEmpty() || !seen.last().contains("was ended after"), qPrintable(seen.last()));
        QMap<QString, QString> want;
        for (int i = 0; i < kComputers; ++i) want[Far(i)] = silent(i) ? "tt" : "oo";
        ExpectTurns(seen, want);
        QVERIFY2(before > 0 && unreachablesBefore >= 0, "/proc/self/statm or /proc/self/net/snmp could not be read");
        // The flood was there (a loaded machine sends fewer, but thousands all the same).
        QVERIFY2(flood >= 3000, qPrintable(QString::number(flood)));
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer keeps freed memory in quarantine: what the process holds then
        // says nothing of what the round keeps.
        qInfo("the growth is not judged under the address sanitizer");
#else
        QVERIFY2(peak - before < 3 * 1024 * 1024, qPrintable(QStringLiteral("%1 kB").arg((peak - before) / 1024)));
#endif
    }

    void matchesOneAtATime_data() {
        QTest::addColumn<int>("index");
        const QStringList names = {
            "a host comes up during an earlier turn",
            "a host goes down during an earlier turn",
            "an immediate check between the early echo and the turn",
            "a port starts listening behind a silent one",
            "a service stops behind a silent port",
            "unreachable computers behind one router, at its routing errors' own limit",
            "unreachable computers behind one router, at the kernel's default limits",
            "answering, silent and refused computers, some switched and edited mid-round",
            "errors arriving during the burst",
            "targets that reject pings",
            "a dead on-link gateway",
            "absent hosts behind a router at the kernel's default limits",
            "answering computers between unreachable ones behind one router",
            "a changing network",
            "state changes within one time-out of the turn, time-out 2 s",
            "state changes within one time-out of the turn, time-out 5 s",
            "turns slowed by alarm work",
            "switched-off computers between answering ones behind a router at the kernel's default limits",
            "forged errors about no request, datagram socket",
            "forged errors about no request, raw socket",
            "redirects before the replies, datagram socket",
            "redirects before the replies, raw socket",
        };
        for (int i = 0; i < names.size(); ++i) QTest::newRow(qPrintable(names[i])) << i;
    }

    void matchesOneAtATime() {
        QFETCH(int, index);
        const QString host = "10.77.2.2", second = "10.77.2.3";
        // A computer whose turn lasts three seconds: no echo, one silent port (1 + 2 s).
        const auto slowFirst = [&](const QString& db) {
            addComputer(db, host, 3, true, /*ping=*/false);
            addPort(db, host, 81, QStringLiteral("p81"));
        };
        const auto silentPort81 = [=](Scenario::Net& n) {
            return n.rule("add", RouterRule(host, {"ipproto", "tcp", "dport", "81"}));
        };
        const QStringList echoOf2nd = RouterRule(second, {"ipproto", "icmp"});
        std::vector<Scenario> scenarios(8);

        Scenario& comesUp = scenarios[0];
        comesUp.rows = [&](const QString& db) {
            slowFirst(db);
            addComputer(db, second, 3);
            QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = 1000 WHERE アドレス = ?", {second}));
        };
        comesUp.before = [=](Scenario::Net& n) { return silentPort81(n) && n.rule("add", echoOf2nd); };
        comesUp.during = {{1500, [=](Scenario::Net& n) { n.rule("del", echoOf2nd); }}};
        comesUp.expect = [](const QStringList& r) { QVERIFY(r.contains("0 接続OK!\t(PC3:10.77.2.3)")); };

        Scenario& goesDown = scenarios[1];
        goesDown.rows = comesUp.rows;
        goesDown.before = silentPort81;
        goesDown.during = {{1500, [=](Scenario::Net& n) { n.rule("add", echoOf2nd); }}};
        goesDown.expect = [](const QStringList& r) { QVERIFY(r.contains("0 ﾀｲﾑｱｳﾄ!\t１回目(PC3:10.77.2.3)")); };

        // The first computer's echo waits 1.6 s; the second comes up at 1.2 s and is
        // checked at once at 1.4 s, while its early echo's time-out (at 1 s) is still
        // younger than its time-out when its turn comes.
        Scenario& checkedMidRound = scenarios[2];
        checkedMidRound.rows = [&](const QString& db) {
            addComputer(db, host, 3);
            addComputer(db, second, 3);
            QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = 1600 WHERE アドレス = ?", {host}));
            QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = 1000 WHERE アドレス = ?", {second}));
        };
        checkedMidRound.before = [=](Scenario::Net& n) {
            return n.rule("add", RouterRule(host, {"ipproto", "icmp"})) && n.rule("add", echoOf2nd);
        };
        checkedMidRound.during = {{1200, [=](Scenario::Net& n) { n.rule("del", echoOf2nd); }},
                                  {1400, [=](Scenario::Net& n) { CheckOneTarget(n.rig, n.rig.ping, second); }}};
        checkedMidRound.expect = [](const QStringList& r) {
            QCOMPARE(r.count("0 接続OK!\t(PC3:10.77.2.3)"), 2);  // the immediate check's, then the round's
            QVERIFY(!r.contains("#10.77.2.3=Critical"));
        };

        Scenario& startsListening = scenarios[3];
        startsListening.rows = [&](const QString& db) {
            slowFirst(db);
            addPort(db, host, 82, QStringLiteral("p82"));
        };
        startsListening.before = silentPort81;
        startsListening.during = {{1000, [=](Scenario::Net& n) { ListenIn(n.net.Host(), n.listener, host, 82); }}};
        startsListening.expect = [](const QStringList& r) {
            QVERIFY(r.contains("$10.77.2.2@82=SStart"));
            QVERIFY(r.contains("1 ｻｰﾋﾞｽNG!\t(PC2:10.77.2.2)(ﾎﾟｰﾄ=81:p81)ｻｰﾋﾞｽ確認"));
        };

        Scenario& stops = scenarios[4];
        stops.rows = startsListening.rows;
        stops.before = [=](Scenario::Net& n) { return silentPort81(n) && ListenIn(n.net.Host(), n.listener, host, 82); };
        stops.during = {{1000, [](Scenario::Net& n) { n.listener.close(); }}};
        stops.expect = [](const QStringList& r) {
            QVERIFY(r.contains("1 ｻｰﾋﾞｽNG!\t(PC2:10.77.2.2)(ﾎﾟｰﾄ=82:p82)ｻｰﾋﾞｽ確認"));
            QVERIFY(r.contains("$10.77.2.2@82=SStop"));
        };

        // Computers behind the router, every other one on a route it cannot reach (it
        // answers "host unreachable") and the rest dropped silently. The router limits the
        // errors it sends one sender: for its routing errors alone a burst of five, then
        // one a second; with the kernel's default ICMP limits on top, a burst of two, then
        // one in two seconds. A time-out as long as that keeps the computers it cannot
        // reach apart in a round that probes one at a time, so they all get their answer.
        const auto behindRouter = [](Scenario& s, int computers, int timeoutMs) {
            s.contract = true;
            s.slowerAtMost = 0.6;
            s.marginMs = 2000;
            s.rows = [=](const QString& db) {
                for (int last = 10; last < 10 + computers; ++last)
                    addComputer(db, QStringLiteral("10.77.4.%1").arg(last), 3);
                QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = ?", {timeoutMs}));
            };
            s.before = [=](Scenario::Net& n) {
                for (int last = 10; last < 10 + computers; ++last)
                    if (!n.run(n.net.Router(), {"ip", "route", "add", last % 2 ? "blackhole" : "unreachable",
                                                QStringLiteral("10.77.4.%1/32").arg(last)}))
                        return false;
                return true;
            };
            s.expect = [=](const QStringList& r) {
                int unreachable = 0, silent = 0;
                for (const QString& line : r) {
                    if (line.startsWith("0 接続NG!\t")) ++unreachable;
                    if (line.startsWith("0 ﾀｲﾑｱｳﾄ!\t")) ++silent;
                }
                QCOMPARE(unreachable, computers / 2);
                QCOMPARE(silent, computers / 2);
            };
        };
        behindRouter(scenarios[5], 16, 700);
        scenarios[6].defaultRateLimits = true;
        behindRouter(scenarios[6], 8, 2100);

        // Answering, silent and refused computers, refused ports, and in the first round
        // one computer switched on, one switched off and one edited while it runs. The host
        // answers every address at once but 10.77.2.5, which answers after 200 ms: too late
        // for its first time-out, in time for the one it is edited to.
        Scenario& mixed = scenarios[7];
        const QString a = "10.77.2.2", c = "10.77.2.3", e = "10.77.2.4", f = "10.77.2.5", g = "10.77.2.6",
                      h = "10.77.2.7", b = "10.77.3.1", d = "10.77.5.1";
        mixed.rounds = 3;
        mixed.noCheck = true;  // the switched-off computer is loaded, drawn as such
        mixed.ngrSet = 1;      // the refused computer is checked again every round
        mixed.rows = [=](const QString& db) {
            for (const QString& address : {a, c, f, g, h}) addComputer(db, address, 3);
            addComputer(db, e, 3, /*on=*/false);
            addComputer(db, b, 2);
            addComputer(db, d, 3);
            QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = 300"));
            QVERIFY(vtest::Exec(db, "UPDATE TBL_Computer SET タイムアウト = 100 WHERE アドレス = ?", {f}));
            addPort(db, h, 1, QStringLiteral("one"));
            addPort(db, h, 2, QStringLiteral("two"));
        };
        mixed.before = [=](Scenario::Net& n) {
            if (!n.answerLate({"0", "10.77.2.5=200"})) return false;
            const auto item = [](const QString& address) { return gPingDatas.Item(gPingDatas.GetItemNo(address)); };
            auto edited = std::make_shared<bool>(false);
            QObject::connect(&n.rig.list0, &LogLines::lineAdded, &n.rig, [=](const QString& line) {
                if (*edited || !line.contains(a)) return;
                *edited = true;
                item(e)->NoCheckSrv = true;
                item(e)->SetImage(QStringLiteral("Nomal"));
                item(g)->NoCheckSrv = false;
                item(g)->SetImage(QStringLiteral("NoCheck"));
                item(f)->Timeout = 400;
                ++item(f)->Revision;
            });
            return true;
        };
        mixed.expect = [](const QStringList& r) {
            QVERIFY(r.contains("0 ﾀｲﾑｱｳﾄ!\t２回目(PC1:10.77.3.1)"));
            QVERIFY(r.contains("1 接続NG!\t(PC1:10.77.5.1) IPｱﾄﾞﾚｽ or ｻｰﾊﾞ確認(Dest Host Not Reachable)"));
            QVERIFY(r.contains("1 ｻｰﾋﾞｽNG!\t(PC7:10.77.2.7)(ﾎﾟｰﾄ=2:two)ｻｰﾋﾞｽ確認"));
            QVERIFY(r.contains("0 接続OK!\t(PC4:10.77.2.4)"));
            QVERIFY(!r.contains("0 接続OK!\t(PC6:10.77.2.6)"));
            // The edited computer is answered within its new time-out only.
            QVERIFY(r.contains("0 接続OK!\t(PC5:10.77.2.5)"));
            QVERIFY(!r.contains("0 ﾀｲﾑｱｳﾄ!\t１回目(PC5:10.77.2.5)"));
        };

        scenarios.push_back(ErrorsDuringTheBurst());
        scenarios.push_back(TargetsThatReject());
        scenarios.push_back(DeadGateway());
        scenarios.push_back(AbsentOnTheFarLink());
        scenarios.push_back(AnsweringBetweenUnreachable());
        scenarios.push_back(ChangingNetwork());
        scenarios.push_back(ChangesWithinOneTimeout(2000));
        scenarios.push_back(ChangesWithinOneTimeout(5000));
        scenarios.push_back(SlowedByAlarmWork());
        scenarios.push_back(SwitchedOffBehindRouter());
        scenarios.push_back(ForgedErrors(icmp::SocketKind::Datagram));
        scenarios.push_back(ForgedErrors(icmp::SocketKind::Raw));
        scenarios.push_back(RedirectsBeforeReplies(icmp::SocketKind::Datagram));
        scenarios.push_back(RedirectsBeforeReplies(icmp::SocketKind::Raw));

        QVERIFY(size_t(index) < scenarios.size());
        const Scenario& s = scenarios[size_t(index)];
        s.rows(db);
        if (QTest::currentTestFailed()) return;
        QElapsedTimer clock;
        clock.start();
        QStringList reference = Run(s, true);
        const qint64 referenceMs = clock.restart();
        qInfo("the reference took %lld ms", referenceMs);
        if (QTest::currentTestFailed()) return;
        s.expect(reference);
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "the reference came to:\n" << reference.join('\n');
            return;
        }
        // Past the time it may take, the overlapped round is ended: it has failed already.
        const qint64 limitMs = s.slowerAtMost > 0 ? qint64(referenceMs * s.slowerAtMost) + s.marginMs : 0;
        QStringList overlapped = Run(s, false, limitMs);
        const qint64 overlappedMs = clock.elapsed();
        qInfo("the overlapped round took %lld ms", overlappedMs);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(overlapped.isEmpty() || !overlapped.last().contains("was ended after"),
                 qPrintable(QStringLiteral("the overlapped round was still running after %1 times the reference's %2 ms "
                                           "and %3 ms")
                                .arg(s.slowerAtMost)
                                .arg(referenceMs)
                                .arg(s.marginMs)));
        if (!s.eitherWay.isEmpty()) {
            const QMap<QString, QString> turns = Turns(overlapped);
            for (const QString& address : s.eitherWay)
                QVERIFY2(turns.value(address) == "o" || turns.value(address) == "t",
                         qPrintable(address + " came to \"" + turns.value(address) + '"'));
            overlapped = WithoutLinesAbout(overlapped, s.eitherWay);
            reference = WithoutLinesAbout(reference, s.eitherWay);
        }
        if (overlapped != reference && !s.contract) {
            // Where they part, with a few lines of each from there: the list compare below
            // tells only the first line, or only the sizes.
            qsizetype at = 0;
            while (at < overlapped.size() && at < reference.size() && overlapped[at] == reference[at]) ++at;
            qWarning().noquote() << QStringLiteral("they part at line %1\nthe reference:\n  %2\nthe overlapped round:\n  %3")
                                        .arg(at)
                                        .arg(reference.mid(at, 6).join("\n  "), overlapped.mid(at, 6).join("\n  "));
        }
        if (s.contract)
            HoldsToTheContract(reference, overlapped);
        else
            QCOMPARE(overlapped, reference);
        if (QTest::currentTestFailed()) return;
        if (s.slowerAtMost > 0)
            QVERIFY2(overlappedMs <= referenceMs * s.slowerAtMost + s.marginMs,
                     qPrintable(QStringLiteral("the overlapped round took %1 ms, more than %2 times the reference's %3 ms "
                                               "and %4 ms")
                                    .arg(overlappedMs)
                                    .arg(s.slowerAtMost)
                                    .arg(referenceMs)
                                    .arg(s.marginMs)));
    }
};

VANTORO_TEST_MAIN(RoundEquivalenceTest)
#include "tst_roundequivalence.moc"
