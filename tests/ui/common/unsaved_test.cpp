/*
 * Tests the question asked before unsaved changes are lost. askUnsaved is checked on its own
 * against a fake prompter for each answer and save outcome. Then every editor dialog, on each
 * backend, is opened over one fixed set of rows, closed unchanged, and closed changed with Cancel
 * and then No, while its stored value is compared before and after. A last test shows that Yes
 * closes only once the save succeeds.
 */
#include "ui/common/unsaved.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "ui/claims/frmposdet.h"
#include "ui/claims/frmschein.h"
#include "ui/masterdata/frmstdiag.h"
#include "ui/masterdata/frmsteinstellungen.h"
#include "ui/masterdata/frmstkassdet.h"
#include "ui/masterdata/frmstkassposdet.h"
#include "ui/masterdata/frmstpar.h"
#include "ui/patients/frmpatdet.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

// The question every editor shows, shared by all tests here.
const QString kQuestion = QStringLiteral("Die Änderungen wurden nicht gespeichert. Jetzt speichern?");

TEST(UnsavedChanges, TheAnswerDecidesAndNothingChangedAsksNothing)
{
    opx::test::FakePrompter prompter;
    // changed is what the editor reports, answer is the queued reply (none when no question is
    // expected), saveSucceeds is what the save callback returns, and choice and saves are the
    // expected result and number of save calls.
    const struct {
        bool changed;
        std::optional<Answer> answer;
        bool saveSucceeds;
        ui::UnsavedChoice choice;
        int saves;
    } cases[] = {
        {false, std::nullopt, true, ui::UnsavedChoice::Close, 0},
        {true, Answer::Yes, true, ui::UnsavedChoice::Saved, 1},
        {true, Answer::Yes, false, ui::UnsavedChoice::Stay, 1},  // a failed save keeps the window
        {true, Answer::No, true, ui::UnsavedChoice::Close, 0},
        {true, Answer::Cancel, true, ui::UnsavedChoice::Stay, 0},
    };
    for (const auto& c : cases) {
        prompter.shown.clear();
        // Only cases that expect a question queue a reply.
        if (c.answer)
            prompter.answer(*c.answer);
        int saves = 0;
        // The save callback counts its calls and returns the case's outcome; only a Yes answer
        // leads to a call.
        const ui::UnsavedChoice choice = ui::askUnsaved(prompter, "Patient Nr. 7", c.changed, [&] {
            ++saves;
            return c.saveSucceeds;
        });
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(saves, c.saves);
        if (c.answer) {
            ASSERT_EQ(prompter.shown.size(), 1);
            // The box is titled with the subject text passed in.
            EXPECT_EQ(prompter.shown[0].title, "Patient Nr. 7");
            EXPECT_EQ(prompter.shown[0].text, kQuestion);
            EXPECT_TRUE(prompter.shown[0].question);
        } else {
            EXPECT_TRUE(prompter.shown.isEmpty());
        }
    }
    // Every queued reply was used up.
    EXPECT_EQ(prompter.unanswered, 0);
}

// One row of each kind an editor works on: fund 1 with position 10, patient
// 1, claim 500 of both without positions, position 700 of claim 501, and
// diagnosis 1000.
class EditorClose : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skipped backend returns here with d left null, and the test body does not run.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        Database& db = d->db();
        test::insertFund(db, 1);
        test::insertFundPosition(db, 10, 1);
        test::insertPatient(db, 1, {{"KASSID", 1}});
        test::insertClaim(db, 500, 1, 1, {{"VPNUW", 123456}});
        test::insertClaim(db, 501, 1, 1);
        test::insertClaimPosition(db, 700, 501);
        test::insertRow(db, "OPX_STDIAG", {{"DIAGID", 1000}, {"BEZ", "Myopie"}, {"FLGNR", 1}});
    }
    AppContext& ctx() { return d->ctx(); }
    // Reads the first column of the first result row as text.
    QString value(const QString& sql) { return d->db().scalar(sql).toString(); }
    std::unique_ptr<DbContext> d;
};

// Sets the text directly, without key events; a failed ASSERT ends only this helper, not the
// calling test.
void typeInto(QDialog* w, const char* name, const QString& text)
{
    auto* field = w->findChild<QLineEdit*>(name);
    ASSERT_TRUE(field) << name;
    field->setText(text);
}

TEST_P(EditorClose, EveryEditorAsksBeforeThrowingChangesAwayAndOnlyThen)
{
    // open builds an editor with its keys set and loads it, change edits one field, stored reads
    // the database column that field saves to.
    struct Editor {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog*)> change;
        std::function<QString()> stored;  // the value the change would write
    };
    const Editor editors[] = {
        {"claim",
         [&] {
             auto w = std::make_unique<ui::frmSchein>(ctx());
             // Keys are set before load(), which reads the row they name.
             w->fSCHEINID = 500;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txBEWNR", "B-77"); },
         [&] { return value("SELECT BEWNR FROM OPX_SCHEIN WHERE SCHEINID = 500"); }},
        {"claim position",
         [&] {
             auto w = std::make_unique<ui::frmPosDet>(ctx());
             w->fPID = 1;
             w->fSCHEINPOSID = 700;
             w->fKASSID = 1;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txANZ", "2"); },
         [&] { return value("SELECT ANZ FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 700"); }},
        {"patient",
         [&] {
             auto w = std::make_unique<ui::frmPatDet>(ctx());
             w->fPID = 1;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txPORT", "Graz"); },
         [&] { return value("SELECT PORT FROM OPX_PAT WHERE PID = 1"); }},
        {"fund",
         [&] {
             auto w = std::make_unique<ui::frmStKassDet>(ctx());
             w->fKASSID = 1;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txBEZ", "Gesundheitskasse"); },
         [&] { return value("SELECT BEZ FROM OPX_STKASS WHERE KASSID = 1"); }},
        {"fund position",
         [&] {
             auto w = std::make_unique<ui::frmStKassPosDet>(ctx());
             w->fKASSID = 1;
             w->fKASSLEISTID = 10;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txBEZ", "Linse weich"); },
         [&] { return value("SELECT BEZ FROM OPX_STKASSPOS WHERE KASSLEISTID = 10"); }},
        {"diagnosis",
         [&] {
             auto w = std::make_unique<ui::frmStDiagDet>(ctx());
             w->fKey = 1000;
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txBEZ", "Hyperopie"); },
         [&] { return value("SELECT BEZ FROM OPX_STDIAG WHERE DIAGID = 1000"); }},
        {"settings",
         [&] {
             auto w = std::make_unique<ui::frmStEinstellungen>(ctx());
             w->load();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) { typeInto(w, "txORT", "Graz"); },
         [&] { return value("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 268"); }},
        {"parameters",
         [&] {
             auto w = std::make_unique<ui::frmStPar>(ctx());
             w->fncReq();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog* w) {
             // Finds the row whose second column holds 268 and writes its fifth column through the
             // model, as an edit in the grid would.
             QAbstractItemModel* m = static_cast<ui::frmStPar*>(w)->grid()->model();
             for (int r = 0; r < m->rowCount(); ++r)
                 if (m->index(r, 1).data().toInt() == 268)
                     m->setData(m->index(r, 4), "Graz");
         },
         [&] { return value("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 268"); }},
    };
    for (const Editor& e : editors) {
        SCOPED_TRACE(e.name);
        d->t.prompter.shown.clear();
        // Read before any editor opens, so the check after No proves nothing was written.
        const QString before = e.stored();

        // Nothing changed: the close button closes without a question.
        {
            // Opened and closed untouched in its own scope; the changed run below uses a fresh
            // window.
            std::unique_ptr<QDialog> w = e.open();
            w->show();
            w->close();
            EXPECT_FALSE(w->isVisible());
            EXPECT_TRUE(d->t.prompter.shown.isEmpty()) << d->t.prompter.texts().join("|").toStdString();
        }

        // Changed: "Abbrechen" of the question keeps the window, "Nein" closes
        // it by Esc without writing.
        std::unique_ptr<QDialog> w = e.open();
        w->show();
        e.change(w.get());
        // Cancel is queued before close(), which asks at once; the window must then stay visible.
        d->t.prompter.answer(Answer::Cancel);
        w->close();
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(d->t.prompter.shown.size(), 1);
        // The question is titled with the editor's own window title.
        EXPECT_EQ(d->t.prompter.shown[0].title, w->windowTitle());
        EXPECT_EQ(d->t.prompter.shown[0].text, kQuestion);
        d->t.prompter.answer(Answer::No);
        // Escape goes through the same question; No closes with Rejected and leaves the stored
        // value as it was.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_EQ(e.stored(), before);
        // Two questions in all: one for each close attempt made with changes.
        EXPECT_EQ(d->t.prompter.shown.size(), 2);
        EXPECT_EQ(d->t.prompter.unanswered, 0);
    }
}

TEST_P(EditorClose, JaSavesAndClosesOnlyWhenTheSaveSucceeds)
{
    ui::frmStKassPosDet w(ctx());
    w.fKASSID = 1;
    w.fKASSLEISTID = 10;
    w.load();
    w.show();
    // A position without number is refused: the dialog stays.
    typeInto(&w, "txPOSNR", "");
    d->t.prompter.answer(Answer::Yes);
    w.findChild<QPushButton*>("sfExit")->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(d->t.prompter.texts(), (QStringList{kQuestion, "PosNr erforderlich!"}));

    typeInto(&w, "txPOSNR", "P10");
    typeInto(&w, "txBEZ", "Linse weich");
    d->t.prompter.answer(Answer::Yes);
    w.findChild<QPushButton*>("sfExit")->click();
    // With a number and a text set, Yes saves and then closes with Accepted.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(value("SELECT BEZ FROM OPX_STKASSPOS WHERE KASSLEISTID = 10"), "Linse weich");
    EXPECT_EQ(d->t.prompter.unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, EditorClose, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
