#pragma once

#include <QString>

#include <vector>

namespace opx {

class Database;

// Change tracking: every insert, update and delete of the tracked tables
// writes rows into OPX_HIST (when, who, the action under way, table, key,
// field, old and new value), and every update raises the row's ROWVER, so an
// editor can tell that its row changed since it was loaded.
//
// Both are done by triggers, in the same statement as the change: a change
// whose history cannot be written fails with it. On PostgreSQL the triggers are
// part of the schema and also announce each change with NOTIFY on the channel
// kChangeChannel ("TABLE:KEY"). On SQLite the ROWVER triggers are part of the
// schema (so that any writer raises the version), while the history triggers
// are made for each connection of the program (installChangeTracking), since
// they call the connection's functions opx_actor() and opx_action().
struct TrackedTable {
    const char* name;
    const char* key;     // the key column
    const char* parent;  // the column naming the owning row (claim of a position, ...); nullptr: none
};

// The tables whose changes are recorded.
const std::vector<TrackedTable>& trackedTables();

inline constexpr char kChangeChannel[] = "opx_changes";

// Adds ROWVER to the tracked tables, the table OPX_HIST and the schema's
// triggers. A step that later adds columns to a tracked table calls
// createChangeTriggers again, so that its columns are recorded too.
void createChangeTracking(Database& db);
// (Re)creates the schema's triggers from the tables' current columns.
void createChangeTriggers(Database& db);
// On SQLite, makes this connection's history triggers (temporary, from the
// tables' current columns); nothing on PostgreSQL or before OPX_HIST exists.
void installChangeTracking(Database& db);

}  // namespace opx
