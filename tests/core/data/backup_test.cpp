#include "core/data/backup.h"

#include "clirun.h"
#include "core/common/codepage.h"
#include "core/common/error.h"
#include "core/store/historystore.h"
#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace opx;
using opx::test::DbContext;

namespace {

const QString kMarker = "SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 264";

void setMarker(Database& db, const QString& value)
{
    db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PLATZNUMMER = 0 AND PARNR = 264", {value});
}

void setVersion(Database& db, int version)
{
    db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PLATZNUMMER = 0 AND PARNR = 101", {QString::number(version)});
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of the error log.
QStringList readLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromCp1252(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs opx-cli through sh with TMPDIR set to tmp, after the shell line
// prelude (which sees tmp as $0), under launcher (a command that runs sh) when
// one is given. A run that has not ended after a minute is killed.
test::CliRun runCliAfter(const QStringList& launcher, const QString& prelude, const QString& tmp,
                         const QStringList& args)
{
    const QStringList line =
        launcher + QStringList{"sh", "-c", prelude + "; TMPDIR=\"$0\" exec \"$@\"", tmp, OPX_CLI} + args;
    QProcess p;
    p.start(line.first(), line.mid(1));
    const bool ended = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    return {ended ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class BackupTest : public opx::test::BackendTest {};

// A backup taken, the data changed, the backup restored: the data are back,
// the program's connection is open again and its parameters reread.
TEST_P(BackupTest, RoundTrip)
{
    DbContext d(GetParam());
    setMarker(d.db(), "vorher");
    d.ctx().params().load(d.db());

    const QString written = backupDatabase(d.ctx(), QString(), "test");
    ASSERT_FALSE(written.isEmpty()) << d.t.prompter.texts().join('\n').toStdString();
    EXPECT_EQ(written, defaultBackupPath(d.ctx(), GetParam()));
    EXPECT_EQ(QFile::permissions(written) & 0x0077, 0);
    EXPECT_EQ(QFile::permissions(backupFolder(d.ctx())) & 0x0077, 0);
    EXPECT_EQ(d.t.prompter.texts().last(),
              "Die Datensicherung wurde gespeichert:\n" + QDir::toNativeSeparators(written));

    setMarker(d.db(), "nachher");
    d.db().execute("DELETE FROM OPX_STSEQ");
    d.ctx().params().load(d.db());
    d.t.prompter.shown.clear();
    d.t.prompter.answer(Answer::Yes);

    ASSERT_TRUE(restoreDatabase(d.ctx(), written, "test")) << d.t.prompter.texts().join('\n').toStdString();
    ASSERT_TRUE(d.ctx().hasDb());
    EXPECT_EQ(d.db().scalar(kMarker).toString(), "vorher");
    EXPECT_GT(d.db().scalar("SELECT COUNT(*) FROM OPX_STSEQ").toInt(), 0);
    EXPECT_EQ(d.ctx().params().get(264), "vorher");
    ASSERT_EQ(d.t.prompter.shown.size(), 2);
    EXPECT_TRUE(d.t.prompter.shown[0].question);
    EXPECT_TRUE(d.t.prompter.shown[0].text.contains(QDir::toNativeSeparators(written)));
    EXPECT_EQ(d.t.prompter.shown[1].text, "Die Datensicherung wurde zurückgespielt.");
}

// The history lives in the database: a backup holds it, and a restore brings
// back the rows of its time and adds the one event saying where it came from,
// restored by the program or by opx-cli (without the program's connection).
TEST_P(BackupTest, TheHistoryTravelsWithTheBackupAndTheRestoreIsRecorded)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.setActor("anna@empfang");
    db.execute("INSERT INTO OPX_PAT (PID, PNNAME) VALUES (?, ?)", {4711, "Huber"});
    db.execute("UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Hüber", 4711});
    const std::vector<HistoryRow> saved = HistoryStore(db).of(HistoryStore::Subject::Patient, 4711);
    ASSERT_EQ(saved.size(), 2u);
    const QString written = backupDatabase(d.ctx(), d.t.file("mit-verlauf.bak"), "test");
    ASSERT_FALSE(written.isEmpty()) << d.t.prompter.texts().join('\n').toStdString();
    db.execute("UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Später", 4711});

    const auto events = [&] {
        QStringList out;
        QSqlQuery q(d.db().exec("SELECT AKTION, NEU, BENUTZER, TABELLE FROM OPX_HIST WHERE ART = 'E' ORDER BY HISTID"));
        while (q.next())
            out << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString() + "|" +
                       q.value(3).toString();
        return out;
    };
    const QString event = "Wiederherstellung|aus mit-verlauf.bak|" + workstationName() + "|";
    d.t.prompter.answer(Answer::Yes);
    ASSERT_TRUE(restoreDatabase(d.ctx(), written, "test")) << d.t.prompter.texts().join('\n').toStdString();
    const std::vector<HistoryRow> back = HistoryStore(d.db()).of(HistoryStore::Subject::Patient, 4711);
    ASSERT_EQ(back.size(), saved.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].histId, saved[i].histId);
        EXPECT_EQ(back[i].benutzer, "anna@empfang");
        EXPECT_EQ(back[i].zeit, saved[i].zeit);
        EXPECT_EQ(back[i].feld, saved[i].feld);
        EXPECT_EQ(back[i].neu, saved[i].neu);
    }
    EXPECT_EQ(events(), QStringList{event});
    EXPECT_EQ(d.t.prompter.texts().last(), "Die Datensicherung wurde zurückgespielt.");

    d.ctx().closeDb();
    QStringList common = {"--home", d.ctx().home()};
    if (!d.tdb.url().isEmpty())
        common << "--database" << d.tdb.url();
    const test::CliRun r = test::runCli(common + QStringList{"--yes", "restore", written});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    openProgramDatabase(d.ctx(), false);
    EXPECT_EQ(HistoryStore(d.db()).of(HistoryStore::Subject::Patient, 4711).size(), saved.size());
    EXPECT_EQ(events(), QStringList{event});
}

// Every refusal leaves the database as it is and asks nothing: a damaged
// file, a file of another kind, an empty file, a folder, a backup of another
// schema version, a missing file; answering No changes nothing either. Each
// names the file.
TEST_P(BackupTest, RefusalsLeaveTheDatabaseUntouched)
{
    DbContext d(GetParam());
    const QString good = d.t.file("good.bak");
    const QString older = d.t.file("older.bak");
    setVersion(d.db(), 1037);
    writeBackup(programDbTarget(d.ctx()), older);
    setVersion(d.db(), kSchemaVersionWanted);
    writeBackup(programDbTarget(d.ctx()), good);
    const QByteArray goodBytes = readAll(good);
    ASSERT_GT(goodBytes.size(), 1000);

    const struct {
        const char* name;
        std::function<QString()> file;
        QString says;
        bool asked;
    } cases[] = {
        {"junk",
         [&] {
             writeAll(d.t.file("junk.bak"), QByteArray(8192, 'j'));
             return d.t.file("junk.bak");
         },
         "ist beschädigt oder keine OPX-Datensicherung", false},
        {"truncated",
         [&] {
             writeAll(d.t.file("cut.bak"), goodBytes.left(goodBytes.size() / 2));
             return d.t.file("cut.bak");
         },
         "ist beschädigt oder keine OPX-Datensicherung", false},
        {"empty",
         [&] {
             writeAll(d.t.file("empty.bak"), QByteArray());
             return d.t.file("empty.bak");
         },
         "ist leer und keine Datensicherung", false},
        {"folder",
         [&] {
             QDir().mkpath(d.t.file("ordner.bak"));
             return d.t.file("ordner.bak");
         },
         "ist keine Datei, sondern ein Ordner", false},
        {"other schema version", [&] { return older; },
         "hat die Datenbankversion 1037, dieses Programm braucht die Version 1039", false},
        {"missing", [&] { return d.t.file("gibtsnicht.bak"); }, "wurde nicht gefunden", false},
        {"answered No", [&] { return good; }, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setMarker(d.db(), "aktuell");
        d.t.prompter.shown.clear();
        d.t.prompter.answers.clear();
        if (c.asked)
            d.t.prompter.answer(Answer::No);
        const QString file = c.file();

        EXPECT_FALSE(restoreDatabase(d.ctx(), file, "test"));

        ASSERT_TRUE(d.ctx().hasDb());
        EXPECT_EQ(d.db().scalar(kMarker).toString(), "aktuell");
        EXPECT_EQ(d.db().scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 101").toInt(),
                  kSchemaVersionWanted);
        ASSERT_FALSE(d.t.prompter.shown.isEmpty());
        EXPECT_EQ(d.t.prompter.shown.first().question, c.asked);
        if (!c.asked) {
            // A plain warning, not the box of a program fault; the detail goes to the log.
            const auto& box = d.t.prompter.shown.first();
            EXPECT_EQ(box.icon, MsgIcon::Warning);
            EXPECT_EQ(box.title, "Datensicherung zurückspielen");
            EXPECT_TRUE(box.text.contains(c.says)) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(file))) << box.text.toStdString();
            EXPECT_FALSE(box.text.contains("Modul:")) << box.text.toStdString();
            EXPECT_EQ(d.t.prompter.shown.size(), 1);
            const QStringList logged = readLog(d.ctx().errlog().path());
            ASSERT_FALSE(logged.isEmpty());
            EXPECT_TRUE(logged.last().contains("/Modul=test/")) << logged.last().toStdString();
            EXPECT_TRUE(logged.last().contains(c.says)) << logged.last().toStdString();
        }
        EXPECT_FALSE(d.t.prompter.texts().contains("Die Datensicherung wurde zurückgespielt."));
    }
}

// Only a regular file is read: opx-cli refuses a FIFO (no writer ever comes)
// and a device (it never ends) at once, naming the file and what it is, and
// the database stays as it was. A restore that blocked would be killed after a
// while and one that copied without end stops at the file size limit, so
// either fails here instead of hanging or filling the disk.
TEST_P(BackupTest, TheCommandLineRefusesAFifoAndADevice)
{
    DbContext d(GetParam());
    setMarker(d.db(), "aktuell");
    const QString fifo = d.t.file("sicherung.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString tmp = d.t.file("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    QStringList common = {"--home", d.ctx().home()};
    if (!d.tdb.url().isEmpty())
        common << "--database" << d.tdb.url();
    const struct {
        QString file;
        QString says;
    } cases[] = {
        {fifo, "ist keine Datei, sondern eine benannte Pipe (FIFO)"},
        {"/dev/zero", "ist keine Datei, sondern ein Gerät"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Each file the run writes stays below 128 MiB.
        const test::CliRun r =
            runCliAfter({}, "ulimit -f 131072", tmp, common + QStringList{"--yes", "restore", c.file});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("'" + QDir::toNativeSeparators(c.file) + "' " + c.says)) << r.err.toStdString();
        EXPECT_EQ(d.db().scalar(kMarker).toString(), "aktuell");
    }
}

// pg_dump older than the server, or none installed: a German message saying
// what to install, and no file.
TEST(PgBackupTools, MissingOrTooOld)
{
    if (qEnvironmentVariableIsEmpty("OPX_TEST_PG"))
        GTEST_SKIP() << "no PostgreSQL server: OPX_TEST_PG is not set";
    DbContext d(Backend::PostgreSQL);
    const QString tools = d.t.file("bin");
    ASSERT_TRUE(QDir().mkpath(tools));
    const QByteArray path = qgetenv("PATH");
    const struct {
        const char* name;
        QByteArray script;  // empty: no pg_dump at all
        QString says;
    } cases[] = {
        {"too old", "#!/bin/sh\necho 'pg_dump (PostgreSQL) 9.6.24'\n",
         "Das Programm pg_dump (Version 9) ist älter als der Datenbankserver"},
        {"missing", "",
         "Das Programm pg_dump wurde nicht gefunden. Bitte installieren Sie das Paket "
         "postgresql-client."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tools + "/pg_dump");
        if (!c.script.isEmpty()) {
            writeAll(tools + "/pg_dump", c.script);
            QFile::setPermissions(tools + "/pg_dump", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", tools.toLocal8Bit());
        d.t.prompter.shown.clear();
        const QString written = backupDatabase(d.ctx(), d.t.file("x.pgdump"), "test");
        qputenv("PATH", path);
        EXPECT_TRUE(written.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(d.t.file("x.pgdump")));
        ASSERT_EQ(d.t.prompter.shown.size(), 1);
        EXPECT_TRUE(d.t.prompter.shown[0].text.contains(c.says)) << d.t.prompter.shown[0].text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

int countRows(const QString& path, const QString& table)
{
    std::unique_ptr<Database> db = Database::open(DbTarget::fromUrl("", path), false);
    return db->scalar("SELECT COUNT(*) FROM " + table).toInt();
}

// The online backup is one snapshot: rows of a transaction still open on
// another connection are not in it, nor does the backup wait for it; while a
// second connection keeps committing batches, the copy holds whole batches
// only and passes SQLite's own check.
TEST(SQLiteBackup, ConsistentWhileOthersWrite)
{
    DbContext d(Backend::SQLite);
    d.db().execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, BATCH INTEGER, FILL TEXT)");
    d.db().execute("INSERT INTO T (BATCH, FILL) VALUES (0, ?)", {QString(200, 'x')});
    const QString path = d.ctx().databasePath();

    // A write transaction left open on the program's own connection.
    d.db().begin();
    for (int i = 0; i < 500; ++i)
        d.db().execute("INSERT INTO T (BATCH, FILL) VALUES (-1, ?)", {QString(200, 'y')});
    const QString during = d.t.file("during.sqlite");
    writeBackup(programDbTarget(d.ctx()), during);
    d.db().rollback();
    EXPECT_EQ(countRows(during, "T"), 1);

    // A writer committing batches of 50 rows from a thread of its own.
    std::atomic<bool> stop = false;
    std::atomic<int> batches = 0;
    std::thread writer([&] {
        {
            QSqlDatabase w = QSqlDatabase::addDatabase("QSQLITE", "backup-writer");
            w.setDatabaseName(path);
            w.setConnectOptions("QSQLITE_BUSY_TIMEOUT=30000");
            if (!w.open())
                return;
            QSqlQuery q(w);
            q.prepare("INSERT INTO T (BATCH, FILL) VALUES (?, ?)");
            while (!stop) {
                w.transaction();
                for (int i = 0; i < 50; ++i) {
                    q.bindValue(0, batches + 1);
                    q.bindValue(1, QString(400, 'z'));
                    q.exec();
                }
                if (w.commit())
                    ++batches;
            }
        }
        QSqlDatabase::removeDatabase("backup-writer");
    });
    while (batches < 20)
        std::this_thread::yield();
    QStringList copies;
    for (int i = 0; i < 5; ++i) {
        copies << d.t.file(QString("copy%1.sqlite").arg(i));
        writeBackup(programDbTarget(d.ctx()), copies.last());
    }
    stop = true;
    writer.join();
    ASSERT_GE(batches, 20);

    for (const QString& copy : copies) {
        // The copy stands alone: no write-ahead log beside it, and its header
        // (bytes 18 and 19: 1 rollback journal, 2 WAL) does not ask for one.
        EXPECT_FALSE(QFileInfo::exists(copy + "-wal"));
        const QByteArray header = readAll(copy).left(20);
        ASSERT_EQ(header.size(), 20);
        EXPECT_EQ(header.at(18), 1);
        EXPECT_EQ(header.at(19), 1);
        std::unique_ptr<Database> db = Database::open(DbTarget::fromUrl("", copy), false);
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        const int rows = db->scalar("SELECT COUNT(*) FROM T").toInt();
        EXPECT_EQ((rows - 1) % 50, 0) << rows;
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T WHERE BATCH = -1").toInt(), 0);
        // Each batch in the copy is whole.
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM (SELECT BATCH FROM T WHERE BATCH > 0 GROUP BY BATCH "
                             "HAVING COUNT(*) <> 50)")
                      .toInt(),
                  0);
    }
}

// A temporary folder without room for the copy that is checked is named as
// such, not as the database's disk, and nothing is restored. The folder is a
// tiny tmpfs in a mount namespace of opx-cli's own; where the system lets no
// one make such a namespace, the test is skipped.
TEST(SQLiteBackup, AFullTemporaryFolderIsNamed)
{
    DbContext d(Backend::SQLite);
    const QString file = d.t.file("sicherung.sqlite");
    writeBackup(programDbTarget(d.ctx()), file);
    ASSERT_GT(QFileInfo(file).size(), 64 * 1024);
    setMarker(d.db(), "aktuell");
    const QString tmp = d.t.file("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));

    if (QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "no unshare";
    const test::CliRun r = runCliAfter({"unshare", "--user", "--map-root-user", "--mount"},
                                       "mount -t tmpfs -o size=16k opx-test \"$0\" || exit 77", tmp,
                                       {"--home", d.ctx().home(), "--yes", "restore", file});
    if (r.code == 77 || r.err.contains("unshare:"))
        GTEST_SKIP() << "no tmpfs in a namespace of its own: " << r.err.toStdString();
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Der temporäre Ordner '" + QDir::toNativeSeparators(tmp) + "' ist voll"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Datenträger der Datenbank")) << r.err.toStdString();
    EXPECT_EQ(d.db().scalar(kMarker).toString(), "aktuell");
}

// A restore into a program folder without a database makes it, private.
TEST(SQLiteBackup, RestoreIntoAnEmptyProgramFolder)
{
    DbContext d(Backend::SQLite);
    setMarker(d.db(), "gesichert");
    const QString file = d.t.file("sicherung.sqlite");
    writeBackup(programDbTarget(d.ctx()), file);

    test::TestContext fresh;
    const DbTarget target = programDbTarget(fresh.ctx);
    ASSERT_FALSE(QFileInfo::exists(target.sqlitePath));
    restoreBackup(target, file, kSchemaVersionWanted);
    EXPECT_EQ(QFile::permissions(target.sqlitePath) & 0x0077, 0);
    std::unique_ptr<Database> db = Database::open(target, false);
    EXPECT_EQ(db->scalar(kMarker).toString(), "gesichert");
}

}  // namespace
