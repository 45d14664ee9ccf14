#include "core/responses/filecheckprint.h"

namespace opx {

namespace {

const QString kFormat = QStringLiteral("2000|8000;");

// The rows of the check hold their values framed; a value that is not gets
// its frame here, so that blanks and empty values can be seen.
QString framedValue(const QString& value)
{
    const bool framed = value.size() >= 2 && value.startsWith(QLatin1Char('>')) && value.endsWith(QLatin1Char('<'));
    return framed ? value : QLatin1Char('>') + value + QLatin1Char('<');
}

QString tableRow(const FileCheckRow& row)
{
    return print::fncVSPutz(row.label) + QLatin1Char('|') + print::fncVSPutz(framedValue(row.value)) + QLatin1Char(';');
}

}  // namespace

print::Document fileCheckDocument(const QList<FileCheckBlock>& blocks)
{
    print::Document doc;
    doc.setMargins(1000, 500, 500, 500);
    doc.font().name = QStringLiteral("Courier New");
    doc.font().size = 10;

    doc.start();
    for (const FileCheckBlock& block : blocks) {
        doc.font().bold = true;
        doc.addTable(kFormat, tableRow(block.head));
        doc.font().bold = false;
        for (const FileCheckRow& field : block.fields)
            doc.addTable(kFormat, tableRow(field));
    }
    doc.end();
    return doc;
}

}  // namespace opx
