/*
 * Tests the claim-position functions against each database backend: adding a fund position to a
 * claim, the group rule, the summary text, the fund flags, the lens value check and clean-up, and
 * the position dialog's load and save. Each parameterised test builds a fresh DbContext from the
 * backend parameter, seeds rows with the fixture helpers, calls the function through d.ctx(), then
 * reads OPX_SCHEINPOS or OPX_SCHEIN back with SQL. Every message box goes to the context's
 * FakePrompter, whose shown list lets a test check what the user would see as well as what was
 * stored. The lens tests without a database pass their own FakePrompter or a CliPrompter instead.
 */
#include "core/claims/positions.h"

#include "core/common/cliprompter.h"
#include "core/store/records.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace opx;
using opx::test::DbContext;
using opx::test::FakePrompter;
using opx::test::insertClaim;
using opx::test::insertClaimPosition;
using opx::test::insertFund;
using opx::test::insertFundPosition;

namespace {

// Parameterised by backend; the instantiation at the end runs each TEST_P once per entry of
// testBackends.
class PositionsTest : public opx::test::BackendTest {};

// Compared exactly against the prompter's text, so any change to the wording must be made here
// too.
const QString kGroupText = QStringLiteral(
    "Diese Position ist zusammen mit der bestehenden Gruppe nicht kombinierbar.\nBitte legen Sie einen gesonderten "
    "Schein an!");
// Only the start of the refusal; the refused value and an optional hint follow it, as the lens
// check cases show.
const QString kRefused =
    QStringLiteral("Die eingegebenen Brillenwerte sind ungültig! Bitte ändern Sie die Eingabe.\nUngültiger Wert: ");
const QString kSpectaclesWarning =
    QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!");

// Used to prove that a refused add wrote no row.
int positionCount(Database& db, int scheinId)
{
    return db.scalar("SELECT COUNT(*) FROM OPX_SCHEINPOS WHERE SCHEINID = ?", {scheinId}).toInt();
}

QVariant posValue(Database& db, int scheinPosId, const QString& column)
{
    // The column name is pasted into the SQL text, so callers pass only literal column names.
    return db.scalar("SELECT " + column + " FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?", {scheinPosId});
}

// A claim 500 of fund 1 without positions; fund 1 offers position 10 (group 0,
// default quantity 3) and 11 (group 1).
struct ClaimWithFund {
    // Fund 2 exists without positions, so asking for position 10 through fund 2 must fail.
    explicit ClaimWithFund(DbContext& d)
    {
        insertFund(d.db(), 1);
        insertFund(d.db(), 2);
        // Chosen so the gross tariff needs rounding: 33.33 at 20 % VAT is 39.996.
        insertFundPosition(d.db(), 10, 1,
                           {{"POSNR", "P10"},
                            {"KBEZ", "KL wei"},
                            {"BEZ", "Kontaktlinse weich"},
                            {"ANZ", 3},
                            {"TARIFNETTO", 33.33},
                            {"SBBRUTTO", 12.5},
                            {"MAXKABRUTTO", 60.0},
                            {"MWSTSATZ", 20.0},
                            {"VART", 2},
                            {"GRP", 0},
                            {"KZNOSB", 1}});
        insertFundPosition(d.db(), 11, 1, {{"GRP", 1}, {"TARIFNETTO", 50.0}, {"MWSTSATZ", 10.0}});
        insertClaim(d.db(), 500, 1, 1);
    }
};

TEST_P(PositionsTest, AddCopiesTheFundPositionAndComputesTheGrossTariff)
{
    DbContext d(GetParam());
    ClaimWithFund f(d);
    // The first add draws 1000 from the SCHEINPOSID sequence, whose MAXKEY is 999 before any add.
    const std::optional<int> id = fncScheinPosAdd(d.ctx(), 500, 1, 1, 10);
    ASSERT_EQ(id, 1000);
    QSqlQuery q = d.db().exec(
        "SELECT SCHEINID, KASSLEISTID, POSNR, KBEZ, BEZ, ANZ, TARIFNETTO, TARIFBRUTTO, "
        "SBBRUTTO, MAXKABRUTTO, MWSTSATZ, VART, KZNOSB, GRP, SBTYP, RSPH, LADD, KREG "
        "FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?",
        {*id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 500);
    EXPECT_EQ(q.value(1).toInt(), 10);
    EXPECT_EQ(q.value(2).toString(), "P10");
    EXPECT_EQ(q.value(3).toString(), "KL wei");
    EXPECT_EQ(q.value(4).toString(), "Kontaktlinse weich");
    EXPECT_EQ(q.value(5).toInt(), 3);
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 33.33);
    // 33.33 × 1.20 = 39.996, rounded to the cent gives 40.00; cutting would give 39.99.
    EXPECT_DOUBLE_EQ(q.value(7).toDouble(), 40.0);  // 39.996 to the cent, not cut
    EXPECT_DOUBLE_EQ(q.value(8).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(q.value(9).toDouble(), 60.0);
    EXPECT_DOUBLE_EQ(q.value(10).toDouble(), 20.0);
    EXPECT_EQ(q.value(11).toInt(), 2);
    EXPECT_EQ(q.value(12).toInt(), 1);
    EXPECT_EQ(q.value(13).toInt(), 0);
    // SBTYP, RSPH, LADD and KREG are not taken from the fund position; a null value also reads as
    // an empty string here.
    for (int i = 14; i <= 17; ++i)
        EXPECT_TRUE(q.value(i).toString().isEmpty()) << i;
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());

    // The position's own VAT rate makes its gross tariff.
    EXPECT_DOUBLE_EQ(posValue(d.db(), *fncScheinPosAdd(d.ctx(), 501, 1, 1, 11), "TARIFBRUTTO").toDouble(), 55.0);
}

TEST_P(PositionsTest, QuantityOneTakesTheFundPositionsDefault)
{
    DbContext d(GetParam());
    ClaimWithFund f(d);
    const struct {
        int anz;
        int stored;
    } cases[] = {{1, 3}, {2, 2}, {5, 5}};
    for (const auto& c : cases) {
        const std::optional<int> id = fncScheinPosAdd(d.ctx(), 500, 1, c.anz, 10);
        ASSERT_TRUE(id) << c.anz;
        EXPECT_EQ(posValue(d.db(), *id, "ANZ").toInt(), c.stored) << c.anz;
    }
}

TEST_P(PositionsTest, AddsNothingWithoutArgumentsOrFundPosition)
{
    DbContext d(GetParam());
    ClaimWithFund f(d);
    // The picker also lists a row with id 0; it cannot be added.
    insertFundPosition(d.db(), 0, 1);
    const struct {
        int scheinId, kassId, anz, kassLeistId;
    } cases[] = {{0, 1, 1, 10}, {500, 0, 1, 10}, {500, 1, 0, 10}, {500, 1, 1, 0}, {500, 1, 1, 99}, {500, 2, 1, 10}};
    for (const auto& c : cases)
        EXPECT_FALSE(fncScheinPosAdd(d.ctx(), c.scheinId, c.kassId, c.anz, c.kassLeistId))
            << c.scheinId << "/" << c.kassId << "/" << c.anz << "/" << c.kassLeistId;
    EXPECT_EQ(positionCount(d.db(), 500), 0);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    // A refused add draws no id, so the sequence stays at 999.
    EXPECT_EQ(d.db().scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = 'SCHEINPOSID'").toInt(), 999);
}

TEST_P(PositionsTest, TheFirstPositionSetsTheClaimsGroupAndOtherGroupsAreRefused)
{
    DbContext d(GetParam());
    ClaimWithFund f(d);
    // A claim of group 0 without positions accepts the first position's group.
    d.db().execute("UPDATE OPX_SCHEIN SET GRP = ? WHERE SCHEINID = ?", {0, 500});

    ASSERT_TRUE(fncScheinPosAdd(d.ctx(), 500, 1, 1, 11));
    EXPECT_EQ(d.db().scalar("SELECT GRP FROM OPX_SCHEIN WHERE SCHEINID = 500").toInt(), 1);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());

    // Position 10 is group 0 and the claim now holds group 1, so the add is refused with an
    // information box, and neither a row nor the claim's group changes.
    EXPECT_FALSE(fncScheinPosAdd(d.ctx(), 500, 1, 1, 10));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis Gruppenkonflikt");
    EXPECT_EQ(d.t.prompter.shown[0].text, kGroupText);
    EXPECT_EQ(positionCount(d.db(), 500), 1);
    EXPECT_EQ(d.db().scalar("SELECT GRP FROM OPX_SCHEIN WHERE SCHEINID = 500").toInt(), 1);

    // The same group goes on; the check alone records the group when it passes.
    EXPECT_TRUE(fncScheinPosAdd(d.ctx(), 500, 1, 2, 11));
    // Returns true for a conflict: claim 500 holds group 1 positions and group 0 is asked for.
    EXPECT_TRUE(fncScheinChkGrpKonflikt(d.ctx(), 500, 0));
    insertClaim(d.db(), 501, 1, 1, {{"GRP", 1}});
    // Claim 501 has GRP 1 but no positions, so group 0 passes and is written to the claim.
    EXPECT_FALSE(fncScheinChkGrpKonflikt(d.ctx(), 501, 0));
    EXPECT_EQ(d.db().scalar("SELECT GRP FROM OPX_SCHEIN WHERE SCHEINID = 501").toInt(), 0);
}

TEST_P(PositionsTest, SummaryTextListsQuantitiesAndShortNamesUpTo50Characters)
{
    DbContext d(GetParam());
    // Inserted out of id order, yet 2001 comes first in the text; each entry is "ANZ x KBEZ",
    // joined by a comma without a space.
    insertClaimPosition(d.db(), 2002, 500, {{"ANZ", 1}, {"KBEZ", "Pfl"}});
    insertClaimPosition(d.db(), 2001, 500, {{"ANZ", 2}, {"KBEZ", "KL wei"}});
    EXPECT_EQ(fncGetPosText(d.ctx(), 500), "2 x KL wei,1 x Pfl");
    // A claim without positions gives an empty text.
    EXPECT_EQ(fncGetPosText(d.ctx(), 501), "");

    insertClaimPosition(d.db(), 3001, 502, {{"ANZ", 1}, {"KBEZ", "Kontaktlinse formstabil torisch"}});
    insertClaimPosition(d.db(), 3002, 502, {{"ANZ", 12}, {"KBEZ", "Aufbewahrungsmittel"}});
    const QString text = fncGetPosText(d.ctx(), 502);
    // The joined text is longer than 50 characters and is cut after the 50th.
    EXPECT_EQ(text, QString("1 x Kontaktlinse formstabil torisch,12 x Aufbewahrungsmittel").left(50));
    EXPECT_EQ(text.size(), 50);
}

TEST_P(PositionsTest, FundRequirementLookups)
{
    DbContext d(GetParam());
    // Fund 3 holds nulls and fund 99 does not exist; both read as 0.
    insertFund(d.db(), 1, {{"KZBEWILLNR", 1}, {"KZBRIWERTE", 0}});
    insertFund(d.db(), 2, {{"KZBEWILLNR", 0}, {"KZBRIWERTE", 1}});
    insertFund(
        d.db(), 3,
        {{"KZBEWILLNR", QVariant(QMetaType::fromType<int>())}, {"KZBRIWERTE", QVariant(QMetaType::fromType<int>())}});
    const struct {
        int kassId, bewillNr, briWerte;
    } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {99, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(fncKZBewillNr(d.ctx(), c.kassId), c.bewillNr) << c.kassId;
        EXPECT_EQ(fncKZBriWerte(d.ctx(), c.kassId), c.briWerte) << c.kassId;
    }
}

TEST_P(PositionsTest, SpectacleValuesOfAClaimNeedOneSphere)
{
    DbContext d(GetParam());
    const struct {
        int scheinId;
        const char* rsph;
        const char* lsph;
        bool expected;
    } cases[] = {
        {600, "", "", false},
        {601, "1,5", "", true},
        {602, "", "-2", true},
        {603, " ", nullptr, false},
    };
    for (const auto& c : cases) {
        // Ids scheinId × 10 and × 10 + 1 keep each case's rows apart, e.g. 6010 and 6011 for claim
        // 601.
        insertClaimPosition(d.db(), c.scheinId * 10, c.scheinId, {{"RSPH", c.rsph}, {"RCYL", "-0,5"}});
        insertClaimPosition(d.db(), c.scheinId * 10 + 1, c.scheinId,
                            {{"LSPH", c.lsph ? QVariant(c.lsph) : QVariant(QMetaType::fromType<QString>())}});
        EXPECT_EQ(fncKZBriWertePerSchein(d.ctx(), c.scheinId), c.expected) << c.scheinId;
    }
    // A claim with no positions is reported as having values.
    EXPECT_TRUE(fncKZBriWertePerSchein(d.ctx(), 699));  // no positions
}

TEST(LensValueCheck, AcceptsCommaNumbersBelow100)
{
    const struct {
        const char* value;
        const char* message;  // nullptr: valid
    } cases[] = {
        {"1,75", nullptr},
        {"-2,5", nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"+0,25", nullptr},
        {"99,99", nullptr},
        {"-99,994", nullptr},
        {"1.75", "1.75\nBitte verwenden sie als Dezimaltrennung einen Beistrich!"},
        {"100", "100\n"},
        {"-99,999", "-99,999\n"},
        {"abc", "abc  (Beispiele: 1,75  -2.5 )\n"},
        {"1,2,3", "1,2,3  (Beispiele: 1,75  -2.5 )\n"},
        {"inf", "inf  (Beispiele: 1,75  -2.5 )\n"},
    };
    for (const auto& c : cases) {
        FakePrompter p;
        // A fresh prompter per case makes the shown count belong to that case alone.
        EXPECT_EQ(fncCB(p, c.value), c.message == nullptr) << c.value;
        if (!c.message) {
            EXPECT_TRUE(p.shown.isEmpty()) << c.value;
            continue;
        }
        ASSERT_EQ(p.shown.size(), 1) << c.value;
        EXPECT_EQ(p.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(p.shown[0].title, "Achtung");
        EXPECT_EQ(p.shown[0].text, kRefused + c.message);
    }
}

TEST(LensValueCleanUp, RemovesLabelsAndAsksUntilTheValueIsANumber)
{
    const QString prompt = QStringLiteral("Kein gültiges Zahlenformat für Sph/R!\nBitte korrigieren Sie den Wert!");
    const struct {
        const char* value;
        std::vector<std::optional<QString>> answers;
        const char* result;
        QStringList presets;  // of the input boxes shown
    } cases[] = {
        {"", {}, "", {}},
        {"   ", {}, "", {}},
        {"sph: -2.5", {}, "-2,5", {}},
        {"CYL-0.75", {}, "-0,75", {}},
        {"zyl -0,75", {}, "-0,75", {}},
        {"Add: +1.25", {}, "+1,25", {}},
        {"axe:180", {}, "180", {}},
        {"SPH:", {}, "", {}},
        // Answers are not put into upper case.
        {"x1", {"sph1.5", "SPH1.5"}, "1,5", {"X1", "sph1,5"}},
        {"x1", {std::nullopt}, "", {"X1"}},
        {"x1", {""}, "", {"X1"}},
        {"x1", {" : "}, "", {"X1"}},
    };
    for (const auto& c : cases) {
        FakePrompter p;
        p.inputs.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(fncSphCylPutz(p, c.value, "Sph/R"), c.result) << c.value;
        ASSERT_EQ(p.shown.size(), c.presets.size()) << c.value;
        for (qsizetype i = 0; i < c.presets.size(); ++i) {
            EXPECT_EQ(p.shown[i].title, "Hinweis");
            EXPECT_EQ(p.shown[i].text, prompt);
            EXPECT_EQ(p.shown[i].preset, c.presets[i]) << c.value;
        }
        // Every queued answer was used, so no box was shown more or fewer times than expected.
        EXPECT_EQ(p.unanswered, 0) << c.value;
    }
}

TEST(LensValueCleanUp, TheCommandLineAnswerEndsTheLoop)
{
    // With --yes the command line confirms the preset, which stays no number.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CliPrompter yes(true, out);
        // The confirmed preset "ABC" is still no number, yet the loop ends with an empty result
        // instead of asking again.
        EXPECT_EQ(fncSphCylPutz(yes, "abc", "Cyl/L"), "");
        EXPECT_EQ(fncSphCylPutz(yes, "sph 1.5", "Sph/L"), "1,5");
    }
    std::fclose(out);
}

// Position 700 of claim 500; fund 1 demands spectacle values, fund 2 does not.
struct PositionDialog {
    explicit PositionDialog(DbContext& d)
    {
        // Only these fund flags differ between the save cases; claim 500 itself has no row.
        insertFund(d.db(), 1, {{"KZBRIWERTE", 1}});
        insertFund(d.db(), 2, {{"KZBRIWERTE", 0}});
        insertClaimPosition(d.db(), 700, 500, {{"ANZ", 1}, {"KBEZ", "KL"}, {"BEZ", "Kontaktlinse"}});
    }
    static PosDetFields fields()
    {
        PosDetFields f;
        f.anz = "2";
        f.tarifNetto = "85,50";
        f.sbBrutto = "12,5";
        f.maxKaBrutto = "";
        f.rsph = "-2,25";
        f.rcyl = "-0,75";
        // Axes are not checked as lens values, so a word is stored and read back unchanged.
        f.raxe = "irgendwas";
        f.radd = "";
        f.lsph = "-2,5";
        f.lcyl = "";
        f.laxe = "180";
        f.ladd = "1,5";
        f.sbFestwert = true;
        f.keinSelbstbehalt = true;
        f.kreg = "3";
        return f;
    }
    // Opens position 700 in the dialog and saves the fields.
    static bool save(DbContext& d, int kassId, const PosDetFields& f)
    {
        std::optional<ClaimPosition> loaded = fncPosRead(d.ctx(), 700);
        return loaded && fncPosSave(d.ctx(), kassId, f, *loaded);
    }
};

TEST_P(PositionsTest, SaveWritesTheDialogsFieldsAndLoadReadsThemBack)
{
    DbContext d(GetParam());
    PositionDialog p(d);
    const PosDetFields typed = PositionDialog::fields();
    ASSERT_TRUE(PositionDialog::save(d, 2, typed));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    QSqlQuery q = d.db().exec(
        "SELECT ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, RSPH, RCYL, RAXE, RADD, LSPH, LCYL, "
        "LAXE, LADD, SBTYP, KZNOSB, KREG FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 700");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 85.5);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 12.5);
    // The empty maximum amount is stored as 0.
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 0.0);
    const QStringList lens{"-2,25", "-0,75", "irgendwas", "", "-2,5", "", "180", "1,5"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.value(4 + i).toString(), lens[i]) << i;
    // A fixed deductible is stored as "F", and "P" otherwise, as the lenient save cases show.
    EXPECT_EQ(q.value(12).toString(), "F");
    EXPECT_EQ(q.value(13).toInt(), 1);
    EXPECT_EQ(q.value(14).toString(), "3");
    // Ends the query so that the backend's result set is released before the load runs.
    q.finish();

    const std::optional<PosDetFields> loaded = fncPosLoad(d.ctx(), 700);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->anz, "2");
    EXPECT_EQ(loaded->kbez, "KL");
    EXPECT_EQ(loaded->bez, "Kontaktlinse");
    // Amounts come back with two decimals and a comma, while lens values come back as typed.
    EXPECT_EQ(loaded->tarifNetto, "85,50");
    EXPECT_EQ(loaded->sbBrutto, "12,50");
    EXPECT_EQ(loaded->maxKaBrutto, "0,00");
    EXPECT_EQ(loaded->raxe, "irgendwas");
    EXPECT_EQ(loaded->ladd, "1,5");
    EXPECT_TRUE(loaded->sbFestwert);
    EXPECT_TRUE(loaded->keinSelbstbehalt);
    EXPECT_EQ(loaded->kreg, "3");
    // An unknown position gives no fields.
    EXPECT_FALSE(fncPosLoad(d.ctx(), 701));

    // "Entferne Brillenwerte" keeps the axes.
    PosDetFields cleared = *loaded;
    // Spheres, cylinders and additions are emptied while both axes stay.
    fncEntferneBrillenwerte(cleared);
    EXPECT_EQ(QStringList({cleared.rsph, cleared.rcyl, cleared.raxe, cleared.radd, cleared.lsph, cleared.lcyl,
                           cleared.laxe, cleared.ladd}),
              QStringList({"", "", "irgendwas", "", "", "", "180", ""}));
}

TEST_P(PositionsTest, SaveReadsQuantityAndAmountsLeniently)
{
    DbContext d(GetParam());
    PositionDialog p(d);
    const struct {
        const char* anz;
        const char* amount;
        int storedAnz;
        double storedAmount;
    } cases[] = {{"2x", "abc", 2, 0}, {"x2", "", 0, 0}, {" 1", "1.234,5", 1, 1234.5}, {"", "-3,2", 0, -3.2}};
    for (const auto& c : cases) {
        PosDetFields f = PositionDialog::fields();
        f.anz = c.anz;
        f.tarifNetto = c.amount;
        f.sbFestwert = false;
        f.keinSelbstbehalt = false;
        f.kreg = "";
        ASSERT_TRUE(PositionDialog::save(d, 2, f)) << c.anz;
        EXPECT_EQ(posValue(d.db(), 700, "ANZ").toInt(), c.storedAnz) << c.anz;
        EXPECT_DOUBLE_EQ(posValue(d.db(), 700, "TARIFNETTO").toDouble(), c.storedAmount) << c.amount;
        EXPECT_EQ(posValue(d.db(), 700, "SBTYP").toString(), "P");
        EXPECT_EQ(posValue(d.db(), 700, "KZNOSB").toInt(), 0);
    }
    // The body region is the last character of KREG; empty gives " ".
    const struct {
        const char* stored;
        const char* shown;
    } regions[] = {{"", " "}, {" ", " "}, {"2", "2"}};
    for (const auto& r : regions) {
        d.db().execute("UPDATE OPX_SCHEINPOS SET KREG = ? WHERE SCHEINPOSID = 700", {r.stored});
        EXPECT_EQ(fncPosLoad(d.ctx(), 700)->kreg, r.shown) << r.stored;
    }
}

TEST_P(PositionsTest, SaveWarnsAboutMissingSpheresOnlyWhenBothAreEmpty)
{
    DbContext d(GetParam());
    PositionDialog p(d);
    const struct {
        int kassId;
        const char* rsph;
        const char* lsph;
        bool warned;
    } cases[] = {{1, "", "", true}, {1, " ", "", true}, {1, "", "-1", false}, {1, "1", "", false}, {2, "", "", false}};
    for (const auto& c : cases) {
        d.t.prompter.shown.clear();
        PosDetFields f = PositionDialog::fields();
        f.rsph = c.rsph;
        f.lsph = c.lsph;
        // 5 for fund 1 and 6 for fund 2, so each save's write is visible after the fixture's
        // quantity of 1.
        f.anz = QString::number(c.kassId + 4);
        ASSERT_TRUE(PositionDialog::save(d, c.kassId, f));
        EXPECT_EQ(posValue(d.db(), 700, "ANZ").toInt(), c.kassId + 4);
        if (!c.warned) {
            EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << c.kassId << c.rsph << c.lsph;
            continue;
        }
        ASSERT_EQ(d.t.prompter.shown.size(), 1);
        EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(d.t.prompter.shown[0].title, "Warnung");
        EXPECT_EQ(d.t.prompter.shown[0].text, kSpectaclesWarning);
    }
}

TEST_P(PositionsTest, SaveStopsAtTheFirstInvalidLensValueInCheckOrder)
{
    DbContext d(GetParam());
    PositionDialog p(d);
    using F = PosDetFields;
    const struct {
        // Member pointers let a case set any lens field of the fixture's otherwise valid values.
        std::vector<std::pair<QString F::*, const char*>> values;
        const char* refused;
    } cases[] = {
        {{{&F::lsph, "abc"}, {&F::rcyl, "1.5"}}, "1.5"},  // right cylinder before left sphere
        {{{&F::ladd, "x"}, {&F::lcyl, "100"}}, "100"},    // left cylinder before the additions
        {{{&F::ladd, "x"}, {&F::radd, "-120"}}, "-120"},
        {{{&F::ladd, "1,2,3"}}, "1,2,3"},
    };
    for (const auto& c : cases) {
        d.t.prompter.shown.clear();
        F f = PositionDialog::fields();
        f.anz = "9";
        for (const auto& [field, value] : c.values)
            f.*field = value;
        EXPECT_FALSE(PositionDialog::save(d, 2, f)) << c.refused;
        ASSERT_EQ(d.t.prompter.shown.size(), 1) << c.refused;
        EXPECT_TRUE(d.t.prompter.shown[0].text.startsWith(kRefused + c.refused))
            << qPrintable(d.t.prompter.shown[0].text);
        // Nothing of a refused save is written: the quantity 9 never reaches the row, which keeps
        // 1.
        EXPECT_EQ(posValue(d.db(), 700, "ANZ").toInt(), 1) << c.refused;
    }
    // A position deleted meanwhile fails the save, with the message.
    std::optional<ClaimPosition> loaded = fncPosRead(d.ctx(), 700);
    ASSERT_TRUE(loaded);
    d.db().execute("DELETE FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 700");
    d.t.prompter.shown.clear();
    EXPECT_FALSE(fncPosSave(d.ctx(), 2, PositionDialog::fields(), *loaded));
    // The save does not recreate the deleted row.
    EXPECT_EQ(d.db().scalar("SELECT COUNT(*) FROM OPX_SCHEINPOS").toInt(), 0);
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_TRUE(
        d.t.prompter.shown[0].text.startsWith("Die Position wurde inzwischen an einem anderen Arbeitsplatz entfernt"));
}

// Names each instantiation after its backend with backendName.
INSTANTIATE_TEST_SUITE_P(Backends, PositionsTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
