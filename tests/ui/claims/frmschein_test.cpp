/*
 * Tests the claim editor frmSchein against each backend. The fixture stores funds 1000 and 1001
 * with their positions, patient 500 and parameter 274 holding the preset referring partner. open()
 * builds, loads and shows an editor without a modal loop and keeps it in w, so control() and its
 * helpers always search the most recently opened editor. Nested dialogs (patient editor, fund and
 * position pickers, position dialog, history) are driven by ModalSteps handlers, and messages are
 * read from the fake prompter. Results are checked by reading OPX_SCHEIN and OPX_SCHEINPOS
 * directly.
 */
#include "ui/claims/frmschein.h"

#include "core/claims/positions.h"
#include "core/common/values.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "printed.h"
#include "testcontext.h"
#include "ui/claims/frmklwahl.h"
#include "ui/claims/frmposdet.h"
#include "ui/common/dropdown.h"
#include "ui/common/frmverlauf.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/patients/frmpatdet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace opx;
using opx::test::DbContext;
using opx::test::ModalSteps;
using opx::ui::DruckInput;
using opx::ui::DruckResult;
using opx::ui::frmSchein;

namespace {

// Chooses the fund in the fund picker and takes it.
void pickFund(ui::frmStKassWahl* w, int kassId)
{
    auto* grid = w->findChild<QTableView*>("gdListe");
    // Stops moving as soon as the current id matches, so the matching row stays current.
    for (int r = 0; r < w->rowCount() && w->currentId() != kassId; ++r)
        grid->setCurrentIndex(grid->model()->index(r, 0));
    // If the fund is not listed, the helper fails and returns without choosing.
    ASSERT_EQ(w->currentId(), kassId);
    w->sfWahl_Click();
}

// Chooses the fund position in the position picker and takes it.
void pickPosition(ui::frmKLWahl* w, int kassLeistId)
{
    auto* grid = w->findChild<QTableView*>("gdListe");
    for (int r = 0; r < w->rowCount() && w->currentId() != kassLeistId; ++r)
        grid->setCurrentIndex(grid->model()->index(r, 0));
    // If the position is not listed, the helper fails and returns without choosing.
    ASSERT_EQ(w->currentId(), kassLeistId);
    w->sfWahl_Click();
}

// Fills the patient editor with a new adult patient of the fund and saves.
void enterPatient(ui::frmPatDet* w, const QString& name, const QString& kassId)
{
    w->findChild<QLineEdit*>("txPNNAME")->setText(name);
    w->findChild<QLineEdit*>("txPVNAME")->setText("Anna");
    // This birth date makes the label read "(44 J)" against the default prescription date the
    // tests expect.
    w->findChild<QLineEdit*>("txPGEBDAT")->setText("10.01.1980");
    w->findChild<QLineEdit*>("txPSVNR")->setText("0000");
    ui::setDropDownCode(w->findChild<QComboBox*>("ddPGESCH"), "2");
    ui::setDropDownCode(w->findChild<QComboBox*>("ddKasse"), kassId);
    // The save also closes the patient editor, which ends the modal step.
    w->sfOK_Click();
}

// Fund 1000 bills approval numbers and spectacle values, fund 1001 neither
// and limits the fund's share to 40. Patient 500 is an adult of fund 1000.
// The referring partner 130002 is preset.
class ScheinTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        test::insertFund(d->db(), 1000, {{"KBEZ", "WGKK"}, {"BEZ", "Wiener Kasse"}});
        // KAMAXBRUTTO 40 caps fund 1001's share, as checked by the "40,00" shown after adding
        // positions.
        test::insertFund(d->db(), 1001, {{"KBEZ", "BVA"}, {"BEZ", "Beamtenkasse"}, {"KAMAXBRUTTO", 40.0}});
        test::insertFundPosition(d->db(), 10, 1000, {{"TARIFNETTO", 50.0}, {"KBEZ", "KL"}, {"BEZ", "Kontaktlinse"}});
        // Group 1 positions make the editor label the date "Kontrolle am:". They are refused on a
        // claim that already holds positions outside that group.
        test::insertFundPosition(d->db(), 11, 1000, {{"TARIFNETTO", 20.0}, {"GRP", 1}, {"BEZ", "Kontrolle"}});
        test::insertFundPosition(d->db(), 20, 1001, {{"TARIFNETTO", 50.0}, {"KBEZ", "KL"}, {"BEZ", "Linse BVA"}});
        test::insertFundPosition(d->db(), 21, 1001, {{"TARIFNETTO", 20.0}, {"GRP", 1}, {"BEZ", "Kontrolle BVA"}});
        test::insertFundPosition(d->db(), 22, 1001,
                                 {{"TARIFNETTO", 2.5}, {"ANZ", 3}, {"KBEZ", "Pfl"}, {"BEZ", "Pflegemittel"}});
        test::insertPatient(d->db(), 500, {{"PNNAME", "Huber"}, {"KASSID", 1000}});
        d->ctx().params().put(274, "130002");
    }

    // Opens the editor as fncDlgSchein would, without a modal loop.
    frmSchein& open(int scheinId)
    {
        // Assigning w destroys any editor opened before, so each open() discards the previous one.
        w = std::make_unique<frmSchein>(d->ctx());
        w->fSCHEINID = scheinId;
        w->load();
        w->show();
        return *w;
    }

    template <class T = QWidget>
    T* control(const char* name) const
    {
        T* c = w->findChild<T*>(name);
        // EXPECT because this helper returns a value; a missing control is reported and null is
        // returned.
        EXPECT_TRUE(c) << name;
        return c;
    }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(name); }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QString label(const char* name) const { return control<QLabel>(name)->text(); }
    QStringList shown() const { return d->t.prompter.texts(); }
    QVariant column(int scheinId, const QString& name) const
    {
        // The claim id is bound as a parameter while the column name is pasted into the statement.
        return d->db().scalar("SELECT " + name + " FROM OPX_SCHEIN WHERE SCHEINID = ?", {scheinId});
    }
    int claims() const { return d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEIN").toInt(); }
    int positions() const { return d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEINPOS").toInt(); }

    // A claim of patient 500 and fund 1000 with one position of kassLeistId.
    int storedClaim(int scheinId, int kassLeistId = 10, const QVariantMap& extra = {})
    {
        test::insertClaim(
            d->db(), scheinId, 500, 1000,
            test::merged({{"KASSKBEZ", "WGKK"}, {"KASSBEZ", "Wiener Kasse"}, {"VPNUW", "130002"}}, extra));
        // A kassLeistId of 0 stores the claim without any position.
        if (kassLeistId) {
            EXPECT_TRUE(fncScheinPosAdd(d->ctx(), scheinId, 1000, 1, kassLeistId));
        }
        return scheinId;
    }

    std::unique_ptr<DbContext> d;
    std::unique_ptr<frmSchein> w;
};

TEST_P(ScheinTest, NewClaimTakesTheNewPatientsFundSilentlyAndIsSaved)
{
    frmSchein& e = open(0);
    // A new claim gets an id at once and is already stored, as the count of 1 below confirms.
    EXPECT_EQ(e.fSCHEINID, 1000);
    EXPECT_EQ(e.windowTitle(), "Schein Nr. 1000  -  Abrechnungsversion=12");
    EXPECT_EQ(edit("txVPNUW")->text(), "130002");
    EXPECT_EQ(label("lbPatient"), "");
    EXPECT_EQ(label("lbVDAT"), "Verordnung am:");
    EXPECT_EQ(control<QDateEdit>("dpVDAT")->date(), QDate(2024, 12, 5));
    EXPECT_FALSE(box("cbDATBEW")->isChecked());
    // The limit label stays hidden while no share has been limited.
    EXPECT_FALSE(control<QLabel>("lbLimit")->isVisible());
    EXPECT_TRUE(control<QPushButton>("sfDruckVO")->isEnabled());
    EXPECT_EQ(claims(), 1);

    // "&OK" without a patient does nothing.
    e.sfOK_Click();
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(shown().isEmpty());

    ModalSteps steps;
    steps.on<ui::frmPatDet>([](ui::frmPatDet* p) { enterPatient(p, "Berger", "1000"); });
    e.sfPatNeu_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(label("lbPatient"), "Berger Anna (44 J)");
    EXPECT_EQ(label("lbKasse"), "Wiener Kasse");
    EXPECT_EQ(edit("mxSBMINBRUTTO")->text(), "72,60");
    // For a new claim, taking the patient's fund gives no fund-change message.
    EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();

    e.sfOK_Click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(e.result(), QDialog::Accepted);
    // The patient created in the patient editor received id 1000.
    EXPECT_EQ(column(1000, "PID").toInt(), 1000);
    EXPECT_EQ(column(1000, "KASSID").toInt(), 1000);
    EXPECT_EQ(column(1000, "KASSKBEZ").toString(), "WGKK");
    EXPECT_EQ(column(1000, "VPNUW").toString(), "130002");
    EXPECT_DOUBLE_EQ(column(1000, "SBMINBRUTTO").toDouble(), 72.6);
    EXPECT_EQ(column(1000, "VDAT").toDate(), QDate(2024, 12, 5));
    // The approval box was never checked, so DATBEW stays NULL.
    EXPECT_TRUE(column(1000, "DATBEW").isNull());
    EXPECT_TRUE(column(1000, "DATABR").isNull());
    EXPECT_EQ(claims(), 1);
}

// A new claim of a patient of fund 1001, whose share is limited to 40: the
// positions come through the picker and the position dialog, each change
// recalculates, and a position of another group is refused.
TEST_P(ScheinTest, PositionsArePickedEditedAndRemovedWithTheRecalculation)
{
    frmSchein& e = open(0);
    auto* grid = control<QTableView>("gdPos");
    const auto cell = [grid](int row, int column) { return grid->model()->index(row, column).data().toString(); };
    ModalSteps steps;
    steps.on<ui::frmPatDet>([](ui::frmPatDet* p) { enterPatient(p, "Berger", "1001"); });
    e.sfPatNeu_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();

    steps.on<ui::frmKLWahl>([](ui::frmKLWahl* p) { pickPosition(p, 20); });
    // sfPosPaar adds the lens with quantity 2, while sfPosAdd below keeps the position's own
    // quantity.
    e.sfPosPaar_Click();
    steps.on<ui::frmKLWahl>([](ui::frmKLWahl* p) { pickPosition(p, 22); });
    e.sfPosAdd_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(0, 1), "Linse BVA");
    EXPECT_EQ(cell(1, 0), "3");  // the fund position's own quantity
    EXPECT_EQ(label("lbLimit"), "Der Kassenanteil wurde limitiert!");
    EXPECT_TRUE(control<QLabel>("lbLimit")->isVisible());
    // Fund 1001 caps the share at 40, so the share shows "40,00" and the limit label appears.
    EXPECT_EQ(edit("mxKABRUTTO")->text(), "40,00");
    EXPECT_EQ(label("lbVDAT"), "Verordnung am:");
    EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();
    // Adding saved the claim on the way.
    EXPECT_EQ(column(e.fSCHEINID, "PID").toInt(), 1000);

    steps.on<ui::frmKLWahl>([](ui::frmKLWahl* p) { pickPosition(p, 21); });
    e.sfPosAdd_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    // Position 21 is group 1 and cannot join the lens and care item already present; the grid
    // keeps its two rows.
    EXPECT_EQ(shown(), QStringList{"Diese Position ist zusammen mit der bestehenden Gruppe nicht kombinierbar.\n"
                                   "Bitte legen Sie einen gesonderten Schein an!"});
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // The dialog edits the current row (Enter in the grid opens it, as a double
    // click does, and leaves the claim open), "&Entfernen" removes one; the
    // amounts follow.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    steps.on<ui::frmPosDet>([](ui::frmPosDet* p) {
        p->findChild<QLineEdit*>("txANZ")->setText("1");
        p->sfOK_Click();
    });
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(cell(0, 0), "1");
    grid->setCurrentIndex(grid->model()->index(1, 1));
    e.sfPosDel_Click();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // Only the sum is fixed; how the gross amount splits between patient and fund is left to the
    // calculation.
    const double sb = xCToD(edit("mxSBBRUTTO")->text());
    const double ka = xCToD(edit("mxKABRUTTO")->text());
    EXPECT_DOUBLE_EQ(sb + ka, 60.0);  // one lens of 50 net

    ASSERT_TRUE(e.fncSave());
    // POSTEXT sums up the remaining positions as quantity, "x" and short name.
    EXPECT_EQ(column(e.fSCHEINID, "POSTEXT").toString(), "1 x KL");
    EXPECT_DOUBLE_EQ(column(e.fSCHEINID, "TARIFNETTO").toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(column(e.fSCHEINID, "SBBRUTTO").toDouble(), sb);
    EXPECT_DOUBLE_EQ(column(e.fSCHEINID, "KABRUTTO").toDouble(), ka);
}

// The save's refusals stop it with their message and keep the fields as
// typed; its warnings let it go on.
TEST_P(ScheinTest, SaveRefusesAndWarnsAsTheFieldsSay)
{
    // Fund 1000 now demands an approval number and spectacle values, so the valid cases get those
    // warnings.
    d->db().execute("UPDATE OPX_STKASS SET KZBEWILLNR = 1, KZBRIWERTE = 1 WHERE KASSID = 1000");
    const QString bewill = "Warnung: Bei dieser Kasse ist die Angabe einer Bewilligungsnummer erforderlich!";
    const QString spectacles =
        "Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!\n"
        "Geben Sie die Brillenwerte in den entsprechenden Positionen ein. "
        "Schaltfläche [Bearbeiten] ";
    const QString signature = "Warnung: Die Unterschrift des Patienten wurde nicht eingetragen!";
    struct Case {
        const char* vpnuw;
        const char* bewnr;
        bool dates;  // approval and handover given
        bool sign;
        bool saved;
        QStringList messages;
    };
    // An empty partner and "99999" get the same capture message, while "130003" is called wrong;
    // these three refuse the save. With a valid partner, the warnings come in the order approval
    // number, spectacle values, signature, and the save still goes through.
    const Case cases[] = {
        {"99999", "", false, false, false, {"Bitte Vertragspartnernummer des Zuweisers erfassen!"}},
        {"", "", false, false, false, {"Bitte Vertragspartnernummer des Zuweisers erfassen!"}},
        {"130003", "", false, false, false, {"Vertragspartnernummer des Zuweisers ist falsch! Bitte korrigieren."}},
        {"130002", "", true, false, true, {bewill, spectacles, signature}},
        {"130002", "B-17", true, true, true, {spectacles}},
        {"130002", "B-17", false, false, true, {spectacles}},
    };
    int scheinId = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vpnuw) + "/" + c.bewnr);
        // A fresh claim for each case keeps an earlier save from affecting the next.
        storedClaim(++scheinId);
        d->t.prompter.shown.clear();
        open(scheinId);
        edit("txVPNUW")->setText(c.vpnuw);
        edit("txBEWNR")->setText(c.bewnr);
        box("cbDATBEW")->setChecked(c.dates);
        // The dates are set even when their boxes are unchecked; only a checked box lets its date
        // be stored, as the DATEMP check below shows.
        control<QDateEdit>("dpDATBEW")->setDate(QDate(2024, 3, 20));
        box("cbDATEMP")->setChecked(c.dates);
        control<QDateEdit>("dpDATEMP")->setDate(QDate(2024, 4, 2));
        box("cbKZSIGN")->setChecked(c.sign);
        EXPECT_EQ(w->fncSave(), c.saved);
        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(edit("txVPNUW")->text(), c.vpnuw);
        EXPECT_EQ(column(scheinId, "BEWNR").toString(), c.saved ? QString(c.bewnr) : QString());
        EXPECT_EQ(column(scheinId, "DATEMP").isNull(), !(c.saved && c.dates));
        // DATABR is set only by a save that has the approval and handover dates, to the value
        // checked here.
        EXPECT_EQ(column(scheinId, "DATABR").toDate(), c.saved && c.dates ? QDate(2024, 3, 5) : QDate());
    }
}

// The warning about missing spectacle values tells the user to enter them
// through the positions' [Bearbeiten]: "&OK" saves the claim and keeps the
// editor open at the positions, so the advice can be followed; then "&OK"
// closes without the warning. Once warned, a second "&OK" closes even with the
// values still missing.
TEST_P(ScheinTest, MissingSpectacleValuesKeepTheEditorOpenForThePositions)
{
    d->db().execute("UPDATE OPX_STKASS SET KZBRIWERTE = 1 WHERE KASSID = 1000");
    const QString spectacles =
        "Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!\n"
        "Geben Sie die Brillenwerte in den entsprechenden Positionen ein. "
        "Schaltfläche [Bearbeiten] ";
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "values entered" : "values left out");
        const int scheinId = storedClaim(follow ? 2001 : 2002);
        d->t.prompter.shown.clear();
        frmSchein& e = open(scheinId);
        edit("txTXT")->setText("erste Fassung");
        e.sfOK_Click();
        // The first "&OK" saves the text but shows the warning and stays open, with focus on the
        // positions grid and a current row, so sfPosEdit can act at once.
        ASSERT_EQ(shown(), QStringList{spectacles});
        EXPECT_EQ(d->t.prompter.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(d->t.prompter.shown[0].title, "Warnung");
        EXPECT_EQ(column(scheinId, "TXT").toString(), "erste Fassung");
        EXPECT_TRUE(e.isVisible());
        auto* grid = control<QTableView>("gdPos");
        EXPECT_EQ(e.focusWidget(), grid);
        EXPECT_TRUE(grid->currentIndex().isValid());

        d->t.prompter.shown.clear();
        if (follow) {
            ModalSteps steps;
            steps.on<ui::frmPosDet>([](ui::frmPosDet* p) {
                p->findChild<QLineEdit*>("txRSPH")->setText("-2,50");
                p->sfOK_Click();
            });
            control<QPushButton>("sfPosEdit")->click();
            EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        }
        edit("txTXT")->setText("zweite Fassung");
        e.sfOK_Click();
        // With the values entered, no warning appears; without them it appears again, yet the
        // editor closes.
        EXPECT_EQ(shown(), follow ? QStringList() : QStringList{spectacles});
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(e.result(), QDialog::Accepted);
        EXPECT_EQ(column(scheinId, "TXT").toString(), "zweite Fassung");
    }
}

// Every way of closing a new claim that has no patient removes the claim and
// the positions it got meanwhile.
TEST_P(ScheinTest, ClosingANewClaimWithoutPatientLeavesNothing)
{
    const std::function<void(frmSchein&)> ways[] = {
        [](frmSchein& e) { e.findChild<QPushButton*>("sfExit")->click(); },
        [](frmSchein& e) { QTest::keyClick(&e, Qt::Key_Escape); },
        [](frmSchein& e) { e.close(); },
    };
    for (const auto& close : ways) {
        frmSchein& e = open(0);
        const int scheinId = e.fSCHEINID;
        ModalSteps steps;
        steps.on<ui::frmStKassWahl>([](ui::frmStKassWahl* p) { pickFund(p, 1000); });
        e.sfKassWahl_Click();
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        // The position is added straight to the database; fncReqDet reloads the grid to show it.
        ASSERT_TRUE(fncScheinPosAdd(d->ctx(), scheinId, 1000, 1, 10));
        e.fncReqDet();
        EXPECT_EQ(control<QTableView>("gdPos")->model()->rowCount(), 1);
        close(e);
        EXPECT_FALSE(e.isVisible());
        // Closing deletes the patient-less claim together with its position.
        EXPECT_EQ(claims(), 0);
        EXPECT_EQ(positions(), 0);
    }

    // A claim with a patient stays, whichever way it is closed.
    storedClaim(3000);
    // The claim stored with patient 500 survives closing.
    open(3000).close();
    EXPECT_EQ(claims(), 1);
    EXPECT_EQ(positions(), 1);
}

TEST_P(ScheinTest, ClaimOfADeletedPatientAndFundOpensEmptyAndIsCorrected)
{
    // Patient 777 and fund 888 are not stored, so the claim points at rows that do not exist.
    test::insertClaim(d->db(), 4000, 777, 888, {{"KASSBEZ", "Alte Kasse"}, {"VPNUW", "130002"}});
    frmSchein& e = open(4000);
    EXPECT_EQ(label("lbPatient"), "");
    EXPECT_EQ(label("lbKasse"), "");

    // The patient's fund replaces the vanished one, with the message of a fund change.
    ModalSteps steps;
    steps.on<ui::frmPatDet>([](ui::frmPatDet* p) { enterPatient(p, "Neumann", "1001"); });
    e.sfPatNeu_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(label("lbPatient"), "Neumann Anna (44 J)");
    EXPECT_EQ(label("lbKasse"), "Beamtenkasse");
    EXPECT_EQ(shown(), QStringList{"Vorsicht: Kassenwechsel - Bitte Positionen neu erfassen!"});
    ASSERT_TRUE(e.fncSave());
    EXPECT_EQ(column(4000, "PID").toInt(), 1000);
    EXPECT_EQ(column(4000, "KASSID").toInt(), 1001);
    EXPECT_EQ(column(4000, "KASSBEZ").toString(), "Beamtenkasse");

    // A vanished fund on a claim whose patient stays is asked for on saving.
    test::insertClaim(d->db(), 4001, 500, 888, {{"KASSBEZ", "Alte Kasse"}, {"VPNUW", "130002"}});
    frmSchein& f = open(4001);
    EXPECT_EQ(label("lbKasse"), "");
    d->t.prompter.shown.clear();
    ModalSteps pick;
    pick.on<ui::frmStKassWahl>([](ui::frmStKassWahl* p) { pickFund(p, 1000); });
    // With no valid fund, the save shows the message and opens the fund picker; the handler picks
    // 1000 and the save then succeeds.
    ASSERT_TRUE(f.fncSave());
    EXPECT_TRUE(pick.done()) << pick.pending().toStdString();
    // value(0) yields an empty string if nothing was shown, so the check fails instead of
    // crashing.
    EXPECT_EQ(shown().value(0), "Dieser Schein ist noch keiner Kasse zugeordnet! Bitte wählen Sie eine Kasse.");
    EXPECT_EQ(column(4001, "KASSID").toInt(), 1000);
}

TEST_P(ScheinTest, PatientOfAnotherFundRemovesThePositionsAfterTheMessage)
{
    storedClaim(5000);
    frmSchein& e = open(5000);
    EXPECT_EQ(control<QTableView>("gdPos")->model()->rowCount(), 1);
    ModalSteps steps;
    steps.on<ui::frmPatDet>([](ui::frmPatDet* p) { enterPatient(p, "Wagner", "1001"); });
    e.sfPatNeu_Click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(shown(), QStringList{"Vorsicht: Kassenwechsel - Bitte Positionen neu erfassen!"});
    // The message comes first; then the positions of the old fund are deleted from both the
    // database and the grid.
    EXPECT_EQ(positions(), 0);
    EXPECT_EQ(control<QTableView>("gdPos")->model()->rowCount(), 0);
    EXPECT_EQ(label("lbKasse"), "Beamtenkasse");

    // A patient dialog left without a patient changes nothing.
    ModalSteps cancel;
    cancel.on<ui::frmPatDet>([](ui::frmPatDet* p) { p->sfExit_Click(); });
    e.sfPatNeu_Click();
    EXPECT_TRUE(cancel.done()) << cancel.pending().toStdString();
    // The patient label still names the earlier patient.
    EXPECT_EQ(label("lbPatient"), "Wagner Anna (44 J)");
}

// Text fields keep apostrophes, umlauts, "%" and "_"; amounts typed in any
// form are read as numbers or as 0, the limits as absolute values.
TEST_P(ScheinTest, OddTextAndAmountsAreStoredExactly)
{
    struct Case {
        const char* typed;
        double stored;
    };
    // "-20" is stored as 20, "abc" and an empty field as 0, and surrounding blanks are ignored.
    const Case amounts[] = {{"-20", 20}, {"20,5", 20.5}, {"abc", 0}, {"", 0}, {"  7,25 ", 7.25}};
    int scheinId = 6000;
    for (const Case& a : amounts) {
        SCOPED_TRACE(a.typed);
        storedClaim(++scheinId, 0);
        open(scheinId);
        edit("txBEWNR")->setText("O'_%äÖß");
        edit("txTXT")->setText("D'Ärger 100% _x_ \"zitiert\"");
        edit("txABLEHNGRUND")->setText("50%_über'm Limit");
        // The diagnosis combo box accepts free text through its edit line.
        control<QComboBox>("ddDIAG")->setEditText("Myopie 'stark' % _");
        edit("mxSBMINBRUTTO")->setText(a.typed);
        edit("mxKAMAXBRUTTO")->setText(a.typed);
        ASSERT_TRUE(w->fncSave());
        EXPECT_EQ(column(scheinId, "BEWNR").toString(), "O'_%äÖß");
        EXPECT_EQ(column(scheinId, "TXT").toString(), "D'Ärger 100% _x_ \"zitiert\"");
        EXPECT_EQ(column(scheinId, "ABLEHNGRUND").toString(), "50%_über'm Limit");
        EXPECT_EQ(column(scheinId, "DIAG").toString(), "Myopie 'stark' % _");
        EXPECT_DOUBLE_EQ(column(scheinId, "SBMINBRUTTO").toDouble(), a.stored);
        EXPECT_DOUBLE_EQ(column(scheinId, "KAMAXBRUTTO").toDouble(), a.stored);
    }
    EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();
}

TEST_P(ScheinTest, ButtonsBesideTheFields)
{
    // Position 11 is group 1. VPNUW "0" counts as unset, and the billing id 1234 is there for the
    // reset button to clear.
    storedClaim(7000, 11, {{"KASSABRID", 1234}, {"VPNUW", "0"}, {"TXT", "alt"}, {"SBMINBRUTTO", 10.0}});
    frmSchein& e = open(7000);
    // Group 1 positions are controls; an unset referring partner takes the preset.
    EXPECT_EQ(label("lbVDAT"), "Kontrolle am:");
    EXPECT_EQ(control<QDateEdit>("dpVDAT")->accessibleName(), "Kontrolle am:");
    EXPECT_EQ(edit("txVPNUW")->text(), "130002");

    // With no older claim of the patient, only the message appears and the note keeps "alt".
    e.sfInfoLetzterSchein_Click();
    EXPECT_EQ(shown(), QStringList{"Es existiert kein älterer Schein!"});
    EXPECT_EQ(edit("txTXT")->text(), "alt");
    storedClaim(6999, 0, {{"DATBEW", QDate(2023, 2, 1)}});
    e.sfInfoLetzterSchein_Click();
    // The older claim 6999 gives its approval date and an empty handover date, written over the
    // note.
    EXPECT_EQ(edit("txTXT")->text(), "letzte Bew.: 01.02.2023, letzte Abg.: ");

    edit("txVPNUW")->setText("999990");
    // The partner button puts the preset back in place of the typed number.
    e.sfZuweiser_Click();
    EXPECT_EQ(edit("txVPNUW")->text(), "130002");

    EXPECT_EQ(edit("txKASSABRID")->text(), "1234");
    e.findChild<QPushButton*>("sfAbrReset")->click();
    // The reset sets the billing id to 0, which the save stores.
    EXPECT_EQ(edit("txKASSABRID")->text(), "0");

    // Charged back to the fund, the amounts show negated.
    const QString patient = edit("mxSBBRUTTO")->text();
    ASSERT_NE(patient, "0,00");
    box("cbKZVORZ")->click();
    // The box only negates what is shown; the stored deductible stays positive.
    EXPECT_EQ(edit("mxSBBRUTTO")->text(), "-" + patient);

    ASSERT_TRUE(e.fncSave());
    EXPECT_EQ(column(7000, "KASSABRID").toInt(), 0);
    EXPECT_EQ(column(7000, "KZVORZ").toInt(), 1);
    EXPECT_GT(column(7000, "SBBRUTTO").toDouble(), 0);
}

TEST_P(ScheinTest, HistoryButtonShowsWhoChangedTheClaimAndItsPositions)
{
    storedClaim(7000);
    // Statements that follow are recorded as done by this actor, which the history then shows.
    d->db().setActor("anna@empfang");
    d->db().execute("UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"neue Notiz", 7000});
    frmSchein& e = open(7000);
    QStringList rows;
    QString title;
    ModalSteps steps;
    steps.on<ui::frmVerlauf>([&](ui::frmVerlauf* v) {
        title = v->windowTitle();
        // The first table view in the history dialog; the loop guards against its absence.
        auto* grid = v->findChild<QTableView*>();
        for (int r = 0; grid && r < grid->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                cells << grid->model()->index(r, c).data().toString();
            // Drops the first column and joins the rest with '|'.
            rows << cells.mid(1).join('|');
        }
        // Rejecting ends the modal call of the history dialog.
        v->reject();
    });
    e.findChild<QPushButton*>("sfVerlauf")->click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(title, "Verlauf Schein Nr. 7000");
    // The old text is empty here because the stored claim had no note.
    EXPECT_TRUE(rows.contains("anna@empfang|geändert|TXT||neue Notiz")) << rows.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString& r) { return r.contains("Position"); }))
        << rows.join('\n').toStdString();
}

TEST_P(ScheinTest, NewPrescriptionDateMovesThePatientIntoAnotherBand)
{
    // Co-insured: from 15 the young band applies.
    test::insertPatient(d->db(), 501,
                        {{"PNNAME", "Jung"}, {"PGEBDC10", "01.06.2009"}, {"KASSID", 1000}, {"VNNAME", "Jung"}});
    test::insertClaim(d->db(), 8000, 501, 1000, {{"VPNUW", "130002"}, {"VDAT", QDate(2024, 5, 1)}});
    frmSchein& e = open(8000);
    EXPECT_EQ(label("lbPatient"), "Jung Max (14 J)");
    // Changing the date immediately recomputes the age from 14 to 15, which moves the patient into
    // the young band with its own minimum deductible and info text.
    control<QDateEdit>("dpVDAT")->setDate(QDate(2024, 6, 1));
    EXPECT_EQ(label("lbPatient"), "Jung Max (15 J)");
    EXPECT_EQ(edit("mxSBMINBRUTTO")->text(), "24,20");
    EXPECT_EQ(label("lbINFO"), "WGKK/Tarif unter 27 Jahre und mitvers.");
    EXPECT_TRUE(e.fncSave());
    EXPECT_EQ(column(8000, "VDAT").toDate(), QDate(2024, 6, 1));
    EXPECT_DOUBLE_EQ(column(8000, "SBMINBRUTTO").toDouble(), 24.2);
}

// Another workstation bills the open claim: "&OK" writes nothing and the
// window stays open; "Nein" keeps the typing, "Ja" shows the claim as stored.
TEST_P(ScheinTest, ASaveRefusedAfterABillingElsewhereKeepsTheWindowOpen)
{
    storedClaim(7100, 10, {{"TXT", "alt"}});
    frmSchein& e = open(7100);
    edit("txTXT")->setText("meine Notiz");
    QProcess other;
    // Another connection bills the claim with billing id 1000, acting as "berta@kassa".
    other.start(OPX_SQL_RUNNER, {d->ctx().home(), d->tdb.url(), "berta@kassa",
                                 "UPDATE OPX_SCHEIN SET KASSABRID = ? WHERE SCHEINID = ?", "1000", "7100"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    const struct {
        Answer answer;
        const char* shownText;
        const char* shownBilling;
    } steps[] = {{Answer::No, "meine Notiz", "0"}, {Answer::Yes, "alt", "1000"}};
    for (const auto& step : steps) {
        d->t.prompter.shown.clear();
        d->t.prompter.answers = {step.answer};
        e.findChild<QPushButton*>("sfOK")->click();
        EXPECT_TRUE(e.isVisible());
        ASSERT_EQ(shown().size(), 1);
        EXPECT_EQ(d->t.prompter.shown[0].title, "Schein geändert");
        EXPECT_TRUE(
            shown()[0].startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz abgerechnet "
                                  "(Abrechnung Nr. 1000, zuletzt von berta@kassa am "))
            << shown()[0].toStdString();
        EXPECT_EQ(edit("txTXT")->text(), step.shownText);
        EXPECT_EQ(edit("txKASSABRID")->text(), step.shownBilling);
        // Neither answer writes the typed note; the other workstation's billing stays.
        EXPECT_EQ(column(7100, "TXT").toString(), "alt");
        EXPECT_EQ(column(7100, "KASSABRID").toInt(), 1000);
    }
}

// "unmittelbare Verord." saves first and shows the prescription only when the
// save went through, with the amounts as the editor shows them.
TEST_P(ScheinTest, PrescriptionIsShownAfterASuccessfulSave)
{
    QTemporaryDir temp;
    // Points TMPDIR at a directory that QTemporaryDir removes when destroyed, keeping the old
    // value to restore at the end.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    storedClaim(9000, 10, {{"SBMINBRUTTO", 10.0}});
    frmSchein& e = open(9000);
    std::vector<DruckInput> previews;
    // Replacing showPreview captures each preview input instead of displaying it, and returns a
    // default DruckResult.
    e.showPreview = [&previews](DruckInput in) {
        previews.push_back(std::move(in));
        return DruckResult();
    };
    edit("txVPNUW")->setText("99999");
    e.sfDruckVO_Click();
    // The refused save stops the preview before anything is captured.
    EXPECT_TRUE(previews.empty());
    EXPECT_EQ(shown(), QStringList{"Bitte Vertragspartnernummer des Zuweisers erfassen!"});

    edit("txVPNUW")->setText("130002");
    box("cbKZVORZ")->click();
    const QString patient = edit("mxSBBRUTTO")->text();
    ASSERT_TRUE(patient.startsWith('-'));
    e.sfDruckVO_Click();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].document.pageCount(), 1);
    const QStringList lines = test::printedLines(previews[0].document);
    EXPECT_TRUE(lines.contains("130002")) << lines.join('|').toStdString();
    // The printed amounts carry the same negated deductible the editor shows.
    EXPECT_TRUE(lines.join('|').contains(patient)) << lines.join('|').toStdString();
    // The save before printing stored the charge-back flag.
    EXPECT_EQ(column(9000, "KZVORZ").toInt(), 1);
    qputenv("TMPDIR", oldTemp);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScheinTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
