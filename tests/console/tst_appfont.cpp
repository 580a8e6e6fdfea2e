// One face for the window's text: with the Japanese face the setup installs made the
// application's font, every character the lists show (kanji, kana, half-width katakana,
// digits) is in that one face, so no line falls back to another face of another size.
#include "TestSupport.h"

#include "console/AppFont.h"
#include "console/FrmPing.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QListWidget>

class AppFontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bool any = false;
        for (const char* face : kJapaneseFaces) any = any || QFontDatabase::families().contains(QString::fromLatin1(face));
        if (!any) QSKIP("no Japanese face of the setup is installed (fonts-ipafont-gothic)");
        const QString family = UseJapaneseFace();
        QCOMPARE(family, QString::fromLatin1(kJapaneseFaces[0]));
        QCOMPARE(QFontInfo(QApplication::font()).family(), family);
    }

    // Lines of the check lists as a round writes them: each is drawn whole in the face.
    void listLinesNeedNoFallback_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("answer") << QStringLiteral("12/12 14:57　接続OK!\t(LOCALHOST:127.0.0.1)");
        QTest::newRow("time-out") << QStringLiteral("12/12 14:57　ﾀｲﾑｱｳﾄ!\t(端末:10.0.0.9)");
        QTest::newRow("service down") << QStringLiteral("12/12 14:57　ｻｰﾋﾞｽNG!\t(pc:10.0.0.1)(ﾎﾟｰﾄ=80:HTTP)ｻｰﾋﾞｽ確認");
        QTest::newRow("menu and labels") << QStringLiteral("ﾌｧｲﾙ 表示 実行 ﾂｰﾙ ﾍﾙﾌﾟ ｺﾝﾋﾟｭｰﾀ情報 IPｱﾄﾞﾚｽ");
    }
    void listLinesNeedNoFallback() {
        QFETCH(QString, line);
        FrmPing form;
        const QFont font = form.ListPingView(0)->font();
        QCOMPARE(QFontInfo(font).family(), QString::fromLatin1(kJapaneseFaces[0]));
        const QFontMetricsF metrics(font);
        for (const QChar c : line)
            if (!c.isSpace()) QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("%1 (U+%2) is not in the face")
                                                                        .arg(c)
                                                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
};

VANTORO_TEST_MAIN(AppFontTest)
#include "tst_appfont.moc"
