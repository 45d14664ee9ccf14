/*
 * Wraps a named QtSql connection to SQLite or PostgreSQL and turns every failed step into an
 * OpxError. open makes the connection: on SQLite after creating or checking the file and
 * registering the functions and the collation that triggers and queries use, on PostgreSQL after
 * looking for a German collation; both end by setting the actor. exec, prepare with run, scalar
 * and execute run statements on that connection, while fold, sortText, inKeys, keyList and
 * formatDC10 build SQL text that behaves alike on both backends. DbTarget::fromUrl turns an
 * address into a target and refuses any password in it; the destructor releases the locks still
 * held.
 */
#include "core/data/database.h"

#include "core/common/error.h"
#include "core/data/dberrors.h"

#include <QAtomicInt>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace opx {

namespace {

// Each Database takes the next number for its connection name ("opx-0", "opx-1", ...), so no two
// connections share a name, whichever thread opens them.
QAtomicInt connectionCounter;

constexpr int kDatabaseError = 3000;
// Long enough that a busy second workstation is waited for, not reported.
constexpr int kBusyTimeoutMs = 30000;

// opx_fold(text): case folding that knows umlauts, for SQLite, whose own
// NOCASE and LIKE fold ASCII only.
void sqliteFold(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // A wrong argument count or a NULL value gives NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    // The byte count is read after the UTF-16 text, so it counts that form; halving it gives code
    // units.
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString folded = QString::fromUtf16(text, bytes / 2).toCaseFolded();
    // SQLITE_TRANSIENT makes SQLite copy the text before folded goes out of scope.
    sqlite3_result_text16(context, folded.utf16(), static_cast<int>(folded.size() * 2), SQLITE_TRANSIENT);
}

// The collation opx_de: text sorted as in Austria, for SQLite, whose own
// collations compare bytes or fold ASCII only.
constexpr char kSqliteCollation[] = "opx_de";

int sqliteCollate(void* collator, int bytes1, const void* text1, int bytes2, const void* text2)
{
    // SQLite passes lengths in bytes of UTF-16, halved here into code units; SQLITE_UTF16_ALIGNED
    // at registration keeps the pointers aligned for char16_t.
    const QStringView a(static_cast<const char16_t*>(text1), bytes1 / 2);
    const QStringView b(static_cast<const char16_t*>(text2), bytes2 / 2);
    return static_cast<const QCollator*>(collator)->compare(a, b);
}

void deleteCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

// opx_actor() and opx_action(): what the change tracking records, as the
// connection's Database holds it.
void sqliteActor(sqlite3_context* context, int, sqlite3_value**)
{
    // The user data is the Database given at registration, so a trigger reads the actor and action
    // it holds at the moment the trigger runs.
    const auto* self = static_cast<const Database*>(sqlite3_user_data(context));
    const QString& actor = self->actor();
    sqlite3_result_text16(context, actor.utf16(), static_cast<int>(actor.size() * 2), SQLITE_TRANSIENT);
}

void sqliteAction(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* self = static_cast<const Database*>(sqlite3_user_data(context));
    const QString& action = self->action();
    sqlite3_result_text16(context, action.utf16(), static_cast<int>(action.size() * 2), SQLITE_TRANSIENT);
}

void registerSqliteFunctions(QSqlDatabase& db, Database* self)
{
    // The handle is used only when Qt reports it as an sqlite3*; anything else is refused, not
    // cast.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: kein SQLite-Zugriff"));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    // opx_fold is marked deterministic, which lets SQLite use it in expression indexes; opx_actor
    // and opx_action are not, since their result follows the Database's state.
    if (!h || sqlite3_create_function_v2(h, "opx_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, sqliteFold,
                                         nullptr, nullptr, nullptr) != SQLITE_OK)
        throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: Funktion opx_fold nicht anlegbar"));
    if (sqlite3_create_function_v2(h, "opx_actor", 0, SQLITE_UTF16, self, sqliteActor, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(h, "opx_action", 0, SQLITE_UTF16, self, sqliteAction, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
        throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: Funktion opx_actor nicht anlegbar"));
    // Once registered, SQLite owns the collator and deletes it with the
    // connection; a failed registration leaves it to us.
    auto* collator = new QCollator(textCollator());
    if (sqlite3_create_collation_v2(h, kSqliteCollation, SQLITE_UTF16_ALIGNED, collator, sqliteCollate,
                                    deleteCollator) != SQLITE_OK) {
        delete collator;
        throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: Sortierfolge opx_de nicht anlegbar"));
    }
}

// The address as a message may quote it: a password before the host, or as a
// "password" item of the query, becomes "***". Works on the text as typed, so
// that an address QUrl cannot read is shown without its password too; a ':'
// anywhere between the scheme and the last '@' starts a password.
QString withoutPassword(const QString& address)
{
    QString shown = address;
    const qsizetype scheme = shown.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = shown.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = shown.indexOf(QLatin1Char(':'), start);
    if (at > start && colon >= 0 && colon < at)
        shown.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
    static const QRegularExpression item(QStringLiteral("(password=)[^&#]*"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The captured group keeps "password=" as typed; its value up to the next '&' or '#' becomes
    // ***.
    shown.replace(item, QStringLiteral("\\1***"));
    return shown;
}

}  // namespace

QCollator textCollator()
{
    // registerSqliteFunctions copies this collator for the opx_de collation.
    return QCollator(QLocale(QLocale::German, QLocale::Austria));
}

QDate columnDate(const QVariant& value)
{
    // Any other type, or text not in that form, gives an invalid QDate.
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            return value.toDate();
        case QMetaType::QDateTime:
            return value.toDateTime().date();
        case QMetaType::QString: {
            // "yyyy-MM-dd", possibly followed by a time.
            const QString s = value.toString();
            if (s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
                bool okY = false, okM = false, okD = false;
                const int y = QStringView(s).mid(0, 4).toInt(&okY);
                const int m = QStringView(s).mid(5, 2).toInt(&okM);
                const int d = QStringView(s).mid(8, 2).toInt(&okD);
                // Parts out of range, such as a month of 13, give an invalid QDate as well.
                if (okY && okM && okD)
                    return QDate(y, m, d);
            }
            return {};
        }
        default:
            return {};
    }
}

DbTarget DbTarget::fromUrl(const QString& url, const QString& sqlitePath)
{
    DbTarget t;
    const QString trimmed = url.trimmed();
    // A blank address leaves the backend at its default and uses the given SQLite path.
    if (trimmed.isEmpty()) {
        t.sqlitePath = sqlitePath;
        return t;
    }
    // StrictMode refuses a malformed address instead of repairing it; both scheme spellings are
    // accepted.
    const QUrl u(trimmed, QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != QStringLiteral("postgresql") && u.scheme() != QStringLiteral("postgres")))
        throw OpxError(err::InvalidArgument, QStringLiteral("Die Datenbankadresse '%1' ist ungültig (erwartet: "
                                                            "postgresql://benutzer@host:port/datenbank).")
                                                 .arg(withoutPassword(trimmed)));
    const QUrlQuery query(u);
    const auto items = query.queryItems();
    const bool passwordItem = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.first.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0;
    });
    // A password is refused in the user part and as a query item in any letter case, so none is
    // ever kept in the target.
    if (!u.password().isEmpty() || passwordItem)
        throw OpxError(err::InvalidArgument, QStringLiteral("Die Datenbankadresse darf kein Passwort enthalten; "
                                                            "bitte ~/.pgpass verwenden."));
    t.backend = Backend::PostgreSQL;
    t.user = u.userName();
    t.host = u.host();
    // Without a port in the address 5432 is used; the path without its leading '/' is the database
    // name.
    t.port = u.port(5432);
    t.dbname = u.path().mid(1);
    // host and port items override the authority, which allows a socket directory as host; a port
    // item that is no number gives port 0.
    if (query.hasQueryItem(QStringLiteral("host")))
        t.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port")))
        t.port = query.queryItemValue(QStringLiteral("port")).toInt();
    // An empty path or one of several segments, such as "/a/b", names no single database.
    if (t.dbname.isEmpty() || t.dbname.contains(QLatin1Char('/')))
        throw OpxError(
            err::InvalidArgument,
            QStringLiteral("Die Datenbankadresse '%1' nennt keine Datenbank.").arg(withoutPassword(trimmed)));
    return t;
}

QString DbTarget::display() const
{
    if (backend == Backend::SQLite)
        return QDir::toNativeSeparators(sqlitePath);
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    s += (host.startsWith(QLatin1Char('/')) || host.isEmpty() ? QString() : host) + QLatin1Char(':') +
         QString::number(port) + QLatin1Char('/') + dbname;
    if (host.startsWith(QLatin1Char('/')))
        s += QStringLiteral("?host=") + host;
    return s;
}

Database::Database(DbTarget target)
    : m_target(std::move(target)), m_connection(QStringLiteral("opx-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

std::unique_ptr<Database> Database::open(const DbTarget& target, bool create)
{
    std::unique_ptr<Database> self(new Database(target));
    if (target.backend == Backend::SQLite) {
        const QString shown = QDir::toNativeSeparators(target.sqlitePath);
        QFileInfo info(target.sqlitePath);
        if (!info.exists()) {
            // With create the file is made empty with owner-only permissions and m_created records
            // that; without it a missing file is an error.
            if (!create)
                throw OpxError(err::FileNotFound,
                               QStringLiteral("Die Datenbank '%1' wurde nicht gefunden.").arg(shown));
            QFile file(target.sqlitePath);
            // NewOnly fails if the file appeared meanwhile, so an existing database is never
            // truncated here.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw OpxError(err::PathFileAccess,
                               QStringLiteral("Die Datenbank '%1' kann nicht angelegt werden.").arg(shown));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.close();
            self->m_created = true;
        } else if (info.isDir()) {
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("'%1' ist ein Verzeichnis, keine Datenbank.").arg(shown));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), self->m_connection);
        db.setDatabaseName(target.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        // fail throws in every case, so the steps after it run only on an open connection.
        if (!db.open())
            self->fail(db.lastError(), QString());
        // The functions and the collation are registered before the first statement, since the
        // triggers and queries of this connection may call them.
        registerSqliteFunctions(db, self.get());
        self->m_textCollation = QString::fromLatin1(kSqliteCollation);
        // Reading the catalogue first tells a file that is no database before
        // anything is written to it.
        self->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        // WAL lets other connections, the ChangeWatcher's among them, read while one connection
        // writes.
        self->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // A page cache of 64 MB instead of 2 MB: the claim list reads its
        // unbilled claims through the date index, and with the small cache
        // most of that time went to reading the same pages again.
        self->exec(QStringLiteral("PRAGMA cache_size=-65536"));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), self->m_connection);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setUserName(target.user);
        db.setDatabaseName(target.dbname);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open())
            self->fail(db.lastError(), QString());
        // Notices below WARNING are no longer sent to the client.
        self->exec(QStringLiteral("SET client_min_messages TO WARNING"));
        // No collation found leaves m_textCollation empty, and sortText then adds no COLLATE.
        self->m_textCollation = self->findGermanCollation();
    }
    // Both backends record this process's user@host as actor until setActor is called again.
    self->setActor(workstationName());
    return self;
}

QString workstationName()
{
    QString user;
    // The effective user's account name comes first; USER, and then "?", serve when none is found.
    if (const passwd* pw = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER", QStringLiteral("?"));
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("?");
    return user + QLatin1Char('@') + host;
}

void Database::setActor(const QString& actor)
{
    if (m_target.backend == Backend::PostgreSQL)
        scalar(QStringLiteral("SELECT set_config('opx.actor', ?, false)"), {actor});
    m_actor = actor;
}

void Database::setAction(const QString& action)
{
    // Always sent: a setting made inside a transaction that was rolled back
    // is undone by the server.
    if (m_target.backend == Backend::PostgreSQL)
        scalar(QStringLiteral("SELECT set_config('opx.action', ?, false)"), {action});
    m_action = action;
}

QString Database::findGermanCollation()
{
    // ICU's German where the server was built with ICU (Debian's is); its root
    // order is the same for German. The system's de_AT locale serves where it
    // was generated before the cluster was made.
    const QStringList preferred = {QStringLiteral("de-AT-x-icu"), QStringLiteral("de-x-icu"),
                                   QStringLiteral("und-x-icu"), QStringLiteral("de_AT.utf8"),
                                   QStringLiteral("de_DE.utf8")};
    QVariantList values;
    QStringList marks;
    for (const QString& name : preferred) {
        values << name;
        marks << QStringLiteral("?");
    }
    QStringList found;
    // The names are bound, not spliced into the text; collencoding -1 means a collation usable
    // with any encoding, so only those usable in this database's encoding are found.
    QSqlQuery q =
        exec(QStringLiteral("SELECT collname FROM pg_collation WHERE collname IN (") + marks.join(QLatin1Char(',')) +
                 QStringLiteral(") AND collencoding IN (-1, pg_char_to_encoding(getdatabaseencoding()))"),
             values);
    while (q.next())
        found << q.value(0).toString();
    // The order of preferred decides, not the order the server returns.
    for (const QString& name : preferred)
        if (found.contains(name))
            return name;
    return {};
}

Database::~Database()
{
    // A failed unlock erases its entry here, so the loop never retries it and ends once m_locks is
    // empty.
    while (!m_locks.empty()) {
        const auto [space, number] = m_locks.begin()->first;
        try {
            unlock(static_cast<LockSpace>(space), number);
        } catch (...) {
            m_locks.erase(m_locks.begin());  // the session's end releases it
        }
    }
    {
        // The QSqlDatabase copy lives only in this block, so no handle remains when removeDatabase
        // drops the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Database::fail(const QSqlError& error, const QString& sql) const
{
    // The original text holds the driver's message, its native code and at most 300 characters of
    // the statement with its spacing simplified.
    QString original = error.text().trimmed();
    if (!error.nativeErrorCode().isEmpty())
        original += QStringLiteral(" [") + error.nativeErrorCode() + QLatin1Char(']');
    if (!sql.isEmpty())
        original += QStringLiteral(" (SQL: ") + sql.simplified().left(300) + QLatin1Char(')');
    // A failure the practice can act on is said in German; the driver's own
    // text stays for the error log.
    const QString german = germanDbMessage(error);
    if (!german.isEmpty())
        throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: ") + german, original);
    throw OpxError(kDatabaseError, QStringLiteral("Datenbankfehler: ") + original);
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& values)
{
    // Counted before running, so failed statements count too.
    ++m_statementsRun;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Forward-only queries need not keep the rows read; callers step through them with next()
    // only.
    q.setForwardOnly(true);
    if (values.isEmpty()) {
        // Statements without values run as they are: PostgreSQL cannot prepare
        // DDL or SET.
        if (!q.exec(sql))
            fail(q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    // Positional binding: the values fill the '?' marks in order.
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(static_cast<int>(i), values.at(i));
    if (!q.exec())
        fail(q.lastError(), sql);
    return q;
}

QSqlDriver* Database::driver() const
{
    return QSqlDatabase::database(m_connection, false).driver();
}

QSqlQuery Database::prepare(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    return q;
}

void Database::run(QSqlQuery& prepared)
{
    ++m_statementsRun;
    if (!prepared.exec())
        fail(prepared.lastError(), prepared.lastQuery());
}

QVariant Database::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = exec(sql, values);
    // The first column of the first row, or an invalid QVariant when there is no row.
    if (q.next())
        return q.value(0);
    return {};
}

int Database::execute(const QString& sql, const QVariantList& values)
{
    // The count may be -1 where the driver cannot tell.
    return exec(sql, values).numRowsAffected();
}

bool Database::tableExists(const QString& table)
{
    const QStringList tables = QSqlDatabase::database(m_connection, false).tables(QSql::Tables);
    // Names are compared ignoring case, since PostgreSQL reports unquoted names in lower case.
    return tables.contains(table, Qt::CaseInsensitive);
}

bool Database::viewExists(const QString& view)
{
    const QStringList views = QSqlDatabase::database(m_connection, false).tables(QSql::Views);
    return views.contains(view, Qt::CaseInsensitive);
}

QStringList Database::columns(const QString& table)
{
    QStringList out;
    if (m_target.backend == Backend::SQLite) {
        QSqlQuery q = exec(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        while (q.next())
            out << q.value(0).toString();
    } else {
        QSqlQuery q = exec(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                          "WHERE table_schema = current_schema() AND table_name = ? "
                                          "ORDER BY ordinal_position"),
                           {table.toLower()});
        // The table name was lowered for the lookup, and the columns are returned upper-cased.
        while (q.next())
            out << q.value(0).toString().toUpper();
    }
    return out;
}

bool Database::columnExists(const QString& table, const QString& column)
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

bool Database::isEmpty()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A database counts as empty only with neither tables nor views.
    return db.tables(QSql::Tables).isEmpty() && db.tables(QSql::Views).isEmpty();
}

void Database::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        fail(db.lastError(), QStringLiteral("BEGIN"));
}

void Database::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit())
        fail(db.lastError(), QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.rollback())
        fail(db.lastError(), QStringLiteral("ROLLBACK"));
}

QString Database::typeName(ColumnKind kind, int width) const
{
    const bool pg = m_target.backend == Backend::PostgreSQL;
    switch (kind) {
        // Long and Integer map to the same type; a Text width gives varchar on both backends, no
        // width the unbounded text type.
        case ColumnKind::Long:
        case ColumnKind::Integer:
            return pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
        case ColumnKind::Double:
            return pg ? QStringLiteral("double precision") : QStringLiteral("DOUBLE");
        case ColumnKind::Date:
            return pg ? QStringLiteral("timestamp") : QStringLiteral("DATETIME");
        case ColumnKind::Text:
            if (width > 0)
                return QStringLiteral("varchar(%1)").arg(width);
            return pg ? QStringLiteral("text") : QStringLiteral("TEXT");
    }
    return {};
}

namespace {

// The capital letters of Latin-1 and Latin Extended-A and their small ones, for
// a server whose lower() folds ASCII only (the "C" locale): translate folds
// them first, so that both backends fold umlauts alike.
const std::pair<QString, QString>& latinCapitals()
{
    static const std::pair<QString, QString> capitals = [] {
        std::pair<QString, QString> p;
        for (char16_t c = 0xC0; c <= 0x17F; ++c) {
            const QChar ch(c);
            // U+0130 and letters with no distinct small form are left out, so the two strings keep
            // the same length and pair letter by letter.
            if (c == 0x130 || !ch.isUpper() || ch.toLower() == ch)
                continue;
            p.first += ch;
            p.second += ch.toLower();
        }
        return p;
    }();
    return capitals;
}

}  // namespace

QString Database::fold(const QString& expr) const
{
    if (m_target.backend == Backend::SQLite)
        return QStringLiteral("opx_fold(") + expr + QLatin1Char(')');
    const auto& [capitals, smalls] = latinCapitals();
    // translate maps each capital to the small letter at the same position before lower folds
    // ASCII, so 'Ä' becomes 'ä' on any server locale.
    return QStringLiteral("lower(translate(") + expr + QStringLiteral(", '") + capitals + QStringLiteral("', '") +
           smalls + QStringLiteral("'))");
}

QString Database::sortText(const QString& expr) const
{
    // Without a German collation the server's own order is the best there is.
    if (m_textCollation.isEmpty())
        return expr;
    return expr + QStringLiteral(" COLLATE \"") + m_textCollation + QLatin1Char('"');
}

QString Database::inKeys(const QString& expr) const
{
    // One bound value holds all keys, whatever their count: json_each expands keyList's array on
    // SQLite, the cast makes a bigint array on PostgreSQL.
    if (m_target.backend == Backend::SQLite)
        return expr + QStringLiteral(" IN (SELECT value FROM json_each(?))");
    return expr + QStringLiteral(" = ANY (CAST(? AS BIGINT[]))");
}

QVariant Database::keyList(const std::vector<int>& keys) const
{
    // A JSON array for SQLite, an array literal for PostgreSQL; digits and
    // commas only, whatever the keys.
    QByteArray text;
    // About seven characters per key plus the brackets: keys 3 and 17 give "[3,17]" on SQLite and
    // "{3,17}" on PostgreSQL, no keys "[]" or "{}".
    text.reserve(static_cast<qsizetype>(keys.size() * 7 + 2));
    text += m_target.backend == Backend::SQLite ? '[' : '{';
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray::number(keys[i]);
    }
    text += m_target.backend == Backend::SQLite ? ']' : '}';
    return QString::fromLatin1(text);
}

QString Database::formatDC10(const QString& expr) const
{
    // Both give a two-digit day and month and a four-digit year, joined by dots.
    if (m_target.backend == Backend::SQLite)
        return QStringLiteral("strftime('%d.%m.%Y', ") + expr + QLatin1Char(')');
    return QStringLiteral("to_char(") + expr + QStringLiteral(", 'DD.MM.YYYY')");
}

}  // namespace opx
