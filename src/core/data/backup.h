#pragma once

#include "core/data/database.h"

#include <QString>

namespace opx {

class AppContext;

// Backups of the program's database.
//
// SQLite: a copy made with SQLite's online backup from a connection of its
// own, so the copy is consistent while the program or another workstation
// keeps working; the copy is a plain SQLite file ("*.sqlite").
// PostgreSQL: an archive of pg_dump's custom format ("*.pgdump"), restored
// with pg_restore in a single transaction.
//
// Files are written 0600 beside their target and renamed into place; the
// default folder is made 0700.

// "Datensicherung" in the program folder.
QString backupFolder(const AppContext& ctx);
// A new dated name in the backup folder, "opx-YYYY-MM-DD-HHMMSS" with the
// suffix of the backend.
QString defaultBackupPath(const AppContext& ctx, Backend backend);
// The file kinds a file dialog offers for backups of the backend.
QString backupFileFilter(Backend backend);

// Writes a backup of the database to path, replacing a file that stands
// there only once the backup is complete. Throws OpxError with a German text.
void writeBackup(const DbTarget& target, const QString& path);

// The schema version (parameter 101) a backup holds, after checking that the
// file is whole and a backup of an OPX database of the backend. Throws
// OpxError with a German text for a damaged or foreign file.
int backupSchemaVersion(const DbTarget& target, const QString& path);

// Replaces the content of the database by the backup, after checking it: a
// damaged file or a backup of another schema version than wanted is refused.
// On a refusal or any failure on the way the database stays as it was.
// Throws OpxError with a German text. The program's own connection should be
// closed before.
void restoreBackup(const DbTarget& target, const QString& path, int wantedVersion);

// The database of the context (its --database address, else the setting,
// else the program folder's file).
DbTarget programDbTarget(const AppContext& ctx);

// "Datensicherung": writes a backup of the program's database to path, or to
// defaultBackupPath when path is empty, and says where it went. Errors are
// reported under source. The file written, empty on failure.
QString backupDatabase(AppContext& ctx, const QString& path, const QString& source);

// "Datensicherung zurückspielen": checks the file, asks, closes the
// program's connection, restores, and opens the database again when it was
// open. Errors are reported under source. True when the backup was restored.
bool restoreDatabase(AppContext& ctx, const QString& path, const QString& source);

// Before an operation that changes much at once (a schema upgrade, the reset
// of the movement data): asks whether a backup is to be made first. True when
// the operation may go on: the answer was No, or the backup was written. A
// failed backup is reported and stops the operation.
bool offerBackup(AppContext& ctx, const QString& before, const QString& source);

}  // namespace opx
