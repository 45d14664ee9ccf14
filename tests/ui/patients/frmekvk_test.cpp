/*
 * Tests the EKVK card dialog, how the patient editor opens it, and the frmMerge patient chooser.
 * The EKVK tests run once per backend, with patient 7 inserted into each database. open() replaces
 * any earlier dialog with a new one for the given patient. Saved values are read back either
 * through PatientStore::euCard or with a raw query over the seven card columns of OPX_PAT. The
 * frmMerge test needs only a plain TestContext and drives the dialog through ModalSteps, which act
 * on it once it runs modally.
 */
#include "ui/patients/frmekvk.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "ui/common/dropdown.h"
#include "ui/patients/frmmerge.h"
#include "ui/patients/frmpatdet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertPatient;
using opx::ui::frmEKVK;

namespace {

class EKVKTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        insertPatient(d->db(), 7);
    }

    // fPID must be set before load, which reads that patient's card. Assigning w destroys the
    // previous dialog.
    frmEKVK& open(int pid)
    {
        w = std::make_unique<frmEKVK>(d->ctx());
        w->fPID = pid;
        w->load();
        w->show();
        return *w;
    }
    QLineEdit* edit(const char* name) const { return w->findChild<QLineEdit*>(name); }
    QComboBox* list(const char* name) const { return w->findChild<QComboBox*>(name); }
    QDateEdit* endDate() const { return w->findChild<QDateEdit*>("dpEAEND"); }
    void click(const char* name) const { w->findChild<QPushButton*>(name)->click(); }

    // Calls value() on the stored card, so it is used only where a card has been saved.
    PatientStore::EuCard stored(int pid) { return PatientStore(d->db()).euCard(pid).value(); }
    // True only when every card column of the patient's row is NULL, which is how a refused save
    // or a removed card shows in the table.
    bool allNull(int pid)
    {
        QSqlQuery q =
            d->db().exec("SELECT ESTAAT, EVSNR, EIC, EAKRO, EKANR, EAEND, EFORM FROM OPX_PAT WHERE PID = ?", {pid});
        q.next();
        for (int i = 0; i < 7; ++i)
            if (!q.value(i).isNull())
                return false;
        return true;
    }

    std::unique_ptr<DbContext> d;
    std::unique_ptr<frmEKVK> w;
};

TEST_P(EKVKTest, WithoutCardDataShowsThePresetsAndRefusesWithoutState)
{
    frmEKVK& dlg = open(7);
    EXPECT_EQ(dlg.windowTitle(), "Europäische Krankenversichertenkarte (EKVK)");
    // With no card the country list stands on code 00, shown as empty text. The form list stands
    // on EKVK.
    EXPECT_EQ(ui::dropDownCode(list("ddESTAAT")), "00");
    EXPECT_EQ(list("ddESTAAT")->currentText(), "");
    EXPECT_EQ(endDate()->date(), QDate(2024, 12, 5));
    EXPECT_EQ(ui::dropDownCode(list("ddEFORM")), "EKVK");
    EXPECT_EQ(list("ddEFORM")->currentText(), "Karte oder Ersatzformular");
    EXPECT_EQ(edit("txEAKRO")->maxLength(), 21);
    EXPECT_EQ(edit("txEVSNR")->toolTip(), "EKVK: Feld 6, Reisepassnummer bei Patienten aus UK");

    // A refused save keeps the dialog open and shows one prompt. The country is checked before the
    // insurance number.
    click("sfOK");
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Eingabeprüfung");
    EXPECT_EQ(d->t.prompter.shown[0].text, "Staatencode erforderlich!");

    ui::setDropDownCode(list("ddESTAAT"), "UK");
    click("sfOK");
    EXPECT_EQ(d->t.prompter.shown.last().text, "EWR-Versicherungsnummer erforderlich!");
    // Neither refusal wrote anything to the row.
    EXPECT_TRUE(allNull(7));
}

TEST_P(EKVKTest, SavesTheFieldsExactlyAndLoadsThemAgain)
{
    open(7);
    ui::setDropDownCode(list("ddESTAAT"), "UK");
    // Apostrophe, umlaut, underscore and percent sign must reach the database unchanged.
    edit("txEVSNR")->setText("O'Nëill_100%");  // a passport holder has only this number
    ui::setDropDownCode(list("ddEFORM"), "PASS");
    endDate()->setDate(QDate(2026, 3, 31));
    click("sfOK");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
    // Fields left blank are stored as empty strings, not NULL, so the comparison is exact.
    EXPECT_EQ(stored(7), (PatientStore::EuCard{"UK", "O'Nëill_100%", "", "", "", QDate(2026, 3, 31), "PASS"}));

    open(7);
    EXPECT_EQ(ui::dropDownCode(list("ddESTAAT")), "UK");
    EXPECT_EQ(edit("txEVSNR")->text(), "O'Nëill_100%");
    EXPECT_EQ(endDate()->date(), QDate(2026, 3, 31));
    EXPECT_EQ(ui::dropDownCode(list("ddEFORM")), "PASS");

    // A patient deleted meanwhile: the save fails and the window stays.
    d->db().execute("DELETE FROM OPX_PAT WHERE PID = 7");
    click("sfOK");
    EXPECT_TRUE(w->isVisible());
}

TEST_P(EKVKTest, RemovingAsksFirst)
{
    PatientStore(d->db()).setEuCard(7, {"DE", "123", "IC", "AOK", "80276", QDate(2025, 1, 1), "EKVK"});
    open(7);
    // The queued answer is what the prompter returns for the removal question. No keeps the card.
    d->t.prompter.answer(Answer::No);
    click("sfDel");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(stored(7).evsnr, "123");
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Ihre Wahl ...");
    EXPECT_EQ(d->t.prompter.shown[0].text, "Soll die Versichertenkarte entfernt werden?");

    // Yes removes the card, closes the dialog and sets all seven columns back to NULL.
    d->t.prompter.answer(Answer::Yes);
    click("sfDel");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(allNull(7));
}

// The editor saves its pending change before it opens the card dialog, and the card dialog gets
// the editor's patient number.
TEST_P(EKVKTest, PatientEditorSavesBeforeOpeningTheCard)
{
    opx::test::insertFund(d->db(), 1000, {{"BEZ", "Zentralkasse"}});
    d->db().execute("UPDATE OPX_PAT SET KASSID = 1000 WHERE PID = 7");
    ui::frmPatDet editor(d->ctx());
    editor.fPID = 7;
    editor.load();
    editor.show();
    editor.findChild<QLineEdit*>("txPORT")->setText("Graz");
    // The handler runs once frmEKVK is modal. Clicking sfExit ends the modal loop, so the click on
    // sfEKVK returns.
    opx::test::ModalSteps steps;
    steps.on<frmEKVK>([](frmEKVK* card) {
        EXPECT_EQ(card->fPID, 7);
        card->findChild<QPushButton*>("sfExit")->click();
    });
    editor.findChild<QPushButton*>("sfEKVK")->click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(d->db().scalar("SELECT PORT FROM OPX_PAT WHERE PID = 7").toString(), "Graz");
    EXPECT_TRUE(editor.isVisible());

    // A refused save opens no card.
    editor.findChild<QLineEdit*>("txPNNAME")->clear();
    editor.findChild<QPushButton*>("sfEKVK")->click();
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"Patient/Nachname erforderlich!"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, EKVKTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

// ------------------------------------------------------------------ frmMerge

TEST(Merge, HandsBackTheChosenPatientOrNone)
{
    opx::test::TestContext t;
    // Two candidates with the same birth date and nearly the same name, numbers 11 and 12.
    const std::vector<PatientStore::ListRow> rows = {{11, "Muster Maria", "01.02.1970"},
                                                     {12, "Muster Maria Mag.", "01.02.1970"}};
    // Each case pairs an action taken inside the modal dialog with the patient number fncDlgMerge
    // must return. Leaving with sfExit gives 0.
    const struct {
        const char* what;
        std::function<void(ui::frmMerge*)> action;
        int pid;
    } cases[] = {
        {"OK on the first row", [](ui::frmMerge* m) { m->findChild<QPushButton*>("sfOK")->click(); }, 11},
        {"Enter on the second row",
         [](ui::frmMerge* m) {
             auto* grid = m->findChild<QTableView*>("gdPat");
             // Moving the current index to the second row before Return makes Enter pick patient
             // 12.
             grid->setCurrentIndex(grid->model()->index(1, 0));
             QTest::keyClick(grid, Qt::Key_Return);
         },
         12},
        {"Beenden", [](ui::frmMerge* m) { m->findChild<QPushButton*>("sfExit")->click(); }, 0},
    };
    for (const auto& c : cases) {
        opx::test::ModalSteps steps;
        steps.on<ui::frmMerge>([&c](ui::frmMerge* m) {
            EXPECT_EQ(m->windowTitle(), "OPX Patientenzusammenführung");
            EXPECT_EQ(m->findChild<QLabel*>("lbInfo")->text(), "Welcher Patient?");
            c.action(m);
        });
        // fncDlgMerge runs the dialog modally, and the handler above ends it.
        EXPECT_EQ(ui::fncDlgMerge(t.ctx, {.info = "Welcher Patient?", .patients = rows}).pid, c.pid) << c.what;
        EXPECT_TRUE(steps.done()) << c.what;
    }
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // Without a row "&OK" is reported and the dialog stays open.
    ui::frmMerge empty(t.ctx);
    empty.load();
    empty.show();
    empty.findChild<QPushButton*>("sfOK")->click();
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(empty.fPID, 0);
}

}  // namespace
