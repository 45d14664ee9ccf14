/*
 * Tests the diagnosis list and its detail dialog on each backend. The list opens details through
 * its showDetail hook; typing() replaces that hook with a function that runs the real dialog shown
 * but not modal, fills both fields, saves or cancels, and hands the key and outcome back,
 * recording the title and the first text shown on the way. The list is checked for adding, order,
 * editing, the unsaved question and deleting.
 */
#include "ui/masterdata/frmstdiag.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

class DiagnosisWindows : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
    }
    AppContext& ctx() { return d->ctx(); }

    // The dialog as the list opens it: types the texts, then saves with the
    // key (F10 when given) or cancels.
    std::function<ui::StDiagDetResult(ui::StDiagDetInput)> typing(QString bez, QString flgnr,
                                                                  std::optional<Qt::Key> key)
    {
        // bez, flgnr and key are copied into the closure, while the fixture is reached through
        // this, so the function must not outlive the test.
        return [this, bez, flgnr, key](ui::StDiagDetInput in) {
            ui::frmStDiagDet dlg(ctx());
            // A new entry comes in with diagId 0, which the title checked after the first add
            // shows.
            dlg.fKey = in.diagId;
            dlg.load();
            dlg.show();
            lastTitle = dlg.windowTitle();
            lastShown = dlg.findChild<QLineEdit*>("txBEZ")->text();
            dlg.findChild<QLineEdit*>("txBEZ")->setText(bez);
            dlg.findChild<QLineEdit*>("txFLGNR")->setText(flgnr);
            if (key)
                QTest::keyClick(&dlg, *key);
            else
                QTest::mouseClick(dlg.findChild<QPushButton*>("sfExit"), Qt::LeftButton);
            // After a save fKey holds the saved row's key, so the key of a new entry reaches the
            // list.
            return ui::StDiagDetResult{.diagId = dlg.fKey, .saved = dlg.result() == QDialog::Accepted};
        };
    }

    std::unique_ptr<DbContext> d;
    QString lastTitle, lastShown;
};

TEST_P(DiagnosisWindows, AddedEditedAndDeleted)
{
    ui::frmStDiagList l(ctx());
    l.fncReq(0);
    EXPECT_EQ(l.windowTitle(), "Liste Diagnosen");
    EXPECT_EQ(l.rowCount(), 0);
    QTableView* g = l.findChild<QTableView*>("gdListe");

    l.showDetail = typing("Myopie", "", Qt::Key_F10);
    QTest::mouseClick(l.findChild<QPushButton*>("sfAdd"), Qt::LeftButton);
    EXPECT_EQ(lastTitle, "Diagnose bearbeiten 0");
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.cellText(0, 0), "Myopie");
    // An empty Sortierung is stored and shown as 0.
    EXPECT_EQ(l.cellText(0, 1), "0");
    EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), "Diagnose");
    EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), "Sortierung");

    l.showDetail = typing("Aphakie", "5", Qt::Key_F10);
    QTest::mouseClick(l.findChild<QPushButton*>("sfAdd"), Qt::LeftButton);
    // The new entry becomes current; it is listed first because the rows are in text order, not by
    // Sortierung (Aphakie with 5 before Myopie with 0).
    EXPECT_EQ(l.currentId(), 1001);
    EXPECT_EQ(l.cellText(0, 0), "Aphakie");

    // A cancelled new entry asks first; thrown away, it changes nothing and positions nowhere.
    l.showDetail = typing("Verworfen", "1", std::nullopt);
    d->t.prompter.answer(Answer::No);
    QTest::mouseClick(l.findChild<QPushButton*>("sfAdd"), Qt::LeftButton);
    // No throws the entry away: still two rows.
    EXPECT_EQ(l.rowCount(), 2);
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"Die Änderungen wurden nicht gespeichert. Jetzt speichern?"});
    d->t.prompter.shown.clear();

    // Enter in the grid edits the current row; the list follows it by text.
    g->setCurrentIndex(g->model()->index(0, 0));
    l.showDetail = typing("Zyklophorie", "7", Qt::Key_F10);
    // Row 0 is Aphakie, key 1001; the dialog opens with its text.
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(lastTitle, "Diagnose bearbeiten 1001");
    EXPECT_EQ(lastShown, "Aphakie");
    // Renamed, it moves behind Myopie and stays current.
    EXPECT_EQ(l.cellText(1, 0), "Zyklophorie");
    EXPECT_EQ(l.currentId(), 1001);
    EXPECT_EQ(d->db().scalar("SELECT FLGNR FROM OPX_STDIAG WHERE DIAGID = 1001").toInt(), 7);

    d->t.prompter.answer(Answer::Yes);
    // Yes to the question deletes the current entry, 1001, leaving only Myopie.
    QTest::mouseClick(l.findChild<QPushButton*>("sfDel"), Qt::LeftButton);
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"Soll dieser Eintrag wirklich entfernt werden?"});
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.cellText(0, 0), "Myopie");
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_STDIAG").toInt(), 1);
}

TEST_P(DiagnosisWindows, DialogLimitsAndOk)
{
    ui::frmStDiagDet dlg(ctx());
    dlg.load();
    // Field lengths: 255 for the text, 3 for the order number.
    EXPECT_EQ(dlg.findChild<QLineEdit*>("txBEZ")->maxLength(), 255);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("txFLGNR")->maxLength(), 3);
    dlg.findChild<QLineEdit*>("txBEZ")->setText("Keratokonus");
    QTest::mouseClick(dlg.findChild<QPushButton*>("sfOK"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // On an empty table the first key given is 1000.
    EXPECT_EQ(dlg.fKey, 1000);
    EXPECT_EQ(d->db().scalar("SELECT BEZ FROM OPX_STDIAG WHERE DIAGID = 1000").toString(), "Keratokonus");
}

INSTANTIATE_TEST_SUITE_P(Backends, DiagnosisWindows, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
