/*
 * Tests the text window frmEdit and its entry point fncDlgEdit. Input is the given text or the
 * contents of a file read in code page 1252, with an optional caption and a read-only flag. The
 * way the window closes decides whether the edited text is returned, and no way of closing writes
 * the file. Saving asks the context's chooser for a target and falls back to the loaded file.
 * Printing goes through the replaceable showPreview hook, and copying goes to the system
 * clipboard.
 */
#include "ui/common/frmedit.h"

#include "core/common/codepage.h"
#include "modal.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace opx;
using opx::test::FakeChooser;
using opx::test::ModalSteps;
using opx::test::TestContext;
using opx::ui::frmEdit;

namespace {

// The quotes, apostrophe, umlaut, percent sign and underscore are all representable in code page
// 1252, so the text survives the round trip through the file.
const QString kText = QStringLiteral("<PAT NAME=\"O'Brien\">Müller 50%_</PAT>\n");

void writeCp1252(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is written in code page 1252, the encoding the window is expected to read.
    f.write(toCp1252(text));
}

QString readCp1252(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty string.
    return f.open(QIODevice::ReadOnly) ? fromCp1252(f.readAll()) : QString();
}

QPlainTextEdit* textBox(QWidget* w)
{
    return w->findChild<QPlainTextEdit*>("txText");
}

TEST(frmEdit, AFileNotThereIsWarnedAndNoWindowOpens)
{
    TestContext t;
    const QString missing = t.file("fehlt.xml");
    ModalSteps none(2000);
    // A missing file yields an empty text and one warning naming the path in native separators.
    const ui::EditResult r = ui::fncDlgEdit(t.ctx, {.text = "x", .file = missing, .caption = "Text"});
    EXPECT_FALSE(none.overdue());
    EXPECT_TRUE(r.text.isEmpty());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "ZOR - Achtung");
    EXPECT_EQ(t.prompter.shown[0].text, "Datei " + QDir::toNativeSeparators(missing) + " nicht gefunden!");
}

// What is shown and what may be saved, by text, file and read-only.
TEST(frmEdit, ShowsTheTextOrTheFileAndLocksWhenReadOnly)
{
    TestContext t;
    const QString file = t.file("zorsync.xml");
    writeCp1252(file, kText);
    const struct {
        const char* name;
        ui::EditInput input;
        QString shown;
        bool editable, canSave;
    } cases[] = {
        {"file", {.file = file, .caption = "Snchronisationsfile XML"}, kText, true, true},
        {"text before file", {.text = "eigener Text", .file = file}, "eigener Text", true, true},
        {"text without file", {.text = "eigener Text"}, "eigener Text", true, false},
        {"read only", {.file = file, .readOnly = true}, kText, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmEdit w(t.ctx);
        w.load(c.input);
        // Cases without a caption expect an empty window title.
        EXPECT_EQ(w.windowTitle(), c.input.caption);
        EXPECT_EQ(textBox(&w)->toPlainText(), c.shown);
        EXPECT_EQ(textBox(&w)->isReadOnly(), !c.editable);
        EXPECT_EQ(w.findChild<QPushButton*>("sfSpeichern")->isEnabled(), c.canSave);
    }
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

// "&OK" and F12 take the edited text; "&Abbrechen", Esc and Shift+F12 do not,
// and closing never writes the file.
TEST(frmEdit, ResultByTheWayTheWindowCloses)
{
    TestContext t;
    const QString file = t.file("text.txt");
    writeCp1252(file, "alt");
    const struct {
        const char* name;
        std::function<void(frmEdit*)> close;
        QString result;
    } cases[] = {
        {"OK", [](frmEdit* w) { w->findChild<QPushButton*>("sfOK")->click(); }, "neu 'ä' %_"},
        {"F12", [](frmEdit* w) { QTest::keyClick(textBox(w), Qt::Key_F12); }, "neu 'ä' %_"},
        {"Abbrechen", [](frmEdit* w) { w->findChild<QPushButton*>("sfAbbrechen")->click(); }, "alt"},
        {"Esc", [](frmEdit* w) { QTest::keyClick(textBox(w), Qt::Key_Escape); }, "alt"},
        {"Shift+F12, then Esc",
         [](frmEdit* w) {
             // Shift+F12 must not close the window; the following Esc does, and gives back the
             // original text.
             QTest::keyClick(textBox(w), Qt::Key_F12, Qt::ShiftModifier);
             EXPECT_TRUE(w->isVisible());
             QTest::keyClick(textBox(w), Qt::Key_Escape);
         },
         "alt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalSteps steps;
        steps.on<frmEdit>([&c](frmEdit* w) {
            textBox(w)->setPlainText("neu 'ä' %_");
            c.close(w);
        });
        // Each case opens the same file preset with "alt". At the end the file still holds "alt",
        // whichever key or button closed the window.
        const ui::EditResult r = ui::fncDlgEdit(t.ctx, {.text = "alt", .file = file, .caption = "Text"});
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        EXPECT_EQ(r.text, c.result);
    }
    EXPECT_EQ(readCp1252(file), "alt");
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(frmEdit, SpeichernWritesWhereChosenOrToTheFile)
{
    TestContext t;
    const QString file = t.file("sync/zorsync.txt");
    QDir().mkpath(t.file("sync"));
    writeCp1252(file, "alt\r\nzwei");
    frmEdit w(t.ctx);
    w.load({.file = file, .caption = "SyncDatei"});
    // The edited text carries a \r\n break, and the saved file is expected to keep it byte for
    // byte.
    textBox(&w)->setPlainText("Zeile 'Ä' 50%_\r\nzwei");

    // Chosen elsewhere, a name with a blank: that file gets the text.
    const QString chosen = t.file("mein text.txt");
    t.chooser.choose(chosen);
    w.sfSpeichern_Click();
    ASSERT_EQ(t.chooser.asked.size(), 1);
    EXPECT_EQ(t.chooser.asked[0].kind, FakeChooser::Kind::SaveFile);
    EXPECT_EQ(t.chooser.asked[0].title, "Textdatei speichern unter");
    // The chooser is preset with the loaded file's path and restricted to text files.
    EXPECT_EQ(t.chooser.asked[0].preset, file);
    EXPECT_EQ(t.chooser.asked[0].filter, "Textdateien (*.txt)");
    EXPECT_EQ(readCp1252(chosen), "Zeile 'Ä' 50%_\r\nzwei");
    EXPECT_EQ(readCp1252(file), "alt\r\nzwei");
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(t.prompter.shown[0].text, "Text wurde gespeichert unter: " + QDir::toNativeSeparators(chosen));

    // Cancelled: the given file gets the text.
    t.chooser.choose(std::nullopt);
    w.sfSpeichern_Click();
    EXPECT_EQ(readCp1252(file), "Zeile 'Ä' 50%_\r\nzwei");
    EXPECT_EQ(t.prompter.shown.last().text, "Text wurde gespeichert unter: " + QDir::toNativeSeparators(file));

    // A file that cannot be written is reported, and nothing claims it was saved.
    t.prompter.shown.clear();
    // The folder "fehlt" is never created, so the write fails. Exactly one prompt, the error, must
    // appear, with no success notice after it.
    t.chooser.choose(t.file("fehlt/x.txt"));
    w.sfSpeichern_Click();
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "ZOR3 - Fehler!");
}

TEST(frmEdit, DruckenAndClipboardTakeTheEditedText)
{
    TestContext t;
    frmEdit w(t.ctx);
    w.load({.text = "alt", .caption = "Snchronisationsfile XML"});
    textBox(&w)->setPlainText("neu 'ä'");
    std::optional<print::Document> shown;
    // The hook is replaced so the test captures the document instead of opening a preview window.
    w.showPreview = [&](ui::DruckInput in) {
        shown = in.document;
        return ui::DruckResult{};
    };
    w.findChild<QPushButton*>("sfDrucken")->click();
    ASSERT_TRUE(shown);
    // The page header begins with the caption, and the preview zoom is 120.
    EXPECT_EQ(shown->setup().header, "Snchronisationsfile XML||05.12.2024");
    EXPECT_EQ(shown->setup().zoom, 120);
    ASSERT_EQ(shown->pageCount(), 1);
    ASSERT_EQ(shown->page(0).items.size(), 1u);
    // The single text item holds the edited text, not the "alt" that was loaded.
    EXPECT_EQ(std::get<print::TextItem>(shown->page(0).items[0]).text, "neu 'ä'");

    // The clipboard is set first, so that copying is seen to replace it.
    QApplication::clipboard()->setText("vorher");
    w.findChild<QPushButton*>("sfKopieren")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "neu 'ä'");
}

}  // namespace
