#include "core/claims/positions.h"

#include "core/claims/calc.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/keys.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>
#include <climits>
#include <cmath>

namespace opx {

namespace {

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
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QVariant nullDouble()
{
    return QVariant(QMetaType::fromType<double>());
}

// The group check without its own error boundary, so that an error while
// adding a position ends the add rather than passing for a conflict.
bool groupConflicts(Database& db, int scheinId, int grp)
{
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT GRP FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"), {scheinId});
    if (q.next() && q.value(0).toInt() != grp)
        return true;
    q.finish();
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET GRP = ? WHERE SCHEINID = ?"), {grp, scheinId});
    return false;
}

int fundFlag(AppContext& ctx, const QString& source, const QString& column, int kassId)
{
    return guarded(ctx.errlog(), source, 0, [&] {
        return ctx.db()
            .scalar(QStringLiteral("SELECT %1 FROM OPX_STKASS WHERE KASSID = ?").arg(column), {kassId})
            .toInt();
    });
}

QString cleanLensValue(QString text)
{
    for (const char* label : {"SPH", "ZYL", "CYL", "AXE", "ADD", ":"})
        text.remove(QLatin1String(label), Qt::CaseSensitive);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

}  // namespace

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
    if (value == 0 || !std::isfinite(value))
        value = 0;  // no "-0,00"
    return commaLocale().toString(value, 'f', 2);
}

std::optional<int> fncScheinPosAdd(AppContext& ctx, int scheinId, int kassId, int anz, int kassLeistId)
{
    if (scheinId == 0 || kassId == 0 || anz == 0 || kassLeistId == 0)
        return std::nullopt;
    return guarded(
        ctx.errlog(), QStringLiteral("ModOPX/fncScheinPosAdd"), std::optional<int>(), [&]() -> std::optional<int> {
            Database& db = ctx.db();
            QSqlQuery q = db.exec(QStringLiteral("SELECT POSNR, ANZ, KBEZ, BEZ, MWSTSATZ, TARIFNETTO, "
                                                 "SBBRUTTO, VART, GRP, KZNOSB, MAXKABRUTTO "
                                                 "FROM OPX_STKASSPOS WHERE KASSID = ? AND KASSLEISTID = ?"),
                                  {kassId, kassLeistId});
            if (!q.next())
                return std::nullopt;
            const QVariant posnr = q.value(0), defaultAnz = q.value(1), kbez = q.value(2), bez = q.value(3),
                           mwst = q.value(4), netto = q.value(5), sb = q.value(6), vart = q.value(7),
                           kznosb = q.value(9), maxKa = q.value(10);
            const int grp = q.value(8).toInt();
            q.finish();

            Transaction t(db);
            if (groupConflicts(db, scheinId, grp)) {
                t.commit();
                ctx.prompter().information(
                    QStringLiteral("Hinweis Gruppenkonflikt"),
                    QStringLiteral("Diese Position ist zusammen mit der bestehenden Gruppe nicht "
                                   "kombinierbar.\nBitte legen Sie einen gesonderten Schein an!"));
                return std::nullopt;
            }
            const int id = fncSeqNextVal(ctx, QStringLiteral("SCHEINPOSID"));
            if (id == 0)
                return std::nullopt;  // reported by the key drawing
            // 1 stands for the fund position's own quantity.
            const QVariant quantity = anz == 1 && !defaultAnz.isNull() ? defaultAnz : QVariant(anz);
            const QVariant brutto = netto.isNull()
                                        ? nullDouble()
                                        : QVariant(roundCents(netto.toDouble() * (100.0 + mwst.toDouble()) / 100.0));
            db.execute(QStringLiteral("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, KASSLEISTID, POSNR, "
                                      "KBEZ, BEZ, ANZ, TARIFNETTO, TARIFBRUTTO, SBBRUTTO, MAXKABRUTTO, "
                                      "MWSTSATZ, VART, KZNOSB, GRP) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id, scheinId, kassLeistId, posnr, kbez, bez, quantity, netto, brutto, sb, maxKa, mwst, vart,
                        kznosb, grp});
            t.commit();
            return id;
        });
}

bool fncScheinChkGrpKonflikt(AppContext& ctx, int scheinId, int grp)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncScheinChkGrpKonflikt"), true,
                   [&] { return groupConflicts(ctx.db(), scheinId, grp); });
}

QString fncGetPosText(AppContext& ctx, int scheinId)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncGetPosText"), QString(), [&] {
        QSqlQuery q = ctx.db().exec(
            QStringLiteral("SELECT ANZ, KBEZ FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"), {scheinId});
        QString text;
        while (q.next())
            text += QLatin1Char(',') + textOf(q.value(0)) + QStringLiteral(" x ") + textOf(q.value(1));
        return text.mid(1).left(50);
    });
}

int fncKZBewillNr(AppContext& ctx, int kassId)
{
    return fundFlag(ctx, QStringLiteral("ModOPX/fncKZBewillNr"), QStringLiteral("KZBEWILLNR"), kassId);
}

int fncKZBriWerte(AppContext& ctx, int kassId)
{
    return fundFlag(ctx, QStringLiteral("ModOPX/fncKZBriWerte"), QStringLiteral("KZBRIWERTE"), kassId);
}

bool fncKZBriWertePerSchein(AppContext& ctx, int scheinId)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncKZBriWertePerSchein"), false, [&] {
        QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN TRIM(COALESCE(RSPH, '')) <> '' OR "
                                                   "TRIM(COALESCE(LSPH, '')) <> '' THEN 1 ELSE 0 END) "
                                                   "FROM OPX_SCHEINPOS WHERE SCHEINID = ?"),
                                    {scheinId});
        if (!q.next())
            return false;
        return q.value(0).toInt() == 0 || q.value(1).toInt() > 0;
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
    QString text = cleanLensValue(value.toUpper());
    for (;;) {
        if (text.trimmed().isEmpty())
            return QString();
        if (readNumber(text))
            return text.trimmed();
        const std::optional<QString> answer =
            prompter.input(QStringLiteral("Hinweis"),
                           QStringLiteral("Kein gültiges Zahlenformat für ") + fieldName +
                               QStringLiteral("!\nBitte korrigieren Sie den Wert!"),
                           text);
        if (!answer || answer->isEmpty())
            return QString();
        text = cleanLensValue(*answer);
    }
}

void fncEntferneBrillenwerte(PosDetFields& f)
{
    for (QString* value : {&f.rsph, &f.rcyl, &f.radd, &f.lsph, &f.lcyl, &f.ladd})
        value->clear();
}

std::optional<PosDetFields> fncPosLoad(AppContext& ctx, int scheinPosId)
{
    return guarded(
        ctx.errlog(), QStringLiteral("frmPosDet/fncReqMas"), std::optional<PosDetFields>(),
        [&]() -> std::optional<PosDetFields> {
            QSqlQuery q = ctx.db().exec(
                QStringLiteral("SELECT ANZ, KBEZ, BEZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, RSPH, RCYL, RAXE, RADD, "
                               "LSPH, LCYL, LAXE, LADD, SBTYP, KZNOSB, KREG FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?"),
                {scheinPosId});
            if (!q.next())
                return std::nullopt;
            const auto amount = [&](int column) {
                return q.value(column).isNull() ? QString() : amountText(q.value(column).toDouble());
            };
            PosDetFields f;
            f.anz = QString::number(q.value(0).toInt());
            f.kbez = textOf(q.value(1));
            f.bez = textOf(q.value(2));
            f.tarifNetto = amount(3);
            f.sbBrutto = amount(4);
            f.maxKaBrutto = amount(5);
            QString* lens[] = {&f.rsph, &f.rcyl, &f.raxe, &f.radd, &f.lsph, &f.lcyl, &f.laxe, &f.ladd};
            for (int i = 0; i < 8; ++i)
                *lens[i] = textOf(q.value(6 + i));
            f.sbFestwert = textOf(q.value(14)) == QLatin1String("F");
            f.keinSelbstbehalt = q.value(15).toInt() == 1;
            const QString kreg = textOf(q.value(16)).right(1).trimmed();
            f.kreg = kreg.isEmpty() ? QStringLiteral(" ") : kreg;
            return f;
        });
}

bool fncPosSave(AppContext& ctx, int scheinPosId, int kassId, const PosDetFields& f)
{
    return guarded(ctx.errlog(), QStringLiteral("frmPosDet/fncSave"), false, [&] {
        if (f.rsph.trimmed().isEmpty() && f.lsph.trimmed().isEmpty() && fncKZBriWerte(ctx, kassId) == 1)
            ctx.prompter().information(
                QStringLiteral("Warnung"),
                QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!"));
        // The axes take any text.
        for (const QString* value : {&f.rsph, &f.rcyl, &f.lsph, &f.lcyl, &f.radd, &f.ladd})
            if (!fncCB(ctx.prompter(), *value))
                return false;
        const QString kreg = f.kreg.isEmpty() ? QStringLiteral(" ") : f.kreg.left(1);
        const int changed = ctx.db().execute(
            QStringLiteral("UPDATE OPX_SCHEINPOS SET ANZ = ?, TARIFNETTO = ?, SBBRUTTO = ?, MAXKABRUTTO = ?, "
                           "RSPH = ?, RCYL = ?, RAXE = ?, RADD = ?, LSPH = ?, LCYL = ?, LAXE = ?, LADD = ?, "
                           "SBTYP = ?, KZNOSB = ?, KREG = ? WHERE SCHEINPOSID = ?"),
            {leadingNumber(f.anz), xCToD(f.tarifNetto), xCToD(f.sbBrutto), xCToD(f.maxKaBrutto), f.rsph, f.rcyl, f.raxe,
             f.radd, f.lsph, f.lcyl, f.laxe, f.ladd, f.sbFestwert ? QStringLiteral("F") : QStringLiteral("P"),
             f.keinSelbstbehalt ? 1 : 0, kreg, scheinPosId});
        return changed > 0;
    });
}

bool fncPosDelete(AppContext& ctx, int scheinPosId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncPosDel"), false, [&] {
        ctx.db().execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?"), {scheinPosId});
        return true;
    });
}

}  // namespace opx
