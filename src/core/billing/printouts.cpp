/*
 * Builds the two printouts stored for a finished billing run. The protocol is a document of
 * rich-text pieces under a fixed header and footer. The cover sheet is one page drawn at fixed
 * millimetre positions. coverSheetValues gathers the sheet's figures from the run and from
 * practice parameters. fncVSDeckblattNew resets the document's layout, then draws frame, fund
 * address and values in that order. StoredBillingPrintouts makes sure the print folder exists,
 * saves both documents under names built from the run number, and passes the cover sheet to the
 * optional show callback.
 */
#include "core/billing/printouts.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/store/fundstore.h"

#include <QDir>
#include <QLocale>
#include <QSqlQuery>

namespace opx {

using print::Document;
using print::fncVSTXmm;
using print::MM;

namespace {

QString cur(double value)
{
    // Uses the default QLocale, so currency symbol and separators follow the locale set for the
    // application.
    return QLocale().toCurrencyString(value);
}

// The pen width is set on the document itself and stays for later drawing until changed;
// coordinates are millimetres converted by MM.
void rect(Document& doc, double x1, double y1, double x2, double y2, int pen)
{
    doc.penWidth = pen;
    doc.rectangle(MM(x1), MM(y1), MM(x2), MM(y2));
}

void line(Document& doc, double x1, double y1, double x2, double y2, int pen)
{
    doc.penWidth = pen;
    doc.line(MM(x1), MM(y1), MM(x2), MM(y2));
}

// A text at (x mm, y mm) in the document's current size and weight.
void tx(Document& doc, const QString& text, double x, double y)
{
    fncVSTXmm(doc, text, x, y, doc.font().size, doc.font().bold);
}

void drawFrame(Document& doc)
{
    // The three top boxes split 27–183 mm into equal 52 mm columns; only the first, the stamp box,
    // gets the width-30 pen.
    rect(doc, 27, 30, 79, 77, 30);
    rect(doc, 79, 30, 131, 77, 10);
    rect(doc, 131, 30, 183, 77, 10);
    fncVSTXmm(doc, QStringLiteral("Stark umrandete Felder sind vom Rechnungsleger auszufüllen!"), 27, 19, 8, false);
    fncVSTXmm(doc, QStringLiteral("Stempel des Rechnungslegers"), 29, 31, 10, false);
    tx(doc, QStringLiteral("Eingelangt am:"), 85, 31);
    tx(doc, QStringLiteral("Rechnungs-Nr.: (Kasse)"), 136, 31);
    tx(doc, QStringLiteral("HV-VP-Nr.:"), 29, 61);
    tx(doc, QStringLiteral("UID-Nr.:"), 29, 69);
    tx(doc, QStringLiteral("Monat,Jahr"), 136, 53);

    // The main box spans 108–240 mm and holds an inner box from 118 to 230 mm, which the line at x
    // = 105 splits into a left and a right column.
    rect(doc, 27, 108, 183, 240, 30);
    rect(doc, 27, 118, 183, 230, 30);
    line(doc, 105, 118, 105, 230, 30);
    rect(doc, 27, 143, 105, 168, 30);
    rect(doc, 27, 184, 105, 220, 30);
    // Each tuple is (start x, y, end x) of a horizontal write-in line; each y lies a few
    // millimetres below its label's y, for example 153 under the text at 149.
    for (const auto& [x1, y, x2] :
         {std::tuple{65, 153, 102}, {75, 178, 102}, {60, 194, 102}, {60, 204, 102}, {60, 214, 102}, {65, 227, 102}})
        line(doc, x1, y, x2, y, 10);
    // A 3 mm square with both diagonals drawn, marking the box before the ELDA transmission label.
    rect(doc, 29, 133, 32, 136, 15);
    line(doc, 29.5, 133.5, 31.5, 135.5, 10);
    line(doc, 29.5, 135.5, 31.5, 133.5, 10);
    fncVSTXmm(doc, QStringLiteral("Deckblatt für Heilbehelfe/Hilfsmittelabrechnung"), 48, 110, 14, true);
    // tx takes size and weight from doc.font(), so they are set to plain 10 here for the labels
    // that follow the title.
    doc.font().bold = false;
    doc.font().size = 10;
    tx(doc, QStringLiteral("Übermittlungsart:"), 29, 124);
    tx(doc, QStringLiteral("Internet: ELDA"), 34, 133);
    tx(doc, QStringLiteral("Rechnungsnummer:"), 29, 149);
    fncVSTXmm(doc, QStringLiteral("(Firmenintern v. Vertragspartner)"), 29, 155, 8, false);
    doc.font().size = 10;
    tx(doc, QStringLiteral("Anzahl der Verordnungen:"), 29, 174);
    tx(doc, QStringLiteral("Bankverbindung:"), 29, 190);
    tx(doc, QStringLiteral("Bank  BIC:"), 29, 200);
    tx(doc, QStringLiteral("Bank  IBAN:"), 29, 210);
    tx(doc, QStringLiteral("Ausstellungsdatum:"), 29, 223);

    // Right-hand sums box; its lines at 153–193 take the five amounts that drawValues writes at
    // 149–189.
    rect(doc, 105, 143, 183, 200, 30);
    for (const auto& [x1, y, x2] : {std::tuple{144, 128, 181},
                                    {144, 138, 181},
                                    {155, 153, 181},
                                    {155, 163, 181},
                                    {155, 173, 181},
                                    {155, 183, 181},
                                    {155, 193, 181},
                                    {140, 210, 181},
                                    {140, 220, 181}})
        line(doc, x1, y, x2, y, 10);
    tx(doc, QStringLiteral("Übermittler (Fa.-Name):"), 107, 124);
    tx(doc, QStringLiteral("HV-VP-Nummer:"), 107, 134);
    tx(doc, QStringLiteral("Gesamt-Nettobetrag:"), 107, 149);
    tx(doc, QStringLiteral("Umsatzsteuer 20%:"), 107, 159);
    tx(doc, QStringLiteral("Gesamt-Rechnungssumme:"), 107, 169);
    tx(doc, QStringLiteral("Summe Rezeptgebühren:"), 107, 179);
    tx(doc, QStringLiteral("Summe Kostenanteile:"), 107, 189);
    tx(doc, QStringLiteral("Leistungserbringer:"), 107, 206);
    tx(doc, QStringLiteral("HV-VP-Nummer:"), 107, 216);
    line(doc, 85, 237, 181, 237, 10);
    tx(doc, QStringLiteral("E-Mail Adresse (wenn vorhanden):"), 29, 233);
    rect(doc, 27, 246, 183, 268, 30);
    tx(doc, QStringLiteral("Anmerkung:"), 29, 249);
}

void drawAddress(AppContext& ctx, Document& doc, const CoverSheetValues& v)
{
    // The fund is looked up by v.kassId; when none is found only the address block is skipped, and
    // frame and values are still drawn.
    const std::optional<Fund> fund = FundStore(ctx.db()).find(v.kassId);
    if (!fund)
        return;
    // Lines go down 5 mm from y = 82. The optional addition line shifts street, postcode and UID
    // down one step: with it the UID lands at 102, without it at 97.
    double y = 82;
    fncVSTXmm(doc, QStringLiteral("An die"), 27, y, 10, false);
    fncVSTXmm(doc, fund->bez.trimmed(), 40, y, 10, true);
    if (!fund->zusatz.trimmed().isEmpty()) {
        y += 5;
        fncVSTXmm(doc, fund->zusatz, 40, y, 10, true);
    }
    y += 5;
    fncVSTXmm(doc, fund->vstrasse.trimmed(), 40, y, 10, true);
    y += 5;
    // Trimming the joined text drops the separating space when postcode or place is empty.
    fncVSTXmm(doc, (fund->vplz + QLatin1Char(' ') + fund->vort).trimmed(), 40, y, 10, true);
    y += 5;
    fncVSTXmm(doc, QStringLiteral("UID: ") + v.fundUid, 40, y, 10, false);
}

void drawValues(const AppContext& ctx, Document& doc, const CoverSheetValues& v)
{
    const QString partner = QString::number(v.partnerNumber);
    // The sender is cut to 35 characters and drawn at 9 points in both places where it appears.
    const QString sender = v.senderName.left(35);
    tx(doc, partner, 50, 61);
    tx(doc, v.practiceUid, 50, 69);
    tx(doc, QString::number(v.invoiceNumber), 67, 149);
    tx(doc, QString::number(v.prescriptions), 77, 174);
    tx(doc, v.bankName, 62, 190);
    tx(doc, v.bic, 62, 200);
    tx(doc, v.iban, 62, 210);
    // The issue date is the clock's today at drawing time, not a date taken from the run.
    tx(doc, ctx.clock().today().toString(QStringLiteral("dd.MM.yyyy")), 67, 223);
    tx(doc, v.email, 87, 233);
    fncVSTXmm(doc, sender, 144, 124, 9, false);
    fncVSTXmm(doc, partner, 144, 134, 10, false);
    tx(doc, cur(v.net), 156, 149);
    tx(doc, cur(v.vat), 156, 159);
    tx(doc, cur(v.gross), 156, 169);
    // The prescription-fee and cost-share sums are always printed as zero amounts.
    tx(doc, cur(0), 156, 179);
    tx(doc, cur(0), 156, 189);
    fncVSTXmm(doc, sender, 141, 206, 9, false);
    fncVSTXmm(doc, partner, 141, 216, 10, false);
}

}  // namespace

CoverSheetValues coverSheetValues(const AppContext& ctx, const BillingRunResult& run)
{
    const ParameterMap& par = ctx.params();
    CoverSheetValues v;
    v.partnerNumber = run.vpnr;
    v.practiceUid = par.get(503);
    v.invoiceNumber = run.runNumber;
    v.prescriptions = run.claimCount;
    v.net = run.totals.kaNetto;
    // VAT is derived from the fund's share, gross minus net; for example 120.00 − 100.00 = 20.00.
    v.vat = run.totals.kaBrutto - run.totals.kaNetto;
    v.gross = run.totals.kaBrutto;
    v.kassId = run.kassId;
    v.fundUid = run.fundUid;
    // The bank and contact parameters are trimmed, while parameter 503 is used as stored.
    v.iban = par.get(277).trimmed();
    v.bic = par.get(276).trimmed();
    v.bankName = par.get(278).trimmed();
    v.senderName = par.get(264).trimmed();
    v.email = par.get(279).trimmed();
    return v;
}

print::Document protocolDocument(const AppContext& ctx, const BillingProtocol& protocol)
{
    Document doc;
    print::fncVSSetMargin(doc, QStringLiteral("1000,1000,1000,1000"));
    doc.setup().pageBorder = true;
    doc.setup().headerFont = {QStringLiteral("Verdana"), 8};
    doc.setup().header =
        QStringLiteral("Lentavera - OPX||") + ctx.clock().today().toString(QStringLiteral("dd.MM.yyyy"));
    doc.setup().footer = ctx.title() + QStringLiteral("|Vindorel Softwarehaus");
    doc.font() = {protocol.fontFamily, static_cast<double>(protocol.fontSize)};
    doc.start();
    // Starts the text 200 document units below the position after start.
    doc.setCurrentY(doc.currentY() + 200);
    std::vector<print::RichPiece> pieces;
    pieces.reserve(protocol.pieces.size());
    // Each protocol piece becomes one print piece with its text and bold and underline flags, in
    // the same order.
    for (const ProtocolPiece& p : protocol.pieces)
        pieces.push_back({p.text, p.bold, p.underline});
    doc.richText(pieces);
    doc.end();
    return doc;
}

void fncVSDeckblattNew(AppContext& ctx, print::Document& doc, const CoverSheetValues& v)
{
    // Margins, header, footer and page border are reset before start so that no setup the caller's
    // document already has carries into the sheet.
    doc.setMargins(500, 500, 500, 500);
    doc.setup().header.clear();
    doc.setup().footer.clear();
    doc.setup().pageBorder = false;
    doc.start();
    doc.font().name = QStringLiteral("Arial");
    doc.font().size = 10;
    doc.font().bold = false;
    doc.penWidth = 30;
    doc.fillStyle = print::FillStyle::Transparent;
    // The three steps run in order inside guarded, so an error in drawAddress also leaves the
    // values undrawn.
    guarded(ctx.errlog(), QStringLiteral("ModOPX/fncVSDeckblattNew"), false, [&] {
        drawFrame(doc);
        drawAddress(ctx, doc, v);
        drawValues(ctx, doc, v);
        return true;
    });
}

QString protocolFileName(int kassabrId)
{
    return QStringLiteral("dhh_") + QString::number(kassabrId) + QStringLiteral(".vs");
}

QString coverSheetFileName(int kassabrId)
{
    return QStringLiteral("KADB_") + QString::number(kassabrId) + QStringLiteral(".vs");
}

void StoredBillingPrintouts::storeAndShow(const BillingRunResult& run)
{
    // The folder is made before anything is saved. The protocol is saved first, so a failure while
    // saving the cover sheet leaves the protocol file stored.
    ensurePrivateFolder(m_ctx.printFolder());
    const QDir folder(m_ctx.printFolder());
    protocolDocument(m_ctx, run.protocol).save(folder.filePath(protocolFileName(run.runNumber)));
    Document cover;
    fncVSDeckblattNew(m_ctx, cover, coverSheetValues(m_ctx, run));
    // fncVSDeckblattNew starts the cover but leaves ending it to the caller, so it is ended here
    // before saving.
    cover.end();
    cover.save(folder.filePath(coverSheetFileName(run.runNumber)));
    // show gets the cover by move only after both saves succeeded; an empty callback means no
    // preview.
    if (m_show)
        m_show(std::move(cover));
}

}  // namespace opx
