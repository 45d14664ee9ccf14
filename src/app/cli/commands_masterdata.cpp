// Commands on the master data: tariff, funds, positions.
#include "cli.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/masterdata/tariff.h"
#include "core/masterdata/tariffdownload.h"
#include "core/store/fundstore.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <type_traits>

namespace opx::cli {

namespace {

// Opens the program's existing database; errors are reported as the program reports them.
bool openDb(Env& env, const QString& source)
{
    // Opening and loading the parameters share one try, so a failure in either is logged under the
    // command's source name and becomes false, and the caller returns kFailed. Parameters are
    // loaded right after opening so later calls find them in the context.
    try {
        openProgramDatabase(env.ctx, false);
        env.ctx.params().load(env.ctx.db());
        return true;
    } catch (const std::exception& e) {
        env.ctx.errlog().report(source, e);
        return false;
    }
}

// A value as one column of a tab-separated line.
QString cell(const QString& text)
{
    // The pattern is static so it is compiled once. Any run of tabs, CR or LF becomes one space,
    // so a value can never add a column or a row: "a\t\nb" gives "a b".
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

// An empty optional prints as an empty column, so every row keeps the same column count. Floating
// values get two decimals (12.5 gives "12.50"); integers print as they are.
template <typename T>
QString cell(const std::optional<T>& value)
{
    if (!value)
        return {};
    if constexpr (std::is_floating_point_v<T>)
        return QString::number(*value, 'f', 2);
    else
        return QString::number(*value);
}

// Problems go to standard output as "line<TAB>text" rows even when the import was not applied. The
// notice and counts go to standard error and only on success, so standard output holds nothing but
// problem rows.
int reportImport(Env& env, const TariffResult& r)
{
    for (const TariffProblem& p : r.problems)
        env.out << p.line << '\t' << cell(p.text) << '\n';
    env.out.flush();
    if (!r.applied)
        return kFailed;
    env.err << "Hinweis: Datenabgleich abgeschlossen!" << Qt::endl;
    env.err << tariffCountLines(r).join(QStringLiteral(", ")) << Qt::endl;
    return kOk;
}

int tariff(Env& env, const QStringList& args)
{
    const QString verb = args.value(0);
    // Only "import FILE" or a bare "download" is accepted; anything else is kUsage before the
    // database is opened.
    if (!((verb == QStringLiteral("import") && args.size() == 2) ||
          (verb == QStringLiteral("download") && args.size() == 1)))
        return kUsage;
    const QString source = QStringLiteral("opx-cli/tariff");
    if (!openDb(env, source))
        return kFailed;
    if (verb == QStringLiteral("import"))
        return reportImport(env, fncKassAkt(env.ctx, QStringLiteral("OPX"), args.at(1)));

    QNetworkAccessManager network;
    const TariffInternet r = fncKassInternet(env.ctx, network);
    // When the download yields no import, the download's own title and text are shown, with
    // "Fehler" as the title if it gave none.
    if (!r.import) {
        const QString title = r.download.title.isEmpty() ? QStringLiteral("Fehler") : r.download.title;
        env.err << title << ": " << r.download.text << Qt::endl;
        return kFailed;
    }
    return reportImport(env, *r.import);
}

int funds(Env& env, const QStringList& args)
{
    if (!args.isEmpty())
        return kUsage;
    const QString source = QStringLiteral("opx-cli/funds");
    if (!openDb(env, source))
        return kFailed;
    // guarded logs any exception under source and returns kFailed instead, so rows printed before
    // the exception stay on standard output.
    return guarded(env.ctx.errlog(), source, kFailed, [&] {
        for (const FundStore::ListRow& row : FundStore(env.ctx.db()).list()) {
            const Fund& f = row.fund;
            env.out << f.kassId << '\t' << cell(f.kbez) << '\t' << cell(f.bez) << '\t' << cell(f.svKassNr) << '\t'
                    << cell(f.kzUpdate) << '\t' << row.positions << '\n';
        }
        return kOk;
    });
}

int positions(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    bool ok = false;
    const int kassId = args.first().toInt(&ok);
    // A kass id that is not a whole number, such as "12x", is a usage error, not a failed lookup.
    if (!ok)
        return kUsage;
    const QString source = QStringLiteral("opx-cli/positions");
    if (!openDb(env, source))
        return kFailed;
    return guarded(env.ctx.errlog(), source, kFailed, [&] {
        for (const FundPosition& p : FundStore(env.ctx.db()).positions(kassId))
            env.out << p.kassLeistId << '\t' << cell(p.posNr) << '\t' << cell(p.kbez) << '\t' << cell(p.tarifNetto)
                    << '\t' << cell(p.sbBrutto) << '\t' << cell(p.maxKaBrutto) << '\t' << cell(p.vart) << '\t'
                    << cell(p.extId) << '\n';
        return kOk;
    });
}

}  // namespace

const std::vector<Command>& masterDataCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("tariff"), QStringLiteral("import DATEI | download"),
         QStringLiteral("spielt eine Tarifdatei ein bzw. lädt sie von der Adresse in Parameter 261\n"
                        "nach \"tarif.tmp\" und spielt sie ein; Probleme als Zeile<TAB>Text"),
         tariff},
        {QStringLiteral("funds"), QString(),
         QStringLiteral("listet die Kassen: KASSID, KBEZ, BEZ, SVKASSNR, KZUPDATE, Anzahl Positionen"), funds},
        {QStringLiteral("positions"), QStringLiteral("KASSID"),
         QStringLiteral("listet die Positionen einer Kasse: KASSLEISTID, POSNR, KBEZ, TARIFNETTO,\n"
                        "SBBRUTTO, MAXKABRUTTO, VART, EXTID"),
         positions},
    };
    return all;
}

}  // namespace opx::cli
