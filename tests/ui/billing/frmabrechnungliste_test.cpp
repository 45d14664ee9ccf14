/*
 * Tests the archive window of stored billings against each backend. SetUp stores billings 1000 and
 * 1001 with one linked claim each, reserves 1002, and writes a billing file for 1001 only. The
 * tests then use the window's request call, buttons, keys and direct slot calls, and check the
 * rows, current id, prompter texts, copied files and claim links. showStored stands in for
 * displaying stored files, so calls are recorded rather than shown.
 */
#include "ui/billing/frmabrechnungliste.h"

#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/store/billingstore.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace opx;
using namespace opx::test;

namespace {

class ArchiveWindow : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        Database& db = d->db();
        insertFund(db, 1);
        insertPatient(db, 1);
        // Each claim is linked to one billing, so removing a billing can be checked by the claim's
        // KASSABRID going back to 0.
        insertClaim(db, 10, 1, 1, {{"KASSABRID", 1000}});
        insertClaim(db, 11, 1, 1, {{"KASSABRID", 1001}});
        BillingStore store(db);
        store.store(
            {1000, 1, QDate(2024, 7, 1), "Kassenrechnung Kasse 1 Nr. KA1000", 10, "dhh_1000.vs", "HH1-KA1000.dat", 0});
        store.store(
            {1001, 1, QDate(2024, 8, 2), "Kassenrechnung Kasse 1 Nr. KA1001", 20, "dhh_1001.vs", "HH1-KA1001.dat", 0});
        // A reserved number without stored data; the window must not list it.
        store.insertPlaceholder(1002, 1, QDate(2024, 9, 1));
        QDir().mkpath(d->ctx().billingFolder());
        // Only billing 1001 gets a file on disk, so a copy of billing 1000 must fail while one of
        // 1001 succeeds.
        QFile f(QDir(d->ctx().billingFolder()).filePath("HH1-KA1001.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("00ELDA\r\n") + QByteArray(20, '1') + "00\r\n99ELDA\r\n");
    }
    AppContext& ctx() { return d->ctx(); }
    FakePrompter& prompter() { return d->t.prompter; }
    void click(ui::frmAbrechnungListe& w, const char* name)
    {
        QTest::mouseClick(w.findChild<QPushButton*>(name), Qt::LeftButton);
    }

    std::unique_ptr<DbContext> d;
};

TEST_P(ArchiveWindow, ListsShowsCopiesAndRemoves)
{
    ui::frmAbrechnungListe w(ctx());
    QStringList shown;
    w.showStored = [&](const QString& name) {
        shown << name;
        return true;
    };
    // Asks for the list with billing 1000 current, although the newest billing, 1001, is sorted
    // into row 0.
    w.fncReq(1000);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Liste Abrechnungen");
    ASSERT_EQ(w.rowCount(), 2);  // the reserved number is not listed
    QTableView* grid = w.findChild<QTableView*>("gdListe");
    const QStringList headers = {"AbrNr", "Datum", "Bezeichnung", "Datei", "DHH-Datei"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(w.cellText(0, 0), "1001");
    EXPECT_EQ(w.cellText(0, 1), "02.08.2024");
    EXPECT_EQ(w.cellText(0, 2), "Kassenrechnung Kasse 1 Nr. KA1001");
    EXPECT_EQ(w.cellText(0, 4), "HH1-KA1001.dat");
    EXPECT_EQ(w.currentId(), 1000);

    click(w, "sfProtokoll");
    click(w, "sfDeckblatt");
    // Both shown names derive from the current billing's number 1000, the cover sheet's name
    // included.
    EXPECT_EQ(shown, QStringList({"dhh_1000.vs", "KADB_1000.vs"}));

    // The copy works on the current row's billing file.
    const QString elda = d->t.file("elda");
    QDir().mkpath(elda);
    // Parameter 203 sets the copy target; the first copy fails because billing 1000, still
    // current, has no file.
    ASSERT_TRUE(fncParSet(ctx(), 203, elda));
    click(w, "sfELDA");
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    // Selecting row 0 switches to billing 1001, whose file exists.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    click(w, "sfELDA");
    EXPECT_TRUE(QFile::exists(elda + "/HH1-KA1001.dat"));
    const QString disk = d->t.file("disk");
    QDir().mkpath(disk);
    ctx().setSetting(setting::DiskettePath, disk);
    ASSERT_TRUE(fncParSet(ctx(), 273, "0"));
    click(w, "sfDisk");
    EXPECT_TRUE(QFile::exists(disk + "/HH1-KA1001.dat"));

    // The Delete key removes after the question; the claims are open again.
    prompter().answer(Answer::Yes);
    // Delete with a Yes answer removes billing 1001, unlinks claim 11 and makes billing 1000
    // current again.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(prompter().shown.back().text, "Soll diese Abrechnung wirklich entfernt werden?");
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.currentId(), 1000);
    EXPECT_EQ(d->db().scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = 11").toInt(), 0);
    EXPECT_TRUE(w.removedAny());
    prompter().answer(Answer::No);
    click(w, "sfDel");
    EXPECT_EQ(w.rowCount(), 1);
    // No question was left without a prepared answer, so the No did reach the removal question.
    EXPECT_EQ(prompter().unanswered, 0);

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// Without a row the buttons are off and say why; their actions do nothing.
TEST_P(ArchiveWindow, ButtonsWithoutARowDoNothing)
{
    d->db().execute("DELETE FROM OPX_KASSABR");
    ui::frmAbrechnungListe w(ctx());
    w.showStored = [](const QString&) {
        ADD_FAILURE() << "nothing to show";
        return false;
    };
    // An empty archive: every button must be off with the same reason, and neither clicks nor
    // direct slot calls may prompt or show anything.
    w.fncReq(0);
    const char* const buttons[] = {"sfDel", "sfProtokoll", "sfDeckblatt", "sfDisk", "sfELDA"};
    for (const char* name : buttons) {
        const QPushButton* b = w.findChild<QPushButton*>(name);
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->toolTip(), "Keine Abrechnungen vorhanden") << name;
        EXPECT_EQ(b->accessibleDescription(), "Keine Abrechnungen vorhanden") << name;
        click(w, name);
    }
    w.fncDel();
    w.sfProtokoll_Click();
    w.sfDeckblatt_Click();
    w.sfDisk_Click();
    w.sfELDA_Click();
    EXPECT_TRUE(prompter().shown.isEmpty());

    // A billing listed is current, and the buttons act on it.
    BillingStore(d->db()).store(
        {1003, 1, QDate(2024, 10, 1), "Kassenrechnung Kasse 1 Nr. KA1003", 10, "dhh_1003.vs", "HH1-KA1003.dat", 0});
    // Requesting again picks up the newly stored billing and makes it current.
    w.fncReq(0);
    QTableView* grid = w.findChild<QTableView*>("gdListe");
    for (const char* name : buttons)
        EXPECT_TRUE(w.findChild<QPushButton*>(name)->isEnabled()) << name;
    // With a row present but none current, the reason changes to "Keine Abrechnung ausgewählt".
    grid->setCurrentIndex(QModelIndex());
    for (const char* name : buttons)
        EXPECT_EQ(w.findChild<QPushButton*>(name)->toolTip(), "Keine Abrechnung ausgewählt") << name;
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveWindow, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
