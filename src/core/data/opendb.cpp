/*
 * Opens the program's database and hands the connection to the AppContext, creating the delivered
 * schema in an empty database when allowed. databaseUrlOf chooses the address, and
 * openProgramDatabase checks the contents and installs change tracking before setDb.
 */
#include "core/data/opendb.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/changes.h"
#include "core/data/database.h"
#include "core/data/schema.h"

namespace opx {

QString databaseUrlOf(const AppContext& ctx)
{
    // An address set in the context takes precedence over the stored setting.
    if (!ctx.databaseUrl().isEmpty())
        return ctx.databaseUrl();
    return ctx.setting(setting::Database);
}

bool openProgramDatabase(AppContext& ctx, bool create)
{
    ctx.closeDb();
    const DbTarget target = DbTarget::fromUrl(databaseUrlOf(ctx), ctx.databasePath());
    std::unique_ptr<Database> db = Database::open(target, create);
    bool created = false;
    if (db->isEmpty()) {
        if (!create)
            throw OpxError(3000, QStringLiteral("Datenbankfehler: die Datenbank %1 ist leer.").arg(target.display()));
        createDeliveredSchema(*db);
        created = true;
    } else if (!db->tableExists(QStringLiteral("OPX_STPAR"))) {
        throw OpxError(3000, QStringLiteral("Datenbankfehler: %1 ist keine OPX-Datenbank.").arg(target.display()));
    }
    // This connection's history triggers (SQLite); a database still below the
    // version that brings the history gets them from its upgrade.
    installChangeTracking(*db);
    ctx.setDb(std::move(db));
    // True only when the schema was created by this call.
    return created;
}

}  // namespace opx
