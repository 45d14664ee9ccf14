#include "shell/startup.h"

#include "lockholder.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>

using namespace opx;
using opx::test::LockHolder;
using opx::test::TestContext;

namespace {

struct RecordingView : StartupView {
    void setStatus(const QString& panel, const QString& text) override { panels[panel] = text; }
    void setCaption(const QString& c) override { caption = c; }
    std::map<QString, QString> panels;
    QString caption;
};

TEST(Startup, OsNumberFromVersionText)
{
    struct Case {
        QString text;
        int number;
    };
    const Case cases[] = {{"5.1.2600", 51},        {"6.1.7601", 61}, {"10.0.19045", 10}, {"6.12.0-amd64", 61},
                          {"5.10.0-28-amd64", 51}, {"", 0},          {"abc", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(osNumberFrom(c.text), c.number) << c.text.toStdString();
}

TEST(Startup, CurrencyCheck)
{
    test::FakePrompter p;
    EXPECT_TRUE(fncCurrencyCheck(p, QLocale(QLocale::German, QLocale::Austria)));
    EXPECT_TRUE(p.shown.isEmpty());
    EXPECT_FALSE(fncCurrencyCheck(p, QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0].title, "Kontrolle Ländereinstellungen");
    EXPECT_EQ(p.shown[0].text,
              "Das Währungsformat dieses Computers sollte unter \n\n"
              "Start/Einstellungen/Systemsteuerung/Ländereinstellungen\n\n"
              "auf Euro (€) umgestellt werden!");
}

TEST(Startup, LoadReachesReadyAndCreatesTheFolders)
{
    TestContext t;
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    EXPECT_EQ(view.caption, "OPX 1.44");
    EXPECT_EQ(view.panels[kPanelInfo], "Bereit. OS=" + QString::number(s.osNumber()));
    EXPECT_EQ(s.osNumber(), osNumberFrom(QSysInfo::kernelVersion()));
    for (const QString& dir :
         {t.ctx.printFolder(), t.ctx.billingFolder(), t.ctx.root() + "/vindorel", t.ctx.root() + "/vindorel/opx"})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(Startup, FolderThatCannotBeCreatedIsReportedAndStartGoesOn)
{
    TestContext t;
    QFile blocker(t.ctx.printFolder());  // a file where the print folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncCreateFolder,75/"));
    EXPECT_TRUE(QFileInfo(t.ctx.billingFolder()).isDir());
}

TEST(Startup, SecondStartWarnsAndTouchesNothing)
{
    TestContext t;
    LockHolder other(t.ctx.home());
    ASSERT_TRUE(other.locked());

    RecordingView view;
    Startup s(t.ctx, view);
    EXPECT_FALSE(s.checkDoubleStart());
    EXPECT_TRUE(s.quitRequested());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(t.prompter.shown[0].title, "Doppelstartprüfung");
    EXPECT_EQ(t.prompter.shown[0].text, "OPX ist bereits gestartet!");
    EXPECT_EQ(s.load(), StartupOutcome::Quit);
    EXPECT_TRUE(view.panels.empty());
    // Only the other process's lock is in the program folder.
    EXPECT_EQ(QDir(t.ctx.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"opx.lock"}));
}

TEST(Startup, LockIsFreeAgainWhenTheOtherProgramEnds)
{
    TestContext t;
    {
        LockHolder other(t.ctx.home());
        ASSERT_TRUE(other.locked());
        other.release();
    }
    InstanceGuard afterRelease(t.ctx.home());
    EXPECT_TRUE(afterRelease.tryAcquire());
}

TEST(Startup, LockOfACrashedProgramIsNotStale)
{
    TestContext t;
    {
        LockHolder other(t.ctx.home());
        ASSERT_TRUE(other.locked());
        other.kill();  // the lock file stays behind
    }
    EXPECT_TRUE(QFile::exists(QDir(t.ctx.home()).filePath("opx.lock")));
    InstanceGuard afterCrash(t.ctx.home());
    EXPECT_TRUE(afterCrash.tryAcquire());
}

}  // namespace
