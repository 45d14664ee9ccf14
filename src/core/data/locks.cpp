// Session locks of a database connection.
#include "core/data/database.h"

#include "core/common/error.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace opx {

namespace {

// The first key of PostgreSQL's two-key advisory locks: "OPX" and the space.
int advisoryKey(LockSpace space)
{
    return 0x4F505800 + static_cast<int>(space);
}

}  // namespace

QString Database::lockFilePath(LockSpace space, int number) const
{
    return m_target.sqlitePath + QStringLiteral(".lock-%1-%2").arg(static_cast<int>(space)).arg(number);
}

bool Database::tryLock(LockSpace space, int number)
{
    const std::pair<int, int> key{static_cast<int>(space), number};
    if (m_locks.count(key))
        return false;
    if (m_target.backend == Backend::PostgreSQL) {
        // Advisory locks count per session: the map above keeps a second
        // take by this connection from succeeding.
        if (!scalar(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {advisoryKey(space), number}).toBool())
            return false;
        m_locks.emplace(key, -1);
        return true;
    }
    const QByteArray path = QFile::encodeName(lockFilePath(space, number));
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden (%2)")
                               .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(errno))));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // The holder before us may have removed the file between our open and
        // our lock: then the lock is on a file nobody else will look at.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            m_locks.emplace(key, fd);
            return true;
        }
        ::close(fd);
    }
}

void Database::unlock(LockSpace space, int number)
{
    const auto found = m_locks.find({static_cast<int>(space), number});
    if (found == m_locks.end())
        return;
    const int fd = found->second;
    m_locks.erase(found);
    if (m_target.backend == Backend::PostgreSQL) {
        scalar(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {advisoryKey(space), number});
        return;
    }
    // Removed while still locked, so that nobody locks a file that is gone.
    ::unlink(QFile::encodeName(lockFilePath(space, number)).constData());
    ::close(fd);
}

}  // namespace opx
