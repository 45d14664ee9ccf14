/*
 * Helpers shared by both synchronisation formats. They build refusal texts for files that are
 * blank or hold control characters, show a refusal as a warning, and map a practice-system fund
 * code to a fund. They also run the patient matching dialogue and ask the claim question. Each
 * refusal helper returns an empty string when the file passes, so callers chain them and stop at
 * the first non-empty one. matchPatient and offerClaim ask through the context's prompter and the
 * host. fundForCode may write a learned code back into the fund store.
 */
#include "core/practice_sync/syncshared.h"

#include "core/claims/claim.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/patients/patients.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"
#include "core/store/patientstore.h"

#include <QDir>

#include <optional>

namespace opx::syncdetail {

namespace {

// The longest comma-separated code list written back to a fund; a longer one leaves the fund
// chosen but the list unsaved.
constexpr int kMaxCodeList = 50;

QString choiceTitle()
{
    return QStringLiteral("Ihre Wahl ...");
}

}  // namespace

QString theSyncFile(const QString& fileName)
{
    const QString start = QStringLiteral("Die Synchronisationsdatei");
    // Without a name only "Die Synchronisationsdatei" remains, so the refusal sentence still reads
    // correctly.
    return fileName.isEmpty() ? start : start + QLatin1Char(' ') + QDir::toNativeSeparators(fileName);
}

QString emptyFileRefusal(const QString& fileName, QByteArrayView bytes)
{
    // The mark is skipped, so a file holding only the byte order mark counts as empty.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Only space, tab, CR and LF count as blank; any other byte, NUL included, means not empty and
    // leaves the decision to the later checks.
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return QString();
    }
    return theSyncFile(fileName) + QStringLiteral(" ist leer und wird nicht gelesen.");
}

QString binaryRefusal(const QString& fileName, QStringView text)
{
    // Lines count from 1 and only LF advances the count, so CR LF and LF files report the same
    // line.
    int line = 1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, CR and LF are allowed; the other C0 codes and DEL are refused, for example a NUL in
        // the third line gives "Zeile 3". Codes from 0x80 upwards are not tested here.
        if (u == u'\n')
            ++line;
        else if ((u < 0x20 && u != u'\t' && u != u'\r') || u == 0x7F)
            return theSyncFile(fileName) +
                   QStringLiteral(
                       " enthält in Zeile %1 Binärdaten (Steuerzeichen) und ist keine Textdatei; sie wird "
                       "nicht gelesen.")
                       .arg(line);
    }
    return QString();
}

SyncOutcome refuseSyncFile(AppContext& ctx, const QString& reason)
{
    // The warning is shown first; refusalShown then marks this outcome apart from a refusal passed
    // over in silence.
    ctx.prompter().warning(QStringLiteral("Hinweis"), reason);
    SyncOutcome outcome;
    outcome.refusal = reason;
    outcome.refusalShown = true;
    return outcome;
}

int fundByCode(AppContext& ctx, const QString& code)
{
    int found = 0;
    // All lists are scanned to the end, so when several funds list the code the last one seen
    // wins. Each listed code is trimmed and compared exactly and case-sensitively with code, which
    // is not trimmed here.
    for (const auto& [kassId, codes] : FundStore(ctx.db()).externalCodeLists()) {
        for (const QString& c : codes.split(QLatin1Char(','))) {
            if (c.trimmed() == code)
                found = kassId;
        }
    }
    return found;
}

int fundForCode(AppContext& ctx, SyncHost& host, const QString& code)
{
    // A code already listed returns at once, with no warning and no dialog.
    if (const int found = fundByCode(ctx, code))
        return found;
    ctx.prompter().warning(QStringLiteral("Achtung"),
                           QStringLiteral("Der Kassencode '") + code +
                               QStringLiteral("' dieses Patienten ist in OPX noch keiner CL-Kasse zugeordnet!\n\n"
                                              "Bitte wählen Sie die entsprechende Kasse!"));
    const int picked = host.chooseFund();
    // A cancelled dialog (0 or less) returns 0 and leaves the code unlearned.
    if (picked <= 0)
        return 0;
    FundStore funds(ctx.db());
    const std::optional<QString> codes = funds.externalCodes(picked);
    if (!codes)
        return 0;  // the fund was deleted meanwhile
    // For example, codes "11,12" and code "19" give "11,12,19"; an empty or blank list becomes
    // just "19".
    const QString list = codes->trimmed().isEmpty() ? code : *codes + QLatin1Char(',') + code;
    // The picked fund is returned even when the list is too long to store; the code then stays
    // unknown for the next synchronisation.
    if (list.size() <= kMaxCodeList)
        funds.setExternalCodes(picked, list);
    return picked;
}

int matchPatient(AppContext& ctx, SyncHost& host, const QString& surname, const QString& firstName,
                 const QString& birthText, bool* linked)
{
    // linked is reset first, so every return path, including 0, leaves it defined.
    if (linked)
        *linked = false;
    const QString name = surname + QLatin1Char(' ') + firstName;
    const std::vector<PatientStore::ListRow> rows = PatientStore(ctx.db()).listByName(surname, firstName);
    Prompter& prompter = ctx.prompter();
    // With no match and syncMode 2, the user must confirm the new patient, and No returns 0, which
    // stops the synchronisation. In the other modes the patient is created without a question.
    if (rows.empty()) {
        if (ctx.params().syncMode() == 2 &&
            !prompter.yesNo(choiceTitle(), QStringLiteral("Für HOST-Patient ") + name + QStringLiteral(", ") +
                                               birthText +
                                               QStringLiteral("\nwurde keine Übereinstimmung mit einem "
                                                              "OPX-Patienten gefunden!\nSoll HOST-Patient neu "
                                                              "angelegt werden?\n[Nein] bricht die "
                                                              "Synchronisation ab.")))
            return 0;
        return fncPatAdd(ctx);
    }
    // With exactly one match, Yes links that patient and No creates a new one; this branch offers
    // no way to stop.
    if (rows.size() == 1) {
        const PatientStore::ListRow& row = rows.front();
        if (prompter.yesNo(choiceTitle(), QStringLiteral("Soll HOST-Patient ") + name + QStringLiteral(", ") +
                                              birthText + QStringLiteral("\n  mit OPX-Patient ") + row.pname +
                                              QStringLiteral(", ") + row.pgebdc10 +
                                              QStringLiteral("\nverknüpft werden?\n[Nein] führt zur Neuanlage "
                                                             "des Patienten."))) {
            if (linked)
                *linked = true;
            return row.pid;
        }
        return fncPatAdd(ctx);
    }
    const QString info = QStringLiteral("HOST-Patient '") + name + QStringLiteral(", ") + birthText +
                         QStringLiteral(
                             "' konnte nicht eindeutig zugeordnet werden. Bitte wählen sie den zu "
                             "verknüpfenden Patienten.\n[Abbrechen] führt zur Neuanlage des "
                             "Patienten.");
    const int chosen = host.choosePatient(info, rows);
    // Only one of the candidates may be linked.
    for (const PatientStore::ListRow& row : rows) {
        // A Cancel (0) or a PID that is not among the rows falls through to a new patient.
        if (chosen != 0 && row.pid == chosen) {
            if (linked)
                *linked = true;
            return chosen;
        }
    }
    return fncPatAdd(ctx);
}

void saveSyncedPatient(AppContext& ctx, const PatientSyncRow& read, const PatientSyncRow& row, bool linked)
{
    std::optional<HistoryAction> merge;
    // The merge action is constructed before the save and destroyed after it, so the save runs
    // while it exists; unlinked patients get none.
    if (linked)
        merge.emplace(ctx.db(), QStringLiteral("Zusammenführung"));
    PatientStore(ctx.db()).saveSyncRow(read, row);
}

int offerClaim(AppContext& ctx, int pid, int kassId, const QString& displayName, int& openScheinId)
{
    // The open claim is looked up first: its presence chooses the wording, and it is handed back
    // even when the user answers No.
    openScheinId = ClaimStore(ctx.db()).openOfPatient(pid).value_or(0);
    const QString question =
        openScheinId == 0
            ? QStringLiteral("Soll ein neuer Schein für '") + displayName + QStringLiteral("' angelegt werden?")
            : QStringLiteral("Zu Patient '") + displayName +
                  QStringLiteral(
                      "' besteht bereits ein offener Schein! Soll ein zusätzlicher Schein angelegt "
                      "werden?");
    if (!ctx.prompter().yesNo(choiceTitle(), question))
        return 0;
    // The new claim takes the fund given, today's date from the context's clock, and no further
    // values.
    return fncScheinAdd(ctx, pid, kassId, ctx.clock().today(), std::nullopt, QString(), QString());
}

}  // namespace opx::syncdetail
