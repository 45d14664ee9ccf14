/*
 * Checks the billing selection for a period. This covers which claims are ready per fund and
 * group, which claims wait and every reason why, the last day of a period, and the command-line
 * "ready" listing. readyClaim stores a claim that meets every readiness condition for January
 * 2019. Each case then overrides one column to break exactly one condition. fncYMDbyABZR turns
 * period and two-digit year into the period's last day, which readyFunds, readyClaims and
 * waitingClaims take as their cut-off. The waiting claims feed waitingReasons per claim, and
 * waitingByFund with waitingSummary per fund.
 */
#include "core/billing/selection.h"

#include "clirun.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace opx;
using opx::test::DbContext;

namespace {

// Parameterised by backend so that every query runs on each database.
class SelectionTest : public opx::test::BackendTest {};

// A claim ready for billing in January 2019 unless the overrides say otherwise.
void readyClaim(Database& db, int scheinId, int kassId, const QVariantMap& extra = {})
{
    // The defaults are: approved 3 Jan, handed over 10 Jan, signed, billing date 10 Jan 2019, and
    // short name "K" plus the fund id. Entries in extra replace these defaults, which every
    // override below relies on.
    test::insertClaim(db, scheinId, 1, kassId,
                      test::merged({{"KASSKBEZ", QStringLiteral("K%1").arg(kassId)},
                                    {"DATBEW", QDate(2019, 1, 3)},
                                    {"DATEMP", QDate(2019, 1, 10)},
                                    {"KZSIGN", 1},
                                    {"DATABR", QDate(2019, 1, 10)}},
                                   extra));
}

TEST_P(SelectionTest, ReadyClaimsUpToThePeriodEnd)
{
    DbContext d(GetParam());
    Database& db = d.db();
    readyClaim(db, 1001, 11);
    // A billing date on the period's last day at 16:00 still counts, so the cut-off covers the
    // whole last day.
    readyClaim(db, 1002, 11, {{"DATABR", QDateTime(QDate(2019, 1, 31), QTime(16, 0))}});  // last day, with a time
    // No lower bound: an open claim from an earlier period is still picked up.
    readyClaim(db, 1003, 11, {{"DATABR", QDate(2018, 11, 30)}});                          // older period, still open
    // A different GRP value yields its own entry for the same fund rather than raising fund 11's
    // count.
    readyClaim(db, 1004, 11, {{"GRP", 1}});
    readyClaim(db, 1005, 12);
    // Not ready: next period, billed, no approval, no handover, through the patient, unsigned, no billing date.
    readyClaim(db, 2001, 11, {{"DATABR", QDate(2019, 2, 1)}});
    readyClaim(db, 2002, 11, {{"KASSABRID", 1000}});
    readyClaim(db, 2003, 11, {{"DATBEW", QVariant(QMetaType::fromType<QDate>())}});
    readyClaim(db, 2004, 11, {{"DATEMP", QVariant(QMetaType::fromType<QDate>())}});
    readyClaim(db, 2005, 11, {{"KZVERRPAT", 1}});
    readyClaim(db, 2006, 11, {{"KZSIGN", 0}});
    readyClaim(db, 2007, 11, {{"DATABR", QVariant(QMetaType::fromType<QDate>())}});

    const auto end = fncYMDbyABZR(d.ctx(), 1, 19);
    ASSERT_EQ(end, QDate(2019, 1, 31));
    const auto funds = readyFunds(d.ctx(), *end);
    // The entries come sorted by fund, then group: (11,0) with 1001–1003, (11,1) with 1004, and
    // (12,0) with 1005.
    ASSERT_EQ(funds.size(), 3u);
    EXPECT_EQ(funds[0].kassId, 11);
    EXPECT_EQ(funds[0].grp, 0);
    EXPECT_EQ(funds[0].kassKBez, "K11");
    EXPECT_EQ(funds[0].count, 3);
    EXPECT_EQ(funds[1].grp, 1);
    EXPECT_EQ(funds[2].kassId, 12);
    // Claim ids come back in ascending order; 1004 is missing because it belongs to group 1.
    EXPECT_EQ(readyClaims(d.ctx(), *end, 11, 0), (std::vector<int>{1001, 1002, 1003}));
    EXPECT_TRUE(readyClaims(d.ctx(), *end, 13, 0).empty());
}

// The claims the selection of January 2019 leaves out, each with every
// reason; billed claims, claims settled through the patient and claims
// prescribed after the period do not wait for it.
TEST_P(SelectionTest, WaitingClaimsSayWhyTheyAreLeftOut)
{
    DbContext d(GetParam());
    Database& db = d.db();
    // The clock is set after the period, on 10 Feb 2019.
    d.t.clock.set(QDateTime(QDate(2019, 2, 10), QTime(9, 0)));
    const QVariant noDate(QMetaType::fromType<QDate>());
    const QVariantMap address{{"PSTRASSE", "Gasse 1"}, {"PPLZ", "1010"}, {"PORT", "Wien"}};
    test::insertPatient(db, 1, address);
    // Patient 2 has an empty first name, which shows up as the error in claim 1010's reasons.
    test::insertPatient(db, 2, test::merged(address, {{"PVNAME", ""}}));
    struct Case {
        int scheinId;
        int kassId;
        QVariantMap extra;
        const char* reasons;  // nullptr: not waiting
    };
    const Case cases[] = {
        {1001, 11, {}, nullptr},
        {1002, 11, {{"DATBEW", noDate}, {"DATABR", noDate}}, "„bewilligt am“ fehlt"},
        {1003, 11, {{"DATEMP", noDate}, {"DATABR", noDate}}, "„Übergabe am“ fehlt"},
        {1004, 11, {{"KZSIGN", 0}}, "Unterschrift fehlt"},
        {1005, 11, {{"KASSABRID", 1000}, {"DATBEW", noDate}}, nullptr},
        {1006, 11, {{"VDAT", QDate(2019, 2, 5)}, {"DATBEW", noDate}, {"DATABR", noDate}}, nullptr},
        {1007, 11, {{"DATABR", QDate(2019, 2, 2)}}, "Abrechnungsdatum 02.02.2019 nach dem Zeitraum"},
        {1008, 11, {{"DATABR", noDate}}, "kein Abrechnungsdatum (Schein speichern)"},
        {1009, 11, {{"KZVERRPAT", 1}, {"DATBEW", noDate}}, nullptr},
        {1010, 12, {{"PID", 2}, {"DATBEW", noDate}}, "„bewilligt am“ fehlt; Fehler: Patient: Vorname fehlt!"},
        {1011,
         0,
         {{"KASSID", QVariant(QMetaType::fromType<int>())}, {"KZSIGN", QVariant(QMetaType::fromType<int>())}},
         "keine Kasse; Unterschrift fehlt"},
        {1012,
         11,
         {{"VDAT", noDate}, {"DATBEW", noDate}, {"DATABR", noDate}},
         "„Verordnung am“ fehlt; „bewilligt am“ fehlt; Fehler: Patient: Versicherungskategorie nicht mehr gültig!"},
    };
    for (const Case& c : cases) {
        // Every claim is prescribed on 2 Jan 2019 unless its overrides say otherwise, and each
        // gets one position with position id 5000 plus the claim id.
        readyClaim(db, c.scheinId, c.kassId, test::merged({{"VDAT", QDate(2019, 1, 2)}}, c.extra));
        test::insertClaimPosition(db, 5000 + c.scheinId, c.scheinId,
                                  {{"TARIFNETTO", 100.0}, {"RSPH", "-2,50"}, {"LSPH", "-2,25"}});
    }

    const std::vector<WaitingClaim> waiting = waitingClaims(d.ctx(), QDate(2019, 1, 31));
    std::map<int, QString> got;
    std::vector<int> order;
    for (const WaitingClaim& w : waiting) {
        // The map keeps each claim's reason text, and order keeps the sequence in which
        // waitingClaims returned them.
        got[w.scheinId] = waitingReasons(w);
        order.push_back(w.scheinId);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheinId);
        // A null reason means the claim must not be among the waiting claims at all.
        if (c.reasons)
            EXPECT_EQ(got[c.scheinId], QString::fromUtf8(c.reasons));
        else
            EXPECT_FALSE(got.contains(c.scheinId));
    }
    // By fund (none first), then number.
    EXPECT_EQ(order, (std::vector<int>{1011, 1002, 1003, 1004, 1007, 1008, 1012, 1010}));

    // A claim is counted under each of its reasons. 1012 adds to "Verordnung am", "bewilligt am"
    // and errors, so K11's 6 claims show 2 without "bewilligt am" (1002 and 1012). One claim reads
    // "1 Schein wartet", more than one "Scheine warten".
    QStringList summaries;
    for (const WaitingFund& f : waitingByFund(waiting))
        summaries << waitingSummary(f);
    EXPECT_EQ(summaries, QStringList({"Ohne Kasse: 1 Schein wartet (1 ohne Unterschrift)",
                                      "K11: 6 Scheine warten (1 ohne „Verordnung am“, 2 ohne „bewilligt am“, 1 ohne "
                                      "„Übergabe am“, 1 ohne Unterschrift, 1 ohne Abrechnungsdatum, 1 für einen "
                                      "späteren Zeitraum, 1 mit Fehlern)",
                                      "K12: 1 Schein wartet (1 ohne „bewilligt am“, 1 mit Fehlern)"}));
}

// Two-digit years map to 20xx, February follows leap years (29 days in 2024, 28 in 2023), and a
// period outside 1 to 12 gives no date.
TEST_P(SelectionTest, PeriodEnds)
{
    DbContext d(GetParam());
    EXPECT_EQ(fncYMDbyABZR(d.ctx(), 2, 24), QDate(2024, 2, 29));
    EXPECT_EQ(fncYMDbyABZR(d.ctx(), 2, 23), QDate(2023, 2, 28));
    EXPECT_EQ(fncYMDbyABZR(d.ctx(), 12, 19), QDate(2019, 12, 31));
    EXPECT_EQ(fncYMDbyABZR(d.ctx(), 13, 19), std::nullopt);
}

// Runs the command-line tool against a database under a temporary home. The database URL is passed
// only when the backend has one.
TEST_P(SelectionTest, ReadyCommandListsTheFunds)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    opx::test::TestDatabase tdb(GetParam(), home + "/opx.mdb");
    QStringList common = {"--home", home};
    if (!tdb.url().isEmpty())
        common << "--database" << tdb.url();
    // init must succeed first so that the claims can be stored in the database it creates.
    ASSERT_EQ(test::runCli(common + QStringList{"init"}).code, 0);
    {
        // The connection is scoped so it is closed before the command reads the same database.
        auto db = tdb.open(false);
        readyClaim(*db, 1001, 11, {{"KASSKBEZ", "ÖGK W"}});
        readyClaim(*db, 1002, 11, {{"KASSKBEZ", "ÖGK W"}});
    }
    const auto r = test::runCli(common + QStringList{"ready", "--period", "1", "--year", "19"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // One tab-separated line per fund entry: fund id, group, short name, count of ready claims.
    EXPECT_EQ(r.out, "11\t0\tÖGK W\t2\n");
    // Leaving out --year is rejected with exit code 2, while a period outside 1 to 12 gives exit
    // code 1.
    EXPECT_EQ(test::runCli(common + QStringList{"ready", "--period", "1"}).code, 2);
    EXPECT_EQ(test::runCli(common + QStringList{"ready", "--period", "14", "--year", "19"}).code, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SelectionTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
