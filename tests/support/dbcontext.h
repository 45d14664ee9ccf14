#pragma once

#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/schema.h"
#include "core/data/upgrade.h"
#include "dbtest.h"
#include "testcontext.h"

#include <stdexcept>

namespace opx::test {

// Brings the context's open database from the version found to the current
// one. A failed step throws with what was reported, so that the test stops
// there instead of running on a half-upgraded schema.
inline void upgradeOrThrow(TestContext& t, int found)
{
    const qsizetype before = t.prompter.shown.size();
    if (fncDBM(t.ctx, t.ctx.db(), found, kSchemaVersionWanted, [](const QString&) {}))
        return;
    const QString reported = t.prompter.texts().mid(before).join(QLatin1Char('\n'));
    throw std::runtime_error("the test database could not be upgraded: " + reported.toStdString());
}

// A test context whose database has been created and brought to the current
// schema version, on the given backend.
struct DbContext {
    explicit DbContext(Backend backend, bool upgrade = true) : tdb(backend, t.ctx.databasePath())
    {
        t.ctx.setDatabaseUrl(tdb.url());
        openProgramDatabase(t.ctx, true);
        if (upgrade)
            upgradeOrThrow(t, kSchemaVersionDelivered);
        t.ctx.params().load(t.ctx.db());
    }
    AppContext& ctx() { return t.ctx; }
    Database& db() { return t.ctx.db(); }

    TestContext t;
    TestDatabase tdb;
};

}  // namespace opx::test
