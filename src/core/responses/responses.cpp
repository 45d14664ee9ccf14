#include "responses.h"

#include "common/codepage.h"
#include "common/context.h"
#include "common/error.h"
#include "common/files.h"
#include "common/prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace opx {

namespace {

// The characters of columns from..to (counted from 1), as far as the line reaches.
QString columns(const QString& line, int from, int to)
{
    return line.mid(from - 1, to - from + 1);
}

QString trimmedColumns(const QString& line, int from, int to)
{
    return columns(line, from, to).trimmed();
}

HRPerson readPerson(const QString& line, int numberFrom, int numberTo)
{
    return {trimmedColumns(line, 33, 62), trimmedColumns(line, 63, 77), trimmedColumns(line, numberFrom, numberTo)};
}

// A whole number, or 0 for a text that is not one.
qlonglong wholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Splits bytes into lines ended by CR LF, LF or a lone CR. The bytes may
// arrive in pieces; a CR at the end of one piece and an LF at the start of the
// next end one line.
class LineSplitter {
public:
    template <typename F>
    void feed(QByteArrayView bytes, F&& onLine)
    {
        for (const char c : bytes) {
            if (m_afterCr) {
                m_afterCr = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                onLine(m_line);
                m_line.clear();
                m_afterCr = c == '\r';
            } else {
                m_line.append(c);
            }
        }
    }

    template <typename F>
    void finish(F&& onLine)
    {
        if (!m_line.isEmpty())
            onLine(m_line);
        m_line.clear();
    }

private:
    QByteArray m_line;
    bool m_afterCr = false;
};

class ReportBuilder {
public:
    explicit ReportBuilder(HRReport& report, QString path) : m_report(report), m_path(std::move(path)) {}

    void line(const QString& line)
    {
        // An empty line carries no record; it neither ends nor spoils a block.
        if (line.isEmpty())
            return;
        const QString envelope = line.left(2);
        if (envelope == QLatin1String("00")) {
            m_elda00 = fncHRReadELDA00(line);
            return;
        }
        if (envelope == QLatin1String("99")) {
            flushBlock();
            return;
        }
        const QString type = columns(line, 21, 22);
        if (type == QLatin1String("00")) {
            header(fncHRReadSA00(line));
        } else if (type == QLatin1String("01")) {
            flushBlock();
            const HRPerson p = fncHRReadSA01(line);
            m_block = QString(66, QLatin1Char('-')) + QLatin1Char('\n') + QStringLiteral("Patient     : ") +
                      p.lastName + QLatin1Char(' ') + p.firstName + QStringLiteral(", ") + p.number + QLatin1Char('\n');
        } else if (type == QLatin1String("02")) {
            const HRPerson p = fncHRReadSA02(line);
            m_block += QStringLiteral("Versicherter: ") + p.lastName + QLatin1Char(' ') + p.firstName +
                       QStringLiteral(", ") + p.number + QLatin1Char('\n');
        } else if (type == QLatin1String("11")) {
            m_block += QStringLiteral("Ablehnung11 : ") + fncHRReadSA11(line) + QLatin1Char('\n');
        } else if (type == QLatin1String("31")) {
            const HRSA31 r = fncHRReadSA31(line);
            m_block += QStringLiteral("Anz. x Pos. : ") + QString::number(wholeNumber(r.quantity)) +
                       QStringLiteral(" x ") + r.positionText + QLatin1Char('\n') + QStringLiteral("Ablehnung31 : ") +
                       r.code + QLatin1Char('\n');
            m_code = wholeNumber(r.code);
        } else if (type == QLatin1String("39")) {
            m_block += QStringLiteral("Text39      : ") + fncHRReadSA39(line) + QLatin1Char('\n');
        } else if (type == QLatin1String("06") || type == QLatin1String("33") || type == QLatin1String("34") ||
                   type == QLatin1String("36") || type == QLatin1String("99")) {
            // Passed over.
        } else {
            // Ended by a line break of its own, so that records read after it
            // in the same block start on a line of their own.
            m_block = QStringLiteral("Satzart nicht gefunden: ") + type + QLatin1Char('\n');
        }
    }

    // The block of the last patient is still pending when the file ends (or at
    // ELDA99). It is shown under the same rule as at the next SA01, so that a
    // rejected last patient is not lost.
    void finish() { flushBlock(); }

private:
    void header(const HRSA00& sa00)
    {
        m_report.append(QStringLiteral("Rückmeldung zur KL-Abrechnung - ") + m_elda00.sender + QLatin1Char('\n') +
                            QStringLiteral("Bezug zur Abrechnung :  Jahr: ") + sa00.year +
                            QStringLiteral(",  Zeitraum: ") + sa00.period + QLatin1Char('\n'),
                        true);
        m_report.append(
            QStringLiteral("\nDatum der Rückmeldung: ") + m_elda00.date + QLatin1Char('\n') +
            QStringLiteral("Rückmeldedatei       : ") + m_path + QLatin1Char('\n') +
            QStringLiteral("Es werden nur Patienten mit Ablehnungsgrund(SA39) ungleich <000> gelistet.\n"
                           "Abgeschnittene Zeilen entstehen durch das eingeschränkte Übertragungsformat.\n"
                           "Bitte um gelegentliche Kontrolle der originalen Rückmeldedatei auf ungelistete Einträge.\n"
                           "\n"));
    }

    // Shows the pending block when the current rejection code is above 0 and
    // drops it otherwise; either way a new block starts.
    void flushBlock()
    {
        if (!m_block.isEmpty() && m_code > 0)
            m_report.append(m_block + QLatin1Char('\n'));
        m_block.clear();
        m_code = 0;
    }

    HRReport& m_report;
    QString m_path;
    HRElda00 m_elda00;
    QString m_block;
    qlonglong m_code = 0;
};

OpxError readError(const QIODevice& device, const QString& path)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return fileError(*file, FileAccess::Read);
    return {err::PathFileAccess, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") + path};
}

}  // namespace

HRElda00 fncHRReadELDA00(const QString& line)
{
    return {columns(line, 31, 38), columns(line, 45, 89)};
}

HRSA00 fncHRReadSA00(const QString& line)
{
    return {trimmedColumns(line, 12, 13), trimmedColumns(line, 14, 15)};
}

HRPerson fncHRReadSA01(const QString& line)
{
    return readPerson(line, 78, 87);
}

HRPerson fncHRReadSA02(const QString& line)
{
    return readPerson(line, 23, 32);
}

QString fncHRReadSA11(const QString& line)
{
    return trimmedColumns(line, 56, 58);
}

HRSA31 fncHRReadSA31(const QString& line)
{
    return {trimmedColumns(line, 41, 44), trimmedColumns(line, 62, 76), trimmedColumns(line, 59, 61)};
}

QString fncHRReadSA39(const QString& line)
{
    return trimmedColumns(line, 23, 82);
}

void HRReport::append(const QString& text, bool bold)
{
    if (text.isEmpty())
        return;
    if (!pieces.isEmpty() && pieces.last().bold == bold)
        pieces.last().text += text;
    else
        pieces.append({text, bold});
}

QString HRReport::plainText() const
{
    QString text;
    for (const ReportPiece& p : pieces)
        text += p.text;
    return text;
}

HRReadResult fncHRRead(AppContext& ctx, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        ctx.prompter().warning(QStringLiteral("Hinweis"),
                               QStringLiteral("Datei ") + path + QStringLiteral(" nicht gefunden!"));
        return {HRReadStatus::NotFound, {}};
    }
    // A pipe or a device would block the reading or never end.
    if (!info.isFile()) {
        ctx.prompter().warning(QStringLiteral("Hinweis"),
                               QStringLiteral("Datei ") + path +
                                   QStringLiteral(" ist keine gewöhnliche Datei und kann nicht gelesen werden!"));
        return {HRReadStatus::NotFound, {}};
    }
    QFile file(path);
    return fncHRRead(ctx, file, path);
}

HRReadResult fncHRRead(AppContext& ctx, QIODevice& device, const QString& path)
{
    HRReadResult result;
    ReportBuilder builder(result.report, path);
    const bool ok = guarded(ctx.errlog(), QStringLiteral("ModHR/fncHRRead"), false, [&] {
        if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
            throw readError(device, path);
        if (!device.isReadable())
            throw readError(device, path);
        // An editor's UTF-8 byte-order mark is no part of the first record.
        bool first = true;
        const auto onLine = [&](const QByteArray& bytes) {
            const bool mark = first && bytes.startsWith("\xEF\xBB\xBF");
            first = false;
            builder.line(fromCp1252(mark ? bytes.mid(3) : bytes));
        };
        LineSplitter splitter;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = device.read(chunk.data(), chunk.size());
            if (n < 0)
                throw readError(device, path);
            if (n == 0)
                break;
            splitter.feed(QByteArrayView(chunk.constData(), n), onLine);
        }
        splitter.finish(onLine);
        builder.finish();
        return true;
    });
    if (!ok)
        result.status = HRReadStatus::Failed;
    return result;
}

}  // namespace opx
