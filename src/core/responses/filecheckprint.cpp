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

FileCheckDocumentBuilder::FileCheckDocumentBuilder(print::Document& doc) : m_doc(doc)
{
    m_doc.setMargins(1000, 500, 500, 500);
    m_doc.font().name = QStringLiteral("Courier New");
    m_doc.font().size = 10;
    m_doc.start();
}

void FileCheckDocumentBuilder::add(const FileCheckBlock& block)
{
    m_doc.font().bold = true;
    m_doc.addTable(kFormat, tableRow(block.head));
    m_doc.font().bold = false;
    for (const FileCheckRow& field : block.fields)
        m_doc.addTable(kFormat, tableRow(field));
}

void FileCheckDocumentBuilder::finish()
{
    m_doc.end();
}

print::Document fileCheckDocument(const QList<FileCheckBlock>& blocks)
{
    print::Document doc;
    FileCheckDocumentBuilder builder(doc);
    for (const FileCheckBlock& block : blocks)
        builder.add(block);
    builder.finish();
    return doc;
}

}  // namespace opx
