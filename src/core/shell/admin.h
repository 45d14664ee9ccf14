#pragma once

#include <QString>

namespace opx {

class AppContext;

// The administrator's password as the settings store keeps it.
// True when typed is exactly that password; an empty text (the password
// window closed) never opens the administration.
bool adminPasswordMatches(const AppContext& ctx, const QString& typed);

// "Reset Bewegungsdaten": first offers a backup (offerBackup); a backup asked
// for that fails stops the reset. Then empties the billings, claims, claim positions and
// patients and sets the sequences of claims, claim positions and billings
// back to 1000, all in one transaction. The fund, diagnosis and parameter
// tables and the patient sequence stay as they are. Afterwards the box "Die
// Bewegungsdaten wurden zurückgesetzt!" is shown; an error is reported, nothing
// of the reset stays done, and the result is false.
bool fncResetBewegungsdaten(AppContext& ctx);

}  // namespace opx
