/*
 * Builds OpxError's texts and writes the error log. fncErr shows a box through the prompter, then
 * record appends one Windows-1252 line, stamped by the clock, to the log file. report turns a
 * caught exception into such a call. A failure to write the log that arrives as OpxError is shown
 * as a second box rather than passed on.
 */
#include "core/common/error.h"

#include "core/common/clock.h"
#include "core/common/codepage.h"
#include "core/common/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace opx {

OpxError::OpxError(int number, QString text, QString detail)
    : m_number(number), m_text(std::move(text)), m_detail(std::move(detail)), m_what(logDescription().toStdString())
{
}

QString OpxError::description() const
{
    return QString::number(m_number) + QLatin1Char('/') + m_text;
}

QString OpxError::logDescription() const
{
    if (m_detail.isEmpty())
        return description();
    return description() + QStringLiteral(" [") + m_detail + QLatin1Char(']');
}

ErrorLog::ErrorLog(QString logPath, QString title, Prompter& prompter, const Clock& clock)
    : m_path(std::move(logPath)), m_title(std::move(title)), m_prompter(prompter), m_clock(clock)
{
}

QString ErrorLog::logLine(const QDateTime& at, const QString& title, const QString& source, const QString& description)
{
    // The stamp has minutes but no seconds, and the Name field is always empty.
    return at.toString(QStringLiteral("yyyyMMdd-HH:mm")) + QStringLiteral("/Vers=") + title +
           QStringLiteral("/Modul=") + source + QStringLiteral("/Name=") + QStringLiteral("/Desc=") + description;
}

namespace {
QString boxText(const QString& source, const QString& description)
{
    return QStringLiteral("Die angeforderte Funktion kann nicht ausgeführt werden:\nModul: ") + source +
           QLatin1Char(',') + description;
}
}  // namespace

void ErrorLog::fncErr(const QString& source, const QString& description)
{
    fncErr(source, description, description);
}

void ErrorLog::fncErr(const QString& source, const QString& description, const QString& logged)
{
    // The box comes first, so the user is told even when the log line then fails.
    m_prompter.information(QStringLiteral("Hinweis"), boxText(source, description));
    record(source, logged);
}

namespace {

OpxError logError(const QString& path, int error)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return {err::PathNotFound, QStringLiteral("Pfad nicht gefunden: ") + shown};
        case EACCES:
        case EPERM:
        case EROFS:
            return {err::PermissionDenied, QStringLiteral("Zugriff verweigert: ") + shown};
        case ENOSPC:
        case EDQUOT:
            return {err::DiskFull, QStringLiteral("Datenträger voll: ") + shown};
        case ELOOP:
            return {err::PathFileAccess, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") + shown +
                                             QStringLiteral(" ist eine symbolische Verknüpfung und wird nicht "
                                                            "beschrieben")};
        default:
            return {err::PathFileAccess, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") + shown};
    }
}

// Appends bytes to the log. The log holds names of patients: it is the
// owner's alone (made 0600, an older one with wider rights narrowed), and a
// link, a FIFO or a device in its place is never written through.
void appendToLog(const QString& path, const QByteArray& bytes)
{
    // O_NOFOLLOW refuses a symbolic link as the last component, with ELOOP; O_NONBLOCK keeps a
    // FIFO from blocking the open; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw logError(path, errno);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw logError(path, errno);
    // The check is made on the opened descriptor, not the name, so the file checked is the file
    // written.
    if (!S_ISREG(st.st_mode))
        throw OpxError(err::PathFileAccess, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") +
                                                QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) +
                                                QStringLiteral(" ist keine gewöhnliche Datei"));
    // A log with any group or other bit is narrowed to 0600; if that fails, the line is still
    // written.
    if ((st.st_mode & 0077) != 0)
        (void)::fchmod(fd, 0600);
    // write may put fewer bytes than asked: the loop goes on after what was written, and an
    // interrupted call is repeated.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw logError(path, errno);
        done += put;
    }
}

}  // namespace

void ErrorLog::record(const QString& source, const QString& logged)
{
    const QByteArray line = toCp1252(logLine(m_clock.now(), m_title, source, logged) + QStringLiteral("\r\n"));
    try {
        appendToLog(m_path, line);
    } catch (const OpxError& e) {
        m_prompter.information(QStringLiteral("Hinweis"), boxText(QStringLiteral("ModOPX/fncErr"), e.description()));
    }
}

void ErrorLog::report(const QString& source, const std::exception& e)
{
    // An OpxError shows its description and logs its detail too; bad_alloc shows the fixed
    // "7/Nicht genügend Speicher"; any other exception shows "0/" followed by what(), read as
    // local 8-bit text.
    if (const auto* opx = dynamic_cast<const OpxError*>(&e)) {
        fncErr(source, opx->description(), opx->logDescription());
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        fncErr(source, OpxError(err::OutOfMemory, QStringLiteral("Nicht genügend Speicher")).description());
    } else {
        fncErr(source, QStringLiteral("0/") + QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace opx
