/*
 * Replaces a fixed-pitch application font with a proportional one. ensureProportionalFont reads
 * the installed families from QFontDatabase into FontFamily records, and proportionalFamily picks
 * one of them. The chosen family is set at the current font's size.
 */
#include "ui/common/appfont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace opx::ui {

QString proportionalFamily(const std::vector<FontFamily>& installed)
{
    static const char* const preferred[] = {
        "DejaVu Sans", "Liberation Sans", "Noto Sans", "Cantarell", "Ubuntu", "Arial",
    };
    // The order of the preferred list decides the result, not the order of the installed families.
    for (const char* name : preferred) {
        const auto found = std::find_if(installed.begin(), installed.end(), [name](const FontFamily& f) {
            return !f.fixedPitch && f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
        if (found != installed.end())
            return found->name;
    }
    static const char* const generic[] = {"Sans Serif", "Sans", "Serif", "Monospace", "Mono", "System-ui"};
    for (const FontFamily& f : installed) {
        // Only this fallback checks for Latin letters; the preferred names are not checked.
        if (f.fixedPitch || !f.latin)
            continue;
        const bool isGeneric = std::any_of(std::begin(generic), std::end(generic), [&f](const char* name) {
            return f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
        if (!isGeneric)
            return f.name;
    }
    return {};
}

QString ensureProportionalFont()
{
    const QFont current = QApplication::font();
    // A font that is already proportional is left as it is, and the empty result says so.
    if (!QFontInfo(current).fixedPitch())
        return {};
    std::vector<FontFamily> installed;
    for (const QString& family : QFontDatabase::families()) {
        installed.push_back({.name = family,
                             .fixedPitch = QFontDatabase::isFixedPitch(family),
                             .latin = QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin)});
    }
    const QString family = proportionalFamily(installed);
    if (family.isEmpty())
        return {};
    QFont font(family);
    // pointSizeF is not positive when the size was set in pixels, so the pixel size is carried
    // over instead.
    if (current.pointSizeF() > 0)
        font.setPointSizeF(current.pointSizeF());
    else
        font.setPixelSize(current.pixelSize());
    QApplication::setFont(font);
    return family;
}

}  // namespace opx::ui
