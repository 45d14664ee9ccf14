#pragma once

// The printout of a billing file's check.

#include "core/print/document.h"
#include "core/responses/filecheck.h"

#include <QList>

namespace opx {

// The blocks as two-column tables in "Courier New" 10: per block its head row
// in bold, then one row per field, label and framed value (">" + text + "<").
// Labels and values are cleaned of the table's separators.
print::Document fileCheckDocument(const QList<FileCheckBlock>& blocks);

// The same printout made block by block, as a file is read: the document is
// started at once and holds every page of the blocks added so far; finish
// ends it.
class FileCheckDocumentBuilder {
public:
    explicit FileCheckDocumentBuilder(print::Document& doc);
    void add(const FileCheckBlock& block);
    void finish();

private:
    print::Document& m_doc;
};

}  // namespace opx
