/*
 * Turns the records of a DHH billing file into blocks of labelled rows for the practice to check.
 * DhhLineChecker::line picks a record's kind from its first two characters or from the two at
 * offset 20 and builds its block from the matching layout, cut to the columns shown. The version
 * read from an SA00 record stays in the checker and chooses the layouts of later SA06, SA32 and
 * SA34 records. fncDHHRead opens a file or device, refuses UTF-16 text and files without a known
 * record, and passes each block to a sink as it is read; its list forms keep blocks only on
 * success, and fileCheckText writes them as tab-separated rows.
 */
#include "core/responses/filecheck.h"

#include "core/billing/dhhformat.h"
#include "core/billing/dhhrecords.h"
#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/lines.h"
#include "core/common/prompter.h"
#include "core/responses/shownfile.h"

#include <QFile>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

namespace opx {

namespace {

// How a block writes its field labels.
enum class Labels {
    Plain,   // "KAL:"
    Spaced,  // "DPNR: ", but "VSTRA:" and "VSTRL:"
    Padded,  // the name padded to five characters: "ORT  :"
};

// leftJustified pads without cutting, so a Padded name of five or more characters such as "ZUNAME"
// gives "ZUNAME:".
QString labelOf(const char* name, Labels style)
{
    const QString n = QString::fromUtf8(name);
    switch (style) {
        case Labels::Plain:
            break;
        case Labels::Spaced:
            if (n != QLatin1String("VSTRA") && n != QLatin1String("VSTRL"))
                return n + QStringLiteral(": ");
            break;
        case Labels::Padded:
            return n.leftJustified(5) + QLatin1Char(':');
    }
    return n + QLatin1Char(':');
}

// The row after a field whose text the practice should check.
const QString kWarning = QStringLiteral("W:");

QString framed(const QString& text)
{
    // The marks make leading and trailing blanks of a value visible: ">AB  <".
    return QLatin1Char('>') + text + QLatin1Char('<');
}

// The fields of names and addresses. The billing run writes a letter that has
// no Latin form as "?", which a name never holds otherwise; older files and
// other programs wrote every letter outside the code page so.
bool isNameField(const char* name)
{
    static const char* const names[] = {"ZUNVS", "VONVS", "ZUNAA", "VONAA", "STRA", "ORT", "ZUNAME", "VORNAME"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return std::strcmp(n, name) == 0; });
}

FileCheckBlock block(const QString& headLabel, const QString& type, const QString& line,
                     const std::vector<DhhField>& fields, Labels style)
{
    // The head row labels the block with its record type, framed like the values.
    FileCheckBlock b{{headLabel, framed(type), true}, {}};
    b.fields.reserve(static_cast<qsizetype>(fields.size()));
    for (const DhhField& f : fields) {
        const QString text = dhhFieldText(line, f);
        b.fields.append({labelOf(f.name, style), framed(text), false});
        // The warning row comes right after the field it concerns; either '?' or the replacement
        // character in a name field sets it off.
        if (isNameField(f.name) && (text.contains(QLatin1Char('?')) || text.contains(QChar::ReplacementCharacter)))
            b.fields.append({kWarning,
                             QStringLiteral("%1 enthält Zeichen, die nicht übertragen werden konnten („?“); "
                                            "bitte den Namen prüfen.")
                                 .arg(QString::fromUtf8(f.name)),
                             false});
    }
    return b;
}

const QString kCheckSource = QStringLiteral("ModDHHRead/fncDHHRead");
const QString kFileKind = QStringLiteral("Abrechnungsdatei");

const QString kSart = QStringLiteral("SART: ");
const QString kSartWide = QStringLiteral("SART : ");

// The named fields of a layout that begin within columns first..last, a field
// running past last cut there. Unnamed filler is left out, or shown under
// fillerName when one is given.
std::vector<DhhField> within(const DhhLayout& layout, int first, int last, const char* fillerName = nullptr)
{
    std::vector<DhhField> out;
    // Each field is a copy, so renaming filler and cutting its width leave the layout as it is.
    for (DhhField f : layout.fields) {
        // Only the starting column counts: a field that starts before first is left out even if it
        // reaches into the range.
        if (f.first < first || f.first > last)
            continue;
        if (*f.name == '\0') {
            if (!fillerName)
                continue;
            f.name = fillerName;
        }
        // A field at column 120 of width 10 with last 126 is cut to 7 columns.
        f.width = std::min(f.width, last - f.first + 1);
        out.push_back(f);
    }
    return out;
}

// The fields of a layout with the given names, in the layout's order.
std::vector<DhhField> named(const DhhLayout& layout, std::initializer_list<const char*> names)
{
    std::vector<DhhField> out;
    for (const DhhField& f : layout.fields) {
        // The result follows the layout's order, not the order of the names; a name the layout
        // lacks adds nothing.
        for (const char* n : names) {
            if (qstrcmp(f.name, n) == 0) {
                out.push_back(f);
                break;
            }
        }
    }
    return out;
}

FileCheckBlock sa06Block(const QString& line, int version)
{
    return block(kSartWide, QStringLiteral("06"), line, within(layoutSA06(version), 23, kDhhRecordLength),
                 Labels::Padded);
}

}  // namespace

FileCheckBlock fncDHHReadELDA00(const QString& line)
{
    // The two characters at offset 119 hold the ELDA version; "01" and "02" take layout 1,
    // anything else, blanks included, layout 3.
    const QString vers = line.mid(119, 2);
    const bool first = vers == QLatin1String("01") || vers == QLatin1String("02");
    return block(kSart, QStringLiteral("ELDA00/") + vers, line,
                 within(layoutELDA00(first ? 1 : 3), 3, kDhhRecordLength), Labels::Plain);
}

FileCheckBlock fncDHHReadELDA99(const QString& line)
{
    return block(kSart, QStringLiteral("ELDA99"), line, within(layoutELDA99(3), 3, kDhhRecordLength), Labels::Plain);
}

FileCheckBlock fncDHHReadSA00(const QString& line)
{
    // The SA00 record picks its layout by its own version and is shown from column 1.
    return block(kSart, QStringLiteral("00"), line, within(layoutSA00(dhhFileVersion(line)), 1, kDhhRecordLength),
                 Labels::Spaced);
}

FileCheckBlock fncDHHReadSA01(const QString& line)
{
    return block(kSart, QStringLiteral("01"), line, within(layoutSA01(), 23, kDhhRecordLength), Labels::Spaced);
}

FileCheckBlock fncDHHReadSA02(const QString& line)
{
    return block(kSartWide, QStringLiteral("02"), line, named(layoutSA02(), {"VSNRA", "ZUNAA", "VONAA"}),
                 Labels::Plain);
}

FileCheckBlock fncDHHReadSA06(const QString& line)
{
    return sa06Block(line, 1);
}

FileCheckBlock fncDHHRead12SA06(const QString& line)
{
    return sa06Block(line, 3);
}

FileCheckBlock fncDHHRead14SA06(const QString& line)
{
    return sa06Block(line, 5);
}

FileCheckBlock fncDHHReadSA30(const QString& line)
{
    // The layout with KREG, the fullest tail, serves every version.
    return block(kSart, QStringLiteral("30"), line, within(layoutSA30(17), 23, kDhhRecordLength), Labels::Plain);
}

FileCheckBlock fncDHHReadSA32(const QString& line, int version)
{
    // With the longer tail the reserved columns are shown only up to 126.
    const int last = dhhAmountTailExtended(version) ? 126 : kDhhRecordLength;
    return block(kSart, QStringLiteral("32"), line, within(layoutSA32(version), 23, last), Labels::Plain);
}

FileCheckBlock fncDHHReadSA34(const QString& line, int version)
{
    return block(kSart, QStringLiteral("34"), line, within(layoutSA34(version), 23, kDhhRecordLength), Labels::Plain);
}

FileCheckBlock fncDHHReadSA36(const QString& line)
{
    // The SA36 block stops at column 124.
    return block(kSart, QStringLiteral("36"), line, within(layoutSA36(), 23, 124), Labels::Plain);
}

FileCheckBlock fncDHHReadSA39(const QString& line)
{
    return block(kSart, QStringLiteral("39"), line, named(layoutSA39(), {"TXT"}), Labels::Plain);
}

FileCheckBlock fncDHHReadSA99(const QString& line)
{
    // Files of every version are shown through the longest layout; its blank
    // tail from column 80 is shown as RES.
    return block(kSart, QStringLiteral("99"), line, within(layoutSA99(10), 23, kDhhRecordLength, "RES"), Labels::Plain);
}

int dhhFileVersion(const QString& sa00)
{
    // Blanks do not count; a sign and the digits after it do, up to the first
    // other character.
    const QString text = sa00.mid(30, 2).remove(QLatin1Char(' '));
    // " 5" gives 5, "-3" gives -3, "1a" gives 1, and "  " or "ab" give 0.
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = value * 10 + (text[i].unicode() - '0');
    return negative ? -value : value;
}

std::optional<FileCheckBlock> DhhLineChecker::line(const QString& line)
{
    // The envelope is checked first: a line starting with "00" or "99" is taken as ELDA00 or
    // ELDA99 whatever stands at offset 20.
    const QString envelope = line.left(2);
    if (envelope == QLatin1String("00"))
        return fncDHHReadELDA00(line);
    if (envelope == QLatin1String("99"))
        return fncDHHReadELDA99(line);
    const QString sart = line.mid(20, 2);
    if (sart == QLatin1String("00")) {
        // Every SA00 sets the version anew, so a later SA00 changes the layouts of the records
        // after it.
        m_version = dhhFileVersion(line);
        return fncDHHReadSA00(line);
    }
    if (sart == QLatin1String("01"))
        return fncDHHReadSA01(line);
    if (sart == QLatin1String("02"))
        return fncDHHReadSA02(line);
    if (sart == QLatin1String("06")) {
        // Without a version from an SA00 the variant is unknown.
        if (m_version < 1)
            return std::nullopt;
        // Any variant other than 1 or 2 takes the version-5 layout.
        switch (dhhSA06Variant(m_version)) {
            case 1:
                return fncDHHReadSA06(line);
            case 2:
                return fncDHHRead12SA06(line);
            default:
                return fncDHHRead14SA06(line);
        }
    }
    if (sart == QLatin1String("30"))
        return fncDHHReadSA30(line);
    // SA32 and SA34 get the version as it stands, even when no SA00 set one.
    if (sart == QLatin1String("32"))
        return fncDHHReadSA32(line, m_version);
    if (sart == QLatin1String("34"))
        return fncDHHReadSA34(line, m_version);
    if (sart == QLatin1String("36"))
        return fncDHHReadSA36(line);
    if (sart == QLatin1String("39"))
        return fncDHHReadSA39(line);
    if (sart == QLatin1String("99"))
        return fncDHHReadSA99(line);
    // Every other kind, empty and short lines included, gives no block.
    return std::nullopt;
}

QList<FileCheckBlock> dhhCheckLines(const QStringList& lines)
{
    QList<FileCheckBlock> blocks;
    // A fresh checker per call, so no version carries over from another file.
    DhhLineChecker checker;
    for (const QString& line : lines) {
        if (std::optional<FileCheckBlock> b = checker.line(line))
            blocks.append(std::move(*b));
    }
    return blocks;
}

QStringList dhhSplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b"; a lone CR also ends a line, a
    // final break adds no empty line, and empty text gives an empty list.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

FileCheckStatus fncDHHRead(AppContext& ctx, const QString& path, const FileCheckSink& sink)
{
    InFile in = openShownFile(ctx, path, kBillingFileMaxBytes, kCheckSource);
    if (in)
        return fncDHHRead(ctx, *in.file, sink, path);
    if (in.problem == InFileProblem::Missing)
        return FileCheckStatus::NotFound;
    // An unreadable file fails; any other problem besides a missing file is a refusal.
    return in.problem == InFileProblem::NotReadable ? FileCheckStatus::Failed : FileCheckStatus::Refused;
}

FileCheckStatus fncDHHRead(AppContext& ctx, QIODevice& device, const FileCheckSink& sink, const QString& path)
{
    const auto readError = [&] {
        // A file opened from its descriptor has no name of its own.
        const auto* file = qobject_cast<const QFileDevice*>(&device);
        if (file && !file->fileName().isEmpty())
            return fileError(*file, FileAccess::Read);
        return OpxError(err::PathFileAccess, path.isEmpty()
                                                 ? QStringLiteral("Fehler beim Zugriff auf Pfad/Datei")
                                                 : QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") + path);
    };
    QString refusal;
    const bool read = guarded(ctx.errlog(), kCheckSource, false, [&] {
        // An open device is read from its current position; a closed one is opened read-only.
        if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
            throw readError();
        if (!device.isReadable())
            throw readError();
        // peek leaves the bytes in the device, so readLines still starts at the head.
        const TextKind head = sniffText(device.peek(kSniffBytes));
        // UTF-16 text is refused before any block reaches the sink.
        if (head == TextKind::Utf16) {
            refusal = textKindMessage(head, path, kFileKind);
            return true;
        }
        DhhLineChecker checker;
        Cp1252Decoder decoder;
        bool known = false;
        // No field reaches past the record's length.
        const bool complete = readLines(device, kDhhRecordLength, [&](const QByteArray& bytes) {
            // Each line is decoded through Cp1252Decoder and its block goes to the sink at once,
            // so a caller may already hold blocks of a file that later fails or is refused.
            if (std::optional<FileCheckBlock> b = checker.line(decoder.decode(bytes))) {
                known = true;
                sink(*b);
            }
        });
        if (!complete)
            throw readError();
        // Nothing has been shown of a file without a record of a billing file.
        if (!known)
            refusal = noRecordMessage(head, path, kFileKind);
        return true;
    });
    // A false result of guarded gives Failed, without the refusal warning below.
    if (!read)
        return FileCheckStatus::Failed;
    if (!refusal.isEmpty()) {
        ctx.prompter().warning(QStringLiteral("Hinweis"), refusal);
        return FileCheckStatus::Refused;
    }
    return FileCheckStatus::Read;
}

FileCheckResult fncDHHRead(AppContext& ctx, const QString& path)
{
    QList<FileCheckBlock> blocks;
    const FileCheckStatus status = fncDHHRead(ctx, path, [&](const FileCheckBlock& b) { blocks.append(b); });
    // Blocks the sink received are dropped for any status but Read.
    if (status != FileCheckStatus::Read)
        blocks.clear();
    return {status, blocks};
}

FileCheckResult fncDHHRead(AppContext& ctx, QIODevice& device, const QString& path)
{
    QList<FileCheckBlock> blocks;
    const FileCheckStatus status = fncDHHRead(
        ctx, device, [&](const FileCheckBlock& b) { blocks.append(b); }, path);
    if (status != FileCheckStatus::Read)
        blocks.clear();
    return {status, blocks};
}

QString fileCheckText(const QList<FileCheckBlock>& blocks)
{
    QString text;
    const auto row = [&text](const FileCheckRow& r) {
        // An SA00 head row, for example, becomes "SART: \t>00<\n".
        text += r.label + QLatin1Char('\t') + r.value + QLatin1Char('\n');
    };
    for (const FileCheckBlock& b : blocks) {
        row(b.head);
        for (const FileCheckRow& r : b.fields)
            row(r);
    }
    return text;
}

QString fileCheckBlockText(const FileCheckBlock& block)
{
    // One block is written in the same rows as a list of them.
    return fileCheckText(QList<FileCheckBlock>{block});
}

}  // namespace opx
