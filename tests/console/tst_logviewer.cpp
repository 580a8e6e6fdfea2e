// The log viewer over real day files in the test's own Log folder: the day list, the event
// table, the line splitting, the sort flip per header click, the detail box and the
// no-files path.
#include "TestSupport.h"

#include "console/FrmDisplayLog.h"
#include "model/EventLog.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

// Creates the Log folder when it is missing and truncates any existing file, so a rerun sees only
// these bytes. If the open fails, QVERIFY records the failure and returns from this helper only,
// not from the calling test.
void WriteFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(LogFolder());
    QFile f(LogFolder() + QLatin1Char('/') + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the texts in the list's current row order, so after a header click the result shows the
// sorted order.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

// A row past the end gives an empty list, so a comparison with expected fields fails instead of
// dereferencing a null item.
QStringList Row(const QTreeWidget* list, int row) {
    QStringList out;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) return out;
    for (int c = 0; c < list->columnCount(); ++c) out << item->text(c);
    return out;
}

QStringList Headers(const QTreeWidget* list) {
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c) out << list->headerItem()->text(c);
    return out;
}

// Clicks the middle of the section in header viewport coordinates. For example, a section at 0
// that is 100 wide in a 20-high header gets a click at (50, 10).
void ClickHeader(QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The point is the centre of the item's rect in the viewport, so the list must be shown and laid
// out for the click to land on the item.
void ClickItem(QTreeWidget* list, QTreeWidgetItem* item, bool twice = false) {
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A double click is a press and release followed by the double-click event.
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Each slot starts from an empty Log folder and builds the day files it needs.
class TestLogViewer : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so day files from one case never reach
    // the next.
    void init() { QDir(LogFolder()).removeRecursively(); }

    // The rows pin the split rule: only the first four commas separate fields, a trailing CR is
    // dropped, and a short line is padded to five fields.
    void splitLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("five fields") << "10:00:01,G01,10.0.0.1,サーバ,接続OK!"
                                     << QStringList{"10:00:01", "G01", "10.0.0.1", "サーバ", "接続OK!"};
        QTest::newRow("comma in the content stays in the content")
            << "10:00:01,G01,10.0.0.1,web,ﾎﾟｰﾄ80,応答なし,再試行"
            << QStringList{"10:00:01", "G01", "10.0.0.1", "web", "ﾎﾟｰﾄ80,応答なし,再試行"};
        QTest::newRow("CR LF ending") << "10:00:01,G01,10.0.0.1,a,b\r"
                                      << QStringList{"10:00:01", "G01", "10.0.0.1", "a", "b"};
        QTest::newRow("short line fills empty fields")
            << "10:00:01,G01" << QStringList{"10:00:01", "G01", "", "", ""};
        QTest::newRow("empty fields kept") << ",,,," << QStringList{"", "", "", "", ""};
        // Splitting stops after the fourth comma, so a trailing comma stays in the content, as
        // "c,".
        QTest::newRow("content ends with comma") << "t,g,a,n,c," << QStringList{"t", "g", "a", "n", "c,"};
    }

    void splitLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(SplitLogLine(line), fields);
    }

    void daysAndEvents() {
        // Two day files use different extension case and line endings.
        WriteFile(QStringLiteral("20261015.LOG"),
                  QByteArrayLiteral("09:00:00,G01,127.0.0.1,本社サーバ,接続OK!\r\n"
                                    "09:05:00,G01,127.0.0.2,web,ﾎﾟｰﾄ80,応答なし\r\n"));
        // LF endings, a blank line and a short last line without an ending.
        WriteFile(QStringLiteral("20261016.log"), QByteArrayLiteral("10:00:00,G02,10.0.0.9,db,ﾀｲﾑｱｳﾄ!\n"
                                                                    "\n"
                                                                    "10:01:00,G02"));
        // Neither file appears in the day list, which must hold exactly the two date-named days:
        // x.txt has the wrong extension and abc.log has no date name.
        WriteFile(QStringLiteral("x.txt"), QByteArrayLiteral("1,2,3,4,5\r\n"));
        WriteFile(QStringLiteral("abc.log"), QByteArrayLiteral("1,2,3,4,5\r\n"));

        // Records message boxes instead of showing them. The empty check after Load shows that a
        // load with day files raises no box.
        vtest::RecordingMessageBox boxes;
        FrmDisplayLog viewer;
        QCOMPARE(viewer.windowTitle(), QStringLiteral("ログ確認"));
        QVERIFY(viewer.Load());
        QVERIFY(boxes.shown.isEmpty());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));

        QCOMPARE(Headers(viewer.LstFileName()), QStringList{"日付"});
        QCOMPARE(Headers(viewer.LstViewLog()),
                 (QStringList{"時間", "グループ", "ＩＰアドレス", "名称", "内容"}));
        // The display text is the yyyyMMdd file name with slashes, as 20261015 becomes 2026/10/15.
        // Only the set is checked here; daysListedInDateOrder checks the order.
        QStringList days = Column(viewer.LstFileName(), 0);
        QStringList sorted = days;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"2026/10/15", "2026/10/16"}));

        // For the 16th, the blank line gives no row and the short line "10:01:00,G02" is padded to
        // five fields with three empty ones.
        const QMap<QString, QList<QStringList>> expected{
            {QStringLiteral("2026/10/15"),
             {{"09:00:00", "G01", "127.0.0.1", "本社サーバ", "接続OK!"},
              {"09:05:00", "G01", "127.0.0.2", "web", "ﾎﾟｰﾄ80,応答なし"}}},
            {QStringLiteral("2026/10/16"),
             {{"10:00:00", "G02", "10.0.0.9", "db", "ﾀｲﾑｱｳﾄ!"}, {"10:01:00", "G02", "", "", ""}}},
        };
        auto shown = [&] {
            QList<QStringList> rows;
            for (int i = 0; i < viewer.LstViewLog()->topLevelItemCount(); ++i) rows << Row(viewer.LstViewLog(), i);
            return rows;
        };
        // The first day listed is shown at once, with its first row selected.
        QCOMPARE(viewer.LstFileName()->currentItem(), viewer.LstFileName()->topLevelItem(0));
        // Uses days.first() because this test does not assert which day is listed first.
        QCOMPARE(shown(), expected.value(days.first()));
        QVERIFY(viewer.LstViewLog()->topLevelItem(0)->isSelected());

        // A click on each day shows that day, whatever the case of its extension.
        for (int i = days.size() - 1; i >= 0; --i) {
            // Walking backwards makes each click change the shown day, since days[0] is already on
            // screen.
            ClickItem(viewer.LstFileName(), viewer.LstFileName()->topLevelItem(i));
            QCOMPARE(shown(), expected.value(days.at(i)));
        }
        // The public read by date text, and a day without a file keeps the table.
        viewer.ReadErrLog(QStringLiteral("2026/10/16"));
        QCOMPARE(shown(), expected.value(QStringLiteral("2026/10/16")));
        // No file exists for 2026/10/17, so the rows of the 16th stay in the table.
        viewer.ReadErrLog(QStringLiteral("2026/10/17"));
        QCOMPARE(shown(), expected.value(QStringLiteral("2026/10/16")));
    }

    // The days are listed by name, so they read in date order across a year's end and the
    // window opens on the oldest day every time, whatever order the folder hands the names
    // out in (a hash order on ext4, newest first on tmpfs).
    void daysListedInDateOrder() {
        // The names cross a year's end and mix extension case. Each file's only line starts with
        // its own date digits, so the first row shows which day opened.
        const QStringList names{"20261227.LOG", "20261228.log", "20261229.LOG", "20261230.LOG",
                                "20261231.Log", "20270101.LOG", "20270102.LOG", "20270110.LOG"};
        for (const QString& name : names) WriteFile(name, name.left(8).toLatin1() + ",G,10.0.0.1,n,x\r\n");
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        QCOMPARE(Column(viewer.LstFileName(), 0),
                 (QStringList{"2026/12/27", "2026/12/28", "2026/12/29", "2026/12/30", "2026/12/31", "2027/01/01",
                              "2027/01/02", "2027/01/10"}));
        QCOMPARE(viewer.LstFileName()->currentItem(), viewer.LstFileName()->topLevelItem(0));
        // "20261227" in the time column shows that the oldest day was opened first.
        QCOMPARE(Row(viewer.LstViewLog(), 0), (QStringList{"20261227", "G", "10.0.0.1", "n", "x"}));
    }

    void dayNotListedIsFoundInFolder() {
        // Only the 15th exists when Load builds the day list.
        WriteFile(QStringLiteral("20261015.LOG"), QByteArrayLiteral("a,b,c,d,e\r\n"));
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        WriteFile(QStringLiteral("20261101.log"), QByteArrayLiteral("f,g,h,i,j\n"));
        // The 11/01 file is written after Load and is not in the day list, but reading it by date
        // text still finds it in the folder, LF ending included.
        viewer.ReadErrLog(QStringLiteral("2026/11/01"));
        QCOMPARE(Row(viewer.LstViewLog(), 0), (QStringList{"f", "g", "h", "i", "j"}));
    }

    void emptyDayFile() {
        // A zero-byte day file still counts as a day: Load succeeds, the table stays empty and no
        // box is raised.
        WriteFile(QStringLiteral("20261015.LOG"), QByteArray());
        vtest::RecordingMessageBox boxes;
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        QCOMPARE(viewer.LstViewLog()->topLevelItemCount(), 0);
        QVERIFY(boxes.shown.isEmpty());
    }

    void nothingToShow_data() {
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("no folder") << false;
        QTest::newRow("folder without day files") << true;
    }

    void nothingToShow() {
        QFETCH(bool, makeFolder);
        // WriteFile creates the folder as a side effect, so makeFolder alone decides whether the
        // folder exists before Load.
        if (makeFolder) WriteFile(QStringLiteral("x.txt"), QByteArrayLiteral("a,b,c,d,e\r\n"));
        QVERIFY(QDir(LogFolder()).exists() == makeFolder);

        vtest::RecordingMessageBox boxes;
        FrmDisplayLog viewer;
        // With no day files, Load returns false. The next line shows that the folder exists
        // afterwards in both rows.
        QVERIFY(!viewer.Load());
        QVERIFY(QDir(LogFolder()).exists());
        QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("ログ情報が存在しません")});
        // The no-log prompt is the only box, and it uses OK-only with the question style.
        QCOMPARE(boxes.shown.first().style, vb::vbOKOnly | vb::vbQuestion);
        // Load does not show the viewer. Only the tests call show().
        QVERIFY(!viewer.isVisible());
    }

    void headerClicksFlipTheListsOrder() {
        // The rows are out of order in the file, and the list starts ascending.
        WriteFile(QStringLiteral("20261015.LOG"),
                  QByteArrayLiteral("09:00:00,G02,10.0.0.3,b,x\r\n"
                                    "08:00:00,G01,10.0.0.1,c,y\r\n"
                                    "10:00:00,G03,10.0.0.2,a,z\r\n"));
        WriteFile(QStringLiteral("20261014.LOG"), QByteArrayLiteral("07:00:00,G09,10.0.0.9,q,w\r\n"));
        WriteFile(QStringLiteral("20261016.LOG"), QByteArrayLiteral("06:00:00,G08,10.0.0.8,r,v\r\n"));
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.ReadErrLog(QStringLiteral("2026/10/15"));
        QTreeWidget* log = viewer.LstViewLog();

        // The first click reverses the list's initial ascending order.
        ClickHeader(log, 0);
        // The first click on a header reverses the initial ascending order.
        QCOMPARE(Column(log, 0), (QStringList{"10:00:00", "09:00:00", "08:00:00"}));
        ClickHeader(log, 0);
        QCOMPARE(Column(log, 0), (QStringList{"08:00:00", "09:00:00", "10:00:00"}));
        // Another column reverses the direction again: the order belongs to the list.
        ClickHeader(log, 3);
        // One direction toggle serves the whole list: after ascending on column 0, a click on
        // column 3 sorts it descending.
        QCOMPARE(Column(log, 3), (QStringList{"c", "b", "a"}));
        ClickHeader(log, 2);
        QCOMPARE(Column(log, 2), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));

        // The day list keeps an order of its own.
        ClickHeader(viewer.LstFileName(), 0);
        // The day list has its own toggle, still ascending, so its first click gives 16, 15, 14.
        QCOMPARE(Column(viewer.LstFileName(), 0), (QStringList{"2026/10/16", "2026/10/15", "2026/10/14"}));
        ClickHeader(viewer.LstFileName(), 0);
        QCOMPARE(Column(viewer.LstFileName(), 0), (QStringList{"2026/10/14", "2026/10/15", "2026/10/16"}));

        // A day read while the event list is sorted comes in sorted.
        ClickItem(viewer.LstFileName(), viewer.LstFileName()->topLevelItem(1));
        // After the day list returns to ascending, item 1 is 2026/10/15. Its rows come in still
        // sorted ascending on column 2, and the first row is selected.
        QCOMPARE(Column(log, 2), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        QVERIFY(log->topLevelItem(0)->isSelected());
    }

    void detailBoxOnDoubleClick() {
        WriteFile(QStringLiteral("20261015.LOG"),
                  QByteArrayLiteral("09:00:00,G01,127.0.0.1,本社サーバ,接続OK!\r\n"
                                    "09:05:00,G01,127.0.0.2,web,ﾎﾟｰﾄ80,応答なし\r\n"));
        vtest::RecordingMessageBox boxes;
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QTreeWidget* log = viewer.LstViewLog();
        // Double-clicks the second row, whose content holds a comma.
        ClickItem(log, log->topLevelItem(1), true);
        // Each field is a label, a tab and the value, joined by CRLF. The comma in the content is
        // kept whole.
        QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("時刻\t09:05:00\r\nｸﾞﾙｰﾌﾟ\tG01\r\nIPｱﾄﾞﾚｽ\t127.0.0.2\r\n"
                                                             "名称\tweb\r\n内容\tﾎﾟｰﾄ80,応答なし")});
        QCOMPARE(boxes.shown.first().style, vb::vbOKOnly | vb::vbInformation);
    }

    void viewerReadsWhatTheLogWrites() {
        // A fixed clock makes WriteErrLog write to the 20261201 day file with time 08:30:05.
        eventlog::SetClock([] { return QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5)); });
        WriteErrLog(QStringLiteral("G01"), QStringLiteral("127.0.0.1"), QStringLiteral("ルータ"),
                    QStringLiteral("応答なし, 再試行"));
        // The fixed clock is cleared right after the one write that needs it.
        eventlog::SetClock({});
        FrmDisplayLog viewer;
        QVERIFY(viewer.Load());
        QCOMPARE(Column(viewer.LstFileName(), 0), QStringList{"2026/12/01"});
        // The content's comma and space come back unchanged, because the split keeps everything
        // after the fourth comma.
        QCOMPARE(Row(viewer.LstViewLog(), 0),
                 (QStringList{"08:30:05", "G01", "127.0.0.1", "ルータ", "応答なし, 再試行"}));
    }
};

VANTORO_TEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
