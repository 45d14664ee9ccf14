/*
 * Tests frmPatDet, the patient editor: list presets and field limits for a new patient, loading an
 * existing row, the cleanup done when a field is left, the insurance number checks, the order of
 * refusals on OK, saves that meet changes made by another workstation, the history window, and
 * what fncDlgPatDet returns. Each test runs per backend with funds 1000 and 1001 inserted. The
 * helpers act as a user would: open waits until the window is active, type focuses and selects
 * before typing, and leave tabs out and lets the focus events run. In these tests the first new
 * patient saved gets number 1000.
 */
#include "ui/patients/frmpatdet.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "ui/common/dropdown.h"
#include "ui/common/frmverlauf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

using namespace opx;
using opx::test::DbContext;
using opx::ui::frmPatDet;

namespace {

class PatDetTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        opx::test::insertFund(d->db(), 1000, {{"BEZ", "Zentralkasse"}});
        opx::test::insertFund(d->db(), 1001, {{"BEZ", "Arbeiterkasse"}});
    }

    // Opens the editor as fncDlgPatDet would, without a modal loop.
    frmPatDet& open(int pid)
    {
        // Assigning w destroys any editor opened earlier in the same test.
        w = std::make_unique<frmPatDet>(d->ctx());
        w->fPID = pid;
        w->load();
        w->show();
        // Focus and tab handling only work in an active window, so the wait is checked before a
        // test types.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }

    QLineEdit* edit(const char* name) const { return w->findChild<QLineEdit*>(name); }
    QComboBox* list(const char* name) const { return w->findChild<QComboBox*>(name); }
    QPushButton* button(const char* name) const { return w->findChild<QPushButton*>(name); }

    // Types into a field as a user would, having entered it.
    void type(const char* name, const QString& text)
    {
        QLineEdit* field = edit(name);
        field->setFocus();
        // Lets the focus change take effect before it is checked. A failed ASSERT only returns
        // from this helper, not from the test.
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasFocus()) << name;
        // Selecting first makes the keystrokes replace the old contents instead of adding to them.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Leaves the focused field with the tab key and lets posted focus changes run.
    void leave(const char* name)
    {
        QTest::keyClick(edit(name), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    void choose(const char* name, const QString& code)
    {
        ui::setDropDownCode(list(name), code);
        // Catches a code the list does not hold, which would otherwise leave the old entry
        // selected.
        ASSERT_EQ(ui::dropDownCode(list(name)), code) << name;
    }
    QStringList shownTexts() const { return d->t.prompter.texts(); }

    std::unique_ptr<DbContext> d;
    std::unique_ptr<frmPatDet> w;
};

TEST_P(PatDetTest, NewPatientShowsTheListsWithTheirPresets)
{
    frmPatDet& dlg = open(0);
    EXPECT_EQ(dlg.windowTitle(), "Patient Nr. 0");

    // The country list begins with an empty entry coded 0 and is preset to AUT.
    QComboBox* land = list("ddSVLKZ");
    EXPECT_EQ(land->itemData(0).toString(), "0");
    EXPECT_EQ(land->itemText(0), "");
    EXPECT_EQ(ui::dropDownCode(land), "AUT");
    EXPECT_EQ(land->currentText(), "AUT - Österreich");

    QComboBox* fund = list("ddKasse");
    // An empty entry plus the two funds. Arbeiterkasse (1001) comes before Zentralkasse (1000).
    ASSERT_EQ(fund->count(), 3);
    EXPECT_EQ(ui::dropDownCode(fund), "0");
    EXPECT_EQ(fund->itemText(1), "Arbeiterkasse");
    EXPECT_EQ(fund->itemData(1).toString(), "1001");

    QComboBox* category = list("ddSVKAT");
    EXPECT_EQ(category->itemData(0).toString(), "0");
    EXPECT_EQ(ui::dropDownCode(category), "1");
    EXPECT_TRUE(category->currentText().startsWith("1 - ")) << category->currentText().toStdString();

    for (const char* sex : {"ddPGESCH", "ddVGESCH"}) {
        QComboBox* l = list(sex);
        ASSERT_EQ(l->count(), 3) << sex;
        // Both sex lists are preset to the code " ", with no sex chosen.
        EXPECT_EQ(ui::dropDownCode(l), " ");
        EXPECT_EQ(l->itemText(1), "männlich");
        EXPECT_EQ(l->itemText(2), "weiblich");
    }

    // Expected maximum length for each text field. Each field must exist and start empty.
    const struct {
        const char* name;
        int max;
    } limits[] = {{"txPNNAME", 30},   {"txPVNAME", 15},  {"txPTITEL", 15}, {"txPGEBDAT", 10}, {"txPSVNR", 4},
                  {"txPSTRASSE", 30}, {"txPPLZ", 9},     {"txPORT", 25},   {"txVNNAME", 30},  {"txVVNAME", 15},
                  {"txVTITEL", 15},   {"txVGEBDAT", 10}, {"txVSVNR", 4}};
    for (const auto& l : limits) {
        ASSERT_TRUE(edit(l.name)) << l.name;
        EXPECT_EQ(edit(l.name)->maxLength(), l.max) << l.name;
        EXPECT_TRUE(edit(l.name)->text().isEmpty()) << l.name;
    }
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("cbREZGEBFREI")->isChecked());
    EXPECT_EQ(button("sfCopyPNNAME")->toolTip(), "Kopiere Nachname von Patient");
    EXPECT_EQ(button("sfDelMV")->text(), "Mitversicherung entfernen");
    EXPECT_EQ(button("sfChkSVPat")->text(), "Prüfe");
    EXPECT_EQ(button("sfChkSVHV")->text(), "Prüfe");
    EXPECT_EQ(button("sfOK")->text(), "&OK");
    EXPECT_EQ(button("sfExit")->text(), "&Abbrechen");
    bool note = false;
    // The note is found by its text among all labels of the dialog.
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        note = note || label->text() == "MS=Mitgliedsstaat EU, ZW=zwischenstaatl. Abkommen";
    EXPECT_TRUE(note);
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

TEST_P(PatDetTest, ExistingPatientIsLoadedWhole)
{
    // The stored name is longer than the field's limit of 30.
    const QString longName = "Abcdefghij Klmnopqrst Uvwxyzabcdefg";  // 35 characters, longer than the field allows
    opx::test::insertPatient(d->db(), 500,
                             {{"PNNAME", longName},
                              {"PGEBDC10", "07.03.1961"},
                              {"PSVNR", "1238"},
                              {"PGESCH", "2"},
                              {"PLAND", "DEU"},
                              {"KASSID", 1001},
                              {"SVKATNR", 7},
                              {"REZGEBFREI", 1},
                              {"VNNAME", "Huber"},
                              {"VVNAME", "Hans"},
                              {"VGEBDC10", "10.01.1980"},
                              {"VSVNR", "0000"},
                              {"VGESCH", "1"}});
    frmPatDet& dlg = open(500);
    EXPECT_EQ(dlg.windowTitle(), "Patient Nr. 500");
    EXPECT_EQ(edit("txPNNAME")->text(), longName);
    EXPECT_EQ(edit("txPGEBDAT")->text(), "07.03.1961");
    EXPECT_EQ(edit("txPSTRASSE")->text(), "");
    EXPECT_EQ(ui::dropDownCode(list("ddPGESCH")), "2");
    EXPECT_EQ(ui::dropDownCode(list("ddSVLKZ")), "DEU");
    EXPECT_EQ(ui::dropDownCode(list("ddKasse")), "1001");
    EXPECT_EQ(ui::dropDownCode(list("ddSVKAT")), "7");
    EXPECT_EQ(ui::dropDownCode(list("ddVGESCH")), "1");
    EXPECT_EQ(edit("txVNNAME")->text(), "Huber");
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("cbREZGEBFREI")->isChecked());

    // Saved unchanged, the long name stays whole.
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << shownTexts().join(" | ").toStdString();
    EXPECT_EQ(d->db().scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = 500").toString(), longName);
}

TEST_P(PatDetTest, LeavingAFieldCleansItUp)
{
    open(0);
    const struct {
        const char* field;
        QString typed, shown;
    } cases[] = {
        {"txPTITEL", "mag. dr. anna", "Mag. Dr. Anna"},
        {"txPNNAME", "mueller-luedenscheid", "Mueller-luedenscheid"},
        {"txVTITEL", "DR. MED.", "Dr. Med."},
        {"txPORT", "SANKT VEIT  AN DER GLAN", "Sankt Veit  An Der Glan"},
        {"txPPLZ", "ab cd", "ab cd"},  // not a name field
        {"txPGEBDAT", "070361", "07.03.1961"},
        {"txVGEBDAT", "07,03,1961", "07.03.1961"},
    };
    for (const auto& c : cases) {
        type(c.field, c.typed);
        leave(c.field);
        EXPECT_EQ(edit(c.field)->text(), c.shown) << c.field;
        EXPECT_FALSE(edit(c.field)->hasFocus()) << c.field;
    }
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());

    // An invalid date is reported and keeps the focus.
    type("txPGEBDAT", "123");
    leave("txPGEBDAT");
    EXPECT_TRUE(edit("txPGEBDAT")->hasFocus());
    EXPECT_EQ(edit("txPGEBDAT")->text(), "123");
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Eingabefehler");
    EXPECT_EQ(d->t.prompter.shown[0].text, "Das eingegebene Datum ist ungültig!");

    // Once corrected, the field can be left.
    type("txPGEBDAT", "10011980");
    leave("txPGEBDAT");
    EXPECT_FALSE(edit("txPGEBDAT")->hasFocus());
    EXPECT_EQ(edit("txPGEBDAT")->text(), "10.01.1980");
    EXPECT_EQ(d->t.prompter.shown.size(), 1);
}

TEST_P(PatDetTest, CheckButtonsTestTheNumberAgainstTheBirthDate)
{
    open(0);
    // With no birth date the check button shows nothing.
    type("txPSVNR", "1234");
    QTest::mouseClick(button("sfChkSVPat"), Qt::LeftButton);
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());  // no birth date: nothing happens

    type("txPGEBDAT", "10.01.1980");
    // Number 1234 with 10.01.1980 passes with an information prompt. The same date with 1235 for
    // the main insured person fails with a warning.
    QTest::mouseClick(button("sfChkSVPat"), Qt::LeftButton);
    type("txVGEBDAT", "10.01.1980");
    type("txVSVNR", "1235");
    QTest::mouseClick(button("sfChkSVHV"), Qt::LeftButton);
    ASSERT_EQ(d->t.prompter.shown.size(), 2);
    EXPECT_EQ(d->t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(d->t.prompter.shown[0].text, "Die SV-Nummer ist gültig!");
    EXPECT_EQ(d->t.prompter.shown[1].icon, MsgIcon::Warning);
    EXPECT_EQ(d->t.prompter.shown[1].text,
              "Fehler: Die SV-Nummer des Hauptversicherten ist ungültig! (Wählen Sie '0000' für unbekannte "
              "SV-Nummer)");
}

TEST_P(PatDetTest, OkRefusesUntilTheChecksPassThenSavesAndCloses)
{
    frmPatDet& dlg = open(0);
    // The checks on OK run in order: birth date, patient's sex, fund, category, then the main
    // insured person's first name once a last name is typed. Each refusal shows one prompt and
    // keeps the window open.
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(shownTexts(), QStringList{"Patient/Geburtsdatum erforderlich!"});
    EXPECT_TRUE(dlg.isVisible());

    type("txPGEBDAT", "100180");
    type("txPNNAME", "o'brien");
    type("txPVNAME", "sean");
    type("txPSVNR", "1234");
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(shownTexts().last(),
              "Fehler: Das Geschlecht des Patienten ist ungültig! (Wählen Sie 'männlich' oder 'weiblich')");
    choose("ddPGESCH", "1");
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(shownTexts().last(), "Patient/Kasse erforderlich!");
    choose("ddKasse", "1000");
    // Code 0 is the empty category entry, so the category check fails.
    choose("ddSVKAT", "0");
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(shownTexts().last(), "Patient/Kategorie erforderlich!");
    choose("ddSVKAT", "5");
    type("txVNNAME", "huber");
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(shownTexts().last(), "Versicherter/Vorname erforderlich!");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.fPID, 0);
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_PAT").toInt(), 0);
    // Counted so the final OK can be shown to add no prompt.
    const qsizetype refusals = d->t.prompter.shown.size();

    // Clearing the main insured person's fields drops the check on the insured person's first
    // name, so the next OK saves.
    QTest::mouseClick(button("sfDelMV"), Qt::LeftButton);
    dlg.findChild<QCheckBox*>("cbREZGEBFREI")->setChecked(true);
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(d->t.prompter.shown.size(), refusals);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.fPID, 1000);

    // The stored row shows the cleaned-up names, the preset country AUT, an empty insured last
    // name after the removal, and the chosen fund and category.
    QSqlQuery q = d->db().exec(
        "SELECT PNNAME, PVNAME, PGEBDC10, PSVNR, PGESCH, PLAND, VNNAME, KASSID, SVKATNR, REZGEBFREI, KZNOSB, DATANL "
        "FROM OPX_PAT WHERE PID = 1000");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "O'brien");
    EXPECT_EQ(q.value(1).toString(), "Sean");
    EXPECT_EQ(q.value(2).toString(), "10.01.1980");
    EXPECT_EQ(q.value(3).toString(), "1234");
    EXPECT_EQ(q.value(4).toString(), "1");
    EXPECT_EQ(q.value(5).toString(), "AUT");
    EXPECT_EQ(q.value(6).toString(), "");
    EXPECT_EQ(q.value(7).toInt(), 1000);
    EXPECT_EQ(q.value(8).toInt(), 5);
    EXPECT_EQ(q.value(9).toInt(), 1);
    EXPECT_EQ(q.value(10).toInt(), 1);
    EXPECT_EQ(q.value(11).toDate(), QDate(2024, 12, 5));
}

TEST_P(PatDetTest, SavingCleansUpTheFieldThatStillHasTheFocus)
{
    open(0);
    type("txPGEBDAT", "070361");
    type("txPVNAME", "nina");
    type("txPSVNR", "0000");
    choose("ddPGESCH", "2");
    choose("ddKasse", "1001");
    // Focus stays in the field while fncSave is called directly. The save still cleans up the
    // field first.
    type("txPNNAME", "VAN DER BERG");  // Enter saves without leaving the field
    ASSERT_TRUE(w->fncSave());
    EXPECT_EQ(w->fPID, 1000);
    EXPECT_EQ(edit("txPNNAME")->text(), "Van Der Berg");
    QSqlQuery q = d->db().exec("SELECT PNNAME, PVNAME, PGEBDC10 FROM OPX_PAT WHERE PID = 1000");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Van Der Berg");
    EXPECT_EQ(q.value(1).toString(), "Nina");
    EXPECT_EQ(q.value(2).toString(), "07.03.1961");
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());

    // An invalid date in the focused field stops the save with the date's message only.
    type("txPGEBDAT", "45");
    EXPECT_FALSE(w->fncSave());
    EXPECT_EQ(shownTexts(), QStringList{"Das eingegebene Datum ist ungültig!"});
}

TEST_P(PatDetTest, CopyAndRemoveTheMainInsuredPerson)
{
    open(0);
    type("txPNNAME", "Huber");
    // Copies the patient's last name into the insured person's last name.
    QTest::mouseClick(button("sfCopyPNNAME"), Qt::LeftButton);
    EXPECT_EQ(edit("txVNNAME")->text(), "Huber");

    type("txVVNAME", "Hans");
    type("txVTITEL", "Dr.");
    type("txVGEBDAT", "10.01.1980");
    type("txVSVNR", "1234");
    choose("ddVGESCH", "1");
    // Removing clears the insured person's text fields but keeps the sex list and all the
    // patient's fields.
    QTest::mouseClick(button("sfDelMV"), Qt::LeftButton);
    for (const char* name : {"txVNNAME", "txVVNAME", "txVTITEL", "txVGEBDAT", "txVSVNR"})
        EXPECT_TRUE(edit(name)->text().isEmpty()) << name;
    EXPECT_EQ(ui::dropDownCode(list("ddVGESCH")), "1");
    EXPECT_EQ(edit("txPNNAME")->text(), "Huber");
}

// Another workstation: one statement through the program's own connection.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "anna@empfang", sql} + values);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_P(PatDetTest, ASaveRefusedForAChangeMeanwhileKeepsTheEditorOpenOrReloadsIt)
{
    opx::test::insertPatient(d->db(), 500,
                             {{"PNNAME", "Huber"},
                              {"PVNAME", "Eva"},
                              {"PGEBDC10", "07.03.1961"},
                              {"PSVNR", "1238"},
                              {"PGESCH", "2"},
                              {"KASSID", 1000}});
    frmPatDet& editor = open(500);
    // The row changes after the editor loaded it, so the editor's copy is now out of date.
    otherWorkstation(*d, "UPDATE OPX_PAT SET PORT = ? WHERE PID = ?", {"Graz", "500"});
    type("txPSTRASSE", "Hauptplatz 1");

    // Going on editing: nothing written, the window stays with what was typed.
    d->t.prompter.answer(Answer::No);
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.result(), 0);
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(
        shownTexts()[0].startsWith("Der Patient wurde inzwischen an einem anderen Arbeitsplatz geändert "
                                   "(zuletzt von anna@empfang am "))
        << shownTexts()[0].toStdString();
    EXPECT_EQ(edit("txPSTRASSE")->text(), "Hauptplatz 1");
    EXPECT_TRUE(d->db().scalar("SELECT PSTRASSE FROM OPX_PAT WHERE PID = 500").isNull());

    // Reloading shows the other workstation's change, and a save then goes through.
    d->t.prompter.answer(Answer::Yes);
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(edit("txPORT")->text(), "Graz");
    EXPECT_EQ(edit("txPSTRASSE")->text(), "");
    type("txPSTRASSE", "Hauptplatz 1");
    QTest::mouseClick(button("sfOK"), Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(d->db().scalar("SELECT PSTRASSE FROM OPX_PAT WHERE PID = 500").toString(), "Hauptplatz 1");
    EXPECT_EQ(d->db().scalar("SELECT PORT FROM OPX_PAT WHERE PID = 500").toString(), "Graz");
    EXPECT_EQ(shownTexts().size(), 2);
}

TEST_P(PatDetTest, HistoryButtonShowsWhoChangedThePatient)
{
    // A new patient has no history to show, so the button is disabled.
    EXPECT_FALSE(open(0).findChild<QPushButton*>("sfVerlauf")->isEnabled()) << "a new patient has no history";
    opx::test::insertPatient(d->db(), 500, {{"PNNAME", "Huber"}, {"KASSID", 1000}});
    otherWorkstation(*d, "UPDATE OPX_PAT SET PORT = ? WHERE PID = ?", {"Graz", "500"});
    open(500);
    QString title;
    QStringList rows;
    opx::test::ModalSteps steps;
    // Collects columns 1, 3 and 5 of each history row, joined by "|", then rejects the dialog to
    // end its modal loop.
    steps.on<ui::frmVerlauf>([&](ui::frmVerlauf* v) {
        title = v->windowTitle();
        const QAbstractItemModel* m = v->findChild<QTableView*>()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 1).data().toString() + "|" + m->index(r, 3).data().toString() + "|" +
                        m->index(r, 5).data().toString();
        v->reject();
    });
    button("sfVerlauf")->click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(title, "Verlauf Patient Nr. 500");
    // The other workstation's update appears as a row with its login, the column PORT and the new
    // value.
    EXPECT_TRUE(rows.contains("anna@empfang|PORT|Graz")) << rows.join('\n').toStdString();
}

TEST_P(PatDetTest, DialogReturnsTheNumberItClosedWith)
{
    opx::test::insertPatient(d->db(), 500, {{"KASSID", 1000}});
    // Runs the dialog and clicks the button as soon as the editor runs modally.
    const auto run = [this](int pid, const char* button) {
        opx::test::ModalSteps steps;
        steps.on<frmPatDet>([button](frmPatDet* editor) { editor->findChild<QPushButton*>(button)->click(); });
        const ui::PatDetResult result = ui::fncDlgPatDet(d->ctx(), {.pid = pid});
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        return std::pair(result.pid, result.saved);
    };
    // Leaving keeps the number passed in and reports no save.
    EXPECT_EQ(run(500, "sfExit"), std::pair(500, false));
    EXPECT_EQ(run(0, "sfExit"), std::pair(0, false));
    // OK on an unchanged existing patient saves without any prompt and adds no row.
    EXPECT_EQ(run(500, "sfOK"), std::pair(500, true));
    EXPECT_TRUE(d->t.prompter.shown.isEmpty()) << d->t.prompter.texts().join('\n').toStdString();
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_PAT").toInt(), 1);
}

// One instance per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, PatDetTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
