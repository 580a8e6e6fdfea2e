// The program itself, run as a user runs it (offscreen), ends cleanly and soon on a
// signal while its start-up waits on a box or a dialog: a foreign database, an empty
// user name, a second copy, a messenger port in use. A copy that runs ends on a signal
// with its exit work done, also on thousands of them at once and more all through the
// exit work, while a round waits on a computer that does not answer, on a plug-in or on
// an alarm's mail, or while a plug-in's settings window tests against a server that
// never answers; and when
// the display it runs on goes away, it does what a signal would have done at that moment,
// also while a start-up box is up.
#include "ConsoleRig.h"
#include "FtpStub.h"
#include "ProgramUser.h"
#include "TestNetns.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"

#include "alarms/LanMessenger.h"
#include "alarms/Notify.h"
#include "console/EndSignals.h"
#include "console/FrmPing.h"
#include "engine/Pacing.h"
#include "engine/PluginHost.h"
#include "model/AppPaths.h"
#include "model/DllObjects.h"
#include "model/Encipherment.h"
#include "model/Globals.h"
#include "model/Loader.h"
#include "model/Options.h"

#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QUdpSocket>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>
#include <ctime>
#include <memory>

namespace {

constexpr int kEndBoundMs = 10000;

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

// The database a start-up row begins with: a fresh one, or a file that is not a database.
bool StartingDatabase(const QString& db, bool foreign) {
    if (!foreign) {
        vtest::FreshDatabase(db);
        return true;
    }
    QFile f(db);
    return f.open(QIODevice::WriteOnly) && f.write("not a database\n") > 0;
}

// Holds the user's messenger port, as another program on this machine would, so that the
// program's start-up stops at its box "同じポート番号が既に使用されています。".
std::unique_ptr<QUdpSocket> TakePort(const vtest::ProgramUser& user) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, user.port, QAbstractSocket::DontShareAddress)) return nullptr;
    return socket;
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

// The started program by a handle of its own rather than its process id, so a signal sent
// after it is gone reaches nobody else who got the id meanwhile.
class ProgramHandle {
public:
    explicit ProgramHandle(const QProcess& p)
        : fd_(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(p.processId()), 0))) {}
    ~ProgramHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    ProgramHandle(const ProgramHandle&) = delete;
    ProgramHandle& operator=(const ProgramHandle&) = delete;
    bool Valid() const { return fd_ >= 0; }
    void Signal(int sig) const { ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0); }
    // The process has ended (it need not have been reaped yet).
    bool Ended() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_;
};

// The options of a window started in this process on db: nothing sent, no sound, no
// lamp; with rounds, checking on and a round every 10 s.
void WindowOptions(const QString& db, bool rounds) {
    gOptDatabasePath = db;
    gOptUserName = QStringLiteral("監視係");
    gOptPort = vtest::FreeUdpPort();
    gOptPingCheck = rounds;
    gOptTimerInterval = 10000;
    gOptSendMsg = false;
    gOptSound = false;
    gOptPatLamp = false;
    gOptPopUp = false;
    OptionSetting(false, ProgramBaseName());
}

// The main window started in this process as the program starts it, on the options set,
// with the plug-ins beside the program loaded. Dialogs open for real (in the platform's
// own modal loop); the window's requests to quit are counted instead of ending the loop,
// and its own boxes are recorded.
struct InProcessWindow {
    FrmPing form;
    int quits = 0;
    vtest::RecordingMessageBox boxes;
    FrmPing::StartResult started = FrmPing::StartResult::Ended;

    InProcessWindow() {
        form.SetInstanceLockPath(vtest::HomeDir() + QStringLiteral("/instance.lock"));
        FrmPing::Services services;
        services.openMessenger = [](LanMessenger& m, quint16 port) { return m.Open(port, QHostAddress::LocalHost); };
        services.loadCheckDlls = [] { LoadCheckDlls(QStringLiteral(VANTORO_PROGRAM_DIR)); };
        services.trayAvailable = [] { return false; };
        services.quit = [this](int) { ++quits; };
        form.SetServices(std::move(services));
        started = form.Load();
    }
    ~InProcessWindow() { gDllObjects.clear(); }
};

// The program's own handling of the end signals, in this process, while one lives; the
// test framework's is put back afterwards.
class ProgramsOwnEndSignals {
public:
    ProgramsOwnEndSignals() {
        for (int i = 0; i < 4; ++i) ::sigaction(kEnding[i], nullptr, &before_[i]);
        CatchEndSignals();
    }
    ~ProgramsOwnEndSignals() {
        for (int i = 0; i < 4; ++i) ::sigaction(kEnding[i], &before_[i], nullptr);
    }
    ProgramsOwnEndSignals(const ProgramsOwnEndSignals&) = delete;
    ProgramsOwnEndSignals& operator=(const ProgramsOwnEndSignals&) = delete;

private:
    static constexpr int kEnding[4] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
    struct sigaction before_[4];
};

// Sends signal to this process (whose end signals are the program's own) once sendNow()
// first says so for a window started on the options set, and answers the time from the
// signal to the window's request to quit (-1: none came). A modal window or box still up
// 10 s after the signal is closed, and counted in waited.
qint64 MsFromSignalToQuit(int signal, const std::function<bool(InProcessWindow&)>& sendNow, int* waited) {
    InProcessWindow window;
    if (window.started != FrmPing::StartResult::Running) return -2;
    const std::unique_ptr<QSocketNotifier> watcher = WatchEndSignals(window.form);
    if (!watcher) return -3;
    QElapsedTimer clock;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clock.isValid()) {
            if (clock.elapsed() < 10000) return;
            if (auto* up = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++*waited;
                up->reject();
            }
            return;
        }
        if (!sendNow(window)) return;
        clock.start();
        ::kill(::getpid(), signal);
    });
    watch.start(20);
    if (!QTest::qWaitFor([&] { return window.quits > 0; }, 60000) || !clock.isValid()) return -1;
    return clock.elapsed();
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
        QTest::newRow("messenger port's box, SIGTERM") << "port in use" << int(SIGTERM) << 2;
    }
    void signalDuringTheStartUpEndsIt() {
        QFETCH(QString, situation);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        vtest::ProgramUser user(situation == QLatin1String("no user name") ? QString() : QStringLiteral("監視係"));
        QVERIFY(StartingDatabase(user.db, situation == QLatin1String("foreign")));
        const QByteArray before = vtest::FileBytes(user.db);
        std::unique_ptr<QUdpSocket> taken;
        if (situation == QLatin1String("port in use")) {
            taken = TakePort(user);
            QVERIFY(taken);
        }

        std::unique_ptr<QProcess> first;
        if (situation == QLatin1String("second copy")) {
            first = user.Start();
            QVERIFY(vtest::Showed(*first, {"FrmPing"}));
        }
        // The options dialog of a first start may itself begin with a box (no sound mixer).
        const QByteArrayList waitsOn = situation == QLatin1String("no user name")
                                           ? QByteArrayList{"FrmOption", "QMessageBox"}
                                           : QByteArrayList{"QMessageBox"};
        std::unique_ptr<QProcess> p = user.Start(waitsOn);
        QVERIFY2(vtest::Showed(*p, waitsOn), "the start-up's box or dialog did not come up");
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
        } else if (situation == QLatin1String("port in use")) {
            // Past the messenger port, the end does the exit work.
            QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
            QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
        }
    }

    // A stop script that repeats kill without a pause: thousands of SIGTERMs in one burst,
    // and more of them all through the exit work and after the event loop has ended. The
    // program ends as on one signal: status 0, the 非稼動中 mark, the backup, and its
    // lock given back.
    void aBurstOfSignalsEndsIt_data() {
        QTest::addColumn<int>("burst");
        QTest::addColumn<bool>("onUntilGone");
        QTest::newRow("5000 at once") << 5000 << false;
        QTest::newRow("one, then on through a long exit work") << 1 << true;
    }
    void aBurstOfSignalsEndsIt() {
        QFETCH(int, burst);
        QFETCH(bool, onUntilGone);
        vtest::ProgramUser user(QStringLiteral("監視係"));
        vtest::FreshDatabase(user.db);
        // Some 30 MB in a table the start-up does not read: the check, the copies and the
        // compaction at the exit take a while, and the signals go on meanwhile.
        if (onUntilGone)
            QVERIFY(vtest::Exec(user.db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                         "INSERT INTO TBL_Service (サービス名,ポート番号) SELECT hex(randomblob(5000)), i FROM n"));
        std::unique_ptr<QProcess> p = user.Start();
        QVERIFY(vtest::Showed(*p, {"FrmPing"}));
        QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("稼動中"));
        QVERIFY(QFile::exists(user.Lock()));
        const ProgramHandle program(*p);
        QVERIFY(program.Valid());

        for (int i = 0; i < burst; ++i) program.Signal(SIGTERM);
        QElapsedTimer clock;
        clock.start();
        if (onUntilGone) {
            // A signal every 50 µs or so, as fast as a shell's loop of kill sends them.
            const timespec pause{0, 50000};
            while (!program.Ended() && clock.elapsed() < kEndBoundMs) {
                program.Signal(SIGTERM);
                ::nanosleep(&pause, nullptr);
            }
        }
        if (!p->waitForFinished(int(std::max<qint64>(kEndBoundMs - clock.elapsed(), 1)))) {
            p->kill();
            p->waitForFinished(2000);
            QFAIL("the program did not end on the signals");
        }
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
        QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
        QVERIFY(!QFile::exists(user.Lock()));
    }

    // A round waits on an echo of 8 s when the signal comes: the wait ends at once, the
    // round with it, and the exit work is done (the 非稼動中 mark, the backup).
    void signalDuringARoundEndsIt() {
        vtest::TestNetwork net;
        if (!net.Ready()) QSKIP(qPrintable("test namespaces cannot be made here: " + net.Failure()));
        vtest::ProgramUser user(QStringLiteral("監視係"));
        user.RoundsEvery10s();
        vtest::FreshDatabase(user.db);
        QVERIFY(vtest::OneComputer(user.db, QString::fromLatin1(vtest::TestNetwork::kSilent), 8000, true));
        const qint64 echoesBefore = EchoesSent(net.Client());
        QVERIFY(echoesBefore >= 0);
        std::unique_ptr<QProcess> p = user.Start({"FrmPing"}, net.Client());
        QVERIFY(vtest::Showed(*p, {"FrmPing"}));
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
        QVERIFY(vtest::OneComputer(user.db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::Exec(user.db, "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                            {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(timeOut, 20, 3))}));

        // An idle end of the same program: before its first round.
        int code = -1;
        std::unique_ptr<QProcess> idle = user.Start();
        QVERIFY(vtest::Showed(*idle, {"FrmPing"}));
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(EndsOn(*idle, SIGTERM, &code), "the idle program did not end on the signal");
        const qint64 idleMs = clock.elapsed();
        QCOMPARE(server.connections, 0);
        QVERIFY(QFile::remove(user.db + QStringLiteral("_BK")));

        std::unique_ptr<QProcess> p = user.Start();
        QVERIFY(vtest::Showed(*p, {"FrmPing"}));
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
        QVERIFY(vtest::OneComputer(db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                            {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(timeOut, 20, 3))}));
        WindowOptions(db, true);

        // Closes a window started on that database, when closeNow() first says so, and
        // answers the time from the close to the window's request to quit (-1: none came).
        const auto closeMs = [&](const std::function<bool()>& closeNow, bool round) -> qint64 {
            InProcessWindow window;
            if (window.started != FrmPing::StartResult::Running) return -2;
            if (round) {
                // The round falls due at the next tick.
                gTimerElapsed = gOptTimerInterval;
                window.form.TimerPing().start(1);
            }
            QElapsedTimer clock;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (clock.isValid() || !closeNow()) return;
                clock.start();
                window.form.menuFileClose->trigger();
            });
            watch.start(20);
            if (!QTest::qWaitFor([&] { return window.quits > 0; }, 60000) || !clock.isValid()) return -1;
            return clock.elapsed();
        };
        const qint64 idleMs = closeMs([] { return true; }, false);
        QVERIFY2(idleMs >= 0, qPrintable(QString::number(idleMs)));
        const qint64 ms = closeMs([&] { return server.CheckWaits(); }, true);
        QVERIFY2(ms >= 0 && ms < idleMs + 2000, qPrintable(QStringLiteral("%1 ms, idle %2 ms").arg(ms).arg(idleMs)));
        QCOMPARE(server.connections, 1);
        QCOMPARE(vtest::RunningMark(db), QStringLiteral("非稼動中"));
    }
    // A plug-in's settings window (拡張機能変更) tests its FTP check against a server that
    // never says a word when the signal comes: the test ends at once, the window closes,
    // and the plug-in's verdict box, shown then, waits for nobody. The window asks to quit
    // within an idle end's time plus 2 s, after its exit work.
    void signalDuringAPluginWindowsTestEndsIt_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalDuringAPluginWindowsTestEndsIt() {
        QFETCH(int, signal);
        vtest::FtpStub server(vtest::FtpStub::Mode::Silent);
        QVERIFY(server.port());
        const QString db = vtest::FreshDatabase();
        QVERIFY(vtest::OneComputer(db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                            {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(30, 20, 3))}));
        WindowOptions(db, false);

        const ProgramsOwnEndSignals catching;
        int waited = 0;
        const auto endMs = [&](const std::function<bool(InProcessWindow&)>& sendNow) {
            return MsFromSignalToQuit(signal, sendNow, &waited);
        };

        const qint64 idleMs = endMs([](InProcessWindow&) { return true; });
        QVERIFY2(idleMs >= 0, qPrintable(QString::number(idleMs)));
        QVERIFY(QFile::remove(db + QStringLiteral("_BK")));

        // 拡張機能変更 on the check's node opens the plug-in's window; its 確認 button is
        // pressed once the window is up, and the signal goes once the server holds the test.
        bool opened = false, pressed = false;
        const qint64 ms = endMs([&](InProcessWindow& window) {
            if (!opened) {
                opened = true;
                vtest::SelectNode(window.form, QStringLiteral("%127.0.0.1@") + FormatRowNumber(1));
                QTimer::singleShot(0, &window.form, [&window] { window.form.menuNodeUpdate_Click(); });
                return false;
            }
            if (!pressed) {
                QWidget* up = QApplication::activeModalWidget();
                auto* check = up ? up->findChild<QPushButton*>(QStringLiteral("CmdCheck")) : nullptr;
                if (!check) return false;
                pressed = true;
                QMetaObject::invokeMethod(check, &QPushButton::click, Qt::QueuedConnection);
                return false;
            }
            return server.CheckWaits();
        });
        QVERIFY(pressed);
        QCOMPARE(waited, 0);
        QVERIFY2(ms >= 0 && ms < idleMs + 2000, qPrintable(QStringLiteral("%1 ms, idle %2 ms").arg(ms).arg(idleMs)));
        QCOMPARE(server.connections, 1);
        QCOMPARE(vtest::RunningMark(db), QStringLiteral("非稼動中"));
        QVERIFY(QFile::exists(db + QStringLiteral("_BK")));
    }

    // An alarm's mail waits on an SMTP server that takes the connection and never greets
    // when the signal comes: the mail's wait ends at once rather than at its 30 s time-out,
    // and the window asks to quit within an idle end's time plus 2 s, after its exit work.
    void signalDuringAnAlarmMailEndsIt() {
        QTcpServer silent;  // never takes what it accepted, so never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        const QString db = vtest::FreshDatabase();
        QVERIFY(vtest::OneComputer(db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::FailingPortCheck(db, QStringLiteral("127.0.0.1")));
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_User (職番,氏名,所属名,メール1,メール送信有無) "
                                "VALUES ('u1','管理者','情報システム','kanri@localhost',-1)"));
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_MsgSend (グループ,アドレス,職番) VALUES ('G1','127.0.0.1','u1')"));
        WindowOptions(db, true);
        gOptSendMsg = true;
        gOptMailServer = QStringLiteral("127.0.0.1");
        gOptPOPServer = QStringLiteral("localhost");
        OptionSetting(false, ProgramBaseName());

        const ProgramsOwnEndSignals catching;
        int waited = 0;
        const qint64 idleMs = MsFromSignalToQuit(SIGTERM, [](InProcessWindow&) { return true; }, &waited);
        QVERIFY2(idleMs >= 0, qPrintable(QString::number(idleMs)));
        QVERIFY(QFile::remove(db + QStringLiteral("_BK")));
        QVERIFY(!silent.hasPendingConnections());

        bool kicked = false;
        const qint64 ms = MsFromSignalToQuit(
            SIGTERM,
            [&](InProcessWindow& window) {
                if (!kicked) {
                    kicked = true;
                    window.form.NotifyTarget()->mailPort = silent.serverPort();
                    // The round falls due at the next tick.
                    gTimerElapsed = gOptTimerInterval;
                    window.form.TimerPing().start(1);
                    return false;
                }
                return silent.hasPendingConnections();
            },
            &waited);
        QVERIFY(kicked);
        QCOMPARE(waited, 0);
        QVERIFY2(ms >= 0 && ms < idleMs + 2000, qPrintable(QStringLiteral("%1 ms, idle %2 ms").arg(ms).arg(idleMs)));
        QCOMPARE(vtest::RunningMark(db), QStringLiteral("非稼動中"));
        QVERIFY(QFile::exists(db + QStringLiteral("_BK")));
    }

    // The X server the program runs on ends under it (a logout without a session
    // manager): the platform ends the process at once (status 1), and what a signal would
    // have done at that moment is still done: the exit work while idle, while a round waits
    // on a plug-in's transfer and at the box of a messenger port in use (the start-up is
    // past the port); nothing written to a foreign database at its box.
    void displayGoingAwayDoesTheExitWork_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("idle") << "idle" << QByteArray("FrmPing");
        QTest::newRow("round waiting on a plug-in") << "round" << QByteArray("FrmPing");
        QTest::newRow("messenger port's box") << "port in use" << QByteArray("QMessageBox");
        QTest::newRow("foreign database box") << "foreign" << QByteArray("QMessageBox");
    }
    void displayGoingAwayDoesTheExitWork() {
        QFETCH(QString, situation);
        QFETCH(QByteArray, window);
        vtest::VirtualDisplay display;
        if (display.Name().isEmpty()) QSKIP("no virtual X server (Debian package xvfb)");
        vtest::FtpStub server(vtest::FtpStub::Mode::Silent);
        QVERIFY(server.port());
        vtest::ProgramUser user(QStringLiteral("監視係"));
        const bool foreign = situation == QLatin1String("foreign");
        QVERIFY(StartingDatabase(user.db, foreign));
        const QByteArray before = vtest::FileBytes(user.db);
        if (situation == QLatin1String("round")) {
            user.RoundsEvery10s();
            QVERIFY(vtest::OneComputer(user.db, QStringLiteral("127.0.0.1"), 1000, false));
            QVERIFY(vtest::Exec(user.db,
                                "INSERT INTO TBL_DLL (アドレス,連番,DLL名,引数) VALUES ('127.0.0.1',1,'Vantorftp.so',?)",
                                {Encipherment(QString::fromLatin1(kParameterKey), server.Parameter(30, 20, 3))}));
        }
        std::unique_ptr<QUdpSocket> taken;
        if (situation == QLatin1String("port in use")) {
            taken = TakePort(user);
            QVERIFY(taken);
        }
        QProcessEnvironment onDisplay = user.Environment();
        onDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        onDisplay.insert(QStringLiteral("DISPLAY"), display.Name());
        std::unique_ptr<QProcess> p = user.Start(onDisplay, {window});
        QVERIFY2(vtest::Showed(*p, {window}), "the program did not show the window");
        QCOMPARE(p->state(), QProcess::Running);
        if (situation == QLatin1String("idle") || situation == QLatin1String("round"))
            QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("稼動中"));
        if (situation == QLatin1String("round")) QTRY_VERIFY_WITH_TIMEOUT(server.CheckWaits(), 20000);
        QCOMPARE(p->state(), QProcess::Running);
        // A write to the display's connection as the server goes raises SIGPIPE (at times,
        // as the platform may notice the break first): it must leave the end to the platform.
        ::kill(static_cast<pid_t>(p->processId()), SIGPIPE);

        display.End();
        if (!p->waitForFinished(kEndBoundMs)) {
            p->kill();
            p->waitForFinished(2000);
            QFAIL("the program did not end with its display");
        }
        // Ended by the platform, not by a fault in what ran on the way out.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 1);
        if (foreign) {
            QCOMPARE(vtest::FileBytes(user.db), before);
            QVERIFY(!QFile::exists(user.db + QStringLiteral("_BK")));
        } else {
            QCOMPARE(vtest::RunningMark(user.db), QStringLiteral("非稼動中"));
            QVERIFY(QFile::exists(user.db + QStringLiteral("_BK")));
        }
    }
};

VANTORO_TEST_MAIN(EndSignalTest)
#include "tst_endsignal.moc"
