// One face for the window's text: with the Japanese face the setup installs made the
// application's font, every character the lists show (kanji, kana, half-width katakana,
// digits) is in that one face, so no line falls back to another face of another size.
// The program and the plug-in bench, started as a user starts them, draw their windows in
// it whether the user's language is English or Japanese (under which the face is known by
// its Japanese name only).
#include "ProgramUser.h"
#include "TestSupport.h"

#include "admin/edit/AppFont.h"
#include "console/FrmPing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QListWidget>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

constexpr int kShowBoundMs = 20000;
constexpr int kEndBoundMs = 10000;

bool IsFace(const QString& family, const JapaneseFace& face) {
    return family == QString::fromLatin1(face.english) || family == QString::fromUtf8(face.japanese);
}

// env under the language lang, with the plug-in that reports each window's face loaded.
QProcessEnvironment ReportingIn(QProcessEnvironment env, const QString& lang) {
    // Fontconfig takes the language from the first of these that is set.
    for (const char* name : {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VANTORO_FIXTURE_QT_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("windowfontreport"));
    return env;
}

// The family a window of the class windowClass was first drawn in, as the started process
// reports it; "" when it shows none within the bound.
QString ReportedFace(QProcess& p, const QByteArray& windowClass) {
    const QByteArray prefix = "window-font " + windowClass + ' ';
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kShowBoundMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size()));
        }
        if (p.state() != QProcess::Running) break;
        p.waitForReadyRead(200);
    }
    return {};
}

void End(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(kEndBoundMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

}  // namespace

class AppFontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bool any = false;
        for (const JapaneseFace& face : kJapaneseFaces)
            for (const QString& family : QFontDatabase::families()) any = any || IsFace(family, face);
        if (!any) QSKIP("no Japanese face of the setup is installed (fonts-ipafont-gothic)");
        family_ = UseJapaneseFace();
        QVERIFY2(IsFace(family_, kJapaneseFaces[0]), qPrintable(family_));
        QCOMPARE(QFontInfo(QApplication::font()).family(), family_);
    }

    // Lines of the check lists as a round writes them: each is drawn whole in the face.
    void listLinesNeedNoFallback_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("answer") << QStringLiteral("12/12 14:57　接続OK!\t(LOCALHOST:127.0.0.1)");
        QTest::newRow("time-out") << QStringLiteral("12/12 14:57　ﾀｲﾑｱｳﾄ!\t(端末:10.0.0.9)");
        QTest::newRow("service down") << QStringLiteral("12/12 14:57　ｻｰﾋﾞｽNG!\t(pc:10.0.0.1)(ﾎﾟｰﾄ=80:HTTP)ｻｰﾋﾞｽ確認");
        QTest::newRow("menu and labels") << QStringLiteral("ﾌｧｲﾙ 表示 実行 ﾂｰﾙ ﾍﾙﾌﾟ ｺﾝﾋﾟｭｰﾀ情報 IPｱﾄﾞﾚｽ");
        QTest::newRow("bench") << QStringLiteral("ﾁｪｯｸﾍﾞﾝﾁ 引数 選択 ｱﾄﾞﾚｽ|ﾀｲﾑｱｳﾄ(5)|ﾕｰｻﾞID|ﾊﾟｽﾜｰﾄﾞ");
    }
    void listLinesNeedNoFallback() {
        QFETCH(QString, line);
        FrmPing form;
        const QFont font = form.ListPingView(0)->font();
        QCOMPARE(QFontInfo(font).family(), family_);
        const QFontMetricsF metrics(font);
        for (const QChar c : line)
            if (!c.isSpace()) QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("%1 (U+%2) is not in the face")
                                                                        .arg(c)
                                                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }

    // The executables themselves: their main window is drawn in the proportional face,
    // listed by fontconfig under the name in the user's language.
    void startedProgramDrawsInTheFace_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("family");
        const QString english = QString::fromLatin1(kJapaneseFaces[0].english);
        const QString japanese = QString::fromUtf8(kJapaneseFaces[0].japanese);
        QTest::newRow("vantoro, English") << "vantoro" << QByteArray("FrmPing") << "C.UTF-8" << english;
        QTest::newRow("vantoro, Japanese") << "vantoro" << QByteArray("FrmPing") << "ja_JP.UTF-8" << japanese;
        QTest::newRow("checkbench, English") << "checkbench" << QByteArray("FrmCheckbench") << "C.UTF-8" << english;
        QTest::newRow("checkbench, Japanese")
            << "checkbench" << QByteArray("FrmCheckbench") << "ja_JP.UTF-8" << japanese;
    }
    void startedProgramDrawsInTheFace() {
        QFETCH(QString, program);
        QFETCH(QByteArray, window);
        QFETCH(QString, lang);
        QFETCH(QString, family);
        vtest::ProgramUser user(QStringLiteral("監視係"));
        vtest::FreshDatabase(user.db);
        const QProcessEnvironment env = ReportingIn(user.Environment(), lang);
        std::unique_ptr<QProcess> p;
        if (program == QLatin1String("vantoro")) {
            p = user.Start(env);
        } else {
            p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(VANTORO_PROGRAM_DIR "/") + program, {});
        }
        QVERIFY2(p->waitForStarted(5000), qPrintable(p->errorString()));
        const QString drawnIn = ReportedFace(*p, window);
        End(*p);
        QCOMPARE(drawnIn, family);
    }

private:
    QString family_;
};

VANTORO_TEST_MAIN(AppFontTest)
#include "tst_appfont.moc"
