#pragma once

// Stored printouts and the printer choice of the workstation.

#include "core/print/document.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace opx {

class AppContext;

namespace print {

// The path of a stored printout in the print folder.
QString storedPrintoutPath(const AppContext& ctx, const QString& fileName);

// Loads a stored printout for the preview. A file that is not there gives the
// warning "Datei '<path>' nicht verfügbar!" ("Hinweis"), a damaged one or one
// of an unknown format its German text ("Hinweis"); both give none.
std::optional<Document> loadStoredPrintout(AppContext& ctx, const QString& fileName);

// The printer name stored for the practice (empty: the platform's default).
QString storedPrinterName(const AppContext& ctx);
void setStoredPrinterName(AppContext& ctx, const QString& name);
// fncPrinterSettingGet: the stored printer name becomes the document's device
// when it is one of the available printers; a printer that is gone leaves the
// device as it is.
void fncPrinterSettingGet(const AppContext& ctx, Document& doc, const QStringList& available);

}  // namespace print
}  // namespace opx
