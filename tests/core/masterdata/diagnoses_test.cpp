/*
 * Tests the diagnosis master data functions, once per database backend: saving new and edited
 * diagnoses, loading them with a row version, listing them in order, and deleting them after a
 * yes/no question. A second test covers removing workstation-local parameters. There, the
 * prompter's queued answers decide the outcome, and each attempt must show exactly one message
 * with a fixed title. SetUp builds a fresh DbContext from the backend parameter, and the prompter
 * in d->t records every message shown.
 */
#include "core/masterdata/diagnoses.h"
#include "core/masterdata/parameters.h"

#include "core/data/params.h"
#include "core/store/records.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace opx;
using opx::test::DbContext;

namespace {

class DiagnosesTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base class has skipped this backend, no DbContext is built, and the test body
        // is not run.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
    }
    std::unique_ptr<DbContext> d;
};

TEST_P(DiagnosesTest, SavedListedAndDeleted)
{
    // The first new diagnosis gets key 1000 in the fresh database. An id of 0 creates a row, and
    // the empty last argument means there is no earlier state to compare against.
    const int keratokonus = fncDiagSave(d->ctx(), 0, {"Keratokonus", ""}, {}).diagId;
    EXPECT_EQ(keratokonus, 1000);
    const int aphakie = fncDiagSave(d->ctx(), 0, {"Aphakie", "2"}, {}).diagId;
    const int myopie = fncDiagSave(d->ctx(), 0, {"Myopie", "1x"}, {}).diagId;
    const int ametropie = fncDiagSave(d->ctx(), 0, {"ämetropie", "3"}, {}).diagId;
    // The second field comes back as a number: an empty entry loads as "0", and "1x" loads as "1".
    EXPECT_EQ(fncDiagLoad(d->ctx(), keratokonus), (DiagnosisForm{"Keratokonus", "0"}));
    EXPECT_EQ(fncDiagLoad(d->ctx(), myopie), (DiagnosisForm{"Myopie", "1"}));

    int version = -1;
    // A row that was never edited reports version 0. The loaded form and that version are passed
    // to the edit save as the state the edit started from, and the save keeps the same key.
    const DiagnosisForm shown = *fncDiagLoad(d->ctx(), keratokonus, &version);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(fncDiagSave(d->ctx(), keratokonus, {"Keratokonus (fortgeschritten)", "4"}, {shown, version}).diagId,
              keratokonus);
    std::vector<int> order;
    for (const Diagnosis& r : fncDiagRows(d->ctx()))
        order.push_back(r.diagId);
    // The list is sorted by name, not by id, and ignores case: "ämetropie" sorts before "Aphakie",
    // so "ä" is ranked with "a".
    EXPECT_EQ(order, (std::vector<int>{ametropie, aphakie, keratokonus, myopie}));

    // A claim that names the diagnosis by its text does not block the deletion, and it still holds
    // that text afterwards.
    test::insertClaim(d->db(), 5000, 1, 1000, {{"DIAG", "Aphakie"}});
    // With No the delete returns false and keeps the row. The same question is asked again, and
    // Yes removes the row.
    d->t.prompter.answer(Answer::No);
    EXPECT_FALSE(fncDiagDel(d->ctx(), aphakie));
    d->t.prompter.answer(Answer::Yes);
    EXPECT_TRUE(fncDiagDel(d->ctx(), aphakie));
    EXPECT_EQ(d->t.prompter.texts(), QStringList(2, "Soll dieser Eintrag wirklich entfernt werden?"));
    EXPECT_EQ(d->t.prompter.shown[0].title, "Ihre Wahl ...");
    EXPECT_FALSE(fncDiagLoad(d->ctx(), aphakie));
    EXPECT_EQ(fncDiagRows(d->ctx()).size(), 3u);
    EXPECT_EQ(d->db().scalar("SELECT DIAG FROM OPX_SCHEIN WHERE SCHEINID = 5000").toString(), "Aphakie");
}

TEST_P(DiagnosesTest, LocalParametersAreRemovedButGlobalOnesAndNumber200Stay)
{
    // Parameter 200 is written straight into the table for workstation 0, so that a local entry
    // with the same number can be added for workstation 3.
    d->db().execute("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) VALUES (?, ?, ?, ?, ?, ?)",
                    {0, 200, "L", "Sperre", "1", ""});
    ASSERT_TRUE(fncParAddLocal(d->ctx(), 3, 203, "/lokal", true));
    ASSERT_TRUE(fncParAddLocal(d->ctx(), 3, 200, "", true));
    const QString title = "OPX Einstellungen";
    // The cases run in order on the same data. The refused Yes and the No must leave local 203 in
    // place so that the last case can remove it.
    const struct {
        int workstation, number;
        Answer answer;
        QString shown;
        bool removed;
    } cases[] = {
        {0, 203, Answer::Yes, "Globale Parameter können nicht entfernt werden!", false},
        {3, 200, Answer::Yes, "Dieser Parameter kann nicht entfernt werden!", false},
        {3, 203, Answer::No, "Soll dieser Parameter wirklich entfernt werden?", false},
        {3, 203, Answer::Yes, "Soll dieser Parameter wirklich entfernt werden?", true},
    };
    for (const auto& c : cases) {
        // Clearing the recorded messages and queuing a single answer means each case sees only its
        // own prompt.
        d->t.prompter.shown.clear();
        d->t.prompter.answers = {c.answer};
        EXPECT_EQ(fncParRemoveLocal(d->ctx(), c.workstation, c.number), c.removed) << c.shown.toStdString();
        ASSERT_EQ(d->t.prompter.shown.size(), 1);
        EXPECT_EQ(d->t.prompter.shown[0].title, title);
        EXPECT_EQ(d->t.prompter.shown[0].text, c.shown);
    }
    // Only the local 200 survives at workstation 3, and one row numbered 203 is still in the
    // table.
    EXPECT_EQ(parameterRows(d->db(), 3, ParameterOrder::ParNr).size(), 1u);
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_STPAR WHERE PARNR = 203").toInt(), 1);
}

// Each test runs once for every backend from testBackends, with test names taken from backendName.
INSTANTIATE_TEST_SUITE_P(Backends, DiagnosesTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
