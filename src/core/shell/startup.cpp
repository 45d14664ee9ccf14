#include "startup.h"

#include "common/context.h"
#include "common/error.h"
#include "common/files.h"
#include "common/prompter.h"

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
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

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
    m_ctx.prompter().warning(QStringLiteral("Doppelstartprüfung"), QStringLiteral("OPX ist bereits gestartet!"));
    m_quit = true;
    return false;
}

StartupOutcome Startup::load()
{
    if (m_quit)
        return StartupOutcome::Quit;
    try {
        m_view.setCaption(m_ctx.title());
        m_osNumber = osNumberFrom(QSysInfo::kernelVersion());
        // The browser and data-access component checks test Windows components
        // and have nothing to test on this platform.
        if (!fncCurrencyCheck(m_ctx.prompter(), QLocale()))
            return StartupOutcome::Quit;
        createFolders();
        m_view.setStatus(QString::fromLatin1(kPanelInfo), QStringLiteral("Bereit. OS=") + QString::number(m_osNumber));
        return StartupOutcome::Ready;
    } catch (const std::exception& e) {
        m_ctx.errlog().report(QStringLiteral("frmMain/Form_Load"), e);
    }
    return StartupOutcome::Failed;
}

void Startup::createFolders()
{
    fncCreateFolder(m_ctx, m_ctx.printFolder());
    fncCreateFolder(m_ctx, m_ctx.billingFolder());
    for (const QString& folder : {QStringLiteral("c:\\vindorel"), QStringLiteral("c:\\vindorel\\opx")})
        if (!fncCheckFolder2(m_ctx, folder, true))
            fncCreateFolder(m_ctx, folder);
}

}  // namespace opx
