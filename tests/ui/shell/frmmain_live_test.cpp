/*
 * Checks that the claim list of the main window, the patient list and the fund list pick up rows
 * changed by another database connection within two seconds, while each window keeps its current
 * row. The change comes from otherWorkstation, which runs one statement through the separate
 * OPX_SQL_RUNNER program, so it reaches the database over a connection this process does not own.
 * The helpers listed, cell and names read the grid's model row by row, so they see what the user
 * sees. Each test runs once per backend from testBackends. The PostgreSQL case also ends the
 * watcher's session on the server and waits for the window to recover.
 */
#include "core/data/changewatch.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/patients/frmpatlist.h"
#include "ui/shell/frmmain.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

using namespace opx;

namespace {

// Fixture parameterised by backend; its body is empty because every test builds its own database
// through DbContext.
class LiveClaimList : public opx::test::BackendTest {};

// Another workstation: one statement in a process of its own.
void otherWorkstation(test::DbContext& d, const QString& sql, const QStringList& values)
{
    // The statement runs in a child process, so the window's change watcher sees a change made by
    // another session rather than by its own connection.
    QProcess p;
    // Arguments in order: home folder, database URL, a fixed login, the SQL text, then the bound
    // values as separate strings.
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "berta@kassa", sql} + values);
    // Waits up to 60 s. A child that hangs fails the test here instead of blocking it.
    ASSERT_TRUE(p.waitForFinished(60000));
    // A nonzero exit fails the test and prints the child's standard error.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Column 1 of the claim grid holds the claim id. The result lists the ids in display order, top to
// bottom.
QList<int> listed(QTableView* grid)
{
    QList<int> out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 1).data().toInt();
    return out;
}

// Finds the row by the claim id in column 1 and returns that row's text in the given column. If
// the claim is not listed it returns an empty string, so a QTRY comparison keeps polling instead
// of failing.
QString cell(QTableView* grid, int scheinId, int column)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 1).data().toInt() == scheinId)
            return grid->model()->index(r, column).data().toString();
    return {};
}

TEST_P(LiveClaimList, ShowsAnotherWorkstationsChangesWithinTwoSecondsKeepingTheCurrentRow)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    test::insertFund(db, 11, {{"KBEZ", "WGKK"}, {"FLGNR", 1}});
    test::insertPatient(db, 1, {{"PNNAME", "Zach"}});
    test::insertPatient(db, 2, {{"PNNAME", "Berger"}});
    test::insertClaim(db, 1001, 1, 11, {{"VDAT", QDate(2024, 11, 20)}, {"KASSKBEZ", "WGKK"}});
    test::insertClaim(db, 1002, 2, 11, {{"VDAT", QDate(2024, 12, 1)}, {"KASSKBEZ", "WGKK"}});
    test::insertClaim(db, 1003, 1, 11, {{"VDAT", QDate(2024, 12, 5)}, {"KASSKBEZ", "WGKK"}});
    // Sets parameters 276 and 277 to "X", as the other claim-list tests do before opening the
    // window.
    for (int n : {276, 277})
        db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"X", n});

    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    ASSERT_TRUE(grid);
    // Only unbilled claims are listed, ordered by VDAT: 20 Nov (1001), 1 Dec (1002), 5 Dec (1003).
    ASSERT_EQ(listed(grid), QList<int>({1001, 1002, 1003}));
    // Selects the middle claim, so the test can check later that the selection follows the claim
    // when its row index changes.
    grid->selectRow(1);
    ASSERT_EQ(w.currentScheinId(), 1002);
    // Counts model resets. Zero at the end shows the list was updated in place rather than reset,
    // which would lose the current row.
    int resets = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    // A patient renamed: that patient's claims show the new name.
    otherWorkstation(d, "UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Zacherl", "1"});
    // Polls until patient 1's claim 1003 shows the new name, or fails after 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(cell(grid, 1003, 2), QString("Zacherl"), 2000);
    // Claim 1001 also belongs to patient 1, so it must change in the same refresh.
    EXPECT_EQ(cell(grid, 1001, 2), "Zacherl");
    // Billed elsewhere: gone from the unbilled list; a new claim in its place.
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET KASSABRID = ? WHERE SCHEINID = ?", {"1000", "1001"});
    // Claim 1004 is dated 3 Dec, so it sorts between 1002 (1 Dec) and 1003 (5 Dec). Claim 1001 now
    // has KASSABRID 1000 and leaves the unbilled list.
    otherWorkstation(d,
                     "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, KASSKBEZ, VDAT, KASSABRID) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {"1004", "2", "11", "WGKK", "2024-12-03", "0"});
    // Expected order after both changes: 1002, 1004, 1003.
    QTRY_COMPARE_WITH_TIMEOUT(listed(grid), QList<int>({1002, 1004, 1003}), 2000);
    // Claim 1002 moved from row 1 to row 0 and is still the current claim.
    EXPECT_EQ(w.currentScheinId(), 1002);
    // Exactly one row is selected, so the update did not add a stale selection.
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(resets, 0);

    if (GetParam() == Backend::PostgreSQL) {
        // The watcher's session ended by the server: the status line says so,
        // and once it is back the list shows what happened meanwhile.
        ASSERT_TRUE(w.changeWatcher());
        // Ends every other server session on this database and counts them. A count of exactly 1
        // means the watcher's session was the only one besides the one running this query.
        const int ended = db.scalar(
                                "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                "WHERE datname = current_database() AND pid <> pg_backend_pid()")
                              .toInt();
        ASSERT_EQ(ended, 1);
        // The delete happens while the watcher is cut off. It can only show up if the window reads
        // the list again after reconnecting.
        db.execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {1003});
        // The INFO panel first shows the lost-connection text. Once the watcher is back, the panel
        // is emptied; each stage gets up to 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(w.panelText("INFO"), ChangeWatcher::lostText(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.panelText("INFO"), QString(), 5000);
        // Claim 1003 deleted during the outage is gone, and 1002 is still current.
        QTRY_COMPARE_WITH_TIMEOUT(listed(grid), QList<int>({1002, 1004}), 2000);
        EXPECT_EQ(w.currentScheinId(), 1002);
    }
    w.close();
}

// Column 1 of the patient grid holds the displayed name, surname then first name.
QList<QString> names(QTableView* grid)
{
    QList<QString> out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 1).data().toString();
    return out;
}

TEST_P(LiveClaimList, AnOpenPatientListFollowsAnotherWorkstation)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    test::insertPatient(db, 1, {{"PNNAME", "Berger"}, {"PVNAME", "Eva"}});
    test::insertPatient(db, 2, {{"PNNAME", "Huber"}, {"PVNAME", "Jan"}});
    test::insertPatient(db, 3, {{"PNNAME", "Zach"}, {"PVNAME", "Udo"}});
    test::insertPatient(db, 4, {{"PNNAME", "Meier"}, {"PVNAME", "Ida"}});

    ui::frmPatList w(d.ctx());
    w.load();
    w.show();
    auto* grid = w.findChild<QTableView*>("gdPat");
    auto* search = w.findChild<QLineEdit*>("txSuche");
    ASSERT_TRUE(grid && search);
    search->setText("er");  // Berger, Huber, Meier
    // Makes patient 2 the current patient; currentPid confirms it.
    w.fncReq(2);
    ASSERT_EQ(names(grid), QList<QString>({"Berger Eva", "Huber Jan", "Meier Ida"}));
    ASSERT_EQ(w.currentPid(), 2);

    // Renamed (moves behind Meier), added matching the search, and one that
    // no longer matches: the current patient stays current.
    otherWorkstation(d, "UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Öberer", "2"});
    // New patient 5 matches the search "er" and must appear without a new search.
    otherWorkstation(d, "INSERT INTO OPX_PAT (PID, PNNAME, PVNAME) VALUES (?, ?, ?)", {"5", "Ederer", "Max"});
    // Patient 4's new surname no longer contains "er", so it drops out of the filtered list.
    otherWorkstation(d, "UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Mai", "4"});
    // The renamed patient 2 now sorts last, and the list keeps the search filter.
    QTRY_COMPARE_WITH_TIMEOUT(names(grid), QList<QString>({"Berger Eva", "Ederer Max", "Öberer Jan"}), 2000);
    EXPECT_EQ(w.currentPid(), 2);
    // Removing the first listed row must not move the current patient away from PID 2.
    otherWorkstation(d, "DELETE FROM OPX_PAT WHERE PID = ?", {"1"});
    QTRY_COMPARE_WITH_TIMEOUT(names(grid), QList<QString>({"Ederer Max", "Öberer Jan"}), 2000);
    EXPECT_EQ(w.currentPid(), 2);
}

// Joins columns 1 and 2 of each fund row with "/" so one string compares both the short name and
// the description.
QList<QString> fundNames(ui::frmStKassList& w)
{
    QList<QString> out;
    for (int r = 0; r < w.rowCount(); ++r)
        out << w.cellText(r, 1) + "/" + w.cellText(r, 2);
    return out;
}

// Funds are ordered by FLGNR: 12 (1), 11 (2), 13 (3).
TEST_P(LiveClaimList, AnOpenFundListFollowsAnotherWorkstation)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    test::insertFund(db, 11, {{"KBEZ", "WGKK"}, {"BEZ", "Wien"}, {"FLGNR", 2}});
    test::insertFund(db, 12, {{"KBEZ", "BVA"}, {"BEZ", "Beamte"}, {"FLGNR", 1}});
    test::insertFund(db, 13, {{"KBEZ", "SVS"}, {"BEZ", "Selbständige"}, {"FLGNR", 3}});

    ui::frmStKassList w(d.ctx());
    // Positions the list on fund 11, which must stay current through the changes that follow.
    w.fncReq(11);
    ASSERT_EQ(fundNames(w), QList<QString>({"BVA/Beamte", "WGKK/Wien", "SVS/Selbständige"}));
    ASSERT_EQ(w.currentId(), 11);
    otherWorkstation(d, "UPDATE OPX_STKASS SET BEZ = ? WHERE KASSID = ?", {"Wiener GKK", "11"});
    // FLGNR 0 moves fund 13 to the front. Fund 12 is deleted and fund 11 is renamed, giving two
    // rows.
    otherWorkstation(d, "UPDATE OPX_STKASS SET FLGNR = ? WHERE KASSID = ?", {"0", "13"});
    otherWorkstation(d, "DELETE FROM OPX_STKASS WHERE KASSID = ?", {"12"});
    QTRY_COMPARE_WITH_TIMEOUT(fundNames(w), QList<QString>({"SVS/Selbständige", "WGKK/Wiener GKK"}), 2000);
    EXPECT_EQ(w.currentId(), 11);
}

// One instance per backend from testBackends; backendName makes the readable suffix of each test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, LiveClaimList, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
