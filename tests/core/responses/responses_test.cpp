/*
 * Tests the readers of response files. The per-record functions take fields out of fixed columns,
 * and fncHRRead reads a whole file or device into a report: a bold header, then the patients whose
 * last SA31 code is not zero. Helpers place texts at 1-based columns of a 128-character record,
 * put the DHH prefix and type in front, join the lines with a chosen line end and encode them with
 * toCp1252. readBytes hands those bytes to fncHRRead through a QBuffer. TestContext supplies the
 * context and a fake prompter whose shown messages are checked, and ScriptedDevice delivers bytes
 * in chosen pieces or fails.
 */
#include "core/responses/responses.h"
#include "core/common/codepage.h"

#include "testcontext.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
#include <memory>

using namespace opx;
using opx::test::TestContext;

namespace opx {
// Lets googletest print a ReportPiece as its bold flag and quoted text when a comparison of piece
// lists fails.
void PrintTo(const ReportPiece& p, std::ostream* os)
{
    *os << (p.bold ? "bold " : "") << '"' << p.text.toStdString() << '"';
}
}  // namespace opx

namespace {

struct Field {
    int column;  // counted from 1
    QString text;
};

// A 128-character record, blank but for the texts placed at their columns.
QString record(std::initializer_list<Field> fields)
{
    // Starts all blanks, so any column no field covers reads as blank. The record stays 128
    // characters long as long as the texts fit.
    QString line(128, QLatin1Char(' '));
    for (const Field& f : fields)
        line.replace(f.column - 1, f.text.size(), f.text);
    return line;
}

// A DHH record of the given type behind the prefix of year 24, period 06.
QString dhh(const QString& type, std::initializer_list<Field> fields = {})
{
    QString line = record(fields);
    // The first 22 characters are the 15-character prefix, the 5-character "00001" and the
    // 2-character type. The type therefore sits in columns 21 to 22, and fields from column 23 on
    // stay where they were placed.
    line.replace(0, 22, QStringLiteral("111123456012406") + QStringLiteral("00001") + type);
    return line;
}

QString elda00(const QString& date, const QString& sender)
{
    return record({{1, "00"}, {31, date}, {45, sender}});
}
QString elda99()
{
    return record({{1, "99"}, {3, "000012"}});
}
QString sa00()
{
    return dhh("00");
}
QString sa01(const QString& last, const QString& first, const QString& number)
{
    return dhh("01", {{33, last}, {63, first}, {78, number}});
}
QString sa02(const QString& last, const QString& first, const QString& number)
{
    return dhh("02", {{23, number}, {33, last}, {63, first}});
}
QString sa11(const QString& code)
{
    return dhh("11", {{56, code}});
}
QString sa31(const QString& quantity, const QString& code, const QString& text)
{
    return dhh("31", {{41, quantity}, {59, code}, {62, text}});
}
QString sa39(const QString& text)
{
    return dhh("39", {{23, text}});
}

QByteArray fileOf(const QStringList& lines, const char* eol = "\r\n")
{
    // Every line gets the line end, the last one included. toCp1252 makes single-byte
    // Windows-1252, so a letter such as 'ü' takes one byte.
    const QString end = QString::fromLatin1(eol);
    return toCp1252(lines.join(end) + end);
}

HRReadResult readBytes(TestContext& t, const QByteArray& bytes, const QString& path = QStringLiteral("HR1.dat"))
{
    // The buffer is passed unopened, so these calls rely on fncHRRead opening the device it is
    // given.
    QBuffer buffer;
    buffer.setData(bytes);
    return fncHRRead(t.ctx, buffer, path);
}

const QString kSender = QStringLiteral("ÖGK Landesstelle Wien");

QString headerText(const QString& path = QStringLiteral("HR1.dat"))
{
    // The sender is padded to 45 characters because the ELDA00 reader keeps that field untrimmed.
    // Year, period and date match what withHeader puts in front of every body.
    return "Rückmeldung zur KL-Abrechnung - " + kSender.leftJustified(45) +
           "\n"
           "Bezug zur Abrechnung :  Jahr: 24,  Zeitraum: 06\n"
           "\n"
           "Datum der Rückmeldung: 20240715\n"
           "Rückmeldedatei       : " +
           path +
           "\n"
           "Es werden nur Patienten mit Ablehnungsgrund(SA39) ungleich <000> gelistet.\n"
           "Abgeschnittene Zeilen entstehen durch das eingeschränkte Übertragungsformat.\n"
           "Bitte um gelegentliche Kontrolle der originalen Rückmeldedatei auf ungelistete Einträge.\n"
           "\n";
}

QStringList withHeader(const QStringList& body)
{
    return QStringList{elda00("20240715", kSender), sa00()} + body;
}

// 66 dashes open each listed patient in the report.
const QString kRule = QString(66, QLatin1Char('-'));

TEST(ResponseReaders, ValuesByColumn)
{
    const QString e = elda00("20240715", " Kasse ");
    EXPECT_EQ(fncHRReadELDA00(e).date, "20240715");
    // The sender is 45 characters from column 45, and " Kasse " comes back padded to 45. The other
    // readers below drop trailing blanks, e.g. "Huber" comes back without the rest of its name
    // field.
    EXPECT_EQ(fncHRReadELDA00(e).sender, QString(" Kasse ").leftJustified(45));  // untrimmed

    EXPECT_EQ(fncHRReadSA00(sa00()).year, "24");
    EXPECT_EQ(fncHRReadSA00(sa00()).period, "06");

    const HRPerson p = fncHRReadSA01(sa01("Müller-Lüdenscheidt", "Anna Maria", "1234010180"));
    EXPECT_EQ(p.lastName, "Müller-Lüdenscheidt");
    EXPECT_EQ(p.firstName, "Anna Maria");
    EXPECT_EQ(p.number, "1234010180");
    const HRPerson q = fncHRReadSA02(sa02("Huber", "Max", "4321020290"));
    EXPECT_EQ(q.lastName, "Huber");
    EXPECT_EQ(q.firstName, "Max");
    EXPECT_EQ(q.number, "4321020290");

    EXPECT_EQ(fncHRReadSA11(sa11("123")), "123");
    const HRSA31 r = fncHRReadSA31(sa31("0002", "045", "KL weich"));
    EXPECT_EQ(r.quantity, "0002");
    EXPECT_EQ(r.code, "045");
    EXPECT_EQ(r.positionText, "KL weich");
    EXPECT_EQ(fncHRReadSA39(sa39("Bewilligung fehlt")), "Bewilligung fehlt");

    // Fields that reach beyond their columns are cut; neighbours stay apart.
    const QString full = dhh("31", {{41, "12345"}, {59, "9876"}, {62, QString(20, 'x')}});
    // Quantity is 4 characters from column 41, so "12345" gives "1234". The code is 3 characters
    // from column 59. The 6 of "9876" at column 62 is overwritten by the text placed after it,
    // which is read as 15 characters.
    EXPECT_EQ(fncHRReadSA31(full).quantity, "1234");
    EXPECT_EQ(fncHRReadSA31(full).code, "987");
    EXPECT_EQ(fncHRReadSA31(full).positionText, QString(15, 'x'));
    // SA39 text is 60 characters from column 23, so 70 'y' give 60.
    EXPECT_EQ(fncHRReadSA39(dhh("39", {{23, QString(70, 'y')}})), QString(60, 'y'));
}

TEST(ResponseReaders, ShortLinesGiveWhatIsThere)
{
    const QString p = sa01("Huber", "Maximilian", "1234010180");
    const struct {
        int length;
        const char* first;
        const char* number;
    } cases[] = {
        {0, "", ""}, {22, "", ""}, {64, "Ma", ""}, {80, "Maximilian", "123"}, {87, "Maximilian", "1234010180"}};
    for (const auto& c : cases) {
        const HRPerson r = fncHRReadSA01(p.left(c.length));
        EXPECT_EQ(r.firstName, c.first) << c.length;
        EXPECT_EQ(r.number, c.number) << c.length;
    }
    // Cut at 50, the sender field holds columns 45 to 50: "Kasse " with its blank kept.
    const HRElda00 e = fncHRReadELDA00(elda00("20240715", "Kasse").left(50));
    EXPECT_EQ(e.date, "20240715");
    EXPECT_EQ(e.sender, "Kasse ");
    EXPECT_EQ(fncHRReadSA31(sa31("2", "123", "Pos").left(60)).code, "12");
    EXPECT_EQ(fncHRReadSA39(QString()), "");
}

TEST(ResponseReport, HeaderInBoldAndRejectedPatients)
{
    TestContext t;
    // Records 06, 33, 34, 36 and 99 add no text. The second patient's only SA31 code is 000, so
    // that patient is not listed, while the SA11 code 000 still shows for the first.
    const QStringList lines = withHeader({
        sa01("Müller", "Anna", "1234010180"),
        sa02("Müller", "Lena", "4321020290"),
        dhh("06"),
        sa11("000"),
        sa31("0002", "123", "Kontaktlinse"),
        dhh("33"),
        sa39("Verordnung fehlt"),
        dhh("34"),
        sa01("Gruber", "Karl", "5555010170"),
        dhh("06"),
        sa31("0001", "000", "Pflegemittel"),
        dhh("34"),
        dhh("36"),
        dhh("99"),
        elda99(),
    });
    const HRReadResult r = readBytes(t, fileOf(lines));
    EXPECT_EQ(r.status, HRReadStatus::Read);
    const QString head = headerText();
    // The bold piece ends at the newline after the period line. indexOf finds the first of the two
    // newlines before "Datum", and +1 keeps that newline bold, which leaves the blank line to the
    // plain part.
    const qsizetype boldEnd = head.indexOf("\n\nDatum") + 1;
    // The rest of the header, the rule and the listed patient come as one plain piece, and
    // quantity "0002" prints as 2.
    const QList<ReportPiece> expected = {
        {head.left(boldEnd), true},
        {head.mid(boldEnd) + kRule +
             "\n"
             "Patient     : Müller Anna, 1234010180\n"
             "Versicherter: Müller Lena, 4321020290\n"
             "Ablehnung11 : 000\n"
             "Anz. x Pos. : 2 x Kontaktlinse\n"
             "Ablehnung31 : 123\n"
             "Text39      : Verordnung fehlt\n"
             "\n",
         false},
    };
    EXPECT_EQ(r.report.pieces, expected);
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(ResponseReport, WhichPatientsAreListed)
{
    const QString anna = kRule + "\nPatient     : Huber Anna, 1234010180\n";
    // A patient is listed when the last SA31 code read for them is not zero. An unknown or missing
    // record type restarts the printed text with a "Satzart nicht gefunden" line but keeps that
    // rule. The patient is printed once the next SA01, ELDA99 or the end of the file closes them.
    const struct {
        const char* name;
        QStringList body;
        // Expected text after the header. In the short-lines case "0012" prints as 12, and cut
        // records keep only the columns present ("Ann", "Lin", "Te").
        QString listed;
    } cases[] = {
        {"every position accepted",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "000", "A"), sa01("Gruber", "Karl", "5555010170"),
          sa31("2", "000", "B"), dhh("99"), elda99()},
         ""},
        {"first position rejected, last accepted",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), sa31("1", "000", "B"),
          sa01("Gruber", "Karl", "5555010170"), dhh("99"), elda99()},
         ""},
        {"first position accepted, last rejected",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "000", "A"), sa31("3", "045", "B"),
          sa01("Gruber", "Karl", "5555010170"), dhh("99"), elda99()},
         anna + "Anz. x Pos. : 1 x A\nAblehnung31 : 000\nAnz. x Pos. : 3 x B\nAblehnung31 : 045\n\n"},
        {"rejection code of SA11 alone does not list",
         {sa01("Huber", "Anna", "1234010180"), sa11("123"), sa31("1", "000", "A"), dhh("99"), elda99()},
         ""},
        {"code that is not a number counts as 0",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "1A2", "A"), dhh("99"), elda99()},
         ""},
        {"unknown type replaces the block",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), dhh("45"), sa39("danach"),
          sa01("Gruber", "Karl", "5555010170"), sa31("1", "000", "B"), elda99()},
         "Satzart nicht gefunden: 45\nText39      : danach\n\n"},
        {"unknown type in an accepted block is not listed",
         {sa01("Huber", "Anna", "1234010180"), dhh("45"), sa31("1", "000", "A"), elda99()},
         ""},
        {"last patient before ELDA99",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), dhh("34"), dhh("36"), dhh("99"), elda99()},
         anna + "Anz. x Pos. : 1 x A\nAblehnung31 : 123\n\n"},
        {"last patient at the end of a file without ELDA99",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), dhh("99")},
         anna + "Anz. x Pos. : 1 x A\nAblehnung31 : 123\n\n"},
        {"records after ELDA99 start afresh",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), elda99(), sa39("lose")},
         anna + "Anz. x Pos. : 1 x A\nAblehnung31 : 123\n\n"},
        {"short lines",
         {sa01("Huber", "Anna", "1234010180").left(65), sa31("0012", "123", "Linse").left(64), sa39("Text").left(24)},
         kRule + "\nPatient     : Huber Ann, \nAnz. x Pos. : 12 x Lin\nAblehnung31 : 123\nText39      : Te\n\n"},
        {"line too short for a type",
         {sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), "1"},
         "Satzart nicht gefunden: \n\n"},
    };
    // Each case gets a fresh context.
    for (const auto& c : cases) {
        TestContext t;
        const HRReadResult r = readBytes(t, fileOf(withHeader(c.body)));
        EXPECT_EQ(r.status, HRReadStatus::Read) << c.name;
        EXPECT_EQ(r.report.plainText(), headerText() + c.listed) << c.name;
    }
}

// Hands out its chunks one read at a time, then ends or fails.
class ScriptedDevice final : public QIODevice {
public:
    // opens decides whether open can succeed at all. fail decides whether, once the chunks are
    // used up, a read reports an error or a plain end.
    ScriptedDevice(QList<QByteArray> chunks, bool fail, bool opens = true)
        : m_chunks(std::move(chunks)), m_fail(fail), m_opens(opens)
    {
    }
    // Sequential, so the reader can neither seek nor learn the size in advance.
    bool isSequential() const override { return true; }
    // Unbuffered keeps QIODevice from reading ahead, so every read reaches readData and sees the
    // chunk boundaries as scripted.
    bool open(OpenMode mode) override { return m_opens && QIODevice::open(mode | QIODevice::Unbuffered); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_chunks.isEmpty()) {
            if (m_fail)
                setErrorString(QStringLiteral("Lesefehler"));
            return m_fail ? -1 : 0;
        }
        QByteArray& next = m_chunks.first();
        // A read never crosses into the next chunk, so each chunk arrives in reads of its own even
        // when more space is offered.
        const qint64 n = std::min<qint64>(maxSize, next.size());
        std::memcpy(data, next.constData(), static_cast<size_t>(n));
        next.remove(0, n);
        if (next.isEmpty())
            m_chunks.removeFirst();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QList<QByteArray> m_chunks;
    bool m_fail;
    bool m_opens;
};

TEST(ResponseReport, LineEndsAndOddBytes)
{
    const QStringList lines = withHeader({sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A"), elda99()});
    TestContext t;
    // The report from the plain CR LF file is the yardstick every variant below must match.
    const QString expected = readBytes(t, fileOf(lines)).report.plainText();
    ASSERT_TRUE(expected.contains("Ablehnung31 : 123\n"));

    QByteArray mixed = fileOf(lines);
    mixed.replace(mixed.indexOf("\r\n"), 2, "\n\r\n\r");  // LF, then CR LF, then a lone CR with empty lines
    QList<QByteArray> bytewise;
    for (const char c : fileOf(lines))
        bytewise.append(QByteArray(1, c));  // CR and LF arrive in separate reads
    // Drops the final CR LF, so the last record ends at the end of the data.
    const QByteArray noFinalEnd = fileOf(lines).chopped(2);
    // An editor's UTF-8 byte-order mark before the envelope is no part of it.
    const QByteArray mark("\xEF\xBB\xBF");
    // Lone CR, lone LF, mixed ends with extra empty lines, a missing final end and a leading
    // byte-order mark must all give the same report.
    for (const QByteArray& bytes :
         {fileOf(lines, "\r"), fileOf(lines, "\n"), mixed, noFinalEnd, mark + fileOf(lines)}) {
        EXPECT_EQ(readBytes(t, bytes).report.plainText(), expected) << bytes.left(200).toStdString();
    }
    // One byte per read, so a CR LF split over two reads must still count as one line end.
    ScriptedDevice slow(bytewise, false);
    EXPECT_EQ(fncHRRead(t.ctx, slow, "HR1.dat").report.plainText(), expected);
    // The mark itself arrives split over two reads as well.
    ScriptedDevice markInPieces(QList<QByteArray>{mark.left(1), mark.mid(1)} + bytewise, false);
    EXPECT_EQ(fncHRRead(t.ctx, markInPieces, "HR1.dat").report.plainText(), expected);

    QByteArray binary = fileOf(lines);
    // Four odd bytes, a NUL among them, go before the patient's name. At the end come 200000 NULs,
    // three CRs and three more high bytes. The read must still succeed with the header intact and
    // no message.
    binary.insert(binary.indexOf("Huber"), QByteArray("\0\x81\xff\x1a", 4));
    binary.append(QByteArray(200000, '\0'));
    binary.append(QByteArray(3, '\r'));
    binary.append(QByteArray("\x8d\x90\x9d", 3));
    const HRReadResult odd = readBytes(t, binary);
    EXPECT_EQ(odd.status, HRReadStatus::Read);
    EXPECT_TRUE(odd.report.plainText().startsWith(headerText()));
    EXPECT_TRUE(t.prompter.shown.isEmpty());
    // Nothing at all is no response.
    const HRReadResult none = readBytes(t, QByteArray());
    EXPECT_EQ(none.status, HRReadStatus::Refused);
    EXPECT_EQ(none.report.pieces.size(), 0);
    EXPECT_EQ(t.prompter.texts(),
              QStringList{"Die Datei 'HR1.dat' ist keine Rückmeldedatei: Sie enthält keinen Satz, den das "
                          "Programm kennt."});
}

TEST(ResponseReport, FileFromDiskAndMissingFile)
{
    TestContext t;
    const QString path = t.file("HR123456.dat");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fileOf(withHeader({sa01("Öztürk", "Jürgen", "1234010180"), sa31("1", "123", "A")})));
    f.close();
    // The path overload opens the file itself. The given path shows up in the header, and umlauts
    // written in Windows-1252 read back as the same letters.
    const HRReadResult r = fncHRRead(t.ctx, path);
    EXPECT_EQ(r.status, HRReadStatus::Read);
    EXPECT_TRUE(r.report.plainText().startsWith(headerText(path)));
    EXPECT_TRUE(r.report.plainText().contains("Patient     : Öztürk Jürgen, 1234010180\n"));

    const QString folder = t.dir.path();
    // A missing file and a folder each give one warning titled "Hinweis" and an empty report.
    // Neither writes an error log, unlike the device failures in the next test.
    const struct {
        QString path;
        HRReadStatus status;
        QString text;
    } cases[] = {
        {t.file("HR999.dat"), HRReadStatus::NotFound, "Datei " + t.file("HR999.dat") + " nicht gefunden!"},
        {folder, HRReadStatus::Refused,
         "Die Datei '" + folder + "' ist keine gewöhnliche Datei, sondern ein Ordner, und kann nicht gelesen werden."},
    };
    for (const auto& c : cases) {
        TestContext u;
        const HRReadResult m = fncHRRead(u.ctx, c.path);
        EXPECT_EQ(m.status, c.status);
        EXPECT_TRUE(m.report.isEmpty());
        ASSERT_EQ(u.prompter.shown.size(), 1);
        EXPECT_EQ(u.prompter.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(u.prompter.shown[0].title, "Hinweis");
        EXPECT_EQ(u.prompter.shown[0].text, c.text);
        EXPECT_FALSE(QFile::exists(u.ctx.errorLogPath()));
    }
}

TEST(ResponseReport, FailingDeviceIsLoggedAndKeepsWhatWasRead)
{
    const QByteArray before = fileOf(withHeader({sa01("Huber", "Anna", "1234010180"), sa31("1", "123", "A")}));
    // The first device fails after the header with a patient still pending, and the header already
    // produced stays. A device that will not open, or a buffer open only for writing, gives no
    // report at all.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QIODevice>()> device;
        QString report;
    } cases[] = {
        {"fails after the header", [&] { return std::make_unique<ScriptedDevice>(QList{before}, true); }, headerText()},
        {"cannot be opened", [&] { return std::make_unique<ScriptedDevice>(QList{before}, false, false); }, ""},
        {"open for writing only",
         [] {
             auto b = std::make_unique<QBuffer>();
             b->open(QIODevice::WriteOnly);
             return b;
         },
         ""},
    };
    for (const auto& c : cases) {
        TestContext t;
        const std::unique_ptr<QIODevice> device = c.device();
        const HRReadResult r = fncHRRead(t.ctx, *device, "HR1.dat");
        EXPECT_EQ(r.status, HRReadStatus::Failed) << c.name;
        EXPECT_EQ(r.report.plainText(), c.report) << c.name;  // the pending patient is not shown
        ASSERT_EQ(t.prompter.shown.size(), 1) << c.name;
        // Each failure shows one message and writes an error-log entry, both naming the module and
        // the function.
        EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModHR/fncHRRead,75/")) << c.name;
        QFile log(t.ctx.errorLogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(log.readAll().contains("/Modul=ModHR/fncHRRead/")) << c.name;
    }
}

TEST(ResponseReport, ReportGrowsWhileTheFileIsRead)
{
    QStringList body;
    // 2000 patients whose single code alternates, 123 for even i, so exactly 1000 are listed.
    for (int i = 0; i < 2000; ++i)
        body << sa01("Huber", "Anna", QString::number(1000000000 + i)) << sa31("1", i % 2 ? "000" : "123", "A");
    QBuffer buffer;
    buffer.setData(fileOf(withHeader(body) + QStringList{elda99()}));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TestContext t;
    QString streamed;
    QList<qint64> readTo;  // how far the file was read when each piece came
    // The callback gets each text piece with its bold flag as it is produced, and buffer.pos()
    // records how far the read had got.
    const HRReadStatus status = fncHRRead(t.ctx, buffer, "HR1.dat", [&](const QString& text, bool) {
        streamed += text;
        readTo << buffer.pos();
    });
    EXPECT_EQ(status, HRReadStatus::Read);
    // Streaming changes nothing: the joined pieces equal the report built in one go from the same
    // bytes.
    EXPECT_EQ(streamed, readBytes(t, buffer.data()).report.plainText());
    EXPECT_EQ(streamed.count("Patient     : "), 1000);
    ASSERT_FALSE(readTo.isEmpty());
    // The first piece came before the whole buffer was read, so pieces are handed out during the
    // read, not only at its end.
    EXPECT_LT(readTo.first(), buffer.size());
}

// A patient of very many records goes on outside memory and comes back whole.
TEST(ResponseReport, PatientOfManyRecords)
{
    QStringList texts;
    QString listed = kRule + "\nPatient     : Huber Anna, 1234010180\n";
    for (int i = 0; i < 6000; ++i) {
        // Each text is padded to 60 with 'ä', which fills the SA39 field with a letter outside
        // ASCII.
        texts << sa39(QStringLiteral("Zeile %1 ").arg(i).leftJustified(60, u'ä'));
        listed += "Text39      : " + QStringLiteral("Zeile %1 ").arg(i).leftJustified(60, u'ä') + "\n";
    }
    const QString patient = sa01("Huber", "Anna", "1234010180");
    const QString next = sa01("Berger", "Max", "4321020290");
    // In the third case the unknown record replaces the first patient's whole text, the 6000 lines
    // included. Only what follows it is printed when the next SA01 closes the patient.
    const struct {
        const char* name;
        QStringList body;
        QString report;
    } cases[] = {
        {"rejected", QStringList{patient} + texts + QStringList{sa31("1", "123", "A")},
         listed + "Anz. x Pos. : 1 x A\nAblehnung31 : 123\n\n"},
        {"accepted", QStringList{patient} + texts + QStringList{sa31("1", "000", "A")}, ""},
        {"unknown record after it",
         QStringList{patient, sa31("1", "123", "A")} + texts + QStringList{dhh("45"), sa31("1", "123", "B"), next},
         "Satzart nicht gefunden: 45\nAnz. x Pos. : 1 x B\nAblehnung31 : 123\n\n"},
    };
    for (const auto& c : cases) {
        TestContext t;
        const HRReadResult r = readBytes(t, fileOf(withHeader(c.body)));
        EXPECT_EQ(r.status, HRReadStatus::Read) << c.name;
        // EXPECT_TRUE on the comparison keeps a failure from printing both very long texts.
        EXPECT_TRUE(r.report.plainText() == headerText() + c.report) << c.name;
        EXPECT_TRUE(t.prompter.shown.isEmpty()) << c.name;
    }
}

}  // namespace
