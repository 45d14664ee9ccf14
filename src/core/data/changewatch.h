#pragma once

#include "core/data/database.h"
#include "core/store/historystore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace opx {

class ErrorLog;

// Tells which rows of the tracked tables (changes.h) other workstations
// changed, within two seconds of their commit. A list subscribes to
// rowsChanged and re-reads the rows named there; on connectionRestored it
// reloads, since changes made while the connection was down were missed.
//
// The watcher has a connection of its own to the program's database, on the
// thread it was made on, driven by the event loop:
// - SQLite: a timer compares PRAGMA data_version (it changes when another
//   connection committed, the program's own included) and then reads the
//   history written since the last history number seen.
// - PostgreSQL: the triggers' NOTIFY on kChangeChannel names table and key of
//   each change as it commits; the owning row is read from the history. A
//   timer checks the connection; a lost one is opened again on later ticks.
// Its own connection means that an open cursor of a list (which keeps an
// SQLite snapshot) or a long transaction of the program's connection never
// holds the news back.
class ChangeWatcher final : public QObject {
    Q_OBJECT

public:
    // The status text while the connection is lost.
    static QString lostText();

    ChangeWatcher(const Database& db, ErrorLog& log, QObject* parent = nullptr);
    ~ChangeWatcher() override;

    // Opens the watcher's connection and begins to watch from now on. False
    // (with a log line) when the database cannot be reached; the watcher then
    // keeps trying and says connectionRestored once it can.
    bool start(int pollMs = 400);
    void stop();
    bool isConnected() const { return m_own != nullptr; }

Q_SIGNALS:
    // Rows changed since the last report, each (table, key) once, with the
    // owning row (claim of a position, fund of a fund position, patient of a
    // claim, fund of a billing).
    void rowsChanged(const std::vector<opx::ChangedRow>& rows);
    // The connection to the database was lost: lists are no longer current.
    void connectionLost();
    // The connection is back; changes made meanwhile were missed, so lists
    // reload.
    void connectionRestored();

private:
    void tick();
    bool connect();
    void disconnectOwn();
    void lose(const std::exception& e);
    void checkSqlite();
    void pingPostgres();
    void onNotification(const QString& name, const QVariant& payload);
    void flushNotified();

    DbTarget m_target;
    ErrorLog& m_log;
    std::unique_ptr<Database> m_own;
    QTimer m_poll;
    QTimer m_flush;
    bool m_running = false;
    bool m_lost = false;
    qint64 m_lastHist = 0;
    qint64 m_dataVersion = -1;
    int m_ticksSincePing = 0;
    // PostgreSQL: (table, key) announced and not yet reported.
    std::set<std::pair<QString, int>> m_notified;
};

}  // namespace opx
