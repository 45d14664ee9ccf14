#include "shell/frmmain.h"

#include "common/dropdown.h"
#include "common/twips.h"
#include "lockholder.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace opx;
using opx::test::LockHolder;
using opx::test::TestContext;

namespace {

TEST(frmMain, ReachesTheReadyStateHeadless)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_FALSE(w.quitRequested());
    EXPECT_EQ(w.load(), StartupOutcome::Ready);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS=")) << w.panelText("INFO").toStdString();
    EXPECT_EQ(w.panelText("INFO"), "Bereit. OS=" + QString::number(osNumberFrom(QSysInfo::kernelVersion())));

    auto* info = w.statusBar()->findChild<QLabel*>("INFO");
    auto* dbinfo = w.statusBar()->findChild<QLabel*>("DBINFO");
    ASSERT_TRUE(info && dbinfo);
    EXPECT_EQ(dbinfo->minimumWidth(), ui::twipsToPx(&w, 5000));
    EXPECT_EQ(info->minimumWidth(), ui::twipsToPx(&w, 10000));
    EXPECT_EQ(w.maximumWidth(), ui::twipsToPx(&w, 11670));
    EXPECT_EQ(w.minimumHeight(), ui::twipsToPx(&w, 4410));
    EXPECT_EQ(w.windowTitle(), "OPX 1.44, Tarifversion: 1000");
    EXPECT_EQ(w.panelText("DBINFO"), t.ctx.databasePath());
    ASSERT_EQ(t.prompter.shown.size(), 1);  // a new database has no bank data yet
    EXPECT_EQ(t.prompter.shown[0].title, "Achtung");
}

TEST(frmMain, ResizingKeepsItsLimits)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    w.resize(3000, 100);
    QTest::qWait(10);
    EXPECT_LE(w.width(), ui::twipsToPx(&w, 11670));
    EXPECT_GE(w.height(), ui::twipsToPx(&w, 4410));
}

TEST(frmMain, BeendenButtonAndMenuCloseTheWindow)
{
    TestContext t;
    {
        ui::frmMain w(t.ctx);
        ASSERT_EQ(w.load(), StartupOutcome::Ready);
        auto* button = w.findChild<QPushButton*>("sfBeenden");
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
    }
    ui::frmMain w(t.ctx);  // the lock was given back with the first window
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    QAction* item = w.findChild<QAction*>("mnuBeenden");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Beenden");
    item->trigger();
    EXPECT_FALSE(w.isVisible());
}

TEST(frmMain, SecondStartShowsTheWarningAndEnds)
{
    TestContext t;
    LockHolder other(t.ctx.home());
    ASSERT_TRUE(other.locked());
    ui::frmMain w(t.ctx);
    EXPECT_TRUE(w.quitRequested());
    EXPECT_EQ(w.load(), StartupOutcome::Quit);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "Doppelstartprüfung");
    EXPECT_EQ(t.prompter.shown[0].text, "OPX ist bereits gestartet!");
    EXPECT_FALSE(QFileInfo(t.ctx.printFolder()).exists());
    EXPECT_FALSE(QFileInfo(t.ctx.databasePath()).exists());
}

TEST(DropDown, FillsAndChoosesByCode)
{
    QComboBox list;
    ui::fncDDFillbyCTab(&list, codetables::kKREG);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(ui::dropDownCode(&list), " ");
    EXPECT_EQ(list.currentText(), "keine Zuordnung möglich");
    ui::fncDDFillbyCTab(&list, codetables::kEFORM, "111B");
    EXPECT_EQ(list.currentText(), "Formular E-111B");
    ui::setDropDownCode(&list, "XYZ");
    EXPECT_EQ(ui::dropDownCode(&list), "");
    ui::fncDDFillbyCTab(&list, "");
    EXPECT_EQ(list.count(), 0);
}

TEST(frmMain, ReadOnlyProgramFolderGivesTheSecondBoxAndGoesOn)
{
    TestContext t;
    // The log cannot be written and the print folder cannot be made: both are
    // reported, the second time through the fallback box, and start-up goes on.
    ASSERT_TRUE(QDir().mkdir(t.ctx.errorLogPath()));
    QFile blocker(t.ctx.printFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ui::frmMain w(t.ctx);
    EXPECT_EQ(w.load(), StartupOutcome::Ready);
    ASSERT_EQ(t.prompter.shown.size(), 3);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncCreateFolder,"));
    EXPECT_TRUE(t.prompter.shown[1].text.contains("Modul: ModOPX/fncErr,"));
    EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS="));
}

}  // namespace
