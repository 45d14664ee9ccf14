/*
 * Tests the claim list: the statement built from a filter and a sort, the model that reads its
 * rows in batches and formats them, the delete that prompts first, and the in-place refresh with
 * keys that a change watcher reports. The fixture's fill gives the shared claims, and ids loads a
 * new model for each query. DbContext gives each test its own database, prompter and clock. Every
 * fixture test runs once per backend, and MonthRows needs no database.
 */
#include "core/claims/claimlist.h"
#include "core/data/changewatch.h"

#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QProcess>
#include <QThread>

#include <utility>

using namespace opx;
using opx::test::DbContext;

namespace {

class ClaimListTest : public opx::test::BackendTest {
protected:
    // Three patients and two funds; claims across three months, one billed,
    // one whose patient is gone.
    static void fill(Database& db)
    {
        test::insertFund(db, 11, {{"KBEZ", "WGKK"}, {"BEZ", "Wiener GKK"}, {"FLGNR", 2}});
        test::insertFund(db, 12, {{"KBEZ", "BVA"}, {"BEZ", "Beamte"}, {"FLGNR", 1}});
        test::insertPatient(db, 1, {{"PNNAME", "Zach"}, {"PVNAME", "Anna"}});
        test::insertPatient(db, 2, {{"PNNAME", "Berger"}, {"PVNAME", "Ulrich"}});
        test::insertPatient(db, 3, {{"PNNAME", "Öller"}, {"PVNAME", ""}});
        // The claims cover the list's edge cases: 1001 on the last day of March, 1003 billed
        // (KASSABRID 1000), 1004 for patient 99 who does not exist, on 29 February, and 1005 with
        // a time of day.
        test::insertClaim(db, 1001, 1, 11, {{"VDAT", QDate(2024, 3, 31)}, {"KASSKBEZ", "WGKK"}});
        test::insertClaim(db, 1002, 2, 12, {{"VDAT", QDate(2024, 4, 1)}, {"KASSKBEZ", "BVA"}});
        test::insertClaim(db, 1003, 1, 12, {{"VDAT", QDate(2024, 3, 1)}, {"KASSKBEZ", "BVA"}, {"KASSABRID", 1000}});
        test::insertClaim(db, 1004, 99, 11, {{"VDAT", QDate(2024, 2, 29)}, {"KASSKBEZ", "WGKK"}});
        test::insertClaim(db, 1005, 3, 11,
                          {{"VDAT", QDateTime(QDate(2024, 3, 15), QTime(10, 30))}, {"KASSKBEZ", "WGKK"}});
    }

    // ids never calls fetchMore, so it returns only the first batch; fill's five claims fit in it,
    // as FiltersAndSorting expects all five.
    static QList<int> ids(Database& db, const ClaimListFilter& f, ClaimListSort sort = ClaimListSort::Vdat)
    {
        ClaimListModel model;
        model.load(db, claimListStatement(db, f, sort));
        QList<int> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.scheinIdAt(r);
        return out;
    }
};

TEST_P(ClaimListTest, FiltersAndSorting)
{
    DbContext d(GetParam());
    fill(d.db());
    struct Case {
        const char* name;
        ClaimListFilter filter;
        ClaimListSort sort;
        QList<int> expected;
    };
    // The filter fields are month (yyyymm, 0 for all), fund, unbilled only and patient. For
    // example, "unbilled" drops 1003; patient 1 with month 202402 still gives the March claims
    // 1003 and 1001. Patient 2 with fund 11 gives nothing, because 1002 is fund 12. By name, the
    // missing patient's 1004 comes before Berger, Öller and Zach.
    const Case cases[] = {
        {"everything by date", {0, 0, false, 0}, ClaimListSort::Vdat, {1004, 1003, 1005, 1001, 1002}},
        {"unbilled", {0, 0, true, 0}, ClaimListSort::Vdat, {1004, 1005, 1001, 1002}},
        {"March, first and last day and a time", {202403, 0, false, 0}, ClaimListSort::Vdat, {1003, 1005, 1001}},
        {"February of a leap year", {202402, 0, false, 0}, ClaimListSort::Vdat, {1004}},
        {"fund", {0, 12, false, 0}, ClaimListSort::Vdat, {1003, 1002}},
        {"patient ignores the month", {202402, 0, false, 1}, ClaimListSort::Vdat, {1003, 1001}},
        {"patient keeps the fund", {0, 11, false, 2}, ClaimListSort::Vdat, {}},
        {"by name, missing patient first", {0, 0, false, 0}, ClaimListSort::Pname, {1004, 1002, 1005, 1001, 1003}},
        {"by fund then name", {0, 0, false, 0}, ClaimListSort::KasskbezPname, {1002, 1003, 1004, 1005, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(d.db(), c.filter, c.sort), c.expected);
    }
    // A column without an order of its own, here POSTEXT, falls back to the date order.
    EXPECT_EQ(claimListSortFor(ClaimListModel::PNAME), ClaimListSort::Pname);
    EXPECT_EQ(claimListSortFor(ClaimListModel::KASSKBEZ), ClaimListSort::KasskbezPname);
    EXPECT_EQ(claimListSortFor(ClaimListModel::POSTEXT), ClaimListSort::Vdat);
}

// Names and funds sort as the de_AT collation has them, the same on both
// backends: an umlaut with its base letter and case deciding only between
// otherwise equal texts (lower case first), never "Ö" or lower case after "Z".
TEST_P(ClaimListTest, NamesSortAsInAustria)
{
    DbContext d(GetParam());
    Database& db = d.db();
    // The names pair an umlaut with its base letter and an upper case with a lower case, so each
    // rule of the collation decides somewhere.
    const QStringList names = {"Zach", "öller", "Öller", "Oberhuber", "müller", "Muller", "Ärger", "Abel", "zorn"};
    const QStringList funds = {"svs", "ÖGK", "BVAEB"};
    test::insertFund(db, 11);
    for (int i = 0; i < names.size(); ++i) {
        test::insertPatient(db, i + 1, {{"PNNAME", names[i]}, {"PVNAME", ""}});
        // The claim ids fall as i rises, so an order by id would differ from the order of
        // insertion, and the funds cycle through the three codes.
        test::insertClaim(db, 2000 - i, i + 1, 11, {{"KASSKBEZ", funds[i % funds.size()]}});
    }
    const auto listed = [&](ClaimListSort sort, bool withFund) {
        ClaimListModel model;
        model.load(db, claimListStatement(db, {0, 0, false, 0}, sort));
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << (withFund ? model.index(r, ClaimListModel::KASSKBEZ).data().toString() + " " : QString()) +
                       model.index(r, ClaimListModel::PNAME).data().toString();
        return out;
    };
    // Muller comes before müller because u before ü decides ahead of case. öller comes before
    // Öller because, with the letters equal, lower case comes first.
    EXPECT_EQ(listed(ClaimListSort::Pname, false),
              (QStringList{"Abel", "Ärger", "Muller", "müller", "Oberhuber", "öller", "Öller", "Zach", "zorn"}));
    EXPECT_EQ(listed(ClaimListSort::KasskbezPname, true),
              (QStringList{"BVAEB Muller", "BVAEB Öller", "BVAEB zorn", "ÖGK Abel", "ÖGK müller", "ÖGK öller",
                           "svs Ärger", "svs Oberhuber", "svs Zach"}));

    // The fund filter of the list orders funds of the same rank by name.
    for (const auto& [id, name] : {std::pair{21, "Zahnärztekasse"}, std::pair{22, "Österreichische GK"},
                                   std::pair{23, "allgemeine Kasse"}, std::pair{24, "BVAEB"}})
        test::insertFund(db, id, {{"BEZ", QString::fromUtf8(name)}, {"FLGNR", 5}});
    QStringList fundOrder;
    for (const DropDownRow& row : fundFilterRows(d.ctx()))
        fundOrder << row.code;
    EXPECT_EQ(fundOrder, (QStringList{"0", "11", "23", "24", "22", "21"}));
}

TEST_P(ClaimListTest, RowsArriveInBatchesAndShowTheirFormats)
{
    DbContext d(GetParam());
    test::insertFund(d.db(), 11);
    d.db().begin();
    for (int i = 0; i < 600; ++i)
        test::insertClaim(d.db(), 2000 + i, 0, 11,
                          {{"VDAT", QDate(2024, 1, 1).addDays(i)}, {"SBBRUTTO", 1234.5}, {"KZSIGN", i % 2}});
    d.db().commit();
    ClaimListModel model;
    model.load(d.db(), claimListStatement(d.db(), {0, 0, true, 0}, ClaimListSort::Vdat));
    // load reads only kFirstBatch rows, and each fetchMore adds kBatch more.
    EXPECT_EQ(model.rowCount(), ClaimListModel::kFirstBatch);
    EXPECT_TRUE(model.canFetchMore());
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), ClaimListModel::kFirstBatch + ClaimListModel::kBatch);
    // rowOf reads further batches until it finds the key, so 2590 lands at row 590. The unknown
    // 4711 makes it read to the end and return -1, which leaves all 600 rows loaded.
    EXPECT_EQ(model.rowOf(2590), 590);
    EXPECT_EQ(model.rowOf(4711), -1);
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_FALSE(model.canFetchMore());

    // The date is shown as dd.MM.yy and the amount in the locale's currency form.
    EXPECT_EQ(model.index(0, ClaimListModel::VDAT).data().toString(), "01.01.24");
    EXPECT_EQ(model.index(0, ClaimListModel::SBBRUTTO).data().toString(), QLocale().toCurrencyString(1234.5));
    EXPECT_TRUE(model.index(0, ClaimListModel::SBBRUTTO).data().toString().contains("€"));
    EXPECT_EQ(model.index(1, ClaimListModel::KZSIGN).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.headerData(ClaimListModel::SCHEINID, Qt::Horizontal).toString(), "SNr");
    EXPECT_EQ(model.headerData(ClaimListModel::VDAT, Qt::Horizontal).toString(), "Verord.");
    EXPECT_EQ(model.headerData(ClaimListModel::KASSABRID, Qt::Horizontal).toString(), "AbrNr");
    // The columns without a caption keep it empty and are named for the tool tip and a screen reader.
    const struct {
        int column;
        const char *name, *description;
    } unnamed[] = {
        {ClaimListModel::KZSIGN, "Unterschrift", "Unterschrift des Patienten vorhanden"},
        {ClaimListModel::SBBRUTTO, "Selbstbehalt", "Selbstbehalt (Brutto)"},
        {ClaimListModel::KABRUTTO, "Kassenanteil", "Kassenanteil (Brutto)"},
    };
    for (const auto& c : unnamed) {
        EXPECT_EQ(model.headerData(c.column, Qt::Horizontal).toString(), "");
        EXPECT_EQ(model.headerData(c.column, Qt::Horizontal, Qt::AccessibleTextRole).toString(), c.name);
        EXPECT_EQ(model.headerData(c.column, Qt::Horizontal, Qt::ToolTipRole).toString(), c.description);
        EXPECT_EQ(model.headerData(c.column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(), c.description);
    }

    ClaimListModel checked;
    checked.load(d.db(), claimListStatement(d.db(), {0, 0, true, 0}, ClaimListSort::Vdat));
    // In Fatal mode the tester aborts on any breach of the item model contract, which this reload
    // must not cause. January 2024 holds one claim per day from 1 January, so the month filter
    // gives 31 rows.
    QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::Fatal);
    checked.load(d.db(), claimListStatement(d.db(), {202401, 0, true, 0}, ClaimListSort::Vdat));
    EXPECT_EQ(checked.rowCount(), 31);
}

TEST_P(ClaimListTest, DeleteRefusesBilledClaimsAndAsksFirst)
{
    DbContext d(GetParam());
    fill(d.db());
    test::insertClaimPosition(d.db(), 5001, 1001);
    test::insertClaimPosition(d.db(), 5002, 1001);
    test::insertClaimPosition(d.db(), 5003, 1002);
    auto& p = d.t.prompter;

    // A billed claim is refused with a notice, before any question is asked.
    EXPECT_FALSE(fncScheinDel(d.ctx(), 1003));
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0].title, "Hinsweis");
    EXPECT_EQ(p.shown[0].text, "Dieser Schein ist bereits abgerechnet. Eine Entfernung ist nicht möglich!");

    // The queued "No" answers the confirmation, so 1001 stays; the "Yes" then removes the claim
    // and its positions 5001 and 5002, while 1002's 5003 stays.
    p.answer(Answer::No);
    EXPECT_FALSE(fncScheinDel(d.ctx(), 1001));
    ASSERT_EQ(p.shown.size(), 2);
    EXPECT_EQ(p.shown[1].title, "Ihre Wahl ...");
    EXPECT_EQ(p.shown[1].text, "Soll dieser Schein tatsächlich entfernt werden?");
    EXPECT_TRUE(p.shown[1].question);

    p.answer(Answer::Yes);
    EXPECT_TRUE(fncScheinDel(d.ctx(), 1001));
    EXPECT_TRUE(d.db().scalar("SELECT SCHEINID FROM OPX_SCHEIN WHERE SCHEINID = 1001").isNull());
    EXPECT_EQ(d.db().scalar("SELECT count(*) FROM OPX_SCHEINPOS WHERE SCHEINID = 1001").toInt(), 0);
    EXPECT_EQ(d.db().scalar("SELECT count(*) FROM OPX_SCHEINPOS").toInt(), 1);

    // An unknown id returns false without a new prompt, and no queued answer is left unused.
    EXPECT_FALSE(fncScheinDel(d.ctx(), 4711));  // gone: nothing happens
    EXPECT_EQ(p.shown.size(), 3);
    EXPECT_EQ(p.unanswered, 0);
}

// Another workstation: one statement in a process of its own.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "berta@kassa", sql} + values);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// listed reports only the rows read so far and never fetches more.
QList<int> listed(ClaimListModel& model)
{
    QList<int> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.scheinIdAt(r);
    return out;
}

TEST_P(ClaimListTest, ChangesOfAnotherWorkstationReachTheirRowsInPlace)
{
    DbContext d(GetParam());
    Database& db = d.db();
    fill(db);
    ClaimListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The list shows unbilled claims by date, so row 2 is 1001, which the selection then marks.
    model.load(db, ClaimListFilter{0, 0, true, 0}, ClaimListSort::Vdat);
    ASSERT_EQ(listed(model), (QList<int>{1004, 1005, 1001, 1002}));
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(2, ClaimListModel::SCHEINID),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // resets counts model resets; refresh has to move, insert and drop rows without one.
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    ChangeWatcher watcher(db, d.ctx().errlog());
    std::vector<int> changed;
    QObject::connect(&watcher, &ChangeWatcher::rowsChanged, [&](const std::vector<ChangedRow>& rows) {
        for (const ChangedRow& r : rows)
            if (r.tabelle == "OPX_SCHEIN")
                changed.push_back(r.schluessel);
    });
    ASSERT_TRUE(watcher.start());
    // The four changes give a new amount for 1001, billing for 1002 (so it leaves the unbilled
    // list), a May date for 1004 (so it moves to the end) and a new claim 1006 on 20 March.
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET SBBRUTTO = ? WHERE SCHEINID = ?", {"12.5", "1001"});
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET KASSABRID = ? WHERE SCHEINID = ?", {"1001", "1002"});
    otherWorkstation(d, "UPDATE OPX_SCHEIN SET VDAT = ? WHERE SCHEINID = ?", {"2024-05-02", "1004"});
    otherWorkstation(d,
                     "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, KASSKBEZ, VDAT, KASSABRID) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {"1006", "2", "11", "WGKK", "2024-03-20", "0"});
    // Events are processed for up to two seconds until the watcher has reported all four rows.
    QDeadlineTimer deadline(2000);
    while (changed.size() < 4 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_EQ(changed.size(), 4u) << "the watcher missed a change";

    model.refresh(db, changed);
    // 1002 is gone, 1006 sits between 15 and 31 March, and 1004 is now last.
    EXPECT_EQ(listed(model), (QList<int>{1005, 1006, 1001, 1004}));
    EXPECT_EQ(resets, 0);
    // The selected claim is still selected and current, with its new amount.
    ASSERT_TRUE(selection.currentIndex().isValid());
    EXPECT_EQ(model.scheinIdAt(selection.currentIndex().row()), 1001);
    EXPECT_TRUE(selection.isRowSelected(selection.currentIndex().row()));
    EXPECT_EQ(selection.selectedRows().size(), 1);
    EXPECT_TRUE(
        model.index(selection.currentIndex().row(), ClaimListModel::SBBRUTTO).data().toString().contains("12,50"));
    // A moved row keeps its selection too.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // This write is made in-process and its key is passed to refresh directly; the June date moves
    // 1005 from the front to the end.
    db.execute("UPDATE OPX_SCHEIN SET VDAT = ? WHERE SCHEINID = ?", {QDate(2024, 6, 1), 1005});
    model.refresh(db, {1005});
    EXPECT_EQ(listed(model), (QList<int>{1006, 1001, 1004, 1005}));
    EXPECT_EQ(model.scheinIdAt(selection.currentIndex().row()), 1005);
    EXPECT_EQ(resets, 0);
}

// A long list is read in parts; changes on both sides of the rows read so far
// leave it, read to its end, as a fresh load reads it.
TEST_P(ClaimListTest, AListReadInPartsStaysWholeThroughRefreshes)
{
    DbContext d(GetParam());
    Database& db = d.db();
    const QStringList names = {"Öller", "Oberer", "Zach", "Äpfel", "Adler", "Ulm", "Berger"};
    for (int i = 0; i < 7; ++i)
        test::insertPatient(db, i + 1, {{"PNNAME", names[i]}, {"PVNAME", "Eva"}});
    // Every 41st claim has no date and every 13th has no fund code. i*7%90 repeats dates, so ties
    // and nulls are part of each order.
    for (int i = 0; i < 300; ++i)
        test::insertClaim(db, 2000 + i, i % 7 + 1, 11,
                          {{"VDAT", i % 41 == 0 ? QVariant() : QVariant(QDate(2024, 1, 1).addDays(i * 7 % 90))},
                           {"KASSKBEZ", i % 13 == 0 ? QVariant() : QVariant(i % 2 ? "WGKK" : "BVA")}});
    for (const ClaimListSort sort : {ClaimListSort::Vdat, ClaimListSort::Pname, ClaimListSort::KasskbezPname}) {
        SCOPED_TRACE(static_cast<int>(sort));
        ClaimListModel model;
        const ClaimListFilter filter{0, 0, true, 0};
        model.load(db, filter, sort);
        ASSERT_EQ(model.rowCount(), ClaimListModel::kFirstBatch);
        // These keys lie within the first batch; beyond is the last row read after fetchMore,
        // while the cursor stays open behind it.
        const int first = model.scheinIdAt(0), early = model.scheinIdAt(10), last = model.scheinIdAt(39);
        model.fetchMore();  // a cursor open behind the rows read
        const int beyond = model.scheinIdAt(model.rowCount() - 1);
        // The keys name every changed row, read or not, and the two claims still to be inserted.
        std::vector<int> keys = {first, early, last, beyond, 2290, 2291, 2292, 3001, 3002};
        // To the end and to the front, billed, removed, added at both ends.
        db.execute("UPDATE OPX_SCHEIN SET VDAT = ?, KASSKBEZ = ? WHERE SCHEINID = ?",
                   {QDate(2030, 1, 1), "ZZZ", first});
        db.execute("UPDATE OPX_SCHEIN SET KASSABRID = 1000 WHERE SCHEINID = ?", {early});
        db.execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {last});
        db.execute("UPDATE OPX_SCHEIN SET VDAT = ?, KASSKBEZ = ? WHERE SCHEINID IN (?, ?)",
                   {QDate(2023, 1, 1), "AAA", beyond, 2290});
        db.execute("UPDATE OPX_SCHEIN SET PID = 4 WHERE SCHEINID = ?", {2291});
        db.execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?", {2292});
        test::insertClaim(db, 3001, 5, 11, {{"VDAT", QDate(2022, 1, 1)}, {"KASSKBEZ", "A"}});
        test::insertClaim(db, 3002, 3, 11, {{"VDAT", QDate(2031, 1, 1)}, {"KASSKBEZ", "ZZZZ"}});
        model.refresh(db, keys);
        // Patient 4 ("Äpfel") renamed: its listed claims are named by the list.
        db.execute("UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Zwerger", 4});
        // claimsOfPatients gives the listed claims of patient 4, whose displayed name has to
        // change after the rename.
        model.refresh(db, model.claimsOfPatients({4}));
        // Both models are read to the end, so the refreshed list must match a fresh load in both
        // order and names.
        while (model.canFetchMore())
            model.fetchMore();
        ClaimListModel fresh;
        fresh.load(db, filter, sort);
        while (fresh.canFetchMore())
            fresh.fetchMore();
        EXPECT_EQ(listed(model), listed(fresh));
        for (int r = 0; r < model.rowCount(); ++r)
            ASSERT_EQ(model.index(r, ClaimListModel::PNAME).data(), fresh.index(r, ClaimListModel::PNAME).data()) << r;
        // Put back for the next order.
        db.execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID IN (3001, 3002)");
        db.execute("UPDATE OPX_PAT SET PNNAME = ? WHERE PID = ?", {"Äpfel", 4});
        db.execute("UPDATE OPX_SCHEIN SET KASSABRID = 0 WHERE SCHEINID = ?", {early});
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimListTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

TEST(ClaimListFilters, MonthRows)
{
    // From 5 December 2024 the rows run from "<Alle>" with code 0, then four months back through
    // one month ahead, with Austrian month names such as "Jänner".
    const auto rows = monthFilterRows(QDate(2024, 12, 5));
    const std::vector<DropDownRow> expected = {
        {"0", "<Alle>"},
        {"202408", "August 2024"},
        {"202409", "September 2024"},
        {"202410", "Oktober 2024"},
        {"202411", "November 2024"},
        {"202412", "Dezember 2024"},
        {"202501", "Jänner 2025"},
    };
    EXPECT_EQ(rows, expected);
}

}  // namespace
