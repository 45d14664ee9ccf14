#include "core/responses/responses.h"

#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/lines.h"
#include "core/common/prompter.h"
#include "core/responses/shownfile.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryFile>

#include <memory>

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

// The text of the pending patient. It is a few lines as a rule; one that grows
// past kInMemory characters goes on in a temporary file, so that a patient of
// endless records costs no more memory than a short one.
class PendingBlock {
public:
    bool isEmpty() const { return m_text.isEmpty() && !m_spill; }

    void clear()
    {
        m_text.clear();
        m_spill.reset();
    }

    PendingBlock& operator+=(const QString& text)
    {
        m_text += text;
        if (m_text.size() >= kInMemory)
            spill();
        return *this;
    }

    // Hands the whole block to sink, followed by tail.
    void emitTo(const HRReportSink& sink, const QString& tail)
    {
        if (m_spill) {
            if (!m_spill->seek(0))
                throw fileError(*m_spill, FileAccess::Read);
            // The file holds UTF-16 units; an even piece size keeps them whole.
            QByteArray chunk(2 * kInMemory, Qt::Uninitialized);
            for (;;) {
                const qint64 n = m_spill->read(chunk.data(), chunk.size());
                if (n < 0)
                    throw fileError(*m_spill, FileAccess::Read);
                if (n == 0)
                    break;
                sink(QString(reinterpret_cast<const QChar*>(chunk.constData()), n / 2), false);
            }
        }
        sink(m_text + tail, false);
    }

private:
    static constexpr qsizetype kInMemory = 256 * 1024;

    void spill()
    {
        if (!m_spill) {
            m_spill = std::make_unique<QTemporaryFile>();
            if (!m_spill->open())
                throw fileError(*m_spill, FileAccess::Write);
        }
        const qint64 size = m_text.size() * qint64(sizeof(QChar));
        if (m_spill->write(reinterpret_cast<const char*>(m_text.constData()), size) != size)
            throw fileError(*m_spill, FileAccess::Write);
        m_text.clear();
    }

    QString m_text;
    std::unique_ptr<QTemporaryFile> m_spill;
};

class ReportBuilder {
public:
    ReportBuilder(const HRReportSink& sink, QString path) : m_sink(sink), m_path(std::move(path)) {}

    void line(const QString& line)
    {
        // An empty line carries no record; it neither ends nor spoils a block.
        if (line.isEmpty())
            return;
        const QString envelope = line.left(2);
        if (envelope == QLatin1String("00")) {
            m_known = true;
            m_elda00 = fncHRReadELDA00(line);
            return;
        }
        if (envelope == QLatin1String("99")) {
            m_known = true;
            flushBlock();
            return;
        }
        const QString type = columns(line, 21, 22);
        m_known = m_known || isKnownType(type);
        if (type == QLatin1String("00")) {
            header(fncHRReadSA00(line));
        } else if (type == QLatin1String("01")) {
            flushBlock();
            const HRPerson p = fncHRReadSA01(line);
            m_block += QString(66, QLatin1Char('-')) + QLatin1Char('\n') + QStringLiteral("Patient     : ") +
                       p.lastName + QLatin1Char(' ') + p.firstName + QStringLiteral(", ") + p.number +
                       QLatin1Char('\n');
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
            m_block.clear();
            m_block += QStringLiteral("Satzart nicht gefunden: ") + type + QLatin1Char('\n');
        }
    }

    // The block of the last patient is still pending when the file ends (or at
    // ELDA99). It is shown under the same rule as at the next SA01, so that a
    // rejected last patient is not lost.
    void finish() { flushBlock(); }

    // True once a record of a response was read.
    bool knownRecords() const { return m_known; }

private:
    static bool isKnownType(const QString& type)
    {
        static const QStringList known = {QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02"),
                                          QStringLiteral("06"), QStringLiteral("11"), QStringLiteral("31"),
                                          QStringLiteral("33"), QStringLiteral("34"), QStringLiteral("36"),
                                          QStringLiteral("39"), QStringLiteral("99")};
        return known.contains(type);
    }

    void header(const HRSA00& sa00)
    {
        m_sink(QStringLiteral("Rückmeldung zur KL-Abrechnung - ") + m_elda00.sender + QLatin1Char('\n') +
                   QStringLiteral("Bezug zur Abrechnung :  Jahr: ") + sa00.year + QStringLiteral(",  Zeitraum: ") +
                   sa00.period + QLatin1Char('\n'),
               true);
        m_sink(QStringLiteral("\nDatum der Rückmeldung: ") + m_elda00.date + QLatin1Char('\n') +
                   QStringLiteral("Rückmeldedatei       : ") + m_path + QLatin1Char('\n') +
                   QStringLiteral(
                       "Es werden nur Patienten mit Ablehnungsgrund(SA39) ungleich <000> gelistet.\n"
                       "Abgeschnittene Zeilen entstehen durch das eingeschränkte Übertragungsformat.\n"
                       "Bitte um gelegentliche Kontrolle der originalen Rückmeldedatei auf ungelistete Einträge.\n"
                       "\n"),
               false);
    }

    // Shows the pending block when the current rejection code is above 0 and
    // drops it otherwise; either way a new block starts.
    void flushBlock()
    {
        if (!m_block.isEmpty() && m_code > 0)
            m_block.emitTo(m_sink, QStringLiteral("\n"));
        m_block.clear();
        m_code = 0;
    }

    const HRReportSink& m_sink;
    QString m_path;
    HRElda00 m_elda00;
    PendingBlock m_block;
    qlonglong m_code = 0;
    bool m_known = false;
};

const QString kReadSource = QStringLiteral("ModHR/fncHRRead");
const QString kFileKind = QStringLiteral("Rückmeldedatei");

OpxError readError(const QIODevice& device, const QString& path)
{
    // A file opened from its descriptor has no name of its own.
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file && !file->fileName().isEmpty())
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

HRReadStatus fncHRRead(AppContext& ctx, const QString& path, const HRReportSink& sink)
{
    InFile in = openShownFile(ctx, path, kResponseFileMaxBytes, kReadSource);
    if (in)
        return fncHRRead(ctx, *in.file, path, sink);
    if (in.problem == InFileProblem::Missing)
        return HRReadStatus::NotFound;
    return in.problem == InFileProblem::NotReadable ? HRReadStatus::Failed : HRReadStatus::Refused;
}

HRReadStatus fncHRRead(AppContext& ctx, QIODevice& device, const QString& path, const HRReportSink& sink)
{
    ReportBuilder builder(sink, path);
    QString refusal;
    const bool ok = guarded(ctx.errlog(), kReadSource, false, [&] {
        if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
            throw readError(device, path);
        if (!device.isReadable())
            throw readError(device, path);
        const TextKind head = sniffText(device.peek(kSniffBytes));
        if (head == TextKind::Utf16) {
            refusal = textKindMessage(head, path, kFileKind);
            return true;
        }
        Cp1252Decoder decoder;
        // No value is read past column 89; a record has 128.
        const bool complete =
            readLines(device, 128, [&](const QByteArray& bytes) { builder.line(decoder.decode(bytes)); });
        if (!complete)
            throw readError(device, path);
        builder.finish();
        // Nothing has been shown of a file without a record of a response.
        if (!builder.knownRecords())
            refusal = noRecordMessage(head, path, kFileKind);
        return true;
    });
    if (!ok)
        return HRReadStatus::Failed;
    if (!refusal.isEmpty()) {
        ctx.prompter().warning(QStringLiteral("Hinweis"), refusal);
        return HRReadStatus::Refused;
    }
    return HRReadStatus::Read;
}

HRReadResult fncHRRead(AppContext& ctx, const QString& path)
{
    HRReadResult result;
    result.status = fncHRRead(ctx, path, [&](const QString& text, bool bold) { result.report.append(text, bold); });
    return result;
}

HRReadResult fncHRRead(AppContext& ctx, QIODevice& device, const QString& path)
{
    HRReadResult result;
    result.status =
        fncHRRead(ctx, device, path, [&](const QString& text, bool bold) { result.report.append(text, bold); });
    return result;
}

}  // namespace opx
