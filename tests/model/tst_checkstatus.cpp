// Status columns and the control table for outside readers, and the exit backup.
#include "TestSupport.h"

#include "model/CheckStatus.h"
#include "model/Database.h"
#include "model/Globals.h"
#include "model/LoadedDatabase.h"
#include "model/Loader.h"
#include "model/TreeNodes.h"
#include "model/UserList.h"
#include "model/WriteFailures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing file
// compares equal to an empty one in the byte checks below.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the first column of every row with single spaces; a failed open yields a marker text that
// no expected value matches, so the comparison fails visibly instead of matching an empty string.
QString States(const QString& db, const QString& sql) {
    QStringList out;
    auto d = Database::Open(db);
    if (!d) return QStringLiteral("<no database>");
    {
        // The inner block ends the query before the connection d it runs on goes out of scope.
        auto q = d->Query(sql);
        while (q && q->next()) out << q->value(0).toString();
    }
    return out.join(QLatin1Char(' '));
}

QString ComputerStates(const QString& db) {
    return States(db, QStringLiteral("SELECT 状況 FROM TBL_Computer ORDER BY アドレス"));
}
// Ordered by address then port, so three rows read as .1:80, .1:8080, .2:8080 in the data rows of
// statusColumns.
QString PortStates(const QString& db) {
    return States(db, QStringLiteral("SELECT 状況 FROM TBL_PortCheck ORDER BY アドレス, ポート番号"));
}

// Three computers' worth of rows, then a large block of rows deleted again, so the file
// has free pages for the compaction to drop.
void FillForBackup(const QString& db) {
    // One group that the three computers refer to; the backup tests later check its 表示名 survives
    // compaction.
    vtest::Exec(db, "INSERT INTO TBL_Group (グループ,表示名,診断有無) VALUES ('G1','本社',-1)");
    for (int i = 1; i <= 3; ++i) {
        vtest::Exec(db, "INSERT INTO TBL_Computer (アドレス,グループ,コンピュータ名,表示名) VALUES (?,?,?,?)",
                    {QStringLiteral("10.0.0.%1").arg(i), "G1", QStringLiteral("PC%1").arg(i), "端末"});
        vtest::Exec(db, "INSERT INTO TBL_PortCheck (アドレス,ポート番号,サービス名) VALUES (?,80,'HTTP')",
                    {QStringLiteral("10.0.0.%1").arg(i)});
    }
    // Filler keeps its rows: 300 blobs of 1000 random bytes that must all still be there after
    // every backup (Rows checks 300).
    vtest::Exec(db, "CREATE TABLE Filler (x BLOB)");
    vtest::Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                    "INSERT INTO Filler SELECT randomblob(1000) FROM n");
    // One row per Filler row, each 1000 hex characters from 500 random bytes; deleting them right
    // after leaves roughly 300 KB of free pages, which is what makes the compacted file smaller.
    vtest::Exec(db, "INSERT INTO TBL_Meisho (区分,種類) SELECT 'filler', hex(randomblob(500)) FROM Filler");
    vtest::Exec(db, "DELETE FROM TBL_Meisho WHERE 区分='filler'");
}

// The table name is pasted into the SQL text, so callers pass only literal table names.
int Rows(const QString& db, const char* table) {
    return vtest::Scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

// Gives bare file names, not paths; a backup named <db>_BK has no dot after _BK, so it does not
// match the second pattern and is not reported here.
QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.compact-*"), QStringLiteral("*_BK.*")}, QDir::Files);
}

// Another program's connection to the database, closed and removed with the object.
class OtherProgram {
public:
    // The open result is not checked here; Run reports any failure as its error text. Qt
    // connection names are unique, so only one instance with the same name may exist at a time.
    explicit OtherProgram(const QString& db, const QString& name = QStringLiteral("other-program")) : name_(name) {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        c.setDatabaseName(db);
        c.open();
    }
    // The handle from database() is a temporary that dies at the end of the statement, so no copy
    // of the connection is alive when removeDatabase runs.
    ~OtherProgram() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Copying is deleted so the connection name is closed and removed exactly once.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Runs sql; the first column of its first row ("" when none), or "<error: ...>".
    QString Run(const QString& sql) {
        // The connection persists between calls, so a BEGIN sent through Run stays open across
        // later calls; the tests use this to hold a transaction.
        QSqlQuery q(QSqlDatabase::database(name_));
        if (!q.exec(sql)) return QStringLiteral("<error: %1>").arg(q.lastError().text());
        // Statements without rows, such as BEGIN or UPDATE, give an empty string, which the tests
        // compare against QString().
        return q.next() ? q.value(0).toString() : QString();
    }

private:
    // The Qt connection name that Run and the destructor look the connection up by.
    QString name_;
};

// The child of killedBackupLeavesAnIntactDatabase: backs the database up again and again
// until it is killed.
constexpr char kBackupChildVariable[] = "VANTORO_TEST_BACKUP_CHILD";
// "ready" is flushed before the loop so the parent's waitForReadyRead returns only once the child
// is about to back up; the loop never ends, the child stops only when killed.
int RunBackupChild() {
    gOptDatabasePath = qEnvironmentVariable(kBackupChildVariable);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) BackupDatabase();
}

}  // namespace

class CheckStatusTest : public QObject {
    Q_OBJECT

private slots:
    // gOptWebInfo is global and several tests set it true, so it is reset after each one.
    void cleanup() { gOptWebInfo = false; }

    // address, computerStatus, port and portStatus are the UpdateCheckStatus arguments; computers
    // and ports are the expected states in address (and port) order. With port 8080 only the
    // .1:8080 row changes and both computers stay Stop; with port 0 only computer .2 changes and
    // no port does. The quoted address matches no row, so every state stays as inserted.
    void statusColumns_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("computerStatus");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("portStatus");
        QTest::addColumn<bool>("webInfo");
        QTest::addColumn<QString>("computers");  // 10.0.0.1 10.0.0.2
        QTest::addColumn<QString>("ports");      // .1:80 .1:8080 .2:8080
        QTest::newRow("start-up reset with WebInfo off")
            << "" << "Nomal" << 0 << "SStart" << false << "Nomal Nomal" << "SStart SStart SStart";
        QTest::newRow("one port of one computer")
            << "10.0.0.1" << "Critical" << 8080 << "SStart" << true << "Stop Stop" << "SStop SStart SStop";
        QTest::newRow("one computer") << "10.0.0.2" << "Critical" << 0 << "SStart" << true << "Stop Critical"
                                      << "SStop SStop SStop";
        QTest::newRow("WebInfo off writes nothing")
            << "10.0.0.2" << "Critical" << 0 << "SStart" << false << "Stop Stop" << "SStop SStop SStop";
        QTest::newRow("quote in the address is only a value")
            << "10.0.0.1' OR '1'='1" << "Critical" << 0 << "SStart" << true << "Stop Stop" << "SStop SStop SStop";
    }
    void statusColumns() {
        QFETCH(QString, address);
        QFETCH(QString, computerStatus);
        QFETCH(int, port);
        QFETCH(QString, portStatus);
        QFETCH(bool, webInfo);
        QFETCH(QString, computers);
        QFETCH(QString, ports);
        // Every row starts as Stop or SStop, so any value written stands out in the result.
        const QString db = vtest::FreshDatabase();
        for (const char* a : {"10.0.0.1", "10.0.0.2"})
            vtest::Exec(db, "INSERT INTO TBL_Computer (アドレス,グループ,状況) VALUES (?,'G','Stop')", {a});
        vtest::Exec(db, "INSERT INTO TBL_PortCheck (アドレス,ポート番号,状況) VALUES "
                        "('10.0.0.1',80,'SStop'),('10.0.0.1',8080,'SStop'),('10.0.0.2',8080,'SStop')");
        gOptWebInfo = webInfo;
        UpdateCheckStatus(address, computerStatus, port, portStatus);
        QCOMPARE(ComputerStates(db), computers);
        QCOMPARE(PortStates(db), ports);
    }

    // The call with an unknown key returns false because no row matches; the other row must stay
    // untouched.
    void controlTable() {
        const QString db = vtest::FreshDatabase();
        UpdateControlTable(QStringLiteral("稼動"), QStringLiteral("稼動中"));
        QVERIFY(!UpdateControlTable(QStringLiteral("Unknown"), QStringLiteral("x")));  // no such row
        // Key and value are concatenated so one string checks both rows, sorted by key.
        QCOMPARE(States(db, "SELECT 区分 || '=' || 処理 FROM TBL_Control ORDER BY 区分"),
                 QStringLiteral("Web情報提供=無 稼動=稼動中"));
        // No database: nothing happens and no file appears.
        gOptDatabasePath = vtest::HomeDir() + QStringLiteral("/missing.MDB");
        UpdateControlTable(QStringLiteral("稼動"), QStringLiteral("非稼動中"));
        UpdateCheckStatus(QString(), QStringLiteral("Nomal"), 0, QStringLiteral("SStart"));
        // Neither call may create the database file when the path points at nothing.
        QVERIFY(!QFile::exists(gOptDatabasePath));
    }

    // A status write of a round that meets another program's lock gives up soon: the
    // value may be lost, the window does not freeze.
    void roundWriteUnderALockWaitsBriefly() {
        // The reader's BEGIN takes no lock by itself; its SELECT holds the shared lock that blocks
        // the program's write until the ROLLBACK.
        const QString db = vtest::FreshDatabase();
        vtest::Exec(db, "INSERT INTO TBL_Computer (アドレス,グループ,状況) VALUES ('10.0.0.1','G','Stop')");
        gOptWebInfo = true;
        OtherProgram reader(db);
        QCOMPARE(reader.Run(QStringLiteral("BEGIN")), QString());
        // Reading "Stop" also proves the reader sees the row before the program tries to change
        // it.
        QCOMPARE(reader.Run(QStringLiteral("SELECT 状況 FROM TBL_Computer")), QStringLiteral("Stop"));
        QElapsedTimer t;
        t.start();
        UpdateCheckStatus(QStringLiteral("10.0.0.1"), QStringLiteral("Critical"), 0, QString());
        // The time is taken before the ROLLBACK so releasing the lock is not counted in the wait.
        const qint64 waited = t.elapsed();
        reader.Run(QStringLiteral("ROLLBACK"));
        QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
        // Without the lock the write goes through.
        UpdateCheckStatus(QStringLiteral("10.0.0.1"), QStringLiteral("Critical"), 0, QString());
        QCOMPARE(ComputerStates(db), QStringLiteral("Critical"));
    }

    // Another program that keeps its connection across the backup keeps reading and
    // writing the live database: the file is compacted in place, never swapped.
    void connectionKeptAcrossTheBackupSeesTheNextRun() {
        // The reader is opened before the backup and kept open; if the file were replaced by a new
        // one, its old connection would keep reading the replaced file and miss the writes below.
        const QString db = vtest::FreshDatabase();
        FillForBackup(db);
        OtherProgram reader(db);
        UpdateControlTable(QStringLiteral("稼動"), QStringLiteral("非稼動中"));
        QCOMPARE(reader.Run(QStringLiteral("SELECT 処理 FROM TBL_Control WHERE 区分='稼動'")),
                 QStringLiteral("非稼動中"));
        const qint64 before = QFileInfo(db).size();

        QVERIFY(BackupDatabase());
        // The file shrinks because the pages freed by FillForBackup are dropped.
        QVERIFY(QFileInfo(db).size() < before);  // compacted all the same

        // The next run starts.
        UpdateControlTable(QStringLiteral("稼動"), QStringLiteral("稼動中"));
        QCOMPARE(reader.Run(QStringLiteral("SELECT 処理 FROM TBL_Control WHERE 区分='稼動'")),
                 QStringLiteral("稼動中"));
        // The reader's own write must also land in the file the program reads, shown by the states
        // below.
        QCOMPARE(reader.Run(QStringLiteral("UPDATE TBL_Computer SET 状況='Stop' WHERE アドレス='10.0.0.1'")),
                 QString());
        QCOMPARE(ComputerStates(db), QStringLiteral("Stop Nomal Nomal"));
    }

    // A reader in the middle of a transaction at exit: the backup stops and the file
    // stays byte for byte as it was.
    void readerHoldingATransactionStopsTheBackup() {
        // The reader's BEGIN followed by a SELECT holds a shared lock while BackupDatabase runs.
        const QString db = vtest::FreshDatabase();
        FillForBackup(db);
        const QByteArray before = Bytes(db);
        OtherProgram reader(db);
        QCOMPARE(reader.Run(QStringLiteral("BEGIN")), QString());
        QCOMPARE(reader.Run(QStringLiteral("SELECT count(*) FROM TBL_Computer")), QStringLiteral("3"));

        QVERIFY(!BackupDatabase());

        // The same count inside the still-open transaction shows the reader was not disturbed.
        QCOMPARE(reader.Run(QStringLiteral("SELECT count(*) FROM TBL_Computer")), QStringLiteral("3"));
        reader.Run(QStringLiteral("COMMIT"));
        // Compared after COMMIT, so the file is checked once the reader has let go.
        QVERIFY(Bytes(db) == before);
        QCOMPARE(vtest::Scalar(db, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }

    // The backup killed at any point leaves a whole database (and whole backups).
    void killedBackupLeavesAnIntactDatabase() {
        // Each round starts this executable again as a child with the backup variable set, kills
        // it at a random moment, then checks the database and the first backup.
        const QString db = vtest::FreshDatabase();
        FillForBackup(db);
        const QString first = db + QStringLiteral("_BK");
        QElapsedTimer total;
        total.start();
        int kills = 0;
        // At most 30 rounds or about 8 seconds, whichever comes first; the check after the loop
        // keeps the time cap from ending the test after too few kills.
        for (int round = 0; round < 30 && total.elapsed() < 8000; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kBackupChildVariable), db);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForReadyRead(5000));
            // bounded(1, 60) gives 1 to 59 ms, so the kill lands at different points of the
            // backup.
            QTest::qSleep(QRandomGenerator::global()->bounded(1, 60));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
            ++kills;
            QCOMPARE(vtest::Scalar(db, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
            QCOMPARE(Rows(db, "TBL_Computer"), 3);
            QCOMPARE(Rows(db, "Filler"), 300);
            // The first backup may not exist yet if no round got that far, so it is checked only
            // when present.
            if (QFile::exists(first)) QCOMPARE(vtest::Scalar(first, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        }
        QVERIFY(kills >= 10);
        // A copy cut short leaves its temporary file behind, never a damaged backup.
        for (const QString& name : Leftovers(QFileInfo(db).absolutePath()))
            QFile::remove(QFileInfo(db).absolutePath() + QLatin1Char('/') + name);
    }

    // At the default path the first backup, <db>_BK, is the same file as home/Vantoro.MDB_BK; in
    // the data folder they are two files.
    void backup_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("default path: both backups are one file") << "Vantoro.MDB";
        QTest::newRow("database elsewhere: two backups") << "data/監視.MDB";
    }
    void backup() {
        QFETCH(QString, relativePath);
        const QString home = vtest::HomeDir();
        // A second backup left by an earlier row or test would otherwise satisfy the content check
        // without this run writing it.
        QFile::remove(home + QStringLiteral("/Vantoro.MDB_BK"));
        QDir().mkpath(home + QStringLiteral("/data"));
        const QString db = vtest::FreshDatabase(home + QLatin1Char('/') + relativePath);
        FillForBackup(db);
        const QString first = db + QStringLiteral("_BK");
        const QString second = home + QStringLiteral("/Vantoro.MDB_BK");
        {
            // Dummy content in the first backup, so equality with the database afterwards proves
            // it was overwritten.
            QFile old(first);  // an earlier run's backup is replaced
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old backup");
        }
        // Taken before the backup: both backups must equal the uncompacted file, while the
        // database itself shrinks.
        const QByteArray before = Bytes(db);
        const QFile::Permissions perms = QFile::permissions(db);

        QVERIFY(BackupDatabase());

        QCOMPARE(Bytes(first), before);
        QCOMPARE(Bytes(second), before);
        const QByteArray after = Bytes(db);
        QVERIFY2(after.size() < before.size(), qPrintable(QStringLiteral("%1 >= %2").arg(after.size()).arg(before.size())));
        // Permissions stay the same.
        QCOMPARE(QFile::permissions(db), perms);
        QCOMPARE(vtest::Scalar(db, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(Rows(db, "TBL_Computer"), 3);
        QCOMPARE(Rows(db, "TBL_PortCheck"), 3);
        QCOMPARE(Rows(db, "Filler"), 300);
        // Two control rows, the ones seen in controlTable.
        QCOMPARE(Rows(db, "TBL_Control"), 2);
        QCOMPARE(vtest::Scalar(db, "SELECT 表示名 FROM TBL_Group WHERE グループ='G1'").toString(), QStringLiteral("本社"));
        QCOMPARE(vtest::Scalar(db, "PRAGMA journal_mode").toString(), QStringLiteral("delete"));
        // A clean backup leaves no temporary or extra backup-pattern files in the database's
        // folder.
        QCOMPARE(Leftovers(QFileInfo(db).absolutePath()), QStringList());
    }

    // Whatever stops the backup, the database stays byte for byte as it was, the last
    // backups survive, and the operator is told why.
    void failedBackupKeepsTheDatabase_data() {
        // reported is the start of the single expected message; the message must also name the
        // database for a damaged page and the first backup otherwise.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reported");
        QTest::newRow("held locked by another program") << "locked"
                                                        << "管理DBのバックアップを作成できませんでした";
        // Copying it would replace the last sound copy with a damaged one.
        QTest::newRow("a damaged page") << "damaged" << dbmsg::kDamaged;
        QTest::newRow("a folder where the backup goes") << "folder"
                                                        << "管理DBのバックアップを作成できませんでした";
    }
    void failedBackupKeepsTheDatabase() {
        QFETCH(QString, fault);
        QFETCH(QString, reported);
        // Cleared so the single-message check counts only this test's reports.
        writefailures::Reset();
        const QString home = vtest::HomeDir();
        QDir().mkpath(home + QStringLiteral("/data"));
        // In the data folder, first (data/Mon.MDB_BK) and second (home/Vantoro.MDB_BK) are
        // separate files.
        const QString db = vtest::FreshDatabase(home + QStringLiteral("/data/Mon.MDB"));
        FillForBackup(db);
        const QString first = db + QStringLiteral("_BK");
        const QString second = home + QStringLiteral("/Vantoro.MDB_BK");
        // An earlier row may have left the first backup as a folder or as a file; both are
        // cleared.
        QDir(first).removeRecursively();
        QFile::remove(first);
        // Both backups are seeded with "old backup", except that in the folder case the first
        // backup path becomes a directory the backup cannot write over.
        for (const QString& bk : {first, second}) {
            if (fault == QLatin1String("folder") && bk == first) {
                QVERIFY(QDir().mkpath(first));
                continue;
            }
            QFile old(bk);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old backup");
        }

        const QString other = QStringLiteral("other-program");
        {
            // Only registered here; QSqlDatabase::database opens it later in the locked case, and
            // in the other cases it is never opened.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            holder.setDatabaseName(db);
        }
        if (fault == QLatin1String("locked")) {
            QSqlDatabase holder = QSqlDatabase::database(other);
            QVERIFY(holder.isOpen());
            QSqlQuery q(holder);
            // BEGIN EXCLUSIVE takes the exclusive lock at once, so the backup can neither read nor
            // copy a consistent file.
            QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        } else if (fault == QLatin1String("damaged")) {
            // Overwrite the top page of the filler table: the schema on page 1 still
            // reads, copying the file works, but reading every row does not.
            const int page = vtest::Scalar(db, "PRAGMA page_size").toInt();
            // Pages are numbered from 1, so the root page starts at (root-1)*page_size; with root
            // 3 and 4096-byte pages that is offset 8192.
            const int root = vtest::Scalar(db, "SELECT rootpage FROM sqlite_master WHERE name='Filler'").toInt();
            // Root above 1 keeps page 1, with the header and schema, intact.
            QVERIFY(root > 1);
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(qint64(root - 1) * page));
            f.write(QByteArray(page, '\xFF'));
        }
        // Taken after any damage, so the comparison shows the failed backup changed nothing
        // further.
        const QByteArray before = Bytes(db);

        QVERIFY(!BackupDatabase());

        if (fault == QLatin1String("locked")) {
            // The exclusive lock is released before the connection closes.
            QSqlQuery(QSqlDatabase::database(other)).exec(QStringLiteral("ROLLBACK"));
        }
        QSqlDatabase::database(other).close();
        QSqlDatabase::removeDatabase(other);

        QCOMPARE(Bytes(db), before);
        QCOMPARE(Rows(db, "TBL_Computer"), 3);
        QCOMPARE(vtest::Scalar(db, "SELECT 表示名 FROM TBL_Group WHERE グループ='G1'").toString(), QStringLiteral("本社"));
        // In the folder case the first backup is a directory, which Bytes reads as empty, so only
        // the second is compared.
        if (fault != QLatin1String("folder")) QCOMPARE(Bytes(first), QByteArray("old backup"));
        QCOMPARE(Bytes(second), QByteArray("old backup"));
        QCOMPARE(Leftovers(home + QStringLiteral("/data")), QStringList());
        const QStringList told = writefailures::Reported();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(reported), qPrintable(told.first()));
        QVERIFY2(told.first().contains(fault == QLatin1String("damaged") ? db : first), qPrintable(told.first()));
        // The directory is removed so it does not disturb later rows or tests.
        QDir(first).removeRecursively();
    }

    // A file that is no monitoring database is neither copied nor compacted, and no
    // backup is written: it is not ours.
    void foreignFileIsLeftAlone_data() {
        // The "sqlite" marker is not written as text; it selects building a real SQLite file with
        // an unrelated schema.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is no database\n");
        QTest::newRow("another program's SQLite file") << QByteArray("sqlite");
    }
    void foreignFileIsLeftAlone() {
        QFETCH(QByteArray, content);
        writefailures::Reset();
        const QString db = vtest::HomeDir() + QStringLiteral("/foreign.MDB");
        QFile::remove(db);
        QFile::remove(vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK"));
        if (content == "sqlite") {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            c.setDatabaseName(db);
            QVERIFY(c.open());
            QSqlQuery(c).exec(QStringLiteral("CREATE TABLE notes (t TEXT)"));
            QSqlQuery(c).exec(QStringLiteral("INSERT INTO notes VALUES ('x')"));
            c.close();
            // The local handle is reset before removeDatabase so no copy of the connection is
            // still alive.
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        } else {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The program is pointed at the foreign file for both calls below.
        gOptDatabasePath = db;
        const QByteArray before = Bytes(db);

        // The running mark must also leave the file alone; the byte comparison covers both calls.
        MarkMonitorRunning(false);
        QVERIFY(!BackupDatabase());

        QCOMPARE(Bytes(db), before);
        QVERIFY(!QFile::exists(db + QStringLiteral("_BK")));
        QVERIFY(!QFile::exists(vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK")));
        // A foreign file is not treated as a failure: nothing is reported.
        QCOMPARE(writefailures::Reported(), QStringList());
        // Cast to int so QCOMPARE compares plain numbers.
        QCOMPARE(int(InspectDatabase(db).state), int(DatabaseState::Foreign));
    }

    // The loaded database is deleted or moved while the program runs: the operator is told
    // once, on the status bar and in the box at exit, and nothing is written any more,
    // neither into the file moved away nor into one that later stands at the path, until
    // a load takes that one.
    void databaseGoneWhileRunning_data() {
        // True renames the file away; false deletes it.
        QTest::addColumn<bool>("moved");     // else deleted
        // True copies an empty database to the original path after it is gone.
        QTest::addColumn<bool>("replaced");  // another file is put at the path afterwards
        QTest::newRow("deleted") << false << false;
        QTest::newRow("moved away") << true << false;
        QTest::newRow("deleted, another file put in its place") << false << true;
        QTest::newRow("moved away, another file put in its place") << true << true;
    }
    void databaseGoneWhileRunning() {
        QFETCH(bool, moved);
        QFETCH(bool, replaced);
        writefailures::Reset();
        // Records status texts, which must match the reported list at the end.
        vtest::RecordingStatus status;
        const QString db = vtest::FreshDatabase();
        const QString elsewhere = vtest::HomeDir() + QStringLiteral("/moved.MDB");
        QFile::remove(elsewhere);
        for (const QString& backup : {db + QStringLiteral("_BK"), vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK")})
            QFile::remove(backup);
        QVERIFY(vtest::Exec(db, "INSERT INTO TBL_Group (グループ,表示名,診断有無) VALUES ('G1','本社',-1)"));
        TreeNodes tree;
        UserList users;
        QString error;
        // The load takes the file at db, the one removed or moved below.
        QVERIFY2(LoadComputerTree(tree, users, {}, &error), qPrintable(error));
        // The running mark is set while the loaded file is still in place.
        MarkMonitorRunning(true);

        if (moved)
            QVERIFY(QFile::rename(db, elsewhere));
        else
            QVERIFY(QFile::remove(db));
        // Empty when the file was deleted, since Bytes gives an empty array for a missing file.
        const QByteArray movedBytes = Bytes(elsewhere);
        QByteArray standing;
        if (replaced) {
            QVERIFY(QFile::copy(QStringLiteral(VANTORO_EMPTY_DB), db));
            // Made writable by the owner, so any write into the new file would succeed and show up
            // in the byte comparison.
            QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
            standing = Bytes(db);
        }

        gOptWebInfo = true;
        // Status updates, the running mark and the backup are all attempted; none may touch either
        // file.
        UpdateCheckStatus(QStringLiteral("127.0.0.1"), QStringLiteral("Critical"), 0, QStringLiteral("SStart"));
        UpdateCheckStatus(QString(), QStringLiteral("Nomal"), 0, QStringLiteral("SStart"));
        MarkMonitorRunning(false);
        QVERIFY(!BackupDatabase());

        const QStringList told = writefailures::Reported();
        // Exactly one report, the gone text, despite several write attempts.
        QCOMPARE(told, QStringList{loadeddb::GoneText(db)});
        QCOMPARE(status.texts, told);
        QVERIFY(writefailures::ExitSummary().contains(told.first()));
        QCOMPARE(Bytes(elsewhere), movedBytes);
        QCOMPARE(QFile::exists(db), replaced);
        // The file standing at the path is left byte for byte as it was put there.
        if (replaced) QCOMPARE(Bytes(db), standing);
        QVERIFY(!QFile::exists(db + QStringLiteral("_BK")));
        QVERIFY(!QFile::exists(vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK")));

        if (!replaced) return;
        // A load takes the file that now stands there: it is written as usual, the notice
        // goes, and the exit no longer says the mark and the backup are not written.
        QVERIFY2(LoadComputerTree(tree, users, {}, &error), qPrintable(error));
        MarkMonitorRunning(false);
        // The mark is now written into the new file.
        QCOMPARE(vtest::RunningMark(db), QStringLiteral("非稼動中"));
        QVERIFY(BackupDatabase());
        // Still one status text: the reload shows no new one.
        QCOMPARE(status.texts.size(), 1);
        // The list now holds only the replaced text, and the gone text is dropped from the exit
        // summary.
        QCOMPARE(writefailures::Reported(), QStringList{loadeddb::ReplacedText(db)});
        QVERIFY(!writefailures::ExitSummary().contains(loadeddb::GoneText(db)));

        // The file it loaded goes too: the exit says so again.
        QVERIFY(QFile::remove(db));
        MarkMonitorRunning(false);
        QCOMPARE(writefailures::Reported(), QStringList{loadeddb::GoneText(db)});
    }

    void missingDatabaseMakesNoFiles() {
        // The parent folder does not exist, so the backup has nothing to copy.
        gOptDatabasePath = vtest::HomeDir() + QStringLiteral("/gone/Vantoro.MDB");
        QFile::remove(vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK"));
        // The backup fails and must create neither the database, its _BK copy nor the home backup.
        QVERIFY(!BackupDatabase());
        QVERIFY(!QFile::exists(gOptDatabasePath));
        QVERIFY(!QFile::exists(gOptDatabasePath + QStringLiteral("_BK")));
        QVERIFY(!QFile::exists(vtest::HomeDir() + QStringLiteral("/Vantoro.MDB_BK")));
    }
};

int main(int argc, char** argv) {
    // A child started by killedBackupLeavesAnIntactDatabase runs only the backup loop under a bare
    // QCoreApplication and never reaches the tests.
    if (qEnvironmentVariableIsSet(kBackupChildVariable)) {
        QCoreApplication app(argc, argv);
        return RunBackupChild();
    }
    vtest::PrepareEnvironment();
    VANTORO_TEST_APPLICATION app(argc, argv);
    CheckStatusTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_checkstatus.moc"
