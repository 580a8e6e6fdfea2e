#pragma once
// One user of the program as the console's tests start it for real: its own data,
// settings and runtime folders, a settings file that gets the start-up past its questions
// (a user name, a free messenger port) and sends, plays and checks nothing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace vtest {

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
        return env;
    }

    // Starts the program in env (inside the network namespace ns, when given) and waits
    // until it holds (or has met) the single-instance lock and has had time to put up
    // what its start-up shows. Its standard output is the test's to read.
    std::unique_ptr<QProcess> Start(const QString& ns = QString()) const { return Start(Environment(), ns); }
    std::unique_ptr<QProcess> Start(const QProcessEnvironment& env, const QString& ns = QString()) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString program = QStringLiteral(VANTORO_PROGRAM_DIR "/vantoro");
        if (ns.isEmpty())
            p->start(program, {});
        else
            p->start(QStringLiteral("ip"), {"netns", "exec", ns, program});
        if (!p->waitForStarted(5000)) return p;
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(Lock()) && t.elapsed() < 5000) QTest::qWait(20);
        QTest::qWait(1500);
        return p;
    }
};

}  // namespace vtest
