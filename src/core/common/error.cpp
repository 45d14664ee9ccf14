#include "core/common/error.h"

#include "core/common/clock.h"
#include "core/common/codepage.h"
#include "core/common/files.h"
#include "core/common/prompter.h"

#include <QFile>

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
    m_prompter.information(QStringLiteral("Hinweis"), boxText(source, description));
    record(source, logged);
}

void ErrorLog::record(const QString& source, const QString& logged)
{
    const QByteArray line = toCp1252(logLine(m_clock.now(), m_title, source, logged) + QStringLiteral("\r\n"));
    QFile file(m_path);
    try {
        // A new log is the owner's alone: it holds names of patients.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw fileError(file, FileAccess::Write);
        if (file.write(line) != line.size() || !file.flush())
            throw fileError(file, FileAccess::Write);
    } catch (const OpxError& e) {
        m_prompter.information(QStringLiteral("Hinweis"), boxText(QStringLiteral("ModOPX/fncErr"), e.description()));
    }
}

void ErrorLog::report(const QString& source, const std::exception& e)
{
    if (const auto* opx = dynamic_cast<const OpxError*>(&e)) {
        fncErr(source, opx->description(), opx->logDescription());
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        fncErr(source, OpxError(err::OutOfMemory, QStringLiteral("Nicht genügend Speicher")).description());
    } else {
        fncErr(source, QStringLiteral("0/") + QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace opx
