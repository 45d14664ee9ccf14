#include "core/store/versioned.h"

#include "core/data/database.h"
#include "core/store/historystore.h"

#include <QSqlQuery>
#include <QStringList>

#include <optional>

namespace opx {

namespace {

// The row's version; none when the row is gone (a null version counts as 0).
std::optional<int> versionOf(Database& db, const QString& table, const QString& keyColumn, int key)
{
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT COALESCE(ROWVER, 0) FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

}  // namespace

VersionedSave saveIfUnchanged(Database& db, const QString& table, const QString& keyColumn, int key, int loadedVersion,
                              const FieldValues& fields)
{
    int written = 0;
    if (!fields.empty()) {
        QStringList sets;
        QVariantList values;
        for (const auto& [column, value] : fields) {
            sets << column + QStringLiteral(" = ?");
            values << value;
        }
        values << key << loadedVersion;
        // The version in the condition makes the check and the write one step: a
        // change that came in between leaves the row untouched.
        written = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND COALESCE(ROWVER, 0) = ?")
                                 .arg(table, sets.join(QStringLiteral(", ")), keyColumn),
                             values);
    }
    // The version after the write, or what tells why nothing was written.
    const std::optional<int> now = versionOf(db, table, keyColumn, key);
    if (written > 0)
        return {SaveOutcome::Saved, now.value_or(loadedVersion + 1)};
    if (!now)
        return {SaveOutcome::Removed, 0};
    if (fields.empty() && *now == loadedVersion)
        return {SaveOutcome::Saved, *now};
    return {SaveOutcome::Changed, *now};
}

QString conflictMessage(Database& db, const QString& subject, const QString& table, int key, SaveOutcome outcome)
{
    if (outcome == SaveOutcome::Saved)
        return {};
    const QString verb = outcome == SaveOutcome::Removed ? QStringLiteral("entfernt") : QStringLiteral("geändert");
    QString text = subject + QStringLiteral(" wurde inzwischen an einem anderen Arbeitsplatz ") + verb;
    const std::optional<HistoryRow> last = HistoryStore(db).lastChange(table, key);
    if (last) {
        text += QStringLiteral(" (zuletzt von ") + last->benutzer;
        if (last->zeit.isValid())
            text += QStringLiteral(" am ") + last->zeit.toString(QStringLiteral("dd.MM.yyyy")) +
                    QStringLiteral(" um ") + last->zeit.toString(QStringLiteral("HH:mm"));
        if (!last->aktion.isEmpty())
            text += QStringLiteral(", ") + last->aktion;
        text += QLatin1Char(')');
    }
    return text + QLatin1Char('.');
}

}  // namespace opx
