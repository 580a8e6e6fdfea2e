// Closing the program while a plug-in check runs: the host's check session says it is
// closing (as File > Close and the end signals do), and the real plug-ins end at once
// wherever they wait: the pause between two attempts, an FTP transfer to a server that
// never says a word, a port that never answers, a database statement that runs on. No
// further attempt follows, and the session's next checks run as before.
#include "FtpStub.h"
#include "TestSupport.h"
#include "WebFixture.h"

#include "engine/CheckSession.h"
#include "engine/ClsPing.h"
#include "alarms/HostClosing.h"
#include "plugins/host/ClassFactory.h"
#include "plugins/host/LateBound.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plugin;

namespace {

// Closing during a check may take at most two seconds more than an idle close (which, for
// the check alone, is nothing).
constexpr qint64 kCloseBoundMs = 2000;

ObjectPtr create(const QString& name) {
    return CreateObject(name + QStringLiteral(".ClsVantoro"), QStringLiteral(VANTORO_PROGRAM_DIR));
}

struct Outcome {
    bool passed = true;
    int attempts = -1;
    qint64 afterCloseMs = -1;  // from the close to the check's end
};

// Runs the check inside a check of the session, as the round does, and closes when
// closeNow() first answers true (looked at every 20 ms).
Outcome checkAndClose(const ObjectPtr& object, const std::function<bool()>& closeNow) {
    Outcome o;
    CheckSession session;
    ClsPing probe;
    CheckSession::Check check(session, probe);
    QElapsedTimer sinceClose;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sinceClose.isValid() || !closeNow()) return;
        sinceClose.start();
        session.EndWaits();
    });
    watch.start(20);
    o.passed = CallBool(object, "Check");
    watch.stop();
    if (sinceClose.isValid()) o.afterCloseMs = sinceClose.elapsed();
    o.attempts = Get(object, "Attempts").value_or(-1).toInt();
    return o;
}

}  // namespace

Q_DECLARE_METATYPE(vtest::FtpStub::Mode)

class HostClosingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    bool odbc_ = false;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString sqlite = vtest::FindDriver("libsqlite3odbc.so");
        if (sqlite.isEmpty()) return;
        const QString db = dir_.path() + "/long.db";
        QVERIFY(vtest::RunTool("sqlite3", {db, "create table t(x int); insert into t values(1);"}, dir_.path()));
        QVERIFY(vtest::WriteFile(dir_.path() + "/odbcinst.ini", "[SQLite3]\nDriver=" + sqlite.toUtf8() + "\n"));
        QVERIFY(vtest::WriteFile(dir_.path() + "/odbc.ini",
                                 "[Long]\nDriver=SQLite3\nDatabase=" + db.toUtf8() + "\n"));
        qputenv("ODBCSYSINI", dir_.path().toLocal8Bit());
        qputenv("ODBCINI", (dir_.path() + "/odbc.ini").toLocal8Bit());
        odbc_ = true;
    }

    // The FTP check with a pause of 20 s: closing during the pause, or during a transfer
    // that would wait 30 s, ends the check within the bound, after the attempt under way
    // and no further one.
    void ftpEndsAtOnce_data() {
        QTest::addColumn<vtest::FtpStub::Mode>("mode");
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<int>("retry");
        QTest::newRow("pause between attempts") << vtest::FtpStub::Mode::Refuse << 2 << 3;
        QTest::newRow("transfer under way") << vtest::FtpStub::Mode::Silent << 30 << 2;
    }
    void ftpEndsAtOnce() {
        QFETCH(vtest::FtpStub::Mode, mode);
        QFETCH(int, timeOut);
        QFETCH(int, retry);
        vtest::FtpStub server(mode);
        QVERIFY(server.port());
        ObjectPtr ftp = create(QStringLiteral("Vantorftp"));
        QVERIFY(ftp);
        QCOMPARE(Put(ftp, "Parameter", server.Parameter(timeOut, 20, retry)), 0);
        const Outcome o = checkAndClose(ftp, [&] { return server.CheckWaits(); });
        QVERIFY(!o.passed);
        QVERIFY2(o.afterCloseMs >= 0 && o.afterCloseMs < kCloseBoundMs, qPrintable(QString::number(o.afterCloseMs)));
        QCOMPARE(o.attempts, 1);
        QCOMPARE(server.connections, 1);
        QVERIFY(!HostClosing());  // the session's last check has ended
    }

    // The port check's connection to a host that never answers ends too.
    void portConnectionEndsAtOnce() {
        // A listening socket that never accepts, its queue filled: a further connection
        // try gets no answer at all.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 0) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        const quint16 silentPort = ntohs(a.sin_port);
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        for (int i = 0; i < 4; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, silentPort);
            fillers.back()->waitForConnected(200);
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, silentPort);
        if (probe.waitForConnected(300)) QSKIP("this kernel completes every loopback connection");
        probe.abort();
        ObjectPtr port = create(QStringLiteral("VantorPort"));
        QVERIFY(port);
        QCOMPARE(Put(port, "Parameter", QStringLiteral("127.0.0.1|%1|30|20|2|svc").arg(silentPort)), 0);
        QElapsedTimer clock;
        clock.start();
        const Outcome o = checkAndClose(port, [&] { return clock.elapsed() >= 300; });
        QVERIFY(!o.passed);
        QVERIFY2(o.afterCloseMs >= 0 && o.afterCloseMs < kCloseBoundMs, qPrintable(QString::number(o.afterCloseMs)));
        QCOMPARE(o.attempts, 1);
    }

    // A statement that would run for minutes is cancelled: the check ends at once, and the
    // call it left behind ends soon after (the driver supports SQLCancel), so the library
    // could be unloaded again.
    void databaseStatementIsCancelled() {
        if (!odbc_) QSKIP("the SQLite ODBC driver is not installed");
        const QString library = QStringLiteral(VANTORO_PROGRAM_DIR "/VantorDB2.so");
        ObjectPtr db = create(QStringLiteral("VantorDB2"));
        QVERIFY(db);
        QCOMPARE(Put(db, "Parameter",
                     QStringLiteral("Long|5|u|pw|with recursive c(x) as (select 1 union all select x + 1 from c "
                                    "where x < 5000000000) select count(*) from c")),
                 0);
        QElapsedTimer clock;
        clock.start();
        const Outcome o = checkAndClose(db, [&] { return clock.elapsed() >= 500; });
        QVERIFY(!o.passed);
        QVERIFY2(o.afterCloseMs >= 0 && o.afterCloseMs < kCloseBoundMs, qPrintable(QString::number(o.afterCloseMs)));
        db.reset();
        QTRY_COMPARE_WITH_TIMEOUT(CanUnloadNow(library), 0, 10000);
    }

    // While a plug-in's settings window is up (its object in use, no check of the
    // session running), the window's test check pauses between attempts: closing ends it
    // too, and the word is taken back once the window's use has ended.
    void settingsWindowTestEndsAtOnce() {
        vtest::FtpStub server(vtest::FtpStub::Mode::Refuse);
        ObjectPtr shown = create(QStringLiteral("Vantorftp"));
        ObjectPtr test = create(QStringLiteral("Vantorftp"));  // the window's test object
        QVERIFY(shown && test);
        QCOMPARE(Put(test, "Parameter", server.Parameter(2, 20, 3)), 0);
        CheckSession session;
        bool passed = true;
        qint64 afterCloseMs = -1;
        {
            CheckSession::PluginUse window(session, shown.get());
            QVERIFY(window.acquired());
            QElapsedTimer sinceClose;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (sinceClose.isValid() || !server.CheckWaits()) return;
                sinceClose.start();
                session.EndWaits();
            });
            watch.start(20);
            passed = CallBool(test, "Check");
            if (sinceClose.isValid()) afterCloseMs = sinceClose.elapsed();
            QVERIFY(HostClosing());  // the window is still in use
        }
        QVERIFY(!passed);
        QVERIFY2(afterCloseMs >= 0 && afterCloseMs < kCloseBoundMs, qPrintable(QString::number(afterCloseMs)));
        QCOMPARE(server.connections, 1);
        QVERIFY(!HostClosing());
    }

    // After a close that ended its checks, a session's next check waits and retries as
    // always: nothing of the close is left behind.
    void nextCheckRunsAsBefore() {
        vtest::FtpStub server(vtest::FtpStub::Mode::Refuse);
        ObjectPtr ftp = create(QStringLiteral("Vantorftp"));
        QVERIFY(ftp);
        QCOMPARE(Put(ftp, "Parameter", server.Parameter(2, 20, 3)), 0);
        (void)checkAndClose(ftp, [&] { return server.CheckWaits(); });
        QCOMPARE(Put(ftp, "Parameter", server.Parameter(2, 0, 3)), 0);
        const Outcome o = checkAndClose(ftp, [] { return false; });
        QVERIFY(!o.passed);
        QCOMPARE(o.attempts, 3);
        QCOMPARE(server.connections, 4);
    }
};

VANTORO_TEST_MAIN(HostClosingTest)
#include "tst_hostclosing.moc"
