/*
 * Tests the billing-file check, which reads a billing file's lines back as blocks: one bold head
 * row naming the record type, then one framed row per field. writtenFile builds a complete file
 * for a chosen version from the billing run's own record formatters. fileBytes encodes it to
 * Windows-1252 with chosen line ends, and readBytes feeds those bytes to fncDHHRead. Other tests
 * call single record readers on blank or column-numbered lines to pin labels and column ranges.
 * The rest cover version-dependent layouts, short or odd lines, line ends and code page, refused
 * and missing files, the command line and streamed delivery.
 */
#include "core/responses/filecheck.h"

#include "clirun.h"
#include "core/billing/dhhformat.h"
#include "core/billing/dhhrecords.h"
#include "core/common/codepage.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>

namespace {

using namespace opx;
using opx::test::TestContext;

// Pads expected values to their field width; "Müller" plus blanks(24) fills a 30-column name
// field.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Frames a value the way the reader shows it, so trailing blanks stay visible: framed("05") is
// ">05<" and an empty or absent field is "><".
QString framed(const QString& text)
{
    return QLatin1Char('>') + text + QLatin1Char('<');
}

// Collects the field labels in order, without the head row, so a whole layout can be compared in
// one assertion.
QStringList labelsOf(const FileCheckBlock& b)
{
    QStringList out;
    for (const FileCheckRow& r : b.fields)
        out << r.label;
    return out;
}

// Gives the record sequence of a read: each block's head value, such as ">30<".
QStringList headsOf(const QList<FileCheckBlock>& blocks)
{
    QStringList out;
    for (const FileCheckBlock& b : blocks)
        out << b.head.value;
    return out;
}

// The value of the n-th row with this label (labels such as RES repeat).
QString valueOf(const FileCheckBlock& b, const QString& label, int n = 0)
{
    // n is decremented only when the label matches, because && stops early on a mismatch; n = 1
    // therefore skips the first match and returns the second.
    for (const FileCheckRow& r : b.fields)
        if (r.label == label && n-- == 0)
            return r.value;
    // On no match it returns a marker instead of a value, so a failing assertion names the missing
    // label rather than comparing against "".
    return QStringLiteral("(kein Feld ") + label + QLatin1Char(')');
}

// The field values without their frames, one after the other.
QString joined(const FileCheckBlock& b)
{
    QString out;
    for (const FileCheckRow& r : b.fields)
        out += r.value.mid(1, r.value.size() - 2);
    return out;
}

// --- A file as the billing run writes it -----------------------------------------

DhhSA00 header(int version)
{
    // VERSD carries the file version; the reader uses the SA00's version to choose the layouts of
    // later records.
    DhhSA00 v;
    v.VSTRA = QStringLiteral("5");
    v.BLNDA = 3;
    v.VPNR = 123456;
    v.VPADR = 1;
    v.AJAHR = 19;
    v.ABZR = 2;
    v.ERDAT = QDate(2019, 3, 5);
    v.VERSD = version;
    v.DVR = 1234567;
    v.FACHL = 57;
    v.BLL = 9;
    v.UID = QStringLiteral("ATU12345678");
    v.UIDV = QStringLiteral("ATU87654321");
    v.VPADR3 = 4;
    return v;
}

// The lines as written, plus the prefix derived from the SA00 that every later record line starts
// with.
struct WrittenFile {
    QStringList lines;
    QString prefix;
};

// Builds one line per record type in file order, so tests index it by position: 0 ELDA00, 1 SA00,
// 2 SA01, 3 SA02, 4 SA06, 5 SA30, 6 SA32, 7 SA34, 8 SA39, 9 SA36, 10 SA99, 11 ELDA99.
WrittenFile writtenFile(int version)
{
    WrittenFile f;
    DhhELDA00 elda;
    elda.UVST = elda.VSTR = elda.VSTRA = QStringLiteral("11");
    elda.OBUS = QStringLiteral("123456");
    elda.PROJ = elda.BEST = QStringLiteral("HH");
    elda.EDAT = QDate(2019, 3, 5);
    elda.EZEI = QTime(14, 30, 5);
    elda.HRST = QStringLiteral("Kontaktlinsen Österle");
    elda.HPLZ = QStringLiteral("1010");
    elda.VERS = version;

    // The SA00 is formatted first because its prefix is needed by every record formatter that
    // follows.
    const QString sa00 = fncDHHSA00(header(version), version);
    const DhhPrefix prefix = DhhPrefix::fromSA00(sa00);
    f.prefix = prefix.text;

    DhhSA01 insured;
    insured.VSTRL = QStringLiteral("5");
    insured.BLNDL = 3;
    insured.VONR = 1;
    insured.ZUNVS = QStringLiteral("Müller");
    insured.VONVS = QStringLiteral("Jürgen");
    insured.VSNRV = dhhVsnr(QStringLiteral("1234"), QStringLiteral("07.03.1961"));
    insured.KAT = 1;
    insured.VDAT = QDate(2019, 1, 10);
    insured.VPNR = 123456;
    insured.VPADRLE = 1;
    insured.FACHLE = 57;
    insured.BLLE = 9;

    DhhSA30 position;
    position.POSNR = QStringLiteral("12345");
    position.ANZ = 2;
    // The round trip expects BETR "00009111": two at 45.555 comes to 91.11, written without a
    // decimal point and zero-padded to eight digits.
    position.BETR = dhhPositionAmount(2, 45.555);
    position.VART = 1;
    position.UST = 20;
    // Read back as FSPKZR "-" and FSPWR "0250": the sign is split off, the comma dropped and the
    // digits padded to four.
    position.RSPH = QStringLiteral("-2,50");
    position.RADD = QStringLiteral("2,00");
    position.KREG = QStringLiteral("B");

    DhhSA32 amounts;
    amounts.KAL = 120.50;
    amounts.GESUB = 150.50;
    amounts.GESUM = 125.42;
    amounts.DATE = QDate(2019, 2, 1);
    amounts.BHKZ = true;

    DhhSA34 approval;
    approval.KAL = 120.50;
    approval.BEWNR = QStringLiteral("B-77");

    DhhSA36 totals;
    totals.RENR = 1000;
    totals.RDAT = QDate(2019, 3, 5);
    totals.GESUM = 125.42;

    DhhSA99 counts;
    // One record of each type is written, so every count is 1.
    counts.ANZ01 = counts.ANZ02 = counts.ANZ06 = counts.ANZ30 = counts.ANZ32 = counts.ANZ34 = counts.ANZ36 = 1;
    counts.ANZ39 = 1;

    // The formatter's second argument, 2 to 10, is the number written after the prefix; for
    // example, the SA39 line carries "00008" at columns 16–20.
    f.lines = {
        dhhELDA00(elda, version),
        sa00,
        fncDHHSA01(prefix, 2, insured),
        fncDHHSA02(prefix, 3,
                   {dhhVsnr(QStringLiteral("5678"), QStringLiteral("24.12.2010")), QStringLiteral("Müller"),
                    QStringLiteral("Anna")}),
        dhhSA06(prefix, 4,
                {QStringLiteral("A"), QStringLiteral("1010"), QStringLiteral("Hauptstraße 1"), QStringLiteral("Wien"),
                 QStringLiteral("Myopie")},
                version),
        fncDHHSA30(prefix, 5, position, version),
        fncDHHSA32(prefix, 6, amounts, version),
        fncDHHSA34(prefix, 7, approval, version),
        fncDHHSA39(prefix, 8, {QStringLiteral("Bitte um Rückruf")}),
        fncDHHSA36(prefix, 9, totals),
        dhhSA99(prefix, 10, counts, version),
        dhhELDA99({QStringLiteral("11"), QStringLiteral("123456"), QStringLiteral("11"), 12}, version),
    };
    return f;
}

// Runs the reader over bytes held in memory, so most tests need no file on disk; the buffer is not
// opened here.
FileCheckResult readBytes(TestContext& t, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return fncDHHRead(t.ctx, buffer);
}

// Every line, the last one included, gets the end sequence, CRLF by default; LineEndsAndCodePage
// passes other ends and also chops the final one.
QByteArray fileBytes(const QStringList& lines, const char* end = "\r\n")
{
    QByteArray out;
    for (const QString& l : lines)
        out += toCp1252(l) + end;
    return out;
}

// --- Round trip ----------------------------------------------------------------

TEST(FileCheck, WrittenFileReadsBackFieldByField)
{
    // These versions cross each boundary checked below: the ELDA00 layout after 2, the SA99 fields
    // from 10, the SA32/SA34/SA00 tails from 13 and KREG from 17.
    for (int version : {2, 4, 12, 16, 17}) {
        SCOPED_TRACE(version);
        const WrittenFile file = writtenFile(version);
        TestContext t;
        const FileCheckResult r = readBytes(t, fileBytes(file.lines));
        ASSERT_EQ(r.status, FileCheckStatus::Read);
        EXPECT_TRUE(t.prompter.shown.isEmpty());
        // Zero-pads to two digits, so 2 gives "02", matching how the version appears in the ELDA00
        // head and in VERS and VERSD.
        const QString vers = QStringLiteral("%1").arg(version, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(headsOf(r.blocks), QStringList({">ELDA00/" + vers + "<", ">00<", ">01<", ">02<", ">06<", ">30<",
                                                  ">32<", ">34<", ">39<", ">36<", ">99<", ">ELDA99<"}));
        for (const FileCheckBlock& b : r.blocks)
            EXPECT_TRUE(b.head.bold);

        // Records shown in full give back their columns without gap or overlap.
        const QList<FileCheckBlock>& b = r.blocks;
        // ELDA00 fields start at column 3, because columns 1–2 are read as the head. The first
        // layout ends after 119 columns and later ones after 126.
        EXPECT_EQ(joined(b[0]), file.lines[0].mid(2, version <= 2 ? 119 : 126));  // first layout: to VERS
        // The SA00 is the only record whose fields cover the whole line, prefix included.
        EXPECT_EQ(joined(b[1]), file.lines[1]);
        // Other records show fields from column 23: columns 1–20 hold the prefix and number, and
        // 21–22 the record type shown in the head.
        EXPECT_EQ(joined(b[2]), file.lines[2].mid(22));
        EXPECT_EQ(joined(b[5]), file.lines[5].mid(22));
        // From version 13 the SA32 RES field ends at column 126, so columns 23–126 are 104
        // characters. Before 13, RES runs to column 128, giving 106.
        EXPECT_EQ(joined(b[6]), file.lines[6].mid(22, version >= 13 ? 104 : 106));
        EXPECT_EQ(joined(b[7]), file.lines[7].mid(22));
        // GESUM at columns 115–124 is the SA36's last field, so columns 23–124 are its 102
        // characters.
        EXPECT_EQ(joined(b[9]), file.lines[9].mid(22, 102));
        // Blocks 3, 4, 8 and 10 are checked by value only.
        EXPECT_EQ(joined(b[11]), file.lines[11].mid(2));

        // The written values, each in its field.
        EXPECT_EQ(valueOf(b[0], "OBUS:"), framed("123456 "));
        EXPECT_EQ(valueOf(b[0], "VERS:"), framed(vers));
        EXPECT_EQ(valueOf(b[1], "VSTRA:"), framed("05"));
        // Labels must match exactly, trailing blanks included; SA02 and SA06 use "SART : " while
        // the other records use "SART: ".
        EXPECT_EQ(valueOf(b[1], "SART: "), framed("00"));
        EXPECT_EQ(valueOf(b[1], "ERDAT: "), framed("050319"));
        EXPECT_EQ(valueOf(b[1], "VERSD: "), framed(vers));
        EXPECT_EQ(valueOf(b[1], "UID: "), framed("ATU12345678   "));
        EXPECT_EQ(valueOf(b[2], "ZUNVS: "), framed("Müller" + blanks(24)));
        EXPECT_EQ(valueOf(b[2], "VONVS: "), framed("Jürgen" + blanks(9)));
        EXPECT_EQ(valueOf(b[2], "VSNRV: "), framed("1234070361"));
        EXPECT_EQ(valueOf(b[2], "VDAT: "), framed("100119"));
        EXPECT_EQ(valueOf(b[3], "VSNRA:"), framed("5678241210"));
        EXPECT_EQ(valueOf(b[3], "VONAA:"), framed("Anna" + blanks(11)));
        EXPECT_EQ(valueOf(b[4], "STRA :"), framed("Hauptstraße 1" + blanks(17)));
        EXPECT_EQ(valueOf(b[4], "ORT  :"), framed("Wien" + blanks(21)));
        EXPECT_EQ(valueOf(b[5], "POSNR:"), framed("12345" + blanks(13)));
        EXPECT_EQ(valueOf(b[5], "ANZ:"), framed("000200"));
        EXPECT_EQ(valueOf(b[5], "BETR:"), framed("00009111"));
        EXPECT_EQ(valueOf(b[5], "FSPKZR:"), framed("-"));
        EXPECT_EQ(valueOf(b[5], "FSPWR:"), framed("0250"));
        EXPECT_EQ(valueOf(b[5], "ADDWR:"), framed("0200"));
        // Before version 17 the written line leaves this column blank, so the reader shows " ".
        EXPECT_EQ(valueOf(b[5], "KREG:"), framed(version >= 17 ? "B" : " "));
        EXPECT_EQ(valueOf(b[6], "KAL:"), framed("0000012050"));
        EXPECT_EQ(valueOf(b[6], "GESUM:"), framed("0000012542"));
        EXPECT_EQ(valueOf(b[6], "DATE:"), framed("010219"));
        EXPECT_EQ(valueOf(b[6], "BHKZ:"), framed("J"));
        EXPECT_EQ(valueOf(b[7], "BEWNR:"), framed("B-77    "));
        EXPECT_EQ(valueOf(b[8], "TXT:"), framed("Bitte um Rückruf" + blanks(44)));
        EXPECT_EQ(valueOf(b[9], "RENR:"), framed("1000      "));
        EXPECT_EQ(valueOf(b[9], "RDAT:"), framed("050319"));
        EXPECT_EQ(valueOf(b[9], "GESUM:"), framed("0000012542"));
        EXPECT_EQ(valueOf(b[10], "ANZ01:"), framed("00001"));
        EXPECT_EQ(valueOf(b[10], "ANZ39:"), framed("00001"));
        EXPECT_EQ(valueOf(b[11], "SANZ:"), framed("000012"));
        // The version 13 tail of SA00 repeats the labels VPADR and VPADRL, so index 1 picks the
        // tail's copy, which shows VPADR3 = 4 as "004".
        if (version >= 13) {
            EXPECT_EQ(valueOf(b[1], "VPADR: ", 1), framed("004"));
            EXPECT_EQ(valueOf(b[1], "VPADRL: ", 1), framed("004"));
            // REZSUM was never set on the SA34, so it reads back as zeros.
            EXPECT_EQ(valueOf(b[7], "REZSUM:"), framed("00000000"));
        }
        if (version >= 10) {
            // From version 10 the SA99 shows ANZ07 and ANDP at these columns;
            // SA99OfAnOldFileShowsTheLongerLayout covers an older file.
            EXPECT_EQ(valueOf(b[10], "ANZ07:"), framed("00000"));
            EXPECT_EQ(valueOf(b[10], "ANDP:"), framed("01"));
        }
    }
}

// --- Labels and the fields each record shows -------------------------------------

TEST(FileCheck, LabelsOfEveryRecord)
{
    // Blank lines are enough, since only the version columns pick a layout. elda00First puts "02"
    // at columns 120–121, and sa00v12 and sa00v13 put the version at columns 31–32.
    const QString line = blanks(128);
    const QString elda00First = QStringLiteral("00") + blanks(117) + "02" + blanks(7);
    const QString sa00v12 = blanks(30) + "12" + blanks(96);
    const QString sa00v13 = blanks(30) + "13" + blanks(96);
    const QStringList sa00Common = {
        "VSTRA:",  "BLNDA: ", "VPNR: ",  "VPADR: ", "AJAHR: ",  "ABZR: ",  "SATNR: ", "SART: ", "DPNR: ", "ERDAT: ",
        "VERSD: ", "DVR: ",   "VPNRU: ", "VPNRL: ", "VPADRL: ", "FACHL: ", "BLL: ",   "UID: ",  "UIDV: ", "ZVR: "};
    const QStringList sa30 = {"POSNR:",  "ANZ:",    "BETR:",   "VART:",   "UST:",     "ABLG:",   "POSTXT:", "FERNE:",
                              "FSPKZR:", "FSPWR:",  "FZLKZR:", "FZLWR:",  "FSPKZL:",  "FSPWL:",  "FZLKZL:", "FZLWL:",
                              "NÄHE:",   "NSPKZR:", "NSPWR:",  "NZLKZR:", "NZLWR:",   "NSPKZL:", "NSPWL:",  "NZLKZL:",
                              "NZLWL:",  "ADDKZ:",  "ADDWR:",  "KART:",   "VORZPOS:", "KREG:",   "RES:"};
    const QStringList sa32 = {"PROZ:", "KAL:",  "KALUST:", "VANT:", "VANUST:", "GESUB:", "GESUM:",
                              "DATE:", "DATR:", "REHA:",   "ABLG:", "REZANZ:", "BHKZ:",  "BEPROZ:"};
    const QStringList sa34 = {"KAL:", "KALUST:", "VANT:", "VANTUST:", "GESUB:", "GESUM:", "BHG:", "BEWNR:", "REZANZ:"};

    // Each case gives a record reader's block, its expected head label and value, and its field
    // labels in order.
    const struct {
        const char* tag;
        FileCheckBlock block;
        QString headLabel;
        QString head;
        QStringList labels;
    } cases[] = {
        {"ELDA00 01/02",
         fncDHHReadELDA00(elda00First),
         "SART: ",
         ">ELDA00/02<",
         {"SANR:", "UVST:", "OBUS:", "VSTR:", "PROJ:", "BEST:", "DTNR:", "EDAT:", "EZEI:", "HRST:", "HKFZ:", "HPLZ:",
          "HORT:", "VERS:"}},
        {"ELDA00 other",
         fncDHHReadELDA00(line),
         "SART: ",
         ">ELDA00/  <",
         {"RESE:", "UVST:", "OBUS:", "VSTR:", "PROJ:", "BEST:", "DTNR:", "EDAT:", "EZEI:", "HRST:", "HKFZ:", "HPLZ:",
          "VSTRA:", "ELDAS:", "ELDAÜ:", "RESE:", "VERS:", "RESE:"}},
        {"ELDA99",
         fncDHHReadELDA99(line),
         "SART: ",
         ">ELDA99<",
         {"RESE:", "UVST:", "OBUS:", "VSTR:", "SANZ:", "RESE:"}},
        {"SA00 v12", fncDHHReadSA00(sa00v12), "SART: ", ">00<", sa00Common + QStringList{"RES: "}},
        {"SA00 v13", fncDHHReadSA00(sa00v13), "SART: ", ">00<",
         sa00Common + QStringList{"UFACHL: ", "VPADR: ", "VPADRL: ", "RES: "}},
        {"SA01", fncDHHReadSA01(line), "SART: ", ">01<", {"VSTRL:",    "BLNDL: ",  "VONR: ",  "EREIG: ", "FREM: ",
                                                          "ZUNVS: ",   "VONVS: ",  "VSNRV: ", "KAT: ",   "VDAT: ",
                                                          "UDAT: ",    "VPNUW: ",  "RES: ",   "UNDAT: ", "VPNRLE: ",
                                                          "VPADRLE: ", "FACHLE: ", "BLLE: ",  "VORZ: ",  "RES: "}},
        {"SA02", fncDHHReadSA02(line), "SART : ", ">02<", {"VSNRA:", "ZUNAA:", "VONAA:"}},
        {"SA06 1-2",
         fncDHHReadSA06(line),
         "SART : ",
         ">06<",
         {"RES  :", "LKZ  :", "LPLZ :", "STRA :", "ORT  :", "RES  :", "DIAG :"}},
        {"SA06 3-4",
         fncDHHRead12SA06(line),
         "SART : ",
         ">06<",
         {"LKZ  :", "LPLZ :", "STRA :", "ORT  :", "RES  :", "DIAG :"}},
        {"SA06 5-",
         fncDHHRead14SA06(line),
         "SART : ",
         ">06<",
         {"LKZ  :", "LPLZ :", "STRA :", "ORT  :", "UVNR :", "DIAKZ:", "DIAGN:"}},
        {"SA30", fncDHHReadSA30(line), "SART: ", ">30<", sa30},
        {"SA32 v12", fncDHHReadSA32(line, 12), "SART: ", ">32<", sa32 + QStringList{"RES:"}},
        {"SA32 v13", fncDHHReadSA32(line, 13), "SART: ", ">32<",
         sa32 + QStringList{"AUFZAHL:", "REZSUM:", "VZK:", "VZV:", "VZG:", "VZR:", "RES:"}},
        {"SA34 v12", fncDHHReadSA34(line, 12), "SART: ", ">34<", sa34 + QStringList{"RES:"}},
        {"SA34 v13", fncDHHReadSA34(line, 13), "SART: ", ">34<",
         sa34 + QStringList{"REZSUM:", "VZK:", "VZV:", "VZG:", "VZR:", "RES:"}},
        {"SA36",
         fncDHHReadSA36(line),
         "SART: ",
         ">36<",
         {"RENR:", "RDAT:", "KAL:", "KALUST:", "VANT:", "VANTUST:", "PSKO:", "SKO:", "RAB:", "REZANZ:", "REZSUM:",
          "GESUB:", "GESUM:"}},
        {"SA39", fncDHHReadSA39(line), "SART: ", ">39<", {"TXT:"}},
        {"SA99",
         fncDHHReadSA99(line),
         "SART: ",
         ">99<",
         {"ANZ01:", "ANZ02:", "ANZ06:", "ANZ30:", "ANZ32:", "ANZ34:", "ANZ36:", "ANZ39:", "ANZ07:", "ANDP:", "ANZ11:",
          "ANZ85:", "RES:"}},
    };
    // For every record, only the head row is bold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(c.block.head, (FileCheckRow{c.headLabel, c.head, true}));
        EXPECT_EQ(labelsOf(c.block), c.labels);
        for (const FileCheckRow& r : c.block.fields)
            EXPECT_FALSE(r.bold);
    }
}

// Each character of the line is its column number modulo 10; column 123 holds '3', so any slice
// shows which columns a field took.
TEST(FileCheck, ColumnsOfTheShortenedTails)
{
    // A line of its column numbers' last digits shows which columns each field holds.
    QString line;
    for (int col = 1; col <= 128; ++col)
        line += QChar(u'0' + col % 10);
    // first and last are 1-based and inclusive, so cols(123, 126) is mid(122, 4).
    const auto cols = [&](int first, int last) { return framed(line.mid(first - 1, last - first + 1)); };

    const FileCheckBlock sa32 = fncDHHReadSA32(line, 13);
    EXPECT_EQ(valueOf(sa32, "RES:"), cols(123, 126));
    // In the version 12 layout, RES runs to the line's end, column 128.
    EXPECT_EQ(valueOf(fncDHHReadSA32(line, 12), "RES:"), cols(105, 128));
    EXPECT_EQ(valueOf(fncDHHReadSA36(line), "GESUM:"), cols(115, 124));
    // Nothing after GESUM is shown, since GESUM is the SA36's last field.
    EXPECT_EQ(fncDHHReadSA36(line).fields.last().value, cols(115, 124));
    EXPECT_EQ(valueOf(fncDHHReadSA39(line), "TXT:"), cols(23, 82));
    EXPECT_EQ(valueOf(fncDHHReadSA99(line), "ANDP:"), cols(68, 69));
    EXPECT_EQ(valueOf(fncDHHReadSA99(line), "RES:"), cols(80, 128));
    EXPECT_EQ(valueOf(fncDHHReadSA02(line), "VONAA:"), cols(63, 77));
    // The ELDA99's first RESE field holds columns 3–9.
    EXPECT_EQ(valueOf(fncDHHReadELDA99(line), "RESE:"), cols(3, 9));
    EXPECT_EQ(valueOf(fncDHHReadSA30(line), "KART:"), cols(124, 124));
    EXPECT_EQ(valueOf(fncDHHReadSA30(line), "VORZPOS:"), cols(125, 125));
    EXPECT_EQ(valueOf(fncDHHReadSA30(line), "KREG:"), cols(126, 126));
    EXPECT_EQ(valueOf(fncDHHReadSA30(line), "RES:"), cols(127, 128));
}

// --- The file's edge cases ----------------------------------------------------------

TEST(FileCheck, FileWithoutEnvelopeStartsWithSA00)
{
    // Rows 1 to 10 drop both envelope lines, leaving SA00 through SA99: ten blocks, the first
    // being the SA00.
    const WrittenFile file = writtenFile(16);
    TestContext t;
    const FileCheckResult r = readBytes(t, fileBytes(file.lines.mid(1, 10)));
    ASSERT_FALSE(r.blocks.isEmpty());
    EXPECT_EQ(r.blocks.first().head.value, ">00<");
    EXPECT_EQ(r.blocks.size(), 10);
}

TEST(FileCheck, ShortLinesShowWhatIsThere)
{
    const WrittenFile file = writtenFile(16);
    const QString sa01 = file.lines[2];
    // A cut line keeps all 20 labels. The field where the cut falls shows only its present
    // columns, 33–40 here, "Müller" and two blanks. Fields past the end show "><".
    const FileCheckBlock cut = fncDHHReadSA01(sa01.left(40));  // ends inside ZUNVS (33-62)
    EXPECT_EQ(valueOf(cut, "VONR: "), framed("00001"));
    EXPECT_EQ(valueOf(cut, "ZUNVS: "), framed("Müller  "));
    EXPECT_EQ(valueOf(cut, "VONVS: "), "><");
    EXPECT_EQ(valueOf(cut, "RES: ", 1), "><");
    EXPECT_EQ(cut.fields.size(), 20);

    // The file: an SA00 with nothing after its version, a bare SA39, too short
    // lines for a record type and an empty line.
    TestContext t;
    // The SA00 ends just after its version columns 31–32. The SA39 is exactly 22 characters, so it
    // has no text. The third line is 21 characters, one short of its type. Neither of the last two
    // lines yields a block.
    const QStringList lines = {file.lines[1].left(32), file.prefix + "00008" + "39", file.prefix + "000083", ""};
    const FileCheckResult r = readBytes(t, fileBytes(lines));
    ASSERT_EQ(headsOf(r.blocks), QStringList({">00<", ">39<"}));
    EXPECT_EQ(valueOf(r.blocks[0], "VERSD: "), framed("16"));
    EXPECT_EQ(valueOf(r.blocks[0], "DVR: "), "><");
    // Index 1 selects the version 13 tail's VPADRL, which the version 16 SA00 shows even when its
    // columns are missing.
    EXPECT_EQ(valueOf(r.blocks[0], "VPADRL: ", 1), "><");  // the version 13 tail
    EXPECT_EQ(r.blocks[1].fields, QList<FileCheckRow>({{"TXT:", "><"}}));
}

// A name or address holding "?" stands for a letter that could not be written;
// a warning row after the field says so. Other fields may hold "?".
TEST(FileCheck, QuestionMarksInNamesAreWarned)
{
    const WrittenFile file = writtenFile(16);
    QString sa01 = file.lines[2];
    // Index 32 is column 33, where ZUNVS starts; the six marks replace "Müller".
    sa01.replace(32, 6, QStringLiteral("??????"));  // ZUNVS from column 33
    const FileCheckBlock b = fncDHHReadSA01(sa01);
    const auto at = std::find_if(b.fields.begin(), b.fields.end(),
                                 [](const FileCheckRow& r) { return r.label == QLatin1String("ZUNVS: "); });
    ASSERT_NE(at, b.fields.end());
    ASSERT_NE(at + 1, b.fields.end());
    EXPECT_TRUE(at->value.startsWith(">?????? ")) << at->value.toStdString();
    // The warning row comes right after the field it concerns, under the label "W:", and is not
    // bold.
    EXPECT_EQ(*(at + 1), (FileCheckRow{"W:",
                                       "ZUNVS enthält Zeichen, die nicht übertragen werden konnten („?“); bitte "
                                       "den Namen prüfen.",
                                       false}));
    // Exactly one warning appears, even though six "?" stand in one field.
    EXPECT_EQ(std::count_if(b.fields.begin(), b.fields.end(), [](const FileCheckRow& r) { return r.label == "W:"; }),
              1);
    // The written file's own names, and a "?" in the fund's message, give none.
    TestContext t;
    // Puts a "?" at column 23, the first text column, of every SA39 line. No block may then warn,
    // neither for that text nor for the umlauts in the written names.
    QStringList lines = file.lines;
    for (QString& l : lines)
        if (l.mid(20, 2) == QLatin1String("39"))
            l.replace(22, 1, QStringLiteral("?"));
    const FileCheckResult r = readBytes(t, fileBytes(lines));
    for (const FileCheckBlock& block : r.blocks)
        for (const FileCheckRow& row : block.fields)
            EXPECT_NE(row.label, QStringLiteral("W:")) << row.value.toStdString();
}

TEST(FileCheck, SA06FollowsTheVersionOfTheLastSA00)
{
    const WrittenFile v2 = writtenFile(2);
    const WrittenFile v4 = writtenFile(4);
    const WrittenFile v5 = writtenFile(5);
    const QString sa06 = v5.lines[4];
    TestContext t;
    // The same SA06 line comes first before any SA00, then after SA00s of versions 2, 4 and 5. The
    // leading one yields no block: seven lines give six blocks.
    const FileCheckResult r = readBytes(t, fileBytes({sa06, v2.lines[1], sa06, v4.lines[1], sa06, v5.lines[1], sa06}));
    ASSERT_EQ(headsOf(r.blocks), QStringList({">00<", ">06<", ">00<", ">06<", ">00<", ">06<"}));
    // After version 2 the first layout applies, with RES first; after 4 the second, ending in
    // DIAG; after 5 the third, ending in DIAGN.
    EXPECT_EQ(labelsOf(r.blocks[1]).first(), "RES  :");
    EXPECT_EQ(labelsOf(r.blocks[3]).last(), "DIAG :");
    EXPECT_EQ(labelsOf(r.blocks[5]).last(), "DIAGN:");
    EXPECT_EQ(valueOf(r.blocks[5], "DIAGN:"), framed("Myopie" + blanks(19)));

    // An SA00 without a version number leaves the SA06 records out again.
    QString noVersion = v5.lines[1];
    // Blanking columns 31–32 gives version 0. The reader follows the latest SA00, not the highest
    // version seen, so the second SA06 is dropped.
    noVersion.replace(30, 2, QStringLiteral("  "));
    EXPECT_EQ(headsOf(dhhCheckLines({v5.lines[1], sa06, noVersion, sa06})), QStringList({">00<", ">06<", ">00<"}));
}

// dhhFileVersion reads columns 31–32. Blanks on either side are accepted, a leading number is
// taken ("3x" gives 3), a sign counts, and text gives 0.
TEST(FileCheck, VersionOfSA00)
{
    const struct {
        const char* columns;
        int version;
    } cases[] = {{"16", 16}, {"05", 5}, {" 5", 5}, {"5 ", 5}, {"  ", 0}, {"ab", 0}, {"3x", 3}, {"-1", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(dhhFileVersion(blanks(30) + c.columns), c.version) << c.columns;
    // A line ending at column 32 still has its version read; shorter lines and empty strings give
    // 0.
    EXPECT_EQ(dhhFileVersion(blanks(31) + "7"), 7);
    EXPECT_EQ(dhhFileVersion(blanks(30)), 0);
    EXPECT_EQ(dhhFileVersion(QString()), 0);
}

TEST(FileCheck, AmountTailsFollowTheFileVersion)
{
    // Versions 12 and 13 sit on either side of the change that adds AUFZAHL to SA32 and VZK to
    // SA34; dhhCheckLines takes lines directly, with no bytes.
    for (int version : {12, 13}) {
        SCOPED_TRACE(version);
        const WrittenFile file = writtenFile(version);
        const QList<FileCheckBlock> blocks = dhhCheckLines({file.lines[1], file.lines[6], file.lines[7]});
        ASSERT_EQ(blocks.size(), 3);
        EXPECT_EQ(labelsOf(blocks[1]).contains("AUFZAHL:"), version >= 13);
        EXPECT_EQ(labelsOf(blocks[2]).contains("VZK:"), version >= 13);
    }
    // Without an SA00 the shorter tails apply.
    const WrittenFile file = writtenFile(16);
    // Without an SA00 the SA32's RES runs from column 105 and the SA34's from column 95, each to
    // the line's end.
    const QList<FileCheckBlock> alone = dhhCheckLines({file.lines[6], file.lines[7]});
    ASSERT_EQ(alone.size(), 2);
    EXPECT_FALSE(labelsOf(alone[0]).contains("AUFZAHL:"));
    EXPECT_EQ(valueOf(alone[0], "RES:"), framed(file.lines[6].mid(104)));
    EXPECT_EQ(valueOf(alone[1], "RES:"), framed(file.lines[7].mid(94)));
}

TEST(FileCheck, SA99OfAnOldFileShowsTheLongerLayout)
{
    const WrittenFile file = writtenFile(2);
    // Reading from the version 2 SA00 makes the SA99 follow that version. The same counts that the
    // round trip checks for version 10 and later land in other fields here.
    const QList<FileCheckBlock> blocks = dhhCheckLines(file.lines.mid(1, 10));
    const FileCheckBlock& sa99 = blocks.last();
    ASSERT_EQ(sa99.head.value, ">99<");
    EXPECT_EQ(valueOf(sa99, "ANZ39:"), framed("00001"));
    EXPECT_EQ(valueOf(sa99, "ANZ07:"), framed("01   "));  // ANDP and the blanks after it
    EXPECT_EQ(valueOf(sa99, "ANDP:"), framed("  "));
    EXPECT_EQ(valueOf(sa99, "ANZ11:"), framed(blanks(5)));
    EXPECT_EQ(valueOf(sa99, "RES:"), framed(blanks(49)));
}

TEST(FileCheck, ColumnsOneAndTwoDecideTheEnvelopeFirst)
{
    const WrittenFile file = writtenFile(16);
    // Columns 1–2 are checked before the record type. "00" makes any line an ELDA00 and "99" an
    // ELDA99, even a line that is an SA00 by its type.
    QString fund00 = file.lines[2];  // an SA01 of fund code "00"
    fund00.replace(0, 2, QStringLiteral("00"));
    QString fund99 = file.lines[2];
    fund99.replace(0, 2, QStringLiteral("99"));
    QString sa00Fund99 = file.lines[1];
    sa00Fund99.replace(0, 2, QStringLiteral("99"));
    const QList<FileCheckBlock> blocks = dhhCheckLines({fund00, fund99, sa00Fund99});
    // The ELDA00 head shows the text of columns 120–121, and the ELDA99's UVST comes from columns
    // 10–11.
    EXPECT_EQ(headsOf(blocks), QStringList({framed("ELDA00/" + fund00.mid(119, 2)), ">ELDA99<", ">ELDA99<"}));
    EXPECT_EQ(valueOf(blocks[1], "UVST:"), framed(fund99.mid(9, 2)));

    // The ELDA00 layout goes by the text in columns 120-121.
    const struct {
        const char* vers;
        const char* firstLabel;
    } cases[] = {{"01", "SANR:"}, {"02", "SANR:"}, {"03", "RESE:"}, {"17", "RESE:"}, {" 2", "RESE:"}, {"2", "RESE:"}};
    for (const auto& c : cases) {
        const FileCheckBlock b = fncDHHReadELDA00(QStringLiteral("00") + blanks(117) + c.vers);
        EXPECT_EQ(b.head.value, framed(QStringLiteral("ELDA00/") + c.vers)) << c.vers;
        EXPECT_EQ(b.fields.first().label, c.firstLabel) << c.vers;
    }
    // A line holding only the two envelope columns still gives an ELDA00 block, with nothing after
    // the slash in its head.
    EXPECT_EQ(fncDHHReadELDA00(QStringLiteral("00")).head.value, ">ELDA00/<");
}

TEST(FileCheck, OtherRecordTypesArePassedOver)
{
    const WrittenFile file = writtenFile(16);
    // p is the prefix plus a five-digit number; record types 11 and 31, a one-character type "0"
    // and an SA07P all yield no block, leaving SA00 and SA99.
    const QString p = file.prefix + "00005";
    DhhPrefix prefix{file.prefix};
    const QStringList lines = {
        file.lines[1],
        fncDHHSA07P(prefix, 5,
                    {QStringLiteral("DE"), QStringLiteral("X1"), QStringLiteral("A"), QStringLiteral("B"), {}}),
        p + "11" + blanks(106),
        p + "31" + blanks(106),
        p + "0" + blanks(107),
        file.lines[10],
    };
    EXPECT_EQ(headsOf(dhhCheckLines(lines)), QStringList({">00<", ">99<"}));
}

// --- Reading the bytes of a file ----------------------------------------------------------

TEST(FileCheck, LineEndsAndCodePage)
{
    // CRLF, LF and CR each end one line, while "\n\r" is two ends with an empty line between. A
    // final end adds no empty line, a lone "\r" gives one empty line, and empty input gives none.
    EXPECT_EQ(dhhSplitLines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(dhhSplitLines("a\r\n\r\nb\r\n"), QStringList({"a", "", "b"}));
    EXPECT_EQ(dhhSplitLines("a\n\rb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(dhhSplitLines("\r"), QStringList({""}));
    EXPECT_TRUE(dhhSplitLines("").isEmpty());

    const WrittenFile file = writtenFile(16);
    TestContext t;
    const QList<FileCheckBlock> crlf = readBytes(t, fileBytes(file.lines, "\r\n")).blocks;
    // Files ending lines with LF or CR only must render the same text as the CRLF file.
    for (const char* end : {"\n", "\r"}) {
        const QList<FileCheckBlock> other = readBytes(t, fileBytes(file.lines, end)).blocks;
        EXPECT_EQ(fileCheckText(other), fileCheckText(crlf)) << (end[0] == '\n' ? "LF" : "CR");
    }
    // Without a line end after the last line.
    QByteArray bytes = fileBytes(file.lines);
    // Removes the final CRLF, so the last line has no line end.
    bytes.chop(2);
    EXPECT_EQ(fileCheckText(readBytes(t, bytes).blocks), fileCheckText(crlf));
    // An editor's UTF-8 byte-order mark before the envelope is no part of it;
    // the file reads as without it, its SA06 by the version of its SA00.
    ASSERT_EQ(headsOf(crlf).first(), ">ELDA00/16<");
    ASSERT_TRUE(headsOf(crlf).contains(">06<"));
    EXPECT_EQ(fileCheckText(readBytes(t, "\xEF\xBB\xBF" + fileBytes(file.lines)).blocks), fileCheckText(crlf));

    // Windows-1252, NUL and bytes without a character keep their columns.
    QByteArray sa39 = toCp1252(file.prefix + "00008" + "39");
    sa39 += QByteArray("\x80\xC4\xDF", 3) + QByteArray(1, '\0') + QByteArray("\x81\xFFz", 3);
    const FileCheckResult r = readBytes(t, sa39);
    ASSERT_EQ(r.blocks.size(), 1);
    const QString txt = valueOf(r.blocks[0], "TXT:");
    EXPECT_EQ(txt.size(), 2 + 7);
    EXPECT_TRUE(txt.startsWith(QStringLiteral(">€Äß") + QChar(0)));
    EXPECT_TRUE(txt.endsWith(QStringLiteral("ÿz<")));
}

// A file without any record the check shows is no billing file: it is
// refused with a warning that says what it holds instead.
TEST(FileCheck, EmptyAndStrangeFilesAreRefusedSayingWhy)
{
    // Each refused case expects status Refused, no blocks, exactly one prompt with its warning,
    // and no error log.
    const QString noRecord =
        QStringLiteral("Die Datei ist keine Abrechnungsdatei: Sie enthält keinen Satz, den das Programm kennt.");
    const QString binary = QStringLiteral("Die Datei enthält Binärdaten (Nullbytes) und ist keine Abrechnungsdatei.");
    const QString utf16 = QStringLiteral(
        "Die Datei ist in UTF-16 geschrieben; eine Abrechnungsdatei muss im Zeichensatz Windows-1252 (ANSI) "
        "vorliegen.");
    const WrittenFile file = writtenFile(16);
    // The written file, decoded from Windows-1252 and encoded again as UTF-16LE without a mark,
    // must still be recognised as UTF-16.
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    const struct {
        const char* name;
        QByteArray bytes;
        QString warning;
    } cases[] = {
        {"nothing", {}, noRecord},
        {"line ends only", QByteArray("\r\n\n\r"), noRecord},
        {"zeros", QByteArray(300, '\0'), binary},
        {"one long line", QByteArray(100000, 'x'), noRecord},
        {"UTF-16 mark", QByteArray("\xff\xfe\x00\x01", 4), utf16},
        {"UTF-16 without mark", toUtf16.encode(fromCp1252(fileBytes(file.lines))), utf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        const FileCheckResult r = readBytes(t, c.bytes);
        EXPECT_EQ(r.status, FileCheckStatus::Refused);
        EXPECT_TRUE(r.blocks.isEmpty());
        EXPECT_EQ(t.prompter.texts(), QStringList{c.warning});
        EXPECT_FALSE(QFile::exists(t.ctx.errorLogPath()));
    }
    // A very long record keeps only its columns.
    TestContext t;
    // Text past the record's columns is ignored: TXT shows only columns 23–82 of an SA39 line
    // followed by 100,000 characters.
    const FileCheckResult r = readBytes(t, fileBytes({file.lines[8] + QString(100000, u'x')}));
    ASSERT_EQ(r.blocks.size(), 1);
    EXPECT_EQ(valueOf(r.blocks[0], "TXT:"), framed("Bitte um Rückruf" + blanks(44)));
}

TEST(FileCheck, MissingFileAndReadErrors)
{
    TestContext t;
    const QString missing = t.file("dhh.txt");
    // A path that does not exist gives NotFound and one warning titled "Hinweis" naming the path;
    // nothing is logged.
    const FileCheckResult none = fncDHHRead(t.ctx, missing);
    EXPECT_EQ(none.status, FileCheckStatus::NotFound);
    EXPECT_TRUE(none.blocks.isEmpty());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(t.prompter.shown[0].text, "Datei " + missing + " nicht gefunden!");
    EXPECT_FALSE(QFile::exists(t.ctx.errorLogPath()));

    // A folder is no file either.
    t.prompter.shown.clear();
    // The home folder exists but is not a regular file, so it is refused with its own message
    // rather than reported as not found.
    EXPECT_EQ(fncDHHRead(t.ctx, t.ctx.home()).status, FileCheckStatus::Refused);
    EXPECT_EQ(t.prompter.texts(), QStringList({"Die Datei '" + t.ctx.home() +
                                               "' ist keine gewöhnliche Datei, sondern ein Ordner, und kann "
                                               "nicht gelesen werden."}));

    // An existing file is read.
    const WrittenFile file = writtenFile(16);
    QFile out(t.file("HH123456-KA1000.dat"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileBytes(file.lines));
    out.close();
    t.prompter.shown.clear();
    // Read from disk, the twelve-line file gives twelve blocks and no prompt.
    const FileCheckResult read = fncDHHRead(t.ctx, out.fileName());
    EXPECT_EQ(read.status, FileCheckStatus::Read);
    EXPECT_EQ(read.blocks.size(), file.lines.size());
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // A device that cannot be read is an error for the log; nothing is shown.
    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    // A buffer open only for writing cannot be read. The result is Failed with no blocks, and the
    // error log names ModDHHRead/fncDHHRead.
    const FileCheckResult failed = fncDHHRead(t.ctx, writeOnly);
    EXPECT_EQ(failed.status, FileCheckStatus::Failed);
    EXPECT_TRUE(failed.blocks.isEmpty());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("ModDHHRead/fncDHHRead"));
}

TEST(FileCheck, TextRendering)
{
    const FileCheckBlock b = fncDHHReadSA02(blanks(20) + "02" + "5678241210" + "Huber");
    // Each row renders as label, tab, value and newline, head row first. The SA02 line ends inside
    // ZUNAA, so "Huber" is shown unpadded and VONAA as "><". An empty list renders as "".
    EXPECT_EQ(fileCheckText({b, fncDHHReadSA39(QString())}),
              "SART : \t>02<\nVSNRA:\t>5678241210<\nZUNAA:\t>Huber<\nVONAA:\t><\nSART: \t>39<\nTXT:\t><\n");
    EXPECT_EQ(fileCheckText({}), QString());
}

TEST(FileCheck, CommandLine)
{
    TestContext t;
    const WrittenFile file = writtenFile(16);
    const QString path = t.file("dhh.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileBytes(file.lines));
    out.close();

    // The check command exits 0 and prints exactly the text that fncDHHRead gives for the same
    // file, with nothing on stderr.
    const opx::test::CliRun ok = opx::test::runCli({"--home", t.ctx.home(), "check", path});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    const FileCheckResult read = fncDHHRead(t.ctx, path);
    EXPECT_EQ(ok.out, fileCheckText(read.blocks));
    EXPECT_TRUE(ok.out.contains("ZUNVS: \t>Müller"));
    EXPECT_TRUE(ok.err.isEmpty());

    // A missing file exits 1 and writes the prompt as title, colon and text to stderr only.
    const opx::test::CliRun missing = opx::test::runCli({"--home", t.ctx.home(), "check", t.file("fehlt.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(missing.err.trimmed(), "Hinweis: Datei " + t.file("fehlt.txt") + " nicht gefunden!");

    // No path, or two paths, exits with code 2.
    EXPECT_EQ(opx::test::runCli({"--home", t.ctx.home(), "check"}).code, 2);
    EXPECT_EQ(opx::test::runCli({"--home", t.ctx.home(), "check", path, path}).code, 2);
}

TEST(FileCheck, BlocksArriveWhileTheFileIsRead)
{
    const WrittenFile file = writtenFile(17);
    QStringList lines;
    // 100 copies of the 12-line file give 1,200 lines, enough that the first block can arrive
    // before the whole buffer has been read.
    for (int i = 0; i < 100; ++i)
        lines += file.lines;
    QBuffer buffer;
    buffer.setData(fileBytes(lines));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TestContext t;
    QList<FileCheckBlock> streamed;
    QList<qint64> readTo;  // how far the file was read when each block came
    // This overload takes an already open device and a callback called once per block, and it
    // returns the status alone.
    const FileCheckStatus status = fncDHHRead(t.ctx, buffer, [&](const FileCheckBlock& b) {
        streamed << b;
        readTo << buffer.pos();
    });
    EXPECT_EQ(status, FileCheckStatus::Read);
    EXPECT_EQ(streamed.size(), lines.size());
    // The streamed blocks must render the same as a complete read of the same bytes.
    EXPECT_EQ(fileCheckText(streamed), fileCheckText(readBytes(t, buffer.data()).blocks));
    ASSERT_FALSE(readTo.isEmpty());
    // The buffer position recorded at the first callback lies before its end, so blocks arrive
    // while reading is still in progress.
    EXPECT_LT(readTo.first(), buffer.size());
}

}  // namespace
