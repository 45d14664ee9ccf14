#pragma once

#include <QString>

#include <functional>

namespace opx {

class AppContext;
class Database;

// The last schema version the upgrade steps lead to.
inline constexpr int kSchemaVersionLastStep = 1039;

// fncDBM: brings the database from schema version found to wanted. Every step
// numbered above found and up to wanted runs in ascending order, each in a
// transaction of its own that also stores the step's number in parameter 101;
// a failing step leaves nothing of itself behind, so the next run goes on from
// the last complete one. status receives the text of each step that has one,
// before the step runs. At the end parameter 101 holds wanted. The first error
// is reported under "ModOPX/fncDBM", the remaining steps are skipped and the
// result is false.
bool fncDBM(AppContext& ctx, Database& db, int found, int wanted, const std::function<void(const QString&)>& status);

// A database made by this program starts without the Windows folder the
// upgrade enters as the receive folder (parameter 504, all workstations): left
// empty, the folder under the program folder is used. Run once the new
// database has been upgraded; a folder set otherwise is kept.
void clearNewDatabaseFolders(Database& db);

// True when the table has the column.
bool fncDBMColumnExist(Database& db, const QString& table, const QString& column);
// True when a view of that name exists.
bool fncDBMViewExist(Database& db, const QString& name);
// Replaces an existing view by one with the given SELECT; a missing view only
// shows a box and nothing changes.
void fncDBMViewUpdate(AppContext& ctx, Database& db, const QString& name, const QString& selectStatement);
// Adds the global parameter row when no row of any workstation has that number;
// true when it was added. A null value is stored as an empty text.
bool fncDBMParAdd(Database& db, int number, const QString& name, const QString& value, const QString& type,
                  const QString& help);
// Deletes every row of the parameter number.
void fncDBMParDel(Database& db, int number);

}  // namespace opx
