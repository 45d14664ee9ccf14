/*
 * Checks opx-cli's responses report against a small response file built from 128-character records
 * and written as Windows-1252. Another test checks a missing file and wrong argument counts. The
 * report is compared line by line, and no database file may be created.
 */
#include "core/common/codepage.h"

#include "clirun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using opx::test::CliRun;
using opx::test::runCli;

// A 128-character record with texts placed at their columns (counted from 1).
QString record(std::initializer_list<std::pair<int, QString>> fields)
{
    // Columns count from 1, hence column - 1. Because each text replaces exactly as many blanks as
    // it has characters, the line stays 128 long.
    QString line(128, QLatin1Char(' '));
    for (const auto& [column, text] : fields)
        line.replace(column - 1, text.size(), text);
    return line;
}

TEST(CliResponses, PrintsTheReportOfAFile)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    const QString path = tmp.filePath("HR1.dat");
    const QString prefix = QStringLiteral("11112345601240600001");
    const QStringList lines = {
        record({{1, "00"}, {31, "20240715"}, {45, "Kasse"}}),
        record({{1, prefix + "00"}}),
        record({{1, prefix + "01"}, {33, "Öztürk"}, {63, "Jürgen"}, {78, "1234010180"}}),
        record({{1, prefix + "31"}, {41, "0002"}, {59, "123"}, {62, "Linse"}}),
        record({{1, "99"}}),
    };
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The records are joined with CRLF and encoded in Windows-1252, so that "Ö" and "ü" are one
    // byte each.
    f.write(opx::toCp1252(lines.join("\r\n") + "\r\n"));
    f.close();

    const CliRun r = runCli({"--home", home, "responses", path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    const QStringList shown = r.out.split('\n');
    // The output ends with a newline, so splitting gives 14 lines plus an empty last part.
    ASSERT_EQ(shown.size(), 15) << r.out.toStdString();
    EXPECT_EQ(shown[0], "Rückmeldung zur KL-Abrechnung - " + QString("Kasse").leftJustified(45));
    EXPECT_EQ(shown[1], "Bezug zur Abrechnung :  Jahr: 24,  Zeitraum: 06");
    EXPECT_EQ(shown[4], "Rückmeldedatei       : " + path);
    EXPECT_EQ(shown[9], QString(66, '-'));
    // Surname, first name and the number are taken from columns 33, 63 and 78 of the 01 record.
    EXPECT_EQ(shown[10], "Patient     : Öztürk Jürgen, 1234010180");
    // The count "0002" at column 41 is shown as 2, and the position is the text at column 62.
    EXPECT_EQ(shown[11], "Anz. x Pos. : 2 x Linse");
    // The "123" at column 59 of the 31 record is shown as the rejection reason.
    EXPECT_EQ(shown[12], "Ablehnung31 : 123");
    EXPECT_EQ(shown[13], "");
    EXPECT_EQ(shown[14], "");  // the output ends with a line end
    // The report reads only the file: the home gets no database.
    EXPECT_FALSE(QFile::exists(home + "/opx.mdb"));
}

TEST(CliResponses, MissingFileAndWrongUsage)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    const QString missing = tmp.filePath("HR404.dat");
    const CliRun r = runCli({"--home", home, "responses", missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // A missing file gives code 1, nothing on stdout, and one line on stderr starting with
    // "Hinweis:".
    EXPECT_EQ(r.err, "Hinweis: Datei " + missing + " nicht gefunden!\n");

    // No file and two files are both usage errors (code 2).
    EXPECT_EQ(runCli({"--home", home, "responses"}).code, 2);
    EXPECT_EQ(runCli({"--home", home, "responses", missing, missing}).code, 2);
}

}  // namespace
