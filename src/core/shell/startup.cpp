/*
 * Runs the program's start: InstanceGuard holds a lock file in the program folder against a second
 * run, and Startup drives the steps in order through a StartupView. checkDoubleStart must come
 * before load, since its refusal sets m_quit, which load answers with Quit. load sets the caption,
 * checks the currency format, then openAndUpgrade opens the database, loads the parameters and
 * brings the schema up to kSchemaVersionWanted. After that come folders, billing files, the claim
 * list, the sync socket and either the start sync or the tariff import. A thrown error is reported
 * under frmMain/Form_Load and gives Failed.
 */
#include "core/shell/startup.h"

#include "core/billing/billingrun.h"
#include "core/claims/claimlist.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/data/backup.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/masterdata/tariff.h"

#include <QDir>
#include <QSysInfo>

namespace opx {

InstanceGuard::InstanceGuard(const QString& programFolder)
    : m_lock(std::make_unique<QLockFile>(QDir(programFolder).filePath(QStringLiteral("opx.lock"))))
{
    // A lock left by a crashed run is detected through its process id, never by age.
    m_lock->setStaleLockTime(0);
}

bool InstanceGuard::tryAcquire()
{
    // A timeout of 0 makes tryLock return at once; once the lock is held, later calls return true
    // without trying again.
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

// Takes the first three characters and drops the dots: "6.1.7601" gives "61", 61; "10.0.19041"
// gives "10", 10. A text that is then no whole number gives 0.
int osNumberFrom(const QString& versionText)
{
    QString head = versionText.left(3);
    head.remove(QLatin1Char('.'));
    bool ok = false;
    const int n = head.toInt(&ok);
    return ok ? n : 0;
}

bool fncCurrencyCheck(Prompter& prompter, const QLocale& locale)
{
    // The locale formats 1.0 as money; a format such as "1,00 €" passes, any format without the
    // euro sign gives the warning and false.
    if (locale.toCurrencyString(1.0).contains(QStringLiteral("€")))
        return true;
    prompter.warning(QStringLiteral("Kontrolle Ländereinstellungen"),
                     QStringLiteral("Das Währungsformat dieses Computers sollte unter \n\n"
                                    "Start/Einstellungen/Systemsteuerung/Ländereinstellungen\n\n"
                                    "auf Euro (€) umgestellt werden!"));
    return false;
}

Startup::Startup(AppContext& ctx, StartupView& view) : m_ctx(ctx), m_view(view), m_guard(ctx.home()) {}

bool Startup::checkDoubleStart()
{
    if (m_guard.tryAcquire())
        return true;
    // Setting m_quit here makes a later load return Quit before anything is opened.
    m_ctx.prompter().warning(QStringLiteral("Doppelstartprüfung"), QStringLiteral("OPX ist bereits gestartet!"));
    m_quit = true;
    return false;
}

QString captionOf(const AppContext& ctx)
{
    // Without a tariff file applied yet (parameter 263 empty or 0) a dash.
    const QString version = ctx.params().get(263);
    bool number = false;
    // The text is trimmed only for the test: "0" or blanks give the dash, anything else is shown
    // as it is stored.
    const int stored = version.trimmed().toInt(&number);
    const bool none = version.trimmed().isEmpty() || (number && stored == 0);
    return ctx.title() + QStringLiteral(", Tarifversion: ") + (none ? QStringLiteral("\u2013") : version);
}

bool needsBankDataWarning(const AppContext& ctx)
{
    // True when either parameter 276 or 277 is blank after trimming.
    return ctx.params().get(276).trimmed().isEmpty() || ctx.params().get(277).trimmed().isEmpty();
}

// Step 17: a newer "tarif.txt" in the program folder is applied with the
// progress window; the caption then shows the new tariff version.
void Startup::importTariffFile()
{
    const QString info = QString::fromLatin1(kPanelInfo);
    const QString caption = QStringLiteral("Import Tarifdatei");
    // The destructor closes the progress window only if progress was reported at least once, and
    // runs also when checkTariffAtStart throws.
    struct Done {
        StartupView& view;
        bool shown = false;
        ~Done()
        {
            if (shown)
                view.progressDone();
        }
    } done{m_view};
    const std::optional<TariffResult> result = checkTariffAtStart(
        m_ctx, [&](const QString& text) { m_view.setStatus(info, text); },
        [&](qint64 line, qint64 lines) {
            done.shown = true;
            m_view.progress(caption, line, lines);
        });
    // The caption is rebuilt only when a result came back.
    if (result)
        m_view.setCaption(captionOf(m_ctx));
}

StartupOutcome Startup::load()
{
    if (m_quit)
        return StartupOutcome::Quit;
    const QString info = QString::fromLatin1(kPanelInfo);
    try {
        m_view.setCaption(m_ctx.title());
        m_osNumber = osNumberFrom(QSysInfo::kernelVersion());
        // The browser and data-access component checks test Windows components
        // and have nothing to test on this platform.
        if (!fncCurrencyCheck(m_ctx.prompter(), QLocale()))
            return StartupOutcome::Quit;
        // A successful upgrade of an existing database sets m_restart and gives Restart; a
        // declined backup or a failed upgrade gives Failed.
        if (!openAndUpgrade())
            return m_restart ? StartupOutcome::Restart : StartupOutcome::Failed;
        createFolders();
        settleBillingFiles(m_ctx, QStringLiteral("frmMain/Form_Load"));
        m_view.fillClaimFilters(fundFilterRows(m_ctx), monthFilterRows(m_ctx.clock().today()));
        m_view.setStatus(info, QStringLiteral("Lade Scheinliste ..."));
        m_view.loadClaimList();
        if (m_ctx.params().syncMode() > 0) {
            m_view.setStatus(info, QStringLiteral("Socket-Schnittstelle initialisieren ..."));
            m_view.openSyncSocket();
        }
        // With a sync mode of 1 or more the socket was opened just above; the "/S" command line
        // then runs the start sync in place of the tariff import.
        if (m_ctx.params().syncMode() >= 1 && m_ctx.commandLine() == QLatin1String("/S"))
            m_view.runStartSync();
        else
            importTariffFile();
        m_view.setStatus(info, QStringLiteral("Bereit. OS=") + QString::number(m_osNumber));
        if (needsBankDataWarning(m_ctx))
            m_ctx.prompter().warning(QStringLiteral("Achtung"), QString::fromUtf8(kBankDataWarning));
        return StartupOutcome::Ready;
    } catch (const std::exception& e) {
        m_ctx.errlog().report(QStringLiteral("frmMain/Form_Load"), e);
    }
    return StartupOutcome::Failed;
}

bool Startup::openAndUpgrade()
{
    const QString info = QString::fromLatin1(kPanelInfo);
    m_view.setStatus(info, QStringLiteral("Datenbankverbindung herstellen ..."));
    // The flag tells whether the database was made just now; it decides below whether a backup is
    // offered and whether a restart is asked for.
    const bool created = openProgramDatabase(m_ctx, true);
    m_view.setStatus(QString::fromLatin1(kPanelDbInfo), m_ctx.db().target().display());

    m_view.setStatus(info, QStringLiteral("Lade Parameter ..."));
    m_ctx.params().load(m_ctx.db());
    m_view.setCaption(captionOf(m_ctx));

    // The setting is written only when it differs from the program folder.
    if (m_ctx.setting(setting::AppPath) != m_ctx.home())
        m_ctx.setSetting(setting::AppPath, m_ctx.home());

    m_view.setStatus(info, QStringLiteral("Datenbankversion prüfen ..."));
    const int found = m_ctx.params().getInt(101);
    // Parameter 101 holds the schema version; a database at or above the wanted version needs no
    // upgrade.
    if (found >= kSchemaVersionWanted)
        return true;
    // A database made just now holds nothing worth a backup.
    if (!created &&
        !offerBackup(m_ctx, QStringLiteral("dem Update der Datenbank"), QStringLiteral("frmMain/Form_Load"))) {
        shutdown();
        return false;
    }
    const bool upgraded = fncDBM(m_ctx, m_ctx.db(), found, kSchemaVersionWanted,
                                 [&](const QString& text) { m_view.setStatus(info, text); });
    // The parameters and caption are reloaded whether or not fncDBM finished, so they show the
    // database as it now stands.
    m_ctx.params().load(m_ctx.db());
    m_view.setCaption(captionOf(m_ctx));
    if (!upgraded) {
        // Reported; the database stays at its last complete step and is not
        // used at an older schema. The next start goes on from there.
        shutdown();
        return false;
    }
    if (created) {
        // A new database goes on without a restart after its folders are cleared and the
        // parameters are read once more.
        clearNewDatabaseFolders(m_ctx.db());
        m_ctx.params().load(m_ctx.db());
        return true;  // a database made just now goes on to the ready state
    }
    // An existing database that was upgraded is closed and the user is asked to start again;
    // m_restart turns the false into Restart.
    m_ctx.prompter().information(QStringLiteral("Datenbank update"),
                                 QStringLiteral("Die Datenbank wurde erfolgreich auf Version '%1' aktualisiert. "
                                                "Bitte starten Sie neu.")
                                     .arg(kSchemaVersionWanted));
    shutdown();
    m_restart = true;
    return false;
}

void Startup::shutdown()
{
    m_ctx.closeDb();
    m_view.closeSyncSocket();
}

void Startup::createFolders()
{
    // Printouts and billing files hold health data: their folders are made
    // for the owner alone, and folders others can read are pointed out once.
    QStringList open;
    for (const QString& folder : {m_ctx.printFolder(), m_ctx.billingFolder()}) {
        // Each folder is guarded on its own, so a failure is reported under ModOPX/fncCreateFolder
        // and the next folder is still made.
        guarded(m_ctx.errlog(), QStringLiteral("ModOPX/fncCreateFolder"), false, [&] {
            ensurePrivateFolder(folder);
            return true;
        });
    }
    // The program folder is tested too, though it is not made here.
    for (const QString& folder : {m_ctx.home(), m_ctx.printFolder(), m_ctx.billingFolder()})
        if (readableByOthers(folder))
            open << QDir::toNativeSeparators(folder);
    if (!open.isEmpty())
        m_ctx.prompter().warning(QStringLiteral("Achtung"),
                                 QStringLiteral("Diese Ordner mit Patientendaten sind auch für andere Benutzer "
                                                "lesbar:\n") +
                                     open.join(QLatin1Char('\n')) +
                                     QStringLiteral("\n\nBitte schränken Sie den Zugriff auf Ihren Benutzer ein "
                                                    "(z. B. chmod 700)."));
    // The parent comes before its subfolder, so fncCreateFolder is called for the parent first
    // whenever fncCheckFolder2 returns false for it.
    for (const QString& folder : {QStringLiteral("c:\\vindorel"), QStringLiteral("c:\\vindorel\\opx")})
        if (!fncCheckFolder2(m_ctx, folder, true))
            fncCreateFolder(m_ctx, folder);
}

}  // namespace opx
