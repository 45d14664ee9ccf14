#pragma once

#include "core/store/records.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// A stored billing as the archive lists it.
struct ArchiveEntry {
    Billing billing;
    QString fundName;  // the fund's short name; empty when the fund is gone
    int claims = 0;    // the claims the billing holds
};

// The stored billings, newest first; numbers reserved by runs in progress are
// left out.
std::vector<ArchiveEntry> archiveEntries(AppContext& ctx);

// The billing period of a billing file of the billing-file folder as its
// SA00 names it, "ZZ/JJ"; empty when the file or its SA00 cannot be read.
QString billingFilePeriod(AppContext& ctx, const QString& fileName);

// Returns the claims of a stored billing to the unbilled state and deletes its
// archive row, both or neither. The billing file and the stored printouts stay.
// The claims returned; std::nullopt when no stored billing has the number.
std::optional<int> removeBilling(AppContext& ctx, int kassAbrId);
// fncDel of the archive: asks "Soll diese Abrechnung wirklich entfernt
// werden?" and removes the billing on Yes; true when it was removed. Errors go
// to the error log.
bool fncAbrDel(AppContext& ctx, int kassAbrId);

// The lines of a billing file without its ELDA envelope: every line whose
// first two characters (a short line filled with "0") are neither "00" nor
// "99", each ended by CR LF. The bytes of the kept lines are not changed.
QByteArray withoutEnvelope(const QByteArray& content);

// Copies the billing file source to target, with its ELDA envelope (the file
// unchanged; refused with a warning when it does not start with "00") or
// without. The target is written in one piece and read back; true only when it
// then holds what was meant. A missing source gives false without a message;
// write errors go to the error log.
bool fncDHHFileCopy(AppContext& ctx, const QString& source, const QString& target, bool withEnvelope);

// Copies a billing file of the billing-file folder to the diskette, or, when
// none is ready, to a folder the user chooses; true when it was copied and
// read back (the user was told).
bool fncDHHToDisk(AppContext& ctx, const QString& fileName);
// Copies a billing file of the billing-file folder into folder, with or
// without its envelope; true when it was copied and read back. What stops the
// copy is shown as a warning.
bool fncDHHToFolder(AppContext& ctx, const QString& fileName, const QString& folder, bool withEnvelope);
// Copies a billing file of the billing-file folder with its envelope into the
// ELDA send folder (parameter 203); true when it was copied and read back.
bool fncDHHToELDA(AppContext& ctx, const QString& fileName);

}  // namespace opx
