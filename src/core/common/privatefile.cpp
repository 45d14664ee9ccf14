#include "core/common/privatefile.h"

#include "core/common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace opx {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString writeError(const QString& path)
{
    return QStringLiteral("Die Datei '") + shown(path) + QStringLiteral("' kann nicht geschrieben werden.");
}

}  // namespace

void ensurePrivateFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return;
    // Each level made here, the parents included, is the owner's alone.
    QStringList missing;
    QString level = absolute;
    while (!QFileInfo::exists(level)) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw OpxError(err::PathFileAccess, QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden (%2).")
                                                    .arg(shown(folder), QString::fromLocal8Bit(std::strerror(errno))));
        ::chmod(name.constData(), 0700);  // the umask may have taken bits away
    }
    if (!QFileInfo(absolute).isDir())
        throw OpxError(err::PathFileAccess,
                       QStringLiteral("Eine Datei dieses Namens besteht bereits: ") + shown(absolute));
}

bool readableByOthers(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return (st.st_mode & (S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH)) != 0;
}

PrivateSaveFile::PrivateSaveFile(QString path)
    : m_path(std::move(path)),
      m_temp(QFileInfo(m_path).path() + QStringLiteral("/.") + QFileInfo(m_path).fileName() + QStringLiteral(".XXXXXX"))
{
}

void PrivateSaveFile::open()
{
    // A temporary file is made with mode 0600 and O_EXCL: nothing that stands
    // in the folder already is opened or followed.
    if (!m_temp.open())
        throw OpxError(err::PathFileAccess, writeError(m_path));
}

void PrivateSaveFile::commit()
{
    const auto failed = [&] {
        m_temp.close();  // removed with the object
        return OpxError(err::PathFileAccess, writeError(m_path));
    };
    if (!m_temp.flush() || ::fsync(m_temp.handle()) != 0)
        throw failed();
    // rename replaces what stands at the target, a symbolic link included,
    // instead of writing through it.
    if (std::rename(QFile::encodeName(m_temp.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0)
        throw failed();
    m_temp.setAutoRemove(false);
    m_temp.close();
}

}  // namespace opx
