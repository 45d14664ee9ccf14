#pragma once

#include "shell/startup.h"

#include <QMainWindow>

#include <map>

class QLabel;

namespace opx {
class AppContext;
}

namespace opx::ui {

// The main window: start-up, the status bar and shutdown.
class frmMain final : public QMainWindow, private StartupView {
    Q_OBJECT

public:
    // Creating the window runs the double-start check.
    explicit frmMain(AppContext& ctx, QWidget* parent = nullptr);
    ~frmMain() override;

    bool quitRequested() const { return m_startup.quitRequested(); }
    // Shows the window and runs the load steps.
    StartupOutcome load();
    // Closes what the run holds and the window.
    void fncExit();

    QString panelText(const QString& key) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatus(const QString& panel, const QString& text) override;
    void setCaption(const QString& caption) override;
    void buildMenu();
    void buildStatusBar();

    AppContext& m_ctx;
    Startup m_startup;
    std::map<QString, QLabel*> m_panels;
};

}  // namespace opx::ui
