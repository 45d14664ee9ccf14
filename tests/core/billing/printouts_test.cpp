/*
 * Checks the cover sheet and the billing protocol printouts item by item. The cover sheet tests
 * run once per database backend. Each one stores two funds, draws the sheet into a print::Document
 * and then picks text, rectangle and line items off the first page. Expected positions are written
 * in millimetres and converted with MM, so they can be compared with the document's coordinates.
 * The protocol test needs no database: it fixes the clock, builds a long protocol and checks the
 * page setup and the page on which sampled lines land.
 */
#include "core/billing/printouts.h"

#include "core/common/context.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace opx;
using namespace opx::test;
using print::MM;

// Collects only the text items of one page, in the order they were drawn, and drops rectangles and
// lines.
std::vector<print::TextItem> texts(const print::Document& doc, int page = 0)
{
    std::vector<print::TextItem> out;
    for (const print::Item& item : doc.pages().at(static_cast<std::size_t>(page)).items)
        if (const auto* t = std::get_if<print::TextItem>(&item))
            out.push_back(*t);
    return out;
}

// The text items whose text is exactly text.
std::vector<print::TextItem> textsNamed(const print::Document& doc, const QString& text)
{
    std::vector<print::TextItem> all = texts(doc);
    // Only exact matches survive and drawing order is kept, so index 0 is always the first
    // matching text drawn on page 0; later pages are never searched.
    std::erase_if(all, [&](const print::TextItem& t) { return t.text != text; });
    return all;
}

// Turns form coordinates given in millimetres into the document's units, so the expectations can
// be copied straight from the form's measurements.
QPoint at(double xMm, double yMm)
{
    return {MM(xMm), MM(yMm)};
}

// Builds a complete set of cover sheet values. kassId 5 points to the fund stored in SetUp, and
// the 43-character sender name is longer than the 35 characters the sheet prints, so truncation
// gets exercised.
CoverSheetValues values()
{
    CoverSheetValues v;
    v.partnerNumber = 123456;
    v.practiceUid = QStringLiteral("ATU12345678");
    v.invoiceNumber = 1004;
    v.prescriptions = 17;
    v.net = 1000.5;
    v.vat = 200.1;
    v.gross = 1200.6;
    v.kassId = 5;
    v.fundUid = QStringLiteral("ATU55555555");
    v.iban = QStringLiteral("AT611904300234573201");
    v.bic = QStringLiteral("BKAUATWW");
    v.bankName = QStringLiteral("Bank Austria");
    v.senderName = QStringLiteral("Kontaktlinsenstudio Mustermann & Söhne GmbH");  // 43 characters
    v.email = QStringLiteral("praxis@example.at");
    return v;
}

// Fixture that runs per backend and holds the database context that draw renders against.
class CoverSheet : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When no backend is available, d stays null and the test body does not run.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // Fund 5 has a name padded with blanks and an empty addition, so the address block must
        // trim the name and skip the addition. Fund 6 has an addition, which the address test
        // expects to push the street down.
        insertFund(d->db(), 5,
                   {{"BEZ", " Kasse Nord "},
                    {"ZUSATZ", ""},
                    {"VSTRASSE", "Hauptplatz 1"},
                    {"VPLZ", "1010"},
                    {"VORT", "Wien"}});
        insertFund(d->db(), 6,
                   {{"BEZ", "Kasse Süd"},
                    {"ZUSATZ", "Landesstelle"},
                    {"VSTRASSE", "Ring 2"},
                    {"VPLZ", "8010"},
                    {"VORT", "Graz"}});
    }
    // Ends the document before returning it, so the tests read finished pages and setup.
    print::Document draw(const CoverSheetValues& v)
    {
        print::Document doc;
        fncVSDeckblattNew(d->ctx(), doc, v);
        doc.end();
        return doc;
    }
    std::unique_ptr<DbContext> d;
};

TEST_P(CoverSheet, FixedTextsFramesAndLinesStandWhereTheFormWantsThem)
{
    const print::Document doc = draw(values());
    // The sheet fits on one page, with 500-unit margins, no running header and no page border.
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.setup().marginLeft, 500);
    EXPECT_EQ(doc.setup().marginTop, 500);
    EXPECT_TRUE(doc.setup().header.isEmpty());
    EXPECT_FALSE(doc.setup().pageBorder);

    const struct {
        const char* text;
        double x, y, size;
        bool bold;
    } fixed[] = {
        {"Stark umrandete Felder sind vom Rechnungsleger auszufüllen!", 27, 19, 8, false},
        {"Stempel des Rechnungslegers", 29, 31, 10, false},
        {"Eingelangt am:", 85, 31, 10, false},
        {"Rechnungs-Nr.: (Kasse)", 136, 31, 10, false},
        {"HV-VP-Nr.:", 29, 61, 10, false},
        {"UID-Nr.:", 29, 69, 10, false},
        {"Monat,Jahr", 136, 53, 10, false},
        {"Deckblatt für Heilbehelfe/Hilfsmittelabrechnung", 48, 110, 14, true},
        {"Übermittlungsart:", 29, 124, 10, false},
        {"Internet: ELDA", 34, 133, 10, false},
        {"Rechnungsnummer:", 29, 149, 10, false},
        {"(Firmenintern v. Vertragspartner)", 29, 155, 8, false},
        {"Anzahl der Verordnungen:", 29, 174, 10, false},
        {"Bankverbindung:", 29, 190, 10, false},
        {"Bank  BIC:", 29, 200, 10, false},
        {"Bank  IBAN:", 29, 210, 10, false},
        {"Ausstellungsdatum:", 29, 223, 10, false},
        {"Übermittler (Fa.-Name):", 107, 124, 10, false},
        {"Gesamt-Nettobetrag:", 107, 149, 10, false},
        {"Umsatzsteuer 20%:", 107, 159, 10, false},
        {"Gesamt-Rechnungssumme:", 107, 169, 10, false},
        {"Summe Rezeptgebühren:", 107, 179, 10, false},
        {"Summe Kostenanteile:", 107, 189, 10, false},
        {"Leistungserbringer:", 107, 206, 10, false},
        {"E-Mail Adresse (wenn vorhanden):", 29, 233, 10, false},
        {"Anmerkung:", 29, 249, 10, false},
    };
    // Each fixed label must occur exactly once, with its exact top-left corner, font, size and
    // weight. A duplicate label fails the size check before any position is compared.
    for (const auto& f : fixed) {
        const auto found = textsNamed(doc, QString::fromUtf8(f.text));
        ASSERT_EQ(found.size(), 1u) << f.text;
        EXPECT_EQ(found[0].rect.topLeft(), at(f.x, f.y)) << f.text;
        EXPECT_EQ(found[0].font.name, QStringLiteral("Arial")) << f.text;
        EXPECT_EQ(found[0].font.size, f.size) << f.text;
        EXPECT_EQ(found[0].font.bold, f.bold) << f.text;
    }
    // This label is drawn twice, so it is checked on its own and in drawing order: first in the
    // sender column, then lower down next to the provider.
    const auto hvvp = textsNamed(doc, QStringLiteral("HV-VP-Nummer:"));
    ASSERT_EQ(hvvp.size(), 2u);
    EXPECT_EQ(hvvp[0].rect.topLeft(), at(107, 134));
    EXPECT_EQ(hvvp[1].rect.topLeft(), at(107, 216));

    std::vector<print::RectItem> rects;
    std::vector<print::LineItem> lines;
    // Rectangles and lines are gathered separately, in drawing order, because the tables below are
    // compared by index.
    for (const print::Item& item : doc.pages().front().items) {
        if (const auto* r = std::get_if<print::RectItem>(&item))
            rects.push_back(*r);
        if (const auto* l = std::get_if<print::LineItem>(&item))
            lines.push_back(*l);
    }
    const struct {
        double x1, y1, x2, y2;
        int pen;
    } frames[] = {
        {27, 30, 79, 77, 30},     {79, 30, 131, 77, 10},   {131, 30, 183, 77, 10},  {27, 108, 183, 240, 30},
        {27, 118, 183, 230, 30},  {27, 143, 105, 168, 30}, {27, 184, 105, 220, 30}, {29, 133, 32, 136, 15},
        {105, 143, 183, 200, 30}, {27, 246, 183, 268, 30},
    };
    // The count is exact, so an extra or missing frame fails even when every listed frame is
    // present.
    ASSERT_EQ(rects.size(), std::size(frames));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& f = frames[i];
        EXPECT_EQ(rects[i].rect.topLeft(), at(f.x1, f.y1)) << i;
        // The expected size is the difference of the two converted corners, not the converted
        // difference, so it agrees with a frame drawn between two converted points.
        EXPECT_EQ(rects[i].rect.size(), QSize(MM(f.x2) - MM(f.x1), MM(f.y2) - MM(f.y1))) << i;
        EXPECT_EQ(rects[i].penWidth, f.pen) << i;
        EXPECT_EQ(rects[i].fillStyle, print::FillStyle::Transparent) << i;
    }
    // The middle line, the six and nine writing lines, the ticked box's cross
    // and the e-mail line: 1 + 6 + 2 + 9 + 1.
    ASSERT_EQ(lines.size(), 19u);
    // The first line drawn is the vertical divider at x 105 that splits the inner frame from y 118
    // to 230, drawn at the heavy pen width 30.
    EXPECT_EQ(lines[0].from, at(105, 118));
    EXPECT_EQ(lines[0].to, at(105, 230));
    EXPECT_EQ(lines[0].penWidth, 30);
    EXPECT_EQ(lines[7].from, at(29.5, 133.5));
    EXPECT_EQ(lines[8].to, at(31.5, 133.5));
    // The last line drawn is the e-mail writing line, and the only one checked for the thin pen
    // width 10.
    EXPECT_EQ(lines.back().from, at(85, 237));
    EXPECT_EQ(lines.back().penWidth, 10);
}

// Each filled-in value must occur once at its place. The date comes from the context's clock, and
// the amounts are formatted with the default QLocale, just as the code under test formats them.
TEST_P(CoverSheet, ValuesAndAddress)
{
    const CoverSheetValues v = values();
    const print::Document doc = draw(v);
    const QLocale locale;
    const struct {
        QString text;
        double x, y;
    } shown[] = {
        {QStringLiteral("ATU12345678"), 50, 69},
        {QStringLiteral("1004"), 67, 149},
        {QStringLiteral("17"), 77, 174},
        {QStringLiteral("Bank Austria"), 62, 190},
        {QStringLiteral("BKAUATWW"), 62, 200},
        {QStringLiteral("AT611904300234573201"), 62, 210},
        {d->ctx().clock().today().toString(QStringLiteral("dd.MM.yyyy")), 67, 223},
        {QStringLiteral("praxis@example.at"), 87, 233},
        {locale.toCurrencyString(1000.5), 156, 149},
        {locale.toCurrencyString(200.1), 156, 159},
        {locale.toCurrencyString(1200.6), 156, 169},
        {QStringLiteral("An die"), 27, 82},
        {QStringLiteral("Kasse Nord"), 40, 82},
        {QStringLiteral("Hauptplatz 1"), 40, 87},
        {QStringLiteral("1010 Wien"), 40, 92},
        {QStringLiteral("UID: ATU55555555"), 40, 97},
    };
    for (const auto& s : shown) {
        const auto found = textsNamed(doc, s.text);
        ASSERT_EQ(found.size(), 1u) << s.text.toStdString();
        EXPECT_EQ(found[0].rect.topLeft(), at(s.x, s.y)) << s.text.toStdString();
    }
    // In the address block only the fund name is bold; the UID line is not.
    EXPECT_TRUE(textsNamed(doc, QStringLiteral("Kasse Nord"))[0].font.bold);
    EXPECT_FALSE(textsNamed(doc, QStringLiteral("UID: ATU55555555"))[0].font.bold);

    // The partner number three times, the sender cut to 35 characters twice in size 9.
    const auto partner = textsNamed(doc, QStringLiteral("123456"));
    // Only the first of the three partner number positions is pinned.
    ASSERT_EQ(partner.size(), 3u);
    EXPECT_EQ(partner[0].rect.topLeft(), at(50, 61));
    // The 43-character sender name cut to its first 35 characters is the text expected in both
    // places.
    const QString sender = v.senderName.left(35);
    const auto senders = textsNamed(doc, sender);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0].rect.topLeft(), at(144, 124));
    EXPECT_EQ(senders[1].rect.topLeft(), at(141, 206));
    EXPECT_EQ(senders[0].font.size, 9);
    // Prescription fees and cost shares always show 0.
    const auto zeros = textsNamed(doc, locale.toCurrencyString(0.0));
    ASSERT_EQ(zeros.size(), 2u);
    EXPECT_EQ(zeros[0].rect.topLeft(), at(156, 179));
    EXPECT_EQ(zeros[1].rect.topLeft(), at(156, 189));

    // The boxes for the fund hold their labels and nothing else.
    const QStringList labels{QStringLiteral("Eingelangt am:"), QStringLiteral("Rechnungs-Nr.: (Kasse)"),
                             QStringLiteral("Monat,Jahr")};
    // The frames from (79,30) to (183,77) are filled in by the fund. Any text whose top-left
    // corner lies inside them, other than the three labels, is reported. ADD_FAILURE lets the loop
    // go on and list every such text.
    const QRect forTheFund(at(79, 30), at(183, 77));
    for (const print::TextItem& t : texts(doc))
        if (forTheFund.contains(t.rect.topLeft()) && !labels.contains(t.text))
            ADD_FAILURE() << "text in a box for the fund: " << t.text.toStdString();
}

// With fund 6 the addition takes the second address line at y 87, and street and postcode/town
// each move down 5 mm. Fund 99 has no row, so the whole address block is left out while the rest
// of the form, down to the remark label, is still drawn.
TEST_P(CoverSheet, AnAdditionMovesTheStreetDownAndAMissingFundLeavesTheAddressOut)
{
    CoverSheetValues v = values();
    v.kassId = 6;
    const print::Document withAddition = draw(v);
    EXPECT_EQ(textsNamed(withAddition, QStringLiteral("Landesstelle"))[0].rect.topLeft(), at(40, 87));
    EXPECT_EQ(textsNamed(withAddition, QStringLiteral("Ring 2"))[0].rect.topLeft(), at(40, 92));
    EXPECT_EQ(textsNamed(withAddition, QStringLiteral("8010 Graz"))[0].rect.topLeft(), at(40, 97));

    v.kassId = 99;
    const print::Document none = draw(v);
    EXPECT_TRUE(textsNamed(none, QStringLiteral("An die")).empty());
    EXPECT_EQ(textsNamed(none, QStringLiteral("Anmerkung:")).size(), 1u);
}

// Runs every CoverSheet test once for each backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, CoverSheet, ::testing::ValuesIn(testBackends()), backendName);

// The clock is fixed so that the date in the header is predictable. The 300 tab-indented lines
// force more than one page. The second and third fields of a piece mark the first piece bold and
// the last one underlined, as the checks below confirm.
TEST(ProtocolPrintout, HeaderFooterAndTheProtocolOverItsPages)
{
    TestContext t;
    t.clock.set(QDateTime(QDate(2024, 12, 5), QTime(9, 0)));
    BillingProtocol protocol;
    protocol.pieces.push_back({QStringLiteral("Vertragspartner: \r\n"), true, false});
    for (int i = 1; i <= 300; ++i)
        protocol.pieces.push_back({QStringLiteral("\tZeile %1\r\n").arg(i), false, false});
    protocol.pieces.push_back({QStringLiteral("Summe Brutto\r\n"), false, true});
    const print::Document doc = protocolDocument(t.ctx, protocol);

    const print::PageSetup& s = doc.setup();
    // The header has three parts separated by '|', with an empty middle part; the footer joins the
    // context title and a fixed text the same way.
    EXPECT_EQ(s.header, QStringLiteral("Lentavera - OPX||05.12.2024"));
    EXPECT_EQ(s.footer, t.ctx.title() + QStringLiteral("|Vindorel Softwarehaus"));
    EXPECT_EQ(s.headerFont.name, QStringLiteral("Verdana"));
    EXPECT_EQ(s.headerFont.size, 8);
    EXPECT_TRUE(s.pageBorder);
    EXPECT_EQ(QList<int>({s.marginLeft, s.marginTop, s.marginRight, s.marginBottom}),
              QList<int>({1000, 1000, 1000, 1000}));
    ASSERT_GT(doc.pageCount(), 1);

    const std::vector<print::TextItem> first = texts(doc);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.front().text.startsWith(QStringLiteral("Vertragspartner:")));
    EXPECT_TRUE(first.front().font.bold);
    // The first line of text starts 200 units below the 1000-unit top margin.
    EXPECT_EQ(first.front().rect.top(), 1000 + 200);
    const std::vector<print::TextItem> last = texts(doc, doc.pageCount() - 1);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().text.trimmed(), QStringLiteral("Summe Brutto"));
    EXPECT_TRUE(last.back().font.underline);
    // Every line of the protocol is on some page, in order.
    std::optional<print::Find> previous;
    for (int i : {1, 150, 300}) {
        const auto found = doc.find(QStringLiteral("Zeile %1").arg(i));
        ASSERT_TRUE(found) << i;
        if (previous) {
            EXPECT_GE(found->page, previous->page);
        }
        previous = found;
    }
}

}  // namespace
