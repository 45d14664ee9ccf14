#pragma once

#include "data/database.h"
#include "data/opendb.h"
#include "data/params.h"
#include "data/upgrade.h"
#include "dbtest.h"
#include "testcontext.h"

namespace opx::test {

// A test context whose database has been created and brought to the current
// schema version, on the given backend.
struct DbContext {
    explicit DbContext(Backend backend, bool upgrade = true) : tdb(backend, t.ctx.databasePath())
    {
        t.ctx.setDatabaseUrl(tdb.url());
        openProgramDatabase(t.ctx, true);
        if (upgrade)
            fncDBM(t.ctx, t.ctx.db(), 1000, kSchemaVersionWanted, [](const QString&) {});
        t.ctx.params().load(t.ctx.db());
    }
    AppContext& ctx() { return t.ctx; }
    Database& db() { return t.ctx.db(); }

    TestContext t;
    TestDatabase tdb;
};

}  // namespace opx::test
