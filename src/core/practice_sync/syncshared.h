#pragma once

#include "core/practice_sync/sync.h"

#include <QString>

namespace opx {

class AppContext;

namespace syncdetail {

// "Die Synchronisationsdatei" and the file's name, the start of a refusal;
// without a name when there is none.
QString theSyncFile(const QString& fileName);

// The refusal of a file that holds nothing but blanks and line ends (after a
// UTF-8 byte order mark); empty when it holds more.
QString emptyFileRefusal(const QString& fileName, QByteArrayView bytes);

// The refusal of a file whose bytes hold a NUL or another control character
// than tab and line end, with the line of the first; empty when there is none.
QString binaryRefusal(const QString& fileName, QStringView text);

// A refused file: the reason shown as a warning titled "Hinweis", as the
// other refusals of a synchronisation file are, and given back.
SyncOutcome refuseSyncFile(AppContext& ctx, const QString& reason);

// The fund listing the practice system's code among the comma-separated codes
// of its EXTID (the last of several); 0 when none does.
int fundByCode(AppContext& ctx, const QString& code);

// The fund for a code: the one listing it, or else the one the user picks after
// the warning, which then learns the code (when its list stays within 50
// characters). 0 when none was found or picked.
int fundForCode(AppContext& ctx, SyncHost& host, const QString& code);

// Steps shared by both formats' patient matching, after the names are known:
// the patients of that name, the questions and the merge dialog. 0 stops.
// linked (when given) tells whether an existing patient was taken.
int matchPatient(AppContext& ctx, SyncHost& host, const QString& surname, const QString& firstName,
                 const QString& birthText, bool* linked = nullptr);

// Saves the patient's data from the practice system: the columns that differ
// from what was read before (read); for a patient linked by the matching as
// the merge of the two ("Zusammenführung").
void saveSyncedPatient(AppContext& ctx, const PatientSyncRow& read, const PatientSyncRow& row, bool linked);

// The claim question for the patient; a new claim (fncScheinAdd) on Yes. The
// open claim found is given back in openScheinId (0 for none).
int offerClaim(AppContext& ctx, int pid, int kassId, const QString& displayName, int& openScheinId);

}  // namespace syncdetail
}  // namespace opx
