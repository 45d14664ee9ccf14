/*
 * Keeps a change record for a fixed list of tables: a ROWVER column that rises on each update, and
 * an OPX_HIST table that gets one row per insert, per delete and per changed column.
 * createChangeTracking adds missing ROWVER columns and the history table, then calls
 * createChangeTriggers and installChangeTracking. On PostgreSQL the triggers are permanent and
 * also send a notification on kChangeChannel. On SQLite only the ROWVER trigger is permanent; the
 * history triggers are TEMP, and SQLite keeps those only for the connection that made them. The
 * trigger text is built by substituting catalogue column names, which trackedColumns checks first.
 */
#include "core/data/changes.h"

#include "core/common/error.h"
#include "core/data/database.h"

#include <QRegularExpression>
#include <QStringList>

namespace opx {

namespace {

const QString kHist = QStringLiteral("OPX_HIST");
// ROWVER is kept out of the history: trackedColumns drops it.
const QString kRowVer = QStringLiteral("ROWVER");

// The columns of OPX_HIST written by the triggers, in this order.
const QString kHistColumns = QStringLiteral("ZEIT, BENUTZER, AKTION, ART, TABELLE, SCHLUESSEL, BEZUG, FELD, ALT, NEU");

// The catalogue's column names become part of the trigger text; a name that is
// not a plain identifier would be a damaged catalogue and is refused.
QStringList trackedColumns(Database& db, const TrackedTable& t)
{
    // Every name is checked before it reaches any trigger text: "PID" or "KASS_NR2" pass, while
    // "pid" or "A-B" throws error 3000 and no trigger is built.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    QStringList out;
    for (const QString& c : db.columns(QString::fromLatin1(t.name))) {
        if (!plain.match(c).hasMatch())
            throw OpxError(3000, QStringLiteral("Datenbankfehler: Spaltenname '%1' in %2 ist ungültig")
                                     .arg(c, QString::fromLatin1(t.name)));
        // Leaving out ROWVER keeps its automatic raise from being written as a field change.
        if (c != kRowVer)
            out << c;
    }
    return out;
}

// BEZUG gets the parent key of the row, e.g. "NEW.PID" for an OPX_SCHEIN insert; tables without a
// parent get the literal NULL.
QString parentOf(const TrackedTable& t, const QString& row)
{
    return t.parent ? row + QLatin1Char('.') + QString::fromLatin1(t.parent) : QStringLiteral("NULL");
}

// --- SQLite

QString sqliteRowVerTrigger(const TrackedTable& t)
{
    const QString name = QString::fromLatin1(t.name);
    // Any update that leaves ROWVER alone raises it; the nested update does
    // not fire this trigger again (SQLite's triggers are not recursive).
    return QStringLiteral(
               "CREATE TRIGGER %1_ROWVER AFTER UPDATE ON %1 FOR EACH ROW "
               "WHEN NEW.ROWVER IS OLD.ROWVER BEGIN "
               "UPDATE %1 SET ROWVER = COALESCE(OLD.ROWVER, 0) + 1 WHERE rowid = NEW.rowid; END")
        .arg(name);
}

// A SELECT, not VALUES, so an update trigger can join one per column with UNION ALL and filter
// each with WHERE. Its values follow kHistColumns in order; opx_actor and opx_action are not
// SQLite built-ins and must be known to the connection when the trigger fires.
QString sqliteHistoryRow(const TrackedTable& t, const QString& art, const QString& row, const QString& field,
                         const QString& oldValue, const QString& newValue)
{
    return QStringLiteral(
               "SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), opx_actor(), opx_action(), '%1', '%2', "
               "%3.%4, %5, %6, %7, %8")
        .arg(art, QString::fromLatin1(t.name), row, QString::fromLatin1(t.key), parentOf(t, row), field, oldValue,
             newValue);
}

QStringList sqliteHistoryTriggers(Database& db, const TrackedTable& t)
{
    const QString name = QString::fromLatin1(t.name);
    const QString insert =
        QStringLiteral("INSERT INTO ") + kHist + QStringLiteral(" (") + kHistColumns + QStringLiteral(") ");
    QStringList changed;
    // IS NOT treats NULL as a value, so a change from NULL to 5 gives a row. An update that
    // changes two columns inserts two rows, and one that changes none inserts none.
    for (const QString& c : trackedColumns(db, t))
        changed << sqliteHistoryRow(t, QStringLiteral("U"), QStringLiteral("NEW"),
                                    QLatin1Char('\'') + c + QLatin1Char('\''), QStringLiteral("OLD.") + c,
                                    QStringLiteral("NEW.") + c) +
                       QStringLiteral(" WHERE OLD.%1 IS NOT NEW.%1").arg(c);
    const QString none = QStringLiteral("NULL");
    // The TEMP triggers name their table as main.%1 so that they attach to the table in the main
    // database.
    return {
        QStringLiteral("CREATE TEMP TRIGGER %1_HIST_I AFTER INSERT ON main.%1 FOR EACH ROW BEGIN ").arg(name) + insert +
            sqliteHistoryRow(t, QStringLiteral("I"), QStringLiteral("NEW"), none, none, none) + QStringLiteral("; END"),
        QStringLiteral("CREATE TEMP TRIGGER %1_HIST_U AFTER UPDATE ON main.%1 FOR EACH ROW BEGIN ").arg(name) + insert +
            changed.join(QStringLiteral(" UNION ALL ")) + QStringLiteral("; END"),
        QStringLiteral("CREATE TEMP TRIGGER %1_HIST_D AFTER DELETE ON main.%1 FOR EACH ROW BEGIN ").arg(name) + insert +
            sqliteHistoryRow(t, QStringLiteral("D"), QStringLiteral("OLD"), none, none, none) + QStringLiteral("; END"),
    };
}

// --- PostgreSQL

QString pgHistoryValues(const TrackedTable& t, const QString& art, const QString& row, const QString& field,
                        const QString& oldValue, const QString& newValue)
{
    // who and act are the variables declared by the function that pgHistoryFunction builds; this
    // text only works inside it.
    return QStringLiteral(
               "INSERT INTO %1 (%2) VALUES (LOCALTIMESTAMP(0), who, act, '%3', '%4', %5.%6, %7, %8, %9, %10);")
        .arg(kHist, kHistColumns, art, QString::fromLatin1(t.name), row, QString::fromLatin1(t.key), parentOf(t, row),
             field, oldValue, newValue);
}

QString pgHistoryFunction(Database& db, const TrackedTable& t)
{
    const QString name = QString::fromLatin1(t.name);
    const QString none = QStringLiteral("NULL");
    QString updates;
    // The old and new values are cast to text so that every column type fits the ALT and NEU
    // columns.
    for (const QString& c : trackedColumns(db, t))
        updates +=
            QStringLiteral("IF OLD.%1 IS DISTINCT FROM NEW.%1 THEN ").arg(c) +
            pgHistoryValues(t, QStringLiteral("U"), QStringLiteral("NEW"), QLatin1Char('\'') + c + QLatin1Char('\''),
                            QStringLiteral("OLD.%1::text").arg(c), QStringLiteral("NEW.%1::text").arg(c)) +
            QStringLiteral(" END IF; ");
    const QString key = QString::fromLatin1(t.key);
    // current_setting with true gives NULL for an unset setting, so who falls back to session_user
    // when opx.actor is unset or empty, and act falls back to ''. The notify payload is the
    // lower-case table and key, e.g. "opx_schein:42".
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION opx_hist_%1() RETURNS trigger LANGUAGE plpgsql AS $opx$ "
               "DECLARE who text := COALESCE(NULLIF(current_setting('opx.actor', true), ''), session_user::text); "
               "act text := COALESCE(current_setting('opx.action', true), ''); "
               "BEGIN "
               "IF TG_OP = 'INSERT' THEN %2 PERFORM pg_notify('%5', '%1:' || NEW.%4); RETURN NEW; "
               "ELSIF TG_OP = 'UPDATE' THEN %3 PERFORM pg_notify('%5', '%1:' || NEW.%4); RETURN NEW; "
               "ELSE %6 PERFORM pg_notify('%5', '%1:' || OLD.%4); RETURN OLD; END IF; "
               "END $opx$")
        .arg(name.toLower(), pgHistoryValues(t, QStringLiteral("I"), QStringLiteral("NEW"), none, none, none), updates,
             key, QString::fromLatin1(kChangeChannel),
             pgHistoryValues(t, QStringLiteral("D"), QStringLiteral("OLD"), none, none, none));
}

}  // namespace

const std::vector<TrackedTable>& trackedTables()
{
    // Each entry is table, key column, parent column; the parent fills BEZUG, so positions of
    // OPX_SCHEINPOS can be found by their SCHEINID.
    static const std::vector<TrackedTable> tables = {
        {"OPX_SCHEIN", "SCHEINID", "PID"},
        {"OPX_SCHEINPOS", "SCHEINPOSID", "SCHEINID"},
        {"OPX_PAT", "PID", nullptr},
        {"OPX_STKASS", "KASSID", nullptr},
        {"OPX_STKASSPOS", "KASSLEISTID", "KASSID"},
        {"OPX_STDIAG", "DIAGID", nullptr},
        {"OPX_KASSABR", "KASSABRID", "KASSID"},
    };
    return tables;
}

void createChangeTracking(Database& db)
{
    for (const TrackedTable& t : trackedTables()) {
        const QString name = QString::fromLatin1(t.name);
        if (!db.columnExists(name, kRowVer)) {
            db.execute(
                QStringLiteral("ALTER TABLE %1 ADD ROWVER %2 DEFAULT 0").arg(name, db.typeName(ColumnKind::Long)));
            // Sets any row that the ALTER left NULL to 0, so that every count starts at 0.
            db.execute(QStringLiteral("UPDATE %1 SET ROWVER = 0 WHERE ROWVER IS NULL").arg(name));
        }
    }
    // The history table is created only once. Its two indexes serve lookups by table and key and
    // by table and parent.
    if (!db.tableExists(kHist)) {
        const bool pg = db.backend() == Backend::PostgreSQL;
        const QString id = pg ? QStringLiteral("HISTID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                              : QStringLiteral("HISTID INTEGER PRIMARY KEY AUTOINCREMENT");
        const QString text = db.typeName(ColumnKind::Text);
        db.execute(QStringLiteral("CREATE TABLE %1 (%2, ZEIT %3, BENUTZER %4, AKTION %4, ART %4, TABELLE %4, "
                                  "SCHLUESSEL %5, BEZUG %5, FELD %4, ALT %4, NEU %4)")
                       .arg(kHist, id, db.typeName(ColumnKind::Date), text, db.typeName(ColumnKind::Long)));
        db.execute(QStringLiteral("CREATE INDEX IX_OPX_HIST_TABELLE_SCHLUESSEL ON OPX_HIST (TABELLE, SCHLUESSEL)"));
        db.execute(QStringLiteral("CREATE INDEX IX_OPX_HIST_TABELLE_BEZUG ON OPX_HIST (TABELLE, BEZUG)"));
    }
    // The triggers are dropped and made again on each call, so they pick up columns added since.
    createChangeTriggers(db);
    installChangeTracking(db);
}

void createChangeTriggers(Database& db)
{
    for (const TrackedTable& t : trackedTables()) {
        const QString name = QString::fromLatin1(t.name);
        // Here SQLite gets only the ROWVER trigger; its history triggers are made per connection
        // by installChangeTracking.
        if (db.backend() == Backend::SQLite) {
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1_ROWVER").arg(name));
            db.execute(sqliteRowVerTrigger(t));
            continue;
        }
        // A BEFORE trigger sets NEW.ROWVER directly, so no second UPDATE is needed as on SQLite.
        // The shared function is replaced once for each table, which is harmless.
        db.execute(QStringLiteral(
            "CREATE OR REPLACE FUNCTION opx_rowver() RETURNS trigger LANGUAGE plpgsql AS $opx$ BEGIN "
            "IF NEW.ROWVER IS NOT DISTINCT FROM OLD.ROWVER THEN NEW.ROWVER := COALESCE(OLD.ROWVER, 0) + 1; END IF; "
            "RETURN NEW; END $opx$"));
        // PostgreSQL folds unquoted names to lower case, so the trigger names are lowered to
        // match.
        db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1_rowver ON %1").arg(name.toLower()));
        db.execute(
            QStringLiteral("CREATE TRIGGER %1_rowver BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION opx_rowver()")
                .arg(name.toLower()));
        db.execute(pgHistoryFunction(db, t));
        db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1_hist ON %1").arg(name.toLower()));
        db.execute(QStringLiteral("CREATE TRIGGER %1_hist AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                                  "EXECUTE FUNCTION opx_hist_%1()")
                       .arg(name.toLower()));
    }
}

void installChangeTracking(Database& db)
{
    // PostgreSQL needs nothing here because its history triggers are permanent; without OPX_HIST
    // the triggers would have nowhere to write.
    if (db.backend() != Backend::SQLite || !db.tableExists(kHist))
        return;
    for (const TrackedTable& t : trackedTables()) {
        const QString name = QString::fromLatin1(t.name);
        if (!db.tableExists(name))
            continue;
        // Dropping first lets a second call on the same connection run without hitting an existing
        // trigger name.
        for (const char* kind : {"I", "U", "D"})
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1_HIST_%2").arg(name, QString::fromLatin1(kind)));
        for (const QString& sql : sqliteHistoryTriggers(db, t))
            db.execute(sql);
    }
}

}  // namespace opx
