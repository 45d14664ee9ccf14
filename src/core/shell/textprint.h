#pragma once

#include "core/print/document.h"

#include <QDate>
#include <QString>

namespace opx {

// The printout of the text window: portrait, 15 mm margins, lines at the top
// and the bottom of the page, Verdana 8 pt, the caption left and the date
// right in the header, shown at 120 %; the text as one block, its line breaks
// kept and long lines wrapped.
print::Document textDocument(const QString& caption, const QString& text, const QDate& today);

}  // namespace opx
