/*
 * Drives the patient list window on each test backend, both directly and through the modal dialog
 * function that hands back a patient number. The fixture seeds four patients and one claim. The
 * tests check searching by name or claim number, and which patient comes back after closing,
 * choosing, editing, adding or deleting. They also check that a patient with claims is kept. Modal
 * runs are scripted as a sequence of steps on the list and on the detail window it opens, and
 * runList checks that every step was used.
 */
#include "ui/patients/frmpatlist.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "ui/patients/frmpatdet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertPatient;
using opx::ui::frmPatDet;
using opx::ui::frmPatList;

namespace {

class PatListTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base class skips this backend the test body does not run, so returning here
        // leaves d null without harm.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // Two patients have the surname Müller and a third contains it, so a search for "müller"
        // finds three rows; Gruber is the only one without it.
        insertPatient(d->db(), 1, {{"PNNAME", "Müller"}, {"PVNAME", "Anna"}});
        insertPatient(d->db(), 2, {{"PNNAME", "Müller"}, {"PVNAME", "Berta"}});
        insertPatient(d->db(), 3, {{"PNNAME", "Obermüller"}, {"PVNAME", "Carl"}});
        insertPatient(d->db(), 4, {{"PNNAME", "Gruber"}, {"PVNAME", "Dora"}});
        // Claim 5000 belongs to patient 4, Gruber: it lets "#5000" find him and stops him from
        // being deleted.
        insertClaim(d->db(), 5000, 4, 0);
    }

    // Runs the list as the claim editor does; the steps work it and the
    // windows it opens, the first step being one on the list.
    int runList(int pid, opx::test::ModalSteps& steps)
    {
        // Only the pid of the dialog's result is kept; it is also the pid handed back when the
        // list is simply closed.
        const int result = ui::fncDlgPatList(d->ctx(), {.pid = pid}).pid;
        // If the dialog ended before all steps ran, the message lists the steps still pending.
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        return result;
    }
    // Shortcut for a run with a single step on the list.
    int runList(int pid, const std::function<void(frmPatList*)>& action)
    {
        opx::test::ModalSteps steps;
        steps.on<frmPatList>(action);
        return runList(pid, steps);
    }

    // Enter in the search field starts the search; the first test also starts one through the
    // sfSuche button.
    static void search(frmPatList* w, const QString& text)
    {
        QLineEdit* field = w->findChild<QLineEdit*>("txSuche");
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Fails with a null dereference if the named button does not exist.
    static void click(frmPatList* w, const char* button) { w->findChild<QPushButton*>(button)->click(); }

    std::unique_ptr<DbContext> d;
};

TEST_P(PatListTest, OpensEmptySearchesOnEnterAndPositionsOnThePatient)
{
    frmPatList w(d->ctx());
    // Set before load so that later searches position on patient 2; the list stays empty until a
    // search is made.
    w.fPID = 2;
    w.load();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Liste Patienten");
    EXPECT_EQ(w.rowCount(), 0);

    search(&w, "müller");
    EXPECT_EQ(w.rowCount(), 3);
    // Matching ignores case and includes Obermüller; the row of patient 2, taken from fPID,
    // becomes current.
    EXPECT_EQ(w.currentPid(), 2);

    search(&w, "M");  // refused: the list stays
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"Der Suchbegriff muss mindestens aus 2 Buchstaben bestehen!"});
    EXPECT_EQ(w.rowCount(), 3);

    // An empty search is accepted and lists all four patients.
    search(&w, "");
    EXPECT_EQ(w.rowCount(), 4);
    // A leading # searches by claim number, which finds Gruber through claim 5000.
    search(&w, "#5000");
    EXPECT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.currentPid(), 4);
    // This time the search runs through the button rather than Enter; the text matches no patient.
    w.findChild<QLineEdit*>("txSuche")->setText("*9");
    click(&w, "sfSuche");
    EXPECT_EQ(w.rowCount(), 0);
}

TEST_P(PatListTest, HandsBackTheChosenPatientOrTheOneItWasOpenedWith)
{
    // Closing keeps the claim's patient.
    EXPECT_EQ(runList(2, [](frmPatList* w) { click(w, "sfExit"); }), 2);
    // "&Wählen" and Enter in the grid choose the current row.
    EXPECT_EQ(runList(2,
                      [](frmPatList* w) {
                          search(w, "Gruber");
                          click(w, "sfWahl");
                      }),
              4);
    EXPECT_EQ(runList(2,
                      [](frmPatList* w) {
                          search(w, "obermü");
                          QTest::keyClick(w->findChild<QTableView*>("gdPat"), Qt::Key_Return);
                      }),
              3);
    // Without a current row "&Wählen" does nothing.
    EXPECT_EQ(runList(2,
                      [](frmPatList* w) {
                          // No search has been made yet, so the grid is empty and has no current
                          // row.
                          click(w, "sfWahl");
                          EXPECT_TRUE(w->isVisible());
                          click(w, "sfExit");
                      }),
              2);
}

TEST_P(PatListTest, EditingAndAddingHandBackThatPatientACancelledAddKeepsTheNumber)
{
    auto closeList = [](frmPatList* w) { click(w, "sfExit"); };
    opx::test::ModalSteps edited;
    edited.on<frmPatList>([](frmPatList* w) {
        search(w, "obermü");
        click(w, "sfEdit");
    });
    edited.on<frmPatDet>([](frmPatDet* e) {
        EXPECT_EQ(e->windowTitle(), "Patient Nr. 3");
        e->findChild<QPushButton*>("sfExit")->click();
    });
    edited.on<frmPatList>(closeList);
    EXPECT_EQ(runList(2, edited), 3);

    opx::test::ModalSteps cancelled;
    cancelled.on<frmPatList>([](frmPatList* w) { click(w, "sfAdd"); });
    cancelled.on<frmPatDet>([](frmPatDet* e) { e->findChild<QPushButton*>("sfExit")->click(); });
    cancelled.on<frmPatList>(closeList);
    EXPECT_EQ(runList(2, cancelled), 2);

    // Inserted so that patient 900 exists when the detail window reports it as saved.
    insertPatient(d->db(), 900, {{"PNNAME", "Neu"}});
    opx::test::ModalSteps added;
    added.on<frmPatList>([](frmPatList* w) { click(w, "sfAdd"); });
    added.on<frmPatDet>([](frmPatDet* e) {
        // Stands for a successful save of a new patient.
        e->fPID = 900;
        e->accept();
    });
    added.on<frmPatList>(closeList);
    EXPECT_EQ(runList(2, added), 900);
}

TEST_P(PatListTest, DeletionNeverHandsBackTheDeletedPatient)
{
    // Each case opens the list on patient 1 and deletes one patient, sometimes after editing
    // another. handedBack is 0 when patient 1 itself is deleted. It is 1 when the edited patient
    // is deleted. It is 3, the edited patient, when some other patient is deleted.
    const struct {
        const char* what;
        const char* edit;    // the search of a patient edited first, or none
        const char* remove;  // the search of the patient deleted
        int handedBack;
    } cases[] = {
        {"the patient it was opened with", nullptr, "Müller An", 0},
        {"the patient edited", "obermü", "obermü", 1},
        {"another patient", "obermü", "Müller Be", 3},
    };
    for (const auto& c : cases) {
        // Each case deletes one of the first three patients, so they are recreated to give every
        // case the same data; Gruber and his claim stay.
        d->db().execute("DELETE FROM OPX_PAT WHERE PID IN (1, 2, 3)");
        insertPatient(d->db(), 1, {{"PNNAME", "Müller"}, {"PVNAME", "Anna"}});
        insertPatient(d->db(), 2, {{"PNNAME", "Müller"}, {"PVNAME", "Berta"}});
        insertPatient(d->db(), 3, {{"PNNAME", "Obermüller"}, {"PVNAME", "Carl"}});
        // Queues the Yes that confirms this case's deletion; after the loop no question may be
        // left unanswered.
        d->t.prompter.answer(Answer::Yes);
        opx::test::ModalSteps steps;
        if (c.edit) {
            steps.on<frmPatList>([&c](frmPatList* w) {
                search(w, c.edit);
                click(w, "sfEdit");
            });
            steps.on<frmPatDet>([](frmPatDet* e) { e->findChild<QPushButton*>("sfExit")->click(); });
        }
        steps.on<frmPatList>([&c](frmPatList* w) {
            search(w, c.remove);
            click(w, "sfDel");
            // Each search matches exactly one patient, so the grid is empty after the deletion.
            EXPECT_EQ(w->rowCount(), 0) << c.what;
            click(w, "sfExit");
        });
        EXPECT_EQ(runList(1, steps), c.handedBack) << c.what;
    }
    EXPECT_EQ(d->t.prompter.unanswered, 0);
}

TEST_P(PatListTest, APatientWithClaimsIsNotDeleted)
{
    EXPECT_EQ(runList(4,
                      [](frmPatList* w) {
                          search(w, "Gruber");
                          click(w, "sfDel");
                          // The refusal leaves Gruber's row in the grid, and only the refusal text
                          // is shown, with no confirmation asked.
                          EXPECT_EQ(w->rowCount(), 1);
                          click(w, "sfExit");
                      }),
              4);
    EXPECT_EQ(d->t.prompter.texts(),
              QStringList{"Es bestehen noch Kassenanträge zu diesem Patienten. Entfernen nicht möglich!"});
}

// Runs every test once per backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, PatListTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
