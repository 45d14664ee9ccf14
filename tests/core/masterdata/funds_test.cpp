/*
 * Tests the fund master data functions against each database backend. A fund may be deleted only
 * when no patient or open claim refers to it. Typed text is saved as numbers and amounts and
 * loaded back as display text. A suspect VAT number is warned about but still stored. Fund
 * positions are saved and deleted, and both lists are ordered. Results are read back through
 * FundStore or plain SQL counts, and each test checks which messages the prompter showed and under
 * which title. Helpers from fixtures insert funds, positions, patients and claims with chosen
 * column values.
 */
#include "core/masterdata/funds.h"

#include "core/store/fundstore.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using namespace opx;
using opx::test::DbContext;

namespace {

class FundsTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
    }
    // Runs a scalar query and reads its single value as an int. It serves for row counts and for
    // one sequence value.
    int count(const QString& sql, const QVariantList& values = {}) { return d->db().scalar(sql, values).toInt(); }
    QStringList texts() const { return d->t.prompter.texts(); }

    std::unique_ptr<DbContext> d;
};

TEST_P(FundsTest, DeleteRefusesWhilePatientsOrOpenClaimsUseTheFund)
{
    const QString patients =
        "Es exisiteren bereits Patienten mit diesem Kassencode. Ein Entfernen ist daher nicht "
        "möglich.\n(Sie können jedoch einen Import mit Ersatz des bestehenden Codes durchführen.)";
    const QString claims =
        "Es exisiteren bereits Kassenanträge mit diesem Kassencode. Ein Entfernen ist daher nicht "
        "möglich!\n(Sie können jedoch einen Import mit Ersatz des bestehenden Codes durchführen.)";
    const QString question = "Soll diese Kasse wirklich entfernt werden?";
    struct Case {
        const char* name;
        bool patient;
        QVariant claimBilling;  // KASSABRID of a claim of the fund; invalid for none
        Answer answer;
        QStringList shown;
        bool deleted;
    };
    // The cases show what takes precedence. A patient is reported before an open claim. A claim
    // whose billing number is null or 0 counts as open. Only a fund with billed claims, or with
    // nothing using it, gets the deletion question.
    const Case cases[] = {
        {"patient and open claim: only the patient message", true, 0, Answer::Yes, {patients}, false},
        {"open claim", false, 0, Answer::Yes, {claims}, false},
        {"claim without billing number is open",
         false,
         QVariant(QMetaType::fromType<int>()),
         Answer::Yes,
         {claims},
         false},
        {"only billed claims", false, 1001, Answer::Yes, {question}, true},
        {"nothing uses it, answered No", false, QVariant(), Answer::No, {question}, false},
        {"nothing uses it", false, QVariant(), Answer::Yes, {question}, true},
    };
    // Each case gets its own fund id, counting up from 2001, so rows left by refused cases cannot
    // affect later cases.
    int kassId = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++kassId;
        d->t.prompter.shown.clear();
        test::insertFund(d->db(), kassId);
        // A second fund with one position of its own checks that a deletion removes only the
        // deleted fund's positions.
        test::insertFund(d->db(), kassId + 500);  // another fund, untouched
        // Position ids are derived from the fund id: for example, fund 2001 gets positions 20010
        // and 20011, and fund 2501 gets 20012.
        test::insertFundPosition(d->db(), kassId * 10, kassId);
        test::insertFundPosition(d->db(), kassId * 10 + 1, kassId);
        test::insertFundPosition(d->db(), kassId * 10 + 2, kassId + 500);
        if (c.patient)
            test::insertPatient(d->db(), kassId, {{"KASSID", kassId}});
        if (c.claimBilling.isValid())
            test::insertClaim(d->db(), kassId, 1, kassId, {{"KASSABRID", c.claimBilling}});
        d->t.prompter.answer(c.answer);
        // Only the deletion question is a prompt titled "Ihre Wahl ...". The refusals are notices
        // titled "Hinweis".
        const bool questioned = c.shown == QStringList{question};

        EXPECT_EQ(fncKassDel(d->ctx(), kassId), c.deleted);
        EXPECT_EQ(texts(), c.shown);
        EXPECT_EQ(d->t.prompter.shown[0].title, questioned ? "Ihre Wahl ..." : "Hinweis");
        EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASS WHERE KASSID = ?", {kassId}), c.deleted ? 0 : 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS WHERE KASSID = ?", {kassId}), c.deleted ? 0 : 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS WHERE KASSID = ?", {kassId + 500}), 1);
        // A notice leaves the queued answer unused, so it is cleared here so that the next case
        // starts with only its own answer.
        if (!questioned)
            d->t.prompter.answers.clear();
    }
}

TEST_P(FundsTest, SaveStoresNumbersAndAmountsAsTheirValues)
{
    // Every field is typed as text. The save stores numbers, and text that is not a number stores
    // 0.
    FundForm f;
    f.kbez = "NEU";
    f.bez = "Neue Kasse";
    f.strasse = "Hauptstraße 1";
    // "20 %" stores 20; "" and "abc" store 0; "12,50" stores 12.5; and "1.234,56" stores 1234.56.
    // So the comma is the decimal mark and the dot groups thousands. "x12" stores 0, not 12.
    f.sbPrz = "20 %";
    f.sbMinBrutto1 = "";
    f.sbMinBrutto2 = "12,50";
    f.sbMinBrutto3 = "abc";
    f.kaMaxBrutto = "1.234,56";
    f.svBlNr = "9";
    f.svAdrCode = "";
    f.svVpnr = "x12";
    f.abrBezug = "1";
    // This VAT number saves without any message, unlike the one in the next test.
    f.uidNr = "ATU13585627";
    const FundSaveResult r = fncKassSave(d->ctx(), 0, f, {});
    ASSERT_TRUE(r.ok);
    // A new fund in the fresh database gets key 99901, and a clean save shows no message at all.
    EXPECT_EQ(r.kassId, 99901);
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());

    const std::optional<FundDetail> stored = FundStore(d->db()).detail(r.kassId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kbez, "NEU");
    EXPECT_EQ(stored->strasse, "Hauptstraße 1");
    EXPECT_EQ(stored->sbPrz, 20);
    EXPECT_DOUBLE_EQ(stored->sbMinBrutto1, 0);
    EXPECT_DOUBLE_EQ(stored->sbMinBrutto2, 12.5);
    EXPECT_DOUBLE_EQ(stored->sbMinBrutto3, 0);
    EXPECT_DOUBLE_EQ(stored->kaMaxBrutto, 1234.56);
    EXPECT_EQ(stored->svBlNr, 9);
    EXPECT_EQ(stored->svAdrCode, 0);
    EXPECT_EQ(stored->svVpnr, 0);
    EXPECT_EQ(stored->abrBezug, 1);
    // The save sets kzUpdate to 1, although no form field was set for it.
    EXPECT_EQ(stored->kzUpdate, 1);

    // Loaded again the way the dialog shows it, and saved unchanged.
    int version = -1;
    const std::optional<FundForm> loaded = fncKassLoad(d->ctx(), r.kassId, &version);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(version, 0);
    // Amounts load with two decimals, a comma, and no thousands dot, so 1234.56 shows as
    // "1234,56". The empty address code loads as "0".
    EXPECT_EQ(loaded->sbMinBrutto2, "12,50");
    EXPECT_EQ(loaded->kaMaxBrutto, "1234,56");
    EXPECT_EQ(loaded->svAdrCode, "0");
    // Saving the loaded form with its own version keeps the key, leaves the loaded fields
    // unchanged, and adds no second fund row.
    EXPECT_EQ(fncKassSave(d->ctx(), r.kassId, *loaded, {*loaded, version}).kassId, r.kassId);
    EXPECT_EQ(fncKassLoad(d->ctx(), r.kassId), loaded);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASS"), 1);
}

TEST_P(FundsTest, AWrongVatNumberIsWarnedAboutAndSaved)
{
    test::insertFund(d->db(), 1000);
    Loaded<FundForm> loaded;
    loaded.fields = *fncKassLoad(d->ctx(), 1000, &loaded.rowVersion);
    FundForm f = loaded.fields;
    // This number differs only in its last digit from the one that saved silently. The save still
    // succeeds, but it shows exactly one message titled "Warnung".
    f.uidNr = "ATU13585626";
    EXPECT_TRUE(fncKassSave(d->ctx(), 1000, f, loaded).ok);
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Warnung");
    EXPECT_EQ(FundStore(d->db()).detail(1000)->uidNr, "ATU13585626");
}

TEST_P(FundsTest, PositionsAreSavedLoadedAndDeleted)
{
    test::insertFund(d->db(), 1000);
    FundPositionForm blank;
    // A position number made only of spaces counts as empty. The save fails with an input-error
    // notice and writes no row.
    blank.posNr = "   ";
    EXPECT_FALSE(fncKassPosSave(d->ctx(), 1000, 0, blank, {}).ok);
    EXPECT_EQ(texts(), QStringList{"PosNr erforderlich!"});
    EXPECT_EQ(d->t.prompter.shown[0].title, "Eingabefehler");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS"), 0);
    // The position key sequence stays at 999, so the failed save drew no key. The next successful
    // save gets 1000.
    EXPECT_EQ(count("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = 'KASSLEISTID'"), 999);  // no key drawn

    FundPositionForm f;
    f.posNr = "K1";
    // Text that is not an amount stores 0. "7,5" stores 7.5 and loads as "7,50".
    f.tarifNetto = "kein Betrag";
    f.sbBrutto = "7,5";
    f.anz = "2";
    const FundPositionSaveResult r = fncKassPosSave(d->ctx(), 1000, 0, f, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.kassLeistId, 1000);
    const std::optional<FundPositionDetail> p = FundStore(d->db()).positionDetail(r.kassLeistId);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kassId, 1000);
    // With the form leaving them empty, group and type are stored as 0 and the VAT rate as 20.
    EXPECT_EQ(p->grp, 0);
    EXPECT_EQ(p->vart, 0);
    EXPECT_DOUBLE_EQ(p->mwstSatz, 20);
    EXPECT_DOUBLE_EQ(p->tarifNetto, 0);
    EXPECT_DOUBLE_EQ(p->sbBrutto, 7.5);
    EXPECT_EQ(p->anz, 2);
    const std::optional<FundPositionForm> loaded = fncKassPosLoad(d->ctx(), r.kassLeistId);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mwstSatz, "20");
    EXPECT_EQ(loaded->sbBrutto, "7,50");

    // A claim that uses the position keeps its copy when the position goes.
    test::insertClaim(d->db(), 5000, 1, 1000);
    // The claim position holds its own copy of the position number, and that copy stays after the
    // fund position is deleted.
    test::insertClaimPosition(d->db(), 6000, 5000, {{"KASSLEISTID", r.kassLeistId}, {"POSNR", "K1"}});
    d->t.prompter.answer(Answer::Yes);
    EXPECT_TRUE(fncKassPosDel(d->ctx(), r.kassLeistId));
    EXPECT_FALSE(FundStore(d->db()).positionDetail(r.kassLeistId));
    EXPECT_EQ(d->db().scalar("SELECT POSNR FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 6000").toString(), "K1");
}

TEST_P(FundsTest, ListsAreOrderedBySortNumberThenShortName)
{
    // Fund 1003, whose sort number is null, is listed first. The funds with 0 follow, sorted by
    // short name with "Äa" before "bb", and the fund with 1 comes last.
    test::insertFund(d->db(), 1000, {{"KBEZ", "ZZ"}, {"FLGNR", 1}});
    test::insertFund(d->db(), 1001, {{"KBEZ", "bb"}, {"FLGNR", 0}});
    test::insertFund(d->db(), 1002, {{"KBEZ", "Äa"}, {"FLGNR", 0}});
    test::insertFund(d->db(), 1003, {{"KBEZ", "AA"}, {"FLGNR", QVariant(QMetaType::fromType<int>())}});
    std::vector<int> order;
    for (const FundListRow& r : fncKassListRows(d->ctx(), "frmStKassList"))
        order.push_back(r.kassId);
    EXPECT_EQ(order, (std::vector<int>{1003, 1002, 1001, 1000}));

    // Positions of fund 1000 sort by sort number, then by short name: 2 (number 1), then 3 ("a")
    // and 1 ("b") with number 2. Position 4 belongs to fund 1001 and is not listed.
    test::insertFundPosition(d->db(), 1, 1000, {{"KBEZ", "b"}, {"FLGNR", 2}});
    test::insertFundPosition(d->db(), 2, 1000, {{"KBEZ", "c"}, {"FLGNR", 1}});
    test::insertFundPosition(d->db(), 3, 1000, {{"KBEZ", "a"}, {"FLGNR", 2}});
    test::insertFundPosition(d->db(), 4, 1001, {{"KBEZ", "a"}, {"FLGNR", 0}});
    std::vector<int> positions;
    for (const FundPositionDetail& p : fncKassPosRows(d->ctx(), 1000))
        positions.push_back(p.kassLeistId);
    EXPECT_EQ(positions, (std::vector<int>{2, 3, 1}));
}

// The suite is instantiated once per backend from testBackends.
INSTANTIATE_TEST_SUITE_P(Backends, FundsTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
