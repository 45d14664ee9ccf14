/*
 * Handles claim positions: adding fund positions under a group check, reading fund flags, checking
 * and cleaning lens values, and loading and saving the position dialog under a row-version check.
 * Most entry points run inside guarded, which reports an error under a source name and returns a
 * fallback value. Numbers are read and written through one German locale with a decimal comma and
 * no grouping. The dialog's cycle is fncPosRead and fncPosFields (or fncPosLoad), then fncPosSave
 * with the kept ClaimPosition, which it replaces after a save or a reload.
 */
#include "core/claims/positions.h"

#include "core/claims/calc.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"
#include "core/store/versioned.h"

#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>

namespace opx {

namespace {

// This is appended to the refusal when a lens value contains a point.
const QString kDecimalComma = QStringLiteral("Bitte verwenden sie als Dezimaltrennung einen Beistrich!");

// Lens values and amounts are written with a decimal comma; grouping is not
// accepted, so "1.000" never passes for a thousand.
const QLocale& commaLocale()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    const double d = commaLocale().toDouble(text.trimmed(), &ok);
    // Non-finite results are refused as well, so they never reach the magnitude check in fncCB.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QVariant nullDouble()
{
    // This is a double-typed QVariant with no value, which marks a missing gross amount rather
    // than 0.
    return QVariant(QMetaType::fromType<double>());
}

// The group check without its own error boundary, so that an error while
// adding a position ends the add rather than passing for a conflict.
bool groupConflicts(Database& db, int scheinId, int grp)
{
    ClaimStore claims(db);
    const std::optional<int> first = claims.firstPositionGroup(scheinId);
    if (first && *first != grp)
        return true;
    // This is also reached when the claim has no positions yet, so the first position fixes the
    // claim's group.
    claims.setGroup(scheinId, grp);
    return false;
}

int fundFlag(AppContext& ctx, const QString& source, int Fund::*flag, int kassId)
{
    return guarded(ctx.errlog(), source, 0, [&] {
        const std::optional<Fund> fund = FundStore(ctx.db()).find(kassId);
        // The pointer to member picks which flag is read. An unknown fund gives 0.
        return fund ? (*fund).*flag : 0;
    });
}

QString cleanLensValue(QString text)
{
    // The labels are removed case-sensitively, so the text must already be uppercase. Example:
    // "SPH: +1.25" becomes " +1,25".
    for (const char* label : {"SPH", "ZYL", "CYL", "AXE", "ADD", ":"})
        text.remove(QLatin1String(label), Qt::CaseSensitive);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

}  // namespace

// Digits are summed in 64 bits and capped at INT_MAX + 1, so long runs cannot overflow. The cap
// lets "-2147483648" reach INT_MIN, while a positive value is clamped to INT_MAX. Examples: "
// -12ab" gives -12, and "+" alone gives 0.
int leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

QString amountText(double value)
{
    // A comparison with 0 also matches -0.0, which becomes +0. A non-finite value is shown as
    // "0,00".
    if (value == 0 || !std::isfinite(value))
        value = 0;  // no "-0,00"
    return commaLocale().toString(value, 'f', 2);
}

std::optional<int> fncScheinPosAdd(AppContext& ctx, int scheinId, int kassId, int anz, int kassLeistId,
                                   VersionedSave* version)
{
    // If any argument is zero there is nothing to add, and the database is not touched.
    if (scheinId == 0 || kassId == 0 || anz == 0 || kassLeistId == 0)
        return std::nullopt;
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncScheinPosAdd"), std::optional<int>(),
                   [&]() -> std::optional<int> {
                       Database& db = ctx.db();
                       const std::optional<FundPosition> from = FundStore(db).position(kassId, kassLeistId);
                       if (!from)
                           return std::nullopt;
                       const int grp = from->grp;

                       // The group write and the insert are committed together.
                       Transaction t(db);
                       std::optional<VersionedSave> written;
                       // With a version, the group is written only when the claim has no group yet
                       // or the same one. setGroupIfUnchanged refuses the write if the claim's row
                       // version has moved, and that outcome goes back to the caller.
                       if (version) {
                           const std::optional<int> first = ClaimStore(db).firstPositionGroup(scheinId);
                           if (!first || *first == grp) {
                               // The claim row stays held until the position is in.
                               written = ClaimStore(db).setGroupIfUnchanged(scheinId, grp, version->rowVersion);
                               if (written->outcome != SaveOutcome::Saved) {
                                   version->outcome = written->outcome;
                                   version->rowVersion = written->rowVersion;
                                   return std::nullopt;
                               }
                           }
                       }
                       // With a version, no write means the existing group differed. Without one,
                       // groupConflicts both checks and sets the group. The commit comes before
                       // the message, so the transaction is closed while the user reads it.
                       if (version ? !written : groupConflicts(db, scheinId, grp)) {
                           t.commit();
                           ctx.prompter().information(
                               QStringLiteral("Hinweis Gruppenkonflikt"),
                               QStringLiteral("Diese Position ist zusammen mit der bestehenden Gruppe nicht "
                                              "kombinierbar.\nBitte legen Sie einen gesonderten Schein an!"));
                           return std::nullopt;
                       }
                       // A result of 0 means the key could not be drawn, and that has already been
                       // reported.
                       const int id = fncSeqNextVal(ctx, QStringLiteral("SCHEINPOSID"));
                       if (id == 0)
                           return std::nullopt;  // reported by the key drawing
                       // 1 stands for the fund position's own quantity.
                       const QVariant quantity = anz == 1 && from->anz ? QVariant(*from->anz) : QVariant(anz);
                       // The gross is the net times (100 + VAT) / 100, rounded to cents. Example:
                       // net 60.50 at 20 gives 72.60. A missing VAT rate counts as 0, and a
                       // missing net gives a null gross.
                       const QVariant brutto =
                           !from->tarifNetto
                               ? nullDouble()
                               : QVariant(roundCents(*from->tarifNetto * (100.0 + from->mwstSatz.value_or(0)) / 100.0));
                       ClaimStore(db).insertPosition(id, scheinId, *from, quantity, brutto);
                       t.commit();
                       // The caller's version advances only after the commit.
                       if (written)
                           *version = *written;
                       return id;
                   });
}

bool fncScheinChkGrpKonflikt(AppContext& ctx, int scheinId, int grp)
{
    // The fallback is true, so an error blocks the add instead of passing as no conflict.
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncScheinChkGrpKonflikt"), true,
                   [&] { return groupConflicts(ctx.db(), scheinId, grp); });
}

QString fncGetPosText(AppContext& ctx, int scheinId)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncGetPosText"), QString(), [&] {
        QString text;
        for (const auto& [anz, kbez] : ClaimStore(ctx.db()).positionTexts(scheinId))
            text += QLatin1Char(',') + anz + QStringLiteral(" x ") + kbez;
        // Each entry starts with a comma, and mid(1) drops the first one. left(50) cuts after
        // joining, so the last entry may be cut short.
        return text.mid(1).left(50);
    });
}

int fncKZBewillNr(AppContext& ctx, int kassId)
{
    return fundFlag(ctx, QStringLiteral("ModOPX/fncKZBewillNr"), &Fund::kzBewillNr, kassId);
}

int fncKZBriWerte(AppContext& ctx, int kassId)
{
    return fundFlag(ctx, QStringLiteral("ModOPX/fncKZBriWerte"), &Fund::kzBriWerte, kassId);
}

bool fncKZBriWertePerSchein(AppContext& ctx, int scheinId)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncKZBriWertePerSchein"), false, [&] {
        const auto [positions, withValues] = ClaimStore(ctx.db()).positionsWithSpectacleValues(scheinId);
        // A claim with no positions counts as having values.
        return positions == 0 || withValues > 0;
    });
}

bool fncCB(Prompter& prompter, const QString& value)
{
    if (value.trimmed().isEmpty())
        return true;  // counts as 0
    const QString title = QStringLiteral("Achtung");
    const QString refused =
        QStringLiteral(
            "Die eingegebenen Brillenwerte sind ungültig! Bitte ändern Sie die Eingabe.\nUngültiger Wert: ") +
        value;
    // This is checked before parsing because the comma locale rejects "-2.5" as a grouped number.
    // Without the check, the user would get only the generic hint.
    if (value.contains(QLatin1Char('.'))) {
        prompter.warning(title, refused + QLatin1Char('\n') + kDecimalComma);
        return false;
    }
    const std::optional<double> number = readNumber(value);
    if (!number) {
        prompter.warning(title, refused + QStringLiteral("  (Beispiele: 1,75  -2.5 )\n"));
        return false;
    }
    // Two whole digits and two decimals: 99,99 is the largest value.
    if (std::llround(std::fabs(*number) * 100.0) >= 10000) {
        prompter.warning(title, refused + QLatin1Char('\n'));
        return false;
    }
    return true;
}

QString fncSphCylPutz(Prompter& prompter, const QString& value, const QString& fieldName)
{
    if (value.trimmed().isEmpty())
        return QString();
    // Only the first text is uppercased. Later corrections are cleaned as typed.
    QString text = cleanLensValue(value.toUpper());
    for (;;) {
        if (text.trimmed().isEmpty())
            return QString();
        // The cleaned text is returned trimmed, not reformatted. Example: " +1,25" gives "+1,25".
        if (readNumber(text))
            return text.trimmed();
        const std::optional<QString> answer =
            prompter.input(QStringLiteral("Hinweis"),
                           QStringLiteral("Kein gültiges Zahlenformat für ") + fieldName +
                               QStringLiteral("!\nBitte korrigieren Sie den Wert!"),
                           text);
        // Cancelling or confirming empty text ends the loop with empty text. Any other answer is
        // cleaned and checked again.
        if (!answer || answer->isEmpty())
            return QString();
        text = cleanLensValue(*answer);
    }
}

std::vector<FundPositionDetail> fncKLWahlRows(AppContext& ctx, int kassId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmKLWahl/fncReq"), std::vector<FundPositionDetail>(),
                   [&] { return FundStore(ctx.db()).pickerRows(kassId); });
}

void fncEntferneBrillenwerte(PosDetFields& f)
{
    // raxe and laxe are left unchanged.
    for (QString* value : {&f.rsph, &f.rcyl, &f.radd, &f.lsph, &f.lcyl, &f.ladd})
        value->clear();
}

std::optional<ClaimPosition> fncPosRead(AppContext& ctx, int scheinPosId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmPosDet/fncReqMas"), std::optional<ClaimPosition>(),
                   [&] { return ClaimStore(ctx.db()).position(scheinPosId); });
}

PosDetFields fncPosFields(const ClaimPosition& p)
{
    const auto amount = [](const std::optional<double>& value) { return value ? amountText(*value) : QString(); };
    PosDetFields f;
    f.anz = QString::number(p.anz);
    f.kbez = p.kbez;
    f.bez = p.bez;
    f.tarifNetto = amount(p.tarifNetto);
    f.sbBrutto = amount(p.sbBrutto);
    f.maxKaBrutto = amount(p.maxKaBrutto);
    f.rsph = p.rsph;
    f.rcyl = p.rcyl;
    f.raxe = p.raxe;
    f.radd = p.radd;
    f.lsph = p.lsph;
    f.lcyl = p.lcyl;
    f.laxe = p.laxe;
    f.ladd = p.ladd;
    // Only "F" ticks the fixed-value box; any other stored type leaves it clear.
    f.sbFestwert = p.sbTyp == QLatin1String("F");
    f.keinSelbstbehalt = p.kzNoSb;
    const QString kreg = p.kreg.right(1).trimmed();
    // Only the last character of KREG is shown. A blank one becomes " ", the dialog's empty
    // choice.
    f.kreg = kreg.isEmpty() ? QStringLiteral(" ") : kreg;
    return f;
}

std::optional<PosDetFields> fncPosLoad(AppContext& ctx, int scheinPosId)
{
    const std::optional<ClaimPosition> p = fncPosRead(ctx, scheinPosId);
    return p ? std::optional<PosDetFields>(fncPosFields(*p)) : std::nullopt;
}

bool fncPosSave(AppContext& ctx, int kassId, const PosDetFields& f, ClaimPosition& loaded, bool* reloaded)
{
    return guarded(ctx.errlog(), QStringLiteral("frmPosDet/fncSave"), false, [&] {
        // This is only a warning, and the save goes on.
        if (f.rsph.trimmed().isEmpty() && f.lsph.trimmed().isEmpty() && fncKZBriWerte(ctx, kassId) == 1)
            ctx.prompter().warning(
                QStringLiteral("Warnung"),
                QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!"));
        // The axes take any text.
        for (const QString* value : {&f.rsph, &f.rcyl, &f.lsph, &f.lcyl, &f.radd, &f.ladd})
            if (!fncCB(ctx.prompter(), *value))
                return false;
        const QString kreg = f.kreg.isEmpty() ? QStringLiteral(" ") : f.kreg.left(1);
        ClaimPosition p = loaded;
        // A count like "2x" is stored as 2, and an empty field as 0.
        p.anz = leadingNumber(f.anz);
        p.tarifNetto = xCToD(f.tarifNetto);
        p.sbBrutto = xCToD(f.sbBrutto);
        p.maxKaBrutto = xCToD(f.maxKaBrutto);
        p.rsph = f.rsph;
        p.rcyl = f.rcyl;
        p.raxe = f.raxe;
        p.radd = f.radd;
        p.lsph = f.lsph;
        p.lcyl = f.lcyl;
        p.laxe = f.laxe;
        p.ladd = f.ladd;
        p.sbTyp = f.sbFestwert ? QStringLiteral("F") : QStringLiteral("P");
        p.kzNoSb = f.keinSelbstbehalt;
        p.kreg = kreg;
        ClaimStore claims(ctx.db());
        const VersionedSave saved = claims.savePositionEdits(loaded, p);
        if (saved.outcome == SaveOutcome::Saved) {
            // The new row version is kept so that the next save is checked against it.
            p.rowVersion = saved.rowVersion;
            loaded = p;
            return true;
        }
        const QString text = conflictMessage(ctx.db(), QStringLiteral("Die Position"), ClaimStore::positionTable(),
                                             loaded.scheinPosId, saved.outcome);
        // A removed position cannot be reloaded, so the user is only told.
        if (saved.outcome == SaveOutcome::Removed) {
            ctx.prompter().warning(QStringLiteral("Position entfernt"),
                                   text + QStringLiteral("\nIhre Eingaben können nicht mehr gespeichert werden."));
            return false;
        }
        if (ctx.prompter().yesNo(QStringLiteral("Position geändert"),
                                 text + QStringLiteral("\n\nBeim Neu laden gehen Ihre Eingaben verloren.\n"
                                                       "Neu laden? (Nein: weiter bearbeiten)"))) {
            // If the position has vanished by now, loaded stays as it was and reloaded is not set.
            if (std::optional<ClaimPosition> now = claims.position(loaded.scheinPosId)) {
                loaded = *now;
                if (reloaded)
                    *reloaded = true;
            }
        }
        return false;
    });
}

}  // namespace opx
