/*
 * Tests the fund-position picker once for each database backend. The fixture stores funds 1000 and
 * 1001 and five positions. Each test builds the picker for fund 1000 and loads it with fncReq. The
 * tests check the listed rows and their formatting, which key each way of choosing returns, that a
 * choice without a current row keeps the picker open, and that the modal entry point fncDlgKLWahl
 * returns the chosen key or 0.
 */
#include "ui/claims/frmklwahl.h"

#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

// Looks up the picker's list by its object name; the result is null if no such child exists.
QTableView* grid(QWidget* w)
{
    return w->findChild<QTableView*>("gdListe");
}

class PositionPicker : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the backend is skipped, d stays null and the test body never runs.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        test::insertFund(d->db(), 1000);
        test::insertFund(d->db(), 1001);
        // Listed in the order FLGNR, then short name; another fund's position
        // is left out, the one with key 0 is offered whatever its fund.
        test::insertFundPosition(d->db(), 20, 1000, {{"FLGNR", 2}, {"KBEZ", "Aa"}, {"POSNR", "A2"}});
        test::insertFundPosition(
            d->db(), 21, 1000,
            {{"FLGNR", 1}, {"KBEZ", "Zz"}, {"POSNR", "A1"}, {"TARIFNETTO", 81.5}, {"SBBRUTTO", 12.3}});
        test::insertFundPosition(d->db(), 22, 1000, {{"FLGNR", 1}, {"KBEZ", "Ää"}, {"POSNR", "A0"}});
        test::insertFundPosition(d->db(), 30, 1001, {{"POSNR", "B1"}});
        test::insertFundPosition(d->db(), 0, 1001, {{"FLGNR", 3}, {"POSNR", "N0"}});
    }
    AppContext& ctx() { return d->ctx(); }

    std::unique_ptr<DbContext> d;
};

TEST_P(PositionPicker, ListsTheFundsPositionsInOrder)
{
    ui::frmKLWahl w(ctx());
    w.fKASSID = 1000;
    w.fncReq();
    EXPECT_EQ(w.windowTitle(), "Wähle Kassenposition");
    const QStringList headers{"PosNr", "Kurz", "Bezeichnung", "Tarif (Netto)", "Selbstbehalt (Brutto)"};
    ASSERT_EQ(grid(&w)->model()->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(grid(&w)->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    QStringList posNrs;
    for (int r = 0; r < w.rowCount(); ++r)
        posNrs << w.cellText(r, 0);
    // Traced from the fixture: A0 and A1 share FLGNR 1 and come by short name, "Ää" before "Zz".
    // A2 with FLGNR 2 follows, then N0 with FLGNR 3. B1 belongs to fund 1001 and is not listed.
    EXPECT_EQ(posNrs, (QStringList{"A0", "A1", "A2", "N0"}));
    // Row 1 is position 21 (A1). Its net tariff 81.5 appears with a decimal comma and a euro sign,
    // while its deductible 12.3 appears as the bare "12,30".
    EXPECT_TRUE(w.cellText(1, 3).contains("81,50")) << w.cellText(1, 3).toStdString();
    EXPECT_TRUE(w.cellText(1, 3).contains(QChar(0x20AC))) << w.cellText(1, 3).toStdString();
    EXPECT_EQ(w.cellText(1, 4), "12,30");
}

TEST_P(PositionPicker, ChoiceTakesTheCurrentRow)
{
    const struct {
        const char* how;
        int row;
        int chosen;
    } cases[] = {{"button", 1, 21}, {"enter", 2, 20}, {"double click", 0, 22}, {"row with key 0", 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ui::frmKLWahl w(ctx());
        w.fKASSID = 1000;
        w.fncReq();
        w.show();
        QTableView* g = grid(&w);
        const QModelIndex at = g->model()->index(c.row, 1);
        g->setCurrentIndex(at);
        if (QString(c.how) == "enter")
            QTest::keyClick(g, Qt::Key_Return);
        else if (QString(c.how) == "double click")
            Q_EMIT g->doubleClicked(at);
        else
            w.findChild<QPushButton*>("sfWahl")->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.fKASSLEISTID, c.chosen);
    }
}

TEST_P(PositionPicker, WithoutACurrentRowThePickerStaysOpen)
{
    ui::frmKLWahl w(ctx());
    w.fKASSID = 1000;
    w.fncReq();
    w.show();
    // An invalid index leaves the grid without a current row.
    grid(&w)->setCurrentIndex(QModelIndex());
    w.findChild<QPushButton*>("sfWahl")->click();
    EXPECT_TRUE(w.isVisible());
    // No choice was taken, so the key keeps its initial 0.
    EXPECT_EQ(w.fKASSLEISTID, 0);
}

TEST_P(PositionPicker, EntryPointGivesTheChoiceOrNothing)
{
    // The handler runs on the frmKLWahl shown during the modal call; done() tells whether every
    // registered handler ran, and pending() names those that did not.
    test::ModalSteps steps;
    steps.on<ui::frmKLWahl>([](ui::frmKLWahl* w) {
        grid(w)->setCurrentIndex(grid(w)->model()->index(1, 0));
        w->findChild<QPushButton*>("sfWahl")->click();
    });
    EXPECT_EQ(ui::fncDlgKLWahl(ctx(), {.kassId = 1000}).kassLeistId, 21);
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();

    test::ModalSteps leave;
    leave.on<ui::frmKLWahl>([](ui::frmKLWahl* w) {
        grid(w)->setCurrentIndex(grid(w)->model()->index(1, 0));
        w->findChild<QPushButton*>("sfExit")->click();
    });
    // Leaving with sfExit returns 0 even though a row is current.
    EXPECT_EQ(ui::fncDlgKLWahl(ctx(), {.kassId = 1000}).kassLeistId, 0);
    EXPECT_TRUE(leave.done()) << leave.pending().toStdString();
}

// Runs every test once per backend from testBackends, naming each instance with backendName.
INSTANTIATE_TEST_SUITE_P(Backends, PositionPicker, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
