/*
 * Sorts a database failure into a DbFailure kind and gives each kind a German text for the user.
 * classifyDbError reads the driver's native code first. A five-character SQLSTATE goes through
 * fromSqlState and a numeric SQLite result code through fromSqliteCode. When the code is missing
 * or maps to Other, it falls back to searching the error text with fromText. germanDbMessage then
 * turns the kind into its text, which is empty for Other.
 */
#include "core/data/dberrors.h"

#include <QSqlError>

#include <array>
#include <utility>

namespace opx {

namespace {

// Every code not listed gives Other, so classifyDbError goes on to the text. With the mask, 261
// gives 261 & 0xFF = 5 and so Busy.
DbFailure fromSqliteCode(int code)
{
    // The primary result code; an extended one carries it in its low byte.
    switch (code & 0xFF) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return DbFailure::Busy;
        case 8:  // SQLITE_READONLY
            return DbFailure::ReadOnly;
        case 13:  // SQLITE_FULL
            return DbFailure::DiskFull;
        case 14:  // SQLITE_CANTOPEN
            return DbFailure::CannotOpen;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            return DbFailure::Damaged;
        default:
            return DbFailure::Other;
    }
}

// Only the first two characters are compared for the "08" group, so any code starting with them
// means a lost connection; the others must match exactly. Callers pass the code upper-cased, and
// an unmatched code gives Other.
DbFailure fromSqlState(const QString& state)
{
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
        state == QLatin1String("57P03"))
        return DbFailure::ConnectionLost;
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return DbFailure::Authentication;
    if (state == QLatin1String("53100"))
        return DbFailure::DiskFull;
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return DbFailure::Busy;
    if (state == QLatin1String("25006"))
        return DbFailure::ReadOnly;
    return DbFailure::Other;
}

DbFailure fromText(const QString& text)
{
    // Order matters: a refused login also names the connection.
    static const std::array<std::pair<const char*, DbFailure>, 18> patterns = {{
        {"password authentication failed", DbFailure::Authentication},
        {"no password supplied", DbFailure::Authentication},
        {"authentication failed", DbFailure::Authentication},
        {"database is locked", DbFailure::Busy},
        {"database table is locked", DbFailure::Busy},
        {"readonly database", DbFailure::ReadOnly},
        {"read-only transaction", DbFailure::ReadOnly},
        {"database or disk is full", DbFailure::DiskFull},
        {"no space left on device", DbFailure::DiskFull},
        {"unable to open database file", DbFailure::CannotOpen},
        {"file is not a database", DbFailure::Damaged},
        {"database disk image is malformed", DbFailure::Damaged},
        {"server closed the connection unexpectedly", DbFailure::ConnectionLost},
        {"no connection to the server", DbFailure::ConnectionLost},
        {"could not connect to server", DbFailure::ConnectionLost},
        {"connection to server", DbFailure::ConnectionLost},
        {"terminating connection", DbFailure::ConnectionLost},
        {"connection refused", DbFailure::ConnectionLost},
    }};
    // The first pattern found anywhere in the text wins, with case ignored. A text naming both a
    // failed password authentication and the server connection therefore gives Authentication,
    // because those patterns come first.
    for (const auto& [pattern, failure] : patterns)
        if (text.contains(QLatin1String(pattern), Qt::CaseInsensitive))
            return failure;
    // Also Other for an empty text.
    return DbFailure::Other;
}

}  // namespace

DbFailure classifyDbError(const QString& nativeCode, const QString& text)
{
    // Surrounding blanks are dropped so that a padded code still has its exact length.
    const QString code = nativeCode.trimmed();
    // A SQLSTATE has five characters, digits or capitals; SQLite's result
    // codes, extended ones included, have at most four digits.
    DbFailure found = DbFailure::Other;
    bool numeric = false;
    const int number = code.toInt(&numeric);
    // A five-character code always goes to the SQLSTATE table, even when it is all digits. Only
    // numbers of another length reach the SQLite table, and a non-numeric code of another length,
    // the empty one included, reaches neither.
    if (code.size() == 5)
        found = fromSqlState(code.toUpper());
    else if (numeric)
        found = fromSqliteCode(number);
    // For example, native code "1555" masks to 19, which is not listed, so the kind comes from the
    // text instead.
    return found != DbFailure::Other ? found : fromText(text);
}

DbFailure classifyDbError(const QSqlError& error)
{
    return classifyDbError(error.nativeErrorCode(), error.text());
}

QString germanDbMessage(DbFailure failure)
{
    switch (failure) {
        case DbFailure::Other:
            return {};
        case DbFailure::Busy:
            return QStringLiteral(
                "Die Datenbank wird gerade von einem anderen Arbeitsplatz verwendet. "
                "Bitte versuchen Sie es in einigen Sekunden erneut.");
        case DbFailure::ReadOnly:
            return QStringLiteral(
                "Die Datenbank kann nur gelesen, aber nicht geändert werden. Bitte prüfen Sie "
                "die Schreibrechte auf die Datenbankdatei bzw. die Rechte des Datenbankbenutzers.");
        case DbFailure::DiskFull:
            return QStringLiteral(
                "Der Datenträger der Datenbank ist voll. Bitte schaffen Sie freien Speicherplatz "
                "und versuchen Sie es erneut.");
        case DbFailure::CannotOpen:
            return QStringLiteral(
                "Die Datenbankdatei kann nicht geöffnet werden. Bitte prüfen Sie, ob ihr Ordner "
                "erreichbar ist und Sie darauf zugreifen dürfen.");
        case DbFailure::Damaged:
            return QStringLiteral(
                "Die Datenbankdatei ist beschädigt oder keine Datenbank. Bitte wenden Sie sich "
                "an Ihren Betreuer oder spielen Sie eine Datensicherung zurück.");
        case DbFailure::ConnectionLost:
            return QStringLiteral(
                "Die Verbindung zum Datenbankserver ist unterbrochen oder kann nicht hergestellt "
                "werden. Bitte prüfen Sie das Netzwerk und ob der Server läuft, und starten Sie "
                "OPX danach neu.");
        case DbFailure::Authentication:
            return QStringLiteral(
                "Der Datenbankserver hat die Anmeldung abgelehnt. Bitte prüfen Sie den "
                "Benutzernamen und das Passwort in der Datei ~/.pgpass.");
    }
    // A value outside the listed kinds leaves the switch and also gets an empty text.
    return {};
}

QString germanDbMessage(const QSqlError& error)
{
    return germanDbMessage(classifyDbError(error));
}

}  // namespace opx
