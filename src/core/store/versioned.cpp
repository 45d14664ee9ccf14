#include "core/store/versioned.h"

#include "core/data/database.h"
#include "core/store/historystore.h"

#include <QSqlQuery>
#include <QStringList>

namespace opx {

VersionedSave saveIfUnchanged(Database& db, const QString& table, const QString& keyColumn, int key, int loadedVersion,
                              const FieldValues& fields)
{
    VersionedSave out;
    const QVariant now = db.scalar(QStringLiteral("SELECT ROWVER FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key});
    if (!now.isValid() ||
        (now.isNull() &&
         !db.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}).next())) {
        out.outcome = SaveOutcome::Removed;
        return out;
    }
    if (now.toInt() != loadedVersion) {
        out.outcome = SaveOutcome::Changed;
        out.rowVersion = now.toInt();
        return out;
    }
    if (fields.empty()) {
        out.rowVersion = loadedVersion;
        return out;
    }
    QStringList sets;
    QVariantList values;
    for (const auto& [column, value] : fields) {
        sets << column + QStringLiteral(" = ?");
        values << value;
    }
    values << key << loadedVersion;
    // The version in the condition makes the check and the write one step: a
    // change that came in between leaves the row untouched.
    const int written = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND COALESCE(ROWVER, 0) = ?")
                                       .arg(table, sets.join(QStringLiteral(", ")), keyColumn),
                                   values);
    if (written == 0) {
        const QVariant again =
            db.scalar(QStringLiteral("SELECT ROWVER FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key});
        out.outcome = again.isValid() ? SaveOutcome::Changed : SaveOutcome::Removed;
        out.rowVersion = again.toInt();
        return out;
    }
    out.rowVersion =
        db.scalar(QStringLiteral("SELECT ROWVER FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}).toInt();
    return out;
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
