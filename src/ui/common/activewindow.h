#pragma once

#include <QApplication>
#include <QWidget>

namespace opx::ui {

// The window a box or dialog is shown over: the modal window running, else the
// active one (none while the program has no window).
inline QWidget* activeParent()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

}  // namespace opx::ui
