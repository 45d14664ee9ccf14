#include "core/data/keys.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"

#include <array>
#include <utility>

namespace opx {

namespace {

// The table and key column each sequence hands keys out for.
struct KeyedTable {
    const char* code;
    const char* table;
};

constexpr std::array<KeyedTable, 6> kKeyedTables{{
    {"PID", "OPX_PAT"},
    {"SCHEINID", "OPX_SCHEIN"},
    {"SCHEINPOSID", "OPX_SCHEINPOS"},
    {"KASSID", "OPX_STKASS"},
    {"KASSLEISTID", "OPX_STKASSPOS"},
    {"DIAGID", "OPX_STDIAG"},
}};

const KeyedTable* keyedTableOf(const QString& code)
{
    for (const KeyedTable& k : kKeyedTables)
        if (code == QLatin1String(k.code))
            return &k;
    return nullptr;
}

int drawOnce(Database& db, const QString& code)
{
    const QVariant key = db.scalar(QStringLiteral("INSERT INTO OPX_STSEQ (CODE, MAXKEY) VALUES (?, 1000) "
                                                  "ON CONFLICT (CODE) DO UPDATE SET MAXKEY = OPX_STSEQ.MAXKEY + 1 "
                                                  "RETURNING MAXKEY"),
                                   {code});
    if (key.isNull())
        throw OpxError(3000, QStringLiteral("Datenbankfehler: kein Schlüssel für ") + code);
    return key.toInt();
}

}  // namespace

int fncSeqNextVal(AppContext& ctx, const QString& code)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncSeqNextVal"), 0, [&] {
        Database& db = ctx.db();
        const int key = drawOnce(db, code);
        const KeyedTable* keyed = keyedTableOf(code);
        if (!keyed)
            return key;
        const QString table = QString::fromLatin1(keyed->table);
        const QString column = QString::fromLatin1(keyed->code);
        // The sequence lags behind its table when rows were written without it
        // (another program, a restored or merged database): a key in use is
        // never handed out. The sequence moves past the highest key in one
        // statement, so two workstations drawing at once still get different keys.
        if (!db.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column), {key}).next())
            return key;
        const QVariant moved = db.scalar(
            QStringLiteral("UPDATE OPX_STSEQ SET MAXKEY = (CASE WHEN MAXKEY > (SELECT COALESCE(MAX(%2), 0) FROM %1) "
                           "THEN MAXKEY ELSE (SELECT COALESCE(MAX(%2), 0) FROM %1) END) + 1 WHERE CODE = ? "
                           "RETURNING MAXKEY")
                .arg(table, column),
            {code});
        if (moved.isNull())
            throw OpxError(3000, QStringLiteral("Datenbankfehler: kein Schlüssel für ") + code);
        ctx.errlog().record(QStringLiteral("ModOPX/fncSeqNextVal"),
                            QStringLiteral("Schlüsselfolge %1 lag hinter %2 zurück: Schlüssel %3 war vergeben, "
                                           "weiter mit %4")
                                .arg(code, table)
                                .arg(key)
                                .arg(moved.toInt()));
        return moved.toInt();
    });
}

void fncSeqSet(Database& db, const QString& code, int maxKey)
{
    db.execute(QStringLiteral("INSERT INTO OPX_STSEQ (CODE, MAXKEY) VALUES (?, ?) "
                              "ON CONFLICT (CODE) DO UPDATE SET MAXKEY = excluded.MAXKEY"),
               {code, maxKey});
}

}  // namespace opx
