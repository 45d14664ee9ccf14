/*
 * Serves lookups and drop-down lists. fncDBLookUp reads one value from a table, fncDDRowsBySQL
 * builds list rows from a statement, and fncDDRowsByCTab builds them from a fixed code table. The
 * last two share rowOf to split a "code,text" entry. The database ones run inside guarded, so a
 * throw is reported and they return an empty result.
 */
#include "core/data/lookup.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace opx {

namespace {

// Splits at the first comma only: "1,a,b" gives code "1" and text "a,b". An entry without a comma
// becomes a code with empty text.
DropDownRow rowOf(const QString& entry)
{
    const qsizetype comma = entry.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {entry, QString()};
    return {entry.left(comma), entry.mid(comma + 1)};
}

}  // namespace

QVariant fncDBLookUp(AppContext& ctx, const QString& table, const QString& column, const QString& condition,
                     const QVariantList& values)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncDBLookUp"), QVariant(), [&] {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // A table name that is not a plain identifier throws, so the caller gets a null QVariant.
        if (!identifier.match(table).hasMatch())
            throw OpxError(err::InvalidArgument, QStringLiteral("Ungültiger Tabellenname: ") + table);
        QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT ") + column + QStringLiteral(" AS vWert FROM ") + table +
                                        QStringLiteral(" WHERE ") + condition,
                                    values);
        return q.next() ? q.value(0) : QVariant();
    });
}

std::vector<DropDownRow> fncDDRowsBySQL(AppContext& ctx, const QString& statement, const QVariantList& values,
                                        const QString& extraRow, bool showCode)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncDDFillbySQL"), std::vector<DropDownRow>(), [&] {
        std::vector<DropDownRow> rows;
        if (!extraRow.isEmpty())
            rows.push_back(rowOf(extraRow));
        QSqlQuery q = ctx.db().exec(statement, values);
        while (q.next()) {
            DropDownRow r{q.value(0).toString(), q.value(1).toString()};
            // The extra row added above keeps its text unchanged.
            if (showCode)
                r.text = r.code + QStringLiteral(" - ") + r.text;
            rows.push_back(std::move(r));
        }
        return rows;
    });
}

std::vector<DropDownRow> fncDDRowsByCTab(const QString& codeTable, int columns)
{
    std::vector<DropDownRow> rows;
    // Without this, splitting an empty string would yield one empty row.
    if (codeTable.isEmpty())
        return rows;
    for (const QString& entry : codeTable.split(QLatin1Char(';'))) {
        DropDownRow r = rowOf(entry);
        if (columns != 2)
            r.text = r.code;
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace opx
