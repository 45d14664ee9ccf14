#pragma once

#include <QObject>
#include <QRect>

class QSettings;
class QWidget;

namespace opx::ui {

// Every window remembers its size and position, its splitters and the columns
// of its lists (widths, order, hidden ones) in the per-user settings store,
// under "Fenster/<objectName>" (setting::window). Installed once on the
// application, it restores them when a window with an objectName is shown for
// the first time and saves them whenever the window is hidden or closed. Only
// splitters and lists with an objectName of their own take part; a window
// without one is left as it opens.
//
// A list's columns are restored only onto as many columns as they were saved
// for; a list whose model comes later, or is cleared and filled again, gets
// them when that count is reached, and keeps the widths it had before.
class WindowMemory final : public QObject {
    Q_OBJECT

public:
    explicit WindowMemory(QSettings& settings, QObject* parent = nullptr);

    // Watches every window of the application from now on.
    void watchApplication();

    void restore(QWidget* window);
    void save(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString group(const QWidget* window) const;

    QSettings& m_settings;
};

// The rectangle moved, and made smaller where it does not fit, so that it lies
// within the available area of a screen.
QRect keptWithin(const QRect& rect, const QRect& available);

// Moves the window onto the screen nearest to it when it lies outside every
// screen's available area, in part or whole.
void keepOnScreen(QWidget* window);

}  // namespace opx::ui
