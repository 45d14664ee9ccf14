#include "core/data/dberrors.h"

#include "core/common/error.h"
#include "core/data/database.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace opx;

namespace {

const QString kBusy =
    "Die Datenbank wird gerade von einem anderen Arbeitsplatz verwendet. Bitte versuchen Sie es "
    "in einigen Sekunden erneut.";

// Texts and codes as the drivers and tools give them.
TEST(DbErrors, KnownFailuresByCodeAndText)
{
    const struct {
        QString code;
        QString text;
        DbFailure kind;
    } cases[] = {
        {"5", "database is locked Unable to fetch row", DbFailure::Busy},
        {"6", "database table is locked", DbFailure::Busy},
        {"517", "", DbFailure::Busy},  // SQLITE_BUSY_SNAPSHOT, an extended code
        {"8", "attempt to write a readonly database Unable to fetch row", DbFailure::ReadOnly},
        {"13", "database or disk is full", DbFailure::DiskFull},
        {"14", "unable to open database file Error opening database", DbFailure::CannotOpen},
        {"26", "file is not a database", DbFailure::Damaged},
        {"", "database is locked", DbFailure::Busy},
        {"", "attempt to write a readonly database", DbFailure::ReadOnly},
        {"", "pg_dump: error: could not write to output file: No space left on device", DbFailure::DiskFull},
        {"08006", "server closed the connection unexpectedly", DbFailure::ConnectionLost},
        {"57P01", "FATAL: terminating connection due to administrator command", DbFailure::ConnectionLost},
        {"", "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally",
         DbFailure::ConnectionLost},
        {"", "connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: No such file or directory",
         DbFailure::ConnectionLost},
        {"28P01", "FATAL: password authentication failed for user \"praxis\"", DbFailure::Authentication},
        {"", "connection to server at \"db\" (10.0.0.2), port 5432 failed: FATAL: password authentication failed",
         DbFailure::Authentication},
        {"", "fe_sendauth: no password supplied", DbFailure::Authentication},
        {"53100", "could not extend file", DbFailure::DiskFull},
        {"40P01", "deadlock detected", DbFailure::Busy},
        {"25006", "cannot execute INSERT in a read-only transaction", DbFailure::ReadOnly},
        // Not the practice's to act on: the original text stays.
        {"1", "no such table: GIBTSNICHT Unable to execute statement", DbFailure::Other},
        {"42P01", "relation \"gibtsnicht\" does not exist", DbFailure::Other},
        {"23505", "duplicate key value violates unique constraint", DbFailure::Other},
        {"19", "UNIQUE constraint failed: T.ID", DbFailure::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " " + c.text.toStdString());
        EXPECT_EQ(classifyDbError(c.code, c.text), c.kind);
        EXPECT_EQ(germanDbMessage(c.kind).isEmpty(), c.kind == DbFailure::Other);
    }
}

// The conditions themselves, provoked on SQLite: a second connection holding
// the write lock, and a connection that may only read.
TEST(DbErrors, RealSqliteConditions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.db");
    {
        std::unique_ptr<Database> db = Database::open(DbTarget::fromUrl("", path), true);
        db->execute("CREATE TABLE T (ID INTEGER)");
    }
    const auto connect = [&](const QString& name, const QString& options) {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", name);
        c.setDatabaseName(path);
        c.setConnectOptions(options);
        EXPECT_TRUE(c.open());
        return c;
    };
    {
        QSqlDatabase holder = connect("holder", "");
        QSqlDatabase other = connect("other", "QSQLITE_BUSY_TIMEOUT=50");
        QSqlQuery(holder).exec("BEGIN EXCLUSIVE");
        QSqlQuery insert(other);
        ASSERT_FALSE(insert.exec("INSERT INTO T VALUES (1)"));
        EXPECT_EQ(classifyDbError(insert.lastError()), DbFailure::Busy) << insert.lastError().text().toStdString();
        EXPECT_EQ(germanDbMessage(insert.lastError()), kBusy);
        QSqlQuery(holder).exec("ROLLBACK");

        // Opened read-only: chmod would not stop a test running as root.
        QSqlDatabase reader = connect("reader", "QSQLITE_OPEN_READONLY");
        QSqlQuery write(reader);
        ASSERT_FALSE(write.exec("INSERT INTO T VALUES (1)"));
        EXPECT_EQ(classifyDbError(write.lastError()), DbFailure::ReadOnly) << write.lastError().text().toStdString();
    }
    for (const char* name : {"holder", "other", "reader"})
        QSqlDatabase::removeDatabase(name);
}

// A failing statement of the program: the box says it in German, the error
// log keeps the driver's text and the statement.
TEST(DbErrors, BoxInGermanOriginalInTheLog)
{
    test::TestContext t;
    std::unique_ptr<Database> db = Database::open(DbTarget::fromUrl("", t.file("t.db")), true);
    db->execute("CREATE TABLE T (ID INTEGER)");
    db->execute("PRAGMA query_only = 1");
    try {
        db->execute("INSERT INTO T VALUES (1)");
        FAIL();
    } catch (const OpxError& e) {
        t.ctx.errlog().report("Test/Insert", e);
    }
    ASSERT_EQ(t.prompter.shown.size(), 1);
    const QString box = t.prompter.shown[0].text;
    EXPECT_TRUE(box.contains("3000/Datenbankfehler: Die Datenbank kann nur gelesen, aber nicht geändert werden."))
        << box.toStdString();
    EXPECT_FALSE(box.contains("readonly")) << box.toStdString();
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(line.contains("/Modul=Test/Insert/")) << line.toStdString();
    EXPECT_TRUE(line.contains("attempt to write a readonly database")) << line.toStdString();
    EXPECT_TRUE(line.contains("(SQL: INSERT INTO T VALUES (1))")) << line.toStdString();
}

}  // namespace
