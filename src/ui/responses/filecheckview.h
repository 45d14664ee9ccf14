#pragma once

#include "ui/print/frmdruck.h"

#include <QString>

namespace opx {
class AppContext;
}

namespace opx::ui {

// The check of the billing file at path, laid out for the preview as the file
// is read: the first page shows as soon as it is full, then what was added a
// few times a second; a preview closed on the way ends the reading. Nothing is
// shown for a file that cannot be read (after the check's message).
DruckFill fileCheckFill(AppContext& ctx, const QString& path);

}  // namespace opx::ui
