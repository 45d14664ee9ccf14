#pragma once

#include <QString>

namespace opx {

class AppContext;

// Opens the database the context names (--database, else the setting
// Local/Database, else opx.mdb in the program folder) and hands it to the
// context. With create set, a missing SQLite file or an empty database is
// given the delivered schema; the result says whether that happened.
// Throws OpxError when the database cannot be used.
bool openProgramDatabase(AppContext& ctx, bool create);

// The address in use: the --database option, else the setting Local/Database.
QString databaseUrlOf(const AppContext& ctx);

}  // namespace opx
