// The warning lamp among the program's windows on a real X server. An alarm maximises the
// main window and puts the lamp above it; a message box or a dialog then comes above the
// lamp, which stays above the main window; the lamp's test in the options dialog shows the
// lamp at once between the main window and the dialog; once the last modal window is
// closed the lamp is on top again.
//
// The cases run twice: on a virtual display of the test's own without a window manager,
// where the stacking order read back is the server's own, and under openbox on another
// virtual display, where the window manager decides the order (it raises a dialog together
// with the window it belongs to) and keeps it in _NET_CLIENT_LIST_STACKING. The second run
// is this test program again, started by underAWindowManager on that display.
#include "ConsoleRig.h"
#include "ProgramUser.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"

#include "alarms/LanMessenger.h"
#include "alarms/lamp/FrmPatLamp.h"
#include "engine/CheckSession.h"
#include "engine/Pacing.h"
#include "model/AppPaths.h"
#include "model/Globals.h"
#include "model/Options.h"

#include <QtGui/qguiapplication_platform.h>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Set (to the window manager's name) in the run under a window manager.
constexpr char kWindowManagerVariable[] = "VANTORO_TEST_WINDOW_MANAGER";

bool UnderWindowManager() {
    return qEnvironmentVariableIsSet(kWindowManagerVariable);
}

using Windows = QList<QPair<QString, QPointer<QWidget>>>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The windows of a property of type WINDOW on the root window (empty when it is not set).
QList<xcb_window_t> RootWindows(xcb_connection_t* c, xcb_window_t root, const char* property) {
    QList<xcb_window_t> ids;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, Atom(c, property), XCB_ATOM_WINDOW, 0, 65536), nullptr);
    if (!r) return ids;
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) ids << data[i];
    std::free(r);
    return ids;
}

// The order the windows stand in, bottom first: where a window manager runs, as it keeps it
// (the server's own children are then its frames), else the server's own order.
QList<xcb_window_t> StackingOrder(xcb_connection_t* c, xcb_window_t root) {
    if (UnderWindowManager()) return RootWindows(c, root, "_NET_CLIENT_LIST_STACKING");
    QList<xcb_window_t> ids;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return ids;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) ids << children[i];
    std::free(tree);
    return ids;
}

// The windows given, by name, in the order they are stacked, bottom first.
QStringList Stacking(const Windows& windows) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {QStringLiteral("no X11 connection")};
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QStringList order;
    for (const xcb_window_t id : StackingOrder(c, root))
        for (const auto& [name, w] : windows)
            // The window's own handle: the widget's id is left stale when a flag change
            // makes the native window anew (the main window's on-top switch).
            if (w && w->isVisible() && w->windowHandle() && xcb_window_t(w->windowHandle()->winId()) == id)
                order << name;
    return order;
}

// The order once it has been the wanted one for half a second, else after 10 s. A window
// manager works through the program's requests in its own time, and an order on the way
// can be the wanted one for a moment (a lamp it maps below the focused dialog, before it
// takes the lamp's own raise).
QString SettledOrder(const std::function<QString()>& order, const QString& wanted) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer held;
    QString now = order();
    while (total.elapsed() < 10000) {
        if (now != wanted)
            held.invalidate();
        else if (!held.isValid())
            held.start();
        else if (held.elapsed() >= 500)
            break;
        QTest::qWait(20);
        now = order();
    }
    return now;
}

// Waits (at most boundMs) until a window manager has taken the display: it names its own
// window on the root window.
bool WindowManagerRunning(const QString& display, int boundMs) {
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    bool running = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        QElapsedTimer t;
        t.start();
        while (!running && t.elapsed() < boundMs) {
            running = !RootWindows(c, root, "_NET_SUPPORTING_WM_CHECK").isEmpty();
            if (!running) QTest::qSleep(50);
        }
    }
    xcb_disconnect(c);
    return running;
}

// Ends a process this test started, and waits for it (bounded).
void End(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (p.waitForFinished(5000)) return;
    p.kill();
    p.waitForFinished(5000);
}

}  // namespace

class LampStackingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no virtual X server to run on (Debian package xvfb)");
    }

    void cleanup() {
        // A case that failed half-way leaves no lamp for the next one.
        UnloadPatLamp();
        if (FrmPatLamp* lamp = FrmPatLamp::Current()) lamp->close();
        QTRY_VERIFY_WITH_TIMEOUT(!FrmPatLamp::Current(), 5000);
    }

    // What the operator opens while the lamp is up, and, for each modal window in turn
    // (its first box, its dialog), the order the windows stand in while it is up.
    void lampStandsBelowTheModalWindowsOnly_data() {
        QTest::addColumn<bool>("lampTestFromOptions");  // else the alarm's lamp stays up
        QTest::addColumn<bool>("about");                // else the options
        QTest::addColumn<QStringList>("during");

        // No mixer on the tests' machine: the options first say that the sound cannot be
        // tried, in a message box.
        QTest::newRow("options' lamp test") << true << false << QStringList{"main < box", "main < lamp < dialog"};
        QTest::newRow("options over the alarm's lamp")
            << false << false << QStringList{"main < lamp < box", "main < lamp < dialog"};
        QTest::newRow("about box over the alarm's lamp") << false << true << QStringList{"main < lamp < dialog"};
    }

    void lampStandsBelowTheModalWindowsOnly() {
        QFETCH(bool, lampTestFromOptions);
        QFETCH(bool, about);
        QFETCH(QStringList, during);

        // One computer whose port check fails: its first round alarms, with the lamp.
        const QString db = vtest::FreshDatabase();
        QVERIFY(vtest::OneComputer(db, QStringLiteral("127.0.0.1"), 1000, false));
        QVERIFY(vtest::FailingPortCheck(db, QStringLiteral("127.0.0.1")));
        gOptDatabasePath = db;
        gOptUserName = QStringLiteral("監視係");
        gOptPort = vtest::FreeUdpPort();
        gOptPingCheck = true;
        gOptTimerInterval = 10000;
        gOptFormTop = false;
        gOptPopUp = true;
        gOptPatLamp = true;
        gOptSound = false;
        gOptSendMsg = false;
        OptionSetting(false, ProgramBaseName());

        FrmPing form;
        form.SetInstanceLockPath(vtest::HomeDir() + QStringLiteral("/instance.lock"));
        FrmPing::Services services;
        services.openMessenger = [](LanMessenger& m, quint16 port) { return m.Open(port, QHostAddress::LocalHost); };
        services.loadCheckDlls = [] {};
        services.trayAvailable = [] { return false; };
        services.quit = [](int) {};
        // Dialogs run modal, as in the program, and so do the boxes (the window's own).
        services.runDialog = [](QDialog& dialog) { dialog.exec(); };
        form.SetServices(std::move(services));
        QCOMPARE(form.Load(), FrmPing::StartResult::Running);
        form.show();
        const auto mainAndLamp = [&] {
            return Stacking({{QStringLiteral("main"), &form}, {QStringLiteral("lamp"), FrmPatLamp::Current()}});
        };
        const QStringList lampOnTop{"main", "lamp"};

        // The round falls due at once; its alarm maximises the window and puts the lamp up.
        gTimerElapsed = gOptTimerInterval;
        form.TimerPing().start(1);
        QTRY_VERIFY_WITH_TIMEOUT(FrmPatLamp::Current(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!form.monitor().Session().Running(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(form.isMaximized(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mainAndLamp(), lampOnTop, 5000);

        // Each modal window, once it is up: the operator presses the lamp's テスト in the
        // options' 環境 when the row says so; the order is read once it has settled on the
        // one wanted (or after 10 s), and the window is closed.
        QStringList seen;
        QList<QPointer<QWidget>> handled;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || handled.contains(modal)) return;
            handled << modal;
            auto* box = qobject_cast<QMessageBox*>(modal);
            const QString name = box ? QStringLiteral("box") : QStringLiteral("dialog");
            if (!box && lampTestFromOptions) {
                auto* tabs = modal->findChild<QTabWidget*>();
                for (int i = 0; tabs && i < tabs->count(); ++i)
                    if (tabs->tabText(i) == QStringLiteral("環境")) tabs->setCurrentIndex(i);
                if (auto* test = modal->findChild<QPushButton*>(QStringLiteral("Cmd_PatLampTest"))) test->click();
            }
            const QPointer<QWidget> guard(modal);
            const auto order = [&] {
                return Stacking({{QStringLiteral("main"), &form},
                                 {QStringLiteral("lamp"), FrmPatLamp::Current()},
                                 {name, guard}})
                    .join(QStringLiteral(" < "));
            };
            const QString wanted = seen.size() < during.size() ? during[seen.size()] : QString();
            seen << SettledOrder(order, wanted);
            if (auto* dialog = qobject_cast<QDialog*>(guard.data())) dialog->reject();
        });
        watch.start();

        if (lampTestFromOptions) {
            // The operator closes the lamp, then tries it from ﾂｰﾙ > ｵﾌﾟｼｮﾝ.
            UnloadPatLamp();
            QTRY_VERIFY_WITH_TIMEOUT(!FrmPatLamp::Current(), 5000);
        }
        (about ? form.menuHelpVer : form.menuOption)->trigger();
        watch.stop();
        QCOMPARE(seen, during);

        // The last modal window closed, the lamp is on top again.
        QVERIFY(FrmPatLamp::Current());
        QVERIFY(FrmPatLamp::Current()->OnTop());
        QTRY_COMPARE_WITH_TIMEOUT(mainAndLamp(), lampOnTop, 5000);
    }

    // The cases above once more, in a run of this program on a display that openbox
    // manages.
    void underAWindowManager() {
        if (UnderWindowManager()) QSKIP("this is the run under the window manager");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) QSKIP("no window manager to run under (Debian package openbox)");
        vtest::VirtualDisplay display("1280x1024x24");
        if (display.Name().isEmpty()) QSKIP("no virtual X server for the window manager (Debian package xvfb)");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Name());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        QProcess wm;
        wm.setProcessEnvironment(env);
        wm.setStandardOutputFile(QProcess::nullDevice());
        wm.setStandardErrorFile(QProcess::nullDevice());
        wm.start(openbox, {QStringLiteral("--sm-disable")});
        QVERIFY2(wm.waitForStarted(5000), "openbox did not start");
        const bool managing = WindowManagerRunning(display.Name(), 20000);
        if (!managing) End(wm);
        QVERIFY2(managing, "openbox did not take the display within 20 s");

        env.insert(QLatin1String(kWindowManagerVariable), QStringLiteral("openbox"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {});
        const bool ended = run.waitForStarted(5000) && run.waitForFinished(200000);
        End(run);
        End(wm);
        display.End();
        const bool passed = ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        // Its report in full: a failure's own message would be cut short.
        if (!passed) std::fputs(run.readAll().constData(), stdout);
        QVERIFY2(ended, "the run under openbox did not end within 200 s (its report is above)");
        QVERIFY2(passed, "the run under openbox failed (its report is above)");
    }
};

// The run under a window manager is on the display its parent gave it; the first run makes
// a display of its own.
static void ChooseDisplay() {
    if (UnderWindowManager())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        vtest::RunOnVirtualDisplay("1280x1024x24");
}

VANTORO_TEST_MAIN_AFTER(ChooseDisplay(), LampStackingTest)
#include "tst_lampstacking.moc"
