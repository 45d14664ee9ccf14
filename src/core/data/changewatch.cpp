#include "core/data/changewatch.h"

#include "core/common/error.h"
#include "core/data/changes.h"

#include <QSqlDriver>

#include <map>

namespace opx {

namespace {

const QString kSource = QStringLiteral("ChangeWatcher");

// PostgreSQL: the connection is checked every this many ticks.
constexpr int kPingTicks = 3;

// An OpxError gives its log description; any other exception gives its what() text read in the
// local 8-bit encoding.
QString describe(const std::exception& e)
{
    if (const auto* opx = dynamic_cast<const OpxError*>(&e))
        return opx->logDescription();
    return QString::fromLocal8Bit(e.what());
}

// The tracked table named by a notification ("opx_schein"), as the history
// names it ("OPX_SCHEIN"); empty when it is none of them.
QString trackedName(const QString& name)
{
    // The incoming name is upper-cased but the catalogue names are not, so only upper-case entries
    // of trackedTables can ever match.
    const QString upper = name.toUpper();
    for (const TrackedTable& t : trackedTables())
        if (upper == QLatin1String(t.name))
            return upper;
    return {};
}

}  // namespace

QString ChangeWatcher::lostText()
{
    return QStringLiteral(
        "Verbindung zur Datenbank unterbrochen – die Liste wird nachgeführt, sobald sie wieder besteht");
}

ChangeWatcher::ChangeWatcher(const Database& db, ErrorLog& log, QObject* parent)
    : QObject(parent), m_target(db.target()), m_log(log)
{
    QObject::connect(&m_poll, &QTimer::timeout, this, &ChangeWatcher::tick);
    // Notifications arriving together (a billing of many claims) are reported
    // as one batch.
    m_flush.setSingleShot(true);
    // The window starts with the first notification of a burst; later ones inside the 50 ms do not
    // restart it, since onNotification starts the timer only while it is idle.
    m_flush.setInterval(50);
    QObject::connect(&m_flush, &QTimer::timeout, this, &ChangeWatcher::flushNotified);
}

ChangeWatcher::~ChangeWatcher()
{
    stop();
}

bool ChangeWatcher::start(int pollMs)
{
    // m_running is set and the poll timer started before connecting, so a failed first connect is
    // retried by the following ticks.
    m_running = true;
    m_poll.start(pollMs);
    if (connect())
        return true;
    // Setting m_lost makes the first successful reconnect in tick say connectionRestored.
    m_lost = true;
    Q_EMIT connectionLost();
    return false;
}

void ChangeWatcher::stop()
{
    // Clearing m_running makes a tick that is already queued return at once.
    m_running = false;
    m_poll.stop();
    m_flush.stop();
    disconnectOwn();
}

bool ChangeWatcher::connect()
{
    try {
        // With create false a missing SQLite file fails here instead of being made.
        m_own = Database::open(m_target, false);
        if (m_target.backend == Backend::SQLite) {
            // Both baselines are taken at each connect, so only commits after it are reported;
            // whatever changed while the connection was down is left to the reload on
            // connectionRestored.
            m_dataVersion = m_own->scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
            m_lastHist = HistoryStore(*m_own).lastId();
        } else {
            QSqlDriver* driver = m_own->driver();
            // A subscription that fails is thrown, so it takes the same path as a failed open.
            if (!driver || !driver->subscribeToNotification(QString::fromLatin1(kChangeChannel)))
                throw OpxError(3000, QStringLiteral("Datenbankfehler: Änderungsmeldungen nicht abonnierbar"));
            // The lambda drops the notification source; disconnectOwn removes this connection from
            // the driver before the driver goes.
            QObject::connect(driver, &QSqlDriver::notification, this,
                             [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                                 onNotification(name, payload);
                             });
            m_ticksSincePing = 0;
        }
        return true;
    } catch (const std::exception& e) {
        // A half-made connection, opened but not subscribed, is dropped so that m_own stays null
        // and the next tick tries again.
        disconnectOwn();
        m_log.record(kSource, describe(e));
        return false;
    }
}

void ChangeWatcher::disconnectOwn()
{
    if (!m_own)
        return;
    if (QSqlDriver* driver = m_own->driver())
        QObject::disconnect(driver, nullptr, this, nullptr);
    m_own.reset();
    // Announced but unreported keys go with the connection; the reload after connectionRestored
    // covers them.
    m_notified.clear();
}

void ChangeWatcher::lose(const std::exception& e)
{
    m_log.record(kSource, describe(e));
    disconnectOwn();
    // connectionLost is said only on the change from connected to lost; failed reconnects in tick
    // never come here.
    if (!m_lost) {
        m_lost = true;
        Q_EMIT connectionLost();
    }
}

void ChangeWatcher::tick()
{
    if (!m_running)
        return;
    // The first check after a reconnect waits for the next tick.
    if (!m_own) {
        if (!connect())
            return;
        if (m_lost) {
            m_lost = false;
            Q_EMIT connectionRestored();
        }
        return;
    }
    if (m_target.backend == Backend::SQLite)
        checkSqlite();
    else
        pingPostgres();
}

void ChangeWatcher::checkSqlite()
{
    std::vector<ChangedRow> rows;
    try {
        const qint64 version = m_own->scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        if (version == m_dataVersion)
            return;
        m_dataVersion = version;
        // SQLite has one writer at a time, so history numbers follow the order
        // of commits: what is above the last number seen is new.
        rows = HistoryStore(*m_own).changedSince(m_lastHist);
    } catch (const std::exception& e) {
        lose(e);
        return;
    }
    // m_lastHist moves to the largest histId read, so the next poll starts after it; with no rows
    // it stays.
    for (const ChangedRow& r : rows)
        m_lastHist = std::max(m_lastHist, r.histId);
    if (!rows.empty())
        Q_EMIT rowsChanged(rows);
}

void ChangeWatcher::pingPostgres()
{
    // With kPingTicks 3 and the default 400 ms poll, SELECT 1 runs on every third tick, about
    // every 1.2 s.
    if (++m_ticksSincePing < kPingTicks)
        return;
    m_ticksSincePing = 0;
    try {
        m_own->scalar(QStringLiteral("SELECT 1"));
    } catch (const std::exception& e) {
        lose(e);
    }
}

void ChangeWatcher::onNotification(const QString& name, const QVariant& payload)
{
    if (name != QLatin1String(kChangeChannel))
        return;
    // "TABLE:KEY" as the triggers send it; anything else is logged and ignored.
    const QString text = payload.toString();
    // The key is what follows the last colon: "opx_schein:17" gives OPX_SCHEIN and 17, while
    // "opx_schein:", ":17" (colon at 0), a key that is no number or an untracked table are logged.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int key = colon > 0 ? QStringView(text).mid(colon + 1).toInt(&ok) : 0;
    const QString table = colon > 0 ? trackedName(text.left(colon)) : QString();
    if (!ok || table.isEmpty()) {
        m_log.record(kSource, QStringLiteral("Unlesbare Änderungsmeldung '%1' übergangen").arg(text.left(200)));
        return;
    }
    // The set keeps each (table, key) once, however often it was announced before the flush.
    m_notified.emplace(table, key);
    if (!m_flush.isActive())
        m_flush.start();
}

void ChangeWatcher::flushNotified()
{
    // Without a connection nothing is reported.
    if (m_notified.empty() || !m_own)
        return;
    // Grouping by table lets ownersOf be asked once per table for all of its keys.
    std::map<QString, std::vector<int>> byTable;
    for (const auto& [table, key] : m_notified)
        byTable[table].push_back(key);
    m_notified.clear();
    std::vector<ChangedRow> rows;
    try {
        // The notifications say table and key; the owning row comes from the
        // history, written in the same transaction.
        HistoryStore history(*m_own);
        for (const auto& [table, keys] : byTable) {
            const std::map<int, int> owners = history.ownersOf(table, keys);
            for (int key : keys) {
                const auto it = owners.find(key);
                // A key for which ownersOf names no owner is reported with owner 0.
                rows.push_back({0, table, key, it == owners.end() ? 0 : it->second});
            }
        }
    } catch (const std::exception& e) {
        // The keys already taken out of m_notified are not kept; the reload after
        // connectionRestored is what covers them.
        lose(e);
        return;
    }
    Q_EMIT rowsChanged(rows);
}

}  // namespace opx
