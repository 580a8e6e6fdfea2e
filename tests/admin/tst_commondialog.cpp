// The common dialog wrapper: what each show sets up in its Qt dialog, what an accepted
// and a cancelled dialog leave in the properties, the owner window's font around the
// font dialog, and the help viewer through the desktop's URL handler. Every dialog is
// the real one, answered by a runner the way a user would answer it.
#include "TestSupport.h"

#include "admin/CommonDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// A runner that shows the dialog as exec() would, finds it is of type Dialog, lets the
// "user" work in it, then presses its accept or cancel button.
template <class Dialog>
ClsCommonDlg::Runner Answer(std::function<void(Dialog&)> act, bool accept = true) {
    // Each runner is called in place of exec() with the dialog the wrapper has set up. Showing it
    // first lets Qt build and lay out child widgets such as the file list and the type combo
    // before the test looks them up.
    return [act = std::move(act), accept](QDialog& shown) {
        shown.show();
        auto* dialog = qobject_cast<Dialog*>(&shown);
        // On a wrong dialog type QVERIFY2 records the failure with the shown class name and
        // returns from this lambda. So act is never called on a null pointer, and the dialog is
        // neither accepted nor rejected.
        QVERIFY2(dialog, qPrintable(QStringLiteral("shown: ") + shown.metaObject()->className()));
        // An empty act, as in Answer<QPrintDialog>({}), only accepts or cancels and leaves the
        // dialog as the wrapper set it up.
        if (act) act(*dialog);
        // The result set here is what the wrapper reads once the runner returns, so every runner
        // must end with accept() or reject().
        if (accept)
            shown.accept();
        else
            shown.reject();
    };
}

// Rejects without showing the dialog or checking its type, so the same runner serves every kind of
// dialog the wrapper builds.
ClsCommonDlg::Runner Cancel() {
    return [](QDialog& shown) { shown.reject(); };
}

// Selects the full path in the file dialog and accepts it, as a user would by typing the name and
// pressing the accept button.
ClsCommonDlg::Runner PickFile(const QString& path) {
    return Answer<QFileDialog>([path](QFileDialog& d) { d.selectFile(path); });
}

// Two families with bold and italic faces, from the fonts the toolkit's font set-up brings.
const QString kSans = QStringLiteral("DejaVu Sans");
// The two families are picked by name in the font tests, so those tests skip unless both are
// installed.
const QString kSerif = QStringLiteral("DejaVu Serif");
// True only when the font database lists both families.
bool HaveFonts() {
    const QStringList families = QFontDatabase::families();
    return families.contains(kSans) && families.contains(kSerif);
}

// Records what the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Routes every file: URL given to QDesktopServices::openUrl to this object's open slot instead
    // of the desktop; the slot is found by the name "open", so renaming it breaks the routing.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Removes the routing on destruction so no later test calls into a deleted recorder.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Each URL the desktop was asked to open, in call order.
    QList<QUrl> opened;
public slots:
    // Appends rather than replaces, so a test can tell one open from several.
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// Each private slot is one test; a slot with a _data twin runs once per row added there, reading
// the row's columns through QFETCH.
class TestCommonDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt gets each description with its patterns; the type list shows the descriptions as
    // the callers give them, each pattern once.
    void filters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("typeList");
        // When no filter is ever set, the expected pattern is * rather than *.*, while the
        // description keeps its (*.*). filterListsFiles relies on this to list README, which has
        // no dot.
        QTest::newRow("never set") << QString() << QStringList{QStringLiteral("All Files (*.*) (*)")}
                                   << QStringList{QStringLiteral("All Files (*.*)")};
        // The empty piece after a trailing bar adds no pair, so this row and the next give the
        // same single filter.
        QTest::newRow("trailing bar") << "ｻｳﾝﾄﾞ(*.wav)|*.wav|" << QStringList{QStringLiteral("ｻｳﾝﾄﾞ(*.wav) (*.wav)")}
                                      << QStringList{QStringLiteral("ｻｳﾝﾄﾞ(*.wav)")};
        QTest::newRow("no trailing bar") << "ｻｳﾝﾄﾞ(*.wav)|*.wav" << QStringList{QStringLiteral("ｻｳﾝﾄﾞ(*.wav) (*.wav)")}
                                         << QStringList{QStringLiteral("ｻｳﾝﾄﾞ(*.wav)")};
        // A pattern can be a whole file name and not only a wildcard.
        QTest::newRow("a file name") << "管理DB(Vantoro.MDB)|Vantoro.MDB|"
                                     << QStringList{QStringLiteral("管理DB(Vantoro.MDB) (Vantoro.MDB)")}
                                     << QStringList{QStringLiteral("管理DB(Vantoro.MDB)")};
        // Patterns joined by ';' arrive space-separated inside one pair of parentheses, and *.*
        // arrives as *. The type list drops the parenthesised patterns, so descriptions that carry
        // their own parentheses show just as the caller wrote them.
        QTest::newRow("two pairs, two patterns")
            << "画像|*.png;*.bmp|すべて|*.*|"
            << QStringList{QStringLiteral("画像 (*.png *.bmp)"), QStringLiteral("すべて (*)")}
            << QStringList{QStringLiteral("画像"), QStringLiteral("すべて")};
    }

    // Reads both what Qt was given and what its type combo shows, then cancels, so no file result
    // is involved.
    void filters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, typeList);
        ClsCommonDlg dialog;
        // A null row value leaves the property untouched, so the first row checks a fresh object's
        // default.
        if (!filter.isNull()) dialog.setFilter(filter);
        // Filter() gives back exactly the string that was set, and a null string when none was
        // set.
        QCOMPARE(dialog.Filter(), filter.isNull() ? QString() : filter);
        QStringList given, listed;
        dialog.SetDialogRunner(Answer<QFileDialog>(
            [&](QFileDialog& d) {
                given = d.nameFilters();
                // Looked up by Qt's object name; if the combo is not found, listed stays empty and
                // the comparison with typeList fails.
                if (auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < types->count(); ++i) listed << types->itemText(i);
            },
            false));
        // Returns only after the runner has rejected the dialog, so given and listed are filled by
        // then.
        dialog.ShowOpen();
        QCOMPARE(given, pairs);
        QCOMPARE(listed, typeList);
    }

    void filterListsFiles_data() {
        QTest::addColumn<QString>("filter");  // null = never set
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("listed");
        // The folder holds a name without a dot, two with one, and a subfolder.
        const QStringList all{"README", "alarm.wav", "notes.txt", "sub"};
        const QString sound = QStringLiteral("ｻｳﾝﾄﾞ(*.wav)|*.wav|すべて|*.*|");
        QTest::newRow("never set: every file") << QString() << 1 << all;
        // Only alarm.wav matches *.wav; README and notes.txt are hidden and sub still shows.
        QTest::newRow("sound chooser, sounds") << sound << 1 << QStringList{"alarm.wav", "sub"};
        // Index 2 selects the second pair, so FilterIndex counts from 1.
        QTest::newRow("sound chooser, すべて") << sound << 2 << all;
        // A *.* beside another pattern still arrives as *, so README, which has no dot, is listed.
        QTest::newRow("*.* beside another pattern") << "画像|*.png;*.*|" << 1 << all;
    }

    void filterListsFiles() {
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QStringList, listed);
        // The scratch folder and everything made in it are removed when the test ends.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        // Opening each name for writing creates it empty; each QFile closes as the loop body ends.
        for (const char* name : {"README", "alarm.wav", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ClsCommonDlg dialog;
        if (!filter.isNull()) dialog.setFilter(filter);
        // The property is 16-bit, so the row's int is narrowed here.
        dialog.setFilterIndex(static_cast<qint16>(filterIndex));
        // The dialog starts in this folder, so its list view shows the four entries made above.
        dialog.setInitDir(folder.path());
        bool shown = false;
        dialog.SetDialogRunner(Answer<QFileDialog>(
            [&](QFileDialog& d) {
                // Qt's file list view, found by its object name.
                auto* view = d.findChild<QListView*>(QStringLiteral("listView"));
                QVERIFY(view);
                const auto names = [view] {
                    QStringList out;
                    const QAbstractItemModel* model = view->model();
                    // Rows are counted under rootIndex, the folder the view shows, not under the
                    // model's top, which holds the path above it.
                    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                        out << model->index(row, 0, view->rootIndex()).data().toString();
                    // Sorted because the view's order need not match the sorted expected list.
                    out.sort();
                    return out;
                };
                // The folder is read in the background.
                QTRY_COMPARE_WITH_TIMEOUT(names(), listed, 5000);
                // Set only once the listing matched, so the check after the show also catches a
                // runner that never ran.
                shown = true;
            },
            false));
        dialog.ShowOpen();
        QVERIFY(shown);
    }

    void fileDialogSetUp_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("initDir");  // relative to a scratch folder holding "old.wav"
        QTest::addColumn<QString>("defaultExt");  // null = never set
        QTest::addColumn<QString>("title");  // null = never set
        QTest::addColumn<QString>("selectedFilter");  // as the type list shows it
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("directory");  // relative to the scratch folder
        QTest::addColumn<QString>("suffix");

        // Kept as ints because the fileMode column is compared as an int.
        const int any = QFileDialog::AnyFile, existing = QFileDialog::ExistingFile;
        // A fresh object's default extension is a lone NUL: no extension at all.
        QTest::newRow("fresh open") << false << QString() << 0 << 0 << "." << QString() << QString()
                                    << "All Files (*.*)" << any << "." << "";
        // Index 2 picks the second pair, and the default extension becomes the dialog's default
        // suffix.
        QTest::newRow("save: second filter, extension")
            << true << "文書|*.txt|音|*.wav|" << 2 << 0 << "." << "wav"
            << "保存" << "音" << any << "." << "wav";
        // Both flag values in this and the next row are expected to turn an open into ExistingFile
        // mode.
        QTest::newRow("path must exist opens existing files only")
            << false << QString() << 1 << 0x801 << "." << QString() << QString() << "All Files (*.*)"
            << existing << "." << "";
        QTest::newRow("file must exist") << false << QString() << 1 << 0x1000 << "." << QString() << QString()
                                         << "All Files (*.*)" << existing << "." << "";
        // A save keeps AnyFile mode even with the flag that makes an open demand an existing file.
        QTest::newRow("save ignores must exist") << true << QString() << 1 << 0x1000 << "." << QString()
                                                 << QString() << "All Files (*.*)" << any << "." << "";
        // An InitDir that names a file starts the dialog in that file's folder.
        QTest::newRow("start at a file: its folder") << false << QString() << 0 << 0 << "sub/old.wav" << QString()
                                                     << QString() << "All Files (*.*)" << any << "sub"
                                                     << "";
        // Index 5 with only one pair falls back to that pair.
        QTest::newRow("index past the filters") << false << "a|*.a|" << 5 << 0 << "sub" << QString() << QString()
                                                << "a" << any << "sub" << "";
    }

    void fileDialogSetUp() {
        QFETCH(bool, save);
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(int, flags);
        QFETCH(QString, initDir);
        QFETCH(QString, defaultExt);
        QFETCH(QString, title);
        QFETCH(QString, selectedFilter);
        QFETCH(int, fileMode);
        QFETCH(QString, directory);
        QFETCH(QString, suffix);

        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("sub")));
        QFile old(scratch.filePath(QStringLiteral("sub/old.wav")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QWidget owner;
        // The current folder is switched only while the object is built. Rows expecting "." are
        // checked after it has been switched back, so the dialog's start folder must be one the
        // object kept at construction.
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch.path()));
        ClsCommonDlg dialog;
        QDir::setCurrent(here);
        // Every dialog should be parented to this window.
        dialog.setForm(&owner);
        if (!filter.isNull()) dialog.setFilter(filter);
        dialog.setFilterIndex(static_cast<qint16>(filterIndex));
        dialog.setFlags(flags);
        // "." in the row means InitDir is left unset.
        if (initDir != QLatin1String(".")) dialog.setInitDir(scratch.filePath(initDir));
        if (!defaultExt.isNull()) dialog.setDefaultExt(defaultExt);
        if (!title.isNull()) dialog.setDialogTitle(title);

        bool shown = false;
        dialog.SetDialogRunner(Answer<QFileDialog>(
            [&](QFileDialog& d) {
                shown = true;
                QCOMPARE(d.parentWidget(), &owner);
                // The default title is expected even in the save rows that set none.
                QCOMPARE(d.windowTitle(), title.isNull() ? QStringLiteral("Open File") : title);
                QCOMPARE(d.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
                QCOMPARE(int(d.fileMode()), fileMode);
                QCOMPARE(d.selectedNameFilter(), selectedFilter);
                // Comparing absolute paths makes the check independent of how the folder was
                // spelled.
                QCOMPARE(d.directory().absolutePath(), QDir(scratch.filePath(directory)).absolutePath());
                QCOMPARE(d.defaultSuffix(), suffix);
            },
            false));
        // ShowSave and ShowOpen differ in accept mode, and in how the flags map to file mode.
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        QVERIFY(shown);
        // Action records which show ran, even though the runner cancelled.
        QCOMPARE(dialog.Action(), save ? ClsCommonDlg::cdlSave : ClsCommonDlg::cdlOpen);
    }

    void fileResults_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("maxFileSize");  // 0 = never set
        QTest::addColumn<QString>("chosen");   // "" = cancelled
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<bool>("cancelButton");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fileTitle");
        QTest::addColumn<int>("errNumber");

        // One slash and 251 letters make 252 characters; tooLong adds a 253rd.
        const QString fits = QLatin1Char('/') + QString(251, QLatin1Char('a'));  // 252 characters
        const QString tooLong = fits + QLatin1Char('b');
        const QString blanks(254, QLatin1Char(' '));  // a fresh object's title buffer
        const QString home = vtest::HomeDir();
        // FileTitle is the chosen path without its folder.
        QTest::newRow("chosen") << false << 254 << home + "/Vantoro.MDB" << true << false << home + "/Vantoro.MDB"
                                << "Vantoro.MDB" << 0;
        QTest::newRow("saved") << true << 254 << home + "/new.txt" << true << false << home + "/new.txt"
                               << "new.txt" << 0;
        QTest::newRow("252 characters fit 254") << false << 254 << fits << true << false << fits
                                                << QString(251, QLatin1Char('a')) << 0;
        // Taken together these rows put the limit at MaxFileSize minus 2: 252 + 2 = 254 passes and
        // 253 + 2 = 255 fails at 254. A fresh object's 255 then takes 253. On failure FileName is
        // emptied, CancelButton is set and FileTitle keeps its blank buffer.
        QTest::newRow("253 characters fail 254") << false << 254 << tooLong << true << true << "" << blanks
                                                 << ClsCommonDlg::cdlBufferTooSmall;
        QTest::newRow("253 characters fit a fresh 255") << false << 0 << tooLong << true << false << tooLong
                                                        << QString(251, QLatin1Char('a')) + QLatin1Char('b') << 0;
        // The limit is counted in code-page bytes: a double-byte character takes two, a
        // half-width katakana one, and a character the code page lacks its UTF-8 length.
        const QString kanji(125, QChar(0x76E3));  // 監: 250 bytes, 375 in UTF-8
        // 125 double-byte characters make 250 bytes; with the two-byte "/a" the path makes 252
        // bytes and fits.
        QTest::newRow("double-byte: 252 bytes fit 254") << false << 254 << "/a" + kanji << true << false
                                                        << "/a" + kanji << "a" + kanji << 0;
        // One more byte from "/ab" gives 253 bytes, which is over.
        QTest::newRow("double-byte: 253 bytes fail 254") << false << 254 << "/ab" + kanji << true << true << ""
                                                         << blanks << ClsCommonDlg::cdlBufferTooSmall;
        const QString kana(251, QChar(0xFF71));  // ｱ: one byte each
        // The title here is the 251 katakana without the leading slash.
        QTest::newRow("half-width katakana: 252 bytes fit 254")
            << false << 254 << "/" + kana << true << false << "/" + kana << kana << 0;
        const QString euro = QString(248, QLatin1Char('a')) + QChar(0x20AC);  // no CP932 form, 3 bytes
        QTest::newRow("lacking character: 252 bytes fit 254")
            << false << 254 << "/" + euro << true << false << "/" + euro << euro << 0;
        // 248 letters, a 3-byte character, the slash and one more letter make 253 bytes.
        QTest::newRow("lacking character: 253 bytes fail 254") << false << 254 << "/a" + euro << true << true << ""
                                                               << blanks << ClsCommonDlg::cdlBufferTooSmall;
        const QString emoji = QString(248, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");  // 4 bytes
        // 248 letters, a 4-byte character and the slash make 253 bytes, though the path is only
        // 250 UTF-16 units.
        QTest::newRow("lacking character outside 16 bits: 253 bytes fail 254")
            << false << 254 << "/" + emoji << true << true << "" << blanks << ClsCommonDlg::cdlBufferTooSmall;
        // With CancelError set, a cancel raises CancelButton and empties FileName but sets no
        // error number.
        QTest::newRow("open cancelled with CancelError") << false << 254 << "" << true << true << "" << blanks << 0;
        QTest::newRow("save cancelled with CancelError") << true << 254 << "" << true << true << "" << blanks << 0;
        // Without CancelError a cancel is not flagged at all, and FileName keeps the value set
        // before the show.
        QTest::newRow("cancel without CancelError") << false << 254 << "" << false << false << "preset" << blanks
                                                    << 0;
    }

    void fileResults() {
        QFETCH(bool, save);
        QFETCH(int, maxFileSize);
        QFETCH(QString, chosen);
        QFETCH(bool, cancelError);
        QFETCH(bool, cancelButton);
        QFETCH(QString, fileName);
        QFETCH(QString, fileTitle);
        QFETCH(int, errNumber);
        ClsCommonDlg dialog;
        // An empty chosen path means the user cancels.
        dialog.SetDialogRunner(chosen.isEmpty() ? Cancel() : PickFile(chosen));
        if (maxFileSize) dialog.setMaxFileSize(maxFileSize);
        // Preset so each row shows whether the show overwrote or kept FileName.
        dialog.setFileName(QStringLiteral("preset"));
        dialog.setCancelError(cancelError);
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        QCOMPARE(dialog.CancelButton(), cancelButton);
        QCOMPARE(dialog.FileName(), fileName);
        QCOMPARE(dialog.FileTitle(), fileTitle);
        QCOMPARE(dialog.ErrNumber(), errNumber);
        // With no error the description is still a fixed non-empty text, not an empty string.
        QCOMPARE(dialog.ErrDescription(), errNumber ? QStringLiteral("メンバ lpstrFile が指すバッファが小さすぎます。")
                                                    : QStringLiteral("未知のｴﾗｰです。"));
    }

    void fileChosenAfterCancel() {
        // One object used twice: the second show's choice is no cancel.
        ClsCommonDlg dialog;
        dialog.setCancelError(true);
        dialog.SetDialogRunner(Cancel());
        dialog.ShowOpen();
        // Here the first show leaves CancelButton raised.
        QVERIFY(dialog.CancelButton());
        const QString picked = vtest::HomeDir() + QStringLiteral("/a.wav");
        dialog.SetDialogRunner(PickFile(picked));
        dialog.ShowOpen();
        // The later accepted show lowers it again, so the flag never carries over from an earlier
        // show.
        QVERIFY(!dialog.CancelButton());
        QCOMPARE(dialog.FileName(), picked);
    }

    // Setting Action to 1 through 5 performs that show; 6 with no help file and any other value
    // only store the number.
    void actionPerformsShow_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("shown");  // "" = no dialog
        QTest::newRow("1 open") << 1 << "open";
        QTest::newRow("2 save") << 2 << "save";
        QTest::newRow("3 colour") << 3 << "QColorDialog";
        QTest::newRow("4 font") << 4 << "QFontDialog";
        QTest::newRow("5 printer") << 5 << "QPrintDialog";
        QTest::newRow("6 help without a file") << 6 << "";
        QTest::newRow("7 stored only") << 7 << "";
        QTest::newRow("0 stored only") << 0 << "";
    }

    void actionPerformsShow() {
        QFETCH(int, action);
        QFETCH(QString, shown);
        QWidget owner;
        ClsCommonDlg dialog;
        dialog.setForm(&owner);
        QString seen;
        // Records which kind of dialog appeared; it stays empty when setAction shows nothing.
        dialog.SetDialogRunner([&](QDialog& d) {
            if (auto* file = qobject_cast<QFileDialog*>(&d))
                seen = file->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save") : QStringLiteral("open");
            else if (qobject_cast<QColorDialog*>(&d))
                seen = QStringLiteral("QColorDialog");
            else if (qobject_cast<QFontDialog*>(&d))
                seen = QStringLiteral("QFontDialog");
            else if (qobject_cast<QPrintDialog*>(&d))
                seen = QStringLiteral("QPrintDialog");
            // Every dialog is cancelled, so only the kind shown matters here.
            d.reject();
        });
        // The show runs inside this call, so seen is filled before it returns.
        dialog.setAction(static_cast<qint16>(action));
        QCOMPARE(seen, shown);
        // Action keeps the value given, even 0 and 7, which show nothing.
        QCOMPARE(dialog.Action(), qint16(action));
    }

    void ownerGoneDuringShow_data() {
        QTest::addColumn<int>("action");
        QTest::newRow("open") << int(ClsCommonDlg::cdlOpen);
        QTest::newRow("save") << int(ClsCommonDlg::cdlSave);
        QTest::newRow("colour") << int(ClsCommonDlg::cdlColor);
        QTest::newRow("font") << int(ClsCommonDlg::cdlFont);
        QTest::newRow("printer") << int(ClsCommonDlg::cdlPrinter);
    }

    void ownerGoneDuringShow() {
        // The owner window is destroyed while its dialog waits for the user: the dialog goes
        // with it, and the show comes back as a cancel.
        QFETCH(int, action);
        // Held in a unique_ptr so the timer below can destroy it while the dialog is open.
        auto owner = std::make_unique<QWidget>();
        // Shown so the dialog opened over it becomes the active modal widget.
        owner->show();
        ClsCommonDlg dialog;
        dialog.setForm(owner.get());
        // With CancelError set, the ended show is expected to raise CancelButton.
        dialog.setCancelError(true);
        // Preset so the file rows can check that the ended show empties FileName.
        dialog.setFileName(QStringLiteral("preset"));
        bool ownedDialogUp = false;
        // A zero timer fires inside the dialog's own event loop, because setAction blocks in
        // exec() until the dialog closes.
        QTimer::singleShot(0, [&] {
            const QWidget* up = QApplication::activeModalWidget();
            // Checked before the reset, while the owner still exists. The dialog is a child of the
            // owner, so deleting the owner deletes it too.
            ownedDialogUp = up && up->parentWidget() == owner.get();
            owner.reset();
        });
        // A dialog that outlived its owner is closed after a while: the test fails, not hangs.
        QTimer stuck;
        stuck.setSingleShot(true);
        // Closes whatever modal widget is still up after 5000 ms, so a dialog that outlived its
        // owner ends the show instead of blocking the run.
        connect(&stuck, &QTimer::timeout, [] {
            if (QWidget* up = QApplication::activeModalWidget()) up->close();
        });
        stuck.start(5000);
        dialog.setAction(static_cast<qint16>(action));  // the real show, through exec()
        // Still running means the show returned because the owner was destroyed, not because of
        // the fallback close.
        QVERIFY(stuck.isActive());
        QVERIFY(ownedDialogUp);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The object notices its owner's destruction and reports no Form afterwards.
        QCOMPARE(dialog.Form(), nullptr);
        QCOMPARE(dialog.Action(), qint16(action));
        QVERIFY(dialog.CancelButton());
        // Only the file shows have a FileName to clear.
        if (action == ClsCommonDlg::cdlOpen || action == ClsCommonDlg::cdlSave) QCOMPARE(dialog.FileName(), QString());
    }

    void colour_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("cancelFirst");  // the same object cancelled once before
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<bool>("cancelButton");
        QTest::addColumn<int>("color");
        // Color holds red in its low byte: 0x00CCBBAA is red 0xAA, green 0xBB, blue 0xCC.
        QTest::newRow("chosen") << true << false << false << false << 0x00CCBBAA;
        QTest::newRow("chosen after a cancel") << true << true << false << false << 0x00CCBBAA;
        // A cancelled colour show raises CancelButton even without CancelError, unlike the file
        // dialog, and Color keeps its value from before the show.
        QTest::newRow("cancelled") << false << false << false << true << 0x00332211;
        QTest::newRow("cancelled with CancelError") << false << false << true << true << 0x00332211;
    }

    void colour() {
        QFETCH(bool, accept);
        QFETCH(bool, cancelFirst);
        QFETCH(bool, cancelError);
        QFETCH(bool, cancelButton);
        QFETCH(int, color);
        QWidget owner;
        ClsCommonDlg dialog;
        dialog.setForm(&owner);
        dialog.setCancelError(cancelError);
        // Low byte first: 0x00332211 is red 0x11, green 0x22, blue 0x33, as checked in the dialog
        // below.
        dialog.setColor(0x00332211);
        if (cancelFirst) {
            // A first cancelled show, to prove that the next show's choice is not overridden by
            // it.
            dialog.SetDialogRunner(Cancel());
            dialog.ShowColor();
            QVERIFY(dialog.CancelButton());
        }
        dialog.SetDialogRunner(Answer<QColorDialog>(
            [&](QColorDialog& d) {
                QCOMPARE(d.parentWidget(), &owner);
                QCOMPARE(d.currentColor(), QColor(0x11, 0x22, 0x33));
                // Sets the colour the accepted rows expect back as 0x00CCBBAA.
                d.setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
            },
            accept));
        dialog.ShowColor();
        QCOMPARE(dialog.Action(), ClsCommonDlg::cdlColor);
        QCOMPARE(dialog.CancelButton(), cancelButton);
        QCOMPARE(dialog.Color(), color);
        // No error number in any row, including a cancel with CancelError.
        QCOMPARE(dialog.ErrNumber(), 0);
    }

    void colourCustomColoursNotKept() {
        // Slot 3 is set directly on Qt's shared custom colours before the wrapper shows anything.
        QColorDialog::setCustomColor(3, Qt::darkGreen);  // the program's own, before any show
        ClsCommonDlg dialog;
        QList<QColor> seen;
        dialog.SetDialogRunner(Answer<QColorDialog>([&](QColorDialog&) {
            // Records every custom colour the dialog offers, then changes slot 0 as a user picking
            // a custom colour would.
            for (int i = 0; i < QColorDialog::customCount(); ++i) seen << QColorDialog::customColor(i);
            QColorDialog::setCustomColor(0, Qt::red);  // the user adds one
        }));
        dialog.ShowColor();
        // During the show all 16 custom colours are white, so the program's darkGreen in slot 3 is
        // not offered.
        QCOMPARE(seen, QList<QColor>(16, QColor(Qt::white)));
        seen.clear();
        // The second show is again all white, so the user's red from the first show is not carried
        // over.
        dialog.ShowColor();
        QCOMPARE(seen, QList<QColor>(16, QColor(Qt::white)));
        // After the shows the shared colours are as they were before the first: slot 3 darkGreen
        // again, and slot 0 white, not the user's red.
        QCOMPARE(QColorDialog::customColor(3), QColor(Qt::darkGreen));
        QCOMPARE(QColorDialog::customColor(0), QColor(Qt::white));
    }

    void formCopiesFont_data() {
        QTest::addColumn<bool>("pixels");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("fontSize");
        // Point sizes are copied as they are.
        QTest::newRow("points") << false << 12 << 12;
        // Pixels become points at 96 dots per inch, so points = pixels × 72 / 96 and 16 pixels
        // give 12.
        QTest::newRow("16 pixels at 96 dpi") << true << 16 << 12;
        // 18 × 0.75 = 13.5, which rounds to the even 14, not always upward.
        QTest::newRow("18 pixels: 13.5 to the even 14") << true << 18 << 14;
        // 14 × 0.75 = 10.5, which rounds down to the even 10.
        QTest::newRow("14 pixels: 10.5 to the even 10") << true << 14 << 10;
    }

    void formCopiesFont() {
        QFETCH(bool, pixels);
        QFETCH(int, size);
        QFETCH(int, fontSize);
        QWidget owner;
        QFont font(kSerif);
        if (pixels)
            font.setPixelSize(size);
        else
            font.setPointSize(size);
        font.setBold(true);
        font.setItalic(true);
        font.setUnderline(true);
        font.setStrikeOut(true);
        // Set explicitly on the owner, so setForm must read every attribute from the window's
        // font.
        owner.setFont(font);
        ClsCommonDlg dialog;
        // Setting the form also fills the Font properties from that window's font, as the checks
        // below show.
        dialog.setForm(&owner);
        QCOMPARE(dialog.Form(), &owner);
        QCOMPARE(dialog.FontName(), kSerif);
        QCOMPARE(dialog.FontSize(), qint16(fontSize));
        QVERIFY(dialog.FontBold());
        QVERIFY(dialog.FontItalic());
        QVERIFY(dialog.FontUnderline());
        QVERIFY(dialog.FontStrikethru());
    }

    void fontShow_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("owned");  // the object has an owner window
        QTest::newRow("chosen") << true << true;
        QTest::newRow("cancelled") << false << true;
        QTest::newRow("chosen without an owner") << true << false;
        QTest::newRow("cancelled without an owner") << false << false;
    }

    void fontShow() {
        QFETCH(bool, accept);
        QFETCH(bool, owned);
        if (!HaveFonts()) QSKIP("the DejaVu fonts are not installed");
        const QString start = kSans, pick = kSerif;

        auto owner = std::make_unique<QWidget>();
        // Kept to check that the owner gets back exactly its inherited font and text colour after
        // the show.
        const QFont ownFont = owner->font();
        const QColor ownText = owner->palette().color(QPalette::WindowText);
        ClsCommonDlg dialog;
        dialog.setCancelError(false);  // the font dialog's cancel does not depend on it
        if (owned) dialog.setForm(owner.get());
        dialog.setAction(9);  // stored only; ShowFont keeps it
        dialog.setFontName(start);
        // Starts from size 11, bold and underlined, not italic, so each attribute's change after
        // the show can be seen.
        dialog.setFontSize(11);
        dialog.setFontBold(true);
        dialog.setFontUnderline(true);
        dialog.setColor(0x000000FF);  // red text

        dialog.SetDialogRunner(Answer<QFontDialog>(
            [&](QFontDialog& d) {
                if (owned) {
                    // While the dialog is up the owner shows the font the dialog starts from.
                    QCOMPARE(d.parentWidget(), owner.get());
                    QCOMPARE(owner->font().family(), start);
                    QCOMPARE(owner->font().pointSize(), 11);
                    QVERIFY(owner->font().bold());
                    QVERIFY(owner->font().underline());
                    QVERIFY(!owner->font().italic());
                    // While the dialog is up the owner's text colour is the Color property,
                    // 0x000000FF being red.
                    QCOMPARE(owner->palette().color(QPalette::WindowText), QColor(Qt::red));
                }
                // The dialog starts from the Font properties with or without an owner.
                QCOMPARE(d.currentFont().family(), start);
                QCOMPARE(d.currentFont().pointSize(), 11);
                QVERIFY(d.currentFont().bold());
                // The pick differs from the start in family and size, adds italic and strikeout,
                // and drops bold and underline.
                QFont chosen(pick, 14);
                chosen.setItalic(true);
                chosen.setStrikeOut(true);
                d.setCurrentFont(chosen);
            },
            accept));
        dialog.ShowFont();

        QCOMPARE(dialog.Action(), qint16(9));
        QCOMPARE(dialog.CancelButton(), !accept);
        QCOMPARE(dialog.ErrNumber(), 0);
        // A cancelled font show empties FontName and zeroes FontSize instead of keeping the values
        // set before it.
        QCOMPARE(dialog.FontName(), accept ? pick : QString());
        QCOMPARE(dialog.FontSize(), qint16(accept ? 14 : 0));
        // Bold and underline come back false in both cases: the pick has neither, and a cancel
        // clears them.
        QCOMPARE(dialog.FontBold(), false);
        QCOMPARE(dialog.FontItalic(), accept);
        QCOMPARE(dialog.FontStrikethru(), accept);
        QCOMPARE(dialog.FontUnderline(), false);
        // An accepted show keeps the colour, a cancelled one zeroes it.
        QCOMPARE(dialog.Color(), accept ? 0x000000FF : 0);
        // The owner has its own font and colours back, still inherited as before.
        QCOMPARE(owner->font(), ownFont);
        QCOMPARE(owner->palette().color(QPalette::WindowText), ownText);
        // The attributes being clear means the owner inherits font and palette again, so a later
        // change on its parent still reaches it.
        QVERIFY(!owner->testAttribute(Qt::WA_SetFont));
        QVERIFY(!owner->testAttribute(Qt::WA_SetPalette));
    }

    void fontOwnerGone() {
        auto owner = std::make_unique<QWidget>();
        ClsCommonDlg dialog;
        dialog.setForm(owner.get());
        // The owner is destroyed before any show.
        owner.reset();
        // The object notices the destruction and reports no Form.
        QCOMPARE(dialog.Form(), nullptr);
        bool shown = false;
        dialog.SetDialogRunner(Answer<QFontDialog>([&](QFontDialog& d) {
            shown = true;
            // With the owner gone the dialog has no parent at all.
            QCOMPARE(d.parentWidget(), nullptr);
        }));
        dialog.ShowFont();
        QVERIFY(shown);
        // The accepted show is not flagged as a cancel.
        QVERIFY(!dialog.CancelButton());
    }

    void fontSizeLimit_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("tries");  // the sizes the user presses OK on, in order
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("fontSize");  // 0 = the dialog stayed open
        // Without the limit flag Min and Max are ignored and 20 is taken.
        QTest::newRow("no limit flag") << 0 << 8 << 12 << QList<int>{20} << 0 << 20;
        QTest::newRow("too big, then inside") << ClsCommonDlg::cdlCFLimitSize << 8 << 12 << QList<int>{20, 12} << 1
                                              << 12;
        QTest::newRow("too small, then inside") << ClsCommonDlg::cdlCFLimitSize << 8 << 12 << QList<int>{6, 8} << 1
                                                << 8;
        // 20 is refused once, the runner then cancels, and a FontSize of 0 shows the cancel.
        QTest::newRow("never inside") << ClsCommonDlg::cdlCFLimitSize << 8 << 12 << QList<int>{20} << 1 << 0;
        // With Min and Max both 0 the flag limits nothing.
        QTest::newRow("no range given") << ClsCommonDlg::cdlCFLimitSize << 0 << 0 << QList<int>{20} << 0 << 20;
    }

    void fontSizeLimit() {
        QFETCH(int, flags);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QList<int>, tries);
        QFETCH(int, refusals);
        QFETCH(int, fontSize);
        if (!HaveFonts()) QSKIP("the DejaVu fonts are not installed");
        const QString family = kSans;
        // Collects every message box the wrapper raises, so each refusal is counted without a real
        // box waiting for the user.
        vtest::RecordingMessageBox box;
        ClsCommonDlg dialog;
        dialog.setFlags(flags);
        dialog.setMin(min);
        dialog.setMax(max);
        dialog.SetDialogRunner([&](QDialog& d) {
            // Only the font dialog is shown here, so the cast is not checked.
            auto& font = static_cast<QFontDialog&>(d);
            for (int size : tries) {
                font.setCurrentFont(QFont(family, size));
                // A refused size keeps the dialog from being accepted: the result stays unaccepted
                // and the loop tries the next size.
                d.accept();
                // Stops as soon as an accept is taken.
                if (d.result() == QDialog::Accepted) return;
            }
            // Reached only when every size was refused, so the show ends as a cancel.
            d.reject();
        });
        dialog.ShowFont();
        QCOMPARE(box.shown.size(), refusals);
        if (refusals)
            QCOMPARE(box.prompts().first(),
                     QStringLiteral("サイズは %1～%2 ポイントの範囲で指定して下さい。").arg(min).arg(max));
        // CancelButton is raised exactly when no size was taken.
        QCOMPARE(dialog.CancelButton(), fontSize == 0);
        QCOMPARE(dialog.FontSize(), qint16(fontSize));
    }

    void printer_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<int>>("given");  // Min, Max, FromPage, ToPage, Copies
        QTest::addColumn<bool>("rangeOffered");
        QTest::addColumn<bool>("rangeSelected");
        QTest::addColumn<int>("typedTo");  // the "to" page the user types; 0 = none
        QTest::addColumn<QList<int>>("result");  // the same five after the user pressed Print

        const int pageNums = ClsCommonDlg::cdlPDPageNums;
        // A Copies of 0 is offered as one copy and comes back as 1.
        QTest::newRow("fresh object: one copy, no range") << 0 << QList<int>{0, 0, 0, 0, 0} << false << false << 0
                                                          << QList<int>{0, 0, 0, 0, 1};
        // The page-numbers flag preselects the range 3 to 5; the user types 7 into "to", so ToPage
        // comes back 7.
        QTest::newRow("range preselected, user widens it")
            << pageNums << QList<int>{1, 20, 3, 5, 2} << true << true << 7 << QList<int>{1, 20, 3, 7, 2};
        // Without that flag the range is offered but not selected, and FromPage and ToPage come
        // back 0.
        QTest::newRow("all pages: no range comes back")
            << 0 << QList<int>{1, 20, 3, 5, 2} << true << false << 0 << QList<int>{1, 20, 0, 0, 2};
        // This flag hides the range choice, so no range comes back.
        QTest::newRow("no page numbers") << ClsCommonDlg::cdlPDNoPageNums << QList<int>{1, 20, 3, 5, 1} << false
                                         << false << 0 << QList<int>{1, 20, 0, 0, 1};
        // 40000 is above 32767, so these properties keep full ints.
        QTest::newRow("page numbers beyond 16 bits")
            << pageNums << QList<int>{1, 40000, 39000, 39999, 1} << true << true << 40000
            << QList<int>{1, 40000, 39000, 40000, 1};
    }

    void printer() {
        QFETCH(int, flags);
        QFETCH(QList<int>, given);
        QFETCH(bool, rangeOffered);
        QFETCH(bool, rangeSelected);
        QFETCH(int, typedTo);
        QFETCH(QList<int>, result);
        QWidget owner;
        ClsCommonDlg dialog;
        dialog.setForm(&owner);
        // CancelError is set, yet an accepted print must still leave CancelButton down.
        dialog.setCancelError(true);
        dialog.setFlags(flags);
        dialog.setMin(given[0]);
        dialog.setMax(given[1]);
        dialog.setFromPage(given[2]);
        dialog.setToPage(given[3]);
        dialog.setCopies(given[4]);
        dialog.SetDialogRunner(Answer<QPrintDialog>([&](QPrintDialog& d) {
            QCOMPARE(d.parentWidget(), &owner);
            QCOMPARE(d.minPage(), given[0]);
            QCOMPARE(d.maxPage(), given[1]);
            QCOMPARE(d.testOption(QAbstractPrintDialog::PrintPageRange), rangeOffered);
            QCOMPARE(d.printer()->printRange() == QPrinter::PageRange, rangeSelected);
            // Copies below 1 are offered as 1: qMax(1, 0) is 1 in the fresh row.
            QCOMPARE(d.printer()->copyCount(), qMax(1, given[4]));
            if (rangeSelected) QCOMPARE(d.printer()->fromPage(), given[2]);
            if (typedTo) {
                // The "to" spin box of Qt's print dialog, found by its object name.
                auto* to = d.findChild<QSpinBox*>(QStringLiteral("to"));
                QVERIFY(to);
                to->setValue(typedTo);
            }
        }));
        dialog.ShowPrinter();
        QCOMPARE(dialog.Action(), ClsCommonDlg::cdlPrinter);
        QVERIFY(!dialog.CancelButton());
        QCOMPARE(dialog.ErrNumber(), 0);
        // Read in the same order as the row's given list, so one comparison covers all five.
        const QList<int> now{dialog.Min(), dialog.Max(), dialog.FromPage(), dialog.ToPage(), dialog.Copies()};
        QCOMPARE(now, result);
    }

    void printerRefused_data() {
        QTest::addColumn<bool>("shows");  // false: Min above Max, no dialog
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<bool>("cancelButton");
        QTest::addColumn<int>("errNumber");
        // A cancel without CancelError is not flagged, as with the file dialog.
        QTest::newRow("cancelled") << true << false << false << 0;
        QTest::newRow("cancelled with CancelError") << true << true << true << 0;
        // With Min above Max no dialog is shown and an error number is set instead.
        QTest::newRow("Min above Max") << false << false << false << int(ClsCommonDlg::cdlPDInitFailure);
        QTest::newRow("Min above Max with CancelError")
            << false << true << true << int(ClsCommonDlg::cdlPDInitFailure);
    }

    void printerRefused() {
        QFETCH(bool, shows);
        QFETCH(bool, cancelError);
        QFETCH(bool, cancelButton);
        QFETCH(int, errNumber);
        ClsCommonDlg dialog;
        dialog.setCancelError(cancelError);
        // 5 to 4 makes Min above Max in the rows that must not show.
        dialog.setMin(shows ? 1 : 5);
        dialog.setMax(shows ? 9 : 4);
        dialog.setFromPage(2);
        dialog.setToPage(3);
        dialog.setCopies(4);
        bool shown = false;
        // Counts whether a dialog appeared and cancels it.
        dialog.SetDialogRunner([&](QDialog& d) {
            shown = true;
            d.reject();
        });
        dialog.ShowPrinter();
        QCOMPARE(shown, shows);
        QCOMPARE(dialog.Action(), ClsCommonDlg::cdlPrinter);
        QCOMPARE(dialog.CancelButton(), cancelButton);
        QCOMPARE(dialog.ErrNumber(), errNumber);
        // With no error the description is the fixed text used when nothing went wrong.
        QCOMPARE(dialog.ErrDescription(), errNumber ? QStringLiteral("PrintDlg 関数を初期化できません。")
                                                    : QStringLiteral("未知のｴﾗｰです。"));
        // A cancel or a refused show leaves FromPage, ToPage and Copies as they were set.
        const QList<int> kept{dialog.FromPage(), dialog.ToPage(), dialog.Copies()};
        QCOMPARE(kept, (QList<int>{2, 3, 4}));
    }

    void printerChosenAfterCancel() {
        ClsCommonDlg dialog;
        dialog.setCancelError(true);
        dialog.SetDialogRunner(Cancel());
        dialog.ShowPrinter();
        QVERIFY(dialog.CancelButton());
        // The empty act accepts the print dialog unchanged, which must lower the CancelButton the
        // first show raised.
        dialog.SetDialogRunner(Answer<QPrintDialog>({}));
        dialog.ShowPrinter();
        QVERIFY(!dialog.CancelButton());
    }

    void help_data() {
        QTest::addColumn<QString>("file");  // "@" = an existing file in the test's folder
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("errNumber");
        // Command 3 with an existing file opens it through the desktop.
        QTest::newRow("file and command") << "@" << 3 << true << 0;
        // With no file nothing is opened and no error is set.
        QTest::newRow("no file") << "" << 3 << false << 0;
        QTest::newRow("no command") << "@" << 0 << false << 0;
        // The quit command with a file still opens nothing.
        QTest::newRow("the quit command opens nothing") << "@" << int(ClsCommonDlg::cdlHelpQuit) << false << 0;
        // A file that does not exist sets the help error instead of opening.
        QTest::newRow("missing file") << "/nonexistent/help.html" << 3 << false
                                      << int(ClsCommonDlg::cdlHelpFailed);
    }

    void help() {
        QFETCH(QString, file);
        QFETCH(int, command);
        QFETCH(bool, opened);
        QFETCH(int, errNumber);
        // A file name outside ASCII, to check the path as it reaches the URL.
        const QString existing = vtest::HomeDir() + QStringLiteral("/ヘルプ.html");
        QFile help(existing);
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        // Made before the show so the open lands in the recorder and no real viewer starts.
        UrlRecorder desktop;
        ClsCommonDlg dialog;
        dialog.setHelpFile(file == QLatin1String("@") ? existing : file);
        dialog.setHelpCommand(command);
        dialog.setHelpContext(12);
        dialog.ShowHelp();
        // Exactly one URL, the local file's, or none at all.
        QCOMPARE(desktop.opened, opened ? QList<QUrl>{QUrl::fromLocalFile(existing)} : QList<QUrl>{});
        QCOMPARE(dialog.ErrNumber(), errNumber);
        if (errNumber) QCOMPARE(dialog.ErrDescription(), QStringLiteral("ヘルプを呼び出せません。"));
        // HelpContext is kept as set, whatever the outcome.
        QCOMPARE(dialog.HelpContext(), 12);
    }

    void helpRelativeFile() {
        // A bare name is the current folder's file, opened by its full path.
        QFile help(vtest::HomeDir() + QStringLiteral("/manual.txt"));
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        const QString here = QDir::currentPath();
        // The bare name is resolved against this folder, which is current only while setAction
        // runs.
        QVERIFY(QDir::setCurrent(vtest::HomeDir()));
        UrlRecorder desktop;
        ClsCommonDlg dialog;
        dialog.setHelpFile(QStringLiteral("manual.txt"));
        dialog.setHelpCommand(1);
        // Setting Action to the help value performs ShowHelp.
        dialog.setAction(ClsCommonDlg::cdlHelp);
        QDir::setCurrent(here);
        // The URL carries the absolute path resolved while HomeDir was current, not the bare name.
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(help).absoluteFilePath())});
        QCOMPARE(dialog.Action(), ClsCommonDlg::cdlHelp);
    }

    void helpKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("key");
        QTest::newRow("number") << "42" << true << "42";
        // Blanks around the number are dropped and the sign is kept.
        QTest::newRow("blanks and sign") << " -7 " << true << "-7";
        // 2.5 rounds to the even 2.
        QTest::newRow("a half to the even neighbour") << "2.5" << true << "2";
        QTest::newRow("largest") << "2147483647" << true << "2147483647";
        // One past the largest 32-bit int is refused, and the key keeps its previous "5".
        QTest::newRow("past 32 bits") << "2147483648" << false << "5";
        QTest::newRow("not a number") << "目次" << false << "5";
        QTest::newRow("empty") << "" << false << "5";
        // Text that parses as infinity is refused as well.
        QTest::newRow("infinity") << "inf" << false << "5";
    }

    void helpKey() {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, key);
        ClsCommonDlg dialog;
        // A fresh object's key is "0".
        QCOMPARE(dialog.HelpKey(), QStringLiteral("0"));
        // Set first so each refused text can show that the previous key is kept.
        QVERIFY(dialog.setHelpKey(QStringLiteral("5")));
        QCOMPARE(dialog.setHelpKey(text), taken);
        QCOMPARE(dialog.HelpKey(), key);
    }
};

VANTORO_TEST_MAIN(TestCommonDialog)
#include "tst_commondialog.moc"
