// The options dialog: the apply checks in their order, what apply writes (globals, the
// settings store, the log folder, the control table, the pacing), the volume slider with
// and without a mixer, and the two file choosers' dialogs.
#include "TestSupport.h"

#include "admin/FrmOption.h"
#include "alarms/Cp932.h"
#include "alarms/PatLamp.h"
#include "alarms/Sound.h"
#include "model/AppPaths.h"
#include "model/EventLog.h"
#include "model/Globals.h"
#include "model/Mixer.h"
#include "model/Options.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSlider>

#include <memory>
#include <vector>

namespace {

// A real file under folder whose path takes exactly 252 bytes in the Japanese code page,
// the most a chooser's 254-byte name buffer holds, and more in UTF-8: folders of double-
// byte names, each within a file system's name limit.
QString LongJapanesePath(const QString& folder) {
    // Lengths are counted in code-page bytes, not characters, because the limit being tested is
    // the chooser's byte buffer; each kanji here takes two bytes in that code page.
    const auto bytes = [](const QString& text) { return cp932::FromUnicode(text).size(); };
    QString path = folder;
    const QString name(40, QChar(0x76E3));  // 監
    while (bytes(path) + 1 + bytes(name) + 1 + 2 + 4 <= 252) path += QLatin1Char('/') + name;
    // Every nested folder is created at once; on failure the empty string tells the caller to fail
    // the row.
    if (!QDir().mkpath(path)) return {};
    // The 5 reserved bytes are the leading slash and ".wav". The rest is filled with two-byte
    // characters. From a 192-byte folder, 60 bytes remain and (60 - 5) / 2 gives 27 characters (54
    // bytes), leaving one byte unused.
    QString file = QLatin1Char('/') + QString((252 - bytes(path) - 5) / 2, QChar(0x97F3));  // 音
    // When the remainder is even, (remainder - 5) is odd and the division drops a byte, so one
    // single-byte letter fills it. In the 60-byte case this brings the total to exactly 252.
    if ((252 - bytes(path)) % 2 == 0) file += QLatin1Char('a');
    path += file + QStringLiteral(".wav");
    QFile sound(path);
    // Both conditions must hold: the byte count must be exactly 252, and opening for writing must
    // have created the empty file that the sound chooser requires.
    if (bytes(path) != 252 || !sound.open(QIODevice::WriteOnly)) return {};
    return path;
}

// Mixer device double with a speaker volume range of 0 to 200. It records every volume written, so
// tests can see what the dialog sent to the speaker.
class FakeMixerDevice final : public MixerDevice {
public:
    bool GetVolumeControl(MixerControl& control, qint32 componentType) override {
        // Only the speaker line has a volume control. A lookup for any other component fails, as
        // it would on a device without one.
        if (componentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) return false;
        control.Minimum = 0;
        control.Maximum = 200;
        control.Name = QStringLiteral("Master");
        return true;
    }
    // Each write is appended to the shared record and always succeeds.
    bool SetVolumeValue(const MixerControl&, qint32 value) override {
        sets().push_back(value);
        return true;
    }
    // Every volume written to any fake device, in order.
    static std::vector<qint32>& sets() {
        static std::vector<qint32> values;
        return values;
    }
    // The current volume always reads as 0, which is why the sound test expects its last write to
    // be 0 (the volume put back).
    bool GetVolumeValue(const MixerControl&, qint32& value) override {
        value = 0;
        return true;
    }
};

// Installs itself as the mixer for exactly its own lifetime and removes itself on destruction.
// Tests that build no FakeMixer therefore run with no mixer installed, and the no-mixer test
// depends on that.
class FakeMixer final : public MixerSystem {
public:
    FakeMixer() { seams::SetMixer(this); }
    ~FakeMixer() override { seams::SetMixer(nullptr); }
    // Only device 0 opens; any other index yields no device.
    std::unique_ptr<MixerDevice> Open(int device) override {
        return device == 0 ? std::make_unique<FakeMixerDevice>() : nullptr;
    }
};

// Puts every option global into a known state and then writes them all to the store. The store's
// defaults (for example a SoundVolume of "120") are what the tests later compare against.
void SetDefaults() {
    // Each test gets a new database, so control-table writes from one test never reach another.
    gOptDatabasePath = vtest::FreshDatabase();
    gOptSoundFilePath = vtest::HomeDir() + QStringLiteral("/Siren.wav");
    gOptSound = true;
    gOptSoundVolume = 120;
    gOptPatLamp = false;
    gOptFormTop = false;
    gOptPopUp = false;
    gOptPingCheck = true;
    gOptWebInfo = false;
    gOptNoCheck = false;
    // Held in milliseconds; the dialog shows and stores it as 60 seconds.
    gOptTimerInterval = 60000;
    gOptNGRset = 10;
    gOptPortTimeOut = 3;
    gOptSendMsg = false;
    // Refused applies are checked against this port, the interval and the user name, to prove
    // nothing was written.
    gOptPort = 59640;
    gOptUserName = QStringLiteral("監視係");
    gOptLogDelete = 30;
    gOptMailServer.clear();
    gOptPOPServer.clear();
    gOptMailUserID = QStringLiteral("kanshi");
    // With false, the globals just set are saved. Later tests call it with true after Store, to
    // load what was written by hand.
    OptionSetting(false, ProgramBaseName());
}

// Reads one key of the "Local" group as text, straight from the store, independent of any global.
QString Stored(const QString& key) {
    auto store = OptionStore(ProgramBaseName());
    store->beginGroup(QStringLiteral("Local"));
    return store->value(key).toString();
}

// Writes past the globals. The sync makes the text visible to the next store opened, such as the
// one behind OptionSetting(true).
void Store(const QString& key, const QString& text) {
    auto store = OptionStore(ProgramBaseName());
    store->setValue(QStringLiteral("Local/") + key, text);
    store->sync();
}

// Every stored text of the group, by key.
QVariantMap StoredTexts() {
    // A snapshot of the whole group, so a test can prove an apply left every key exactly as it
    // was.
    auto store = OptionStore(ProgramBaseName());
    store->beginGroup(QStringLiteral("Local"));
    QVariantMap texts;
    for (const QString& key : store->childKeys()) texts.insert(key, store->value(key).toString());
    return texts;
}

}  // namespace

// Drives FrmOption directly: it loads the dialog, edits widgets by object name, calls the click
// handlers, and inspects the globals, the store, the recorded message boxes and the pacing
// callback.
class TestOptionsDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function and every data row, so each starts from the
    // same defaults and a fresh database.
    void init() { SetDefaults(); }

    // One field is edited per row. An empty focus means the refusal is expected to leave no focus
    // target.
    void applyChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // "" = accepted
        QTest::addColumn<QString>("focus");

        // A path of only spaces is refused like an empty one.
        QTest::newRow("no database path") << "txtDBFilePath"
                                          << "  " << optionmsg::kNoDatabasePath << "txtDBFilePath";
        QTest::newRow("no sound path, sound on") << "txtSoundFilePath"
                                                 << "" << optionmsg::kNoSoundPath << "txtSoundFilePath";
        // The not-a-number rows expect no focus target, unlike the range checks.
        QTest::newRow("port not a number") << "txtLocalPort"
                                           << "59a40" << optionmsg::kNotNumber << "";
        QTest::newRow("log not a number") << "TxtEdBoxLog"
                                          << "" << optionmsg::kNotNumber << "";
        QTest::newRow("interval 9") << "TxtEdBoxInterval"
                                    << "9" << optionmsg::kInterval << "TxtEdBoxInterval";
        QTest::newRow("interval 3601") << "TxtEdBoxInterval"
                                       << "3601" << optionmsg::kInterval << "TxtEdBoxInterval";
        QTest::newRow("interval 99999 beyond 16 bits") << "TxtEdBoxInterval"
                                                       << "99999" << optionmsg::kInterval << "TxtEdBoxInterval";
        // Rows 10 and 3600 are the two accepted edges of the interval range in seconds, bracketed
        // by the refused 9 and 3601.
        QTest::newRow("interval 10") << "TxtEdBoxInterval"
                                     << "10"
                                     << ""
                                     << "";
        QTest::newRow("interval 3600") << "TxtEdBoxInterval"
                                       << "3600"
                                       << ""
                                       << "";
        // Re-check is accepted from 1 to 999; 0 and 1000 are the refused edges.
        QTest::newRow("re-check 0") << "TxtEdBoxNGRset"
                                    << "0" << optionmsg::kNGRset << "TxtEdBoxNGRset";
        QTest::newRow("re-check 1000") << "TxtEdBoxNGRset"
                                       << "1000" << optionmsg::kNGRset << "TxtEdBoxNGRset";
        QTest::newRow("re-check 999") << "TxtEdBoxNGRset"
                                      << "999"
                                      << ""
                                      << "";
        QTest::newRow("re-check 1") << "TxtEdBoxNGRset"
                                    << "1"
                                    << ""
                                    << "";
        // Time-out is accepted from 1 to 10.
        QTest::newRow("time-out 1") << "TxtEdBoxPortTimeOut"
                                    << "1"
                                    << ""
                                    << "";
        QTest::newRow("time-out 0") << "TxtEdBoxPortTimeOut"
                                    << "0" << optionmsg::kPortTimeOut << "TxtEdBoxPortTimeOut";
        QTest::newRow("time-out 11") << "TxtEdBoxPortTimeOut"
                                     << "11" << optionmsg::kPortTimeOut << "TxtEdBoxPortTimeOut";
        QTest::newRow("time-out 10") << "TxtEdBoxPortTimeOut"
                                     << "10"
                                     << ""
                                     << "";
        // Log retention is accepted from 1 to 999 days.
        QTest::newRow("log 0") << "TxtEdBoxLog"
                               << "0" << optionmsg::kLogDelete << "TxtEdBoxLog";
        QTest::newRow("log 999") << "TxtEdBoxLog"
                                 << "999"
                                 << ""
                                 << "";
        QTest::newRow("log 1000") << "TxtEdBoxLog"
                                  << "1000" << optionmsg::kLogDelete << "TxtEdBoxLog";
        QTest::newRow("log 1") << "TxtEdBoxLog"
                               << "1"
                               << ""
                               << "";
        // A blank user name is expected to put focus on the port box rather than the name box,
        // with the same message as a zero port.
        QTest::newRow("no user name") << "txtLocalUserName"
                                      << " " << optionmsg::kRequired << "txtLocalPort";
        QTest::newRow("port 0") << "txtLocalPort"
                                << "0" << optionmsg::kRequired << "txtLocalPort";
        // A leading zero is refused with the same message as 0; it is not read as port 80.
        QTest::newRow("port 0080") << "txtLocalPort"
                                   << "0080" << optionmsg::kRequired << "txtLocalPort";
        QTest::newRow("port 1") << "txtLocalPort"
                                << "1"
                                << ""
                                << "";
        QTest::newRow("port 65535") << "txtLocalPort"
                                    << "65535"
                                    << ""
                                    << "";
        // Ports above 65535 get the range message instead, including a value too large for 32
        // bits.
        QTest::newRow("port 65536") << "txtLocalPort"
                                    << "65536" << optionmsg::kPortRange << "txtLocalPort";
        QTest::newRow("port 99999999999") << "txtLocalPort"
                                          << "99999999999" << optionmsg::kPortRange << "txtLocalPort";
    }

    void applyChecks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // With a mixer present, Load shows no "no sound" box, so any prompt recorded later comes
        // from the apply alone.
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        int resets = 0;
        FrmOption dialog;
        // Counts pacing resets, so a refused apply can be shown to reset nothing.
        dialog.SetResetPacing([&] { ++resets; });
        dialog.Load();
        QVERIFY(box.shown.isEmpty());
        // The edit goes through the widget's object name, so the field column must match the
        // dialog's widget names exactly.
        dialog.findChild<QLineEdit*>(field)->setText(text);
        // Taken before the apply, so the store can be shown untouched after a refusal.
        const QString storedBefore = Stored(QStringLiteral("TimerInterval"));

        const bool ok = dialog.cmdApply_Click();
        // Apply returns true exactly when the row expects no message.
        QCOMPARE(ok, message.isEmpty());
        if (ok) {
            QVERIFY(box.shown.isEmpty());
            return;
        }
        // Exactly one prompt: the first failing check stops the rest.
        QCOMPARE(box.prompts(), QStringList{message});
        QCOMPARE(box.shown.first().style, vb::vbOKOnly);
        QCOMPARE(box.shown.first().title, ProgramTitle());
        // FocusTarget can be null (the not-a-number rows), and that is compared as an empty name.
        QCOMPARE(dialog.FocusTarget() ? dialog.FocusTarget()->objectName() : QString(), focus);
        // A refused apply changed nothing.
        QCOMPARE(gOptTimerInterval, 60000);
        QCOMPARE(gOptPort, 59640);
        QCOMPARE(gOptUserName, QStringLiteral("監視係"));
        QCOMPARE(Stored(QStringLiteral("TimerInterval")), storedBefore);
        QCOMPARE(resets, 0);
    }

    // What the store holds is shown as it is held, and apply refuses a value outside
    // the dialog's range as it refuses a typed one: an apply that nobody typed for
    // changes nothing in the store, a fraction of a second in the interval included.
    void storedValuesShownAsStored_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");  // "" = accepted
        QTest::newRow("log 5000 days") << "LogDelete"
                                       << "5000"
                                       << "TxtEdBoxLog"
                                       << "5000" << optionmsg::kLogDelete;
        QTest::newRow("interval two hours") << "TimerInterval"
                                            << "7200"
                                            << "TxtEdBoxInterval"
                                            << "7200" << optionmsg::kInterval;
        QTest::newRow("time-out 30") << "PortTimeOut"
                                     << "30"
                                     << "TxtEdBoxPortTimeOut"
                                     << "30" << optionmsg::kPortTimeOut;
        QTest::newRow("re-check 5000") << "NGRset"
                                       << "5000"
                                       << "TxtEdBoxNGRset"
                                       << "5000" << optionmsg::kNGRset;
        // Too long to hold: the longest retention there is, refused all the same.
        QTest::newRow("log too long to hold") << "LogDelete"
                                              << "99999999999"
                                              << "TxtEdBoxLog"
                                              << "2147483647" << optionmsg::kLogDelete;
        // A fractional interval is shown as stored and accepted, yet apply must still leave the
        // stored text and the interval global unchanged.
        QTest::newRow("interval with a fraction") << "TimerInterval"
                                                  << "12.5"
                                                  << "TxtEdBoxInterval"
                                                  << "12.5"
                                                  << "";
    }
    void storedValuesShownAsStored() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        // The order matters: the raw text is written first, then loaded into the globals, so the
        // dialog loads from what was stored.
        Store(key, stored);
        OptionSetting(true, ProgramBaseName());
        // Taken after loading, so any rewrite by the apply, even a normalised one, shows up as a
        // difference.
        const QVariantMap before = StoredTexts();
        // The interval as loaded; a refused or no-op apply must leave it alone.
        const qint32 interval = gOptTimerInterval;
        int resets = 0;
        FrmOption dialog;
        dialog.SetResetPacing([&] { ++resets; });
        dialog.Load();
        // The box shows the stored text verbatim, not a value converted from the global.
        QCOMPARE(dialog.findChild<QLineEdit*>(field)->text(), shown);

        QCOMPARE(dialog.cmdApply_Click(), message.isEmpty());
        QCOMPARE(box.prompts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(StoredTexts(), before);
        QCOMPARE(gOptTimerInterval, interval);
        QCOMPARE(resets, 0);
    }

    // The sound box shows the file that is played: the default siren of the data folder,
    // else the one beside the program. An apply that leaves the box as shown stores the
    // option as it was.
    void soundBoxShowsTheFilePlayed_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sirenInDataFolder");
        QTest::addColumn<QString>("shown");
        const QString home = vtest::HomeDir();
        // cleanPath makes the expected text match regardless of how the executable folder is
        // spelled.
        const QString beside = QDir::cleanPath(ExecutableFolder() + QStringLiteral("/Siren.wav"));
        QTest::newRow("default, in the data folder") << home + "/Siren.wav" << true << home + "/Siren.wav";
        QTest::newRow("default, none in the data folder") << home + "/Siren.wav" << false << beside;
        QTest::newRow("another file") << home + "/Other.wav" << false << home + "/Other.wav";
    }
    void soundBoxShowsTheFilePlayed() {
        QFETCH(QString, stored);
        QFETCH(bool, sirenInDataFolder);
        QFETCH(QString, shown);
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        const QString siren = vtest::HomeDir() + QStringLiteral("/Siren.wav");
        // Removed first so a leftover file does not decide the row; the scope guard removes it
        // again whether the test passes or fails.
        QFile::remove(siren);
        const auto removeSiren = qScopeGuard([&] { QFile::remove(siren); });
        if (sirenInDataFolder) {
            // Opening for writing creates an empty file, which the QFile closes when it leaves the
            // block.
            QFile f(siren);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Store(QStringLiteral("SoundFilePath"), stored);
        OptionSetting(true, ProgramBaseName());
        const QVariantMap before = StoredTexts();
        FrmOption dialog;
        dialog.Load();
        // The box shows the resolved file, while the next check proves the global keeps the
        // unresolved stored path.
        QCOMPARE(dialog.txtSoundFilePath->text(), shown);
        QVERIFY(dialog.cmdApply_Click());
        // Applying the shown, resolved path must not replace the stored option.
        QCOMPARE(gOptSoundFilePath, stored);
        QCOMPARE(StoredTexts(), before);
        QCOMPARE(box.prompts(), QStringList());
    }

    // Several fields wrong at once: the first check of the fixed order speaks, the
    // number test covering all five boxes before any range test.
    void applyChecksInOrder_data() {
        // Pairs are split on ';' and each one on its first '=' only, so the text may itself
        // contain '='.
        QTest::addColumn<QString>("fields");  // "name=text;..."; a check box takes "on"/"off"
        QTest::addColumn<QString>("message");
        QTest::newRow("database before sound") << "txtDBFilePath=;txtSoundFilePath=" << optionmsg::kNoDatabasePath;
        // The sound-path check comes before the number checks.
        QTest::newRow("sound before numbers") << "txtSoundFilePath=;txtLocalPort=x" << optionmsg::kNoSoundPath;
        // With sound off, an empty sound path is not refused and the number check speaks instead.
        QTest::newRow("no sound path while sound is off")
            << "Check_Sound=off;txtSoundFilePath=;TxtEdBoxLog=x" << optionmsg::kNotNumber;
        QTest::newRow("numbers before the interval") << "TxtEdBoxInterval=9;TxtEdBoxLog=x" << optionmsg::kNotNumber;
        QTest::newRow("interval before re-check") << "TxtEdBoxInterval=9;TxtEdBoxNGRset=0" << optionmsg::kInterval;
        QTest::newRow("re-check before time-out") << "TxtEdBoxNGRset=0;TxtEdBoxPortTimeOut=0" << optionmsg::kNGRset;
        QTest::newRow("time-out before log") << "TxtEdBoxPortTimeOut=0;TxtEdBoxLog=0" << optionmsg::kPortTimeOut;
        QTest::newRow("log before user name") << "TxtEdBoxLog=0;txtLocalUserName=" << optionmsg::kLogDelete;
        QTest::newRow("user name before port range") << "txtLocalUserName=;txtLocalPort=65536" << optionmsg::kRequired;
    }

    void applyChecksInOrder() {
        QFETCH(QString, fields);
        QFETCH(QString, message);
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        FrmOption dialog;
        dialog.Load();
        // Widgets are set in the listed order; each value is independent of the others.
        for (const QString& pair : fields.split(QLatin1Char(';'))) {
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            const QString text = pair.section(QLatin1Char('='), 1);
            // A check-box name is set checked only by "on"; any other text clears it.
            if (auto* check = dialog.findChild<QCheckBox*>(name))
                check->setChecked(text == QLatin1String("on"));
            else
                dialog.findChild<QLineEdit*>(name)->setText(text);
        }
        // Every row is a refusal, and the single recorded prompt shows which check ran first.
        QVERIFY(!dialog.cmdApply_Click());
        QCOMPARE(box.prompts(), QStringList{message});
    }

    void applyWritesEverything() {
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        // A day file dated five days back is made in the log folder. Once retention drops to 3
        // days, the apply is expected to delete it.
        QDir().mkpath(LogFolder());
        const QString old = LogFolder() + QLatin1Char('/') +
                            QDate::currentDate().addDays(-5).toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".LOG");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        FrmOption dialog;
        dialog.Load();
        // The 60000 ms default is shown as 60 seconds.
        QCOMPARE(dialog.TxtEdBoxInterval->text(), QStringLiteral("60"));
        dialog.TxtEdBoxInterval->setText(QStringLiteral("90"));
        dialog.TxtEdBoxLog->setText(QStringLiteral("3"));
        dialog.Check_Web->setChecked(true);
        // Spaces only; the apply is expected to replace this with the program's base name.
        dialog.Txt_MailID->setText(QStringLiteral("  "));
        // Surrounding spaces are trimmed from the mail server but, as checked below, not from the
        // user name.
        dialog.Txt_MailServer->setText(QStringLiteral(" smtp.example.test "));
        dialog.txtLocalUserName->setText(QStringLiteral(" 係 "));
        QVERIFY(dialog.cmdApply_Click());

        // Memory holds milliseconds, the store seconds.
        QCOMPARE(gOptTimerInterval, 90000);
        // The same interval is 90000 in memory and "90" in the store.
        QCOMPARE(Stored(QStringLiteral("TimerInterval")), QStringLiteral("90"));
        QCOMPARE(gOptLogDelete, 3);
        QCOMPARE(Stored(QStringLiteral("LogDelete")), QStringLiteral("3"));
        QCOMPARE(gOptWebInfo, true);
        // Booleans are stored as the text "True".
        QCOMPARE(Stored(QStringLiteral("WebInfo")), QStringLiteral("True"));
        QCOMPARE(gOptMailServer, QStringLiteral("smtp.example.test"));
        QCOMPARE(gOptUserName, QStringLiteral(" 係 "));  // the user name is kept as typed
        // An empty account name is saved as the program's name, and shown so next time.
        QCOMPARE(gOptMailUserID, ProgramBaseName());
        QCOMPARE(Stored(QStringLiteral("MailUserID")), ProgramBaseName());
        // A second dialog loads from the globals and the store just written, proving the
        // substituted account name persists.
        FrmOption again;
        again.Load();
        QCOMPARE(again.Txt_MailID->text(), ProgramBaseName());
        // The day file older than the new retention is gone; the control table says 有.
        QVERIFY(!QFile::exists(old));
        // The web-info switch is also written to the control table in the test's database, read
        // back here with a single-value query.
        QCOMPARE(
            vtest::Scalar(gOptDatabasePath, QStringLiteral("SELECT 処理 FROM TBL_Control WHERE 区分 = 'Web情報提供'"))
                .toString(),
            QStringLiteral("有"));
    }

    // No FakeMixer here: only the pacing callback matters, and the no-mixer prompt from Load does
    // not affect the applies.
    void pacingResetOnlyWhenIntervalChanged() {
        vtest::RecordingMessageBox box;
        int resets = 0;
        FrmOption dialog;
        dialog.SetResetPacing([&] { ++resets; });
        dialog.Load();
        // An unchanged interval does not reset the pacing.
        QVERIFY(dialog.cmdApply_Click());
        QCOMPARE(resets, 0);
        // Changing 60 to 20 seconds triggers exactly one reset.
        dialog.TxtEdBoxInterval->setText(QStringLiteral("20"));
        QVERIFY(dialog.cmdApply_Click());
        QCOMPARE(resets, 1);
        // The comparison is against the interval now in force (20 s), so repeating it resets
        // nothing.
        QVERIFY(dialog.cmdApply_Click());  // the same interval again
        QCOMPARE(resets, 1);
    }

    void volumeWithMixer() {
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        FrmOption dialog;
        dialog.Load();
        QVERIFY(dialog.MixerFound());
        QCOMPARE(dialog.SliderVolume->minimum(), 0);
        QCOMPARE(dialog.SliderVolume->maximum(), 200);
        // The slider's range follows the fake control's 0 to 200, with ticks every 20.
        QCOMPARE(dialog.SliderVolume->tickInterval(), 20);
        QCOMPARE(dialog.SliderVolume->value(), 120);
        QCOMPARE(gOptSoundVolume, 120);
        // Moving the slider takes effect at once; Cancel keeps it, the store does not.
        dialog.SliderVolume->setValue(150);
        QCOMPARE(gOptSoundVolume, 150);
        // Cancel keeps the moved volume in memory, while the store still holds the "120" saved by
        // init.
        dialog.cmdCancel_Click();
        QCOMPARE(gOptSoundVolume, 150);
        QCOMPARE(Stored(QStringLiteral("SoundVolume")), QStringLiteral("120"));
    }

    // The sound test plays what the box names at the slider's volume, whatever the check
    // box says and before any Apply; the speaker ends at the volume it had.
    void soundTestUsesTheBoxAndTheSlider() {
        FakeMixer mixer;
        vtest::RecordingMessageBox box;
        FrmOption dialog;
        dialog.Load();
        // Sound is switched off and the box names a file that does not exist, yet the test still
        // plays without a prompt.
        dialog.Check_Sound->setChecked(false);
        dialog.txtSoundFilePath->setText(vtest::HomeDir() + QStringLiteral("/none.wav"));
        dialog.SliderVolume->setValue(170);
        // Cleared after the slider move, so only the test button's writes are recorded: the
        // slider's 170, then the 0 read back before playing.
        FakeMixerDevice::sets().clear();
        dialog.ComSoundTest->click();
        QCOMPARE(FakeMixerDevice::sets(), (std::vector<qint32>{170, 0}));
        // A missing file raises no message box.
        QVERIFY(box.shown.isEmpty());
    }

    // The lamp test follows the saved lamp option, not the check box.
    void lampTestFollowsSavedOption_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("box");
        QTest::newRow("saved off, box just checked") << false << true;
        QTest::newRow("saved on, box just cleared") << true << false;
    }

    void lampTestFollowsSavedOption() {
        QFETCH(bool, saved);
        QFETCH(bool, box);
        FakeMixer mixer;
        vtest::RecordingMessageBox boxes;
        // The saved option is set before the dialog loads; the check box is then changed without
        // applying.
        gOptPatLamp = saved;
        // The flag is reset so that only the test button can raise it.
        gPatLampShowing = false;
        FrmOption dialog;
        dialog.Load();
        dialog.Check_PatLamp->setChecked(box);
        dialog.Cmd_PatLampTest->click();
        QCOMPARE(gPatLampShowing, saved);
        // The lamp is taken down so later tests do not start with it showing.
        UnloadPatLamp();
        QVERIFY(!gPatLampShowing);
    }

    // No FakeMixer is built, so the dialog runs without a mixer.
    void noMixerKeepsSavedVolume() {
        vtest::RecordingMessageBox box;
        // A volume far outside the fake's 0 to 200 range; without a mixer it must pass through
        // unchanged.
        gOptSoundVolume = 40000;
        FrmOption dialog;
        dialog.Load();
        // Load reports the missing mixer once, as a critical box with its own title rather than
        // the program title.
        QCOMPARE(box.prompts(), QStringList{optionmsg::kNoSound});
        QCOMPARE(box.shown.first().style, vb::vbCritical);
        QCOMPARE(box.shown.first().title, QStringLiteral("エラー"));
        QVERIFY(!dialog.Check_Sound->isEnabled());
        QVERIFY(!dialog.ComSoundTest->isEnabled());
        // The apply still succeeds and stores the saved volume as it was.
        QVERIFY(dialog.cmdApply_Click());
        QCOMPARE(gOptSoundVolume, 40000);
        QCOMPARE(Stored(QStringLiteral("SoundVolume")), QStringLiteral("40000"));
    }

    void fileChoosers_data() {
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("longPath");  // a Japanese path of 252 code-page bytes
        QTest::newRow("database chosen") << true << false << false;
        QTest::newRow("database cancelled") << true << true << false;
        QTest::newRow("sound chosen") << false << false << false;
        QTest::newRow("sound cancelled") << false << true << false;
        QTest::newRow("sound with a long Japanese path") << false << false << true;
    }

    void fileChoosers() {
        QFETCH(bool, database);
        QFETCH(bool, cancel);
        QFETCH(bool, longPath);
        vtest::RecordingMessageBox box;
        FrmOption dialog;
        dialog.Load();
        // The sound chooser takes existing files only, so the pick is a real file.
        QString picked = vtest::HomeDir() + QStringLiteral("/picked.wav");
        if (longPath) {
            picked = LongJapanesePath(vtest::HomeDir());
            QVERIFY(!picked.isEmpty());
            // The long pick fits the code-page limit but exceeds 252 bytes in UTF-8, so this row
            // distinguishes the two measures.
            QVERIFY(picked.toUtf8().size() > 252);
        } else {
            QFile file(picked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        bool shown = false;
        // The runner replaces running the dialog modally: it receives the chooser, asserts its
        // setup, then accepts or rejects it. A failed check inside returns from the lambda and is
        // still recorded against the test.
        dialog.SetFileDialogRunner([&](QDialog& d) {
            shown = true;
            auto* files = qobject_cast<QFileDialog*>(&d);
            QVERIFY(files);
            d.show();
            QCOMPARE(files->parentWidget(), &dialog);
            QCOMPARE(files->acceptMode(), QFileDialog::AcceptOpen);
            // The chooser starts at the option in force (for the sound, the file it plays),
            // not at the typed text.
            const QFileInfo start(database ? gOptDatabasePath : ResolveSoundPath(gOptSoundFilePath));
            QCOMPARE(files->directory().absolutePath(), start.absolutePath());
            if (database) {
                QCOMPARE(files->windowTitle(), QStringLiteral("管理ＤＢの選択"));
                QCOMPARE(files->nameFilters(), QStringList{QStringLiteral("管理DB(Vantoro.MDB) (Vantoro.MDB)")});
                QCOMPARE(files->fileMode(), QFileDialog::AnyFile);
            } else {
                QCOMPARE(files->windowTitle(), QStringLiteral("サウンドファイルの選択"));
                QCOMPARE(files->nameFilters(),
                         (QStringList{QStringLiteral("ｻｳﾝﾄﾞ(*.wav) (*.wav)"), QStringLiteral("すべて (*)")}));
                QCOMPARE(files->fileMode(), QFileDialog::ExistingFile);
            }
            // The first type is selected (Qt names it as the type list shows it).
            QCOMPARE(files->selectedNameFilter(),
                     database ? QStringLiteral("管理DB(Vantoro.MDB)") : QStringLiteral("ｻｳﾝﾄﾞ(*.wav)"));
            if (cancel) {
                // Rejecting must leave the box text untouched.
                d.reject();
                return;
            }
            // The file is selected before accepting, so the chooser returns exactly the picked
            // path.
            files->selectFile(picked);
            d.accept();
        });
        QLineEdit* box2 = database ? dialog.txtDBFilePath : dialog.txtSoundFilePath;
        // Seeding "typed" shows both that a cancel keeps the text and that the start folder
        // ignores it.
        box2->setText(QStringLiteral("typed"));
        if (database)
            dialog.CmdDB_Click();
        else
            dialog.CmdSound_Click();

        // Guards against a handler that returns without running the chooser, which would otherwise
        // pass the cancel rows.
        QVERIFY(shown);
        QCOMPARE(box2->text(), cancel ? QStringLiteral("typed") : picked);
    }
};

// Creates the test executable's main for this class; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
VANTORO_TEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
