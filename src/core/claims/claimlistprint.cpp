/*
 * Lays out the claim list as plain fixed-width text in one print document. claimListDocument sets
 * the page header, margins and font, and then writes one paragraph per line: an empty line, the
 * heading, a rule of dashes, and one numbered line for each row. headingLine and rowLine share the
 * column table, so each title and each value takes the same width.
 */
#include "core/claims/claimlistprint.h"

#include "core/common/values.h"

#include <QStringList>

#include <iterator>

namespace opx {

namespace {

const QString kCourier = QStringLiteral("Courier New");
constexpr double kFontSize = 9;
constexpr int kMarginLeft = 800;
constexpr int kMarginRight = 500;
constexpr int kRuleWidth = 88;

struct Column {
    const char* title;
    int width;
};

// The number column, then the values in the order of ClaimListPrintRow.
constexpr Column kNumber{"Nr", 3};
// These widths pair by index with the values array in rowLine. A column added or moved here must
// be added or moved there as well, or values land under the wrong titles.
constexpr Column kValues[] = {{"Name", 25},    {"Kasse", 10},   {"Position", 20},
                              {"Verord.", 10}, {"Bewill.", 10}, {"US", 3}};

QString headingLine()
{
    QStringList titles{RPAD(QString::fromLatin1(kNumber.title), kNumber.width)};
    for (const Column& c : kValues)
        titles << RPAD(QString::fromLatin1(c.title), c.width);
    return titles.join(QLatin1Char(' '));
}

QString rowLine(int number, const ClaimListPrintRow& row)
{
    const QString values[] = {row.pname, row.kasskbez, row.postext, row.vdat, row.datbew, row.kzsign};
    // The running number is zero-padded to kNumber.width digits, so 7 prints as "007".
    // QString::arg treats the width as a minimum, so row 1000 widens the field by one character
    // and shifts the rest of that line.
    QString line = QStringLiteral("%1").arg(number, kNumber.width, 10, QLatin1Char('0'));
    for (size_t i = 0; i < std::size(kValues); ++i)
        line += QLatin1Char(' ') + RPAD(values[i], kValues[i].width, QStringLiteral("_"));
    return line;
}

}  // namespace

print::Document claimListDocument(const QString& programTitle, const std::vector<ClaimListPrintRow>& rows)
{
    print::Document doc;
    print::PageSetup& setup = doc.setup();
    setup.headerFont = print::Font{kCourier, kFontSize};
    setup.header = programTitle + QStringLiteral("|Scheinliste|%d");
    setup.pageBorder = true;
    setup.marginLeft = kMarginLeft;
    setup.marginRight = kMarginRight;
    doc.font() = print::Font{kCourier, kFontSize};

    doc.start();
    doc.paragraph(QString());
    doc.paragraph(headingLine());
    // The rule has a fixed length and is not computed from kValues, so it stays the same when the
    // column widths change.
    doc.paragraph(QString(kRuleWidth, QLatin1Char('-')));
    int number = 0;
    for (const ClaimListPrintRow& row : rows)
        doc.paragraph(rowLine(++number, row));
    doc.end();
    return doc;
}

}  // namespace opx
