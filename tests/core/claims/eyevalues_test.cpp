/*
 * Tests how the eye values stored with a patient become lens fields. eyeValueTexts picks, per
 * kind, eight raw texts (sphere, cylinder, axis and addition for right and left) from either the
 * pipe-separated text form or the labelled form, and leaves a slot empty where the kind keeps the
 * field. fncSphCylVonOrdiSys reads the patient from the database, cleans these texts and writes
 * them into PosDetFields, asking the user to correct a value that is no number.
 */
#include "core/claims/eyevalues.h"

#include "core/claims/positions.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <utility>

using namespace opx;
using opx::test::DbContext;

namespace {

using Texts = std::vector<std::optional<QString>>;
// Marks a slot that eyeValueTexts leaves as nullopt, so the caller keeps the field's value.
const std::nullopt_t kept = std::nullopt;

Texts asVector(const LensTexts& t)
{
    return Texts(t.begin(), t.end());
}

using EV = PatientStore::EyeValues;

// Sets each listed member through its pointer to member; members not listed stay default.
EV stored(std::initializer_list<std::pair<QString EV::*, const char*>> values)
{
    EV v;
    for (const auto& [column, text] : values)
        v.*column = QString::fromUtf8(text);
    return v;
}

// Which columns and fields each kind reads, in both stored forms; labels and
// malformed texts are passed on for the clean-up.
TEST(EyeValueTexts, TakeTheFieldsOfTheFormAndKind)
{
    const struct {
        const char* name;
        EV values;
        EyeValueKind kind;
        Texts expected;  // Sph/R, Cyl/R, Axe/R, Add/R, Sph/L, Cyl/L, Axe/L, Add/L
    } cases[] = {
        {"text form, spectacles",
         stored({{&EV::extInfo, "Brille: ..."}, {&EV::brilleR, "+1.25|-0.50|90|2.00"}, {&EV::brilleL, "-1.00|-0.25"}}),
         EyeValueKind::Spectacles,
         {"+1.25", "-0.50", "90", "2.00", "-1.00", "-0.25", "", ""}},
        {"text form, refraction skips the axis",
         stored(
             {{&EV::extInfo, "x"}, {&EV::refraktionR, "1,0|+0.75|-1.25|170|1.50|V"}, {&EV::refraktionL, "0,8|-2.00"}}),
         EyeValueKind::Refraction,
         {"+0.75", "-1.25", kept, "1.50", "-2.00", "", kept, ""}},
        {"text form wins over labelled values",
         stored({{&EV::extInfo, "x"}, {&EV::brilleR, "1|2|3|4"}, {&EV::xGlassesR, "Sph:9"}}),
         EyeValueKind::Spectacles,
         {"1", "2", "3", "4", "", "", "", ""}},
        {"labelled form, spectacles (blank EXTINFO)",
         stored({{&EV::extInfo, "  \r\n"},
                 {&EV::brilleR, "7|7|7|7"},
                 {&EV::xGlassesR, "Sph:+1,25|Zyl:-0,50|Axe:090|Add: 2,00"},
                 {&EV::xGlassesL, "Sph:0|Zyl:0|Axe:0|Add: 0"}}),
         EyeValueKind::Spectacles,
         {"Sph:+1,25", "Zyl:-0,50", "Axe:090", "Add: 2,00", "Sph:0", "Zyl:0", "Axe:0", "Add: 0"}},
        {"objective refraction of one eye takes both eyes' objective texts",
         stored({{&EV::xRefObjL, "Sph:-3,00|Zyl:+0,50|Axe:045|Add:0|VisF:1,0"},
                 {&EV::xRefSubjR, "Sph:+9,00|Zyl:0|Axe:0|Add:0"}}),
         EyeValueKind::Refraction,
         {"", "", "", "", "Sph:-3,00", "Zyl:+0,50", "Axe:045", "Add:0"}},
        {"blank objective refraction gives the subjective one",
         stored({{&EV::xRefObjR, " "},
                 {&EV::xRefSubjR, "Sph:+2,00|Zyl:-1,00|Axe:180|Add:1,00"},
                 {&EV::xRefSubjL, "Sph:+1,75"}}),
         EyeValueKind::Refraction,
         {"Sph:+2,00", "Zyl:-1,00", "Axe:180", "Add:1,00", "Sph:+1,75", "", "", ""}},
        {"malformed labelled texts",
         stored({{&EV::xGlassesR, "<Sphere>1.25</Sphere>"}, {&EV::xGlassesL, "Sph+1,25||Axe:|Add: |extra|more"}}),
         EyeValueKind::Spectacles,
         {"<Sphere>1.25</Sphere>", "", "", "", "Sph+1,25", "", "Axe:", "Add: "}},
        {"nothing stored", stored({}), EyeValueKind::Spectacles, {"", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asVector(eyeValueTexts(c.values, c.kind)), c.expected);
    }
}

class EyeValuesTest : public opx::test::BackendTest {};

PosDetFields prefilled()
{
    // Distinct values show which fields a case overwrites; anz must stay untouched.
    PosDetFields f;
    f.rsph = f.lsph = "1";
    f.rcyl = f.lcyl = "2";
    f.raxe = f.laxe = "3";
    f.radd = f.ladd = "4";
    f.anz = "2";
    return f;
}

std::vector<QString> lenses(const PosDetFields& f)
{
    return {f.rsph, f.rcyl, f.raxe, f.radd, f.lsph, f.lcyl, f.laxe, f.ladd};
}

// The patient's stored values reach the dialog's fields cleaned; blanks clear
// fields, fields a kind does not carry keep their values.
TEST_P(EyeValuesTest, FillTheLensFieldsFromThePatient)
{
    DbContext d(GetParam());
    // Patient 1 uses the text form; the null BRILLEL clears all left spectacle fields.
    test::insertPatient(d.db(), 1,
                        {{"EXTINFO", "Brille R: ...\r\n"},
                         {"BRILLER", "+1.25|-0.50|90|2.00"},
                         {"BRILLEL", QVariant(QMetaType::fromType<QString>())},
                         {"REFRAKTIONR", "1,0|+0.75|-1.25|170|1.50"},
                         {"REFRAKTIONL", "0,8|sph -2.00||5|"}});
    test::insertPatient(d.db(), 2,
                        {{"XGLASSESR", "Sph:+1,25|Zyl:-0,50|Axe:090|Add: 2,00"},
                         {"XGLASSESL", "Sph:-0,25|Zyl:+0,00|Axe:000|Add: 0"},
                         {"XREFOBJL", "Sph:-3,00|Zyl:+0,50|Axe:045|Add:0|VisF:1,0"},
                         {"XREFSUBJR", "Sph:+9,00"}});
    const struct {
        const char* name;
        int pid;
        EyeValueKind kind;
        std::vector<QString> expected;
    } cases[] = {
        {"text form, spectacles", 1, EyeValueKind::Spectacles, {"+1,25", "-0,50", "90", "2,00", "", "", "", ""}},
        {"text form, refraction keeps the axes",
         1,
         EyeValueKind::Refraction,
         {"+0,75", "-1,25", "3", "1,50", "-2,00", "", "3", ""}},
        {"labelled form, spectacles",
         2,
         EyeValueKind::Spectacles,
         {"+1,25", "-0,50", "090", "2,00", "-0,25", "+0,00", "000", "0"}},
        {"labelled form, objective refraction of the left eye only",
         2,
         EyeValueKind::Refraction,
         {"", "", "", "", "-3,00", "+0,50", "045", "0"}},
        {"no such patient", 99, EyeValueKind::Spectacles, {"1", "2", "3", "4", "1", "2", "3", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PosDetFields f = prefilled();
        fncSphCylVonOrdiSys(d.ctx(), c.pid, c.kind, f);
        EXPECT_EQ(lenses(f), c.expected);
        EXPECT_EQ(f.anz, "2");
    }
    EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << d.t.prompter.texts().join("\n").toStdString();
}

// A value that is no number is offered for correction, named by its field;
// one too long for its field is skipped and the others are still taken.
TEST_P(EyeValuesTest, OddValuesAreCorrectedOrSkipped)
{
    DbContext d(GetParam());
    test::insertPatient(d.db(), 1,
                        {{"XGLASSESR", "Sph:plan|Zyl:-0,50|Axe:090|Add: 2,00"},
                         {"XGLASSESL", "Sph:+12345678,25|Zyl:k.A.|Axe:5|Add: 1"}});
    // The first prompt is answered with 0.25, the second is cancelled.
    d.t.prompter.inputs = {QString("0.25"), std::nullopt};
    PosDetFields f = prefilled();
    fncSphCylVonOrdiSys(d.ctx(), 1, EyeValueKind::Spectacles, f);
    // The cancelled cylinder is left empty, while the left sphere, too long for its field, keeps
    // the prefilled 1.
    EXPECT_EQ(lenses(f), (std::vector<QString>{"0,25", "-0,50", "090", "2,00", "1", "", "5", "1"}));
    ASSERT_EQ(d.t.prompter.shown.size(), 2);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(d.t.prompter.shown[0].text, "Kein gültiges Zahlenformat für Sph/R!\nBitte korrigieren Sie den Wert!");
    // The preset shows the value in upper case with dots turned to commas, as "k.A." becomes
    // "K,A,".
    EXPECT_EQ(d.t.prompter.shown[0].preset, "PLAN");
    EXPECT_EQ(d.t.prompter.shown[1].text, "Kein gültiges Zahlenformat für Cyl/L!\nBitte korrigieren Sie den Wert!");
    EXPECT_EQ(d.t.prompter.shown[1].preset, "K,A,");
}

INSTANTIATE_TEST_SUITE_P(Backends, EyeValuesTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
