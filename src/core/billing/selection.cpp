/*
 * Selects what a billing period can bill and explains what it cannot. fncYMDbyABZR turns a period
 * code and a two-digit year into the period's last day. readyFunds and readyClaims list the
 * billable fund groups and claims up to that day. waitingClaims reads the claims still held back,
 * flags each missing date or signature, and reruns the run's claim checks on them through
 * checkErrors. waitingReasons, waitingByFund and waitingSummary turn those results into German
 * text per claim and per fund.
 */
#include "core/billing/selection.h"

#include "core/billing/claimchecks.h"
#include "core/billing/dhhformat.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/lookup.h"
#include "core/data/params.h"
#include "core/store/billingreads.h"
#include "core/store/claimstore.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <map>

namespace opx {

std::optional<QDate> fncYMDbyABZR(AppContext& ctx, int period, int twoDigitYear)
{
    // The period's end is read from MMDDBIS in MMDD form; when SV_ABZR has no row for the period
    // the result is nullopt.
    QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT MMDDVON, MMDDBIS FROM SV_ABZR WHERE ABZR = ?"), {period});
    if (!q.next())
        return std::nullopt;
    const QString mmdd = q.value(1).toString().trimmed();
    // The year is always taken as 20yy, for example 24 gives 2024.
    const int year = 2000 + twoDigitYear;
    const int month = mmdd.left(2).toInt();
    const int day = mmdd.mid(2, 2).toInt();
    QDate end(year, month, day);
    // An invalid day in a valid month falls back to the month's last day, so 0229 in 2023 gives
    // 28.02.2023; a month outside 1–12 gives nullopt.
    if (!end.isValid() && month >= 1 && month <= 12)
        end = QDate(year, month, 1).addMonths(1).addDays(-1);  // 0229 in a year without it
    return end.isValid() ? std::optional<QDate>(end) : std::nullopt;
}

std::vector<ReadyFund> readyFunds(AppContext& ctx, const QDate& periodEnd)
{
    std::vector<ReadyFund> out;
    // Each store group becomes one ReadyFund with fund id, group, short name and claim count, in
    // the store's order.
    for (const ClaimStore::ReadyGroup& g : ClaimStore(ctx.db()).readyGroups(periodEnd))
        out.push_back({g.kassId, g.grp, g.kassKBez, g.count});
    return out;
}

std::vector<int> readyClaims(AppContext& ctx, const QDate& periodEnd, int kassId, int grp)
{
    return ClaimStore(ctx.db()).readyClaims(periodEnd, kassId, grp);
}

namespace {

const QString kPrescription = QStringLiteral("„Verordnung am“");
const QString kApproval = QStringLiteral("„bewilligt am“");
const QString kHandover = QStringLiteral("„Übergabe am“");

// The errors the run's checks find in the claims, by claim; the checks run as
// a run for the claim's own fund in the period would run them.
std::map<int, std::vector<QString>> checkErrors(AppContext& ctx, const QDate& periodEnd, const std::vector<int>& ids)
{
    std::map<int, std::vector<QString>> out;
    // An empty id list returns before any query is made.
    if (ids.empty())
        return out;
    ClaimCheckRun run;
    run.today = ctx.clock().today();
    // The DHH version comes from the period's yyyyMM and the date held in parameter 271.
    run.version = dhhVersionFor(periodEnd.toString(QStringLiteral("yyyyMM")), xCToD(ctx.params().get(271)));
    run.log = &ctx.errlog();
    run.lookUpCategory = [&ctx](int kat, const QDate& vdat) { return categoryValidOn(ctx, kat, vdat); };
    // Positions are read once for all ids and looked up per claim; a claim without positions is
    // checked against the empty list none.
    const billrows::PositionsByClaim positions = billrows::readPositions(ctx.db(), ids);
    const std::vector<billrows::PositionRow> none;
    for (const billrows::ClaimRow& c : billrows::readClaims(ctx.db(), ids)) {
        const auto found = positions.find(c.scheinId);
        const std::vector<billrows::PositionRow>& rows = found == positions.end() ? none : found->second;
        std::vector<QString>& errors = out[c.scheinId];
        // A claim's errors start with the problems found while reading the claim, followed by
        // those of its positions.
        errors = c.problems;
        std::vector<ScheinCalcPosition> calc;
        for (const billrows::PositionRow& pos : rows) {
            errors.insert(errors.end(), pos.problems.begin(), pos.problems.end());
            calc.push_back(pos.calc);
        }
        // The same run settings serve every claim; only kassId changes, so each claim is checked
        // for its own fund.
        run.kassId = c.kassId;
        // Values that cannot be read are not calculated with, as in the run.
        const ScheinCalcResult amounts = errors.empty() ? fncScheinCalc(ctx, c.calc, calc) : ScheinCalcResult{};
        // Only findings of kind Error are kept, and a text already in the list is not added a
        // second time.
        for (const ClaimFinding& f : checkClaim(c, rows, amounts, run))
            if (f.kind == FindingKind::Error && std::find(errors.begin(), errors.end(), f.text) == errors.end())
                errors.push_back(f.text);
    }
    return out;
}

}  // namespace

bool categoryValidOn(AppContext& ctx, int kat, const QDate& date)
{
    // A category is valid when SV_KAT has a row with that number whose DC8VON–DC8BIS range
    // contains the date as yyyyMMdd text, a format whose text order matches date order.
    return !fncDBLookUp(ctx, QStringLiteral("SV_KAT"), QStringLiteral("SVKATNR"),
                        QStringLiteral("? BETWEEN DC8VON AND DC8BIS AND SVKATNR = ?"),
                        {date.toString(QStringLiteral("yyyyMMdd")), kat})
                .isNull();
}

std::vector<WaitingClaim> waitingClaims(AppContext& ctx, const QDate& periodEnd)
{
    std::vector<WaitingClaim> out;
    std::vector<int> ids;
    for (const ClaimStore::WaitingRow& r : ClaimStore(ctx.db()).waitingClaims(periodEnd)) {
        WaitingClaim w;
        w.scheinId = r.scheinId;
        w.kassId = r.kassId;
        w.kassKBez = r.kassKBez;
        w.pname = r.pname;
        w.vdat = r.vdat;
        // Each missing date or signature sets its own flag, so one claim can wait for several
        // reasons.
        w.noPrescription = !r.vdat;
        w.noApproval = !r.datBew;
        w.noHandover = !r.datEmp;
        w.noSignature = !r.kzSign;
        // The missing billing date is only reported when the three other dates exist, so it never
        // appears beside a missing date.
        w.noBillingDate = r.vdat && r.datBew && r.datEmp && !r.datAbr;
        // A billing date after periodEnd belongs to a later period; with periodEnd 31.03. and a
        // billing date of 05.04., laterBillingDate is set.
        if (r.datAbr && *r.datAbr > periodEnd)
            w.laterBillingDate = r.datAbr;
        out.push_back(std::move(w));
        ids.push_back(r.scheinId);
    }
    // The ids are sorted for the checks, while out keeps the store's order.
    std::sort(ids.begin(), ids.end());
    std::map<int, std::vector<QString>> errors = checkErrors(ctx, periodEnd, ids);
    for (WaitingClaim& w : out)
        w.errors = std::move(errors[w.scheinId]);
    return out;
}

QString waitingReasons(const WaitingClaim& c)
{
    QStringList parts;
    // kassId 0 is the claim without a fund, matching the "Ohne Kasse" label in waitingSummary.
    if (c.kassId == 0)
        parts << QStringLiteral("keine Kasse");
    if (c.noPrescription)
        parts << kPrescription + QStringLiteral(" fehlt");
    if (c.noApproval)
        parts << kApproval + QStringLiteral(" fehlt");
    if (c.noHandover)
        parts << kHandover + QStringLiteral(" fehlt");
    if (c.noSignature)
        parts << QStringLiteral("Unterschrift fehlt");
    if (c.noBillingDate)
        parts << QStringLiteral("kein Abrechnungsdatum (Schein speichern)");
    if (c.laterBillingDate)
        parts << QStringLiteral("Abrechnungsdatum ") + c.laterBillingDate->toString(QStringLiteral("dd.MM.yyyy")) +
                     QStringLiteral(" nach dem Zeitraum");
    for (const QString& e : c.errors)
        parts << QStringLiteral("Fehler: ") + e;
    // The reasons are joined in a fixed order; a claim with no reason gives an empty string.
    return parts.join(QStringLiteral("; "));
}

std::vector<WaitingFund> waitingByFund(const std::vector<WaitingClaim>& claims)
{
    std::vector<WaitingFund> out;
    for (const WaitingClaim& c : claims) {
        // A new fund entry starts only when kassId differs from the previous claim's, so claims
        // must arrive grouped by fund or a fund appears more than once.
        if (out.empty() || out.back().kassId != c.kassId)
            out.push_back({.kassId = c.kassId, .kassKBez = c.kassKBez});
        WaitingFund& f = out.back();
        ++f.claims;
        f.noPrescription += c.noPrescription ? 1 : 0;
        f.noApproval += c.noApproval ? 1 : 0;
        f.noHandover += c.noHandover ? 1 : 0;
        f.noSignature += c.noSignature ? 1 : 0;
        f.noBillingDate += c.noBillingDate ? 1 : 0;
        f.laterPeriod += c.laterBillingDate ? 1 : 0;
        // withErrors counts claims, not errors: a claim with three errors adds one.
        f.withErrors += c.errors.empty() ? 0 : 1;
    }
    return out;
}

QString waitingSummary(const WaitingFund& f)
{
    QStringList why;
    const auto add = [&why](int count, const QString& text) {
        // Only non-zero reasons are listed; 2 claims without signature and no other reasons give
        // "2 ohne Unterschrift".
        if (count > 0)
            why << QString::number(count) + QLatin1Char(' ') + text;
    };
    add(f.noPrescription, QStringLiteral("ohne ") + kPrescription);
    add(f.noApproval, QStringLiteral("ohne ") + kApproval);
    add(f.noHandover, QStringLiteral("ohne ") + kHandover);
    add(f.noSignature, QStringLiteral("ohne Unterschrift"));
    add(f.noBillingDate, QStringLiteral("ohne Abrechnungsdatum"));
    add(f.laterPeriod, QStringLiteral("für einen späteren Zeitraum"));
    add(f.withErrors, QStringLiteral("mit Fehlern"));
    // The label falls back from the trimmed short name to "Kasse <id>", and kassId 0 always reads
    // "Ohne Kasse".
    const QString fund = f.kassId == 0 ? QStringLiteral("Ohne Kasse")
                                       : (f.kassKBez.trimmed().isEmpty() ? QStringLiteral("Kasse %1").arg(f.kassId)
                                                                         : f.kassKBez.trimmed());
    // Singular for exactly one claim, otherwise plural; 3 claims give "3 Scheine warten".
    const QString count = f.claims == 1 ? QStringLiteral("1 Schein wartet")
                                        : QString::number(f.claims) + QStringLiteral(" Scheine warten");
    // For example "Kasse 7: 1 Schein wartet (1 ohne Unterschrift)"; with no non-zero reason the
    // parentheses stay empty.
    return fund + QStringLiteral(": ") + count + QStringLiteral(" (") + why.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

}  // namespace opx
