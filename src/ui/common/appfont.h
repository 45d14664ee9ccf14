#pragma once

#include <QString>

#include <vector>

namespace opx::ui {

struct FontFamily {
    QString name;
    bool fixedPitch = false;
    bool latin = true;  // has the Latin letters
};

// The family to show the windows in instead of a default font of fixed pitch:
// the first of the usual proportional desktop families installed, else the
// first installed proportional family with Latin letters that is not one of
// fontconfig's generic names (those may stand for the fixed-pitch font
// themselves). Empty when there is none.
QString proportionalFamily(const std::vector<FontFamily>& installed);

// With the Liberation fonts alone, fontconfig gives Liberation Mono for
// "sans-serif" and every window would be shown in fixed pitch. When the
// application's font is of fixed pitch, this sets a proportional family in its
// size. Called after the application object is made; returns the family set,
// empty when the font stays.
QString ensureProportionalFont();

}  // namespace opx::ui
