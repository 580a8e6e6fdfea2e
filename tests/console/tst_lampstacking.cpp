// The warning lamp among the program's windows on a real X server: a virtual one the test
// runs on, without a window manager, so the stacking order read back is the server's
// own. An alarm maximises the main window and puts the lamp above it; the lamp's test in
// the options dialog shows the lamp at once above the main window and below the dialog;
// once the dialog is closed the lamp is on top again.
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
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The windows given, by name, in the order the X server stacks them, bottom first.
QStringList Stacking(const QList<QPair<QString, QPointer<QWidget>>>& windows) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {QStringLiteral("no X11 connection")};
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return {QStringLiteral("no window tree")};
    QStringList order;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        for (const auto& [name, w] : windows)
            // The window's own handle: the widget's id is left stale when a flag change
            // makes the native window anew (the main window's on-top switch).
            if (w && w->isVisible() && w->windowHandle() && xcb_window_t(w->windowHandle()->winId()) == children[i])
                order << name;
    std::free(tree);
    return order;
}

}  // namespace

class LampStackingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no virtual X server to run on (Debian package xvfb)");
    }

    void lampStandsBelowTheDialogOnly() {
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
        QStringList during;  // the stacking while the options dialog is up
        FrmPing::Services services;
        services.openMessenger = [](LanMessenger& m, quint16 port) { return m.Open(port, QHostAddress::LocalHost); };
        services.loadCheckDlls = [] {};
        services.trayAvailable = [] { return false; };
        services.quit = [](int) {};
        // The dialog runs modal, as in the program; inside it the operator opens 環境 and
        // presses the lamp's テスト.
        services.runDialog = [&](QDialog& dialog) {
            QTimer::singleShot(0, &dialog, [&] {
                auto* tabs = dialog.findChild<QTabWidget*>();
                for (int i = 0; tabs && i < tabs->count(); ++i)
                    if (tabs->tabText(i) == QStringLiteral("環境")) tabs->setCurrentIndex(i);
                if (auto* test = dialog.findChild<QPushButton*>(QStringLiteral("Cmd_PatLampTest"))) test->click();
                const auto windows = [&] {
                    return QList<QPair<QString, QPointer<QWidget>>>{{QStringLiteral("main"), &form},
                                                                    {QStringLiteral("lamp"), FrmPatLamp::Current()},
                                                                    {QStringLiteral("dialog"), &dialog}};
                };
                const QStringList wanted{"main", "lamp", "dialog"};
                [[maybe_unused]] const bool settled =
                    QTest::qWaitFor([&] { return Stacking(windows()) == wanted; }, 5000);
                during = Stacking(windows());
                dialog.reject();
            });
            dialog.exec();
        };
        form.SetServices(std::move(services));
        const vtest::RecordingMessageBox boxes;  // the options' own boxes answer at once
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
        QVERIFY(form.isMaximized());
        QTRY_COMPARE_WITH_TIMEOUT(mainAndLamp(), lampOnTop, 5000);

        // The operator closes the lamp, then tries it from ﾂｰﾙ > ｵﾌﾟｼｮﾝ.
        UnloadPatLamp();
        QTRY_VERIFY_WITH_TIMEOUT(!FrmPatLamp::Current(), 5000);
        form.menuOption->trigger();
        QCOMPARE(during, (QStringList{"main", "lamp", "dialog"}));

        // The dialog closed, the lamp is on top again.
        QVERIFY(FrmPatLamp::Current());
        QVERIFY(FrmPatLamp::Current()->OnTop());
        QTRY_COMPARE_WITH_TIMEOUT(mainAndLamp(), lampOnTop, 5000);
        UnloadPatLamp();
    }
};

VANTORO_TEST_MAIN_AFTER(vtest::RunOnVirtualDisplay("1280x1024x24"), LampStackingTest)
#include "tst_lampstacking.moc"
