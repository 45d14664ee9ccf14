/*
 * Prints the one-page prescription form for a visual aid on a claim and saves it to a file in a
 * per-user temporary folder. fncDruckVO checks the prescription date, reads the claim, the patient
 * and the patient's claim flags, and shows a warning and returns nothing when any of them is
 * missing. Otherwise it fills FormValues from the patient, the caller's input and the practice
 * parameters. drawForm then draws the sections top to bottom with helpers that take millimetres
 * and convert them with MM. These helpers change the document's pen, fill, angle and font state,
 * and most of them put back the style they changed.
 */
#include "core/claims/druckvo.h"

#include "core/claims/calc.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/params.h"
#include "core/print/viewer.h"
#include "core/store/claimstore.h"
#include "core/store/patientstore.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <vector>

namespace opx {

using print::Document;
using print::MM;

namespace {

const QString kSource = QStringLiteral("frmSchein/fncDruckVO");
const QString kHinweis = QStringLiteral("Hinweis");

// Pens of the form, in twips.
constexpr int kFramePen = 30;
constexpr int kBoxPen = 10;
// The light grey of the shaded areas.
const QColor kShade(239, 239, 239);

// --- Drawing in millimetres ---------------------------------------------------------

void line(Document& doc, double x1, double y1, double x2, double y2, int pen = kFramePen,
          print::PenStyle style = print::PenStyle::Solid)
{
    // The width set here stays on the document after the call, while the style is set back to
    // Solid. A later rectangle that does not set its own width therefore draws with the last width
    // used.
    doc.penWidth = pen;
    doc.penStyle = style;
    doc.line(MM(x1), MM(y1), MM(x2), MM(y2));
    doc.penStyle = print::PenStyle::Solid;
}

void hline(Document& doc, double y, double x1, double x2)
{
    line(doc, x1, y, x2, y);
}

void vline(Document& doc, double x, double y1, double y2)
{
    line(doc, x, y1, x, y2);
}

void dotted(Document& doc, double x1, double x2, double y)
{
    line(doc, x1, y, x2, y, kBoxPen, print::PenStyle::Dot);
}

void frame(Document& doc, double x1, double y1, double x2, double y2, bool shaded = false)
{
    // Only a shaded frame fills its rectangle. The fill is set back to Transparent in both cases,
    // so the next rectangle is hollow. The pen style is not touched and is inherited from earlier
    // calls.
    doc.penWidth = kFramePen;
    if (shaded) {
        doc.fillStyle = print::FillStyle::Solid;
        doc.fillColor = kShade;
    }
    doc.rectangle(MM(x1), MM(y1), MM(x2), MM(y2));
    doc.fillStyle = print::FillStyle::Transparent;
}

// A grey area without border, drawn before the lines over it.
void shade(Document& doc, double x1, double y1, double x2, double y2)
{
    // With no pen the grey has no border of its own. Pen and fill are put back afterwards, so
    // frames drawn after it are neither borderless nor filled.
    doc.penStyle = print::PenStyle::None;
    doc.fillStyle = print::FillStyle::Solid;
    doc.fillColor = kShade;
    doc.rectangle(MM(x1), MM(y1), MM(x2), MM(y2));
    doc.fillStyle = print::FillStyle::Transparent;
    doc.penStyle = print::PenStyle::Solid;
}

// An empty square of 2 mm.
void square(Document& doc, double x, double y)
{
    doc.penWidth = kBoxPen;
    doc.rectangle(MM(x), MM(y), MM(x + 2), MM(y + 2));
}

void tx(Document& doc, const QString& text, double x, double y, double size = 8, bool bold = false)
{
    print::fncVSTXmm(doc, text, x, y, size, bold);
}

// A heading written upwards from (x, y).
void upwards(Document& doc, const QString& text, double x, double y, bool bold)
{
    // The angle is set back to 0 straight after the text, so all following text runs horizontally.
    doc.textAngle = 900;
    tx(doc, text, x, y, 8, bold);
    doc.textAngle = 0;
}

// An empty square with its label 4 mm to the right and half a millimetre higher.
void labelledSquare(Document& doc, const QString& label, double x, double y, bool bold)
{
    square(doc, x, y);
    tx(doc, label, x + 4, y - 0.5, 8, bold);
}

// One table row at y: the cells after the leading empty column, in the
// columns of format ("width|>width;" in twips).
void tableRow(Document& doc, double y, const QString& format, const QStringList& cells)
{
    // Each cell is cleaned with fncVSPutz before joining. The row string starts with "|" for the
    // empty leading column and ends with ";", so cells {"a", "b"} become "|a|b;".
    QStringList cleaned;
    for (const QString& c : cells)
        cleaned << print::fncVSPutz(c);
    // The table is placed at the document's current Y, so that position is moved to the row's
    // height first.
    doc.setCurrentY(MM(y));
    doc.addTable(format, QLatin1Char('|') + cleaned.join(QLatin1Char('|')) + QLatin1Char(';'));
}

QString columns(std::initializer_list<std::pair<const char*, double>> widths)
{
    // Each pair becomes its alignment prefix followed by the width converted by MM, and the parts
    // are joined with "|" and ended with ";". The empty prefix gives a column without a prefix.
    QStringList out;
    for (const auto& [align, mm] : widths)
        out << QString::fromLatin1(align) + QString::number(MM(mm));
    return out.join(QLatin1Char('|')) + QLatin1Char(';');
}

// --- Values ---------------------------------------------------------------------------

QString joined(const QStringList& parts)
{
    // The parts are trimmed one by one and again once joined. An empty part at either end leaves
    // no extra space, but an empty part in the middle leaves two spaces, as in {"Muster", "",
    // "Dr."} giving "Muster  Dr.".
    QStringList out;
    for (const QString& p : parts)
        out << p.trimmed();
    return out.join(QLatin1Char(' ')).trimmed();
}

QString currency(double value)
{
    // Formats with the application's default locale, so the currency sign and decimal separator
    // follow that locale.
    return QLocale().toCurrencyString(value);
}

// A number the totals multiply with: null and empty count 0, what cannot be
// read as a number stops the print.
double amountOf(const QVariant& value, const char* column)
{
    // The error names the column and the raw value. Thrown inside the fncDruckVO lambda, it ends
    // the print there.
    const std::optional<double> d = xCToDChecked(value);
    if (!d)
        throw OpxError(err::TypeMismatch,
                       QStringLiteral("Typen unverträglich: %1 = '%2'").arg(QLatin1String(column), value.toString()));
    return *d;
}

// "+0.00;-0.00": the sign always, two decimals.
QString signedDioptre(double value)
{
    // The absolute value is formatted, so the sign is added exactly once. -0.5 gives "-0.50" with
    // the locale's decimal point, and 0 gives "+0.00".
    const QString digits =
        QString::number(std::fabs(value), 'f', 2).replace(QLatin1Char('.'), QLocale().decimalPoint());
    return (value < 0 ? QLatin1Char('-') : QLatin1Char('+')) + digits;
}

// "000;000;0": three digits without sign, a lone 0 for zero; a text that is
// no number prints as it is.
QString axisText(const QString& axis)
{
    // A blank axis gives an empty cell, and a text that is not a number is printed as it stands.
    const QString t = axis.trimmed();
    if (t.isEmpty())
        return {};
    const std::optional<double> v = xCToDChecked(t);
    if (!v)
        return t;
    // Only an exact zero prints the lone "0". An axis of 0.3 rounds to 0 and gives "000", while 90
    // gives "090" and -5 gives "005", because the sign is dropped.
    if (*v == 0)
        return QStringLiteral("0");
    const double whole = std::round(std::fabs(*v));
    // Values this large are printed as plain digits and are not converted to qint64.
    if (whole >= 1e15)
        return QString::number(whole, 'f', 0);
    return QString::number(static_cast<qint64>(whole)).rightJustified(3, QLatin1Char('0'));
}

struct Eye {
    double sph = 0;
    double cyl = 0;
    double add = 0;
    QString axe;

    // Takes the position's non-empty values while nothing has been taken that
    // adds up to more than 0.
    void take(const QString& s, const QString& c, const QString& a, const QString& ad)
    {
        // After a position has set sph or cyl so that their sum is not zero, later positions are
        // ignored for this eye. A position that gives only an axis, or an sph and cyl that cancel,
        // leaves the sum at 0, and the next position may overwrite those values.
        if (sph + cyl != 0)
            return;
        if (!s.trimmed().isEmpty())
            sph = xCToD(s);
        if (!c.trimmed().isEmpty())
            cyl = xCToD(c);
        if (!a.trimmed().isEmpty())
            axe = a.trimmed();
        if (!ad.trimmed().isEmpty())
            add = xCToD(ad);
    }
};

// The cells of a lens row: sphere, cylinder, axis.
struct LensRow {
    QString sph, cyl, axe;
};

LensRow distanceRow(const Eye& e)
{
    // With no cylinder the cylinder and axis cells stay empty, even when an axis was entered.
    if (e.cyl == 0)
        return {signedDioptre(e.sph), {}, {}};
    return {signedDioptre(e.sph), signedDioptre(e.cyl), axisText(e.axe)};
}

LensRow nearRow(const Eye& e)
{
    const LensRow distance = distanceRow(e);
    // Without a positive addition the near row is blank except for the distance axis, and that
    // axis is itself empty when there is no cylinder.
    if (!(e.add > 0))
        return {{}, {}, distance.axe};
    // The near sphere is the distance sphere plus the addition: sph -1.00 with add 2.50 prints
    // "+1.50". Cylinder and axis are copied from the distance row.
    return {signedDioptre(e.sph + e.add), distance.cyl, distance.axe};
}

// --- The form -------------------------------------------------------------------------

struct FormValues {
    QString name, svnr, fund, address, insuredName, insuredSvnr;
    bool exempt = false;
    std::vector<ClaimStore::PrescriptionPosition> positions;
    QString sbBrutto, kaBrutto, vpnuw, vdat;
    QString practiceName, practiceAddition, practiceStreet, practicePlz, practiceTown;
};

void drawInsured(Document& doc, const FormValues& v)
{
    frame(doc, 13, 20, 195.5, 54);
    vline(doc, 21, 20, 54);
    for (const double y : {29.5, 38.0, 46.5})
        hline(doc, y, 21, 195.5);
    vline(doc, 106, 29.5, 38);
    vline(doc, 152.5, 29.5, 38);
    vline(doc, 152.5, 46.5, 54);
    upwards(doc, QStringLiteral("Versichertendaten"), 15, 50, true);

    // value is a reference into v, so the table holds no copies and is valid only while v lives.
    struct Field {
        const char* label;
        double lx, ly;
        const QString& value;
        double vx, vy;
    };
    const Field fields[] = {
        {"Name Patient:", 23, 23, v.name, 45, 22.2},
        {"VSNR:", 23, 32, v.svnr, 35, 31.2},
        {"Kostenträger:", 108, 32, v.fund, 130, 31.2},
        {"Anschrift:", 23, 40.3, v.address, 40, 39.5},
        {"Name Versicherter:", 23, 48.5, v.insuredName, 55, 47.7},
        {"VSNR:", 154, 48.5, v.insuredSvnr, 165, 47.7},
    };
    // Each label is set 8 pt bold, and its value is set 11 pt plain at its own position.
    for (const Field& f : fields) {
        tx(doc, QString::fromUtf8(f.label), f.lx, f.ly, 8, true);
        tx(doc, f.value, f.vx, f.vy, 11, false);
    }
    tx(doc, QStringLiteral("Kostenanteilsbefreiung"), 157, 30, 8, true);
    // The ja box gets the exempt flag and the nein box gets its negation, so exactly one of the
    // pair is passed as checked.
    print::VSDrawCB2mm(doc, 164, 34.3, v.exempt, QStringLiteral("ja"), true, kBoxPen);
    print::VSDrawCB2mm(doc, 174, 34.3, !v.exempt, QStringLiteral("nein"), true, kBoxPen);
}

void drawSupplyRules(Document& doc)
{
    // The grey areas are drawn before the frame and the lines, so the grey does not cover them.
    shade(doc, 21, 121, 109, 156);
    shade(doc, 109, 170, 195.5, 205);
    frame(doc, 13, 57, 195.5, 205);
    vline(doc, 21, 57, 205);
    for (const double y : {65.0, 81.0, 88.0, 128.0, 142.0, 156.0})
        hline(doc, y, 21, 195.5);
    hline(doc, 121, 109, 195.5);
    for (const double y : {135.0, 149.0})
        hline(doc, y, 31, 195.5);
    for (const double y : {163.0, 177.0, 184.0, 191.0, 198.0})
        hline(doc, y, 109, 195.5);
    vline(doc, 56, 57, 65);
    vline(doc, 56, 81, 88);
    vline(doc, 66, 65, 81);
    vline(doc, 81, 65, 81);
    vline(doc, 128.5, 81, 88);
    vline(doc, 109, 88, 205);
    for (const double x : {31.0, 38.0, 63.0, 85.0})
        vline(doc, x, 121, 156);
    vline(doc, 128, 128, 170);
    vline(doc, 168, 128, 205);
    upwards(doc, QStringLiteral("Versorgung, Messung und Verrechnung"), 15, 159, true);
}

void drawSupplyTexts(Document& doc)
{
    // These checkboxes and the squares below are always passed unchecked or drawn empty, to be
    // filled in by hand.
    print::VSDrawCB2mm(doc, 23, 60, false, QStringLiteral("Erstversorgung"), true, kBoxPen);
    print::VSDrawCB2mm(doc, 58, 60, false, QStringLiteral("Folgeversorgung"), true, kBoxPen);
    tx(doc, QStringLiteral("Vorbezug (M/J):"), 94, 59.5);
    dotted(doc, 115, 130, 62.5);

    tx(doc, QStringLiteral("Fachärztliche Verordnung:"), 23, 71.5, 8, true);
    square(doc, 68, 69.5);
    tx(doc, QStringLiteral("ja"), 72, 69);
    square(doc, 68, 74.5);
    tx(doc, QStringLiteral("nein"), 72, 74);
    dotted(doc, 89, 187, 76.5);
    tx(doc, QStringLiteral("Name des Arztes, Vertragspartnernummer, Verordnungsdatum"), 99, 77);

    tx(doc, QStringLiteral("Versorgung:"), 23, 83, 8, true);
    const std::pair<const char*, double> kinds[] = {{"Brille", 58}, {"Kontaktlinse", 72}, {"vergrößernde Sehhilfe", 94},
                                                    {"R", 144},     {"L", 156},           {"Fassung", 167}};
    for (const auto& [label, x] : kinds)
        labelledSquare(doc, QString::fromUtf8(label), x, 83.5, false);

    tx(doc, QStringLiteral("Angepasst von:"), 23, 90, 8, true);
    dotted(doc, 23, 94, 107);
    tx(doc, QStringLiteral("autorisierter Augenoptikermeister*in"), 23, 109, 8, true);
    tx(doc, QStringLiteral("autorisierter Kontaktlinsenoptiker*in"), 23, 114.5, 8, true);

    tx(doc, QStringLiteral("Art des Sehbehelfes:"), 111, 90, 8, true);
    labelledSquare(doc, QStringLiteral("Ferne"), 111, 97.5, true);
    labelledSquare(doc, QStringLiteral("Nähe"), 127, 97.5, true);
    labelledSquare(doc, QStringLiteral("Mehrstärken"), 142, 97.5, true);
    labelledSquare(doc, QStringLiteral("Visus    :"), 111, 104.5, true);
    tx(doc, QStringLiteral("cc"), 123.2, 105.2, 6, false);
    labelledSquare(doc, QStringLiteral("Sonderanfertigung inkl.Begründung:"), 111, 111.5, true);
}

void drawLenses(Document& doc, const FormValues& v)
{
    tx(doc, QStringLiteral("sphärisch"), 44, 123, 8, true);
    tx(doc, QStringLiteral("cylindrisch"), 66, 123, 8, true);
    tx(doc, QStringLiteral("Achse Tabo"), 88, 123, 8, true);
    for (const double y : {130.0, 144.0}) {
        tx(doc, QStringLiteral("R"), 34, y, 8, true);
        tx(doc, QStringLiteral("L"), 34, y + 7, 8, true);
    }
    upwards(doc, QStringLiteral("Ferne"), 23, 139, true);
    upwards(doc, QStringLiteral("Nähe"), 23, 152, true);

    Eye right;
    Eye left;
    // Positions are offered to both eyes in the order the store returns them, so an earlier
    // position takes precedence, as Eye::take describes.
    for (const ClaimStore::PrescriptionPosition& p : v.positions) {
        right.take(p.rsph, p.rcyl, p.raxe, p.radd);
        left.take(p.lsph, p.lcyl, p.laxe, p.ladd);
    }
    // After the 43 mm leading column the five cells are sphere, a gap, cylinder, a gap and axis,
    // which matches the cell list in row below.
    const QString format = columns({{"", 43}, {">", 15}, {"", 8}, {">", 15}, {"", 8}, {"^", 15}});
    // Only the table rows take their size from the document font here; each tx call passes its own
    // size.
    doc.font().size = 11;
    const auto row = [&](double y, const LensRow& r) { tableRow(doc, y, format, {r.sph, {}, r.cyl, {}, r.axe}); };
    row(129.5, distanceRow(right));
    row(136.5, distanceRow(left));
    // The near rows are drawn only when at least one eye has a positive addition; otherwise the
    // near area stays empty.
    if (right.add > 0 || left.add > 0) {
        row(143.5, nearRow(right));
        row(150.5, nearRow(left));
    }
}

void drawBilling(Document& doc, const FormValues& v)
{
    tx(doc, QStringLiteral("Verrechnung"), 143, 123, 8, true);
    tx(doc, QStringLiteral("Anzahl"), 114, 130, 8, true);
    tx(doc, QStringLiteral("Positionsnummer"), 135, 130, 8, true);
    tx(doc, QStringLiteral("Betrag in Euro"), 172, 130, 8, true);

    // The cells fill the columns after the leading 110 mm: quantity, a gap, the position number
    // and the amount.
    const QString format = columns({{"", 110}, {">", 12}, {"", 10}, {"", 35}, {">", 25}});
    doc.font().size = 11;
    double sum = 0;
    double y = 136.5;
    for (const ClaimStore::PrescriptionPosition& p : v.positions) {
        // Each line's amount is quantity times net tariff, for example 2 × 45.50 = 91.00. A value
        // that is not a number throws before anything is added to the sum.
        const double amount = amountOf(p.anz, "ANZ") * amountOf(p.tarifNetto, "TARIFNETTO");
        sum += amount;
        // Rows start at 136.5 mm and move down 7 mm for each position.
        tableRow(doc, y, format, {textOf(p.anz).trimmed(), {}, p.posNr.trimmed(), currency(amount)});
        y += 7;
    }

    const char* labels[] = {"Gesamtbetrag netto", "+20% UST", "Gesamtbetrag Brutto", "- Selbstbehalt",
                            "Kassenleistung Brutto"};
    // The labels sit at 172 + 7i mm and their amounts at 171 + 7i mm, one millimetre higher for
    // the 11 pt figures.
    for (int i = 0; i < 5; ++i)
        tx(doc, QString::fromLatin1(labels[i]), 111, 172 + 7 * i, 8, true);

    const double net = roundCents(sum);
    // The net sum is rounded to cents before the VAT is derived. For net 91.00 the VAT is 109.20 −
    // 91.00 = 18.20, and the gross total is 109.20.
    const double vat = roundCents(net * 1.2 - net);
    // Only the first three totals are computed. The deductible and the fund's gross amount are
    // printed exactly as the caller passed them.
    const QString amounts[] = {currency(net), currency(vat), currency(net + vat), v.sbBrutto, v.kaBrutto};
    const QString totals = columns({{"", 167}, {">", 25}});
    doc.font().size = 11;
    for (int i = 0; i < 5; ++i)
        tableRow(doc, 171 + 7 * i, totals, {amounts[i]});
}

void drawConfirmation(Document& doc)
{
    frame(doc, 13, 207.5, 195.5, 243.5, true);
    tx(doc, QStringLiteral("Bestätigung des Patienten"), 86, 208, 8, true);
    const std::pair<const char*, double> lines[] = {
        {"Der Sehbehelf wurde mir angepasst.", 213},
        {"Eine tarifliche Versorgung wurde mir angeboten.", 217},
        {"Ich bestätige den ordnungsgemäßen Erhalt.", 221},
        {"Ich nehme zur Kenntnis, dass eine regelmäßige medizinische Kontrolle beim Augenfacharzt, auch wenn keine "
         "Probleme auftreten,",
         225},
    };
    // Each statement gets an empty square 0.5 mm below its text position. The text's second line,
    // set after the loop, has no square.
    for (const auto& [text, y] : lines) {
        square(doc, 18, y + 0.5);
        tx(doc, QString::fromUtf8(text), 24.5, y, 7.5);
    }
    tx(doc, QStringLiteral("ungefähr 1 x pro Jahr durchgeführt werden soll."), 24.5, 229, 7.5);
    line(doc, 40, 239, 80, 239, kBoxPen);
    tx(doc, QStringLiteral("Empfangsdatum"), 50, 239.5);
    line(doc, 131, 239, 171, 239, kBoxPen);
    tx(doc, QStringLiteral("Unterschrift Versicherte/Versicherter"), 129, 239.5);
}

void drawPractice(Document& doc, const FormValues& v)
{
    frame(doc, 13, 246, 195.5, 270);
    vline(doc, 84.5, 246, 270);
    tx(doc, QStringLiteral("Vertragspartnernummer:"), 16, 250, 8, true);
    tx(doc, v.vpnuw, 50, 249, 11);
    tx(doc, QStringLiteral("Filialnummer / Adresse:"), 16, 257, 8, true);
    // fncVSText gets no size or weight argument, so both are set on the document font before each
    // block.
    doc.font().size = 8;
    doc.font().bold = false;
    // The address block is the street, then a second line with postcode and town, wrapped within
    // 65 mm.
    print::fncVSText(doc, v.practiceStreet + QStringLiteral("\r\n") + v.practicePlz + QLatin1Char(' ') + v.practiceTown,
                     MM(25), MM(261), MM(65));
    tx(doc, v.vdat, 90, 254, 11);
    doc.font().size = 7;
    doc.font().bold = true;
    // The stamp block lists name, addition, street and "postcode town" on separate lines, and
    // lines that are empty still take their place.
    print::fncVSText(doc,
                     QStringList{v.practiceName, v.practiceAddition, v.practiceStreet,
                                 v.practicePlz + QLatin1Char(' ') + v.practiceTown}
                         .join(QStringLiteral("\r\n")),
                     MM(115), MM(247), MM(75));
    doc.font().bold = false;
    dotted(doc, 109, 173, 261.5);
    tx(doc, QStringLiteral("Datum, Stempel, Unterschrift des autorisierten anpassenden"), 109, 262, 7);
    tx(doc, QStringLiteral("Augenoptikermeisters/Kontaktlinsenoptikers"), 118, 265, 7);
}

void drawFooter(Document& doc)
{
    tx(doc,
       QStringLiteral("Informationen nach Art. 13 und 14 Datenschutz-Grundverordnung betreffend die Verarbeitung Ihrer "
                      "personenbezogenen Daten"),
       21, 275, 7);
    tx(doc,
       QStringLiteral("finden Sie auf den Datenschutzseiten im Internetauftritt Ihres Krankenversicherungsträgers."),
       21, 278, 7);
    tx(doc, QStringLiteral("Seite 1/1"), 186, 274, 7);
    // The form number is written upwards along the right edge, and the angle is then set back.
    doc.textAngle = 900;
    tx(doc, QStringLiteral("ÖGK-VM2/0022-01/V01"), 200, 275, 7);
    doc.textAngle = 0;
}

Document drawForm(AppContext& ctx, const FormValues& v)
{
    Document doc;
    // The output device is the printer name stored for the user. Header, footer and margins are
    // cleared, so the page carries only the drawn form.
    doc.setup().device = print::storedPrinterName(ctx);
    doc.setup().header.clear();
    doc.setup().footer.clear();
    doc.setMargins(0, 0, 0, 0);
    doc.font() = print::Font{QStringLiteral("Arial"), 8};
    doc.start();

    tx(doc, QStringLiteral("unmittelbare Verordnung"), 79, 14, 12, true);
    drawInsured(doc, v);
    drawSupplyRules(doc);
    drawSupplyTexts(doc);
    drawLenses(doc, v);
    drawBilling(doc, v);
    drawConfirmation(doc);
    drawPractice(doc, v);
    drawFooter(doc);
    doc.end();
    return doc;
}

// The user's own folder inside the temporary folder: made 0700, and refused
// when something else stands there or it belongs to another user.
QString privateTempFolder()
{
    // The folder is named after the user id, so each user gets a separate folder under the
    // temporary path.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("opx-%1").arg(::getuid()));
    ensurePrivateFolder(folder);
    struct stat st {};
    const QByteArray name = QFile::encodeName(folder);
    // lstat does not follow links, so a symbolic link standing at this path fails the directory
    // test and is refused just like a plain file.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw OpxError(
            err::PermissionDenied,
            QStringLiteral("Das Verzeichnis %1 gehört nicht dem Benutzer.").arg(QDir::toNativeSeparators(folder)));
    // Any group or other permission bit present leads to a chmod back to owner-only access.
    if ((st.st_mode & 077) != 0)
        ::chmod(name.constData(), 0700);
    return folder;
}

}  // namespace

QString druckVOFilePath()
{
    // Builds the same folder path as privateTempFolder, but neither creates it nor checks it.
    return QDir(QDir(QDir::tempPath()).filePath(QStringLiteral("opx-%1").arg(::getuid())))
        .filePath(QStringLiteral("UmittelbareVO.tmp"));
}

std::optional<Document> fncDruckVO(AppContext& ctx, const DruckVOInput& input)
{
    // The work runs through guarded with the source name and an empty optional as the fallback
    // value.
    return guarded(ctx.errlog(), kSource, std::optional<Document>{}, [&]() -> std::optional<Document> {
        // The date is checked first, so a missing date stops the print before anything is read
        // from the database.
        if (!input.vdat.isValid()) {
            ctx.prompter().warning(kHinweis, QStringLiteral("Bitte Verordnungsdatum wählen!"));
            return std::nullopt;
        }
        const std::optional<Claim> claim = ClaimStore(ctx.db()).find(input.scheinId);
        if (!claim) {
            ctx.prompter().warning(kHinweis, QStringLiteral("Kassenantrag nicht vorhanden!"));
            return std::nullopt;
        }
        PatientStore patients(ctx.db());
        const std::optional<Patient> patient = patients.find(claim->pid);
        // The flags supply the exemption mark. Both the patient and the flags must be found, or
        // the print stops with the same warning.
        const std::optional<PatientStore::ForClaim> flags = patients.forClaim(claim->pid);
        if (!patient || !flags) {
            ctx.prompter().warning(kHinweis, QStringLiteral("Patient nicht vorhanden!"));
            return std::nullopt;
        }

        FormValues v;
        // The name reads surname, first name, and then the title when the title is not blank.
        QStringList name{patient->pnname, patient->pvname};
        if (!patient->ptitel.trimmed().isEmpty())
            name << patient->ptitel;
        v.name = joined(name);
        // The number is the trimmed insurance number followed by fncDC10toDC6's text for pgebdc10,
        // or by nothing when that function gives no value.
        v.svnr = patient->psvnr.trimmed() + fncDC10toDC6(patient->pgebdc10).value_or(QString());
        v.fund = input.kassKBez;
        // The separators are always written, so a patient without an address prints ", " with a
        // space after it.
        v.address = patient->pstrasse.trimmed() + QStringLiteral(", ") + patient->pplz.trimmed() + QLatin1Char(' ') +
                    patient->port.trimmed();
        // The policyholder's name parts are not trimmed one by one; only the joined result is
        // trimmed at its ends.
        QString insured = patient->vnname + QLatin1Char(' ') + patient->vvname;
        if (!patient->vtitel.trimmed().isEmpty())
            insured += QLatin1Char(' ') + patient->vtitel;
        v.insuredName = insured.trimmed();
        v.insuredSvnr = patient->vsvnr.trimmed() + fncDC10toDC6(patient->vgebdc10).value_or(QString());
        v.exempt = flags->kzNoSb;
        v.positions = ClaimStore(ctx.db()).prescriptionPositions(input.scheinId);
        v.sbBrutto = input.sbBrutto;
        v.kaBrutto = input.kaBrutto;
        v.vpnuw = input.vpnuw.trimmed();
        // Prints as day.month.year, for example 05.03.2024.
        v.vdat = input.vdat.toString(QStringLiteral("dd.MM.yyyy"));
        const ParameterMap& par = ctx.params();
        v.practiceName = par.get(264);
        v.practiceAddition = par.get(265);
        v.practiceStreet = par.get(266);
        v.practicePlz = par.get(267);
        v.practiceTown = par.get(268);

        Document doc = drawForm(ctx, v);
        // Creates or checks the folder before saving, and throws if it belongs to another user.
        // Its return value is not needed, because druckVOFilePath names a file inside the same
        // folder.
        privateTempFolder();
        doc.save(druckVOFilePath());
        return doc;
    });
}

}  // namespace opx
