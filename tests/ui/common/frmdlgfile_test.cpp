/*
 * Tests the file dialog frmDlgFile and its entry point fncDlgFile against a per-test root folder
 * from TestContext. Each of the three modes sets the caption, whether the name box is enabled and
 * whether the file list is shown. Clicks and activations on the folder, file and drive widgets,
 * found by object name, drive the current folder and the result. Prompts are recorded by the
 * context's prompter, and ModalSteps runs code inside the modal window that fncDlgFile opens.
 */
#include "ui/common/frmdlgfile.h"

#include "modal.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace opx;
using opx::test::ModalSteps;
using opx::test::TestContext;
using opx::ui::DlgFileMode;
using opx::ui::frmDlgFile;

namespace {

// Entries are trimmed, so the comparisons do not depend on blanks around the list entries.
QStringList itemTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().trimmed();
    return out;
}

// As a void helper it may use ASSERT_TRUE, which on failure returns only from this helper, not
// from the calling test.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The root folder with a practice folder holding two files and a subfolder.
QString practiceFolder(TestContext& t)
{
    const QString folder = t.ctx.root() + "/praxis";
    QDir().mkpath(folder + "/unter");
    touch(folder + "/b.txt");
    // The blank, umlaut, percent sign, underscore and apostrophe check that names reach the lists
    // and the result unchanged.
    touch(folder + "/Ärzte 50%_'.txt");
    return folder;
}

TEST(frmDlgFile, ModesDifferInCaptionNameBoxAndFileList)
{
    const struct {
        DlgFileMode mode;
        const char* caption;
        bool nameEnabled;
        bool filesShown;
    } cases[] = {
        {DlgFileMode::Save, "Datei speichern unter", true, true},
        {DlgFileMode::Open, "Datei öffnen", false, true},
        {DlgFileMode::Folder, "Verzeichnis wählen", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TestContext t;
        frmDlgFile w(t.ctx, c.mode);
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(w.findChild<QLineEdit*>("txDateiname")->isEnabled(), c.nameEnabled);
        // isVisibleTo asks about visibility relative to the window, so the check works without the
        // window being shown.
        EXPECT_EQ(w.findChild<QListWidget*>("lbDatei")->isVisibleTo(&w), c.filesShown);
        EXPECT_TRUE(w.findChild<QListWidget*>("lbVerzeichnis")->isVisibleTo(&w));
        EXPECT_TRUE(w.findChild<QComboBox*>("ddLaufwerk")->isVisibleTo(&w));
    }
}

TEST(frmDlgFile, FoldersFilesAndTheChosenName)
{
    TestContext t;
    const QString folder = practiceFolder(t);
    frmDlgFile w(t.ctx, DlgFileMode::Open);
    ASSERT_TRUE(w.setFolder(folder));
    auto* folders = w.findChild<QListWidget*>("lbVerzeichnis");
    auto* files = w.findChild<QListWidget*>("lbDatei");
    auto* name = w.findChild<QLineEdit*>("txDateiname");
    auto* drive = w.findChild<QComboBox*>("ddLaufwerk");

    // Files are listed by name, without folders.
    EXPECT_EQ(itemTexts(files), QStringList({"Ärzte 50%_'.txt", "b.txt"}));
    // The folder list holds the root in native separators, then each level down to the current
    // folder, then its subfolders. Row 1, the current folder, is selected.
    EXPECT_EQ(itemTexts(folders), QStringList({QDir::toNativeSeparators(t.ctx.root()), "praxis", "unter"}));
    EXPECT_EQ(folders->currentRow(), 1);
    // The drive box names the current folder's drive by its item data, here "c".
    EXPECT_EQ(drive->currentData().toString(), "c");

    // Clicking a file puts its name into the box, also when the box is locked.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(0)).center());
    EXPECT_EQ(name->text(), "Ärzte 50%_'.txt");

    // A double click on a folder opens it; the file list follows.
    Q_EMIT folders->itemActivated(folders->item(2));
    EXPECT_EQ(w.folder(), folder + "/unter");
    EXPECT_TRUE(itemTexts(files).isEmpty());
    // Row 0 is the root, and going up drops the subfolder from the list.
    Q_EMIT folders->itemActivated(folders->item(0));
    EXPECT_EQ(w.folder(), t.ctx.root());
    EXPECT_EQ(itemTexts(folders), QStringList({QDir::toNativeSeparators(t.ctx.root()), "praxis"}));

    // A double click on a file chooses it.
    ASSERT_TRUE(w.setFolder(folder));
    Q_EMIT files->itemActivated(files->item(1));
    // The chosen path comes back in native separators, with no prompt shown.
    EXPECT_EQ(w.result(), QDir::toNativeSeparators(folder + "/b.txt"));
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(frmDlgFile, AnEmptyNameIsRefusedAndTheWindowStays)
{
    TestContext t;
    frmDlgFile w(t.ctx, DlgFileMode::Save);
    ASSERT_TRUE(w.setFolder(t.ctx.root()));
    w.show();
    // Both a null string and a name of blanks are refused, and each click records its own warning,
    // so two are expected.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        w.setFileName(typed);
        w.findChild<QPushButton*>("sfOK")->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.result().isEmpty());
    }
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(t.prompter.shown[0].text, "Der Dateiname ist ungültig!");
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
}

TEST(frmDlgFile, TheRootFolderGivesOneSeparator)
{
    TestContext t;
    frmDlgFile w(t.ctx, DlgFileMode::Save);
    // At the root the result must read "/a.txt", not carry a doubled separator.
    ASSERT_TRUE(w.setFolder(QDir::rootPath()));
    w.setFileName("a.txt");
    w.sfOK_Click();
    EXPECT_EQ(w.result(), QDir::toNativeSeparators("/a.txt"));
}

// A drive that cannot be read leaves the folder as it was; a ready one opens its folder.
TEST(frmDlgFile, DrivesThatAreNotReadyReturnToTheFoldersDrive)
{
    TestContext t;
    const QString folder = practiceFolder(t);
    frmDlgFile w(t.ctx, DlgFileMode::Folder);
    ASSERT_TRUE(w.setFolder(folder));
    auto* drive = w.findChild<QComboBox*>("ddLaufwerk");
    const int a = drive->findData("a");
    ASSERT_GE(a, 0);

    // Moving the selection does not change the folder here, so the test calls chooseDrive itself
    // with the same index.
    drive->setCurrentIndex(a);
    w.chooseDrive(a);
    // Without a readable drive "a", the folder stays and the box goes back to "c".
    EXPECT_EQ(w.folder(), folder);
    EXPECT_EQ(drive->currentData().toString(), "c");

    const QString diskette = t.file("diskette");
    QDir().mkpath(diskette);
    // Once the DiskettePath setting names an existing folder, drive "a" opens that folder and
    // stays selected.
    t.ctx.setSetting(setting::DiskettePath, diskette);
    drive->setCurrentIndex(a);
    w.chooseDrive(a);
    EXPECT_EQ(w.folder(), diskette);
    EXPECT_EQ(drive->currentData().toString(), "a");
    // In Folder mode OK returns the folder itself as the result.
    w.sfOK_Click();
    EXPECT_EQ(w.result(), QDir::toNativeSeparators(diskette));
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(frmDlgFile, EntryPointOpensChoosesAndCancels)
{
    TestContext t;
    QDir().mkpath(t.ctx.root() + "/vindorel/opx");
    {
        ModalSteps steps;
        steps.on<frmDlgFile>([](frmDlgFile* w) {
            // With no file name given, the name box shows "*.*".
            EXPECT_EQ(w->findChild<QLineEdit*>("txDateiname")->text(), "*.*");
            w->findChild<QPushButton*>("sfOK")->click();
        });
        // The backslash path with a drive letter is expected to end up under the test root, as the
        // expected result shows.
        const ui::DlgFileResult r = ui::fncDlgFile(t.ctx, {.mode = DlgFileMode::Folder, .folder = "c:\\vindorel\\opx"});
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        EXPECT_EQ(r.path, QDir::toNativeSeparators(t.ctx.root() + "/vindorel/opx"));
    }
    {
        ModalSteps steps;
        steps.on<frmDlgFile>([](frmDlgFile* w) {
            EXPECT_EQ(w->findChild<QLineEdit*>("txDateiname")->text(), "dhh.txt");
            // Cancelling gives an empty path even though a name was preset.
            w->findChild<QPushButton*>("sfAbbrechen")->click();
        });
        const ui::DlgFileResult r =
            ui::fncDlgFile(t.ctx, {.mode = DlgFileMode::Open, .folder = t.ctx.home(), .fileName = "dhh.txt"});
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        EXPECT_TRUE(r.path.isEmpty());
    }
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // A folder that is not there is reported; no window opens.
    ModalSteps none(2000);
    // With no steps registered, overdue() staying false shows that no window was left waiting; the
    // only effect is one prompt.
    EXPECT_TRUE(ui::fncDlgFile(t.ctx, {.folder = t.ctx.root() + "/fehlt"}).path.isEmpty());
    EXPECT_FALSE(none.overdue());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Pfad nicht gefunden")) << t.prompter.shown[0].text.toStdString();
}

}  // namespace
