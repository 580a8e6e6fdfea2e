/*
 * Sets up a per-run temporary home and config folder through environment variables, copies the
 * empty database into place, and runs SQL statements or single-value queries against a database
 * file. RecordingMessageBox stands in for the message box: it records every prompt and returns
 * queued answers first, then the box's default button.
 */
#include "TestSupport.h"

#include "model/Database.h"
#include "model/Globals.h"
#include "model/LoadedDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>

#include <memory>

namespace vtest {

namespace {
// A function-local static, so the temporary folder stays alive until the program ends.
std::unique_ptr<QTemporaryDir>& root() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
}  // namespace

void PrepareEnvironment() {
    // Assigning again destroys the previous QTemporaryDir, which removes its folder.
    root() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vantoro-test-XXXXXX"));
    const QString base = root()->path();
    QDir().mkpath(base + QStringLiteral("/home"));
    QDir().mkpath(base + QStringLiteral("/config"));
    qputenv("VANTORO_HOME", (base + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    // Offscreen is only a default; a platform the caller already chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString HomeDir() { return qEnvironmentVariable("VANTORO_HOME"); }

QString FreshDatabase(const QString& path) {
    // An empty path means Vantoro.MDB in the test home.
    const QString target = path.isEmpty() ? HomeDir() + QStringLiteral("/Vantoro.MDB") : path;
    // QFile::copy does not overwrite, so any earlier file is removed first.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(VANTORO_EMPTY_DB), target)) qWarning() << "cannot copy the empty database";
    // The owner can write the copy whatever the source file's mode was.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    gOptDatabasePath = target;
    // A new file at the path: nothing loaded before is taken for it.
    loadeddb::Forget();
    return target;
}

bool Exec(const QString& dbPath, const QString& sql, std::initializer_list<QVariant> values) {
    QString error;
    auto db = Database::Open(dbPath, &error);
    if (!db) {
        qWarning() << "open failed:" << error;
        return false;
    }
    if (!db->Execute(sql, values, &error)) {
        qWarning() << "statement failed:" << sql << error;
        return false;
    }
    return true;
}

QVariant Scalar(const QString& dbPath, const QString& sql, std::initializer_list<QVariant> values) {
    auto db = Database::Open(dbPath);
    if (!db) return {};
    QVariant v;
    {
        auto q = db->Query(sql, values);
        if (q && q->next()) v = q->value(0);
    }
    return v;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString RunningMark(const QString& dbPath) {
    // Empty when there is no such row, since a null QVariant gives an empty string.
    return Scalar(dbPath, QStringLiteral("SELECT 処理 FROM TBL_Control WHERE 区分 = '稼動'")).toString();
}

int RecordingMessageBox::Show(const QString& prompt, int style, const QString& title) {
    shown.append({prompt, style, title});
    if (onShow) onShow();
    // Queued answers are used first, oldest first, one per box.
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Style & 7 picks the button set; e.g. vbYesNo with vbDefaultButton2 returns vbNo, and without
    // it vbYes.
    switch (style & 7) {
    case vb::vbYesNo:
    case vb::vbYesNoCancel: return (style & vb::vbDefaultButton2) ? vb::vbNo : vb::vbYes;
    case vb::vbOKCancel: return (style & vb::vbDefaultButton2) ? vb::vbCancel : vb::vbOK;
    default: return vb::vbOK;
    }
}

QStringList RecordingMessageBox::prompts() const {
    QStringList out;
    for (const ShownBox& b : shown) out << b.prompt;
    return out;
}

}  // namespace vtest
