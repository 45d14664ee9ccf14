/*
 * Tests the viewer for response files in the receive folder held in parameter 504. It covers
 * listing, showing a parsed report, rejecting binary content, deleting with confirmation, and a
 * missing or unset folder. Test files are built from fixed-width 128-character records written in
 * code page 1252 with CRLF line ends. Messages and answers go through the test prompter.
 */
#include "ui/responses/frmhrview.h"

#include "core/common/codepage.h"
#include "core/data/params.h"
#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace opx;
using namespace opx::test;

namespace {

// Starts from 128 spaces and overwrites each text at its 1-based column; for {31, "20240715"} the
// date fills characters 31 to 38, indices 30 to 37.
QString record(std::initializer_list<std::pair<int, QString>> fields)
{
    QString line(128, QLatin1Char(' '));
    for (const auto& [column, text] : fields)
        line.replace(column - 1, text.size(), text);
    return line;
}

// A failed open fails the test, but the assertion only returns from this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

class HRView : public ::testing::Test {
protected:
    // Uses the SQLite backend only.
    HRView() : d(Backend::SQLite) {}
    void SetUp() override
    {
        folder = d.t.file("empfang");
        QDir().mkpath(folder);
        // Parameter 504 names the receive folder that the viewer reads on load.
        ASSERT_TRUE(fncParSet(d.ctx(), 504, folder));
    }
    DbContext d;
    QString folder;
};

TEST_F(HRView, ListsResponseFilesShowsTheReportAndDeletes)
{
    const QString prefix = QStringLiteral("11112345601240600001");
    // The header carries "Kasse", which appears in the report's title line; the other records
    // share one prefix and differ in the two characters after it.
    const QStringList lines = {
        record({{1, "00"}, {31, "20240715"}, {45, "Kasse"}}),
        record({{1, prefix + "00"}}),
        record({{1, prefix + "01"}, {33, "Öztürk"}, {63, "Jürgen"}, {78, "1234010180"}}),
        record({{1, prefix + "31"}, {41, "0002"}, {59, "123"}, {62, "Linse"}}),
        record({{1, prefix + "01"}, {33, "Muster"}, {63, "Max"}, {78, "1111010180"}}),
        record({{1, "99"}}),
    };
    // Converted to code page 1252 so the umlauts are stored as single bytes; the last line also
    // ends in CRLF.
    writeFile(folder + "/HR1.dat", toCp1252(lines.join("\r\n") + "\r\n"));
    // The length is given so the bytes are not cut off at the first null byte.
    writeFile(folder + "/HR2.dat", QByteArray("\x00\xff\x13garbage\x00\n\n\xfe", 13));
    // Neither this file nor the folder made below may appear in the list, which shows only the two
    // HR files.
    writeFile(folder + "/KA1.dat", "x");
    QDir().mkpath(folder + "/HR3.dat");  // a folder named like a response

    ui::frmHRView w(d.ctx());
    w.load();
    w.show();
    EXPECT_EQ(w.windowTitle(), "HR Viewer");
    EXPECT_EQ(w.findChild<QLineEdit*>("txVerzeichnis")->text(), folder);
    auto* list = w.findChild<QListWidget*>("lbDateiname");
    EXPECT_EQ(items(list), QStringList({"HR1.dat", "HR2.dat"}));

    w.fncShowFile("HR1.dat");
    const QString report = w.reportText();
    EXPECT_TRUE(report.startsWith("Rückmeldung zur KL-Abrechnung - Kasse")) << report.toStdString();
    // The patient line joins the texts from columns 33, 63 and 78. The 31 record shows its count
    // 0002 as 2 together with the item, and shows 123 as the refusal.
    EXPECT_TRUE(report.contains("Patient     : Öztürk Jürgen, 1234010180\nAnz. x Pos. : 2 x Linse\nAblehnung31 : 123"));
    QTextCursor c(w.findChild<QTextEdit*>("txRueckmeldungen")->document());
    // charFormat gives the format of the character before the cursor, so after one step right it
    // is the report's first character, expected in bold.
    c.movePosition(QTextCursor::Right);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);

    // Garbage is said to be no response; the report of the file before goes.
    w.fncShowFile("HR2.dat");
    EXPECT_EQ(w.reportText(), "");
    EXPECT_EQ(d.t.prompter.shown.back().text,
              "Die Datei '" + folder + "/HR2.dat' enthält Binärdaten (Nullbytes) und ist keine Rückmeldedatei.");

    // A file gone meanwhile: the warning, the report stays.
    w.fncShowFile("HR1.dat");
    // The file is renamed away and back, so it is missing only for the second show.
    QFile::rename(folder + "/HR1.dat", folder + "/HR1.bak");
    w.fncShowFile("HR1.dat");
    EXPECT_EQ(d.t.prompter.shown.back().text, "Datei " + folder + "/HR1.dat nicht gefunden!");
    EXPECT_EQ(w.reportText(), report);
    QFile::rename(folder + "/HR1.bak", folder + "/HR1.dat");

    // The question names HR1.dat, the file shown last; answering No leaves it in place.
    d.t.prompter.answer(Answer::No);
    QTest::mouseClick(w.findChild<QPushButton*>("sfEntfernen"), Qt::LeftButton);
    EXPECT_EQ(d.t.prompter.shown.back().title, "HR Viewer");
    EXPECT_EQ(d.t.prompter.shown.back().text, "Soll Datei 'HR1.dat' wirklich entfernt werden?");
    EXPECT_TRUE(QFile::exists(folder + "/HR1.dat"));
    d.t.prompter.answer(Answer::Yes);
    // With Yes the file is removed, the report is cleared and the list no longer shows it.
    QTest::mouseClick(w.findChild<QPushButton*>("sfEntfernen"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(folder + "/HR1.dat"));
    EXPECT_EQ(w.reportText(), "");
    EXPECT_EQ(items(list), QStringList({"HR2.dat"}));
    EXPECT_EQ(d.t.prompter.unanswered, 0);

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(HRView, MissingFolderDisablesTheList)
{
    ASSERT_TRUE(fncParSet(d.ctx(), 504, folder + "/fehlt"));
    ui::frmHRView w(d.ctx());
    w.load();
    // The folder field shows the message in place of the path.
    EXPECT_EQ(w.findChild<QLineEdit*>("txVerzeichnis")->text(), "Verzeichnis nicht vorhanden!");
    ASSERT_FALSE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(d.t.prompter.shown.back().title, "ZOR3 Information");
    EXPECT_EQ(d.t.prompter.shown.back().text, "Verzeichnis nicht vorhanden: " + folder + "/fehlt");
    auto* list = w.findChild<QListWidget*>("lbDateiname");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->count(), 0);
}

TEST_F(HRView, WithoutAReceiveFolderSetTheOneUnderTheProgramFolderIsMadeAndShown)
{
    ASSERT_TRUE(fncParSet(d.ctx(), 504, ""));
    // Expected place when parameter 504 is empty: ELDA/empfangen under the program's home folder.
    const QString made = QDir(d.ctx().home()).filePath("ELDA/empfangen");
    ui::frmHRView w(d.ctx());
    w.load();
    EXPECT_TRUE(QFileInfo(made).isDir());
    // The new folder must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(made) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(w.findChild<QLineEdit*>("txVerzeichnis")->text(), made);
    EXPECT_TRUE(w.findChild<QListWidget*>("lbDateiname")->isEnabled());
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

}  // namespace
