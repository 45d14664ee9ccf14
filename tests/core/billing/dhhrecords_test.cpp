/*
 * Tests the fixed-width billing records: each record function builds one 128-character line from a
 * struct, the record number and the prefix taken from the SA00 header, and each layout table names
 * the columns of every field. Most tests compare a whole line with the expected text, or cut
 * fields out of it by their 1-based columns through the helper at. The expected lines show
 * zero-filled numbers, text padded or cut to its width, and line breaks turned into blanks. They
 * also show the columns that change with the format version. The last test reads each line back
 * through its layout table, so a line and its table cannot drift apart unnoticed.
 */
#include "core/billing/dhhrecords.h"

#include "core/billing/dhhformat.h"
#include "core/common/error.h"
#include "fakeprompter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace opx;

// Columns as the layouts count them: 1-based.
QString at(const QString& line, int first, int width)
{
    // QString::mid counts from 0, so column 1 is index 0; a request past the end returns fewer
    // characters, which the comparisons then catch.
    return line.mid(first - 1, width);
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// A billing header of fund "5", version 16, and the prefix it gives.
DhhSA00 header()
{
    // Values chosen so that every prefix field shows padding: VSTRA one character, VPADR and ABZR
    // one digit in two-column fields.
    DhhSA00 v;
    v.VSTRA = QStringLiteral("5");
    v.BLNDA = 3;
    v.VPNR = 123456;
    v.VPADR = 1;
    v.AJAHR = 19;
    v.ABZR = 2;
    v.ERDAT = QDate(2019, 3, 5);
    v.VERSD = 16;
    v.DVR = 1234567;
    v.FACHL = 57;
    v.BLL = 9;
    v.UID = QStringLiteral("ATU12345678");
    v.UIDV = QStringLiteral("ATU87654321");
    v.VPADR3 = 4;
    return v;
}

const DhhPrefix& prefix()
{
    // Built once on first use and shared by every test; the line comes from the version-16 layout,
    // and fromSA00 takes its prefix from it.
    static const DhhPrefix p = DhhPrefix::fromSA00(fncDHHSA00(header(), 16));
    return p;
}

// Traced from header(): VSTRA "5" filled to "05", BLNDA "3", VPNR "123456", VPADR "01", AJAHR
// "19", ABZR "02", which gives 15 columns.
const QString kPrefix = QStringLiteral("053123456011902");

TEST(DhhLayouts, FieldsTileColumns1To128)
{
    // Each variant of every record kind for versions 1 to 17, tagged with its check name and
    // version so that a failure names the layout.
    std::vector<std::pair<QString, const DhhLayout*>> layouts;
    for (int v = 1; v <= 17; ++v) {
        const QString tag = QStringLiteral(" v") + QString::number(v);
        for (const DhhLayout* l : {&layoutELDA00(v), &layoutSA00(v), &layoutSA01(), &layoutSA02(), &layoutSA06(v),
                                   &layoutSA07P(), &layoutSA07E(), &layoutSA30(v), &layoutSA32(v), &layoutSA39(),
                                   &layoutSA34(v), &layoutSA36(), &layoutSA99(v), &layoutELDA99(v)})
            layouts.emplace_back(l->checkName + tag, l);
    }
    for (const auto& [tag, layout] : layouts) {
        // Fields must follow one another without gap or overlap: each starts where the one before
        // it ends.
        int next = 1;
        for (const DhhField& f : layout->fields) {
            EXPECT_EQ(f.first, next) << tag.toStdString() << " " << f.name;
            EXPECT_GT(f.width, 0) << tag.toStdString() << " " << f.name;
            if (f.fixed) {
                // A fixed text may be shorter than its field; the read-back test expects it padded
                // with blanks on the right.
                EXPECT_LE(QString::fromUtf8(f.fixed).size(), f.width) << tag.toStdString() << " " << f.name;
            }
            next = f.first + f.width;
        }
        // The last field ends at column 128, so next stands one past it.
        EXPECT_EQ(next, 129) << tag.toStdString();
    }
}

TEST(DhhLayouts, CheckNamesFollowTheVariants)
{
    EXPECT_EQ(layoutELDA00(2).checkName, QStringLiteral("ELDA00"));
    // Versions 1 and 2 use the bare name, later versions a prefixed one; SA99 changes its prefix
    // again from version 10.
    EXPECT_EQ(layoutELDA00(3).checkName, QStringLiteral("1.2/ELDA00"));
    EXPECT_EQ(layoutELDA99(2).checkName, QStringLiteral("ELDA99"));
    EXPECT_EQ(layoutELDA99(3).checkName, QStringLiteral("1.2/ELDA99"));
    EXPECT_EQ(layoutSA99(2).checkName, QStringLiteral("SA99"));
    EXPECT_EQ(layoutSA99(3).checkName, QStringLiteral("1.2/SA99"));
    EXPECT_EQ(layoutSA99(9).checkName, QStringLiteral("1.2/SA99"));
    EXPECT_EQ(layoutSA99(10).checkName, QStringLiteral("1.12/SA99"));
    EXPECT_EQ(layoutSA07P().checkName, QStringLiteral("SA07P"));
    EXPECT_EQ(layoutSA07E().checkName, QStringLiteral("SA07E"));
    // SA06 keeps one check name across all its layout variants.
    for (int v : {1, 3, 5})
        EXPECT_EQ(layoutSA06(v).checkName, QStringLiteral("SA06"));
}

DhhSA01 insured()
{
    DhhSA01 v;
    v.VSTRL = QStringLiteral("5");
    v.BLNDL = 3;
    v.VONR = 1;
    // Longer than the 30-column surname field, with umlauts and ß, so the cut and the character
    // count are both tested.
    v.ZUNVS = QStringLiteral("Müller-Lüdenscheidt-Großkopf-Österreicher");
    v.VONVS = QStringLiteral("Jürgen");
    v.VSNRV = dhhVsnr(QStringLiteral("1234"), QStringLiteral("07.03.1961"));
    v.KAT = 1;
    v.VDAT = QDate(2019, 1, 10);
    v.VPNR = 123456;
    v.VPADRLE = 1;
    v.FACHLE = 57;
    v.BLLE = 9;
    v.VORZ = true;
    return v;
}

TEST(DhhRecords, SA00ByVersion)
{
    const auto common = [](const char* versd) {
        // The part shared by all versions: the prefix, then the record number "00001", and the
        // date ERDAT 5 March 2019 as "050319". It ends with UID and UIDV padded to 14 columns and
        // a zero-filled 9-digit field. The total is 93 columns.
        return QStringLiteral("05") + "3" + "123456" + "01" + "19" + "02" + "00001" + "00" + "01" + "050319" + versd +
               "1234567" + "123456" + "123456" + "01" + "57" + "9" + "ATU12345678   " + "ATU87654321   " + "000123456";
    };
    DhhSA00 h = header();
    h.VERSD = 12;
    // Version 12 fills the remaining 35 columns with blanks: 93 + 35 = 128.
    EXPECT_EQ(fncDHHSA00(h, 12), common("12") + blanks(35));
    h.VERSD = 13;
    // From version 13 seven more characters precede the blanks, so 27 are left.
    EXPECT_EQ(fncDHHSA00(h, 13), common("13") + "21" + "004" + "004" + blanks(27));
    EXPECT_EQ(fncDHHSA00(header(), 16), common("16") + "21" + "004" + "004" + blanks(27));
    EXPECT_EQ(prefix().text, kPrefix);

    // A fund code of one character is filled with "0" here but padded as text in SA01.
    EXPECT_EQ(at(fncDHHSA01(prefix(), 2, insured()), 23, 2), QStringLiteral("5 "));
    h.VSTRA = QStringLiteral("123");
    // A fund code longer than two characters keeps its last two: "123" gives "23".
    EXPECT_EQ(at(fncDHHSA00(h, 13), 1, 2), QStringLiteral("23"));
}

TEST(DhhRecords, SA01)
{
    const QString line = fncDHHSA01(prefix(), 2, insured());
    EXPECT_EQ(line.size(), 128);
    // The prefix, the record number "00002" and the record kind "01" fill columns 1 to 22 of every
    // record.
    EXPECT_EQ(at(line, 1, 22), kPrefix + "00002" + "01");
    // VONR 1 becomes "00001"; BLNDL "3" takes one column.
    EXPECT_EQ(at(line, 23, 10), QStringLiteral("5 300001") + "00");  // VSTRL BLNDL VONR EREIG FREM
    EXPECT_EQ(at(line, 33, 30), QStringLiteral("Müller-Lüdenscheidt-Großkopf-Ö"));
    EXPECT_EQ(at(line, 63, 15), QStringLiteral("Jürgen         "));
    EXPECT_EQ(at(line, 78, 10), QStringLiteral("1234070361"));
    // KAT 1 zero-filled to three columns.
    EXPECT_EQ(at(line, 88, 3), QStringLiteral("001"));
    EXPECT_EQ(at(line, 91, 12), QStringLiteral("100119100119"));  // VDAT and UDAT
    EXPECT_EQ(at(line, 103, 6), QStringLiteral("123456"));        // VPNUW 0: the run's VPNR
    // The tail holds, among other fields, VPNR zero-filled, VPADRLE "01", FACHLE "57", BLLE "9",
    // and VORZ true as "1" in column 127.
    EXPECT_EQ(at(line, 109, 20), QStringLiteral(" 000000123456015791 "));

    DhhSA01 other = insured();
    other.VPNUW = 654321;
    other.VORZ = false;
    const QString referred = fncDHHSA01(prefix(), 2, other);
    EXPECT_EQ(at(referred, 103, 6), QStringLiteral("654321"));
    // VORZ false is written as "0".
    EXPECT_EQ(at(referred, 127, 1), QStringLiteral("0"));

    // A number longer than its field, or negative, is refused with the field's
    // name; no line is made.
    for (qint64 vpnuw : {qint64(1234567), qint64(-1)}) {
        // 1234567 has seven digits for a six-column field; -1 has a sign that the field cannot
        // hold.
        other.VPNUW = vpnuw;
        try {
            fncDHHSA01(prefix(), 2, other);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << vpnuw;
        } catch (const DhhFieldError& e) {
            EXPECT_EQ(e.record(), QStringLiteral("SA01"));
            EXPECT_EQ(e.field(), QStringLiteral("VPNUW"));
        }
    }
    // The length check counts the bytes of the file.
    const QString tooLong = fncDHHSA01(prefix(), 2, insured()) + QLatin1Char('X');
    test::FakePrompter prompter;
    // The line has 129 characters, so the check fails and shows exactly one message.
    EXPECT_FALSE(dhhCheckLength(tooLong, layoutSA01().checkName, prompter));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Satzlänge der Satzart SA01 ungleich 128! (Aktuelle Länge=129)"));
}

TEST(DhhRecords, SA02)
{
    const QString line = fncDHHSA02(prefix(), 3,
                                    {dhhVsnr(QStringLiteral("5678"), QStringLiteral("24.12.2010")),
                                     QStringLiteral("Müller"), QStringLiteral("Anna-Maria")});
    // Prefix and number (22), number and birth date (10), surname padded to 30 and first name
    // padded to 15; the last 51 columns are blank, giving 128.
    EXPECT_EQ(line,
              kPrefix + "00003" + "02" + "5678241210" + "Müller" + blanks(24) + "Anna-Maria" + blanks(5) + blanks(51));
}

TEST(DhhRecords, SA06Variants)
{
    // The diagnosis holds a CR LF pair and a trailing period, so each version's handling of both
    // shows.
    const DhhSA06 v{QStringLiteral("A"), QStringLiteral("1010"), QStringLiteral("Hauptstraße 1"),
                    QStringLiteral("Wien"), QStringLiteral("Myopie\r\nbds.")};
    const QString head = kPrefix + "00004" + "06";
    // Versions 1 and 2: a "0" first, a short postcode, the diagnosis with one blank per line break.
    EXPECT_EQ(dhhSA06(prefix(), 4, v, 2), head + "0" + "A  " + "1010   " + "Hauptstraße 1" + blanks(17) + "Wien" +
                                              blanks(21) + "000000" + "Myopie bds" + blanks(24));
    // Versions 3 and 4.
    EXPECT_EQ(dhhSA06(prefix(), 4, v, 4), head + "A  " + "1010     " + "Hauptstraße 1" + blanks(17) + "Wien" +
                                              blanks(21) + "000000" + "Myopie bds" + blanks(23));
    // Versions 5 on: UVNR blank, DIAKZ "2", the diagnosis as stored with a blank per CR and per LF.
    EXPECT_EQ(dhhSA06(prefix(), 4, v, 5), head + "A  " + "1010     " + "Hauptstraße 1" + blanks(17) + "Wien" +
                                              blanks(21) + blanks(13) + "2" + "Myopie  bds." + blanks(13));
    // Every version from 5 on uses the same layout.
    EXPECT_EQ(dhhSA06(prefix(), 4, v, 17), dhhSA06(prefix(), 4, v, 5));
}

TEST(DhhRecords, SA07PersonAndEntitlement)
{
    const QString p = fncDHHSA07P(prefix(), 5,
                                  {QStringLiteral("DE"), QStringLiteral("X123456789"), QStringLiteral("Schäfer"),
                                   QStringLiteral("Jörg"), QStringLiteral("07.03.1961")});
    // Nationality "DE", the number padded to 20, the surname to 40 and the first name to 35. The
    // birth date "07.03.1961" is written as ddmmyyyy.
    EXPECT_EQ(p, kPrefix + "00005" + "07" + "P" + "DE" + "X123456789" + blanks(10) + "Schäfer" + blanks(33) + "Jörg" +
                     blanks(31) + "07031961");

    DhhSA07E e{2,
               QStringLiteral("DE12345678"),
               QStringLiteral("AOK Bayern"),
               QStringLiteral("80276001234567890123"),
               QDate(2021, 12, 31),
               QStringLiteral("E106")};
    const QString line = fncDHHSA07E(prefix(), 6, e);
    // The institution name padded to 21, the expiry date as ddmmyyyy, then 41 blanks.
    EXPECT_EQ(line, kPrefix + "00006" + "07" + "E" + "2" + "DE12345678" + "AOK Bayern" + blanks(11) +
                        "80276001234567890123" + "31122021" + "E106" + blanks(41));

    // A card without expiry date cannot be billed.
    e.EAEND = QDate();
    // An invalid QDate stands for a missing expiry date.
    EXPECT_THROW(fncDHHSA07E(prefix(), 6, e), OpxError);
}

DhhSA30 position()
{
    DhhSA30 v;
    // Blanks around the number are dropped: the line holds "12345" padded to 18 columns.
    v.POSNR = QStringLiteral(" 12345 ");
    v.ANZ = 2;
    // The record holds the product: 2 × 45.555 gives 91.11, written in hundredths as "00009111".
    v.BETR = dhhPositionAmount(2, 45.555);
    v.VART = 1;
    v.UST = 20;
    v.BEZ = QStringLiteral("Kontaktlinse");
    v.RSPH = QStringLiteral("-2,50");
    v.LSPH = QStringLiteral("+1,25");
    // RADD 2,00 and LADD 2,50: only the larger addition is written, at column 119.
    v.RADD = QStringLiteral("2,00");
    v.LADD = QStringLiteral("2,50");
    // Written as "B" in column 126 of a version-17 line.
    v.KREG = QStringLiteral(" AB ");
    return v;
}

TEST(DhhRecords, SA30Position)
{
    const QString line = fncDHHSA30(prefix(), 7, position(), 17);
    // After the amounts come VART "01" and UST "20", and a blank name because a number is set. "F"
    // marks that lens values are present. Each lens value is written as a sign and four digits,
    // and an empty one as blank sign and zeros.
    EXPECT_EQ(line, kPrefix + "00007" + "30" + "12345" + blanks(13) + "000200" + "00009111" + "01" + "20" + "000" +
                        blanks(15) + "F" + "-0250" + " 0000" + "+0125" + " 0000" + " " + " 0000 0000 0000 0000" +
                        "+0250" + " " + "0" + "B" + "  ");
    EXPECT_EQ(at(line, 41, 6), QStringLiteral("000200"));
    EXPECT_EQ(at(line, 47, 8), QStringLiteral("00009111"));  // 2 x 45.555
    EXPECT_EQ(at(line, 119, 5), QStringLiteral("+0250"));    // the larger addition

    // Without any lens value: no "F", blank signs, zeros.
    DhhSA30 plain = position();
    // All four lens values are blank text, and nothing marks the line as carrying lens values.
    plain.RSPH = plain.LSPH = plain.RADD = plain.LADD = QStringLiteral("  ");
    const QString none = fncDHHSA30(prefix(), 7, plain, 17);
    EXPECT_EQ(at(none, 77, 21), QStringLiteral("  0000 0000 0000 0000"));
    EXPECT_EQ(at(none, 119, 5), QStringLiteral(" 0000"));
    EXPECT_EQ(none.size(), 128);

    // Every stored form of a lens value, with comma or point, blanks or grouping.
    const struct {
        const char* stored;
        const char* field;
    } forms[] = {
        {"-2,50", "-0250"}, {"1.25", "+0125"}, {" -0,75 ", "-0075"},
        {"+1,25", "+0125"}, {"12", "+1200"},   {"-0", " 0000"},
    };
    for (const auto& f : forms) {
        DhhSA30 v = position();
        v.RSPH = QLatin1String(f.stored);
        // Index 77 from 0 is column 78, where RSPH starts, just after the "F" flag in column 77.
        EXPECT_EQ(fncDHHSA30(prefix(), 7, v, 17).mid(77, qsizetype(strlen(f.field))), QLatin1String(f.field))
            << f.stored;
    }
    // A value of five digits, or one that is no number, has no place in the record.
    for (const char* stored : {"1.234,5", "100", "abc", "1e300", "NaN"}) {
        DhhSA30 v = position();
        v.RSPH = QLatin1String(stored);
        EXPECT_THROW(fncDHHSA30(prefix(), 7, v, 17), DhhFieldError) << stored;
    }

    // A filled zero still counts as a distance value.
    plain.RCYL = QStringLiteral("0");
    EXPECT_EQ(at(fncDHHSA30(prefix(), 7, plain, 17), 77, 1), QStringLiteral("F"));
}

TEST(DhhRecords, SA30WithoutPositionNumberWritesTheName)
{
    const QString bez = QStringLiteral("Formstabile Linse mit Prismaball");  // 32 characters
    // An empty number and one of zeros, with or without blanks, all count as no position number.
    for (const char* posnr : {"", "0", "00", "  0 "}) {
        DhhSA30 v = position();
        v.POSNR = QLatin1String(posnr);
        v.BEZ = bez;
        const QString line = fncDHHSA30(prefix(), 7, v, 17);
        // Without a number the 18-column field is all zeros and the name goes into columns 62 to
        // 76, cut to 15 characters.
        EXPECT_EQ(at(line, 23, 18), QString(18, QLatin1Char('0'))) << posnr;
        EXPECT_EQ(at(line, 62, 15), bez.left(15)) << posnr;
        EXPECT_EQ(line.size(), 128) << posnr;
    }
    // With a number the name stays out.
    EXPECT_EQ(at(fncDHHSA30(prefix(), 7, position(), 17), 62, 15), blanks(15));
}

TEST(DhhRecords, SA30TailByVersion)
{
    DhhSA30 v = position();
    v.ANZ = 1;
    // A negative amount is written without its sign: -10 becomes "00001000".
    v.BETR = -10.0;
    const struct {
        int version;
        const char* tail;
    } cases[] = {{12, "     "}, {13, " 1   "}, {16, " 1   "}, {17, " 1B  "}};
    for (const auto& c : cases) {
        const QString line = fncDHHSA30(prefix(), 7, v, c.version);
        EXPECT_EQ(at(line, 47, 8), QStringLiteral("00001000")) << c.version;
        EXPECT_EQ(at(line, 124, 5), QLatin1String(c.tail)) << c.version;
        EXPECT_EQ(line.size(), 128) << c.version;
    }
    v.BETR = 10.0;
    v.KREG.clear();
    // A positive amount writes "0", and an empty KREG leaves column 126 blank.
    EXPECT_EQ(at(fncDHHSA30(prefix(), 7, v, 17), 124, 5), QStringLiteral(" 0   "));
}

TEST(DhhRecords, SA32AmountsAndTail)
{
    // The six amounts are written in hundredths: 120.0 becomes "0000012000" and 5.0 becomes
    // "000500". The date becomes "200119", and true becomes "J".
    DhhSA32 v{120.0, 20.0, 30.0, 5.0, 150.0, 125.0, QDate(2019, 1, 20), true};
    const QString body = kPrefix + "00008" + "32" + "00" + "0000012000" + "00002000" + "00003000" + "000500" +
                         "0000015000" + "0000012500" + "200119" + "000000" + "00" + "000" + "00" + "J" + "00000000";
    // Version 12 closes with 24 blanks; from version 13 three zero fields take 18 of them.
    EXPECT_EQ(fncDHHSA32(prefix(), 8, v, 12), body + blanks(24));
    EXPECT_EQ(fncDHHSA32(prefix(), 8, v, 13), body + "000000" + "00000000" + "0000" + blanks(6));

    // Negative amounts are written without sign; the flags tell.
    const DhhSA32 negative{-120.0, -20.0, -30.0, -5.0, -150.0, -125.0, QDate(), false};
    const QString line = fncDHHSA32(prefix(), 8, negative, 17);
    EXPECT_EQ(at(line, 25, 10), QStringLiteral("0000012000"));
    EXPECT_EQ(at(line, 77, 6), QStringLiteral("000000"));  // no handover date
    // false is written as "N", and an invalid date as "000000".
    EXPECT_EQ(at(line, 96, 1), QStringLiteral("N"));
    EXPECT_EQ(at(line, 119, 4), QStringLiteral("1110"));
    DhhSA32 mixed = v;
    mixed.VANT = -1;
    EXPECT_EQ(at(fncDHHSA32(prefix(), 8, mixed, 17), 119, 4), QStringLiteral("0100"));
}

TEST(DhhRecords, SA39TextIsCutAndCleaned)
{
    const QString text = QStringLiteral("Bitte um Bewilligung,\r\nPatientin hat Keratokonus beidseits und Ödeme");
    const QString line = fncDHHSA39(prefix(), 9, {text});
    EXPECT_EQ(line.size(), 128);
    EXPECT_EQ(at(line, 1, 22), kPrefix + "00009" + "39");
    // The CR LF pair becomes two blanks, and the text is cut to the 60 columns of 23 to 82.
    EXPECT_EQ(at(line, 23, 60), QStringLiteral("Bitte um Bewilligung,  Patientin hat Keratokonus beidseits u"));
    EXPECT_EQ(at(line, 83, 46), blanks(46));
}

TEST(DhhRecords, SA34AmountsAndTail)
{
    DhhSA34 v{120.0, 20.0, 30.0, 5.0, 150.0, 125.0, QStringLiteral("B-4711")};
    const QString body = kPrefix + "00010" + "34" + "0000012000" + "00002000" + "00003000" + "000500" + "0000015000" +
                         "0000012500" + "0000000000" + "B-4711  " + "00";
    // Version 12 closes with 34 blanks; from version 13 two zero fields take 12 of them.
    EXPECT_EQ(fncDHHSA34(prefix(), 10, v, 12), body + blanks(34));
    EXPECT_EQ(fncDHHSA34(prefix(), 10, v, 13), body + "00000000" + "0000" + blanks(22));
    v.KAL = -120;
    v.GESUM = -125;
    const QString line = fncDHHSA34(prefix(), 10, v, 17);
    EXPECT_EQ(at(line, 23, 10), QStringLiteral("0000012000"));
    // With KAL and GESUM negative the flags in columns 103 to 106 read "1010", while the amounts
    // stay unsigned.
    EXPECT_EQ(at(line, 103, 4), QStringLiteral("1010"));
}

TEST(DhhRecords, SA36Totals)
{
    const DhhSA36 v{1000, QDate(2019, 3, 5), 1200.5, 200.08, 300.0, 50.0, 1500.5, -1250.42};
    const QString line = fncDHHSA36(prefix(), 11, v);
    // The number 1000 is written left-aligned as text in 10 columns. The date is ddmmyy. The
    // amounts are in hundredths: 1200.5 becomes "0000120050" and 200.08 becomes "00020008". The
    // negative -1250.42 is written unsigned as "0000125042".
    EXPECT_EQ(line, kPrefix + "00011" + "36" + "1000      " + "050319" + "0000120050" + "00020008" + "00030000" +
                        "00005000" + "0000" + "00000000" + "00000000" + "0000" + "00000000" + "0000150050" +
                        "0000125042" + blanks(4));
}

TEST(DhhRecords, SA99Variants)
{
    // Version 2: 3 claims, one co-insured, 7 positions, one claim text. Records:
    // SA00, 3 x (SA01 SA06 SA32 SA34), SA02, 7 SA30, SA39, SA36 -> SA99 is number 24.
    DhhSA99 v;
    v.ANZ01 = 3;
    v.ANZ02 = 1;
    v.ANZ06 = 3;
    v.ANZ30 = 7;
    v.ANZ32 = 3;
    v.ANZ34 = 3;
    v.ANZ36 = 1;
    v.ANZ39 = 1;
    // Eight counts of five digits each, in the order ANZ01, ANZ02, ANZ06, ANZ30, ANZ32, ANZ34,
    // ANZ36, ANZ39.
    const QString counts = QStringLiteral("0000300001000030000700003000030000100001");
    // Version 2 has no ANZ07: 22 + 40 + 2 + 64 = 128.
    EXPECT_EQ(dhhSA99(prefix(), 24, v, 2), kPrefix + "00024" + "99" + counts + "01" + blanks(64));
    v.ANZ07 = 2;
    // Versions 3 to 9 insert ANZ07 "00002" after the eight counts.
    EXPECT_EQ(dhhSA99(prefix(), 26, v, 3), kPrefix + "00026" + "99" + counts + "00002" + "01" + blanks(59));
    EXPECT_EQ(dhhSA99(prefix(), 26, v, 9), dhhSA99(prefix(), 26, v, 3));
    // From version 10 two more zero counts follow.
    EXPECT_EQ(dhhSA99(prefix(), 26, v, 10),
              kPrefix + "00026" + "99" + counts + "00002" + "01" + "00000" + "00000" + blanks(49));
    v.ANZ07 = 0;
    // A zero ANZ07 is still written, as "00000" from column 63.
    EXPECT_EQ(at(dhhSA99(prefix(), 24, v, 17), 63, 5), QStringLiteral("00000"));
}

DhhELDA00 envelope()
{
    DhhELDA00 v;
    // One fund code serves all three fund fields.
    v.UVST = v.VSTR = v.VSTRA = QStringLiteral("11");
    v.OBUS = QStringLiteral("123456");
    v.PROJ = QStringLiteral("HR");
    v.BEST = QStringLiteral("H1");
    v.EDAT = QDate(2019, 3, 5);
    v.EZEI = QTime(14, 30, 5);
    v.HRST = QStringLiteral("Kontaktlinsen Österle");
    v.HPLZ = QStringLiteral("1010");
    v.VERS = 2;
    return v;
}

TEST(DhhRecords, ELDA00Layouts)
{
    DhhELDA00 v = envelope();
    // Version 2 writes fixed text of its own where HRST and HPLZ go, and "0000001" after the
    // record kind. The date is ddmmyyyy and the time hhmmss. The version "02" is followed by 7
    // blanks.
    EXPECT_EQ(dhhELDA00(v, 2), QStringLiteral("00") + "0000001" + "11" + "123456 " + "11" + "HR" + "H1" + "000001" +
                                   "05032019" + "143005" + "Vindorel Softwarehaus" + blanks(24) + "AUT" + "7263   " +
                                   "Keltau" + blanks(14) + "02" + blanks(7));
    v.VERS = 17;
    // Version 17 leaves those seven columns blank, writes PROJ as "HH" whatever the struct holds,
    // and takes HRST and HPLZ from the struct.
    EXPECT_EQ(dhhELDA00(v, 17), QStringLiteral("00") + blanks(7) + "11" + "123456 " + "11" + "HH" + "H1" + "000001" +
                                    "05032019" + "143005" + "Kontaktlinsen Österle" + blanks(24) + "AUT" + "1010   " +
                                    "11" + blanks(18) + "17" + blanks(7));
    // "HR" and "H1" are accepted codes, so no message results.
    EXPECT_TRUE(eldaCodeMessages(v, 2).isEmpty());
}

TEST(DhhRecords, ELDA00UnknownCodesAreLeftOut)
{
    DhhELDA00 v = envelope();
    v.PROJ = QStringLiteral("XX");
    v.BEST = QStringLiteral("hh");
    // Each refused code gives one message naming the record, the field and the value.
    EXPECT_EQ(eldaCodeMessages(v, 2), QStringList({QStringLiteral("SA00/PROJ/Unerlaubter Wert: >XX<"),
                                                   QStringLiteral("SA00/BEST/Unerlaubter Wert: >hh<")}));
    const QString first = dhhELDA00(v, 2);
    // Both two-column codes are missing, so the line is 4 characters short of 128.
    EXPECT_EQ(first.size(), 124);
    EXPECT_EQ(at(first, 19, 8), QStringLiteral("11000001"));  // DTNR moved forward
    // The second layout writes PROJ "HH" itself and tests only BEST.
    EXPECT_EQ(eldaCodeMessages(v, 3), QStringList({QStringLiteral("SA00/BEST/Unerlaubter Wert: >hh<")}));
    const QString second = dhhELDA00(v, 3);
    // Only BEST is missing here, so the line is 2 characters short.
    EXPECT_EQ(second.size(), 126);
    EXPECT_EQ(at(second, 21, 2), QStringLiteral("HH"));
}

TEST(DhhRecords, ELDA99Layouts)
{
    const DhhELDA99 v{QStringLiteral("11"), QStringLiteral("123456"), QStringLiteral("11"), 26};
    // SANZ 26 is zero-filled to six columns; version 3 leaves the seven columns after "99" blank,
    // as ELDA00 does.
    EXPECT_EQ(dhhELDA99(v, 2), QStringLiteral("99") + "0000001" + "11" + "123456 " + "11" + "000026" + blanks(102));
    EXPECT_EQ(dhhELDA99(v, 3), QStringLiteral("99") + blanks(7) + "11" + "123456 " + "11" + "000026" + blanks(102));
}

TEST(DhhRecords, LinesReadBackThroughTheirLayouts)
{
    // Every line, cut by the table of its layout, shows the prefix and the fixed
    // contents at the places the table names.
    std::vector<std::pair<const DhhLayout*, QString>> lines;
    // Versions at which layouts change, plus the ends of the range.
    for (int v : {1, 2, 3, 4, 5, 9, 10, 12, 13, 16, 17}) {
        lines.emplace_back(&layoutELDA00(v), dhhELDA00(envelope(), v));
        lines.emplace_back(&layoutSA00(v), fncDHHSA00(header(), v));
        // Empty structs also must give full-length lines.
        lines.emplace_back(&layoutSA06(v), dhhSA06(prefix(), 4, {}, v));
        lines.emplace_back(&layoutSA30(v), fncDHHSA30(prefix(), 7, position(), v));
        lines.emplace_back(&layoutSA32(v), fncDHHSA32(prefix(), 8, {}, v));
        lines.emplace_back(&layoutSA34(v), fncDHHSA34(prefix(), 10, {}, v));
        lines.emplace_back(&layoutSA99(v), dhhSA99(prefix(), 24, {}, v));
        lines.emplace_back(&layoutELDA99(v), dhhELDA99({}, v));
    }
    lines.emplace_back(&layoutSA01(), fncDHHSA01(prefix(), 2, insured()));
    lines.emplace_back(&layoutSA02(), fncDHHSA02(prefix(), 3, {}));
    lines.emplace_back(&layoutSA07P(), fncDHHSA07P(prefix(), 5, {}));
    // A valid expiry date is needed, since without one SA07E throws.
    lines.emplace_back(&layoutSA07E(), fncDHHSA07E(prefix(), 6, {1, {}, {}, {}, QDate(2020, 1, 1), {}}));
    lines.emplace_back(&layoutSA39(), fncDHHSA39(prefix(), 9, {}));
    lines.emplace_back(&layoutSA36(), fncDHHSA36(prefix(), 11, {1000, QDate(2019, 3, 5)}));

    for (const auto& [layout, line] : lines) {
        const std::string tag = layout->checkName.toStdString();
        EXPECT_EQ(line.size(), 128) << tag;
        for (const DhhField& f : layout->fields) {
            const QString text = dhhFieldText(line, f);
            if (f.fixed) {
                // Fixed text is expected padded with blanks to the field width.
                EXPECT_EQ(text, QString::fromUtf8(f.fixed).leftJustified(f.width)) << tag << " " << f.name;
            } else if (f.kind == DhhKind::Prefix) {
                // Prefix fields must match the prefix at the same columns.
                EXPECT_EQ(text, prefix().text.mid(f.first - 1, f.width)) << tag << " " << f.name;
            }
        }
    }
}

}  // namespace
