#include "core/claims/claimlist.h"

#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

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
        test::insertClaim(db, 1001, 1, 11, {{"VDAT", QDate(2024, 3, 31)}, {"KASSKBEZ", "WGKK"}});
        test::insertClaim(db, 1002, 2, 12, {{"VDAT", QDate(2024, 4, 1)}, {"KASSKBEZ", "BVA"}});
        test::insertClaim(db, 1003, 1, 12, {{"VDAT", QDate(2024, 3, 1)}, {"KASSKBEZ", "BVA"}, {"KASSABRID", 1000}});
        test::insertClaim(db, 1004, 99, 11, {{"VDAT", QDate(2024, 2, 29)}, {"KASSKBEZ", "WGKK"}});
        test::insertClaim(db, 1005, 3, 11,
                          {{"VDAT", QDateTime(QDate(2024, 3, 15), QTime(10, 30))}, {"KASSKBEZ", "WGKK"}});
    }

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
    const QStringList names = {"Zach", "öller", "Öller", "Oberhuber", "müller", "Muller", "Ärger", "Abel", "zorn"};
    const QStringList funds = {"svs", "ÖGK", "BVAEB"};
    test::insertFund(db, 11);
    for (int i = 0; i < names.size(); ++i) {
        test::insertPatient(db, i + 1, {{"PNNAME", names[i]}, {"PVNAME", ""}});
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
    EXPECT_EQ(model.rowCount(), ClaimListModel::kFirstBatch);
    EXPECT_TRUE(model.canFetchMore());
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), ClaimListModel::kFirstBatch + ClaimListModel::kBatch);
    EXPECT_EQ(model.rowOf(2590), 590);
    EXPECT_EQ(model.rowOf(4711), -1);
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_FALSE(model.canFetchMore());

    EXPECT_EQ(model.index(0, ClaimListModel::VDAT).data().toString(), "01.01.24");
    EXPECT_EQ(model.index(0, ClaimListModel::SBBRUTTO).data().toString(), QLocale().toCurrencyString(1234.5));
    EXPECT_TRUE(model.index(0, ClaimListModel::SBBRUTTO).data().toString().contains("€"));
    EXPECT_EQ(model.index(1, ClaimListModel::KZSIGN).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.headerData(ClaimListModel::SCHEINID, Qt::Horizontal).toString(), "SNr");
    EXPECT_EQ(model.headerData(ClaimListModel::VDAT, Qt::Horizontal).toString(), "Verord.");
    EXPECT_EQ(model.headerData(ClaimListModel::KASSABRID, Qt::Horizontal).toString(), "AbrNr");

    ClaimListModel checked;
    checked.load(d.db(), claimListStatement(d.db(), {0, 0, true, 0}, ClaimListSort::Vdat));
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

    EXPECT_FALSE(fncScheinDel(d.ctx(), 1003));
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0].title, "Hinsweis");
    EXPECT_EQ(p.shown[0].text, "Dieser Schein ist bereits abgerechnet. Eine Entfernung ist nicht möglich!");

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

    EXPECT_FALSE(fncScheinDel(d.ctx(), 4711));  // gone: nothing happens
    EXPECT_EQ(p.shown.size(), 3);
    EXPECT_EQ(p.unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimListTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

TEST(ClaimListFilters, MonthRows)
{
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
