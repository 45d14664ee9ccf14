/*
 * Keeps the OPX_STPAR parameters in two places. ParameterMap holds the global rows (PLATZNUMMER 0)
 * in memory: load refills it and put updates it after a table write. The free functions read and
 * write the table directly. fncParSet writes the table first and the map second, so the map
 * changes only when the UPDATE did not throw. The IfUnchanged variants put the comparison with the
 * loaded values into the UPDATE's WHERE clause, then look up the key to tell Changed from Removed.
 * Local rows are copies of a global row of type L, made by fncParAddLocal.
 */
#include "core/data/params.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/store/records.h"

#include <QSqlQuery>
#include <QStringList>

namespace opx {

void ParameterMap::load(Database& db)
{
    // The new map is built in a local and moved in only after the whole result has been read, so a
    // throw from exec leaves the previous values and derived fields in place.
    std::map<int, QString> values;
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT PARNR, WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 "
                               "ORDER BY PLATZNUMMER, PARNR"));
    while (q.next())
        values[q.value(0).toInt()] = q.value(1).isNull() ? QString() : q.value(1).toString();
    m_values = std::move(values);
    // The derived fields are recomputed from the fresh map: a WERT of " 2 " for 254 gives syncMode
    // 2, and a blank or missing 505 falls back to the same TXT the member starts with.
    m_syncMode = getInt(254);
    m_syncType = get(505).trimmed();
    if (m_syncType.isEmpty())
        m_syncType = QStringLiteral("TXT");
}

QString ParameterMap::get(int number) const
{
    const auto it = m_values.find(number);
    return it == m_values.end() ? QString() : it->second;
}

int ParameterMap::getInt(int number) const
{
    bool ok = false;
    // Trims before parsing, so " 7 " gives 7; "abc", an empty value or a missing number leaves ok
    // false and yields 0.
    const int n = get(number).trimmed().toInt(&ok);
    return ok ? n : 0;
}

void ParameterMap::put(int number, const QString& value)
{
    // Only the map changes: syncMode and syncType keep the values of the last load even when 254
    // or 505 is put.
    m_values[number] = value;
}

bool fncParSet(AppContext& ctx, int number, const QString& value)
{
    // The table write comes before the map update, so a throw from writeParameter leaves the map
    // unchanged and the call returns the false passed here.
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncParSet"), false, [&] {
        writeParameter(ctx.db(), number, value);
        ctx.params().put(number, value);
        return true;
    });
}

void writeParameter(Database& db, int number, const QString& value)
{
    // No PLATZNUMMER condition, so the global row and every workstation's local copy of the number
    // get the value.
    db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?"), {value, number});
}

SaveOutcome writeParameterIfUnchanged(Database& db, int number, const QString& loaded, const QString& value)
{
    // The global row first: its condition makes the check and the write one
    // step, and the write holds the row against a second writer until commit.
    if (db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PLATZNUMMER = 0 AND PARNR = ? "
                                  "AND COALESCE(WERT, '') = ?"),
                   {value, number, loaded}) == 0) {
        // Zero rows updated means either the global row holds another value or there is no global
        // row; only the first stops the save. Example: loaded "A" while the row now holds "B"
        // gives Changed, and nothing is written.
        if (globalParameterExists(db, number))
            return SaveOutcome::Changed;
    }
    // Reached when the global row matched or does not exist; the local copies are then written
    // without a comparison.
    db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ? AND PLATZNUMMER <> 0"), {value, number});
    return SaveOutcome::Saved;
}

bool fncParAddLocal(AppContext& ctx, int workstation, int number, const QString& value, bool silent)
{
    // Workstation 0 is the global row itself and is refused, as is parameter number 0.
    if (workstation == 0 || number == 0)
        return false;
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncParAddLocal"), false, [&] {
        Database& db = ctx.db();
        QSqlQuery global =
            db.exec(QStringLiteral("SELECT TYP, BEZ, WERT, HILFE FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = ?"),
                    {number});
        // Without a global row there is nothing to copy; false, with no message.
        if (!global.next())
            return false;
        const QString title = QStringLiteral("OPX Einstellungen");
        if (global.value(0).toString() != QStringLiteral("L")) {
            ctx.prompter().warning(title, QStringLiteral("Es können nur Parameter mit Typ 'L' lokal angelegt werden!"));
            return false;
        }
        const QVariant typ = global.value(0), bez = global.value(1), wert = global.value(2), hilfe = global.value(3);
        // The values are copied out and the query finished, so its result set is released before
        // the next statements run on the same database.
        global.finish();
        if (!db.scalar(QStringLiteral("SELECT PARNR FROM OPX_STPAR WHERE PLATZNUMMER = ? AND PARNR = ?"),
                       {workstation, number})
                 .isNull()) {
            // silent only suppresses this duplicate message; the type warning above is always
            // shown.
            if (!silent)
                ctx.prompter().warning(title, QStringLiteral("Dieser Parameter ist bereits angelegt!"));
            return false;
        }
        db.execute(QStringLiteral("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {workstation, number, typ, bez, value.isEmpty() ? wert : QVariant(value), hilfe});
        return true;
    });
}

std::vector<ParameterRow> globalParameters(Database& db)
{
    std::vector<ParameterRow> rows;
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT PARNR, WERT, BEZ FROM OPX_STPAR WHERE PLATZNUMMER = 0 ORDER BY PARNR"));
    while (q.next()) {
        ParameterRow row;
        row.parNr = q.value(0).toInt();
        row.wert = q.value(1).toString();
        row.bez = q.value(2).toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool globalParameterExists(Database& db, int number)
{
    return !db.scalar(QStringLiteral("SELECT PARNR FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = ?"), {number})
                .isNull();
}

std::vector<ParameterRow> parameterRows(Database& db, int workstation, ParameterOrder order)
{
    const QString orderBy = order == ParameterOrder::ParNr
                                ? QStringLiteral("PARNR")
                                : db.sortText(QStringLiteral("BEZ")) + QStringLiteral(", PARNR");
    QSqlQuery q = db.exec(QStringLiteral("SELECT PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE FROM OPX_STPAR "
                                         "WHERE PLATZNUMMER = ? ORDER BY ") +
                              orderBy,
                          {workstation});
    std::vector<ParameterRow> rows;
    while (q.next()) {
        const auto text = [&q](int c) { return q.value(c).isNull() ? QString() : q.value(c).toString(); };
        // Aggregate initialisation is positional, so this order has to match ParameterRow's
        // members: PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE, as selected.
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), text(2), text(3), text(4), text(5)});
    }
    return rows;
}

bool saveParameterRow(Database& db, const ParameterRow& row)
{
    return db.execute(QStringLiteral("UPDATE OPX_STPAR SET TYP = ?, BEZ = ?, WERT = ?, HILFE = ? "
                                     "WHERE PLATZNUMMER = ? AND PARNR = ?"),
                      {row.typ, row.bez, row.wert, row.hilfe, row.platzNummer, row.parNr}) > 0;
}

SaveOutcome saveParameterRowIfUnchanged(Database& db, const ParameterRow& loaded, const ParameterRow& edited)
{
    // A table of pointers to members lets one loop treat the four text columns alike.
    const struct {
        const char* column;
        const QString ParameterRow::*member;
    } columns[] = {{"TYP", &ParameterRow::typ},
                   {"BEZ", &ParameterRow::bez},
                   {"WERT", &ParameterRow::wert},
                   {"HILFE", &ParameterRow::hilfe}};
    QStringList sets, same;
    QVariantList values, loadedValues;
    for (const auto& c : columns) {
        const QString column = QString::fromLatin1(c.column);
        // Only changed columns enter SET, but every column enters the WHERE check, so a BEZ edit
        // still fails when another writer has changed WERT since the row was loaded.
        if (edited.*c.member != loaded.*c.member) {
            sets << column + QStringLiteral(" = ?");
            values << edited.*c.member;
        }
        // COALESCE makes a null column equal to a loaded empty text.
        same << QStringLiteral("COALESCE(%1, '') = ?").arg(column);
        loadedValues << loaded.*c.member;
    }
    // Nothing edited counts as Saved without touching the table, even when the row has since
    // changed or gone.
    if (sets.isEmpty())
        return SaveOutcome::Saved;
    // The binding order follows the placeholders: SET values, then the key, then the four loaded
    // values. With only WERT edited this gives [new WERT, PLATZNUMMER, PARNR, TYP, BEZ, WERT,
    // HILFE].
    values << loaded.platzNummer << loaded.parNr << loadedValues;
    if (db.execute(QStringLiteral("UPDATE OPX_STPAR SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE PLATZNUMMER = ? AND PARNR = ? AND ") + same.join(QStringLiteral(" AND ")),
                   values) > 0)
        return SaveOutcome::Saved;
    // No row was updated: a key lookup tells a deleted row (Removed) from one whose values differ
    // (Changed).
    return db.scalar(QStringLiteral("SELECT PARNR FROM OPX_STPAR WHERE PLATZNUMMER = ? AND PARNR = ?"),
                     {loaded.platzNummer, loaded.parNr})
                   .isNull()
               ? SaveOutcome::Removed
               : SaveOutcome::Changed;
}

void deleteParameterRow(Database& db, int workstation, int number)
{
    // Removes only the row of this workstation; with workstation 0 the local copies of the number
    // stay.
    db.execute(QStringLiteral("DELETE FROM OPX_STPAR WHERE PLATZNUMMER = ? AND PARNR = ?"), {workstation, number});
}

}  // namespace opx
