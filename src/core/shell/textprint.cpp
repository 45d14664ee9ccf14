/*
 * Builds the printable document of the text window: the page setup and the body font are set
 * first, then start, one paragraph holding the whole text, and end, so the layout is fixed before
 * any content is laid out.
 */
#include "core/shell/textprint.h"

namespace opx {

namespace {
// 15 mm.
constexpr int kMargin = 849;
const QString kFont = QStringLiteral("Verdana");
constexpr double kFontSize = 8;
constexpr int kZoom = 120;
}  // namespace

print::Document textDocument(const QString& caption, const QString& text, const QDate& today)
{
    print::Document doc;
    print::PageSetup& setup = doc.setup();
    setup.orientation = print::Orientation::Portrait;
    setup.marginLeft = setup.marginTop = setup.marginRight = setup.marginBottom = kMargin;
    setup.pageBorder = true;
    setup.headerFont = print::Font{kFont, kFontSize};
    // Caption and today's date in dd.MM.yyyy, joined by a double bar.
    setup.header = caption + QStringLiteral("||") + today.toString(QStringLiteral("dd.MM.yyyy"));
    setup.zoom = kZoom;
    doc.font() = print::Font{kFont, kFontSize};
    doc.start();
    doc.paragraph(text);
    doc.end();
    return doc;
}

}  // namespace opx
