/*
 * Tests the claim-position dialog frmPosDet against each backend. The fixture stores a fund that
 * demands spectacle values, a patient with stored spectacle values and position 700 of claim 500;
 * open() sets the three keys, loads and shows the dialog. The tests cover what loads into the
 * fields, the buttons that take over or clear lens values, what "&OK" writes, the refusal message
 * for invalid lens values, the warning for missing ones, refusal when the row was changed or
 * deleted elsewhere, and what frmDlgPosDet reports. The FakePrompter records every message and
 * serves queued inputs and answers, so no message box blocks the test.
 */
#include "ui/claims/frmposdet.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "ui/common/dropdown.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

// Common start of every refusal; each case appends the value as the field holds it and a tail.
const QString kRefused =
    QStringLiteral("Die eingegebenen Brillenwerte sind ungültig! Bitte ändern Sie die Eingabe.\nUngültiger Wert: ");

QLineEdit* edit(QWidget* w, const char* name)
{
    auto* e = w->findChild<QLineEdit*>(name);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void; a missing field is reported and null is returned.
    EXPECT_TRUE(e) << name;
    return e;
}
void click(QWidget* w, const char* name)
{
    auto* b = w->findChild<QPushButton*>(name);
    // A failing ASSERT returns from this helper only, not from the calling test.
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}
// Types the text into the field as a user would, replacing what it shows;
// letters beyond ASCII, which the test keyboard lacks, are inserted.
void type(QWidget* w, const char* name, const QString& text)
{
    QLineEdit* e = edit(w, name);
    // Clearing first makes the typed characters replace the loaded text instead of adding to it.
    e->clear();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(e, c.toLatin1());
        else
            e->insert(QString(c));
    }
}
QStringList lensFields(QWidget* w)
{
    QStringList out;
    // Right sphere, cylinder, axis and addition, then the same four for the left eye; every
    // expected list in these tests follows this order.
    for (const char* name : {"txRSPH", "txRCYL", "txRAXE", "txRADD", "txLSPH", "txLCYL", "txLAXE", "txLADD"})
        out << edit(w, name)->text();
    return out;
}

// Position 700 of claim 500 (patient 1, fund 1, which demands spectacle
// values); the patient's last synchronisation left spectacle values.
class PositionDialog : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        test::insertFund(d->db(), 1, {{"KZBRIWERTE", 1}});
        test::insertPatient(d->db(), 1,
                            {{"EXTINFO", "Brille"}, {"BRILLER", "+1.25|-0.50|90|2.00"}, {"BRILLEL", "x1|-0.25|5|"}});
        test::insertClaim(d->db(), 500, 1, 1);
        test::insertClaimPosition(d->db(), 700, 500,
                                  {{"ANZ", 2},
                                   {"KBEZ", "KL wei"},
                                   {"BEZ", "Kontaktlinse weich"},
                                   {"TARIFNETTO", 81.5},
                                   {"SBBRUTTO", 12.0},
                                   {"MAXKABRUTTO", 60.0},
                                   {"RSPH", "-2,25"},
                                   {"RCYL", "-0,75"},
                                   {"RAXE", "180"},
                                   {"RADD", "1,5"},
                                   {"LSPH", "-2,5"},
                                   {"LAXE", "170"},
                                   {"SBTYP", "F"},
                                   {"KZNOSB", 1},
                                   {"KREG", "3"}});
    }
    AppContext& ctx() { return d->ctx(); }
    test::FakePrompter& prompter() { return d->t.prompter; }
    // Reads one column of row 700 straight from the database; the column name is pasted into the
    // statement.
    QVariant stored(const QString& column)
    {
        return d->db().scalar("SELECT " + column + " FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 700");
    }
    // The keys must be set before load(), which reads the position they name.
    std::unique_ptr<ui::frmPosDet> open(int scheinPosId = 700)
    {
        auto w = std::make_unique<ui::frmPosDet>(ctx());
        w->fPID = 1;
        w->fSCHEINPOSID = scheinPosId;
        w->fKASSID = 1;
        w->load();
        w->show();
        return w;
    }

    std::unique_ptr<DbContext> d;
};

TEST_P(PositionDialog, ShowsThePosition)
{
    const auto w = open();
    EXPECT_EQ(w->windowTitle(), "Kassenposition");
    EXPECT_EQ(edit(w.get(), "txANZ")->text(), "2");
    EXPECT_EQ(edit(w.get(), "txANZ")->maxLength(), 2);
    EXPECT_EQ(edit(w.get(), "txKBEZ")->text(), "KL wei");
    EXPECT_TRUE(edit(w.get(), "txKBEZ")->isReadOnly());
    EXPECT_TRUE(edit(w.get(), "txBEZ")->isReadOnly());
    EXPECT_EQ(edit(w.get(), "mxTARIFNETTO")->text(), "81,50");
    EXPECT_EQ(edit(w.get(), "mxSBBRUTTO")->toolTip(),
              "SB Brutto wird nur bei Kassen mit Fixwertberechnung berücksichtigt");
    // LCYL and LADD are not stored for the position, so their fields are empty.
    EXPECT_EQ(lensFields(w.get()), (QStringList{"-2,25", "-0,75", "180", "1,5", "-2,5", "", "170", ""}));
    EXPECT_TRUE(w->findChild<QCheckBox*>("cbSBTYP")->isChecked());
    EXPECT_TRUE(w->findChild<QCheckBox*>("cbKZNOSB")->isChecked());
    auto* region = w->findChild<QComboBox*>("ddKREG");
    EXPECT_EQ(ui::dropDownCode(region), "3");
    // Four regions are offered, the first meaning no assignment.
    EXPECT_EQ(region->count(), 4);
    EXPECT_EQ(region->itemText(0), "keine Zuordnung möglich");
    EXPECT_EQ(w->findChild<QPushButton*>("sfHoleBrille")->toolTip(),
              "Brillenwerte aus Ordinationssystem holen (erfordert Schnittstelle)");
    EXPECT_EQ(w->findChild<QPushButton*>("sfHoleRefrak")->toolTip(),
              "Refraktion aus Ordinationssystem holen (erfordert Schnittstelle)");
}

TEST_P(PositionDialog, ButtonsTakeOverAndRemoveLensValues)
{
    const auto w = open();
    click(w.get(), "sfEntferneBrillenwerte");
    // Removal clears sphere, cylinder and addition on both sides but keeps the axes 180 and 170.
    EXPECT_EQ(lensFields(w.get()), (QStringList{"", "", "180", "", "", "", "170", ""}));

    // The left sphere is no number: the user corrects it in the input box.
    prompter().inputs = {QString("-1.0")};
    click(w.get(), "sfHoleBrille");
    // Right-side points become commas: "+1.25" shows as "+1,25" and "2.00" as "2,00". The
    // corrected "-1.0" shows as "-1,0", and the empty left addition stays empty.
    EXPECT_EQ(lensFields(w.get()), (QStringList{"+1,25", "-0,50", "90", "2,00", "-1,0", "-0,25", "5", ""}));
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].text, "Kein gültiges Zahlenformat für Sph/L!\nBitte korrigieren Sie den Wert!");
    EXPECT_EQ(prompter().shown[0].preset, "X1");

    // Refraction values of the text form never touch the axes; none stored clears the rest.
    click(w.get(), "sfHoleRefrak");
    // The axes 90 and 5 left by the spectacle take-over stay; every other lens field is cleared.
    EXPECT_EQ(lensFields(w.get()), (QStringList{"", "", "90", "", "", "", "5", ""}));
    EXPECT_EQ(stored("RSPH").toString(), "-2,25");  // nothing is written before "&OK"
}

TEST_P(PositionDialog, OkSavesTheTypedValuesAndCloses)
{
    const auto w = open();
    type(w.get(), "txANZ", "1");
    type(w.get(), "mxTARIFNETTO", "90,4");
    type(w.get(), "txRSPH", "+1,75");
    // The axis field is not checked as a number: apostrophe, percent, underscore and umlaut are
    // stored verbatim.
    type(w.get(), "txRAXE", "ohne '%_ü");
    w->findChild<QCheckBox*>("cbSBTYP")->setChecked(false);
    // A region code of a single blank is stored as it is.
    ui::setDropDownCode(w->findChild<QComboBox*>("ddKREG"), " ");
    click(w.get(), "sfOK");
    EXPECT_TRUE(w->saved());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(prompter().shown.isEmpty());
    EXPECT_EQ(stored("ANZ").toInt(), 1);
    EXPECT_DOUBLE_EQ(stored("TARIFNETTO").toDouble(), 90.4);
    EXPECT_EQ(stored("RSPH").toString(), "+1,75");
    EXPECT_EQ(stored("RAXE").toString(), "ohne '%_ü");
    // The unchecked box stores "P"; the fixture's checked state came from "F".
    EXPECT_EQ(stored("SBTYP").toString(), "P");
    EXPECT_EQ(stored("KREG").toString(), " ");
}

// Whatever is typed, the save either writes or refuses with the lens-value
// message and leaves the dialog open with the row unchanged; it never fails
// otherwise.
TEST_P(PositionDialog, OddInputGivesTheMessagesNeverACrash)
{
    // Tail for a value written with a decimal point.
    const QString decimalPoint = "\nBitte verwenden sie als Dezimaltrennung einen Beistrich!";
    // Tail for a value that does not read as a number at all.
    const QString examples = "  (Beispiele: 1,75  -2.5 )\n";
    const struct {
        const char* field;
        QString typed;
        QString message;  // after "Ungültiger Wert: " + the value as the field keeps it; empty: saved
        QString kept;     // the text the field holds after typing
    } cases[] = {
        {"txRSPH", "", "", ""},
        {"txRSPH", "abc", "abc" + examples, "abc"},
        {"txRSPH", "1.75", "1.75" + decimalPoint, "1.75"},
        {"txRSPH", "1,2,3", "1,2,3" + examples, "1,2,3"},
        {"txRSPH", "--1", "--1" + examples, "--1"},
        {"txRCYL", "+-0,5", "+-0,5" + examples, "+-0,5"},
        {"txLSPH", "99,999", "99,999\n", "99,999"},
        {"txLSPH", "-99,99", "", "-99,99"},
        {"txLCYL", "123456789012", "1234567890\n", "1234567890"},
        {"txRADD", "1e400", "1e400" + examples, "1e400"},
        {"txLADD", "'%_", "'%_" + examples, "'%_"},
        {"txRAXE", "1.5.7", "", "1.5.7"},
        {"txANZ", "-9", "", "-9"},
        {"txANZ", "ab", "", "ab"},
        {"mxTARIFNETTO", "1e400", "", "1e400"},
        {"mxSBBRUTTO", "12,5,3", "", "12,5,3"},
        {"mxMAXKABRUTTO", "-", "", "-"},
        {"mxTARIFNETTO", "99999999999999999999", "", "999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        prompter().shown.clear();
        const auto w = open();
        type(w.get(), "txLSPH", "-1");  // no warning about missing spheres in the way
        type(w.get(), c.field, c.typed);
        EXPECT_EQ(edit(w.get(), c.field)->text(), c.kept);
        click(w.get(), "sfOK");
        if (c.message.isEmpty()) {
            EXPECT_TRUE(w->saved());
            EXPECT_TRUE(prompter().shown.isEmpty()) << prompter().texts().join("\n").toStdString();
            // Even after "1e400" in the tariff, the amount read back must be a finite number.
            const double amount = stored("TARIFNETTO").toDouble();
            EXPECT_TRUE(std::isfinite(amount));
        } else {
            EXPECT_FALSE(w->saved());
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(prompter().shown.size(), 1);
            EXPECT_EQ(prompter().shown[0].title, "Achtung");
            EXPECT_EQ(prompter().shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(prompter().shown[0].text, kRefused + c.message);
            // The left sphere still holds the fixture value, so a refused save wrote nothing.
            EXPECT_EQ(stored("LSPH").toString(), "-2,5");
        }
        // Restores the left sphere that a saved case overwrote with "-1", so the next case starts
        // from the fixture row.
        d->db().execute("UPDATE OPX_SCHEINPOS SET LSPH = '-2,5' WHERE SCHEINPOSID = 700");
    }
}

TEST_P(PositionDialog, SpectacleValuesAreDemandedButTheSaveGoesOn)
{
    const auto w = open();
    type(w.get(), "txRSPH", "");
    // A sphere of only a blank counts as missing, like an empty one.
    type(w.get(), "txLSPH", " ");
    click(w.get(), "sfOK");
    EXPECT_TRUE(w->saved());
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].title, "Warnung");
    EXPECT_EQ(prompter().shown[0].text, "Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!");
    // The warning does not stop the write: the right sphere is stored empty.
    EXPECT_EQ(stored("RSPH").toString(), "");
}

// Another workstation changes the position while the dialog is open: "&OK"
// writes nothing and the dialog stays; "Ja" shows the position as stored.
TEST_P(PositionDialog, APositionChangedElsewhereIsNotOverwritten)
{
    const auto w = open();
    type(w.get(), "txRSPH", "-3,00");
    // A separate process changes the row through its own connection, acting as "berta@kassa". The
    // arguments are the home directory, the database URL, the actor, the statement and its two
    // bound values.
    QProcess other;
    other.start(OPX_SQL_RUNNER, {ctx().home(), d->tdb.url(), "berta@kassa",
                                 "UPDATE OPX_SCHEINPOS SET LSPH = ? WHERE SCHEINPOSID = ?", "-1,75", "700"});
    // Waits at most 60 seconds for the other process.
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // The queued "Yes" answers the conflict question and reloads the position.
    prompter().answers = {Answer::Yes};
    click(w.get(), "sfOK");
    EXPECT_FALSE(w->saved());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].title, "Position geändert");
    EXPECT_TRUE(prompter().shown[0].text.startsWith(
        "Die Position wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von berta@kassa am "))
        << prompter().shown[0].text.toStdString();
    // The refused save kept the stored right sphere. The reloaded fields show the stored row,
    // including the other workstation's left sphere.
    EXPECT_EQ(stored("RSPH").toString(), "-2,25");
    EXPECT_EQ(edit(w.get(), "txRSPH")->text(), "-2,25");
    EXPECT_EQ(edit(w.get(), "txLSPH")->text(), "-1,75");
    // Typed again on the reloaded position, the save goes through.
    type(w.get(), "txRSPH", "-3,00");
    click(w.get(), "sfOK");
    EXPECT_TRUE(w->saved());
    // The second save keeps the other workstation's left sphere "-1,75".
    EXPECT_EQ(stored("RSPH").toString(), "-3,00");
    EXPECT_EQ(stored("LSPH").toString(), "-1,75");
}

TEST_P(PositionDialog, EntryPointReportsTheSave)
{
    // Handlers are used in order, one per modal call: the first saves, the second leaves.
    test::ModalSteps steps;
    steps
        .on<ui::frmPosDet>([](ui::frmPosDet* w) {
            type(w, "txANZ", "4");
            click(w, "sfOK");
        })
        .on<ui::frmPosDet>([](ui::frmPosDet* w) {
            type(w, "txANZ", "7");
            click(w, "sfExit");
        });
    const ui::PosDetResult saved = ui::frmDlgPosDet(ctx(), {.pid = 1, .scheinPosId = 700, .kassId = 1});
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.scheinPosId, 700);
    const ui::PosDetResult cancelled = ui::frmDlgPosDet(ctx(), {.pid = 1, .scheinPosId = 700, .kassId = 1});
    EXPECT_FALSE(cancelled.saved);
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    // ANZ holds the 4 of the saved run; the 7 typed before leaving is never written.
    EXPECT_EQ(stored("ANZ").toInt(), 4);

    // A position deleted meanwhile: "&OK" writes nothing and the dialog stays open.
    d->db().execute("DELETE FROM OPX_SCHEINPOS");
    test::ModalSteps gone;
    gone.on<ui::frmPosDet>([](ui::frmPosDet* w) {
        type(w, "txANZ", "3");
        click(w, "sfOK");
        // Checked inside the handler, before the exit click ends the modal call.
        EXPECT_TRUE(w->isVisible());
        click(w, "sfExit");
    });
    EXPECT_FALSE(ui::frmDlgPosDet(ctx(), {.pid = 1, .scheinPosId = 700, .kassId = 1}).saved);
    EXPECT_TRUE(gone.done()) << gone.pending().toStdString();
    // The refused save did not insert the deleted row again.
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEINPOS").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, PositionDialog, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
