#pragma once
// One user of the program as the console's tests start it for real: its own data,
// settings and runtime folders, a settings file that gets the start-up past its questions
// (a user name, a free messenger port) and sends, plays and checks nothing. The program
// runs with the tests' reporting plug-in (tests/console/fixtures/WindowFontReport.cpp),
// which writes a line to its standard output the first time it shows a window of a class:
// so a test knows when the program shows its main window or waits on a box.

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>

namespace vtest {

// How long a started program may take to show a window (the program's start on a loaded
// machine, its first database work included).
constexpr int kShowBoundMs = 30000;

// Whether the program p reported showing a window of one of the classes windows ("FrmPing",
// the main window: the start-up is done; "QMessageBox", "FrmOption": the start-up waits on
// it). Reads nothing: the standard output stays the caller's.
inline bool Showed(QProcess& p, const QByteArrayList& windows) {
    const QByteArray out = '\n' + p.peek(p.bytesAvailable());
    for (const QByteArray& window : windows)
        if (out.contains("\nwindow-font " + window + ' ')) return true;
    return false;
}

// Waits, at most kShowBoundMs, until p reports showing a window of one of the classes
// windows; false when it ended or the bound passed first.
inline bool WaitShown(QProcess& p, const QByteArrayList& windows) {
    QElapsedTimer t;
    t.start();
    while (!Showed(p, windows)) {
        if (p.state() != QProcess::Running || t.elapsed() >= kShowBoundMs) return Showed(p, windows);
        p.waitForReadyRead(100);
    }
    return true;
}

inline quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

struct ProgramUser {
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/vantoro-user-XXXXXX")};
    QString home = root.path() + QStringLiteral("/home");
    QString config = root.path() + QStringLiteral("/config");
    QString runtime = root.path() + QStringLiteral("/run");
    QString db = home + QStringLiteral("/Vantoro.MDB");
    quint16 port = FreeUdpPort();

    explicit ProgramUser(const QString& userName) {
        for (const QString& d : {home, config, runtime}) QDir().mkpath(d);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings ini(config + QStringLiteral("/Vantoro/vantoro.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Local"));
        ini.setValue(QStringLiteral("DatabasePath"), db);
        ini.setValue(QStringLiteral("UserName"), userName);
        ini.setValue(QStringLiteral("Port"), QString::number(port));
        // Nothing is sent anywhere, and no round runs.
        ini.setValue(QStringLiteral("SendMsg"), QStringLiteral("False"));
        ini.setValue(QStringLiteral("PingCheck"), QStringLiteral("False"));
        ini.setValue(QStringLiteral("Sound"), QStringLiteral("False"));
        ini.endGroup();
        ini.sync();
    }
    QString Lock() const { return runtime + QStringLiteral("/vantoro.lock"); }
    // Periodic checking on, a round every 10 s.
    void RoundsEvery10s() const {
        QSettings ini(config + QStringLiteral("/Vantoro/vantoro.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Local/PingCheck"), QStringLiteral("True"));
        ini.setValue(QStringLiteral("Local/TimerInterval"), QStringLiteral("10"));
    }
    // The environment the program runs in as this user (offscreen), over the test's own.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTORO_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VANTORO_FIXTURE_QT_PLUGINS));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("windowfontreport"));
        return env;
    }

    // Starts the program in env (inside the network namespace ns, when given) and waits,
    // at most kShowBoundMs, until it shows a window of one of the classes windows: the main
    // window by default, a box or a dialog for a start-up that waits on one. Whether it
    // came is Showed(); the standard output is left for the test to read.
    std::unique_ptr<QProcess> Start(const QByteArrayList& windows = {"FrmPing"}, const QString& ns = QString()) const {
        return Start(Environment(), windows, ns);
    }
    std::unique_ptr<QProcess> Start(const QProcessEnvironment& env, const QByteArrayList& windows = {"FrmPing"},
                                    const QString& ns = QString()) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString program = QStringLiteral(VANTORO_PROGRAM_DIR "/vantoro");
        if (ns.isEmpty())
            p->start(program, {});
        else
            p->start(QStringLiteral("ip"), {"netns", "exec", ns, program});
        if (p->waitForStarted(5000)) WaitShown(*p, windows);
        return p;
    }
};

}  // namespace vtest
