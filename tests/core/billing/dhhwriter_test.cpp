/*
 * Tests DhhWriter as it writes records to an in-memory buffer, encoded as Windows-1252 with CR LF
 * after each line. Each write numbers the record on from SA00, stamps it with SA00's prefix and
 * adds it to the counts that writeSA99 puts into the trailer. The tests open a Batch, and nothing
 * reaches the buffer until it is committed. Dropping it or destroying it uncommitted sets the
 * number and counts back. Records that cannot be made or have the wrong length throw and leave the
 * buffer, number and counts unchanged, and a device that refuses the write gives a different
 * error.
 */
#include "core/billing/dhhwriter.h"

#include "core/billing/dhhformat.h"
#include "core/common/codepage.h"
#include "core/common/error.h"
#include "fakeprompter.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace opx;
using namespace opx::test;

const QString kPath = QStringLiteral("/billing/HH123456-KA1000.dat");

DhhSA00 header(int version)
{
    DhhSA00 v;
    v.VSTRA = QStringLiteral("5");
    v.BLNDA = 3;
    v.VPNR = 123456;
    v.VPADR = 1;
    v.AJAHR = 24;
    v.ABZR = 11;
    v.ERDAT = QDate(2024, 12, 5);
    v.VERSD = version;
    v.DVR = 1234567;
    v.FACHL = 57;
    v.BLL = 9;
    v.UID = QStringLiteral("ATU12345678");
    v.UIDV = QStringLiteral("ATU87654321");
    v.VPADR3 = 4;
    return v;
}

DhhSA01 insured(int vonr)
{
    DhhSA01 v;
    v.VSTRL = QStringLiteral("5");
    v.BLNDL = 3;
    v.VONR = vonr;
    v.ZUNVS = QStringLiteral("Özer");
    v.VONVS = QStringLiteral("Elif");
    v.VSNRV = QStringLiteral("1234190888");
    v.KAT = 1;
    v.VDAT = QDate(2024, 11, 2);
    v.VPNR = 123456;
    return v;
}

const DhhSA06 kAddress{QStringLiteral("A"), QStringLiteral("1010"), QStringLiteral("Hauptstraße 1"),
                       QStringLiteral("Wien"), QStringLiteral("Myopie")};

DhhSA30 position()
{
    DhhSA30 v;
    v.POSNR = QStringLiteral("KL01");
    v.ANZ = 1;
    v.BETR = 100;
    v.UST = 20;
    v.RSPH = QStringLiteral("-2,50");
    v.LSPH = QStringLiteral("-2,25");
    v.KREG = QStringLiteral("1");
    return v;
}

DhhSA07E card(const QDate& expiry)
{
    return {2,      QStringLiteral("ES01"), QStringLiteral("INSS"), QStringLiteral("8072400000"),
            expiry, QStringLiteral("EKVK")};
}

// A writer on a buffer, and the lines it holds.
struct Written {
    // Members are built in declaration order, so buffer and prompter exist before writer takes
    // them; the buffer is opened only once the writer is built.
    explicit Written(int version) : writer(buffer, kPath, version, prompter) { buffer.open(QIODevice::WriteOnly); }

    QStringList lines() const
    {
        // Splitting on CR LF leaves an empty last element after the final line ending, which is
        // then removed.
        QStringList l = fromCp1252(buffer.data()).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    qsizetype bytes() const { return buffer.data().size(); }

    QBuffer buffer;
    FakePrompter prompter;
    DhhWriter writer;
};

QString field(const DhhLayout& layout, const QString& line, const char* name)
{
    // Looks the field up by name in the layout table, so that a test does not hard-code columns.
    for (const DhhField& f : layout.fields)
        if (qstrcmp(f.name, name) == 0)
            return dhhFieldText(line, f);
    ADD_FAILURE() << "no field " << name << " in " << layout.checkName.toStdString();
    return {};
}

// Every kind of record of a claim once, SA07 and SA30 twice: each line is
// numbered on from SA00, carries SA00's prefix and is counted in SA99.
TEST(DhhWriter, NumbersCountsAndTrailer)
{
    Written w(16);
    w.writer.write(header(16));
    w.writer.write(insured(1));
    w.writer.write(DhhSA02{QStringLiteral("1234190888"), QStringLiteral("Özer"), QStringLiteral("Can")});
    w.writer.write(kAddress);
    w.writer.write(DhhSA07P{QStringLiteral("ESP"), QStringLiteral("ES1"), QStringLiteral("Cruz"),
                            QStringLiteral("Carla"), QStringLiteral("15.05.1990")});
    w.writer.write(card(QDate(2030, 6, 30)));
    w.writer.write(position());
    w.writer.write(position());
    w.writer.write(DhhSA32{120, 20, 12, 2, 120, 100, QDate(2024, 11, 9), false});
    w.writer.write(DhhSA39{QStringLiteral("Bitte um Rückruf")});
    w.writer.write(DhhSA34{120, 20, 12, 2, 120, 100, QStringLiteral("B-77")});
    w.writer.write(DhhSA36{1000, QDate(2024, 12, 5), 120, 20, 12, 2, 120, 100});
    // recordNumber is the number the next record takes: 12 records written, so 13.
    EXPECT_EQ(w.writer.recordNumber(), 13);
    w.writer.writeSA99();

    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 13);
    // 128 characters plus CR LF per line gives 130 bytes.
    EXPECT_EQ(w.bytes(), 13 * 130);  // Windows-1252: one byte per character, CR LF after each
    const QString prefix = lines[0].left(15);
    EXPECT_EQ(prefix, w.writer.prefix().text);
    const char* const kinds[] = {"00", "01", "02", "06", "07", "07", "30", "30", "32", "39", "34", "36", "99"};
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), kDhhRecordLength) << i;
        EXPECT_EQ(lines[i].left(15), prefix) << i;
        if (i > 0) {
            // Record numbers start at 1 with SA00, so line i carries i + 1, five digits from
            // column 16.
            EXPECT_EQ(lines[i].mid(15, 5), QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'))) << i;
            EXPECT_EQ(lines[i].mid(20, 2), QLatin1String(kinds[i])) << i;
        }
    }
    const std::map<const char*, int> counts{{"ANZ01", 1}, {"ANZ02", 1}, {"ANZ06", 1}, {"ANZ07", 2}, {"ANZ30", 2},
                                            {"ANZ32", 1}, {"ANZ34", 1}, {"ANZ36", 1}, {"ANZ39", 1}};
    for (const auto& [name, count] : counts)
        EXPECT_EQ(field(layoutSA99(16), lines.last(), name).toInt(), count) << name;
    EXPECT_TRUE(w.prompter.shown.isEmpty());
}

// The version decides each record's layout: version 2 writes SA06 with the
// old diagnosis field and SA99 without SA07, version 17 SA30 with KREG.
TEST(DhhWriter, TheVersionPicksTheLayouts)
{
    struct Case {
        int version;
        const char* diagnosisField;
        bool kreg;
    };
    // Versions 2 and 3 use the older diagnosis field, 5 and later DIAGN; only version 17 has KREG.
    const Case cases[] = {{2, "DIAG", false}, {3, "DIAG", false}, {5, "DIAGN", false}, {17, "DIAGN", true}};
    for (const Case& c : cases) {
        Written w(c.version);
        w.writer.write(header(c.version));
        w.writer.write(kAddress);
        w.writer.write(position());
        w.writer.writeSA99();
        const QStringList lines = w.lines();
        ASSERT_EQ(lines.size(), 4) << c.version;
        for (const QString& line : lines)
            EXPECT_EQ(line.size(), kDhhRecordLength) << c.version;
        EXPECT_EQ(field(layoutSA06(c.version), lines[1], c.diagnosisField).trimmed(), QStringLiteral("Myopie"))
            << c.version;
        if (c.kreg)
            EXPECT_EQ(field(layoutSA30(c.version), lines[2], "KREG"), QStringLiteral("1"));
        else
            EXPECT_EQ(lines[2].right(1), QStringLiteral(" ")) << c.version;
        EXPECT_EQ(field(layoutSA99(c.version), lines[3], "ANZ06").toInt(), 1) << c.version;
        EXPECT_EQ(field(layoutSA99(c.version), lines[3], "ANZ30").toInt(), 1) << c.version;
    }
}

TEST(DhhWriter, ABatchReachesTheFileOnlyWhenCommitted)
{
    Written w(16);
    w.writer.write(header(16));
    const qsizetype afterHeader = w.bytes();
    {
        DhhWriter::Batch batch(w.writer);
        w.writer.write(insured(1));
        w.writer.write(kAddress);
        // Inside the batch the records are numbered and counted but held back from the buffer.
        EXPECT_EQ(w.bytes(), afterHeader);
        EXPECT_EQ(w.writer.recordNumber(), 4);
        batch.commit();
    }
    EXPECT_EQ(w.lines().size(), 3);
    const qsizetype afterFirst = w.bytes();

    // Dropped explicitly, or left uncommitted: nothing reaches the file, and
    // numbers and counts are as before.
    for (bool explicitDrop : {true, false}) {
        {
            DhhWriter::Batch batch(w.writer);
            w.writer.write(insured(2));
            w.writer.write(kAddress);
            w.writer.write(position());
            // Counts rise while the batch is open and fall back when it ends uncommitted.
            EXPECT_EQ(w.writer.counts().ANZ01, 2);
            if (explicitDrop)
                batch.drop();
        }
        EXPECT_EQ(w.bytes(), afterFirst) << explicitDrop;
        EXPECT_EQ(w.writer.recordNumber(), 4) << explicitDrop;
        EXPECT_EQ(w.writer.counts().ANZ01, 1) << explicitDrop;
        EXPECT_EQ(w.writer.counts().ANZ06, 1) << explicitDrop;
        EXPECT_EQ(w.writer.counts().ANZ30, 0) << explicitDrop;
    }

    // The next claim takes the numbers the dropped one had.
    {
        DhhWriter::Batch batch(w.writer);
        w.writer.write(insured(2));
        batch.commit();
    }
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 4);
    // Record number "00004" and record kind "01": the number the dropped claim had.
    EXPECT_EQ(lines[3].mid(15, 7), QStringLiteral("0000401"));
    EXPECT_EQ(field(layoutSA01(), lines[3], "VONR").toInt(), 2);
}

// A value that does not fit throws; the record takes no number and no count,
// and the records before it in the batch stay.
TEST(DhhWriter, ARecordThatCannotBeMadeIsLeftOut)
{
    Written w(16);
    w.writer.write(header(16));
    DhhWriter::Batch batch(w.writer);
    w.writer.write(insured(1));
    // The expiry-less card throws before it gets a number or a count.
    EXPECT_THROW(w.writer.write(card(QDate())), DhhFieldError);
    EXPECT_EQ(w.writer.recordNumber(), 3);
    EXPECT_EQ(w.writer.counts().ANZ07, 0);
    w.writer.write(card(QDate(2030, 6, 30)));
    batch.commit();
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 3);
    // The valid card takes number 3, the one the failed card did not use, followed by "07" and
    // "E".
    EXPECT_EQ(lines[2].mid(15, 8), QStringLiteral("0000307E"));

    // Outside a batch nothing is written either; the trailer still counts the
    // one SA36 of the file.
    const qsizetype before = w.bytes();
    try {
        // 1e12 in hundredths has more digits than the KAL field holds.
        w.writer.write(DhhSA36{1000, QDate(2024, 12, 5), 1e12, 0, 0, 0, 1e12, 1e12});
        ADD_FAILURE() << "an amount of 1e12 fits no SA36 field";
    } catch (const DhhFieldError& e) {
        EXPECT_EQ(e.record(), QStringLiteral("SA36"));
        EXPECT_EQ(e.field(), QStringLiteral("KAL"));
    }
    EXPECT_EQ(w.bytes(), before);
    EXPECT_EQ(w.writer.recordNumber(), 4);
    EXPECT_EQ(w.writer.counts().ANZ36, 1);
}

// A record of the wrong length shows the warning and is refused like a value
// that does not fit: an ELDA code the funds do not know is left out of ELDA00.
TEST(DhhWriter, ARecordOfTheWrongLengthIsRefused)
{
    Written w(17);
    DhhELDA00 e;
    e.UVST = e.VSTR = e.VSTRA = QStringLiteral("5");
    e.OBUS = QStringLiteral("123456");
    // "XX" is no known code, so ELDA00 leaves it out and the line is 126 characters long.
    e.BEST = QStringLiteral("XX");
    e.EDAT = QDate(2024, 12, 5);
    e.EZEI = QTime(14, 30, 5);
    e.VERS = 17;
    try {
        w.writer.write(e);
        ADD_FAILURE() << "a record of 126 bytes was written";
    } catch (const DhhFieldError& error) {
        // The error names the record's check name and the required length.
        EXPECT_EQ(error.text(), QStringLiteral("Satzart 1.2/ELDA00: Satzlänge ungleich 128"));
    }
    // The wrong-length line reaches the buffer in no part.
    EXPECT_EQ(w.bytes(), 0);
    ASSERT_EQ(w.prompter.shown.size(), 1);
    EXPECT_EQ(w.prompter.shown[0].title, QStringLiteral("Achtung"));
    EXPECT_EQ(w.prompter.shown[0].text,
              QStringLiteral("Satzlänge der Satzart 1.2/ELDA00 ungleich 128! (Aktuelle Länge=126)"));
}

// The ELDA records are not numbered; ELDA99 counts the lines of the file.
TEST(DhhWriter, EldaEnvelope)
{
    for (int version : {2, 17}) {
        Written w(version);
        DhhELDA00 e;
        e.UVST = e.VSTR = e.VSTRA = QStringLiteral("5");
        e.OBUS = QStringLiteral("123456");
        e.PROJ = e.BEST = QStringLiteral("HH");
        e.EDAT = QDate(2024, 12, 5);
        e.EZEI = QTime(14, 30, 5);
        e.VERS = version;
        // The ELDA00 record takes no record number.
        w.writer.write(e);
        w.writer.write(header(version));
        w.writer.write(DhhSA36{1000, QDate(2024, 12, 5), 0, 0, 0, 0, 0, 0});
        w.writer.writeSA99();
        w.writer.writeELDA99({QStringLiteral("5"), QStringLiteral("123456"), QStringLiteral("5"), 0});
        const QStringList lines = w.lines();
        ASSERT_EQ(lines.size(), 5) << version;
        // SA36 follows SA00 as number 2 and SA99 follows as 3; the ELDA records in between and
        // around are not numbered.
        EXPECT_EQ(lines[2].mid(15, 5), QStringLiteral("00002")) << version;
        EXPECT_EQ(lines[3].mid(15, 5), QStringLiteral("00003")) << version;
        // SANZ 0 was passed, but the writer writes the five lines of the file, ELDA00 and ELDA99
        // included.
        EXPECT_EQ(field(layoutELDA99(version), lines[4], "SANZ").toInt(), 5) << version;
        EXPECT_EQ(w.writer.recordNumber(), 4) << version;
    }
}

// Until SA00 is written the records carry a blank prefix.
TEST(DhhWriter, BlankPrefixWithoutHeader)
{
    Written w(16);
    w.writer.write(kAddress);
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 1);
    // No SA00 yet, so the 15 prefix columns are blank while numbering still starts at "00001".
    EXPECT_EQ(lines[0].left(22), QString(15, QLatin1Char(' ')) + QStringLiteral("0000106"));
}

TEST(DhhWriter, AFileThatCannotBeWrittenIsAnError)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    FakePrompter prompter;
    // The device is open read-only, so the first write fails.
    DhhWriter writer(buffer, kPath, 16, prompter);
    try {
        writer.write(header(16));
        ADD_FAILURE() << "written to a read-only device";
    } catch (const DhhFieldError&) {
        ADD_FAILURE() << "a write failure is no field error";
    } catch (const OpxError& e) {
        // The message names the file path passed to the writer.
        EXPECT_EQ(e.text(), QStringLiteral("Fehler beim Schreiben der Datei ") + kPath);
    }
}

}  // namespace
