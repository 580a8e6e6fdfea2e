// The program itself, run as a user runs it (offscreen), ends cleanly and soon on a
// signal while its start-up waits on a box or a dialog: a foreign database, an empty
// user name, a second copy. A copy that runs ends on a signal with its exit work done,
// also while a round waits on a computer that does not answer or on a plug-in.
#include "FtpStub.h"
#include "ProgramUser.h"
#include "TestNetns.h"
#include "TestSupport.h"

#include "alarms/LanMessenger.h"
#include "console/FrmPing.h"
#include "engine/Pacing.h"
#include "engine/PluginHost.h"
#include "model/AppPaths.h"
#include "model/DllObjects.h"
#include "model/Encipherment.h"
#include "model/Globals.h"
#include "model/Options.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

constexpr int kEndBoundMs = 10000;

// One group G1 and in it one watched computer at address, with its echo time-out and
// whether it is pinged; false when a row could not be written.
bool OneComputer(const QString& db, const QString& address, int timeoutMs, bool ping) {
    return vtest::Exec(db, "INSERT INTO TBL_Group (グループ,表示名,診断有無) VALUES ('G1','G1',-1)") &&
           vtest::Exec(db,
                       "INSERT INTO TBL_Computer (アドレス,グループ,コンピュータ名,種類,表示名,診断有無,異常判断回数,"
                       "異常音再生,タイムアウト,状況,Ping有無) VALUES (?,'G1','pc','ｻｰﾊﾞｰ','PC',-1,3,0,?,'Nomal',?)",
                       {address, timeoutMs, ping ? -1 : 0});
}

// Echo requests sent from inside the network namespace ns so far (its kernel counts them
// for both kinds of ICMP socket); -1 when they cannot be read.
qint64 EchoesSent(const QString& ns) {
    QProcess p;
    p.start(QStringLiteral("ip"), {"netns", "exec", ns, "cat", "/proc/net/snmp"});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    QList<QByteArray> names, values;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("IcmpMsg:")) continue;
        (names.isEmpty() ? names : values) = line.simplified().split(' ');
    }
    // No line, or no such column yet: nothing of that kind was sent.
    const qsizetype at = names.indexOf("OutType8");
    if (at < 0) return 0;
    return at < values.size() ? values.at(at).toLongLong() : -1;
}

// Sends sig and waits, within the bound, for a normal end; true when it came.
bool EndsOn(QProcess& p, int sig, int* exitCode) {
    ::kill(static_cast<pid_t>(p.processId()), sig);
    const bool ended = p.waitForFinished(kEndBoundMs);
    if (!ended) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    *exitCode = p.exitCode();
    return p.exitStatus() == QProcess::NormalExit;
}

}  // namespace

Q_DECLARE_METATYPE(vtest::FtpStub::Mode)

class EndSignalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFile::exists(QStringLiteral(VANTORO_PROGRAM_DIR "/vantoro"))) QSKIP("the program is not built");
    }

    // A box or a dialog of the start-up is up; the signal ends the program at once.
    void signalDuringTheStartUpEndsIt_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("foreign database box, SIGTERM") << "foreign" << int(SIGTERM) << 0;
        QTest::newRow("options dialog of a first start, SIGINT") << "no user name" << int(SIGINT) << 0;
        QTest::newRow("second copy's box, SIGTERM") << "second copy" << int(SIGTERM) << 1;
    }
    void signalDuringTheStartUpEndsIt() {
        QFETCH(QString, situation);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        vtest::ProgramUser user(situation == QLatin1String("no user name") ? QString() : QStringLiteral("監視係"));
        if (situation == QLatin1String("foreign")) {
            QFile f(user.db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database\n");
        } else {
            vtest::FreshDatabase(user.db);
        }
        const QByteArray before = vtest::FileBytes(user.db);

        std::unique_ptr<QProcess> first;
        if (situation == QLatin1String("second copy")) {
            first = user.Start();
            QCOMPARE(first->state(), QProcess::Running);
        }
        std::unique_ptr<QProcess> p = user.Start();
        QCOMPARE(p->state(), QProcess::Running);  // it waits on its box or dialog

        int code = -1;
        QVERIFY2(EndsOn(*p, signal, &code), "the program did not end on the signal");
        QCOMPARE(code, exitCode);

        if (first) {
            // The running copy was left alone; it ends on its own signal with its exit
            // work done.
            QCOMPARE(first->state(), QProcess::Running);
            QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("稼動中"));
            QVERIFY(EndsOn(*first, SIGTERM, &code));
            QCOMPARE(code, 0);
            QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
            QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
        } else if (situation == QLatin1String("foreign")) {
            QCOMPARE(vtest::FileBytes(user.db), before);
            QVERIFY(!QFile::exists(user.db + QStringLiteral("_BK")));
        }
    }

    // A round waits on an echo of 8 s when the signal comes: the wait ends at once, the
    // round with it, and the exit work is done (the 非稼動中 mark, the backup).
    void signalDuringARoundEndsIt() {
        vtest::TestNetwork net;
        if (!net.Ready()) QSKIP(qPrintable("test namespaces cannot be made here: " + net.Failure()));
        vtest::ProgramUser user(QStringLiteral("監視係"));
        user.RoundsEvery10s();
        vtest::FreshDatabase(user.db);
        QVERIFY(OneComputer(user.db, QString::fromLatin1(vtest::TestNetwork::kSilent), 8000, true));
        const qint64 echoesBefore = EchoesSent(net.Client());
        QVERIFY(echoesBefore >= 0);
        std::unique_ptr<QProcess> p = user.Start(net.Client());
        QCOMPARE(p->state(), QProcess::Running);
        // The first round begins one interval (10 s) after the start and sends the echo at
        // once; the round then waits up to 8 s for it.
        QTRY_VERIFY_WITH_TIMEOUT(EchoesSent(net.Client()) > echoesBefore, 20000);
        QCOMPARE(p->state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        int code = -1;
        QVERIFY2(EndsOn(*p, SIGTERM, &code), "the program did not end on the signal");
        QCOMPARE(code, 0);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
        QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
    }

    // A plug-in check is under way when the signal comes: the FTP check in its pause of
    // 20 s between attempts, or in a transfer that would wait 30 s. The program ends within
    // an idle end's time plus 2 s, with its exit work done, and no further attempt is made.
    void signalDuringAPluginCheckEndsIt_data() {
        QTest::addColumn<vtest::FtpStub::Mode>("mode");
        QTest::addColumn<int>("timeOut");
        QTest::newRow("pause between attempts") << vtest::FtpStub::Mode::Refuse << 2;
        QTest::newRow("transfer under way") << vtest::FtpStub::Mode::Silent << 30;
    }
    void signalDuringAPluginCheckEndsIt() {
        QFETCH(vtest::FtpStub::Mode, mode);
        QFETCH(int, timeOut);
        vtest::FtpStub server(mode);
        QVERIFY(server.port());
        vtest::ProgramUser user(QStringLiteral("監視係"));
        user.RoundsEvery10s();
        vtest::FreshDatabase(user.db);
        // No echo: the check goes straight to the plug-in.
        QVERIFY(OneComputer(user.db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::Exec(user.db, "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                            {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(timeOut, 20, 3))}));

        // An idle end of the same program: before its first round.
        int code = -1;
        std::unique_ptr<QProcess> idle = user.Start();
        QCOMPARE(idle->state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(EndsOn(*idle, SIGTERM, &code), "the idle program did not end on the signal");
        const qint64 idleMs = clock.elapsed();
        QCOMPARE(server.connections, 0);
        QVERIFY(QFile::remove(user.db + QStringLiteral("_BK")));

        std::unique_ptr<QProcess> p = user.Start();
        QCOMPARE(p->state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(server.CheckWaits(), 20000);
        clock.restart();
        QVERIFY2(EndsOn(*p, SIGTERM, &code), "the program did not end on the signal");
        const qint64 endMs = clock.elapsed();
        QCOMPARE(code, 0);
        QVERIFY2(endMs < idleMs + 2000, qPrintable(QStringLiteral("%1 ms, idle %2 ms").arg(endMs).arg(idleMs)));
        QCOMPARE(server.connections, 1);
        QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
        QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
    }

    // The same in the window's own hands: File > Close while the plug-in pauses or
    // transfers ends the program (the window asks to quit) within an idle close's time
    // plus 2 s, after its exit work.
    void closeDuringAPluginCheckEndsIt_data() { signalDuringAPluginCheckEndsIt_data(); }
    void closeDuringAPluginCheckEndsIt() {
        QFETCH(vtest::FtpStub::Mode, mode);
        QFETCH(int, timeOut);
        vtest::FtpStub server(mode);
        QVERIFY(server.port());
        const QString db = vtest::FreshDatabase();
        QVERIFY(OneComputer(db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                            {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(timeOut, 20, 3))}));
        gOptDatabasePath = db;
        gOptUserName = QStringLiteral("監視係");
        gOptPort = vtest::FreeUdpPort();
        gOptPingCheck = true;
        gOptTimerInterval = 10000;
        gOptSendMsg = false;
        gOptSound = false;
        gOptPatLamp = false;
        gOptPopUp = false;
        OptionSetting(false, ProgramBaseName());

        // Closes a window started on that database, when closeNow() first says so, and
        // answers the time from the close to the window's request to quit (-1: none came).
        const auto closeMs = [&](const std::function<bool()>& closeNow, bool round) -> qint64 {
            FrmPing form;
            form.SetInstanceLockPath(vtest::HomeDir() + QStringLiteral("/instance.lock"));
            FrmPing::Services services;
            services.openMessenger = [](LanMessenger& m, quint16 port) { return m.Open(port, QHostAddress::LocalHost); };
            services.loadCheckDlls = [] { LoadCheckDlls(QStringLiteral(VANTORO_PROGRAM_DIR)); };
            services.runDialog = [](QDialog&) {};
            services.trayAvailable = [] { return false; };
            int quits = 0;
            services.quit = [&quits](int) { ++quits; };
            form.SetServices(std::move(services));
            vtest::RecordingMessageBox boxes;
            if (form.Load() != FrmPing::StartResult::Running) return -2;
            if (round) {
                // The round falls due at the next tick.
                gTimerElapsed = gOptTimerInterval;
                form.TimerPing().start(1);
            }
            QElapsedTimer clock;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (clock.isValid() || !closeNow()) return;
                clock.start();
                form.menuFileClose->trigger();
            });
            watch.start(20);
            if (!QTest::qWaitFor([&] { return quits > 0; }, 60000) || !clock.isValid()) return -1;
            const qint64 ms = clock.elapsed();
            gDllObjects.clear();
            return ms;
        };
        const qint64 idleMs = closeMs([] { return true; }, false);
        QVERIFY2(idleMs >= 0, qPrintable(QString::number(idleMs)));
        const qint64 ms = closeMs([&] { return server.CheckWaits(); }, true);
        QVERIFY2(ms >= 0 && ms < idleMs + 2000, qPrintable(QStringLiteral("%1 ms, idle %2 ms").arg(ms).arg(idleMs)));
        QCOMPARE(server.connections, 1);
        QCOMPARE(vtest::RunningMark(db), QStringLiteral("非稼動中"));
    }
};

VANTORO_TEST_MAIN(EndSignalTest)
#include "tst_endsignal.moc"
