/*
 * Tests reading and writing whole text files and checking and creating folders through the
 * context. Text goes to disk as Windows-1252 and comes back decoded. Failures appear as boxes on
 * the TestContext's prompter, each naming the module and an error code; fncStringtoFile is the
 * exception and shows its own critical box. Drive 'c' maps to the root folder and 'a' to the
 * diskette folder from the settings.
 */
#include "core/common/files.h"
#include "core/common/codepage.h"

#include "testcontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace opx;
using opx::test::TestContext;

namespace {

TEST(Files, WriteAndReadBackInWindows1252)
{
    TestContext t;
    const QString path = t.file("text.txt");
    const QString text = QStringLiteral("Straße 5\r\nÄrztin Müller €\r\n");
    // CRLF line ends are written as they are, and every other character becomes one byte.
    ASSERT_TRUE(fncFileWrite(t.ctx, path, text));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Stra\xdf"
                                      "e 5\r\n\xc4rztin M\xfcller \x80\r\n"));
    EXPECT_EQ(fncFiletoString(t.ctx, path), text);

    // A shorter second write leaves nothing of the first, so the file is truncated rather than
    // appended to.
    ASSERT_TRUE(fncFileWrite(t.ctx, path, QStringLiteral("kurz")));  // overwrites as a whole
    EXPECT_EQ(fncFiletoString(t.ctx, path), "kurz");
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(Files, FailuresAreReportedUnderTheirOwnNames)
{
    TestContext t;
    // A missing parent folder makes the write fail; a missing file reads as an empty text. Both
    // failures show a box.
    EXPECT_FALSE(fncFileWrite(t.ctx, t.file("missing/x.txt"), "x"));
    EXPECT_EQ(fncFiletoString(t.ctx, t.file("nope.txt")), "");
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncFileWrite,76/Pfad nicht gefunden: "));
    // The two failures carry different codes: 76 for the missing path, 53 for the missing file.
    EXPECT_TRUE(t.prompter.shown[1].text.contains("Modul: ModOPX/fncFiletoString,53/Datei nicht gefunden: "));
}

TEST(Files, StringtoFileShowsItsOwnBox)
{
    TestContext t;
    const QString path = t.file("missing/out.txt");
    EXPECT_FALSE(fncStringtoFile(t.ctx, path, "x"));
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(t.prompter.shown[0].title, "ZOR3 - Fehler!");
    // The message names the path, then gives the error number and its text on separate lines.
    EXPECT_EQ(t.prompter.shown[0].text,
              "Erstellung der Datei " + path +
                  " nicht möglich!\nFehler: 76\nPfad nicht gefunden: " + t.file("missing/out.txt"));
    EXPECT_FALSE(QFile::exists(t.ctx.errorLogPath()));  // not through the log
    EXPECT_TRUE(fncStringtoFile(t.ctx, t.file("ok.txt"), "ä"));
}

TEST(Folders, CreateFolder)
{
    TestContext t;
    EXPECT_TRUE(fncCreateFolder(t.ctx, t.file("new")));
    EXPECT_TRUE(QFileInfo(t.file("new")).isDir());
    // A second call for an existing folder still succeeds and shows nothing.
    EXPECT_TRUE(fncCreateFolder(t.ctx, t.file("new")));  // exists: nothing happens
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    EXPECT_TRUE(fncCreateFolder(t.ctx, "c:\\vindorel"));
    EXPECT_TRUE(QFileInfo(QDir(t.ctx.root()).filePath("vindorel")).isDir());

    // Missing parents are not made, so a path below missing folders fails with code 76.
    EXPECT_FALSE(fncCreateFolder(t.ctx, t.file("a/b/c")));  // one level only
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncCreateFolder,76/"));
}

TEST(Folders, CheckFolderNamesTheCause)
{
    TestContext t;
    QDir().mkpath(QDir(t.ctx.root()).filePath("vindorel"));
    struct Case {
        QString path;
        bool found;
        QString warning;
    };
    // A path given with drive c: appears in the warning after mapping into the root, with the
    // platform's separators.
    const QString missingNative = QDir::toNativeSeparators(QDir(t.ctx.root()).filePath("fehlt"));
    const Case cases[] = {
        {"c:\\vindorel", true, ""},
        {"C:\\", true, ""},
        {t.ctx.home(), true, ""},
        {"x:\\daten", false, "Laufwerk 'x' nicht vorhanden!"},
        {"a:\\", false, "Laufwerk 'a' nicht bereit! (Ev. ist kein Datenträger eingelegt)"},
        {"c:\\fehlt", false, "Das Verzeichnis '" + missingNative + "' existiert nicht!"},
        {t.file("fehlt"), false, "Das Verzeichnis '" + t.file("fehlt") + "' existiert nicht!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        t.prompter.shown.clear();
        // Passed true, fncCheckFolder2 stays silent in every case; fncCheckFolder gives the same
        // answer but shows a warning when the folder is not found.
        EXPECT_EQ(fncCheckFolder2(t.ctx, c.path, true), c.found);
        EXPECT_TRUE(t.prompter.shown.isEmpty());
        EXPECT_EQ(fncCheckFolder(t.ctx, c.path), c.found);
        if (c.found) {
            EXPECT_TRUE(t.prompter.shown.isEmpty());
        } else {
            ASSERT_EQ(t.prompter.shown.size(), 1);
            EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
            EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(t.prompter.shown[0].text, c.warning);
        }
    }
}

TEST(Folders, DisketteDriveFollowsItsSetting)
{
    TestContext t;
    // Without a diskette path, drive a is never ready.
    EXPECT_FALSE(fncDriveReady(t.ctx, 'a'));
    t.ctx.settings().setValue("Local/DiskettePath", t.file("floppy"));
    EXPECT_FALSE(fncDriveReady(t.ctx, 'a'));  // mount point missing
    QDir().mkpath(t.file("floppy/abr"));
    // The drive letter is matched regardless of case.
    EXPECT_TRUE(fncDriveReady(t.ctx, 'A'));
    EXPECT_TRUE(fncCheckFolder(t.ctx, "a:\\abr"));
    EXPECT_EQ(mapDrivePath(t.ctx, "a:\\abr\\x.dat"), t.file("floppy/abr/x.dat"));
    EXPECT_TRUE(fncDriveReady(t.ctx, 'c'));
    EXPECT_FALSE(fncDriveReady(t.ctx, 'd'));
    EXPECT_EQ(mapDrivePath(t.ctx, "c:\\vindorel\\opx"), QDir(t.ctx.root()).filePath("vindorel/opx"));
    // A path without a drive letter is returned unchanged.
    EXPECT_EQ(mapDrivePath(t.ctx, "/tmp/x"), "/tmp/x");
}

}  // namespace
