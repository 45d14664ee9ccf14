// A practice database for benchmarks: funds, patients and claims with fixed
// random choices, so every run reads the same rows.
#pragma once

#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <memory>

namespace opx::bench {

// A throwaway database on the PostgreSQL server OPX_TEST_PG names, made the
// program database of ctx. It is dropped again, after ctx's connection is
// closed, when this object goes; declare it after the context.
class ScratchPgDatabase {
public:
    ScratchPgDatabase(AppContext& ctx, const QString& prefix) : m_ctx(ctx)
    {
        const DbTarget server = DbTarget::fromUrl(qEnvironmentVariable("OPX_TEST_PG"), QString());
        m_admin = Database::open(server, false);
        m_name = prefix + QString::number(QCoreApplication::applicationPid());
        m_admin->execute("DROP DATABASE IF EXISTS " + m_name);
        m_admin->execute("CREATE DATABASE " + m_name);
        ctx.setDatabaseUrl(QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
                               .arg(server.user, m_name, server.host)
                               .arg(server.port));
    }
    ~ScratchPgDatabase()
    {
        m_ctx.closeDb();
        m_admin->execute("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }
    ScratchPgDatabase(const ScratchPgDatabase&) = delete;
    ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;

private:
    AppContext& m_ctx;
    std::unique_ptr<Database> m_admin;
    QString m_name;
};

struct PracticeSize {
    int funds = 20;
    int patients = 30000;
    int claims = 100000;
    int firstFundId = 1;  // KASSID of the first fund; funds carry EXTID "K<n>"
};

// Creates the program database of `ctx`, brings it to the wanted schema and
// fills it. A tenth of the claims is unbilled, the rest is spread over
// billings of 500 claims. Leaves the database open.
inline void fillPracticeDatabase(AppContext& ctx, const PracticeSize& size = {})
{
    openProgramDatabase(ctx, true);
    fncDBM(ctx, ctx.db(), 1000, kSchemaVersionWanted, [](const QString&) {});
    Database& db = ctx.db();
    QRandomGenerator rng(42);
    db.begin();
    for (int k = 1; k <= size.funds; ++k)
        db.execute(
            "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR, EXTID) VALUES (?, ?, ?, 0, ?)",
            {size.firstFundId - 1 + k, QString("K%1").arg(k), QString("Kasse %1").arg(k), QString("K%1").arg(k)});
    QSqlQuery pat =
        db.prepare("INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10, EXTID) VALUES (?, ?, ?, '', ?, ?)");
    for (int p = 1; p <= size.patients; ++p) {
        pat.bindValue(0, p);
        pat.bindValue(1, QString("Name%1").arg(rng.bounded(5000)));
        pat.bindValue(2, QString("Vor%1").arg(rng.bounded(300)));
        pat.bindValue(3, "10.01.1980");
        pat.bindValue(4, QString("X%1").arg(p));
        db.run(pat);
    }
    QSqlQuery claim = db.prepare(
        "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, KASSKBEZ, POSTEXT, VDAT, DATBEW, SBBRUTTO, KABRUTTO, "
        "KASSABRID, KZSIGN, KZVERRPAT) VALUES (?, ?, ?, ?, '2 x KL', ?, ?, 14.4, 129.6, ?, 1, 0)");
    const QDate start(2020, 1, 1);
    for (int s = 1; s <= size.claims; ++s) {
        const int fund = 1 + static_cast<int>(rng.bounded(size.funds));
        const QDate vdat = start.addDays(static_cast<int>(rng.bounded(5 * 365)));
        claim.bindValue(0, s);
        claim.bindValue(1, 1 + static_cast<int>(rng.bounded(size.patients)));
        claim.bindValue(2, size.firstFundId - 1 + fund);
        claim.bindValue(3, QString("K%1").arg(fund));
        claim.bindValue(4, vdat);
        claim.bindValue(5, vdat.addDays(10));
        claim.bindValue(6, rng.bounded(10) < 9 ? 1000 + s / 500 : 0);
        db.run(claim);
    }
    db.commit();
    fncSeqSet(db, "PID", size.patients);
    fncSeqSet(db, "SCHEINID", size.claims);
    db.execute("ANALYZE");
}

}  // namespace opx::bench
