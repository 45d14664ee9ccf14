#pragma once

// Opening the files of the exchange with the funds that the program only
// shows: response files and billing files read back for the check.

#include "core/common/infile.h"

namespace opx {

class AppContext;

// Opens path for reading up to maxBytes. A missing file is told as
// "Datei <path> nicht gefunden!" ("Hinweis"), a file that cannot be opened is
// reported through the error log under source, any other refusal is told with
// its reason ("Hinweis"). The file comes back open, or with its problem.
InFile openShownFile(AppContext& ctx, const QString& path, qint64 maxBytes, const QString& source);

}  // namespace opx
