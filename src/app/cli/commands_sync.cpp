// The practice-system synchronisation without windows: sync.
#include "cli.h"

#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "core/store/fundstore.h"

#include <algorithm>
#include <optional>

namespace opx::cli {

namespace {

// The dialogs answered in advance by the options; what the program shows in
// its status bar goes to standard error.
class CliSyncHost final : public SyncHost {
public:
    // merge and fund are the option values; 0 stands for "no choice given".
    CliSyncHost(Env& env, int merge, int fund) : m_env(env), m_merge(merge), m_fund(fund) {}

    void status(const QString& text) override
    {
        // Blank status texts are dropped, so standard error gets no empty INFO lines.
        const QString line = text.trimmed();
        if (!line.isEmpty())
            m_env.err << "INFO: " << line << Qt::endl;
    }
    int choosePatient(const QString& info, const std::vector<PatientStore::ListRow>& candidates) override
    {
        // The question is always logged, so a run answered with 0 still shows what was asked.
        // m_merge is returned only if it is among the candidates: --merge 17 with candidates 12
        // and 17 gives 17, with 12 alone it gives 0 and a note.
        m_env.err << "Auswahl: " << info << Qt::endl;
        if (m_merge == 0)
            return 0;
        const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                        [&](const PatientStore::ListRow& row) { return row.pid == m_merge; });
        if (!listed) {
            m_env.err << "Hinweis: Der Patient " << m_merge << " ist nicht unter den angebotenen Patienten; "
                      << "es wird keiner gewählt." << Qt::endl;
            return 0;
        }
        return m_merge;
    }
    int chooseFund() override
    {
        if (m_fund == 0)
            return 0;
        // The fund id is looked up when the question is asked; an id unknown to the database falls
        // back to 0 with a note.
        if (!FundStore(m_env.ctx.db()).find(m_fund)) {
            m_env.err << "Hinweis: Die Kasse " << m_fund << " ist nicht vorhanden; es wird keine gewählt." << Qt::endl;
            return 0;
        }
        return m_fund;
    }

private:
    Env& m_env;
    int m_merge;
    int m_fund;
};

// A whole number above 0 for an option, else nothing.
std::optional<int> idOption(const QString& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // 0 and every positive number are accepted, and 0 means the same as leaving the option out. A
    // negative or non-numeric value gives nullopt, which sync turns into kUsage.
    return ok && n >= 0 ? std::optional<int>(n) : std::nullopt;
}

int sync(Env& env, const QStringList& args)
{
    QString file, format;
    int merge = 0, fund = 0;
    // Every option takes a value, so the arguments are used in pairs. A name with no value after
    // it, such as "--file" at the end, is a usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& name = args.at(i);
        if (i + 1 >= args.size())
            return kUsage;
        const QString value = args.at(++i);
        if (name == QLatin1String("--file")) {
            file = value;
        } else if (name == QLatin1String("--format")) {
            // The value is upper-cased so "txt" matches; only the two sync types are accepted.
            format = value.toUpper();
            if (format != QLatin1String(kSyncTypeText) && format != QLatin1String(kSyncTypeXml))
                return kUsage;
        } else if (name == QLatin1String("--merge") || name == QLatin1String("--fund")) {
            const std::optional<int> id = idOption(value);
            if (!id)
                return kUsage;
            (name == QLatin1String("--merge") ? merge : fund) = *id;
        } else {
            return kUsage;
        }
    }
    const QString source = QStringLiteral("opx-cli/sync");
    try {
        openProgramDatabase(env.ctx, false);
        env.ctx.params().load(env.ctx.db());
    } catch (const std::exception& e) {
        env.ctx.errlog().report(source, e);
        return kFailed;
    }
    // Without --format, the parameter's sync type decides, and any value other than the text type
    // falls to XML.
    if (format.isEmpty())
        format = env.ctx.params().syncType() == QLatin1String(kSyncTypeText) ? QString::fromLatin1(kSyncTypeText)
                                                                             : QString::fromLatin1(kSyncTypeXml);
    // The default file name depends on the final format, so it must be worked out after the format
    // is settled.
    if (file.isEmpty())
        file = syncFileName(env.ctx, format);
    CliSyncHost host(env, merge, fund);
    const SyncOutcome outcome =
        format == QLatin1String(kSyncTypeText) ? fncSyncTXT(env.ctx, host, file) : fncSyncXML(env.ctx, host, file);
    // A refusal the program passes over in silence is still told here.
    if (!outcome.refusal.isEmpty() && !outcome.refusalShown)
        env.err << "Hinweis: " << outcome.refusal << Qt::endl;
    // PID and SCHEINID are printed even when the sync did not complete; only the exit code tells
    // the two apart.
    env.out << outcome.pid << '\t' << outcome.scheinId << '\n';
    env.out.flush();
    return outcome.completed ? kOk : kFailed;
}

}  // namespace

const std::vector<Command>& syncCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("sync"), QStringLiteral("[--file DATEI] [--format TXT|XML] [--merge PID] [--fund KASSID]"),
         QStringLiteral("übernimmt die Synchronisationsdatei des Praxisprogramms und gibt PID und SCHEINID aus;\n"
                        "--merge: Patient im Zusammenführungsdialog (sonst Neuanlage),\n"
                        "--fund: Kasse in der Kassenauswahl (sonst keine), Rückfragen: --yes/--no"),
         sync},
    };
    return all;
}

}  // namespace opx::cli
