/*
 * Implements the synchronisation's SyncHost over the main window and finds whether other top-level
 * windows are showing. Status text and claim-list reloads go to the callbacks handed to the
 * constructor. Patient and fund choices open the merge and fund selection dialogs over the window
 * and return the id each dialog yields.
 */
#include "ui/shell/mainsynchost.h"

#include "ui/masterdata/frmstkasslist.h"
#include "ui/patients/frmmerge.h"

#include <QApplication>
#include <QWidget>

namespace opx::ui {

bool otherWindowsOpen(const QWidget* mainWindow)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        // The main window, hidden windows and the window named "frmAbout" never count as other
        // windows.
        if (w == mainWindow || !w->isVisible() || w->objectName() == QLatin1String("frmAbout"))
            continue;
        const Qt::WindowType type = w->windowType();
        // Popup covers menus, so menus, tool tips and the desktop widget are passed over.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        return true;
    }
    return false;
}

MainSyncHost::MainSyncHost(AppContext& ctx, QWidget* window, std::function<void(const QString&)> showStatus,
                           std::function<void(int)> reload)
    : m_ctx(ctx), m_window(window), m_showStatus(std::move(showStatus)), m_reload(std::move(reload))
{
}

void MainSyncHost::status(const QString& text)
{
    m_showStatus(text);
}

// The ui:: qualifier is needed because this member's own name hides the free function inside the
// class.
bool MainSyncHost::otherWindowsOpen() const
{
    return ui::otherWindowsOpen(m_window);
}

void MainSyncHost::beep()
{
    QApplication::beep();
}

int MainSyncHost::choosePatient(const QString& info, const std::vector<PatientStore::ListRow>& candidates)
{
    return fncDlgMerge(m_ctx, {.info = info, .patients = candidates}, m_window).pid;
}

int MainSyncHost::chooseFund()
{
    return fncDlgStKassWahl(m_ctx, {}, m_window).kassId;
}

void MainSyncHost::bringToFront()
{
    // A minimized window is restored with showNormal. Raise and activate come after it, so that
    // the window ends up on top and holds the focus.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainSyncHost::reloadClaimList(int scheinId)
{
    m_reload(scheinId);
}

}  // namespace opx::ui
