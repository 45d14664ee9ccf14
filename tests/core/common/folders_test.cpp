/*
 * Tests where the three exchange folders live and how they are prepared. store saves each folder's
 * value, either as a numbered parameter or as the diskette setting. folderPath uses a stored value
 * unless it is blank, and otherwise a default folder under the context's home folder.
 * prepareFolder creates only default folders, on first use and for the owner alone. It shows a box
 * when a folder cannot be made or cannot be written.
 */
#include "core/common/folders.h"

#include "core/common/context.h"
#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace opx;
using opx::test::TestContext;

namespace {

// Returns the permission bits of path, or 0 when stat fails, which never equals an expected mode.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Each exchange folder with its default place below the home folder.
const struct {
    ExchangeFolder which;
    const char* under;
} kFolders[] = {
    {ExchangeFolder::EldaSend, "ELDA/senden"},
    {ExchangeFolder::EldaReceive, "ELDA/empfangen"},
    {ExchangeFolder::Copies, "Kopien"},
};

// Writes value where that folder is stored: parameter 203 or 504 for the ELDA folders, the
// diskette path setting for the copies.
void store(AppContext& ctx, ExchangeFolder which, const QString& value)
{
    switch (which) {
        case ExchangeFolder::EldaSend:
            ctx.params().put(203, value);
            break;
        case ExchangeFolder::EldaReceive:
            ctx.params().put(504, value);
            break;
        case ExchangeFolder::Copies:
            ctx.setSetting(setting::DiskettePath, value);
            break;
    }
}

TEST(ExchangeFolders, EmptySettingsUseFoldersUnderTheProgramFolderMadeForTheOwnerOnFirstUse)
{
    TestContext t;
    // With umask 022 a plain mkdir would give 0755, so the 0700 checked below must come from the
    // code itself; the old umask is restored afterwards.
    const mode_t umask = ::umask(022);
    for (const auto& f : kFolders) {
        SCOPED_TRACE(f.under);
        const QString expected = QDir(t.ctx.home()).filePath(f.under);
        EXPECT_EQ(defaultFolder(t.ctx, f.which), expected);
        EXPECT_EQ(folderPath(t.ctx, f.which), expected);
        EXPECT_FALSE(QFileInfo::exists(expected));  // nothing is made before it is needed
        ASSERT_TRUE(prepareFolder(t.ctx, f.which));
        EXPECT_TRUE(QFileInfo(expected).isDir());
        EXPECT_EQ(modeOf(expected), 0700u);
        EXPECT_EQ(modeOf(QFileInfo(expected).path()), 0700u);  // "ELDA" made on the way too
        // Blanks count as empty.
        store(t.ctx, f.which, "  ");
        EXPECT_EQ(folderPath(t.ctx, f.which), expected);
    }
    ::umask(umask);
    // The diskette path falls back to the same default as the copy folder.
    EXPECT_EQ(t.ctx.diskettePath(), QDir(t.ctx.home()).filePath("Kopien"));
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(ExchangeFolders, AStoredFolderIsUsedAsItIsAndNeverMade)
{
    TestContext t;
    for (const auto& f : kFolders) {
        SCOPED_TRACE(f.under);
        const QString mine = t.file("fehlt");
        store(t.ctx, f.which, mine);
        EXPECT_EQ(storedFolder(t.ctx, f.which), mine);
        EXPECT_EQ(folderPath(t.ctx, f.which), mine);
        // prepareFolder succeeds for a stored folder even though it is missing, and creates
        // neither that folder nor the default.
        EXPECT_TRUE(prepareFolder(t.ctx, f.which));  // the caller's own check says it is missing
        EXPECT_FALSE(QFileInfo::exists(mine));
        EXPECT_FALSE(QFileInfo::exists(defaultFolder(t.ctx, f.which)));
    }
    // Drive "c:" stands for the root folder; other drives are not on this computer.
    t.ctx.params().put(203, "c:\\elda\\out");
    EXPECT_EQ(folderPath(t.ctx, ExchangeFolder::EldaSend), QDir(t.ctx.root()).filePath("elda/out"));
    t.ctx.params().put(504, "p:\\gkkdfu\\empfange");
    // A drive other than c cannot be mapped, so the path comes back empty.
    EXPECT_EQ(folderPath(t.ctx, ExchangeFolder::EldaReceive), "");
}

TEST(ExchangeFolders, WhetherAStoredFolderIsOnThisComputer)
{
    TestContext t;
    QDir().mkpath(t.file("da"));
    QDir().mkpath(QDir(t.ctx.root()).filePath("gkkdfu"));
    QFile file(t.file("datei"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const struct {
        QString stored;
        bool here;
    } cases[] = {
        {t.file("da"), true}, {t.file("fehlt"), false},        {t.file("datei"), false},    {"c:\\gkkdfu", true},
        {"c:\\fehlt", false}, {"p:\\gkkdfu\\empfange", false}, {"\\\\server\\elda", false}, {"", false},
    };
    // Only an existing folder counts. A file, a missing path, another drive letter, a path
    // starting with two backslashes and an empty value all give false.
    for (const auto& c : cases)
        EXPECT_EQ(folderExistsHere(t.ctx, c.stored), c.here) << c.stored.toStdString();
}

TEST(ExchangeFolders, AFolderThatCannotBeMadeOrWrittenIsNamed)
{
    TestContext t;
    // A file where "ELDA" should be: the folder cannot be made.
    QFile blocker(QDir(t.ctx.home()).filePath("ELDA"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure is returned and named in a box with the full path of the folder that could not
    // be made.
    EXPECT_FALSE(prepareFolder(t.ctx, ExchangeFolder::EldaSend));
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
    EXPECT_TRUE(t.prompter.shown[0].text.startsWith("Das Verzeichnis " + QDir(t.ctx.home()).filePath("ELDA/senden") +
                                                    " kann nicht angelegt werden"))
        << t.prompter.shown[0].text.toStdString();

    // The copy folder exists but may not be written.
    if (::geteuid() == 0)
        return;  // root may write anywhere
    const QString copies = QDir(t.ctx.home()).filePath("Kopien");
    ASSERT_TRUE(QDir().mkpath(copies));
    // Read and search only for the owner, so creating anything inside fails.
    QFile::setPermissions(copies, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(prepareFolder(t.ctx, ExchangeFolder::Copies));
    ASSERT_EQ(t.prompter.shown.size(), 2);
    // The second box names the folder that cannot be written.
    EXPECT_EQ(t.prompter.shown[1].text, "In das Verzeichnis " + copies + " kann nicht geschrieben werden.");
    // Gives the owner write access back so the folder can be removed afterwards.
    QFile::setPermissions(copies, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
