#include "core/data/changewatch.h"
#include "core/common/codepage.h"
#include "core/data/changes.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

using namespace opx;
using opx::test::DbContext;

namespace {

class ChangeWatcherTest : public opx::test::BackendTest {};

// The promise of the watcher: another workstation's change is seen within 2 s.
constexpr int kDeadlineMs = 2000;

bool waitFor(const std::function<bool()>& done, int ms = kDeadlineMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Another workstation: one statement through the program's own connection in
// a process of its own; returns once it has committed.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "berta@kassa", sql} + values);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

struct Seen {
    std::vector<ChangedRow> rows;
    int lost = 0;
    int restored = 0;

    explicit Seen(ChangeWatcher& w)
    {
        QObject::connect(&w, &ChangeWatcher::rowsChanged,
                         [this](const std::vector<ChangedRow>& r) { rows.insert(rows.end(), r.begin(), r.end()); });
        QObject::connect(&w, &ChangeWatcher::connectionLost, [this] { ++lost; });
        QObject::connect(&w, &ChangeWatcher::connectionRestored, [this] { ++restored; });
    }
    bool has(const char* table, int key, int owner = -1) const
    {
        return std::any_of(rows.begin(), rows.end(), [&](const ChangedRow& r) {
            return r.tabelle == QLatin1String(table) && r.schluessel == key && (owner < 0 || r.bezug == owner);
        });
    }
};

QString logText(DbContext& d)
{
    QFile log(d.ctx().errlog().path());
    return log.open(QIODevice::ReadOnly) ? fromCp1252(log.readAll()) : QString();  // the log is Windows-1252
}

TEST_P(ChangeWatcherTest, ChangesOfAnotherProcessAreReportedWithinTwoSeconds)
{
    DbContext d(GetParam());
    d.db().execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT) VALUES (?, ?, ?, ?)", {2001, 7, 0, "alt"});
    d.db().execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT) VALUES (?, ?, ?, ?)", {2002, 8, 0, "alt"});
    ChangeWatcher watcher(d.db(), d.ctx().errlog());
    Seen seen(watcher);
    ASSERT_TRUE(watcher.start());

    // What happened before the start is not news.
    QCoreApplication::processEvents();
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"neu", "2001"});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_SCHEIN", 2001, 7); }));
    EXPECT_FALSE(seen.has("OPX_SCHEIN", 2002));

    // A position names its claim; a removed row is reported as well.
    seen.rows.clear();
    otherWorkstation(d, "INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ) VALUES (?, ?, ?)",
                     {"5001", "2002", "1"});
    otherWorkstation(d, "DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {"2001"});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_SCHEINPOS", 5001, 2002) && seen.has("OPX_SCHEIN", 2001); }));

    // A patient's change, made while nobody looked for a while, comes once.
    seen.rows.clear();
    otherWorkstation(d, "INSERT INTO OPX_PAT (PID, PNNAME) VALUES (?, ?)", {"7", "Huber"});
    otherWorkstation(d, "UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Hüber", "7"});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_PAT", 7); }));
    EXPECT_EQ(std::count_if(seen.rows.begin(), seen.rows.end(),
                            [](const ChangedRow& r) { return r.tabelle == QLatin1String("OPX_PAT"); }),
              1);
    EXPECT_EQ(seen.lost, 0);
}

TEST_P(ChangeWatcherTest, AnOpenCursorOfTheProgramDoesNotHoldTheNewsBack)
{
    // A long list read in batches keeps its statement open (on SQLite a
    // snapshot of the connection).
    DbContext d(GetParam());
    Database& db = d.db();
    db.execute(
        "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) "
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) SELECT x, 1, 0 FROM n");
    QSqlQuery cursor = db.exec("SELECT SCHEINID FROM OPX_SCHEIN ORDER BY SCHEINID");
    ASSERT_TRUE(cursor.next());
    ChangeWatcher watcher(db, d.ctx().errlog());
    Seen seen(watcher);
    ASSERT_TRUE(watcher.start());
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"neu", "250"});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_SCHEIN", 250); }));
    EXPECT_TRUE(cursor.next());
}

TEST_P(ChangeWatcherTest, AnUnreadableNotificationIsLoggedAndPassedOver)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "notifications are PostgreSQL's";
    DbContext d(GetParam());
    ChangeWatcher watcher(d.db(), d.ctx().errlog());
    Seen seen(watcher);
    ASSERT_TRUE(watcher.start());
    for (const char* payload : {"kaputt", "opx_fremd:1", "opx_schein:", "opx_schein:x1", ""})
        d.db().scalar("SELECT pg_notify(?, ?)", {QString::fromLatin1(kChangeChannel), QString::fromLatin1(payload)});
    d.db().scalar("SELECT pg_notify(?, ?)", {QString::fromLatin1(kChangeChannel), QStringLiteral("opx_schein:42")});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_SCHEIN", 42, 0); }));
    EXPECT_EQ(seen.rows.size(), 1u);
    const QString log = logText(d);
    EXPECT_TRUE(log.contains("Unlesbare Änderungsmeldung 'kaputt'")) << log.toStdString();
    EXPECT_TRUE(log.contains("'opx_schein:x1'"));
    EXPECT_EQ(seen.lost, 0);
}

TEST_P(ChangeWatcherTest, ALostConnectionIsSaidAndTheWatcherComesBack)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "a server connection";
    DbContext d(GetParam());
    ChangeWatcher watcher(d.db(), d.ctx().errlog());
    Seen seen(watcher);
    ASSERT_TRUE(watcher.start());
    // The watcher's own session is the only other one on this database.
    const int ended = d.db()
                          .scalar(
                              "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                              "WHERE datname = current_database() AND pid <> pg_backend_pid()")
                          .toInt();
    ASSERT_EQ(ended, 1);
    // A change made while the watcher is cut off is never announced to it.
    d.db().execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {3001, 1, 0});
    EXPECT_TRUE(waitFor([&] { return seen.lost == 1; }, 10000));
    EXPECT_TRUE(waitFor([&] { return seen.restored == 1; }, 10000));
    EXPECT_TRUE(watcher.isConnected());
    EXPECT_TRUE(logText(d).contains("ChangeWatcher"));

    otherWorkstation(d, "UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"neu", "3001"});
    EXPECT_TRUE(waitFor([&] { return seen.has("OPX_SCHEIN", 3001, 1); }));
    EXPECT_EQ(seen.lost, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeWatcherTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
