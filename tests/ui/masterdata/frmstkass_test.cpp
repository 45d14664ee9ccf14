/*
 * Tests the fund list, fund detail, fund selection and fund position windows against each backend.
 * SetUp seeds funds 1000 and 1001. The list windows open their detail dialogs and position lists
 * through the showDetail and showPositions callbacks, which the tests replace with closures that
 * build the dialog, work it directly and return a result struct, so no modal loop has to be
 * answered. In a fresh database the first new fund gets key 99901 and the first new position key
 * 1000, as the tests check. Prompts and deletions go through the fake prompter.
 */
#include "ui/masterdata/frmstkassdet.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/masterdata/frmstkassposdet.h"
#include "ui/masterdata/frmstkassposlist.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "ui/common/dropdown.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

QLineEdit* edit(QWidget* w, const char* name)
{
    auto* e = w->findChild<QLineEdit*>(name);
    EXPECT_TRUE(e) << name;
    return e;
}
// Unlike edit, returns null without any report when the name is missing.
QComboBox* list(QWidget* w, const char* name)
{
    return w->findChild<QComboBox*>(name);
}
// ASSERT is allowed here because the function returns void; a failure ends only this helper, not
// the calling test.
void click(QWidget* w, const char* name)
{
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}
QTableView* grid(QWidget* w)
{
    return w->findChild<QTableView*>("gdListe");
}
// Moves the grid's current index to the row's first cell; the list's currentId follows it, as the
// tests rely on.
void selectRow(ui::MasterList& l, int row)
{
    QTableView* g = grid(&l);
    g->setCurrentIndex(g->model()->index(row, 0));
}

class FundWindows : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // Fund 1000 carries an external id and partner number, fund 1001 only the two names.
        test::insertFund(d->db(), 1000, {{"KBEZ", "WGKK"}, {"BEZ", "Wiener Kasse"}, {"EXTID", "W1"}, {"SVVPNR", 123}});
        test::insertFund(d->db(), 1001, {{"KBEZ", "BVA"}, {"BEZ", "Beamtenkasse"}});
    }
    AppContext& ctx() { return d->ctx(); }
    test::FakePrompter& prompter() { return d->t.prompter; }
    int count(const QString& sql, const QVariantList& values = {}) { return d->db().scalar(sql, values).toInt(); }

    // The fund dialog as the list opens it, worked by act instead of a user.
    std::function<ui::StKassDetResult(ui::StKassDetInput)> detail(std::function<void(ui::frmStKassDet&)> act)
    {
        // Captures this and act by value. It builds a fresh dialog for the requested key, lets act
        // work it, and reports whether it was saved and the key, which the dialog sets when it
        // saves a new fund.
        return [this, act](ui::StKassDetInput in) {
            ui::frmStKassDet dlg(ctx());
            dlg.fKASSID = in.kassId;
            dlg.load();
            dlg.show();
            act(dlg);
            return ui::StKassDetResult{.kassId = dlg.fKASSID, .saved = dlg.saved()};
        };
    }

    std::unique_ptr<DbContext> d;
};

TEST_P(FundWindows, ListAddsEditsAndDeletesFunds)
{
    ui::frmStKassList l(ctx());
    l.fncReq(0);
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    EXPECT_EQ(l.windowTitle(), "Liste Kassen");
    ASSERT_EQ(l.rowCount(), 2);
    const QStringList headers = {"Nr", "Code", "Bezeichnung", "PartnerNr", "Externe ID"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(grid(&l)->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Rows are ordered by code, so BVA comes before WGKK; fund 1000's partner number 123 shows as
    // text.
    EXPECT_EQ(l.cellText(0, 1), "BVA");
    EXPECT_EQ(l.cellText(1, 3), "123");
    EXPECT_EQ(l.cellText(1, 4), "W1");

    // A new fund: the presets, its key from the sequence, the list on it.
    l.showDetail = detail([](ui::frmStKassDet& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Kasse 0");
        EXPECT_TRUE(dlg.findChild<QCheckBox*>("cbKZUPDATE")->isChecked());
        EXPECT_EQ(ui::dropDownCode(list(&dlg, "ddSBTYP")), "P");
        EXPECT_EQ(ui::dropDownCode(list(&dlg, "ddABRBEZUG")), "1");
        EXPECT_EQ(list(&dlg, "ddSVBLNR")->currentIndex(), -1);
        // Typed through key events, so the field's ten-character limit keeps only NEUKASSE12, as
        // checked after the add.
        QTest::keyClicks(edit(&dlg, "txKBEZ"), "NEUKASSE12345");
        QTest::keyClicks(edit(&dlg, "txBEZ"), "Neue Kasse");
        edit(&dlg, "txSTRASSE")->setText("Hauptstraße 1");
        QTest::keyClicks(edit(&dlg, "txPLZ"), "1010");
        QTest::keyClicks(edit(&dlg, "txORT"), "Wien");
        // sfCopyAdr copies the address into the V fields, PLZ 1010 included, as the table check
        // after the add shows.
        click(&dlg, "sfCopyAdr");
        EXPECT_EQ(edit(&dlg, "txVSTRASSE")->text(), "Hauptstraße 1");
        EXPECT_EQ(edit(&dlg, "txVORT")->text(), "Wien");
        click(&dlg, "sfOK");
        EXPECT_FALSE(dlg.isVisible());
    });
    click(&l, "sfAdd");
    ASSERT_EQ(l.rowCount(), 3);
    EXPECT_EQ(l.currentId(), 99901);
    EXPECT_EQ(d->db().scalar("SELECT KBEZ FROM OPX_STKASS WHERE KASSID = 99901").toString(), "NEUKASSE12");
    EXPECT_EQ(d->db().scalar("SELECT VPLZ FROM OPX_STKASS WHERE KASSID = 99901").toString(), "1010");
    EXPECT_EQ(count("SELECT ABRBEZUG FROM OPX_STKASS WHERE KASSID = 99901"), 1);
    // An untouched address code is stored as 0, while the preset ABRBEZUG 1 and the checked
    // KZUPDATE are stored as shown.
    EXPECT_EQ(count("SELECT SVADRCODE FROM OPX_STKASS WHERE KASSID = 99901"), 0);
    EXPECT_EQ(count("SELECT KZUPDATE FROM OPX_STKASS WHERE KASSID = 99901"), 1);

    // A cancelled new fund leaves the list unpositioned.
    l.showDetail = detail([](ui::frmStKassDet& dlg) { click(&dlg, "sfExit"); });
    // The cancelled dialog adds no row and the list stays on row 0.
    click(&l, "sfAdd");
    EXPECT_EQ(l.rowCount(), 3);
    EXPECT_EQ(grid(&l)->currentIndex().row(), 0);

    // Editing the current row by a double click.
    const int wgkk = 2;  // BVA, NEUKASSE, WGKK
    ASSERT_EQ(l.cellText(wgkk, 0), "1000");
    selectRow(l, wgkk);
    l.showDetail = detail([](ui::frmStKassDet& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Kasse 1000");
        EXPECT_EQ(edit(&dlg, "txBEZ")->text(), "Wiener Kasse");
        EXPECT_EQ(edit(&dlg, "mxSBMINBRUTTO2")->text(), "24,20");
        edit(&dlg, "txBEZ")->setText("Wiener Gebietskasse");
        ui::setDropDownCode(list(&dlg, "ddABRBEZUG"), "3");
        click(&dlg, "sfOK");
    });
    QTableView* g = grid(&l);
    const QRect cell = g->visualRect(g->model()->index(wgkk, 1));
    // A press and release before the double click make the row current and give the view the first
    // click, as a real double click would.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(l.currentId(), 1000);
    EXPECT_EQ(d->db().scalar("SELECT BEZ FROM OPX_STKASS WHERE KASSID = 1000").toString(), "Wiener Gebietskasse");
    EXPECT_EQ(count("SELECT ABRBEZUG FROM OPX_STKASS WHERE KASSID = 1000"), 3);
    // The 24,20 shown with a comma is the table's value, written back as 24.2.
    EXPECT_EQ(d->db().scalar("SELECT SBMINBRUTTO2 FROM OPX_STKASS WHERE KASSID = 1000").toDouble(), 24.2);

    // Deleting: refused while a patient has the fund, done after the question otherwise.
    test::insertPatient(d->db(), 1, {{"KASSID", 1000}});
    click(&l, "sfDel");
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].title, "Hinweis");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASS WHERE KASSID = 1000"), 1);

    // Fund 99901 gets a position; after Yes to the question, the Delete key removes the fund
    // together with its positions.
    test::insertFundPosition(d->db(), 7, 99901);
    selectRow(l, 1);
    ASSERT_EQ(l.currentId(), 99901);
    prompter().answer(Answer::Yes);
    QTest::keyClick(g, Qt::Key_Delete);
    EXPECT_EQ(prompter().texts().last(), "Soll diese Kasse wirklich entfernt werden?");
    EXPECT_EQ(l.rowCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS WHERE KASSID = 99901"), 0);
    EXPECT_EQ(prompter().unanswered, 0);
}

TEST_P(FundWindows, ActionsNeedARow)
{
    // With no funds, edit, delete and positions do nothing and ask nothing, while add still opens
    // the detail once.
    d->db().execute("DELETE FROM OPX_STKASS");
    ui::frmStKassList l(ctx());
    l.fncReq(0);
    int opened = 0;
    l.showDetail = [&opened](ui::StKassDetInput) {
        ++opened;
        return ui::StKassDetResult{};
    };
    l.showPositions = [&opened](int) { ++opened; };
    for (const char* button : {"sfEdit", "sfDel", "sfPositionen"})
        click(&l, button);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(prompter().shown.isEmpty());
    click(&l, "sfAdd");
    EXPECT_EQ(opened, 1);
}

TEST_P(FundWindows, PositionsOfTheCurrentFundOrOfANewFundOnceSaved)
{
    ui::frmStKassList l(ctx());
    // fncReq(1000) puts the list on fund 1000, which sfPositionen then passes on.
    l.fncReq(1000);
    std::vector<int> shown;
    l.showPositions = [&shown](int kassId) { shown.push_back(kassId); };
    click(&l, "sfPositionen");
    EXPECT_EQ(shown, std::vector<int>{1000});

    // From the dialog of a new fund the fund is saved first, so that its
    // positions belong to it.
    ui::frmStKassDet dlg(ctx());
    dlg.load();
    dlg.showPositions = [&shown](int kassId) { shown.push_back(kassId); };
    edit(&dlg, "txKBEZ")->setText("NEU");
    click(&dlg, "sfPositionen");
    EXPECT_EQ(shown, (std::vector<int>{1000, 99901}));
    EXPECT_EQ(dlg.fKASSID, 99901);
    EXPECT_EQ(dlg.windowTitle(), "Kasse 99901");
    EXPECT_EQ(d->db().scalar("SELECT KBEZ FROM OPX_STKASS WHERE KASSID = 99901").toString(), "NEU");
    // A second click on the now saved fund passes the same key and creates no further fund,
    // leaving three.
    click(&dlg, "sfPositionen");
    EXPECT_EQ(shown.back(), 99901);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASS"), 3);
}

TEST_P(FundWindows, FieldLimitsAndAWrongVatNumber)
{
    ui::frmStKassDet dlg(ctx());
    dlg.fKASSID = 1000;
    dlg.load();
    const struct {
        const char* name;
        int max;
    } limits[] = {{"txKBEZ", 10},     {"txBEZ", 50},   {"txZUSATZ", 50},   {"txEXTID", 50}, {"txSTRASSE", 50},
                  {"txPLZ", 10},      {"txORT", 50},   {"txVSTRASSE", 50}, {"txVPLZ", 10},  {"txVORT", 50},
                  {"txTEL", 50},      {"txFAX", 50},   {"txEMAIL", 50},    {"txSBPRZ", 3},  {"txSVKASSNR", 2},
                  {"txSVADRCODE", 2}, {"txSVVPNR", 6}, {"txUIDNR", 15}};
    for (const auto& l : limits)
        EXPECT_EQ(edit(&dlg, l.name)->maxLength(), l.max) << l.name;
    // isVisibleTo checks the checkbox's own visibility without the dialog being shown.
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("cbKZVERRPAT")->isVisibleTo(&dlg));
    EXPECT_EQ(edit(&dlg, "mxSBMINBRUTTO1")->toolTip(), "0=kein Selbstbehalt");

    // As in the settings window, ATU13585626 gives one warning, but the value and the accepted
    // result stand.
    edit(&dlg, "txUIDNR")->setText("ATU13585626");
    // An emptied partner number is stored as 0.
    edit(&dlg, "txSVVPNR")->setText("");
    click(&dlg, "sfOK");
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].title, "Warnung");
    EXPECT_EQ(d->db().scalar("SELECT UIDNR FROM OPX_STKASS WHERE KASSID = 1000").toString(), "ATU13585626");
    EXPECT_EQ(count("SELECT SVVPNR FROM OPX_STKASS WHERE KASSID = 1000"), 0);
    EXPECT_TRUE(dlg.result() == QDialog::Accepted);
}

// A save that fails is reported and keeps the dialog open with what was typed.
TEST_P(FundWindows, AFailedSaveKeepsTheDialogOpen)
{
    ui::frmStKassDet dlg(ctx());
    dlg.fKASSID = 1000;
    dlg.load();
    dlg.show();
    edit(&dlg, "txBEZ")->setText("Neuer Name");
    // Dropping the table makes the save fail; both the prompt and the error log name
    // frmStKassDet/fncSave.
    d->db().execute("DROP TABLE OPX_STKASS");
    click(&dlg, "sfOK");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.saved());
    EXPECT_EQ(edit(&dlg, "txBEZ")->text(), "Neuer Name");
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_TRUE(prompter().shown[0].text.contains("frmStKassDet/fncSave")) << prompter().shown[0].text.toStdString();
    QFile log(ctx().errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("frmStKassDet/fncSave"));
}

TEST_P(FundWindows, SelectionTakesTheCurrentFund)
{
    ui::frmStKassWahl w(ctx());
    w.fncReq();
    EXPECT_EQ(w.windowTitle(), "Liste Kassen");
    ASSERT_EQ(w.rowCount(), 2);
    // The selection grid shows three columns, fewer than the five of the list window.
    EXPECT_EQ(grid(&w)->model()->columnCount(), 3);
    selectRow(w, 1);
    // Return on row 1, which is fund 1000, takes that fund and accepts the dialog.
    QTest::keyClick(grid(&w), Qt::Key_Return);
    EXPECT_EQ(w.fKASSID, 1000);
    EXPECT_EQ(w.result(), QDialog::Accepted);

    d->db().execute("DELETE FROM OPX_STKASS");
    ui::frmStKassWahl empty(ctx());
    empty.fncReq();
    // With no rows, sfWahl leaves fKASSID at 0 and does not accept.
    click(&empty, "sfWahl");
    EXPECT_EQ(empty.fKASSID, 0);
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST_P(FundWindows, PositionsAreAddedEditedAndDeleted)
{
    test::insertFundPosition(d->db(), 10, 1000, {{"POSNR", "A1"}, {"TARIFNETTO", 81.5}, {"FLGNR", 2}});
    test::insertFundPosition(d->db(), 11, 1001, {{"POSNR", "B1"}});
    ui::frmStKassPosList l(ctx());
    l.fKASSID = 1000;
    l.fncReq(0);
    EXPECT_EQ(l.windowTitle(), "Liste Kassenpositionen");
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.cellText(0, 1), "A1");
    // 81.5 is shown with a comma and two decimals, inside other text in the cell.
    EXPECT_TRUE(l.cellText(0, 4).contains("81,50")) << l.cellText(0, 4).toStdString();

    // A new position: refused without PosNr, then saved with the presets.
    l.showDetail = [this](ui::StKassPosDetInput in) {
        ui::frmStKassPosDet dlg(ctx());
        dlg.fKASSID = in.kassId;
        dlg.fKASSLEISTID = in.kassLeistId;
        dlg.load();
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Kassenposition 0");
        EXPECT_EQ(edit(&dlg, "txMWSTSATZ")->text(), "20");
        EXPECT_EQ(ui::dropDownCode(list(&dlg, "ddGRP")), "0");
        EXPECT_EQ(ui::dropDownCode(list(&dlg, "ddVART")), "0");
        // Three spaces count as no PosNr, so the save is refused and the dialog stays open.
        QTest::keyClicks(edit(&dlg, "txPOSNR"), "   ");
        click(&dlg, "sfOK");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(prompter().texts(), QStringList{"PosNr erforderlich!"});
        edit(&dlg, "txPOSNR")->setText("C9");
        // Text that is not an amount is saved as 0, and MWSTSATZ and GRP keep their presets 20 and
        // 0.
        edit(&dlg, "mxTARIFNETTO")->setText("kein Betrag");
        edit(&dlg, "txFLGNR")->setText("1");
        click(&dlg, "sfOK");
        EXPECT_FALSE(dlg.isVisible());
        return ui::StKassPosDetResult{.kassLeistId = dlg.fKASSLEISTID, .saved = true};
    };
    click(&l, "sfAdd");
    ASSERT_EQ(l.rowCount(), 2);
    // The new position's key, 1000, becomes current; its fund 1000 comes from the kassId the list
    // passed in.
    EXPECT_EQ(l.currentId(), 1000);
    EXPECT_EQ(l.cellText(0, 1), "C9");  // sort number 1 before 2
    EXPECT_EQ(count("SELECT KASSID FROM OPX_STKASSPOS WHERE KASSLEISTID = 1000"), 1000);
    EXPECT_EQ(count("SELECT GRP FROM OPX_STKASSPOS WHERE KASSLEISTID = 1000"), 0);
    EXPECT_EQ(d->db().scalar("SELECT MWSTSATZ FROM OPX_STKASSPOS WHERE KASSLEISTID = 1000").toDouble(), 20.0);
    EXPECT_EQ(d->db().scalar("SELECT TARIFNETTO FROM OPX_STKASSPOS WHERE KASSLEISTID = 1000").toDouble(), 0.0);

    // Editing the other row keeps its fund and its values.
    selectRow(l, 1);
    l.showDetail = [this](ui::StKassPosDetInput in) {
        ui::frmStKassPosDet dlg(ctx());
        dlg.fKASSID = in.kassId;
        dlg.fKASSLEISTID = in.kassLeistId;
        dlg.load();
        EXPECT_EQ(dlg.windowTitle(), "Kassenposition 10");
        EXPECT_EQ(edit(&dlg, "mxTARIFNETTO")->text(), "81,50");
        edit(&dlg, "txBEZ")->setText("Linse");
        click(&dlg, "sfOK");
        return ui::StKassPosDetResult{.kassLeistId = dlg.fKASSLEISTID, .saved = true};
    };
    click(&l, "sfEdit");
    EXPECT_EQ(l.currentId(), 10);
    EXPECT_EQ(d->db().scalar("SELECT BEZ FROM OPX_STKASSPOS WHERE KASSLEISTID = 10").toString(), "Linse");
    // The untouched amount 81.5 survives the edit of the name.
    EXPECT_EQ(d->db().scalar("SELECT TARIFNETTO FROM OPX_STKASSPOS WHERE KASSLEISTID = 10").toDouble(), 81.5);

    // Only position 10 is deleted; position 11 of fund 1001 is not shown in this list and stays in
    // the table.
    prompter().answer(Answer::Yes);
    click(&l, "sfDel");
    EXPECT_EQ(prompter().texts().last(), "Soll dieser Eintrag wirklich entfernt werden?");
    EXPECT_EQ(l.rowCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS WHERE KASSLEISTID = 10"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_STKASSPOS WHERE KASSLEISTID = 11"), 1);
}

// Each test runs once per backend listed by testBackends, with backendName as the instance name.
INSTANTIATE_TEST_SUITE_P(Backends, FundWindows, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
