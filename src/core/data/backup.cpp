/*
 * Writes, checks and restores database backups for the SQLite and PostgreSQL backends. A SQLite
 * backup goes through the online backup API into a hidden part file beside the target, which is
 * fsynced and then renamed into place. A SQLite restore first copies the chosen file privately,
 * checks that copy with integrity_check and parameter 101 of OPX_STPAR, then copies its pages into
 * the live database. PostgreSQL work runs pg_dump and pg_restore as child processes and reads the
 * version from the archive's opx_stpar data. backupDatabase, restoreDatabase and offerBackup add
 * questions, messages and error-log entries, and restoreDatabase closes and reopens the program's
 * connection around the restore.
 */
#include "core/data/backup.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/infile.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/data/dberrors.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/store/historystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace opx {

namespace {

// Error number for the backup and restore failures built here that have no err:: constant of their
// own.
constexpr int kBackupError = 3010;
// How long, in milliseconds, SQLite retries on a locked database before a call gives up as busy.
constexpr int kBusyTimeoutMs = 30000;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The user's text names the backup file; detail carries the lower-level message, such as SQLite's
// or a tool's.
OpxError backupFailed(const QString& path, const QString& detail)
{
    return OpxError(kBackupError,
                    QStringLiteral("Die Datensicherung '%1' konnte nicht geschrieben werden.").arg(shown(path)),
                    detail);
}

// Used for any backup that cannot be read, is cut short or fails a check; the text says nothing
// was restored.
OpxError damaged(const QString& path, const QString& detail)
{
    return OpxError(kBackupError,
                    QStringLiteral("Die Datei '%1' ist beschädigt oder keine OPX-Datensicherung; es wurde nichts "
                                   "zurückgespielt.")
                        .arg(shown(path)),
                    detail);
}

// A file beside path that takes its place by renaming, made 0600 with O_EXCL.
class PartFile {
public:
    // The part file sits in the target's own folder, so the later rename does not cross file
    // systems. It is closed at once because SQLite or pg_dump write it by name. Auto-removal stays
    // on, so any throw before commit deletes it with the object.
    explicit PartFile(const QString& path)
        : m_path(path),
          m_temp(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() +
                 QStringLiteral(".XXXXXX"))
    {
        if (!m_temp.open())
            throw backupFailed(path, m_temp.errorString());
        m_temp.close();
    }
    QString name() const { return m_temp.fileName(); }
    // Flushes the finished file to disk and renames it into place; a link at
    // the target is replaced, never followed.
    void commit()
    {
        // The writer has closed its own handle, so the file is opened again only to fsync its
        // content before the rename makes it visible.
        QFile done(m_temp.fileName());
        if (!done.open(QIODevice::ReadOnly) || ::fsync(done.handle()) != 0)
            throw backupFailed(m_path, done.errorString());
        done.close();
        if (std::rename(QFile::encodeName(m_temp.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0)
            throw backupFailed(m_path, QStringLiteral("rename failed"));
        // Auto-removal is switched off only after a successful rename, so the object leaves the
        // renamed file alone; any earlier throw still removes the part file.
        m_temp.setAutoRemove(false);
    }

private:
    QString m_path;
    QTemporaryFile m_temp;
};

// ---------------------------------------------------------------- SQLite

struct SqliteCloser {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is wrapped at once
    // and closed by the unique_ptr. A null handle never reaches the deleter.
    void operator()(sqlite3* h) const { sqlite3_close_v2(h); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// With a connection, its last message is used; without one, the generic text of rc. The code is
// appended in brackets, as in "database is locked [5]".
QString sqliteText(sqlite3* h, int rc)
{
    return QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc)) + QStringLiteral(" [%1]").arg(rc);
}

// Opens a connection of its own; the error carries SQLite's text and code.
SqliteHandle openSqlite(const QString& path, int flags, QString* error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    SqliteHandle h(raw);
    // error must point to a string; it receives the message, and the failed handle is closed when
    // the null unique_ptr is returned.
    if (rc != SQLITE_OK) {
        *error = sqliteText(raw, rc);
        return nullptr;
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Extended result codes are off, so the codes in the messages are primary result codes.
    sqlite3_extended_result_codes(raw, 0);
    return h;
}

// Copies every page of source into destination with the online backup: one
// step over all pages reads a single snapshot of the source, so writers on
// other connections neither disturb the copy nor wait for it (WAL). The
// destination is written in one transaction and stays as it was on failure.
// An empty result is success; else SQLite's text and code.
QString copyPages(sqlite3* destination, sqlite3* source)
{
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        return sqliteText(destination, sqlite3_errcode(destination));
    int rc = SQLITE_OK;
    // A step of -1 copies all pages at once. While either side is busy or locked, the step is
    // retried up to 100 times, 100 ms apart, about ten seconds of sleeping in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(100);
    }
    // finish is called on every path to release the backup object. The step's own code is checked
    // first, so finish's result matters only after SQLITE_DONE.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return sqliteText(nullptr, rc);
    if (finished != SQLITE_OK)
        return sqliteText(destination, finished);
    return {};
}

// Runs a statement that returns nothing of interest; an empty result is success.
QString sqliteExec(sqlite3* h, const char* sql)
{
    // sqlite3_exec allocates the message; it is copied into the result and then freed with
    // sqlite3_free.
    char* message = nullptr;
    const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return {};
    const QString text = (message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc))) +
                         QStringLiteral(" [%1]").arg(rc);
    sqlite3_free(message);
    return text;
}

// The first column of every row; false with the error in *error on failure.
bool sqliteRows(sqlite3* h, const char* sql, QStringList* rows, QString* error)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqliteText(h, rc);
        return false;
    }
    // A NULL column gives a null QString. Rows read before an error stay in rows even when false
    // is returned.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        *rows << (text ? QString::fromUtf8(text) : QString());
    }
    // The statement is finalized before rc is looked at, so it is released on both paths.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        *error = sqliteText(h, rc);
        return false;
    }
    return true;
}

// The part file is made before anything is opened, so an unwritable target folder fails first.
// Then the source is opened read-only, the empty part file is opened as a new database, and the
// pages are copied before the part file is committed.
void sqliteBackup(const QString& dbPath, const QString& path)
{
    if (!QFileInfo(dbPath).isFile())
        throw OpxError(err::FileNotFound,
                       QStringLiteral("Die Datenbank '%1' wurde nicht gefunden.").arg(shown(dbPath)));
    PartFile part(path);
    QString error;
    SqliteHandle source = openSqlite(dbPath, SQLITE_OPEN_READONLY, &error);
    if (!source) {
        // A source that will not open is classified from SQLite's text. When germanDbMessage has
        // no wording for it, a general sentence is used, with the raw text as detail.
        const QString german = germanDbMessage(classifyDbError({}, error));
        throw OpxError(kBackupError,
                       german.isEmpty() ? QStringLiteral("Die Datenbank kann nicht gelesen werden.") : german, error);
    }
    SqliteHandle destination = openSqlite(part.name(), SQLITE_OPEN_READWRITE, &error);
    if (!destination)
        throw backupFailed(path, error);
    error = copyPages(destination.get(), source.get());
    // The source connection is released as soon as the pages are copied.
    source.reset();
    // The copy stands alone: no write-ahead log beside it.
    if (error.isEmpty())
        error = sqliteExec(destination.get(), "PRAGMA journal_mode=DELETE");
    // The destination is closed before commit, so everything SQLite wrote is in the file when
    // commit fsyncs and renames it. On any error, commit is not reached and the part file goes
    // with the object.
    destination.reset();
    if (!error.isEmpty()) {
        const DbFailure failure = classifyDbError({}, error);
        // Busy and disk-full keep their own German wording; any other failure is reported as an
        // unwritten backup.
        if (failure == DbFailure::Busy || failure == DbFailure::DiskFull)
            throw OpxError(kBackupError, germanDbMessage(failure), error);
        throw backupFailed(path, error);
    }
    part.commit();
}

// Where the private copy of a backup is checked, for the message when that
// folder is full.
enum class CopyFolder { Temporary, Database };

// The C library's text for the errno value followed by its number, as in "No such file or
// directory [errno 2]".
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" [errno %1]").arg(error);
}

// A backup file opened for reading. Only a regular file with content is
// read: a FIFO would block the open until a writer comes and a device never
// ends, so the file is opened without waiting and then looked at through the
// opened descriptor, which cannot be swapped for something else meanwhile.
class BackupSource {
public:
    explicit BackupSource(const QString& path)
    {
        // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a terminal from
        // becoming the controlling one. O_CLOEXEC keeps the descriptor out of the child tools this
        // code starts.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            // A missing file or a path through a non-folder counts as not found, and EACCES or
            // EPERM as denied access. Any other errno is a general read failure.
            if (error == ENOENT || error == ENOTDIR)
                throw OpxError(err::FileNotFound,
                               QStringLiteral("Die Datensicherung '%1' wurde nicht gefunden.").arg(shown(path)),
                               systemText(error));
            if (error == EACCES || error == EPERM)
                throw OpxError(err::PermissionDenied,
                               QStringLiteral("Die Datensicherung '%1' kann nicht gelesen werden: Zugriff verweigert.")
                                   .arg(shown(path)),
                               systemText(error));
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("Die Datensicherung '%1' kann nicht gelesen werden.").arg(shown(path)),
                           systemText(error));
        }
        // Each refusal below closes the descriptor itself, because the destructor does not run for
        // a constructor that throws.
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            const int error = errno;
            ::close(m_fd);
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("Die Datensicherung '%1' kann nicht gelesen werden.").arg(shown(path)),
                           systemText(error));
        }
        // Anything but a regular file is refused; the message names its kind through
        // nonRegularKind of the mode.
        if (!S_ISREG(st.st_mode)) {
            ::close(m_fd);
            throw OpxError(kBackupError,
                           QStringLiteral("'%1' ist keine Datei, sondern %2, und kann nicht zurückgespielt werden. Es "
                                          "wurde nichts zurückgespielt.")
                               .arg(shown(path), nonRegularKind(st.st_mode)));
        }
        if (st.st_size == 0) {
            ::close(m_fd);
            throw OpxError(kBackupError,
                           QStringLiteral("Die Datei '%1' ist leer und keine Datensicherung; es wurde nichts "
                                          "zurückgespielt.")
                               .arg(shown(path)));
        }
        // The size fstat reported bounds every later read.
        m_size = st.st_size;
        // Reads of the regular file wait as usual from here on.
        const int flags = ::fcntl(m_fd, F_GETFL);
        // If F_GETFL fails, the descriptor keeps O_NONBLOCK.
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    BackupSource(const BackupSource&) = delete;
    BackupSource& operator=(const BackupSource&) = delete;
    ~BackupSource() { ::close(m_fd); }

    int fd() const { return m_fd; }
    // The size at open; no more than this is ever read.
    qint64 size() const { return m_size; }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// The folder of the private copy has no room left: said as that folder, not
// as the database's disk.
OpxError copyFolderFull(const QString& copyPath, CopyFolder where, const QString& detail)
{
    // where only picks the wording; the folder named is the one holding copyPath.
    const QString folder = shown(QFileInfo(copyPath).absolutePath());
    return OpxError(err::DiskFull,
                    (where == CopyFolder::Temporary ? QStringLiteral("Der temporäre Ordner '%1' ist voll")
                                                    : QStringLiteral("Der Ordner der Datenbank '%1' ist voll"))
                            .arg(folder) +
                        QStringLiteral("; die Datensicherung kann dort nicht geprüft werden. Es wurde nichts "
                                       "zurückgespielt."),
                    detail);
}

// Copies the backup, as far as its size at open, into copyPath (a file made
// beforehand), so that what is checked and restored cannot change meanwhile.
void copyBackup(const QString& backupPath, const QString& copyPath, CopyFolder where)
{
    // The backup is opened and checked first, so a missing, non-regular or empty file is refused
    // before the copy target is touched.
    const BackupSource from(backupPath);
    const QString folder = shown(QFileInfo(copyPath).absolutePath());
    // Without O_CREAT, copyPath must already exist as the file the caller made. O_TRUNC empties
    // it, and O_NOFOLLOW makes the open fail when a symbolic link stands at that name.
    const int to = ::open(QFile::encodeName(copyPath).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0)
        throw OpxError(err::PathFileAccess,
                       QStringLiteral("Im Ordner '%1' kann keine Kopie der Datensicherung zum Prüfen angelegt werden.")
                           .arg(folder),
                       systemText(errno));
    // The guard closes the copy's descriptor on every return and throw; the source closes with its
    // BackupSource.
    const auto closeTo = qScopeGuard([to] { ::close(to); });
    // Reads go through a 1 MiB buffer and never ask for more than remains of the size at open.
    std::vector<char> block(1 << 20);
    for (qint64 left = from.size(); left > 0;) {
        const ssize_t got = ::read(from.fd(), block.data(), static_cast<size_t>(std::min<qint64>(left, block.size())));
        // A read or write interrupted by a signal is retried; any other read error counts as a
        // damaged backup.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw damaged(backupPath, systemText(errno));
        // End of file before the counted size means the file shrank after fstat; any growth beyond
        // that size is never read.
        if (got == 0)
            throw damaged(backupPath, QStringLiteral("the file became shorter while it was read"));
        left -= got;
        // write may put fewer bytes than asked, so the rest of the block is written in further
        // calls.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, block.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // ENOSPC and EDQUOT mean the copy's folder has no room, so they get the folder-full
            // message rather than the damaged one.
            if (put < 0 && (errno == ENOSPC || errno == EDQUOT))
                throw copyFolderFull(copyPath, where, systemText(errno));
            if (put < 0)
                throw OpxError(err::PathFileAccess,
                               QStringLiteral("Die Kopie der Datensicherung zum Prüfen kann im Ordner '%1' nicht "
                                              "geschrieben werden. Es wurde nichts zurückgespielt.")
                                   .arg(folder),
                               systemText(errno));
            done += put;
        }
    }
}

// Opens a private copy of the backup and checks it. The copy, not the file
// chosen, is what a restore reads, so the file cannot change between the
// check and the restore.
int checkSqliteCopy(const QString& backupPath, const QString& copyPath, CopyFolder where)
{
    // Checks run only on the private copy, in this order: integrity check, switch to the rollback
    // journal, then the version read.
    copyBackup(backupPath, copyPath, where);
    // SQLite writes to the copy, and beside it, while checking it.
    const auto refuse = [&](const QString& detail) {
        if (classifyDbError({}, detail) == DbFailure::DiskFull)
            return copyFolderFull(copyPath, where, detail);
        return damaged(backupPath, detail);
    };

    QString error;
    SqliteHandle copy = openSqlite(copyPath, SQLITE_OPEN_READWRITE, &error);
    if (!copy)
        throw refuse(error);
    QStringList rows;
    if (!sqliteRows(copy.get(), "PRAGMA integrity_check", &rows, &error))
        throw refuse(error);
    // A sound database gives exactly one row, "ok"; otherwise the first five messages, joined with
    // "; ", become the detail.
    if (rows != QStringList{QStringLiteral("ok")})
        throw damaged(backupPath, rows.mid(0, 5).join(QStringLiteral("; ")));
    // The copy is read by a read-only connection next, which a write-ahead
    // log would need to write beside it.
    error = sqliteExec(copy.get(), "PRAGMA journal_mode=DELETE");
    if (!error.isEmpty())
        throw refuse(error);
    rows.clear();
    // Exactly one row must answer. None or several refuse the backup, with SQLite's text when the
    // query itself failed, for instance on a missing table.
    if (!sqliteRows(copy.get(), "SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 101", &rows, &error) ||
        rows.size() != 1)
        throw damaged(backupPath, error.isEmpty() ? QStringLiteral("no parameter 101") : error);
    bool ok = false;
    // The value is trimmed and read as an integer: " 42" gives 42, while "4.2" or empty text
    // refuses the backup.
    const int version = rows.first().trimmed().toInt(&ok);
    if (!ok)
        throw damaged(backupPath, QStringLiteral("parameter 101 is '%1'").arg(rows.first()));
    return version;
}

// Any difference refuses the backup, an older one as well as a newer one; equal versions pass
// silently.
void refuseOtherVersion(const QString& path, int found, int wanted)
{
    if (found != wanted)
        throw OpxError(kBackupError,
                       QStringLiteral("Die Datensicherung '%1' hat die Datenbankversion %2, dieses Programm braucht "
                                      "die Version %3. Sie wird nicht zurückgespielt; die Datenbank bleibt, wie sie "
                                      "ist.")
                           .arg(shown(path))
                           .arg(found)
                           .arg(wanted));
}

void sqliteRestore(const QString& dbPath, const QString& path, int wantedVersion)
{
    const QString folder = QFileInfo(dbPath).absolutePath();
    // The private copy lies hidden in the database's own folder, and its folder-full message names
    // that folder. It is closed so that copyBackup can open it by name, and it is removed with the
    // object when the function ends, thrown or not.
    QTemporaryFile copyFile(folder + QStringLiteral("/.opx-restore.XXXXXX"));
    if (!copyFile.open())
        throw OpxError(err::PathFileAccess, QStringLiteral("Die Datenbank kann nicht zurückgespielt werden."),
                       copyFile.errorString());
    copyFile.close();
    // The version is checked on the same copy that is restored next.
    const int found = checkSqliteCopy(path, copyFile.fileName(), CopyFolder::Database);
    refuseOtherVersion(path, found, wantedVersion);

    // A program folder without a database yet gets one, private as the
    // program makes it.
    if (!QFileInfo::exists(dbPath)) {
        // NewOnly makes the open fail if a file appeared at dbPath meanwhile. The empty file then
        // gets owner-only read and write before SQLite fills it.
        QFile made(dbPath);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("Die Datenbank '%1' kann nicht angelegt werden.").arg(shown(dbPath)));
        made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString error;
    SqliteHandle copy = openSqlite(copyFile.fileName(), SQLITE_OPEN_READONLY, &error);
    // The live database is opened only when the copy opened, so error holds the first failure.
    // With both open, error becomes copyPages's result.
    SqliteHandle live = copy ? openSqlite(dbPath, SQLITE_OPEN_READWRITE, &error) : nullptr;
    if (live)
        error = copyPages(live.get(), copy.get());
    if (!error.isEmpty()) {
        const QString german = germanDbMessage(classifyDbError({}, error));
        throw OpxError(kBackupError,
                       QStringLiteral("Die Datensicherung konnte nicht zurückgespielt werden; die Datenbank bleibt, "
                                      "wie sie war.") +
                           (german.isEmpty() ? QString() : QLatin1Char(' ') + german),
                       error);
    }
}

// ------------------------------------------------------------ PostgreSQL

// A value of a libpq connection string, quoted so that nothing in it is read
// as another keyword.
QString conninfoValue(const QString& value)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: it's becomes 'it\'s' and a\b becomes 'a\\b'.
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// started is false when the program could not be run, with the reason in err; exitCode stays -1
// then and after a crash. out keeps the raw standard output, and err the trimmed standard error.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs a PostgreSQL client tool with an argument list, never through a shell.
// The server is named in the environment; the password comes from ~/.pgpass,
// and -w keeps the tool from waiting for one on a terminal.
ToolRun runTool(const DbTarget& target, const QString& program, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Host and user are set only when given, so libpq's defaults apply otherwise. Port and
    // database name are always set, and the connect timeout is 10 seconds. PGPASSWORD is removed
    // from the inherited environment.
    if (!target.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), target.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(target.port));
    if (!target.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), target.user);
    env.insert(QStringLiteral("PGDATABASE"), target.dbname);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env.remove(QStringLiteral("PGPASSWORD"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted()) {
        run.err = process.errorString();
        return run;
    }
    run.started = true;
    // Standard input is closed so the tool meets end of input at once. The wait for it to finish
    // has no limit, and output is read only after it ends.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A tool that crashed counts as exit code -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Used when the program cannot be started at all, with the system's reason as detail.
OpxError toolMissing(const QString& program, const QString& detail)
{
    return OpxError(kBackupError,
                    QStringLiteral("Das Programm %1 wurde nicht gefunden. Bitte installieren Sie das Paket "
                                   "postgresql-client.")
                        .arg(program),
                    detail);
}

// The major version in "pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)"; 0 when unknown.
int toolMajorVersion(const DbTarget& target, const QString& program)
{
    const ToolRun run = runTool(target, program, {QStringLiteral("--version")});
    if (!run.started)
        throw toolMissing(program, run.err);
    // The expression takes the digits after the first closing parenthesis and blanks, "15" in the
    // example. Output without that shape gives 0, and a program that cannot start throws.
    static const QRegularExpression number(QStringLiteral("\\)\\s+(\\d+)"));
    const QRegularExpressionMatch m = number.match(QString::fromLocal8Bit(run.out));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString dbnameArgument(const DbTarget& target)
{
    // A database named opx becomes --dbname=dbname='opx', a connection string with that one
    // keyword.
    return QStringLiteral("--dbname=dbname=") + conninfoValue(target.dbname);
}

void pgBackup(const DbTarget& target, const QString& path)
{
    const QString program = QStringLiteral("pg_dump");
    const int toolMajor = toolMajorVersion(target, program);
    int serverMajor = 0;
    {
        std::unique_ptr<Database> db = Database::open(target, false);
        // The program's own connection is opened only for this query and closed at the end of the
        // block, before pg_dump runs. server_version_num divided by 10000 gives the major, so
        // 150005 gives 15.
        serverMajor = db->scalar(QStringLiteral("SHOW server_version_num")).toInt() / 10000;
    }
    // The check is skipped when the tool's major is unknown (0); a tool at least as new as the
    // server passes.
    if (toolMajor > 0 && serverMajor > toolMajor)
        throw OpxError(kBackupError, QStringLiteral("Das Programm pg_dump (Version %1) ist älter als der "
                                                    "Datenbankserver (Version %2) und kann ihn nicht sichern. Bitte "
                                                    "installieren Sie pg_dump in der Version %2 oder neuer.")
                                         .arg(toolMajor)
                                         .arg(serverMajor));
    // The part file is made only after the version check, so a refused dump leaves nothing.
    // pg_dump writes the custom-format archive into it by name, and commit runs only after exit
    // code 0.
    PartFile part(path);
    const ToolRun run = runTool(target, program,
                                {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                 QStringLiteral("--file=") + part.name(), dbnameArgument(target)});
    if (!run.started)
        throw toolMissing(program, run.err);
    // A non-zero exit whose error text classifyDbError recognises is reported in German; otherwise
    // it is reported as an unwritten backup with pg_dump's text.
    if (run.exitCode != 0) {
        const QString german = germanDbMessage(classifyDbError({}, run.err));
        if (!german.isEmpty())
            throw OpxError(kBackupError, german, run.err);
        throw backupFailed(path, run.err);
    }
    part.commit();
}

// The rows of one table's data in an archive, as pg_restore writes them for
// COPY: the header names the columns, each line holds tab-separated values.
int pgArchiveVersion(const DbTarget& target, const QString& path)
{
    const QString program = QStringLiteral("pg_restore");
    const QString file = QFileInfo(path).absoluteFilePath();
    // pg_restore reads the file by its name; it is looked at first, so that a
    // FIFO or a device is refused instead of handed on.
    const BackupSource checked(path);
    // checked keeps the file open until the function ends, while pg_restore opens it again by its
    // absolute name.
    const ToolRun list = runTool(target, program, {QStringLiteral("--list"), file});
    if (!list.started)
        throw toolMissing(program, list.err);
    // A failing read of the table of contents means a damaged archive, unless pg_restore says the
    // format version is unsupported, which means a newer pg_dump wrote it.
    if (list.exitCode != 0) {
        if (list.err.contains(QLatin1String("unsupported version")))
            throw OpxError(kBackupError,
                           QStringLiteral("Die Datensicherung '%1' wurde mit einer neueren Version von pg_dump "
                                          "geschrieben, als hier installiert ist. Bitte installieren Sie ein "
                                          "neueres pg_restore.")
                               .arg(shown(path)),
                           list.err);
        throw damaged(path, list.err);
    }
    // Reading every entry, as a restore would, finds a cut or damaged archive
    // whose table of contents is still whole.
    const ToolRun whole = runTool(target, program, {QStringLiteral("--file=/dev/null"), file});
    if (whole.exitCode != 0)
        throw damaged(path, whole.err);
    // Only opx_stpar's data is written to standard output (--file=-) and parsed below.
    const ToolRun data =
        runTool(target, program,
                {QStringLiteral("--data-only"), QStringLiteral("--table=opx_stpar"), QStringLiteral("--file=-"), file});
    if (data.exitCode != 0)
        throw damaged(path, data.err);
    const QList<QByteArray> lines = data.out.split('\n');
    int platz = -1;
    int parnr = -1;
    int wert = -1;
    bool inCopy = false;
    // The loop looks for a COPY header naming opx_stpar and maps the three columns by name, so
    // "COPY public.opx_stpar (platznummer, parnr, wert) FROM stdin;" gives positions 0, 1 and 2.
    // If a header lacks one of them, the next header is sought. Data lines run until "\.", and the
    // first row with platznummer "0" and parnr "101" whose wert reads as an integer gives the
    // version.
    for (const QByteArray& line : lines) {
        if (!inCopy) {
            if (!line.startsWith("COPY ") || !line.contains("opx_stpar"))
                continue;
            const qsizetype open = line.indexOf('(');
            const qsizetype close = line.indexOf(')', open);
            if (open < 0 || close < 0)
                continue;
            const QList<QByteArray> names = line.mid(open + 1, close - open - 1).split(',');
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QByteArray name = names.at(i).trimmed().toLower();
                if (name == "platznummer")
                    platz = static_cast<int>(i);
                else if (name == "parnr")
                    parnr = static_cast<int>(i);
                else if (name == "wert")
                    wert = static_cast<int>(i);
            }
            inCopy = platz >= 0 && parnr >= 0 && wert >= 0;
            continue;
        }
        if (line == "\\.")
            break;
        const QList<QByteArray> values = line.split('\t');
        // Rows with too few fields are skipped. Values are compared as exact text, so "00" does
        // not count as 0.
        if (values.size() <= std::max({platz, parnr, wert}))
            continue;
        if (values.at(platz) == "0" && values.at(parnr) == "101") {
            bool ok = false;
            const int version = values.at(wert).trimmed().toInt(&ok);
            if (ok)
                return version;
        }
    }
    // No usable COPY block, or no matching row, ends in a damaged-archive refusal.
    throw damaged(path, QStringLiteral("no parameter 101 in the archive"));
}

void pgRestore(const DbTarget& target, const QString& path, int wantedVersion)
{
    // The archive's checks and version come first, and pg_restore touches the database only when
    // the version equals wantedVersion. --clean with --if-exists drops objects before recreating
    // them without failing on missing ones. --no-owner skips ownership changes, and
    // --exit-on-error stops at the first error.
    const int found = pgArchiveVersion(target, path);
    refuseOtherVersion(path, found, wantedVersion);
    // One transaction: a failure on the way rolls every step back.
    const ToolRun run =
        runTool(target, QStringLiteral("pg_restore"),
                {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                 QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                 QStringLiteral("--no-password"), dbnameArgument(target), QFileInfo(path).absoluteFilePath()});
    if (!run.started)
        throw toolMissing(QStringLiteral("pg_restore"), run.err);
    // Any non-zero exit is reported as a restore that left the database unchanged, with any German
    // wording classifyDbError finds appended.
    if (run.exitCode != 0) {
        const QString german = germanDbMessage(classifyDbError({}, run.err));
        throw OpxError(kBackupError,
                       QStringLiteral("Die Datensicherung konnte nicht zurückgespielt werden; die Datenbank bleibt, "
                                      "wie sie war.") +
                           (german.isEmpty() ? QString() : QLatin1Char(' ') + german),
                       run.err);
    }
}

}  // namespace

QString backupFolder(const AppContext& ctx)
{
    // The folder "Datensicherung" inside the context's home folder.
    return QDir(ctx.home()).filePath(QStringLiteral("Datensicherung"));
}

QString defaultBackupPath(const AppContext& ctx, Backend backend)
{
    // The name carries the clock's time to the second: at 14:07:09 it ends in "-140709.sqlite" for
    // SQLite, or "-140709.pgdump" for any other backend.
    const QString stamp = ctx.clock().now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString suffix = backend == Backend::SQLite ? QStringLiteral(".sqlite") : QStringLiteral(".pgdump");
    return QDir(backupFolder(ctx)).filePath(QStringLiteral("opx-") + stamp + suffix);
}

QString backupFileFilter(Backend backend)
{
    // Filters for a file dialog, separated by ";;": the backend's own suffix first, then all
    // files.
    return backend == Backend::SQLite ? QStringLiteral("OPX-Datensicherungen (*.sqlite);;Alle Dateien (*)")
                                      : QStringLiteral("OPX-Datensicherungen (*.pgdump);;Alle Dateien (*)");
}

void writeBackup(const DbTarget& target, const QString& path)
{
    // Only SQLite uses sqlitePath; every other backend goes to pg_dump.
    if (target.backend == Backend::SQLite)
        sqliteBackup(target.sqlitePath, path);
    else
        pgBackup(target, path);
}

int backupSchemaVersion(const DbTarget& target, const QString& path)
{
    // PostgreSQL archives are checked where they are. A SQLite backup is copied into the system
    // temporary folder and checked there, and the copy is removed on return.
    if (target.backend == Backend::PostgreSQL)
        return pgArchiveVersion(target, path);
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/opx-check.XXXXXX"));
    if (!copy.open())
        throw OpxError(err::PathFileAccess,
                       QStringLiteral("Die Datensicherung kann nicht geprüft werden: Im temporären Ordner '%1' kann "
                                      "keine Datei angelegt werden.")
                           .arg(shown(QDir::tempPath())),
                       copy.errorString());
    copy.close();
    return checkSqliteCopy(path, copy.fileName(), CopyFolder::Temporary);
}

void restoreBackup(const DbTarget& target, const QString& path, int wantedVersion)
{
    if (target.backend == Backend::SQLite)
        sqliteRestore(target.sqlitePath, path, wantedVersion);
    else
        pgRestore(target, path, wantedVersion);
}

DbTarget programDbTarget(const AppContext& ctx)
{
    // Built from the context's database URL and its database path.
    return DbTarget::fromUrl(databaseUrlOf(ctx), ctx.databasePath());
}

QString backupDatabase(AppContext& ctx, const QString& path, const QString& source)
{
    // offerBackup treats an empty result from this call as a failed backup.
    return guarded(ctx.errlog(), source, QString(), [&] {
        const DbTarget target = programDbTarget(ctx);
        QString file = path;
        // Without a path, the backup folder is made private if missing and the file gets a
        // timestamped name. A given path is used as it is, made absolute, and its folder is not
        // created.
        if (file.isEmpty()) {
            ensurePrivateFolder(backupFolder(ctx));
            file = defaultBackupPath(ctx, target.backend);
        }
        file = QFileInfo(file).absoluteFilePath();
        writeBackup(target, file);
        ctx.prompter().information(QStringLiteral("Datensicherung"),
                                   QStringLiteral("Die Datensicherung wurde gespeichert:\n") + shown(file));
        return file;
    });
}

bool restoreDatabase(AppContext& ctx, const QString& path, const QString& source)
{
    const QString title = QStringLiteral("Datensicherung zurückspielen");
    const QString file = QFileInfo(path).absoluteFilePath();
    // A file that is missing, damaged or of another version is refused in
    // plain words, not as a program fault; the error log keeps the detail.
    try {
        // The version check runs before any question, so a missing, damaged or foreign-version
        // backup is refused without asking. An OpxError gives a warning and a log entry; any other
        // exception goes to report.
        refuseOtherVersion(file, backupSchemaVersion(programDbTarget(ctx), file), kSchemaVersionWanted);
    } catch (const OpxError& e) {
        ctx.prompter().warning(title, e.text());
        ctx.errlog().record(source, e.logDescription());
        return false;
    } catch (const std::exception& e) {
        ctx.errlog().report(source, e);
        return false;
    }
    // wasOpen and closed together decide the reopen: only a connection that existed before and was
    // closed here is opened again. Declining the question leaves closed false and the connection
    // untouched.
    const bool wasOpen = ctx.hasDb();
    bool closed = false;
    const bool done = guarded(ctx.errlog(), source, false, [&] {
        const DbTarget target = programDbTarget(ctx);
        if (!ctx.prompter().yesNo(title,
                                  QStringLiteral("Die Datenbank %1 wird durch die Datensicherung\n%2\nersetzt. Alle "
                                                 "Änderungen seit dieser Sicherung gehen verloren.\n\nWollen Sie "
                                                 "die Datensicherung jetzt zurückspielen?")
                                      .arg(target.display(), shown(file))))
            return false;
        // No statement of the program runs against the database while its
        // content is replaced.
        ctx.closeDb();
        closed = true;
        restoreBackup(target, file, kSchemaVersionWanted);
        return true;
    });
    if (closed && wasOpen) {
        const bool reopened = guarded(ctx.errlog(), source, false, [&] {
            openProgramDatabase(ctx, false);
            // The parameters are read again from the reopened database, whose content may have
            // changed.
            ctx.params().load(ctx.db());
            return true;
        });
        if (!reopened)
            ctx.prompter().warning(title,
                                   QStringLiteral("Die Datenbank kann nicht wieder geöffnet werden. Bitte starten "
                                                  "Sie OPX neu."));
    }
    // The history event is written only after a successful restore; a failure there goes to the
    // error log and does not change the result.
    if (done) {
        // The restored database's history says where its content came from;
        // without the program's connection (opx-cli) through one of its own.
        guarded(ctx.errlog(), source, false, [&] {
            std::unique_ptr<Database> own;
            // Without the program's connection, a connection of its own is opened and then closed
            // when the lambda ends.
            if (!ctx.hasDb())
                own = Database::open(programDbTarget(ctx), false);
            HistoryStore(own ? *own : ctx.db())
                .recordEvent(QStringLiteral("Wiederherstellung"), QStringLiteral("aus ") + QFileInfo(file).fileName());
            return true;
        });
        ctx.prompter().information(title, QStringLiteral("Die Datensicherung wurde zurückgespielt."));
    }
    return done;
}

bool offerBackup(AppContext& ctx, const QString& before, const QString& source)
{
    // Returns true when the user declines or the backup succeeds. It returns false only when a
    // wanted backup failed, after the message that the step will not be carried out.
    if (!ctx.prompter().yesNo(QStringLiteral("Datensicherung"),
                              QStringLiteral("Soll vor %1 eine Datensicherung angelegt werden?").arg(before)))
        return true;
    if (!backupDatabase(ctx, QString(), source).isEmpty())
        return true;
    ctx.prompter().warning(QStringLiteral("Datensicherung"),
                           QStringLiteral("Die Datensicherung ist fehlgeschlagen. Der Vorgang wird nicht ausgeführt; "
                                          "die Datenbank bleibt unverändert."));
    return false;
}

}  // namespace opx
