/*
 * Tests how file and folder dialogs are prepared and answered, plus the printed layout of a plain
 * text. Paths are joined and mapped to two pretend drives: 'a' for the diskette folder from the
 * settings and 'c' for the context's root folder. fncBrowseForFile and fncBrowseForFolder ask the
 * TestContext's FakeChooser. The chooser records each request and answers from the queue that
 * choose() fills. The last test lays out a text with textDocument and checks its page setup and
 * lines.
 */
#include "core/common/filechoice.h"

#include "core/shell/textprint.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace opx;
using opx::test::FakeChooser;
using opx::test::TestContext;

namespace {

// Exactly one separator ends up between folder and name, whether or not the folder already ends in
// one; the name's characters are kept as they are.
TEST(FileChoice, FileInFolderJoinsWithOneSeparator)
{
    const struct {
        QString folder, name, path;
    } cases[] = {
        {"/", "a.txt", "/a.txt"},
        {"/home/praxis", "a.txt", "/home/praxis/a.txt"},
        {"/home/praxis/", "a.txt", "/home/praxis/a.txt"},
        {"/home/praxis", "Müller's 50%_.txt", "/home/praxis/Müller's 50%_.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileInFolder(c.folder, c.name), c.path) << c.folder.toStdString();
}

TEST(FileChoice, DrivesStandForTheRootAndTheDiskette)
{
    TestContext t;
    const QString diskette = t.file("floppy");
    QDir().mkpath(diskette);
    // Before the diskette path is set, its folder belongs to no drive.
    EXPECT_FALSE(driveOfFolder(t.ctx, diskette).has_value());  // no diskette set up yet
    t.ctx.setSetting(setting::DiskettePath, diskette);

    // Exactly two drives are listed: the diskette first, then the root.
    const std::vector<FileDrive> drives = fileDrives(t.ctx);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'a');
    EXPECT_EQ(drives[0].root, diskette);
    EXPECT_EQ(drives[1].letter, 'c');
    EXPECT_EQ(drives[1].root, t.ctx.root());

    EXPECT_EQ(driveOfFolder(t.ctx, t.ctx.root()), QChar('c'));
    EXPECT_EQ(driveOfFolder(t.ctx, t.ctx.root() + "/vindorel/opx"), QChar('c'));
    EXPECT_EQ(driveOfFolder(t.ctx, diskette + "/"), QChar('a'));
    // Matching is by whole path segments, so a folder whose name merely starts with the root's
    // name is not inside it.
    EXPECT_FALSE(driveOfFolder(t.ctx, t.ctx.root() + "x").has_value());  // a sibling, not inside
    EXPECT_FALSE(driveOfFolder(t.ctx, t.ctx.home()).has_value());
    // A diskette folder inside the root belongs to the diskette.
    t.ctx.setSetting(setting::DiskettePath, t.ctx.root() + "/mnt/floppy");
    // Both drives contain this folder; the diskette, being the deeper one, wins.
    EXPECT_EQ(driveOfFolder(t.ctx, t.ctx.root() + "/mnt/floppy/dhh"), QChar('a'));
}

TEST(FileChoice, FilterPairsBecomeChooserFilters)
{
    // Each pair is a label and a pattern separated by '|'. A label without the pattern in brackets
    // gets it appended, with ';' turned into a blank. Several pairs are joined with ";;".
    const struct {
        QString pairs, filter;
    } cases[] = {
        {"Textdateien (*.txt)|*.txt", "Textdateien (*.txt)"},
        {"Texte|*.txt;*.log", "Texte (*.txt *.log)"},
        {"Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*", "Textdateien (*.txt);;Alle Dateien (*.*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooserFilter(c.pairs), c.filter) << c.pairs.toStdString();
}

// Open and save, each with and without the full path, and cancelled; the
// dialog starts in the folder given with the name offered.
TEST(FileChoice, BrowseForFileGivesPathOrName)
{
    TestContext t;
    const QString folder = t.file("texte");
    // With fullPath the chosen path comes back whole; without it, Open gives the bare file name. A
    // cancelled dialog (nullopt) gives an empty result either way.
    const struct {
        BrowseAction action;
        bool fullPath;
        std::optional<QString> chosen;
        QString result;
    } cases[] = {
        {BrowseAction::Open, true, folder + "/mein brief.txt", folder + "/mein brief.txt"},
        {BrowseAction::Open, false, folder + "/mein brief.txt", "mein brief.txt"},
        {BrowseAction::Save, true, folder + "/mein brief.txt", folder + "/mein brief.txt"},
        {BrowseAction::Save, false, folder + "/mein brief.txt", "mein"},  // the name up to the first blank
        {BrowseAction::Open, true, std::nullopt, ""},
        {BrowseAction::Save, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // The request list is cleared each round so that index 0 is this round's request, and one
        // answer is queued for it.
        t.chooser.asked.clear();
        t.chooser.choose(c.chosen);
        const QString result = fncBrowseForFile(t.ctx, {.action = c.action,
                                                        .title = "Textdatei speichern unter",
                                                        .startFolder = folder,
                                                        .filter = "Textdateien (*.txt)|*.txt",
                                                        .fullPath = c.fullPath,
                                                        .fileName = "a.txt"});
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(t.chooser.asked.size(), 1);
        EXPECT_EQ(t.chooser.asked[0].kind,
                  c.action == BrowseAction::Open ? FakeChooser::Kind::OpenFile : FakeChooser::Kind::SaveFile);
        EXPECT_EQ(t.chooser.asked[0].title, "Textdatei speichern unter");
        // The dialog is preset with the start folder joined to the offered name, and the filter
        // pairs are converted for the chooser.
        EXPECT_EQ(t.chooser.asked[0].preset, folder + "/a.txt");
        EXPECT_EQ(t.chooser.asked[0].filter, "Textdateien (*.txt)");
    }
    // A start folder on drive c: begins in the root folder.
    t.chooser.asked.clear();
    // Fields left out keep their defaults; c:\vindorel is mapped into the root folder with forward
    // slashes.
    fncBrowseForFile(t.ctx, {.startFolder = "c:\\vindorel", .fileName = "zorsync.xml"});
    EXPECT_EQ(t.chooser.asked[0].preset, t.ctx.root() + "/vindorel/zorsync.xml");
}

TEST(FileChoice, BrowseForFolder)
{
    TestContext t;
    // Answers are used in order: the first call gets the root, the second gets a cancel, which
    // yields an empty text.
    t.chooser.choose(t.ctx.root());
    t.chooser.choose(std::nullopt);
    EXPECT_EQ(fncBrowseForFolder(t.ctx, "Wählen Sie ein Verzeichnis aus ..."), t.ctx.root());
    EXPECT_EQ(fncBrowseForFolder(t.ctx, "Wählen Sie ein Verzeichnis aus ..."), "");
    EXPECT_EQ(t.chooser.asked[0].kind, FakeChooser::Kind::Folder);
    EXPECT_EQ(t.chooser.asked[0].title, "Wählen Sie ein Verzeichnis aus ...");
}

TEST(TextPrint, PageSetupHeaderAndTheWholeText)
{
    const QString text = "Zeile 1 mit 'Apostroph' und 50%_\n\nZeile 3 " + QString(60, 'x') + " " + QString(60, 'y');
    // The header is the title, an empty middle section, then the date as day.month.year, separated
    // by '|'.
    const print::Document doc = textDocument("Snchronisationsfile XML", text, QDate(2024, 12, 5));
    const print::PageSetup& s = doc.setup();
    EXPECT_EQ(s.orientation, print::Orientation::Portrait);
    EXPECT_EQ(s.marginLeft, 849);
    EXPECT_EQ(s.marginTop, 849);
    EXPECT_EQ(s.marginRight, 849);
    EXPECT_EQ(s.marginBottom, 849);
    EXPECT_TRUE(s.pageBorder);
    EXPECT_EQ(s.header, "Snchronisationsfile XML||05.12.2024");
    EXPECT_EQ(s.headerFont, (print::Font{"Verdana", 8}));
    EXPECT_EQ(s.zoom, 120);

    ASSERT_EQ(doc.pageCount(), 1);
    QStringList lines;
    QList<QRect> boxes;
    // Every item on the single page must be a text item in the header's font, lying within the
    // left and right margins.
    for (const print::Item& item : doc.page(0).items) {
        const auto* t = std::get_if<print::TextItem>(&item);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->font, (print::Font{"Verdana", 8}));
        EXPECT_GE(t->rect.left(), 849);
        EXPECT_LE(t->rect.right(), print::kA4Width - 849);
        lines << t->text;
        boxes << t->rect;
    }
    // Line breaks kept, the blank line too, the long line wrapped at its blank.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Zeile 1 mit 'Apostroph' und 50%_");
    // The blank line has no item of its own but keeps its height, so the second item starts two
    // line heights below the first.
    EXPECT_EQ(boxes[1].top(), boxes[0].top() + 2 * boxes[0].height());
    EXPECT_TRUE(lines[1].startsWith("Zeile 3 x"));
    // With blanks and line breaks removed, the lines give back the text, so wrapping neither lost
    // nor added characters.
    EXPECT_EQ(lines.join("").remove(' '), QString(text).remove('\n').remove(' '));
}

}  // namespace
