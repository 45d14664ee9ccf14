#include "core/masterdata/tariff.h"

#include "core/claims/positions.h"
#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/infile.h"
#include "core/common/lines.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/store/fundstore.h"
#include "core/store/records.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace opx {

namespace {

const QString kSource = QStringLiteral("ModTarif/fncKassAkt");
const QString kFileKind = QStringLiteral("Tarifdatei");
constexpr int kVersionParameter = 263;
constexpr int kDownloadParameter = 261;
// What earlier versions wrote into parameter 261 on upgrade: a placeholder
// that never served a file.
const QString kFormerPlaceholderAddress = QStringLiteral("https://tarif.lentavera.example/opx/tarif.txt");

// Ends the import, saying in German what is wrong with the current line.
[[noreturn]] void refuse(const QString& text)
{
    throw OpxError(err::InvalidArgument, text);
}

// Stops reading after the header refused the file.
struct Stop {};

// True when the bytes hold characters beyond ASCII and read as UTF-8 without
// a fault: a file written in UTF-8. Windows-1252 text of the practice's
// language (an umlaut followed by a letter or a blank) never reads so.
bool looksLikeUtf8(const QByteArray& line)
{
    bool beyondAscii = false;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            beyondAscii = true;
            break;
        }
    }
    if (!beyondAscii)
        return false;
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString decoded = utf8.decode(line);  // decodes only when made a QString
    return !decoded.isEmpty() && !utf8.hasError();
}

// The supplier's web address for the header warning: the download address
// without its path.
QString supplierAddress(const AppContext& ctx)
{
    const QString download = tariffDownloadAddress(ctx);
    const QUrl url(download);
    if (!url.isValid() || url.host().isEmpty())
        return download;
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// The fields of one record; missing trailing fields are empty.
class Fields {
public:
    Fields(QStringList fields, qint64 line, TariffResult& result)
        : m_fields(std::move(fields)), m_line(line), m_result(result)
    {
    }

    // Empty, never null: a missing or empty field is stored as an empty text.
    QString text(int i) const
    {
        const QString t = i < m_fields.size() ? m_fields.at(i) : QString();
        return t.isNull() ? QStringLiteral("") : t;
    }
    QString kind() const { return text(1); }

    // A text column of limited width: a longer field is an error, so that no
    // backend cuts or refuses it on its own.
    QString limited(int i, const char* column, int width) const
    {
        const QString t = text(i);
        if (t.size() > width)
            refuse(where(i, column) + QStringLiteral("'%1' ist länger als %2 Zeichen.").arg(t).arg(width));
        return t;
    }
    // A key: a whole number.
    int key(int i, const char* column) const
    {
        bool ok = false;
        const int k = text(i).trimmed().toInt(&ok);
        if (!ok)
            refuse(where(i, column) + QStringLiteral("'%1' ist keine gültige Nummer.").arg(text(i)));
        return k;
    }
    // A whole-number column taking the field's content: null for an empty
    // field; what is not a whole number is an error.
    std::optional<int> whole(int i, const char* column) const
    {
        const QString t = text(i).trimmed();
        if (t.isEmpty())
            return std::nullopt;
        const std::optional<double> d = xCToDChecked(t);
        if (!d || *d != std::floor(*d) || std::fabs(*d) > double(std::numeric_limits<int>::max()))
            refuse(where(i, column) + QStringLiteral("'%1' ist keine ganze Zahl.").arg(text(i)));
        return int(*d);
    }
    // A number column taking the field's content: null for an empty field.
    std::optional<double> number(int i, const char* column) const
    {
        const QString t = text(i).trimmed();
        if (t.isEmpty())
            return std::nullopt;
        const std::optional<double> d = xCToDChecked(t);
        if (!d)
            refuse(where(i, column) + QStringLiteral("'%1' ist keine Zahl.").arg(text(i)));
        return d;
    }
    // An amount: empty or what is not a number counts as 0, the latter noted.
    double amount(int i, const char* column) const
    {
        const std::optional<double> d = xCToDChecked(text(i));
        if (d)
            return *d;
        m_result.problems.push_back(
            {m_line, where(i, column) + QStringLiteral("'%1' ist kein Betrag; 0 übernommen.").arg(text(i))});
        return 0;
    }
    // An amount written only when the field is not blank.
    std::optional<double> amountIfGiven(int i, const char* column) const
    {
        if (text(i).trimmed().isEmpty())
            return std::nullopt;
        return amount(i, column);
    }
    // An amount read as a whole number (flags and codes).
    int amountWhole(int i, const char* column) const
    {
        const double d = std::nearbyint(amount(i, column));
        return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    // The number at the start of the field; 0 when there is none.
    int leading(int i) const { return leadingNumber(text(i)); }

private:
    static QString where(int i, const char* column)
    {
        return QStringLiteral("Feld %1 (%2): ").arg(i).arg(QLatin1String(column));
    }

    QStringList m_fields;
    qint64 m_line;
    TariffResult& m_result;
};

TariffFund fundOf(const Fields& f)
{
    TariffFund k;
    k.kassId = f.key(2, "KASSID");
    k.kbez = f.text(3);
    k.bez = f.text(4);
    k.zusatz = f.text(5);
    k.extId = f.text(6);
    k.strasse = f.text(7);
    k.plz = f.text(8);
    k.ort = f.text(9);
    k.vstrasse = f.text(10);
    k.vplz = f.text(11);
    k.vort = f.text(12);
    k.tel = f.text(13);
    k.fax = f.text(14);
    k.email = f.text(15);
    k.kontakt = f.text(16);
    k.sbPrz = f.whole(18, "SBPRZ");
    k.sbAbj = f.whole(19, "SBABJ");
    k.sbTyp = f.limited(20, "SBTYP", 1);
    k.formular = f.text(21);
    k.sbMinBrutto = f.amountIfGiven(22, "SBMINBRUTTO");
    k.kaMaxBrutto = f.amountIfGiven(23, "KAMAXBRUTTO");
    k.svKassNr = f.limited(24, "SVKASSNR", 2);
    k.svBlNr = f.whole(26, "SVBLNR");
    if (!f.text(27).isEmpty())
        k.svAdrCode = f.whole(27, "SVADRCODE");
    k.sbMinBrutto1 = f.amount(28, "SBMINBRUTTO1");
    k.sbMinBrutto2 = f.amount(29, "SBMINBRUTTO2");
    k.sbMinBrutto3 = f.amount(30, "SBMINBRUTTO3");
    k.kzBriWerte = f.amountWhole(31, "KZBRIWERTE");
    k.kzBewillNr = f.amountWhole(32, "KZBEWILLNR");
    k.abrBezug = f.amountWhole(33, "ABRBEZUG");
    k.uidNr = f.limited(34, "UIDNR", 15);
    return k;
}

FundPosition positionOf(const Fields& f)
{
    FundPosition p;
    p.kassId = f.key(2, "KASSID");
    p.kassLeistId = f.key(3, "KASSLEISTID");
    p.posNr = f.text(4).left(18);
    p.kbez = f.text(5).left(10);
    p.bez = f.text(6).left(50);
    p.tarifNetto = f.amount(7, "TARIFNETTO");
    p.sbBrutto = f.amount(8, "SBBRUTTO");
    p.mwstSatz = f.number(9, "MWSTSATZ");
    p.flgNr = f.leading(10);
    p.vart = f.leading(11);
    p.anz = f.leading(12);
    p.grp = f.leading(13);
    p.kzNoSb = f.leading(14);
    p.maxKaBrutto = f.amount(15, "MAXKABRUTTO");
    return p;
}

// One pass over the file's lines inside the caller's transaction.
class Import {
public:
    Import(AppContext& ctx, TariffResult& result, int current)
        : m_ctx(ctx), m_writer(ctx.db()), m_result(result), m_current(current)
    {
    }

    // Handles one line; throws OpxError for a line that cannot be applied
    // and Stop when the header refuses the file.
    void line(qint64 number, const QByteArray& bytes)
    {
        m_lastWasRecord = false;
        if (bytes.size() > kTariffMaxLine)
            refuse(QStringLiteral("Die Zeile ist länger als %1 Zeichen.").arg(kTariffMaxLine));
        if (bytes.contains('\0'))
            refuse(QStringLiteral("Die Zeile enthält Binärdaten; die Datei ist keine Tarifdatei."));
        if (looksLikeUtf8(bytes))
            refuse(
                QStringLiteral("Die Datei ist in UTF-8 geschrieben; eine Tarifdatei muss im Zeichensatz "
                               "Windows-1252 (ANSI) vorliegen."));
        if (bytes.startsWith(';'))
            return;
        QStringList split = m_decoder.decode(bytes).split(QLatin1Char('|'));
        if (split.size() < 3)
            return;
        m_lastWasRecord = true;
        const Fields f(std::move(split), number, m_result);
        const QString kind = f.kind();
        if (kind == QLatin1String("00"))
            header(number, f);
        else if (kind == QLatin1String("10"))
            fund(f);
        else if (kind == QLatin1String("20"))
            position(f);
        else if (kind == QLatin1String("DELKAS"))
            m_result.deletedFunds += m_writer.deleteFund(f.key(2, "KASSID"));
        else if (kind == QLatin1String("DELPOS"))
            m_result.deletedPositions += m_writer.deletePosition(f.key(2, "KASSLEISTID"));
        else
            m_lastWasRecord = false;
        m_anyRecordRead = m_anyRecordRead || m_lastWasRecord;
    }

    bool lastWasRecord() const { return m_lastWasRecord; }
    // True once a record of a tariff file was read.
    bool anyRecordRead() const { return m_anyRecordRead; }
    bool headerRead() const { return m_headerRead; }

private:
    void header(qint64 number, const Fields& f)
    {
        m_headerRead = true;
        const int b = f.leading(3);
        m_result.version = b;
        // A file no newer than the stored version is refused; with none stored
        // (empty or 0, as in a new database) every file with a version applies.
        if (m_current >= b || b == 0) {
            const QString supplier = supplierAddress(m_ctx);
            const QString advice =
                supplier.isEmpty()
                    ? QStringLiteral("Es wird empfohlen, eine aktuellere Tarifdatei herunterzuladen!")
                    : QStringLiteral("Es wird empfohlen, eine aktuellere Tarifdatei von '%1' herunterzuladen!")
                          .arg(supplier);
            m_result.problems.push_back(
                {number, QStringLiteral("Die gewählte Tarifdatei (%1) besteht bereits oder ist veraltert.\n\n").arg(b) +
                             advice});
            throw Stop{};
        }
    }

    void fund(const Fields& f)
    {
        const TariffFund k = fundOf(f);
        const std::optional<bool> updatable = m_writer.updatable(k.kassId);
        // A fund named twice counts once, as what its first record did.
        const bool first = m_fundsSeen.insert(k.kassId).second;
        if (!updatable) {
            m_writer.insertFund(k);
            m_applyPositions = true;
            m_result.fundsAdded += first ? 1 : 0;
        } else {
            m_writer.updateFund(k);
            m_applyPositions = *updatable;
            m_result.fundsUpdated += first ? 1 : 0;
        }
        if (m_applyPositions)
            m_writer.deleteFilePositions(k.kassId);
        ++m_result.funds;
    }

    void position(const Fields& f)
    {
        if (!m_applyPositions)
            return;
        m_writer.writePosition(positionOf(f));
        ++m_result.positions;
    }

    AppContext& m_ctx;
    FundStore::TariffWriter m_writer;
    TariffResult& m_result;
    Cp1252Decoder m_decoder;
    const int m_current;
    std::set<int> m_fundsSeen;
    bool m_applyPositions = false;
    bool m_headerRead = false;
    bool m_lastWasRecord = false;
    bool m_anyRecordRead = false;
};

// The number of lines from where the device stands; 0 when it cannot be
// read twice.
qint64 countLines(QIODevice& device)
{
    if (device.isSequential())
        return 0;
    const qint64 start = device.pos();
    qint64 n = 0;
    if (!readLines(device, 0, [&](const QByteArray&) { ++n; }))
        n = 0;
    if (!device.seek(start))
        throw OpxError(err::PathFileAccess, QStringLiteral("Die Tarifdatei kann nicht erneut gelesen werden."));
    return n;
}

// Compares the positions before and after the file, both ordered by key.
void countPositionChanges(const std::vector<std::pair<int, quint64>>& before,
                          const std::vector<std::pair<int, quint64>>& after, TariffResult& result)
{
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            ++result.positionsRemoved;
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            ++result.positionsAdded;
            ++a;
        } else {
            if (a->second != b->second)
                ++result.positionsChanged;
            ++a;
            ++b;
        }
    }
}

}  // namespace

QStringList tariffCountLines(const TariffResult& r)
{
    return {QStringLiteral("Kassen neu: %1").arg(r.fundsAdded),
            QStringLiteral("Kassen aktualisiert: %1").arg(r.fundsUpdated),
            QStringLiteral("Kassen entfernt: %1").arg(r.fundsRemoved),
            QStringLiteral("Positionen neu: %1").arg(r.positionsAdded),
            QStringLiteral("Positionen geändert: %1").arg(r.positionsChanged),
            QStringLiteral("Positionen entfernt: %1").arg(r.positionsRemoved)};
}

QString tariffDownloadAddress(const AppContext& ctx)
{
    const QString address = ctx.params().get(kDownloadParameter).trimmed();
    return address == kFormerPlaceholderAddress ? QString() : address;
}

TariffResult applyTariff(AppContext& ctx, QIODevice& device, const TariffProgress& progress, const QString& path)
{
    TariffResult result;
    // Every line of UTF-16 would be refused as binary; the file as a whole is
    // named for what it is. NUL bytes elsewhere are refused with their line.
    if (const TextKind head = sniffText(device.peek(kSniffBytes)); head == TextKind::Utf16) {
        result.problems.push_back({0, textKindMessage(head, path, kFileKind)});
        return result;
    }
    qint64 number = 0;
    const auto fail = [&](const OpxError& e) {
        const QString text =
            number > 0 ? QStringLiteral("Zeile %1 der Tarifdatei: %2").arg(number).arg(e.text()) : e.text();
        ctx.errlog().report(kSource, OpxError(e.number(), text));
        result.problems.push_back({number, e.text()});
        result.applied = false;
    };
    try {
        const int current = ctx.params().getInt(kVersionParameter);
        const qint64 total = progress ? countLines(device) : 0;
        Database& db = ctx.db();
        HistoryAction action(db, QStringLiteral("Tarifimport"));
        Transaction tx(db);
        const std::vector<std::pair<int, quint64>> before = FundStore(db).tariffPositionDigests();
        Import import(ctx, result, current);
        bool ended = true;
        bool read = false;
        try {
            read = readLines(
                device, kTariffMaxLine + 1,
                [&](const QByteArray& line) {
                    ++number;
                    if (progress)
                        progress(number, total);
                    import.line(number, line);
                },
                &ended);
        } catch (const Stop&) {
            result.lines = number;
            return result;  // refused by the header; the transaction rolls back
        }
        result.lines = number;
        if (!read)
            refuse(QStringLiteral("Die Tarifdatei kann nicht weiter gelesen werden."));
        if (!ended && import.lastWasRecord())
            refuse(QStringLiteral("Die letzte Zeile ist nicht abgeschlossen; die Tarifdatei ist unvollständig."));
        number = 0;
        if (!import.anyRecordRead()) {
            // NUL bytes were refused with their line; this file is text.
            result.problems.push_back({0, noRecordMessage(TextKind::Plain, path, kFileKind)});
            return result;
        }
        if (!import.headerRead()) {
            result.problems.push_back(
                {0, QStringLiteral("Die Datei enthält keinen Kopfsatz (00) mit der Version der Tarifdatei; "
                                   "es wurde nichts übernommen.")});
            return result;
        }
        countPositionChanges(before, FundStore(db).tariffPositionDigests(), result);
        result.fundsRemoved = result.deletedFunds;
        const QString version = QString::number(result.version);
        writeParameter(db, kVersionParameter, version);
        tx.commit();
        ctx.params().put(kVersionParameter, version);
        result.applied = true;
    } catch (const OpxError& e) {
        fail(e);
    } catch (const std::bad_alloc&) {
        fail(OpxError(err::OutOfMemory, QStringLiteral("Nicht genügend Speicher")));
    } catch (const std::exception& e) {
        fail(OpxError(0, QString::fromLocal8Bit(e.what())));
    }
    if (!result.applied) {
        result.funds = result.positions = result.deletedFunds = result.deletedPositions = 0;
        result.fundsAdded = result.fundsUpdated = result.fundsRemoved = 0;
        result.positionsAdded = result.positionsChanged = result.positionsRemoved = 0;
    }
    return result;
}

TariffResult fncKassAkt(AppContext& ctx, const QString& target, const QString& path, const TariffProgress& progress)
{
    if (target != QLatin1String("OPX")) {
        TariffResult r;
        r.problems.push_back({0, QStringLiteral("Unbekanntes Ziel '%1' der Tarifdatei.").arg(target)});
        return r;
    }
    InFile in = openInFile(path, kTariffFileMaxBytes);
    if (in)
        return applyTariff(ctx, *in.file, progress, path);
    TariffResult r;
    if (in.problem == InFileProblem::Missing) {
        r.problems.push_back({0, QStringLiteral("Datei '%1' konnte nicht gefunden werden!").arg(path)});
        return r;
    }
    if (in.problem == InFileProblem::NotReadable)
        ctx.errlog().report(kSource, OpxError(err::PathFileAccess, in.message));
    r.problems.push_back({0, in.message});
    return r;
}

int fncKassImpGetVer(AppContext& ctx, const QString& path)
{
    return guarded(ctx.errlog(), QStringLiteral("ModTarif/fncKassImpGetVer"), 0, [&] {
        // Only the first line is read, so a file of any size gives its version.
        const InFile in = openInFile(path, std::numeric_limits<qint64>::max());
        if (in.problem == InFileProblem::Empty)
            return 0;
        if (!in)
            throw OpxError(in.problem == InFileProblem::Missing ? err::FileNotFound : err::PathFileAccess, in.message);
        // The first line only: a bounded piece is enough to find its end.
        QByteArray head = in.file->read(kTariffMaxLine + 4);
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        QByteArray first;
        bool seen = false;
        readLines(buffer, kTariffMaxLine, [&](const QByteArray& line) {
            if (!seen)
                first = line;
            seen = true;
        });
        const QStringList fields = fromCp1252(first).split(QLatin1Char('|'));
        return fields.size() > 3 ? leadingNumber(fields.at(3)) : 0;
    });
}

std::optional<TariffResult> checkTariffAtStart(AppContext& ctx, const std::function<void(const QString&)>& status,
                                               const TariffProgress& progress)
{
    if (ctx.params().syncMode() >= 1 && ctx.commandLine() == QLatin1String("/S"))
        return std::nullopt;
    if (status)
        status(QStringLiteral("Prüfe Tarifdatei ..."));
    const QString file = QDir(ctx.home()).filePath(QStringLiteral("tarif.txt"));
    if (!QFileInfo(file).isFile() || ctx.params().getInt(kVersionParameter) >= fncKassImpGetVer(ctx, file))
        return std::nullopt;
    if (status)
        status(QStringLiteral("Aktualisiere Tarifdatei ..."));
    return fncKassAkt(ctx, QStringLiteral("OPX"), file, progress);
}

}  // namespace opx
