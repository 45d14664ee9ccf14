#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

namespace opx {

class Database;

// A row of the change history (OPX_HIST). Kind "I" a row was added, "U" a
// field changed (field, old and new value as text), "D" a row was removed,
// "E" an event without a row of its own (a restore).
struct HistoryRow {
    qint64 histId = 0;
    QDateTime zeit;
    QString benutzer;  // user@host
    QString aktion;    // the action under way; empty for an ordinary edit
    QString art;
    QString tabelle;
    int schluessel = 0;
    int bezug = 0;
    QString feld, alt, neu;
};

// A row of a tracked table changed, as a list that shows it needs to know.
struct ChangedRow {
    qint64 histId = 0;
    QString tabelle;
    int schluessel = 0;
    int bezug = 0;
};

// The change history (OPX_HIST), written by the database's triggers: the only
// code that names its columns.
class HistoryStore {
public:
    explicit HistoryStore(Database& db) : m_db(db) {}

    enum class Subject { Claim, Patient, Fund };
    // What happened to a claim (and its positions), a patient, or a fund (and
    // its positions), oldest first.
    std::vector<HistoryRow> of(Subject subject, int key) const;
    // The latest change of a row; none when the history holds none.
    std::optional<HistoryRow> lastChange(const QString& table, int key) const;
    // The highest history number, 0 for an empty history.
    qint64 lastId() const;
    // The rows changed after the history number since, one entry per row and
    // table, in the order of their latest change.
    std::vector<ChangedRow> changedSince(qint64 since) const;
    // The owning row (BEZUG) of each of the keys of a table as its latest
    // history row names it; keys without history are left out.
    std::map<int, int> ownersOf(const QString& table, const std::vector<int>& keys) const;
    // Records an event that changes no row of its own (kind "E").
    void recordEvent(const QString& action, const QString& text);

    // How a history row is said to the user: "geändert", "angelegt", ...
    static QString kindText(const HistoryRow& row);
    // The row as the history window and opx-cli show it: the time
    // "dd.MM.yyyy HH:mm:ss", user@host, kindText, field, old and new value,
    // each on one line (line breaks and tabs become blanks).
    static QStringList shownFields(const HistoryRow& row);

private:
    Database& m_db;
};

}  // namespace opx
