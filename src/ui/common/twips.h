#pragma once

#include <QWidget>

namespace opx::ui {

// Window measures of the forms are given in twips (1/1440 inch).
inline int twipsToPx(const QWidget* w, int twips)
{
    const int dpi = w ? w->logicalDpiX() : 96;
    return (twips * dpi + 720) / 1440;
}

}  // namespace opx::ui
