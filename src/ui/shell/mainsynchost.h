#pragma once

#include "core/practice_sync/sync.h"

#include <functional>

class QWidget;

namespace opx {
class AppContext;
}

namespace opx::ui {

// True while a top-level window other than the main window and the About
// window is shown (a dialog, a box, the preview); menus and tool tips do not
// count.
bool otherWindowsOpen(const QWidget* mainWindow);

// The main window as the synchronisation sees it: its status bar, the merge
// dialog and the fund selection dialog over it, and its claim list.
class MainSyncHost final : public SyncHost {
public:
    MainSyncHost(AppContext& ctx, QWidget* window, std::function<void(const QString&)> showStatus,
                 std::function<void(int)> reload);

    void status(const QString& text) override;
    bool otherWindowsOpen() const override;
    void beep() override;
    int choosePatient(const QString& info, const std::vector<PatientStore::ListRow>& candidates) override;
    int chooseFund() override;
    void bringToFront() override;
    void reloadClaimList(int scheinId) override;

private:
    AppContext& m_ctx;
    QWidget* m_window;
    std::function<void(const QString&)> m_showStatus;
    std::function<void(int)> m_reload;
};

}  // namespace opx::ui
