/*
 * Tests that proportionalFamily picks the font family for the interface from a list of installed
 * families. Preferred families win over the order they are listed in, fixed-pitch entries never
 * count even under a preferred name, and an empty string comes back when nothing fits.
 */
#include "ui/common/appfont.h"

#include <gtest/gtest.h>

using opx::ui::FontFamily;
using opx::ui::proportionalFamily;

namespace {

TEST(AppFont, ChoosesAProportionalFamily)
{
    const FontFamily mono{"Liberation Mono", true};
    const FontFamily sans{"Liberation Sans", false};
    const FontFamily dejavu{"DejaVu Sans", false};
    const FontFamily dejavuMono{"DejaVu Sans Mono", true};
    const FontFamily generic{"Sans Serif", false};  // fontconfig's name, may be the fixed-pitch font
    // This family is proportional, yet the fourth case passes over it for a later one, so the
    // third false makes a family ineligible.
    const FontFamily symbols{"Symbola", false, false};
    const FontFamily serif{"Liberation Serif", false};
    const struct {
        const char* what;
        std::vector<FontFamily> installed;
        QString chosen;
    } cases[] = {
        {"the Liberation fonts alone", {mono, generic, sans, serif}, "Liberation Sans"},
        {"DejaVu before Liberation", {mono, sans, dejavuMono, dejavu}, "DejaVu Sans"},
        {"a preferred name in fixed pitch does not count", {{"DejaVu Sans", true}, serif}, "Liberation Serif"},
        {"no usual family: the first proportional one with Latin letters",
         {mono, generic, symbols, serif},
         "Liberation Serif"},
        {"only fixed pitch and generic names", {mono, dejavuMono, generic, {"Monospace", true}}, ""},
        {"nothing installed", {}, ""},
    };
    // The case text is streamed into each failure message to tell the table rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(proportionalFamily(c.installed), c.chosen) << c.what;
}

}  // namespace
