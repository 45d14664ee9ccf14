#include "core/billing/billingrun.h"

#include "core/billing/claimchecks.h"
#include "core/billing/dhhformat.h"
#include "core/billing/dhhrecords.h"
#include "core/billing/dhhwriter.h"
#include "core/billing/selection.h"
#include "core/billing/vpnr.h"
#include "core/claims/calc.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/lookup.h"
#include "core/data/params.h"
#include "core/store/billingreads.h"
#include "core/store/billingstore.h"
#include "core/store/claimstore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include <cerrno>
#include <cstdio>

namespace opx {

QString BillingProtocol::plainText() const
{
    QString out;
    for (const ProtocolPiece& p : pieces)
        out += p.text;
    return out;
}

bool BillingRunResult::hasErrors() const
{
    return std::any_of(errors.begin(), errors.end(),
                       [](const BillingErrorRow& r) { return r.kind == QStringLiteral("F"); });
}

int nextBillingNumber(Database& db)
{
    return BillingStore(db).nextNumber();
}

void releaseAbandonedBillingNumbers(Database& db)
{
    BillingStore billings(db);
    for (int number : billings.placeholders()) {
        // A run that lives holds the lock of its number; one that can be
        // taken belongs to a run that ended without releasing its number.
        if (!db.tryLock(LockSpace::BillingNumber, number))
            continue;
        try {
            billings.removePlaceholder(number);
        } catch (...) {
            db.unlock(LockSpace::BillingNumber, number);
            throw;
        }
        db.unlock(LockSpace::BillingNumber, number);
    }
}

int reserveBillingNumber(Database& db, int kassId, const QDate& today, const QString& holder)
{
    releaseAbandonedBillingNumbers(db);
    for (int attempt = 0;; ++attempt) {
        const int number = nextBillingNumber(db);
        // The lock comes first: whoever sees the placeholder row can then
        // always tell whether its run still lives.
        if (!db.tryLock(LockSpace::BillingNumber, number)) {
            if (attempt >= 20)
                throw OpxError(err::PermissionDenied,
                               QStringLiteral("Die Abrechnungsnummer %1 ist gesperrt").arg(number));
            continue;
        }
        try {
            HistoryAction action(db, QStringLiteral("Abrechnung Nr. %1").arg(number));
            BillingStore(db).insertPlaceholder(number, kassId, today, holder);
            return number;
        } catch (const OpxError&) {
            db.unlock(LockSpace::BillingNumber, number);
            // Another workstation took the number in between: draw again. Any
            // other failure, or one that keeps coming back, goes to the caller.
            if (attempt >= 20 || nextBillingNumber(db) <= number)
                throw;
        }
    }
}

void releaseBillingNumber(Database& db, int kassabrId)
{
    HistoryAction action(db, QStringLiteral("Abrechnung Nr. %1").arg(kassabrId));
    BillingStore(db).removePlaceholder(kassabrId);
    db.unlock(LockSpace::BillingNumber, kassabrId);
}

QString dhhAsideFileName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".part");
}

namespace {

// The one lock of the run lock's space.
constexpr int kRunLock = 0;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Settles the billing-file folder; the caller holds the run lock, so no real
// run of this database has a file lying aside that is still its own.
void settleHeld(AppContext& ctx, const QString& source)
{
    const QDir dir(ctx.billingFolder());
    if (!dir.exists())
        return;
    // ".HH<VPNR>-KA<number>.dat.part", and the temporary file it is written
    // through (".<that name>.XXXXXX").
    static const QRegularExpression aside(QStringLiteral("^\\.(HH[0-9]+-KA([0-9]+)\\.dat)\\.part$"));
    static const QRegularExpression unfinished(QStringLiteral("^\\.\\.HH[0-9]+-KA[0-9]+\\.dat\\.part\\.[A-Za-z0-9]+$"));
    BillingStore billings(ctx.db());
    ErrorLog& log = ctx.errlog();
    const QStringList candidates{QStringLiteral(".HH*.dat.part"), QStringLiteral("..HH*.dat.part.*")};
    for (const QString& name : dir.entryList(candidates, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink())
            continue;
        const QString shown = QDir::toNativeSeparators(path);
        if (unfinished.match(name).hasMatch()) {
            log.record(source, QFile::remove(path)
                                   ? QStringLiteral("Unvollständige Abrechnungsdatei %1 eines abgebrochenen "
                                                    "Abrechnungslaufs gefunden und gelöscht")
                                         .arg(shown)
                                   : QStringLiteral("Unvollständige Abrechnungsdatei %1 eines abgebrochenen "
                                                    "Abrechnungslaufs gefunden; sie kann nicht gelöscht werden")
                                         .arg(shown));
            continue;
        }
        const QRegularExpressionMatch m = aside.match(name);
        bool ok = false;
        const int number = m.hasMatch() ? m.captured(2).toInt(&ok) : 0;
        if (!ok)
            continue;
        const QString fileName = m.captured(1);
        const std::optional<Billing> billing = billings.archivedBilling(number);
        if (billing && billing->fileName == fileName) {
            // The run was ended after its billing was committed.
            const QString target = dir.filePath(fileName);
            if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
                log.record(source, QStringLiteral("Abrechnungsdatei %1 der gespeicherten Abrechnung Nr. %2 "
                                                  "gefunden und als %3 abgelegt")
                                       .arg(shown)
                                       .arg(number)
                                       .arg(QDir::toNativeSeparators(target)));
            else
                log.record(source, QStringLiteral("Abrechnungsdatei %1 der gespeicherten Abrechnung Nr. %2 "
                                                  "gefunden; sie kann nicht als %3 abgelegt werden (%4)")
                                       .arg(shown)
                                       .arg(number)
                                       .arg(QDir::toNativeSeparators(target), systemError()));
            continue;
        }
        // The run was ended before its billing was committed: the archive
        // does not hold what the file bills.
        log.record(source, QFile::remove(path) ? QStringLiteral("Abrechnungsdatei %1 ohne gespeicherte Abrechnung "
                                                                "Nr. %2 gefunden und gelöscht")
                                                     .arg(shown)
                                                     .arg(number)
                                               : QStringLiteral("Abrechnungsdatei %1 ohne gespeicherte Abrechnung "
                                                                "Nr. %2 gefunden; sie kann nicht gelöscht werden")
                                                     .arg(shown)
                                                     .arg(number));
    }
}

// Who runs the billing, for a run refused meanwhile: "anna@empfang, seit 14:03 Uhr".
QString holderNote(const AppContext& ctx)
{
    const QString since =
        QStringLiteral(", seit ") + ctx.clock().now().toString(QStringLiteral("HH:mm")) + QStringLiteral(" Uhr");
    return workstationName().left(50 - since.size()) + since;
}

void tellRunInProgress(AppContext& ctx)
{
    // The note is what the holder left; the lock alone decided.
    QString holder;
    try {
        holder = BillingStore(ctx.db()).newestPlaceholderHolder();
    } catch (const OpxError&) {
    }
    if (holder.isEmpty())
        holder = QStringLiteral("unbekannt");
    ctx.prompter().information(
        ctx.title(), QStringLiteral("Eine Abrechnung läuft bereits (Arbeitsplatz ") + holder + QLatin1Char(')'));
}

}  // namespace

void settleBillingFiles(AppContext& ctx, const QString& source)
{
    try {
        Database& db = ctx.db();
        // A real run in progress, here or on another workstation, keeps its files.
        if (!db.tryLock(LockSpace::BillingRun, kRunLock))
            return;
        try {
            settleHeld(ctx, source);
        } catch (...) {
            db.unlock(LockSpace::BillingRun, kRunLock);
            throw;
        }
        db.unlock(LockSpace::BillingRun, kRunLock);
    } catch (const OpxError& e) {
        ctx.errlog().record(source, e.logDescription());
    } catch (const std::exception& e) {
        ctx.errlog().record(source, QString::fromLocal8Bit(e.what()));
    }
}

namespace {

using namespace billrows;

const QString kCrLf = QStringLiteral("\r\n");
const QString kFehler = QStringLiteral("F");
const QString kWarnung = QStringLiteral("W");
// The start of the error row of a value that cannot be read or written.
const QString kNotWritable = QStringLiteral("Schein nicht abrechenbar: ");

// What a field holds, in the practice's words; the record's field name else.
QString fieldLabel(const QString& field)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("ZUNVS"), QStringLiteral("Zuname des Versicherten")},
        {QStringLiteral("VONVS"), QStringLiteral("Vorname des Versicherten")},
        {QStringLiteral("ZUNAA"), QStringLiteral("Zuname des Patienten")},
        {QStringLiteral("VONAA"), QStringLiteral("Vorname des Patienten")},
        {QStringLiteral("STRA"), QStringLiteral("Straße")},
        {QStringLiteral("ORT"), QStringLiteral("Ort")},
        {QStringLiteral("LPLZ"), QStringLiteral("Postleitzahl")},
        {QStringLiteral("DIAG"), QStringLiteral("Diagnose")},
        {QStringLiteral("DIAGN"), QStringLiteral("Diagnose")},
        {QStringLiteral("ZUNAME"), QStringLiteral("Zuname auf der EU-Karte")},
        {QStringLiteral("VORNAME"), QStringLiteral("Vorname auf der EU-Karte")},
        {QStringLiteral("BEZ"), QStringLiteral("Positionsbezeichnung")},
        {QStringLiteral("TXT"), QStringLiteral("Kassenmitteilung")},
        {QStringLiteral("BEWNR"), QStringLiteral("Bewilligungsnummer")},
    };
    return labels.value(field, field);
}

QString foldedText(const DhhFoldedText& f)
{
    return QStringLiteral(
               "%1 (Satzart %2, Feld %3): „%4“ wird als „%5“ übermittelt, weil die Abrechnungsdatei "
               "nicht alle Zeichen kennt; bitte prüfen.")
        .arg(fieldLabel(f.field), f.record, f.field, f.text, f.written);
}

// Amounts in the locale's currency format. A protocol shows the same tariff
// amounts over and over; each distinct value is formatted once.
class CurrencyTexts {
public:
    const QString& operator()(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        auto [it, added] = m_texts.try_emplace(bits);
        if (added)
            it->second = m_locale.toCurrencyString(value);
        return it->second;
    }

private:
    QLocale m_locale;
    std::unordered_map<std::uint64_t, QString> m_texts;
};

bool isEmpty(const QString& s)
{
    return s.trimmed().isEmpty();
}

qint64 cents(double value)
{
    return std::llround(roundCents(value) * 100.0);
}

// How many claims' positions are read at once.
constexpr std::size_t kChunk = 1000;

// The state of one run between the steps.
class Run {
public:
    Run(AppContext& ctx, const BillingRunInput& in, BillingRunResult& out) : m_ctx(ctx), m_in(in), m_out(out)
    {
        m_checks.kassId = m_in.kassId;
        m_checks.decimalPoint = QLocale().decimalPoint();
        m_checks.lookUpCategory = [this](int kat, const QDate& vdat) { return lookUpCategory(kat, vdat); };
        m_checks.log = &m_ctx.errlog();
    }

    // Steps 2 to 22 of the run; reserved is the number a real run holds.
    void execute(BillingPrintouts* printouts, int reserved);

private:
    void err(int scheinId, const QString& kind, const QString& text) { m_out.errors.push_back({scheinId, kind, text}); }
    void report(int scheinId, const std::vector<ClaimFinding>& findings)
    {
        for (const ClaimFinding& f : findings)
            err(scheinId, f.kind == FindingKind::Error ? kFehler : kWarnung, f.text);
    }
    void put(const QString& text, bool bold = false, bool underline = false)
    {
        m_out.protocol.pieces.push_back({text, bold, underline});
    }
    void line(const QString& text, bool bold = false, bool underline = false) { put(text % kCrLf, bold, underline); }
    // A warning for each text the file holds other than it is stored, because
    // the code page lacks some of its letters: the practice checks the name.
    void reportFolded(int scheinId)
    {
        for (const DhhFoldedText& f : m_folded.take())
            err(scheinId, kWarnung, foldedText(f));
    }

    // A record of the file outside the claims, written at once. One that
    // cannot be made is an error row of the run and stays out of the file.
    template <typename Write>
    void fileRecord(Write write)
    {
        try {
            write();
        } catch (const DhhFieldError& e) {
            err(0, kFehler, kNotWritable + e.text());
        }
    }
    // A numeric parameter the file needs; one that is not a number is an
    // error row of the run (empty stays 0, as the parameter screen leaves it).
    qint64 paramWhole(int number, const QString& value)
    {
        const std::optional<double> d = xCToDChecked(value);
        if (!d || std::fabs(*d) >= 2147483647.0) {
            err(0, kFehler,
                QStringLiteral("Parameter %1: '%2' ist keine gültige Zahl").arg(number).arg(value.left(30)));
            return 0;
        }
        return static_cast<qint64>(*d);
    }

    // The steps of execute.
    void readParameters();
    bool checkPeriod(const QDate& periodEnd);
    void chooseVersion(const QDate& periodEnd);
    bool eldaSerialGiven();
    void drawNumber(int reserved);
    bool practiceNumbersGiven();
    void openFile();
    void writeHead();
    bool elda() const { return !p201.isEmpty(); }
    void writeEldaHeader();
    bool fundVatNumberGiven();
    void writeBillingHeader();
    void readCategories();
    void writeClaim(const ClaimRow& c, const std::vector<PositionRow>& positions);
    void writeClosingRecords();
    void writeSummary();
    bool errorsStopTheRun();
    void archive();
    void putFileInPlace();
    void reached(BillingStep step)
    {
        if (m_in.reached)
            m_in.reached(step);
    }

    // Whether the category is valid at the prescription date, asked of the
    // database when the periods of SV_KAT could not be read at once.
    bool lookUpCategory(int kat, const QDate& vdat);
    // The protocol and records of a claim with its patient, and the checks
    // of its positions and amounts; the amounts to add to the totals. A claim
    // with values that cannot be read (readable false) is not calculated from
    // them.
    BillingTotals composeClaim(const ClaimRow& c, const std::vector<PositionRow>& positions, bool readable);
    void writeArchiveRow(int number);
    void markClaims(int number);

    AppContext& m_ctx;
    const BillingRunInput& m_in;
    BillingRunResult& m_out;
    QDate m_today;
    std::optional<PrivateSaveFile> m_file;
    QString m_asidePath;  // where a real run's file lies until its billing is committed
    std::optional<DhhWriter> m_writer;
    FundRow m_fund;
    int m_version = 0;
    BillingTotals& m_sum = m_out.totals;
    CurrencyTexts cur;
    // The validity periods of SV_KAT; when they could not be read, each claim
    // looks its category up on its own (and reports the failure as that does).
    std::optional<std::vector<CategoryPeriod>> m_categories;
    ClaimCheckRun m_checks;
    DhhFoldWatch m_folded;

    // Parameters of the run.
    int m_fachl = 0;  // 502 and 272 as numbers
    int m_bll = 0;
    QString p100, p201, p202, p264, p265, p266, p267, p268, p271, p272, p273, p275, p276, p277, p501, p502, p503;
};

void Run::readParameters()
{
    const ParameterMap& par = m_ctx.params();
    p100 = par.get(100);
    p201 = par.get(201);
    p202 = par.get(202);
    p264 = par.get(264).trimmed();
    p265 = par.get(265);
    p266 = par.get(266);
    p267 = par.get(267);
    p268 = par.get(268);
    p271 = par.get(271);
    p272 = par.get(272);
    p273 = par.get(273);
    p275 = par.get(275);
    p276 = par.get(276).trimmed();
    p277 = par.get(277).trimmed();
    p501 = par.get(501);
    p502 = par.get(502);
    p503 = par.get(503);
}

bool Run::checkPeriod(const QDate& periodEnd)
{
    const QDate today = m_ctx.clock().today();
    const QString p = periodEnd.toString(QStringLiteral("yyyyMM"));
    const QString current = today.toString(QStringLiteral("yyyyMM"));
    const QString previous = today.addMonths(-1).toString(QStringLiteral("yyyyMM"));
    if (p == current || p == previous)
        return true;
    if (p > current) {
        m_ctx.prompter().information(
            QStringLiteral("Hinweis"),
            QStringLiteral("Der Abrechnungszeitraum liegt in der Zukunft! Bitte korrigieren."));
        return false;
    }
    return m_ctx.prompter().yesNo(
        QStringLiteral("Ihre Wahl ..."),
        QStringLiteral("Der Abrechnungszeitraum ist unerwartet! Wollen Sie trotzdem fortsetzen?"));
}

void Run::readCategories()
{
    try {
        QSqlQuery q = m_ctx.db().exec(QStringLiteral("SELECT SVKATNR, DC8VON, DC8BIS FROM SV_KAT"));
        std::vector<CategoryPeriod> rows;
        while (q.next()) {
            // A null number or bound matches no claim.
            if (q.value(0).isNull() || q.value(1).isNull() || q.value(2).isNull())
                continue;
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
        }
        m_categories = std::move(rows);
    } catch (const OpxError&) {
        m_categories.reset();
    }
}

void Run::chooseVersion(const QDate& periodEnd)
{
    m_version = dhhVersionFor(periodEnd.toString(QStringLiteral("yyyyMM")), xCToD(p271));
    m_out.version = m_version;
    m_out.versionText = dhhVersionText(m_version);
    m_checks.version = m_version;
}

bool Run::eldaSerialGiven()
{
    if (p273 == QStringLiteral("1") && dhhRequiresEldaSerial(m_version) && p201.isEmpty()) {
        m_ctx.prompter().warning(QStringLiteral("Achtung"),
                                 QStringLiteral("ELDA-Kennung fehlt! Diese Kennung ist ab 1.1.2007 verpflichtend!"));
        return false;
    }
    return true;
}

void Run::drawNumber(int reserved)
{
    m_out.runNumber = m_in.mode == BillingMode::Real ? reserved : nextBillingNumber(m_ctx.db());
}

// The contract-partner number of the run (the fund's own SVVPNR when it has
// one, else parameter 100) and the specialty code (parameter 502) go into
// every header record and the file's name. A missing or malformed one is an
// error row saying where to enter it; the run then writes no file.
bool Run::practiceNumbersGiven()
{
    const auto problemRow = [this](const QString& what, const QString& problem, const QString& where) {
        const QString action =
            problem == QStringLiteral("fehlt") ? QStringLiteral("eintragen") : QStringLiteral("korrigieren");
        err(0, kFehler,
            what + QLatin1Char(' ') + problem + QStringLiteral(": bitte unter ") + where + QLatin1Char(' ') + action +
                QLatin1Char('.'));
    };
    bool given = true;
    if (m_fund.svVpnr > 0) {
        const QString number = QStringLiteral("%1").arg(m_fund.svVpnr, 6, 10, QLatin1Char('0'));
        if (const std::optional<QString> problem = ownPartnerNumberProblem(number)) {
            problemRow(QStringLiteral("Vertragspartnernummer der Kasse \u201E") + m_fund.bez +
                           QStringLiteral("\u201C (SVVPNR)"),
                       *problem, QStringLiteral("Stammdaten/Kassen"));
            given = false;
        }
        m_out.vpnr = m_fund.svVpnr;
    } else if (const std::optional<QString> problem = ownPartnerNumberProblem(p100)) {
        problemRow(QStringLiteral("Vertragspartnernummer der Ordination (VPNR LeistErbr., Parameter 100)"), *problem,
                   QStringLiteral("Datei/Einstellungen"));
        given = false;
    } else {
        m_out.vpnr = p100.trimmed().toLongLong();
    }
    if (const std::optional<QString> problem = specialtyCodeProblem(p502)) {
        problemRow(QStringLiteral("Fachgebiet (Parameter 502)"), *problem, QStringLiteral("Datei/Einstellungen"));
        given = false;
    }
    return given;
}

void Run::openFile()
{
    m_out.protocolName = QStringLiteral("dhh_") + QString::number(m_out.runNumber) + QStringLiteral(".vs");
    // A test run writes a name of its own: a real run's file is never
    // replaced by a test.
    m_out.fileName = m_in.mode == BillingMode::Test ? dhhTestFileName(m_out.vpnr, m_out.runNumber)
                                                    : dhhFileName(m_out.vpnr, m_out.runNumber);
    ensurePrivateFolder(m_ctx.billingFolder());
    m_out.filePath = QDir(m_ctx.billingFolder()).filePath(m_out.fileName);
    // The file is written beside its place and takes it only when the run is
    // through: a test run at its end, a real run with its billing (through
    // its aside name, which nobody sends).
    if (m_in.mode == BillingMode::Real)
        m_asidePath = QDir(m_ctx.billingFolder()).filePath(dhhAsideFileName(m_out.fileName));
    m_file.emplace(m_in.mode == BillingMode::Real ? m_asidePath : m_out.filePath);
    m_file->open();
    m_writer.emplace(m_file->device(), m_out.filePath, m_version, m_ctx.prompter());
}

void Run::writeHead()
{
    line(QStringLiteral("Vertragspartner: "), true);
    line(QStringLiteral("   ") + p264);
    if (!isEmpty(p265))
        line(QStringLiteral("   ") + p265);
    line(QStringLiteral("   ") + p266);
    line(QStringLiteral("   ") + p267 + QLatin1Char(' ') + p268);
    line(QStringLiteral("   UID des Vertragspartners: ") + p503);
    line(QStringLiteral("   Partnernummer/Hauptverband: ") + QString::number(m_out.vpnr));
    line(QStringLiteral("   Datensatzversion: ") + m_out.versionText);
    line(QString());
    line(QStringLiteral("Abrechnung Nr.") + QString::number(m_out.runNumber) + QStringLiteral(", ") + m_in.periodName +
             QLatin1Char(' ') + QStringLiteral("%1").arg(m_in.twoDigitYear, 2, 10, QLatin1Char('0')) +
             QStringLiteral(", ") + m_fund.bez + QStringLiteral(", UID: ") + m_fund.uidNr,
         true, true);
}

void Run::writeEldaHeader()
{
    DhhELDA00 e;
    e.UVST = m_fund.svKassNr;
    e.OBUS = QString::number(m_out.vpnr);
    e.VSTR = m_fund.svKassNr;
    e.PROJ = p202;
    e.BEST = p202;
    e.EDAT = m_today;
    e.EZEI = m_ctx.clock().now().time();
    e.HRST = p264;
    e.HPLZ = p267;
    e.VSTRA = m_fund.svKassNr;
    e.VERS = m_version;
    for (const QString& message : eldaCodeMessages(e, m_version))
        m_ctx.prompter().message(MsgIcon::None, m_ctx.title(), message);
    fileRecord([&] { m_writer->write(e); });
}

bool Run::fundVatNumberGiven()
{
    if (dhhRequiresFundVatNumber(m_version) && isEmpty(m_fund.uidNr)) {
        m_ctx.prompter().warning(QStringLiteral("Stammdatenkontrolle"),
                                 QStringLiteral("UID der Kasse fehlt! Diese Kennung ist ab 1.1.2007 verpflichtend!"));
        return false;
    }
    return true;
}

void Run::writeBillingHeader()
{
    DhhSA00 h;
    h.VSTRA = m_fund.svKassNr;
    h.BLNDA = m_fund.svBlNr;
    h.VPNR = m_out.vpnr;
    h.VPADR = m_fund.svAdrCode;
    h.AJAHR = m_in.twoDigitYear;
    h.ABZR = m_in.period;
    h.ERDAT = m_in.erdat;
    h.VERSD = m_version;
    h.DVR = paramWhole(501, p501);
    m_fachl = static_cast<int>(paramWhole(502, p502));
    m_bll = static_cast<int>(paramWhole(272, p272));
    h.FACHL = m_fachl;
    h.BLL = m_bll;
    h.UID = p503;
    h.UIDV = m_fund.uidNr;
    h.VPADR3 = static_cast<int>(paramWhole(275, p275));
    fileRecord([&] { m_writer->write(h); });
}

bool Run::lookUpCategory(int kat, const QDate& vdat)
{
    return categoryValidOn(m_ctx, kat, vdat);
}

void Run::writeClaim(const ClaimRow& c, const std::vector<PositionRow>& rows)
{
    ++m_out.claimCount;
    const int scheinId = c.scheinId;
    m_checks.today = m_ctx.clock().today();
    m_checks.categories = m_categories ? &*m_categories : nullptr;
    // Nothing of the claim can be written without its patient.
    report(scheinId, checkClaimHead(c, m_checks));
    if (!c.patient)
        return;
    std::vector<QString> problems = c.problems;
    for (const PositionRow& pos : rows)
        problems.insert(problems.end(), pos.problems.begin(), pos.problems.end());
    // The claim's lines go to the file together, once every one of them could
    // be made exactly.
    DhhWriter::Batch batch(*m_writer);
    try {
        const BillingTotals amounts = composeClaim(c, rows, problems.empty());
        reportFolded(scheinId);
        if (problems.empty()) {
            batch.commit();
            m_sum.tarifNetto += amounts.tarifNetto;
            m_sum.tarifBrutto += amounts.tarifBrutto;
            m_sum.kaNetto += amounts.kaNetto;
            m_sum.kaBrutto += amounts.kaBrutto;
            m_sum.sbNetto += amounts.sbNetto;
            m_sum.sbBrutto += amounts.sbBrutto;
            return;
        }
        for (const QString& problem : problems)
            err(scheinId, kFehler, kNotWritable + problem);
    } catch (const DhhFieldError& e) {
        reportFolded(scheinId);
        err(scheinId, kFehler, kNotWritable + e.text());
    }
    // The claim's lines stay out of the file, and its numbers are given again.
    batch.drop();
}

BillingTotals Run::composeClaim(const ClaimRow& c, const std::vector<PositionRow>& rows, bool readable)
{
    const int scheinId = c.scheinId;
    const PatientRow& p = *c.patient;
    DhhWriter& file = *m_writer;

    const bool reversal = c.kzvorz == 1;
    const double sign = reversal ? -1.0 : 1.0;
    // The claim's running number in the file is the number of its SA01.
    const int vonr = file.counts().ANZ01 + 1;

    // 1. Claim head and patient.
    line(kCrLf % QString::number(vonr) % QStringLiteral(". Schein: ") % QString::number(scheinId), true);
    put(QStringLiteral("\tPatient: ") % p.pid % QStringLiteral(", Patient: "));
    put(p.pnname % QLatin1Char(' ') % p.pvname, true);
    line(QStringLiteral(", ") % p.pgebdc10 % QStringLiteral(",SVNr:") % p.psvnr);

    // 2. Insured person, and the patient when co-insured.
    DhhSA01 sa01;
    sa01.VSTRL = m_fund.svKassNr;
    sa01.BLNDL = m_fund.svBlNr;
    sa01.VONR = vonr;
    sa01.KAT = p.svkatnr;
    sa01.VDAT = c.vdat;
    sa01.VPNUW = c.vpnuw;
    sa01.VPNR = m_out.vpnr;
    sa01.VPADRLE = m_fund.svAdrCode;
    sa01.FACHLE = m_fachl;
    sa01.BLLE = m_bll;
    sa01.VORZ = reversal;
    if (isEmpty(p.vnname)) {
        sa01.ZUNVS = p.pnname;
        sa01.VONVS = p.pvname;
        sa01.VSNRV = dhhVsnr(p.psvnr, p.pgebdc10);
        file.write(sa01);
    } else {
        line(QStringLiteral("\tMitversichert bei: ") + p.vnname + QLatin1Char(' ') + p.vvname + QStringLiteral(", ") +
             fncDC10toDC6(p.vgebdc10).value_or(QString()) + QStringLiteral(",SVNr: ") + p.vsvnr);
        sa01.ZUNVS = p.vnname;
        sa01.VONVS = p.vvname;
        sa01.VSNRV = dhhVsnr(p.vsvnr, p.vgebdc10);
        file.write(sa01);
        file.write(DhhSA02{dhhVsnr(p.psvnr, p.pgebdc10), p.pnname, p.pvname});
    }

    // 3. Address.
    line(QStringLiteral("\tAdresse: ") % p.pstrasse % QStringLiteral(", ") % p.pplz % QLatin1Char(' ') % p.port %
         QStringLiteral(", ") % p.pland);
    file.write(DhhSA06{p.pland, p.pplz, p.pstrasse, p.port, c.diag});

    // 4. EU health-insurance card.
    if (dhhWritesSA07(m_version) && !isEmpty(p.evsnr)) {
        const QDate eaend = p.eaend;
        line(QStringLiteral("\tEU-Karte: VersNr: ") + p.evsnr + QStringLiteral(",InstCode: ") + p.eic +
             QStringLiteral(",Akronym: ") + p.eakro);
        line(QStringLiteral("\t          Kartennummer: ") + p.ekanr + QStringLiteral(",gültig bis: ") +
             eaend.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(",Formular: ") + p.eform);
        file.write(DhhSA07P{p.pland, p.evsnr, p.pnname, p.pvname, p.pgebdc10});
        file.write(DhhSA07E{p.pgesch, p.eic, p.eakro, p.ekanr, eaend, p.eform});
    }

    // 5. Positions, each checked before its record.
    std::vector<ScheinCalcPosition> calcPositions;
    calcPositions.reserve(rows.size());
    for (const PositionRow& pos : rows) {
        report(scheinId, checkPosition(pos, m_checks));
        calcPositions.push_back(pos.calc);
        const double anz = pos.anz;
        const double amount = dhhPositionAmount(anz, pos.tarifnetto);
        put(QStringLiteral("\tPositionen: "));
        put(billingNumberText(anz, m_checks.decimalPoint) % QStringLiteral(" x ") % pos.kbez, true);
        line(QStringLiteral(" = ") % cur(sign * amount));
        DhhSA30 v;
        v.POSNR = pos.posnr;
        v.ANZ = anz;
        v.BETR = amount;
        v.VART = pos.vart;
        v.UST = pos.mwstsatz;
        v.BEZ = pos.bez;
        v.RSPH = pos.rsph;
        v.RCYL = pos.rcyl;
        v.RADD = pos.radd;
        v.LSPH = pos.lsph;
        v.LCYL = pos.lcyl;
        v.LADD = pos.ladd;
        v.KREG = pos.kreg;
        file.write(v);
    }

    // 6. Amounts; a claim with values that cannot be read is not billed, and
    // its amounts are not calculated from them.
    const ScheinCalcResult a = readable ? fncScheinCalc(m_ctx, c.calc, calcPositions) : ScheinCalcResult{};
    report(scheinId, checkClaimAmounts(c, rows, a));

    // 7. Sum line and message.
    line(QStringLiteral("\tSumme: Tarif/Netto: ") % cur(sign * a.tarifNetto) % QStringLiteral("  KA/Brutto: ") %
         cur(sign * a.kaBrutto) % QStringLiteral("  SB/Brutto: ") % cur(sign * a.sbBrutto));
    const QString txt = c.txt;
    if (!txt.isEmpty())
        line(QStringLiteral("\tKassenmitteilung: ") + txt);

    // 8. Amount records.
    file.write(DhhSA32{a.kaBrutto, a.kaBrutto - a.kaNetto, a.sbBrutto, a.sbBrutto - a.sbNetto, a.tarifBrutto,
                       a.tarifNetto, c.datemp, c.bhkz == 1});
    if (!txt.isEmpty() && m_fund.svKassNr != QStringLiteral("11"))
        file.write(DhhSA39{txt});
    file.write(DhhSA34{a.kaBrutto, a.kaBrutto - a.kaNetto, a.sbBrutto, a.sbBrutto - a.sbNetto, a.tarifBrutto,
                       a.tarifNetto, c.bewnr});

    // 9. The amounts for the totals.
    return {sign * a.tarifNetto, sign * a.tarifBrutto, sign * a.kaNetto,
            sign * a.kaBrutto,   sign * a.sbNetto,     sign * a.sbBrutto};
}

void Run::writeClosingRecords()
{
    DhhSA36 t;
    t.RENR = m_out.runNumber;
    t.RDAT = m_today;
    t.KAL = m_sum.kaBrutto;
    t.KALUST = m_sum.kaBrutto - m_sum.kaNetto;
    t.VANT = m_sum.sbBrutto;
    t.VANTUST = m_sum.sbBrutto - m_sum.sbNetto;
    t.GESUB = m_sum.tarifBrutto;
    t.GESUM = m_sum.tarifNetto;
    fileRecord([&] { m_writer->write(t); });
    fileRecord([&] { m_writer->writeSA99(); });
    if (elda())
        fileRecord([&] { m_writer->writeELDA99({m_fund.svKassNr, QString::number(m_out.vpnr), m_fund.svKassNr, 0}); });
}

void Run::writeSummary()
{
    const auto col = [](const QString& s) { return LPAD(s, 18); };
    line(kCrLf + QStringLiteral("Summe:"), true);
    line(QStringLiteral("Anzahl Scheine: ") + QString::number(m_out.claimCount));
    line(QString(15, QLatin1Char(' ')) + col(QStringLiteral("Tarif")) + col(QStringLiteral("Kassenanteil")) +
         col(QStringLiteral("Selbstbehalt")));
    line(QStringLiteral("Summe Netto    ") + col(cur(m_sum.tarifNetto)) + col(cur(m_sum.kaNetto)) +
         col(cur(m_sum.sbNetto)));
    line(QStringLiteral("Summe MWSt 20% ") + col(cur(m_sum.tarifBrutto - m_sum.tarifNetto)) +
             col(cur(m_sum.kaBrutto - m_sum.kaNetto)) + col(cur(m_sum.sbBrutto - m_sum.sbNetto)),
         false, true);
    line(QStringLiteral("Summe Brutto   ") + col(cur(m_sum.tarifBrutto)) + col(cur(m_sum.kaBrutto)) +
         col(cur(m_sum.sbBrutto)));
    line(QString());
    line(QStringLiteral("Anweisungsbetrag (Brutto): ") + cur(m_sum.kaBrutto));
    line(QString());
    line(QStringLiteral("Kontoverbindung:  BIC: ") + p276 + QStringLiteral(", IBAN: ") + p277);
}

bool Run::errorsStopTheRun()
{
    if (!m_out.hasErrors())
        return false;
    m_ctx.prompter().warning(
        QStringLiteral("Hinweis"),
        QStringLiteral("Es liegen noch Fehler vor! Bitte bearbeiten Sie diese Mängel und führen Sie "
                       "die Abrechung erneut durch!"));
    return true;
}

void Run::writeArchiveRow(int number)
{
    Billing b;
    b.kassAbrId = number;
    b.kassId = m_fund.kassId;
    b.datum = m_today;
    b.info =
        (QStringLiteral("Kassenrechnung ") + m_fund.bez + QStringLiteral(" Nr. KA") + QString::number(number)).left(50);
    b.sumBrutto = m_sum.kaBrutto;
    b.protocolName = m_out.protocolName;
    b.fileName = m_out.fileName;
    b.storno = 0;
    BillingStore(m_ctx.db()).store(b);
}

// Each claim must still be unbilled: one billed meanwhile on another
// workstation, or deleted, rolls the whole billing back.
void Run::markClaims(int number)
{
    ClaimStore claims(m_ctx.db());
    std::vector<int> ids = m_in.claims;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (claims.markBilled(number, ids) == static_cast<int>(ids.size()))
        return;
    std::vector<int> done = claims.billedBy(number, ids);
    std::sort(done.begin(), done.end());
    int missing = 0;
    for (int id : m_in.claims)
        if (!std::binary_search(done.begin(), done.end(), id)) {
            missing = id;
            break;
        }
    throw OpxError(err::InvalidArgument, QStringLiteral("Schein Nr. ") + QString::number(missing) +
                                             QStringLiteral(" ist bereits abgerechnet oder fehlt"));
}

// The archive row and the claims' marks in one transaction; the file under
// its own name only once they are committed. Until then the complete file lies
// aside: a run ended before the commit leaves it for the next run to remove,
// one ended after it for the next run to put in place (settleBillingFiles).
void Run::archive()
{
    const int number = m_out.runNumber;
    HistoryAction action(m_ctx.db(), QStringLiteral("Abrechnung Nr. %1").arg(number));
    {
        Transaction tx(m_ctx.db());
        writeArchiveRow(number);
        markClaims(number);
        m_file->commit();
        reached(BillingStep::FileAside);
        try {
            tx.commit();
        } catch (...) {
            QFile::remove(m_asidePath);
            throw;
        }
    }
    m_out.kassabrId = number;
    reached(BillingStep::Committed);
    putFileInPlace();
}

void Run::putFileInPlace()
{
    if (std::rename(QFile::encodeName(m_asidePath).constData(), QFile::encodeName(m_out.filePath).constData()) == 0) {
        m_out.fileWritten = true;
        return;
    }
    const QString why = systemError();
    const QString aside = QDir::toNativeSeparators(m_asidePath);
    m_ctx.errlog().record(QStringLiteral("frmAbrechnung/fncAbr"),
                          QStringLiteral("Abrechnungsdatei %1 der gespeicherten Abrechnung Nr. %2 kann nicht als "
                                         "%3 abgelegt werden (%4)")
                              .arg(aside)
                              .arg(m_out.runNumber)
                              .arg(QDir::toNativeSeparators(m_out.filePath), why));
    m_ctx.prompter().warning(
        QStringLiteral("Hinweis"),
        QStringLiteral("Die Kassenabrechnung Nr. %1 ist gespeichert, aber ihre Datei kann nicht als %2 abgelegt "
                       "werden (%3).\nSie liegt unter %4 und wird bei der nächsten Abrechnung oder beim nächsten "
                       "Programmstart an ihren Platz gebracht.")
            .arg(m_out.runNumber)
            .arg(m_out.fileName, why, aside));
}

void Run::execute(BillingPrintouts* printouts, int reserved)
{
    Database& db = m_ctx.db();
    Prompter& prompter = m_ctx.prompter();
    m_today = m_ctx.clock().today();

    // 2. Parameters.
    readParameters();

    // 3. Period.
    const std::optional<QDate> periodEnd = fncYMDbyABZR(m_ctx, m_in.period, m_in.twoDigitYear);
    if (!periodEnd)
        throw OpxError(err::InvalidArgument, QStringLiteral("Abrechnungszeitraum %1 nicht vorhanden").arg(m_in.period));
    if (!checkPeriod(*periodEnd))
        return;

    // 4. Version.
    chooseVersion(*periodEnd);

    // 6. ELDA serial number.
    if (!eldaSerialGiven())
        return;

    // 7. Billing number: a real run holds its number from here on.
    drawNumber(reserved);

    // 8. Fund.
    const std::optional<FundRow> fund = readBillingFund(db, m_in.kassId);
    if (!fund) {
        prompter.information(m_ctx.title(), QStringLiteral("Kasse Nr. ") + QString::number(m_in.kassId) +
                                                QStringLiteral(" nicht angelegt!"));
        return;
    }
    m_fund = *fund;
    for (const QString& problem : m_fund.problems)
        err(0, kFehler, QStringLiteral("Kasse nicht abrechenbar: ") + problem);
    m_out.kassId = m_fund.kassId;
    m_out.fundBez = m_fund.bez;
    m_out.fundUid = m_fund.uidNr;

    // 9. VPNR and specialty code: without them no file is written.
    if (!practiceNumbersGiven()) {
        if (m_in.mode == BillingMode::Real)
            errorsStopTheRun();
        return;
    }

    // 10. Names and the file.
    openFile();

    // 11. Protocol head.
    writeHead();

    // 12. ELDA header.
    if (elda())
        writeEldaHeader();

    // 13. Federal state.
    if (xCToD(p272) == 0)
        err(0, kFehler, QStringLiteral("Bundesland in Datei/Einstellungen fehlt!"));

    // 14. The fund's VAT number.
    if (!fundVatNumberGiven())
        return;  // the file is discarded; an earlier one of the same name stays

    // 15. Billing header.
    writeBillingHeader();
    reportFolded(0);

    // 16. Claims, their patients and positions read a chunk at a time.
    readCategories();
    const std::vector<ClaimRow> claims = readClaims(db, m_in.claims);
    for (std::size_t at = 0; at < claims.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, claims.size() - at);
        std::vector<int> ids;
        ids.reserve(n);
        for (std::size_t i = at; i < at + n; ++i)
            ids.push_back(claims[i].scheinId);
        const PositionsByClaim positions = readPositions(db, ids);
        for (std::size_t i = at; i < at + n; ++i) {
            static const std::vector<PositionRow> none;
            const auto found = positions.find(claims[i].scheinId);
            writeClaim(claims[i], found == positions.end() ? none : found->second);
            if (m_in.progress)
                m_in.progress(static_cast<int>(i + 1), static_cast<int>(claims.size()));
        }
    }

    // 17. Closing records.
    writeClosingRecords();
    reportFolded(0);

    // 18. Negative total.
    if (cents(m_sum.tarifNetto) < 0)
        err(0, kFehler, QStringLiteral("Negative Abrechnungssumme nicht erlaubt! (Neg. Scheine jedoch schon)"));

    // 19. Summary.
    writeSummary();

    // 20. A test run ends here, with its file in place.
    if (m_in.mode == BillingMode::Test) {
        m_file->commit();
        m_out.fileWritten = true;
        return;
    }

    // 21. Errors stop a real run.
    if (errorsStopTheRun())
        return;

    // 22. Printouts, then the archive row and the marks in one transaction.
    if (printouts)
        printouts->storeAndShow(m_out);
    archive();
}

}  // namespace

BillingRunResult fncAbr(AppContext& ctx, const BillingRunInput& input, BillingPrintouts* printouts)
{
    BillingRunResult out;
    if (input.claims.empty())
        return out;
    const QString source = QStringLiteral("frmAbrechnung/fncAbr");
    int reserved = 0;
    bool runLocked = false;
    guarded(ctx.errlog(), source, false, [&] {
        if (input.mode == BillingMode::Real) {
            // One real run at a time: the lock, held until the run ends, is
            // what decides; it ends with its process however that ends.
            if (!ctx.db().tryLock(LockSpace::BillingRun, kRunLock)) {
                tellRunInProgress(ctx);
                return false;
            }
            runLocked = true;
            // The number first, so that a run refused meanwhile finds who runs.
            reserved = reserveBillingNumber(ctx.db(), input.kassId, ctx.clock().today(), holderNote(ctx));
            settleHeld(ctx, source);
            if (input.reached)
                input.reached(BillingStep::NumberReserved);
        }
        Run(ctx, input, out).execute(printouts, reserved);
        return true;
    });
    if (reserved != 0 && out.kassabrId != reserved) {
        out.kassabrId = 0;
        guarded(ctx.errlog(), QStringLiteral("frmAbrechnung/fncAbr"), false, [&] {
            releaseBillingNumber(ctx.db(), reserved);
            return true;
        });
    } else if (reserved != 0) {
        guarded(ctx.errlog(), QStringLiteral("frmAbrechnung/fncAbr"), false, [&] {
            ctx.db().unlock(LockSpace::BillingNumber, reserved);
            return true;
        });
    }
    // The run lock last: the next run finds the number given back.
    if (runLocked)
        guarded(ctx.errlog(), source, false, [&] {
            ctx.db().unlock(LockSpace::BillingRun, kRunLock);
            return true;
        });
    return out;
}

}  // namespace opx
