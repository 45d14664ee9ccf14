/*
 * Reads the change history that the database's triggers write into OPX_HIST, adds event rows of
 * its own, and turns history rows into the text the history window shows. The read queries (of,
 * lastChange) select the columns of kColumns, and rowFrom reads them back by position, so that
 * list and rowFrom must change together. recordEvent is the only write here: it adds a kind "E"
 * row with an empty table and zero keys, which changedSince then leaves out. kindText and
 * shownFields are static and need no database.
 */
#include "core/store/historystore.h"

#include "core/common/values.h"
#include "core/data/database.h"

#include <QSqlQuery>

namespace opx {

namespace {

// rowFrom reads these by index, so adding or moving a column here means changing rowFrom in the
// same way.
const QString kColumns =
    QStringLiteral("HISTID, ZEIT, BENUTZER, AKTION, ART, TABELLE, SCHLUESSEL, BEZUG, FELD, ALT, NEU");

// A driver may return the time either as a QDateTime or as text. Text is parsed as ISO 8601, and
// text that does not parse gives an invalid QDateTime.
QDateTime timeOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    return t;
}

// Indices 0 to 10 follow kColumns. SCHLUESSEL and BEZUG are read with toInt.
HistoryRow rowFrom(const QSqlQuery& q)
{
    HistoryRow r;
    r.histId = q.value(0).toLongLong();
    r.zeit = timeOf(q.value(1));
    r.benutzer = textOf(q.value(2));
    r.aktion = textOf(q.value(3));
    r.art = textOf(q.value(4));
    r.tabelle = textOf(q.value(5));
    r.schluessel = q.value(6).toInt();
    r.bezug = q.value(7).toInt();
    r.feld = textOf(q.value(8));
    r.alt = textOf(q.value(9));
    r.neu = textOf(q.value(10));
    return r;
}

// The CRLF pair is replaced first, so a Windows line break becomes one blank rather than two. The
// loop then blanks any remaining tab, lone CR or LF. For example, "a\r\nb\tc" becomes "a b c".
QString oneLine(QString value)
{
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : value)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return value;
}

}  // namespace

// Claims and funds match their own rows through SCHLUESSEL = key and their position rows through
// BEZUG = key. For a patient there is no position table, so part stays an empty QString.
std::vector<HistoryRow> HistoryStore::of(Subject subject, int key) const
{
    QString owner, part;
    switch (subject) {
        case Subject::Claim:
            owner = QStringLiteral("OPX_SCHEIN");
            part = QStringLiteral("OPX_SCHEINPOS");
            break;
        case Subject::Patient:
            owner = QStringLiteral("OPX_PAT");
            break;
        case Subject::Fund:
            owner = QStringLiteral("OPX_STKASS");
            part = QStringLiteral("OPX_STKASSPOS");
            break;
    }
    // The values are bound in placeholder order (owner, key, part, key), and ORDER BY HISTID gives
    // the history number's order.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + kColumns +
                                QStringLiteral(" FROM OPX_HIST WHERE (TABELLE = ? AND SCHLUESSEL = ?) OR "
                                               "(TABELLE = ? AND BEZUG = ?) ORDER BY HISTID"),
                            {owner, key, part, key});
    std::vector<HistoryRow> rows;
    while (q.next())
        rows.push_back(rowFrom(q));
    return rows;
}

// DESC with LIMIT 1 keeps only the row with the highest history number. Only SCHLUESSEL is
// matched, so entries that name this key as their BEZUG are not counted.
std::optional<HistoryRow> HistoryStore::lastChange(const QString& table, int key) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + kColumns +
                                QStringLiteral(" FROM OPX_HIST WHERE TABELLE = ? AND SCHLUESSEL = ? "
                                               "ORDER BY HISTID DESC LIMIT 1"),
                            {table, key});
    if (!q.next())
        return std::nullopt;
    return rowFrom(q);
}

qint64 HistoryStore::lastId() const
{
    // MAX over an empty table gives NULL, and toLongLong turns that into 0.
    return m_db.scalar(QStringLiteral("SELECT MAX(HISTID) FROM OPX_HIST")).toLongLong();
}

std::vector<ChangedRow> HistoryStore::changedSince(qint64 since) const
{
    // Grouping by table and key lists a row that changed several times only once, with its latest
    // history number as LAST. TABELLE <> '' drops the events that recordEvent writes. Example:
    // entries 11 OPX_PAT 5, 12 OPX_SCHEIN 3 and 13 OPX_PAT 5, with since 10, give (12, OPX_SCHEIN,
    // 3) and then (13, OPX_PAT, 5).
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT MAX(HISTID) AS LAST, TABELLE, SCHLUESSEL, MAX(BEZUG) FROM OPX_HIST "
                                           "WHERE HISTID > ? AND TABELLE <> '' GROUP BY TABELLE, SCHLUESSEL "
                                           "ORDER BY LAST"),
                            {since});
    std::vector<ChangedRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), textOf(q.value(1)), q.value(2).toInt(), q.value(3).toInt()});
    return rows;
}

std::map<int, int> HistoryStore::ownersOf(const QString& table, const std::vector<int>& keys) const
{
    std::map<int, int> owners;
    // An empty key list returns before any query, so no IN condition is built from nothing.
    if (keys.empty())
        return owners;
    // The correlated subquery keeps only each key's latest history row, so an owner recorded
    // earlier is replaced by the newest one.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT H.SCHLUESSEL, H.BEZUG FROM OPX_HIST H WHERE H.HISTID = "
                                           "(SELECT MAX(L.HISTID) FROM OPX_HIST L WHERE L.TABELLE = H.TABELLE AND "
                                           "L.SCHLUESSEL = H.SCHLUESSEL) AND H.TABELLE = ? AND ") +
                                m_db.inKeys(QStringLiteral("H.SCHLUESSEL")),
                            {table, m_db.keyList(keys)});
    while (q.next())
        owners[q.value(0).toInt()] = q.value(1).toInt();
    return owners;
}

void HistoryStore::recordEvent(const QString& action, const QString& text)
{
    // The time is the local current time and the user is the database's actor. The text goes into
    // NEU. The empty TABELLE and zero keys keep the row out of changedSince and out of every
    // per-row lookup.
    m_db.execute(QStringLiteral("INSERT INTO OPX_HIST (ZEIT, BENUTZER, AKTION, ART, TABELLE, SCHLUESSEL, BEZUG, FELD, "
                                "ALT, NEU) VALUES (?, ?, ?, 'E', '', 0, 0, '', '', ?)"),
                 {QDateTime::currentDateTime(), m_db.actor(), action, text});
}

QString HistoryStore::kindText(const HistoryRow& row)
{
    // Only position tables put the key into the text. For example, art "U" on OPX_SCHEINPOS key 7
    // with action "Sync" gives "Position 7 geändert (Sync)". Any art other than I, U or D reads
    // "Ereignis".
    const bool position =
        row.tabelle == QStringLiteral("OPX_SCHEINPOS") || row.tabelle == QStringLiteral("OPX_STKASSPOS");
    const QString what =
        position ? QStringLiteral("Position ") + QString::number(row.schluessel) + QLatin1Char(' ') : QString();
    QString kind;
    if (row.art == QStringLiteral("I"))
        kind = what + QStringLiteral("angelegt");
    else if (row.art == QStringLiteral("U"))
        kind = what + QStringLiteral("geändert");
    else if (row.art == QStringLiteral("D"))
        kind = what + QStringLiteral("entfernt");
    else
        kind = QStringLiteral("Ereignis");
    if (!row.aktion.isEmpty())
        kind += QStringLiteral(" (") + row.aktion + QLatin1Char(')');
    return kind;
}

QStringList HistoryStore::shownFields(const HistoryRow& row)
{
    // The order of this list is the column order the viewers show. An invalid time is formatted as
    // empty text.
    QStringList fields = {row.zeit.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                          row.benutzer,
                          kindText(row),
                          row.feld,
                          row.alt,
                          row.neu};
    for (QString& f : fields)
        f = oneLine(f);
    return fields;
}

}  // namespace opx
