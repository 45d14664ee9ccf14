/*
 * Checks the history and row versions against each backend from testBackends: every insert, update
 * and delete on a tracked table writes OPX_HIST rows naming the actor, table, key, field and old
 * and new value, and each update raises ROWVER. HistoryStore reads these rows per subject, and
 * saveIfUnchanged uses ROWVER to refuse a save over a newer version. A second process, run through
 * otherWorkstation, stands for another workstation with its own actor.
 */
#include "core/data/changes.h"
#include "core/common/error.h"
#include "core/data/keys.h"
#include "core/patients/patients.h"
#include "core/store/historystore.h"
#include "core/store/patientstore.h"
#include "core/store/versioned.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace opx;
using opx::test::DbContext;

namespace {

// A value-parameterised fixture, so each TEST_P runs once per backend given to
// INSTANTIATE_TEST_SUITE_P at the end.
class ChangesTest : public opx::test::BackendTest {};

// ROWVER of the patient row; 0 (from toInt) if the row is missing.
int rowVersion(Database& db, int pid)
{
    return db.scalar("SELECT ROWVER FROM OPX_PAT WHERE PID = ?", {pid}).toInt();
}

TEST_P(ChangesTest, EveryChangeIsRecordedWithWhoAndWhatAndRaisesTheRowVersion)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.setActor("anna@empfang");
    db.execute("INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, KASSID) VALUES (?, ?, ?, ?)", {4711, "Huber", "Eva", 1});
    // A fresh insert starts at version 0.
    EXPECT_EQ(rowVersion(db, 4711), 0);
    {
        // Inside this scope, history rows take "Synchronisation" as their action. PVNAME is set to
        // itself, so it writes no row: five rows are expected, not six.
        HistoryAction action(db, "Synchronisation");
        db.execute("UPDATE OPX_PAT SET PNNAME = ?, KASSID = ?, PVNAME = PVNAME WHERE PID = ?",
                   {"Hüber-Ö'Neil", 2, 4711});
    }
    // One statement raises the version by one, however many fields it changes.
    EXPECT_EQ(rowVersion(db, 4711), 1);
    // Outside the scope the action is empty again.
    db.execute("UPDATE OPX_PAT SET PTITEL = ? WHERE PID = ?", {"Mag.", 4711});
    EXPECT_EQ(rowVersion(db, 4711), 2);
    db.execute("DELETE FROM OPX_PAT WHERE PID = ?", {4711});

    const std::vector<HistoryRow> rows = HistoryStore(db).of(HistoryStore::Subject::Patient, 4711);
    struct Expected {
        const char* art;
        const char* aktion;
        const char* feld;
        QString alt, neu;
    };
    const Expected expected[] = {
        {"I", "", "", "", ""},
        {"U", "Synchronisation", "PNNAME", "Huber", "Hüber-Ö'Neil"},
        {"U", "Synchronisation", "KASSID", "1", "2"},
        {"U", "", "PTITEL", "", "Mag."},
        {"D", "", "", "", ""},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    // The order of fields within one statement is the table's; compare as a set there.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HistoryRow& r = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.benutzer, "anna@empfang");
        EXPECT_EQ(r.tabelle, "OPX_PAT");
        EXPECT_EQ(r.schluessel, 4711);
        EXPECT_TRUE(r.zeit.isValid());
        // Matched by kind and field because one statement's field rows follow the table's column
        // order.
        const auto match = std::find_if(std::begin(expected), std::end(expected),
                                        [&](const Expected& e) { return r.art == e.art && r.feld == e.feld; });
        ASSERT_NE(match, std::end(expected)) << r.art.toStdString() << " " << r.feld.toStdString();
        EXPECT_EQ(r.aktion, match->aktion);
        EXPECT_EQ(r.alt, match->alt);
        EXPECT_EQ(r.neu, match->neu);
    }
    EXPECT_EQ(rows.front().art, "I");
    EXPECT_EQ(rows.back().art, "D");
    EXPECT_EQ(HistoryStore::kindText(rows[1]), "geändert (Synchronisation)");

    // The newest entry for the key is the delete, even though the row is gone.
    const std::optional<HistoryRow> last = HistoryStore(db).lastChange("OPX_PAT", 4711);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->art, "D");
    const std::vector<ChangedRow> changed = HistoryStore(db).changedSince(0);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back().tabelle, "OPX_PAT");
    EXPECT_EQ(changed.back().schluessel, 4711);
    // Nothing lies after the newest history id.
    EXPECT_TRUE(HistoryStore(db).changedSince(HistoryStore(db).lastId()).empty());
}

TEST_P(ChangesTest, PositionsBelongToTheHistoryOfTheirClaim)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {2001, 7, 0});
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ, TARIFNETTO) VALUES (?, ?, ?, ?)",
               {5001, 2001, 1, 12.5});
    db.execute("UPDATE OPX_SCHEINPOS SET TARIFNETTO = ? WHERE SCHEINPOSID = ?", {13.75, 5001});
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ) VALUES (?, ?, ?)", {5002, 2002, 1});
    // Claim 2001's history has three rows: its own insert, the insert of position 5001 and the
    // TARIFNETTO change. Position 5002 belongs to claim 2002 and is left out.
    const std::vector<HistoryRow> rows = HistoryStore(db).of(HistoryStore::Subject::Claim, 2001);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].feld, "TARIFNETTO");
    // The values are stored as text and compared here as numbers.
    EXPECT_EQ(rows[2].alt.toDouble(), 12.5);
    EXPECT_EQ(rows[2].neu.toDouble(), 13.75);
    EXPECT_EQ(HistoryStore::kindText(rows[2]), "Position 5001 geändert");
}

TEST_P(ChangesTest, AChangeWhoseHistoryCannotBeWrittenIsRefused)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT) VALUES (?, ?, ?, ?)", {2001, 7, 0, "alt"});
    // The trigger syntax differs per backend; on both, each insert into OPX_HIST aborts.
    if (GetParam() == Backend::SQLite) {
        db.execute("CREATE TRIGGER OPX_HIST_FULL BEFORE INSERT ON OPX_HIST BEGIN SELECT RAISE(ABORT, 'voll'); END");
    } else {
        db.execute(
            "CREATE FUNCTION opx_hist_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "RAISE EXCEPTION 'voll'; END $$");
        db.execute(
            "CREATE TRIGGER opx_hist_full BEFORE INSERT ON OPX_HIST FOR EACH ROW EXECUTE FUNCTION opx_hist_full()");
    }
    // The failed history write must throw and undo the change itself, so TXT stays "alt" and the
    // row survives the delete.
    EXPECT_THROW(db.execute("UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"neu", 2001}), OpxError);
    EXPECT_EQ(db.scalar("SELECT TXT FROM OPX_SCHEIN WHERE SCHEINID = ?", {2001}).toString(), "alt");
    EXPECT_THROW(db.execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {2001}), OpxError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM OPX_SCHEIN").toInt(), 1);
}

// A sequence behind its table: the new patient never takes over a row in use.
TEST_P(ChangesTest, ADrawnKeyNeverNamesAnExistingRow)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.execute("INSERT INTO OPX_PAT (PID, PNNAME) VALUES (?, ?)", {1001, "Bestand"});
    db.execute("INSERT INTO OPX_PAT (PID, PNNAME) VALUES (?, ?)", {1003, "Bestand2"});
    // Rows 1001 and 1003 exist; the key drawn skips past both to 1004, leaves the gap at 1002, and
    // writes one log line naming PID and 1001, but shows no box.
    fncSeqSet(db, "PID", 1000);  // the next key drawn would be 1001
    const int pid = fncPatAdd(d.ctx());
    EXPECT_EQ(pid, 1004);
    EXPECT_EQ(db.scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = ?", {1001}).toString(), "Bestand");
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    QFile log(d.ctx().errlog().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(logged.contains("PID")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("1001")) << logged.toStdString();
    // In step again: no further line.
    EXPECT_EQ(fncPatAdd(d.ctx()), 1005);
    // A number in use handed to the store directly fails instead of taking the row over.
    EXPECT_THROW(PatientStore(db).insertEmpty(1001, QDate(2026, 12, 1)), OpxError);
}

// Another workstation: one statement through the program's own connection.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    // A separate process writes with the actor "berta@kassa"; arguments are home folder, database
    // URL, actor, statement, then the bound values.
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "berta@kassa", sql} + values);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_P(ChangesTest, ASaveWritesOnlyOntoTheVersionItLoaded)
{
    DbContext d(GetParam());
    Database& db = d.db();
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT, DIAG) VALUES (?, ?, ?, ?, ?)",
               {2001, 7, 0, "alt", "Myopie"});
    const int loaded = db.scalar("SELECT ROWVER FROM OPX_SCHEIN WHERE SCHEINID = 2001").toInt();

    // Nothing changed meanwhile: only the field given is written.
    VersionedSave saved = saveIfUnchanged(db, "OPX_SCHEIN", "SCHEINID", 2001, loaded, {{"TXT", "eigene Notiz"}});
    EXPECT_EQ(saved.outcome, SaveOutcome::Saved);
    EXPECT_EQ(saved.rowVersion, loaded + 1);

    // Another workstation bills the claim: the next save on the old version writes nothing.
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET KASSABRID = ? WHERE SCHEINID = ?", {"1000", "2001"});
    const VersionedSave stale =
        saveIfUnchanged(db, "OPX_SCHEIN", "SCHEINID", 2001, saved.rowVersion, {{"TXT", "zweite Notiz"}});
    // The other workstation raised ROWVER, so this save writes nothing; TXT keeps the first note
    // and KASSABRID keeps the other's value.
    EXPECT_EQ(stale.outcome, SaveOutcome::Changed);
    EXPECT_EQ(db.scalar("SELECT TXT FROM OPX_SCHEIN WHERE SCHEINID = 2001").toString(), "eigene Notiz");
    EXPECT_EQ(db.scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = 2001").toInt(), 1000);
    // The message names the last actor, read from the history.
    const QString changed = conflictMessage(db, "Der Schein", "OPX_SCHEIN", 2001, stale.outcome);
    EXPECT_TRUE(
        changed.startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von "
                           "berta@kassa am "))
        << changed.toStdString();

    otherWorkstation(d, "DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {"2001"});
    const VersionedSave gone = saveIfUnchanged(db, "OPX_SCHEIN", "SCHEINID", 2001, stale.rowVersion, {{"TXT", "x"}});
    // A vanished row gives Removed rather than Changed.
    EXPECT_EQ(gone.outcome, SaveOutcome::Removed);
    EXPECT_TRUE(conflictMessage(db, "Der Schein", "OPX_SCHEIN", 2001, gone.outcome)
                    .startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz entfernt (zuletzt von "
                                "berta@kassa"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM OPX_SCHEIN").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangesTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
