/*
 * Checks the sync XML reader piece by piece, without a database. SyncXmlDoc::load turns raw bytes
 * into either a document or an error text, and xSelNode, fncXMLXPath and xNodeExists read from
 * that document. The xc03, xc04, xc05 and xVisus conversions turn point decimals into comma texts
 * and log bad input through the ErrorLog of a TestContext. A logged error shows as one prompter
 * message plus an error-log file. The xSync builders assemble converted values into one text per
 * eye, and the last tests turn SV digits into a dotted date and that date into a QDate against a
 * fixed today.
 */
#include "core/practice_sync/xmlread.h"

#include "core/common/codepage.h"
#include "core/common/error.h"

#include "testcontext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QUrl>

using namespace opx;
using opx::test::TestContext;

namespace {

// On a load failure this records a non-fatal failure with the error text and returns an empty
// document, so the remaining expectations still run and fail by value.
SyncXmlDoc loaded(const QByteArray& bytes)
{
    QString error;
    std::optional<SyncXmlDoc> doc = SyncXmlDoc::load(bytes, &error);
    if (!doc) {
        ADD_FAILURE() << "not loaded: " << error.toStdString();
        return SyncXmlDoc();
    }
    return std::move(*doc);
}

QByteArray patient(const QByteArray& lastName)
{
    // PatientID is fixed at 17, and lastName is pasted in as raw markup, so callers can pass
    // entities, CDATA or child elements.
    return "<Sync><PatientData><PatientID>17</PatientID><LastName>" + lastName + "</LastName></PatientData></Sync>";
}

// ---------------------------------------------------------------- conversions

struct ConvCase {
    const char* what;
    // All four conversions share this signature through the adapters below; the axis and visus
    // adapters take no log and ignore it.
    QString (*convert)(ErrorLog&, const QString&);
    QString input;
    QString expected;
    // True when the input must create the error-log file and show exactly one message naming the
    // module.
    bool logged;
};

QString signedConv(ErrorLog& log, const QString& s)
{
    return xc03(log, QStringLiteral("modSync/xc03"), s);
}
QString additionConv(ErrorLog& log, const QString& s)
{
    return xc04(log, QStringLiteral("modSync/xc04"), s);
}
QString axisConv(ErrorLog&, const QString& s)
{
    return xc05(s);
}
QString visusConv(ErrorLog&, const QString& s)
{
    return xVisus(s);
}

class ConversionTest : public ::testing::TestWithParam<ConvCase> {};

// The test program runs with a German default locale: the decimal comma and
// point below do not come from it.
TEST_P(ConversionTest, ReadsPointWritesComma)
{
    const ConvCase& c = GetParam();
    TestContext t;
    EXPECT_EQ(c.convert(t.ctx.errlog(), c.input), c.expected) << c.what;
    EXPECT_EQ(QFile::exists(t.ctx.errorLogPath()), c.logged) << c.what;
    if (c.logged) {
        ASSERT_EQ(t.prompter.shown.size(), 1) << c.what;
        // The module named in the message is the string passed to xc03 or xc04 by the adapter.
        EXPECT_TRUE(t.prompter.shown[0].text.contains(QStringLiteral("Modul: modSync/xc0"))) << c.what;
    }
}

// Signed texts always carry a sign and two decimals: -0.001 rounds to +0,00 and 7.8 gives +7,80.
// Only a point counts as the decimal mark, so 1,25 is refused and logged, as are letters and an
// exponent. Additions print no plus sign, and blank or starred input gives 0. Axes drop the
// fraction and are padded to three digits; letters give 000, and long digit strings pass
// unchanged. Visus is trimmed and keeps its point, and the apostrophe becomes U+00B4.
INSTANTIATE_TEST_SUITE_P(
    XmlRead, ConversionTest,
    ::testing::Values(ConvCase{"signed blank", signedConv, "", "0", false},
                      ConvCase{"signed positive", signedConv, "1.25", "+1,25", false},
                      ConvCase{"signed negative", signedConv, "-0.5", "-0,50", false},
                      ConvCase{"signed zero", signedConv, "0", "+0,00", false},
                      ConvCase{"signed rounds to zero", signedConv, "-0.001", "+0,00", false},
                      ConvCase{"signed radius", signedConv, "7.8", "+7,80", false},
                      ConvCase{"signed with blanks", signedConv, " 2 ", "+2,00", false},
                      ConvCase{"signed comma is no number", signedConv, "1,25", "", true},
                      ConvCase{"signed letters", signedConv, "abc", "", true},
                      ConvCase{"signed exponent", signedConv, "1e3", "", true},
                      ConvCase{"addition blank", additionConv, "", "0", false},
                      ConvCase{"addition stars", additionConv, "**.**", "0", false},
                      ConvCase{"addition whole", additionConv, "2", "2,00", false},
                      ConvCase{"addition fraction", additionConv, "1.75", "1,75", false},
                      ConvCase{"addition negative keeps its minus", additionConv, "-1", "-1,00", false},
                      ConvCase{"addition letters", additionConv, "x", "", true},
                      ConvCase{"axis blank", axisConv, "", "0", false},
                      ConvCase{"axis one digit", axisConv, "5", "005", false},
                      ConvCase{"axis fraction cut", axisConv, "90.5", "090", false},
                      ConvCase{"axis three digits", axisConv, "180", "180", false},
                      ConvCase{"axis no digits", axisConv, "abc", "000", false},
                      ConvCase{"axis long", axisConv, "123456789012345678901234567890",
                               "123456789012345678901234567890", false},
                      ConvCase{"visus trimmed, apostrophe replaced", visusConv, " 0.8'p ", "0.8\u00b4p", false}));

// ---------------------------------------------------------------- value texts

const QByteArray kEyes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Sync>
  <Glasses>
    <R><Sphere>-1.25</Sphere><Axis>5</Axis><Addition>**.**</Addition></R>
  </Glasses>
  <ObjectiveRefraction>
    <R><Sphere>0.5</Sphere><Cylinder>-0.75</Cylinder><Axis>175</Axis><Addition>2</Addition>
       <VisFar>1.0</VisFar><VisNear>0,8'</VisNear></R>
    <L><Sphere>x</Sphere></L>
    <VisBinFar>1.2</VisBinFar><VisBinNear>1.0</VisBinNear>
  </ObjectiveRefraction>
  <SubjectiveRefraction/>
  <Keratometry>
    <L><R1><Radius>7.8</Radius><Power>43.25</Power><Axis>10</Axis></R1>
       <Average><Radius>7.75</Radius></Average><Cylinder><Power>-1</Power><Axis>90</Axis></Cylinder></L>
  </Keratometry>
  <Eccentricity>
    <R><Horizontal>0.5</Horizontal><Vertical>-0.25</Vertical><Axis>45</Axis></R>
    <L><Horizontal>0.7</Horizontal></L>
  </Eccentricity>
  <Eccentricity><R><Horizontal>9</Horizontal></R></Eccentricity>
</Sync>)";

TEST(XmlRead, BuildsTheValueTextsOfBothEyes)
{
    TestContext t;
    const SyncXmlDoc doc = loaded(kEyes);
    ErrorLog& log = t.ctx.errlog();

    // Glasses carry only R: Axis 5 pads to 005 and the starred Addition gives 0. The absent L
    // gives an empty text, not empty fields.
    const EyeTexts glasses = xSyncGlasses(log, doc);
    EXPECT_EQ(glasses.right, "Sph:-1,25|Zyl:|Axe:005|Add: 0");
    EXPECT_EQ(glasses.left, "");

    // VisNear 0,8' keeps its comma because visus texts are not converted as numbers; only the
    // apostrophe changes.
    const EyeTexts obj = xSyncObjRefraction(log, doc);
    EXPECT_EQ(obj.right, "Sph:+0,50|Zyl:-0,75|Axe:175|Add:2,00|VisF:1.0|VisN:0,8\u00b4|VisBF:1.2|VisBN:1.0");
    // The bad sphere is left out and logged; the binocular values are in both eyes.
    EXPECT_EQ(obj.left, "Sph:|Zyl:|Axe:|Add:|VisF:|VisN:|VisBF:1.2|VisBN:1.0");
    // The one message comes from the bad L sphere. The later builders must log nothing, which the
    // final count of 1 checks.
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains(QStringLiteral("modSync/xc03,13/")));

    // An empty SubjectiveRefraction element yields empty texts for both eyes.
    const EyeTexts subj = xSyncSubjRefraction(log, doc);
    EXPECT_EQ(subj.right, "");
    EXPECT_EQ(subj.left, "");

    // Only L has keratometry. Radius and power use the signed form and Axis 10 pads to 010, while
    // fields without an element stay blank between the bars.
    const EyeTexts kerato = xSyncKeratometry(log, doc);
    EXPECT_EQ(kerato.right, "");
    EXPECT_EQ(kerato.left, "R1:+7,80|R1Dpt:+43,25|R1Axe:010|R2:|R2Dpt:|R2Axe:|AvgR:+7,75|AvgDpt:|Cyl:-1,00|Axe:090");

    // The first of two blocks gives the values.
    const EyeTexts ecc = xSyncEccentricity(log, doc);
    // Horizontal 9 from the second Eccentricity block must not appear.
    EXPECT_EQ(ecc.right, "Sup:|Nas:|Temp:|Inf:|ExH:+0,50|ExV:-0,25|ExG:|Axe:045");
    EXPECT_EQ(ecc.left, "Sup:|Nas:|Temp:|Inf:|ExH:+0,70|ExV:|ExG:|Axe:");
    EXPECT_EQ(t.prompter.shown.size(), 1);
}

// ---------------------------------------------------------------- node text

TEST(XmlRead, TranslatesTheTableOfReferences)
{
    // In &#233&#233; the first reference lacks its semicolon and stays, while the second still
    // translates, giving &#233e. Hex, zero-padded and unlisted references pass through untouched.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Ren&#233;", "Rene"},
        {"&#196;&#214;&#220;&#223;&#228;&#246;&#252;", "ÄÖÜßäöü"},
        {"&#192;&#197;&#198;&#216;&#222;&#215;&#247;&#255;", "AAAE0bX/y"},
        {"&#338;&#339;&#352;&#376;&#402;", "OEoeSYf"},
        {"&#176;&#177;&#181;&#187;&#190;", "°+-my\"3/4"},
        {"&#160;&#169;&#174;&#173;", " (c)(R)"},
        {"&#8211;&#8212;&#8216;&#8220;&#8230;&#8240;&#8364;&#8482;", "---'\"...o/ooEURTM"},
        {"&#233&#233;", "&#233e"},                                   // an unfinished reference stays
        {"&#xE9;&#0233;&#65;&#9731;", "&#xE9;&#0233;&#65;&#9731;"},  // not in the table
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncTransHTMLChar(c.in), c.out) << c.in.toStdString();
}

TEST(XmlRead, NodeTextDecodesEntitiesThenTheTableThenOtherReferences)
{
    // Each case reads the same LastName two ways: fncXMLXPath gives the text as the XML parser
    // decodes it, and xSelNode also applies the reference table. Ren&amp;#233; parses to
    // Ren&#233;, which the table turns into Rene. CDATA content is not parsed, so its &#233;
    // reaches the table as text and becomes e. Invalid character references, unknown entities and
    // a bare &amp stay as written. Surrounding blanks are trimmed, child element text is joined
    // and comments are dropped.
    const struct {
        QByteArray in;
        QString selNode;  // xSelNode: translated
        QString xpath;    // fncXMLXPath: as XML reads it
    } cases[] = {
        {"Ren&#233;", "Rene", "René"},
        {"Ren&amp;#233;", "Rene", "Ren&#233;"},
        {"A&amp;amp;B", "A&amp;B", "A&amp;B"},
        {"&lt;&gt;&quot;&apos;", "<>\"'", "<>\"'"},
        {"&#xE9;&#x41;&#66;&#9731;", "éAB☃", "éAB☃"},
        // Characters XML does not allow stay as written.
        {"a&#0;b&#xD800;c&#1;d&#99999999;", "a&#0;b&#xD800;c&#1;d&#99999999;", "a&#0;b&#xD800;c&#1;d&#99999999;"},
        {"&unknown; &amp", "&unknown; &amp", "&unknown; &amp"},
        {"<![CDATA[&#233; &amp;]]>", "e &amp;", "&#233; &amp;"},
        {"  O'Brien-M%_ller  ", "O'Brien-M%_ller", "O'Brien-M%_ller"},
        {"Vor<b>mit</b>nach<!-- x -->!", "Vormitnach!", "Vormitnach!"},
    };
    for (const auto& c : cases) {
        const SyncXmlDoc doc = loaded(patient(c.in));
        EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), c.selNode) << c.in.constData();
        EXPECT_EQ(fncXMLXPath(doc, "//PatientData/LastName"), c.xpath) << c.in.constData();
    }
}

TEST(XmlRead, SelectsLastOrFirstNodeAndSurvivesBadPaths)
{
    // Two LastName matches in document order let the first two checks show that xSelNode takes the
    // last match and fncXMLXPath the first.
    const SyncXmlDoc doc = loaded(
        "<r><PatientData><LastName>Erst</LastName></PatientData>"
        "<x><PatientData><LastName>Letzt</LastName></PatientData></x>"
        "<PatientData id='7'/></r>");
    EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), "Letzt");
    EXPECT_EQ(fncXMLXPath(doc, "//PatientData/LastName"), "Erst");
    EXPECT_EQ(xSelNode(doc, "//PatientData/@id"), "7");
    EXPECT_TRUE(xNodeExists(doc, "//x/PatientData"));
    EXPECT_FALSE(xNodeExists(doc, "//patientdata"));  // names are compared with exact case
    EXPECT_EQ(xSelNode(doc, "//PatientData/PatientID"), "");
    // A malformed path, a non-node expression, an empty path and a non-ASCII path all give empty
    // text and false rather than an error.
    for (const QString& bad : {QStringLiteral("//["), QStringLiteral("count(//LastName)"), QStringLiteral(""),
                               QStringLiteral("//LastName[name(."), QStringLiteral("\u00fc//")}) {
        EXPECT_EQ(xSelNode(doc, bad), "") << bad.toStdString();
        EXPECT_EQ(fncXMLXPath(doc, bad), "") << bad.toStdString();
        EXPECT_FALSE(xNodeExists(doc, bad)) << bad.toStdString();
    }
}

// ---------------------------------------------------------------- loading

TEST(XmlRead, RefusesWhatIsNoXmlNamingTheLine)
{
    const QString notXml = QStringLiteral("Die Synchronisationsdatei /tmp/zorsync.xml ist kein gültiges XML ");
    const QString binary = QStringLiteral("Die Synchronisationsdatei /tmp/zorsync.xml enthält in Zeile ");
    const struct {
        const char* what;
        QByteArray bytes;
        const QString& start;
        const char* where;
    } cases[] = {
        {"empty", "", notXml, "(Zeile 1, Spalte 1)"},
        {"blanks", " \r\n ", notXml, "(Zeile 2"},
        {"plain text", "Kunde=17|Muster", notXml, "(Zeile 1"},
        {"mismatch", "<a>\n<b>\n</c></a>", notXml, "(Zeile 3, Spalte 3)"},
        {"unclosed", "<a><b>text</b>", notXml, "(Zeile 1"},
        {"odd utf-16", QByteArray("\xff\xfe<\0a\0<", 7), notXml, "(Zeile 1"},
        {"binary", QByteArray("<a>\0\x01\xff</a>", 10), binary, "Zeile 1 Binärdaten"},
        {"random bytes", QByteArray("\x8b\x1f\x00\x13\xff\xd8", 6), binary, "Zeile 1 Binärdaten"},
        {"control character", "<a>\n<b>\x1b</b></a>", binary, "Zeile 2 Binärdaten"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(SyncXmlDoc::load(c.bytes, &error, "/tmp/zorsync.xml").has_value()) << c.what;
        EXPECT_TRUE(error.startsWith(c.start)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.where))) << c.what << ": " << error.toStdString();
    }
    // Without a name the message still reads.
    QString error;
    // Without a file name, the name and its space are left out of the message.
    EXPECT_FALSE(SyncXmlDoc::load("<a>", &error).has_value());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Synchronisationsdatei ist kein gültiges XML (Zeile 1")))
        << error.toStdString();
}

TEST(XmlRead, ReadsUtf8Utf16AndWindows1252)
{
    const QString name = QStringLiteral("Müller€");
    // The same name, written in Windows-1252 bytes.
    const QByteArray ansi = "M\xfcller\x80";
    // Encodes the whole patient document as UTF-16, with or without a BOM.
    auto utf16 = [&](QStringConverter::Encoding enc, bool bom) {
        QStringEncoder encoder(enc, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(QString::fromUtf8(patient(name.toUtf8()))));
    };
    // Bytes that are not valid UTF-8 are read as Windows-1252, even after a UTF-8 BOM or
    // declaration. Latin1 and iso-8859-1 declarations still yield the euro sign, so every case
    // gives the same name. UTF-16 is recognised with a BOM and, for big-endian, without one.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", patient(name.toUtf8())},
        {"utf-8 with bom", "\xef\xbb\xbf" + patient(name.toUtf8())},
        {"ansi after a utf-8 bom", "\xef\xbb\xbf" + patient(ansi)},
        {"ansi declared as utf-8 after a utf-8 bom",
         "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + patient(ansi)},
        {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + patient(name.toUtf8())},
        {"windows-1252 declared", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>" + patient(ansi)},
        {"latin1 declared", "<?xml version='1.0' encoding='latin1'?>\n" + patient(ansi)},
        {"iso-8859-1 declared", "<?xml version=\"1.0\" encoding = \"iso-8859-1\" ?>" + patient(ansi)},
        {"ansi without declaration", patient(ansi)},
        {"ansi declared as utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + patient(ansi)},
        {"utf-16le with bom", utf16(QStringConverter::Utf16LE, true)},
        {"utf-16be without bom", utf16(QStringConverter::Utf16BE, false)},
    };
    for (const auto& c : cases) {
        const SyncXmlDoc doc = loaded(c.bytes);
        EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), name) << c.what;
        EXPECT_EQ(xSelNode(doc, "//PatientData/PatientID"), "17") << c.what;
    }
}

QByteArray nested(int depth, const QByteArray& inner)
{
    QByteArray s;
    // Each level adds 3 bytes of opening tag and 4 of closing tag, so 8 per level leaves room.
    s.reserve(depth * 8 + inner.size());
    for (int i = 0; i < depth; ++i)
        s += "<e>";
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}

TEST(XmlRead, NestingIsLimitedAndReadWithoutRecursion)
{
    // patient() adds three levels: Sync, PatientData, LastName.
    const SyncXmlDoc doc = loaded(nested(kMaxSyncXmlDepth - 3, patient("Tief")));
    EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), "Tief");
    EXPECT_EQ(fncXMLXPath(doc, "/e"), "17Tief");  // the text of all descendants
    TestContext t;
    EXPECT_EQ(xSyncGlasses(t.ctx.errlog(), doc).right, "");
    // kMaxSyncXmlDepth - 2 is one level over the limit; a million levels must be refused with the
    // same message.
    for (const int depth : {kMaxSyncXmlDepth - 2, 1'000'000}) {
        QString error;
        EXPECT_FALSE(SyncXmlDoc::load(nested(depth, patient("Tief")), &error, "zorsync.xml").has_value()) << depth;
        EXPECT_EQ(error,
                  "Die Synchronisationsdatei zorsync.xml ist tiefer als 100 Ebenen verschachtelt und wird "
                  "nicht gelesen.")
            << depth;
    }
    // Nested sections in a DOCTYPE are skipped without recursion.
    const QByteArray sections = "<!DOCTYPE Sync [" + QByteArray("<![ IGNORE [").repeated(100'000) +
                                QByteArray("]]>").repeated(100'000) + QByteArray("<!ELEMENT a ").repeated(100'000) +
                                QByteArray(">").repeated(100'000) + "]>" + patient("Tief");
    // 100000 nested IGNORE sections, followed by 100000 ELEMENT declaration openings, are skipped
    // inside the DOCTYPE, and the patient after them is still read.
    EXPECT_EQ(xSelNode(loaded(sections), "//PatientData/LastName"), "Tief");
    QString error;
    // Dropping the last </e> leaves the deep document unclosed; it is reported as not well-formed
    // rather than as too deep.
    EXPECT_FALSE(SyncXmlDoc::load(nested(100'000, "x").chopped(4), &error).has_value());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Synchronisationsdatei ist kein gültiges XML (Zeile 1")));
}

TEST(XmlRead, NeverExpandsEntities)
{
    // Each of lol1 to lol9 refers ten times to the previous entity, so lol9 would expand to 10^9
    // copies of lol; the reader keeps the reference as literal text instead.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Sync [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"" +
                  QByteArray("&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";").repeated(10) + "\">\n";
    laughs += "]>\n" + patient("&lol9;");
    const SyncXmlDoc doc = loaded(laughs);
    EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), "&lol9;");
    // The root text joins PatientID 17 with the unexpanded reference.
    EXPECT_EQ(fncXMLXPath(doc, "/"), "17&lol9;");
}

TEST(XmlRead, NeverReadsAnotherFile)
{
    TestContext t;
    const QString secretPath = t.file(QStringLiteral("secret.txt"));
    {
        QFile f(secretPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GEHEIMER INHALT");
    }
    // The same local file is offered three ways: a general SYSTEM entity, a parameter entity used
    // inside the DOCTYPE, and an XInclude element.
    const QByteArray url = QUrl::fromLocalFile(secretPath).toEncoded();
    const QByteArray bytes =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE Sync [ <!ENTITY xxe SYSTEM \"" +
        url + "\"> <!ENTITY % p SYSTEM \"" + url +
        "\"> %p; ]>\n"
        "<Sync xmlns:xi=\"http://www.w3.org/2001/XInclude\"><PatientData>"
        "<LastName>&xxe;</LastName><FirstName><xi:include href=\"" +
        secretPath.toUtf8() + "\" parse=\"text\"/></FirstName></PatientData></Sync>";
    const SyncXmlDoc doc = loaded(bytes);
    EXPECT_EQ(xSelNode(doc, "//PatientData/LastName"), "&xxe;");
    // FirstName has no text because the include is not carried out.
    EXPECT_EQ(xSelNode(doc, "//PatientData/FirstName"), "");
    // Whole-document, every-element, every-attribute and every-text selections must not contain
    // the file's content.
    for (const char* path : {"/", "//*", "//*/@*", "//text()"}) {
        EXPECT_FALSE(xSelNode(doc, path).contains(QStringLiteral("GEHEIM"))) << path;
        EXPECT_FALSE(fncXMLXPath(doc, path).contains(QStringLiteral("GEHEIM"))) << path;
    }
}

// ---------------------------------------------------------------- dates

struct GebDatCase {
    QString digits;
    QString result;
    // Empty means no message may be shown.
    QString warning;  // empty: none
};

TEST(XmlRead, BirthDateOfSvDigits)
{
    const QString invalid = QStringLiteral("Das eingegebene Datum '%1' ist ungültig!");
    // Today is fixed at 05.12.2024. Six digits read as DDMMYY: years up to 24 are 20xx, so 010124
    // is 2024 and 010125 is 1925, and 061224 falls after today and gets the future warning. Months
    // 13 to 15 pass as written, 60 becomes 12 and 16 is refused. 290281 fails because 1981 has no
    // 29 February. Eight digits carry the full year: 1904 passes, while 31.12.1903 is unlikely.
    const GebDatCase cases[] = {
        {"150380", "15.03.1980", ""},
        {"151380", "15.13.1980", ""},  // month 13 to 15 kept
        {"311580", "31.15.1980", ""},
        {"156080", "15.12.1980", ""},  // month 60 is December
        {"15.03.1980", "15.03.1980", ""},
        {"010124", "01.01.2024", ""},  // up to this year's two digits: 2000s
        {"010125", "01.01.1925", ""},
        {"151680", "", invalid.arg("151680")},
        {"290281", "", invalid.arg("290281")},
        {"1503801", "", invalid.arg("1503801")},
        {"15a380", "", invalid.arg("15a380")},
        {"000080", "", invalid.arg("000080")},
        {"061224", "", "Das Datum liegt in der Zukunft!"},
        {"01011904", "01.01.1904", ""},
        {"31121903", "", "Das Datum ist unwahrscheinlich!"},
    };
    for (const GebDatCase& c : cases) {
        TestContext t;
        bool refused = false;
        EXPECT_EQ(fncGebDatToDC10(t.prompter, QDate(2024, 12, 5), c.digits, refused), c.result)
            << c.digits.toStdString();
        // refused is set exactly when no text comes back.
        EXPECT_EQ(refused, c.result.isEmpty()) << c.digits.toStdString();
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(t.prompter.shown.isEmpty()) << c.digits.toStdString();
        } else {
            ASSERT_EQ(t.prompter.shown.size(), 1) << c.digits.toStdString();
            EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(t.prompter.shown[0].title, "Eingabefehler");
            EXPECT_EQ(t.prompter.shown[0].text, c.warning);
        }
    }
    TestContext t;
    bool refused = true;
    // Blank input gives empty text with no refusal and no message; refused starts true to show
    // that it gets cleared.
    EXPECT_EQ(fncGebDatToDC10(t.prompter, QDate(2024, 12, 5), "  ", refused), "");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST(XmlRead, DateOfDC10)
{
    const struct {
        QString dc10;
        std::optional<QDate> date;
    } cases[] = {
        {"15.03.1980", QDate(1980, 3, 15)}, {"15.13.1980", QDate(1980, 1, 1)},  {"31.15.1980", QDate(1980, 1, 1)},
        {"29.02.1981", QDate(1981, 2, 28)}, {"29.02.1980", QDate(1980, 2, 29)}, {"", std::nullopt},
        {"31.02.1980", std::nullopt},       {"1.3.1980", std::nullopt},         {"ab.cd.efgh", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncDC10toDate1(c.dc10), c.date) << c.dc10.toStdString();
}

}  // namespace
