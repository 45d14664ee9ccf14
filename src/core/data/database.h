#pragma once

#include <QCollator>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace opx {

enum class Backend { SQLite, PostgreSQL };

// The order in which lists sort text, on every backend and in the billing run:
// Austrian German, umlauts with their base letter, case after the letters.
QCollator textCollator();

// The date of a date column's value: SQLite hands back ISO text, PostgreSQL a
// date or timestamp. An invalid QDate for null or anything else.
QDate columnDate(const QVariant& value);

// Where the database lives: the SQLite file of the program folder, or a
// PostgreSQL server named by "postgresql://user@host:port/dbname". A socket
// folder may be given as "?host=/path". Passwords never stand in the address;
// PostgreSQL's ~/.pgpass supplies them.
struct DbTarget {
    Backend backend = Backend::SQLite;
    QString sqlitePath;
    QString host;
    int port = 5432;
    QString user;
    QString dbname;

    // Throws OpxError with a German text for an address it cannot use.
    static DbTarget fromUrl(const QString& url, const QString& sqlitePath);
    // What the status bar shows: the file path or the server address.
    QString display() const;
};

// What a session lock stands for; each kind numbers its own locks.
// BillingRun has the one lock 0: held by the real billing run in progress.
enum class LockSpace { BillingNumber = 1, BillingRun = 2 };

// The kinds of columns the schema uses; each backend maps them to its own types.
enum class ColumnKind { Long, Integer, Double, Date, Text };

// One connection for the run. Every value is bound; statement text never
// carries data. Failures throw OpxError with the driver's German-prefixed text.
class Database {
public:
    // Opens the database. A missing SQLite file is created (mode 0600) only with
    // create set; otherwise its absence is an error.
    static std::unique_ptr<Database> open(const DbTarget& target, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Backend backend() const { return m_target.backend; }
    const DbTarget& target() const { return m_target; }
    // True when the SQLite file did not exist before this connection made it.
    bool created() const { return m_created; }

    // Runs a statement with positional "?" values; the query is positioned
    // before its first row.
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // A statement prepared once for many runs with bound values (bulk work).
    QSqlQuery prepare(const QString& sql);
    // Runs a prepared statement; throws like exec.
    void run(QSqlQuery& prepared);
    // Runs a statement and returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& values = {});
    // The statements this connection ran (exec, scalar, execute and each run
    // of a prepared one), for measuring what a window costs.
    qint64 statementsRun() const { return m_statementsRun; }

    // The connection's driver, for subscribing to the server's notifications
    // (the change watcher); nullptr when the connection is gone.
    QSqlDriver* driver() const;

    // Catalogue. Names compare without regard to case.
    bool tableExists(const QString& table);
    bool viewExists(const QString& view);
    QStringList columns(const QString& table);
    bool columnExists(const QString& table, const QString& column);
    // True when the database holds no table at all.
    bool isEmpty();

    // Transactions; the guard below rolls back what is not committed.
    void begin();
    void commit();
    void rollback();

    // Session locks. A lock is held until it is unlocked or this connection
    // closes, and ends with its process however that ends (a PostgreSQL
    // advisory lock of the session; for SQLite a file lock beside the database
    // file), so another workstation can tell a live holder from a dead one.
    // tryLock is false when any holder has the lock, this connection included.
    bool tryLock(LockSpace space, int number);
    void unlock(LockSpace space, int number);

    // What the change tracking records with this connection's changes: who
    // (operating-system user@host unless set) and the action under way (empty
    // for an ordinary edit). Set through HistoryAction.
    const QString& actor() const { return m_actor; }
    void setActor(const QString& actor);
    const QString& action() const { return m_action; }
    void setAction(const QString& action);

    // Dialect.
    QString typeName(ColumnKind kind, int width = 0) const;
    // An expression folding text for comparisons without regard to case,
    // umlauts included.
    QString fold(const QString& expr) const;
    // An ORDER BY term sorting a text column as the de_AT collation does: by
    // the letters without regard to case, an umlaut with its base letter;
    // accents, then case (lower first) decide only between texts that are
    // otherwise equal. Both backends give the same order.
    QString sortText(const QString& expr) const;
    // "dd.mm.yyyy" of a date column.
    QString formatDC10(const QString& expr) const;
    // A condition "expr is one of the keys" taking all keys as one bound value,
    // made by keyList, so a statement over thousands of keys stays short and
    // is prepared once.
    QString inKeys(const QString& expr) const;
    QVariant keyList(const std::vector<int>& keys) const;

private:
    explicit Database(DbTarget target);
    [[noreturn]] void fail(const QSqlError& error, const QString& sql) const;
    // The server's collation that sorts as de_AT does; empty when it has none.
    QString findGermanCollation();

    QString lockFilePath(LockSpace space, int number) const;

    DbTarget m_target;
    QString m_connection;
    QString m_textCollation;
    bool m_created = false;
    qint64 m_statementsRun = 0;
    QString m_actor;
    QString m_action;
    // The session locks this connection holds; for SQLite with the descriptor
    // of the locked file, -1 on PostgreSQL.
    std::map<std::pair<int, int>, int> m_locks;
};

// The operating-system user and the host, "anna@empfang": how the history names
// a workstation.
QString workstationName();

// Names the action under way (a billing, a synchronisation, an import) in the
// history rows written while it lives; the previous action comes back after.
class HistoryAction {
public:
    HistoryAction(Database& db, const QString& action) : m_db(db), m_previous(db.action()) { m_db.setAction(action); }
    ~HistoryAction()
    {
        try {
            m_db.setAction(m_previous);
        } catch (...) {
        }
    }
    HistoryAction(const HistoryAction&) = delete;
    HistoryAction& operator=(const HistoryAction&) = delete;

private:
    Database& m_db;
    QString m_previous;
};

class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace opx
