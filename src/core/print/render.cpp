/*
 * Draws the pages of a Document in twips: renderPage paints the header, footer, optional border
 * and every item of one page onto a painter whose transform maps twips to device pixels. pageImage
 * and print set up that transform, for a raster image at a chosen resolution or for a paged device
 * such as a printer. writePdf sends print through a QPdfWriter into a file that is committed
 * afterwards. Pens and fonts go through the limits of metrics.h, so they match the layout.
 */
#include "core/print/document.h"

#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/print/metrics.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace opx::print {

using namespace detail;

namespace {

int alignFlag(Align a)
{
    // Any value not handled by a case falls through to left alignment.
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

Qt::PenStyle qtPenStyle(PenStyle s)
{
    // Any value not handled by a case falls through to a solid line.
    switch (s) {
        case PenStyle::Dash:
            return Qt::DashLine;
        case PenStyle::Dot:
            return Qt::DotLine;
        case PenStyle::DashDot:
            return Qt::DashDotLine;
        case PenStyle::None:
            return Qt::NoPen;
        case PenStyle::Solid:
            break;
    }
    return Qt::SolidLine;
}

// Device pixels per twip of the painter.
qreal deviceScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    // The length of the transformed x unit vector, which stays right when the painter is rotated;
    // a painter scaled for 72 dpi gives 0.05.
    return std::hypot(t.m11(), t.m12());
}

// A pen of the width in twips; lines thinner than a device pixel are drawn one
// pixel wide so that they stay visible in a small preview.
QPen makePen(int width, PenStyle style, const QColor& color, qreal scale)
{
    if (style == PenStyle::None)
        return QPen(Qt::NoPen);
    QPen pen(color);
    pen.setStyle(qtPenStyle(style));
    // A 15-twip line at scale 0.05 is 0.75 device pixels, below 1, so it becomes a cosmetic
    // 1-pixel pen; width 0 always takes that path.
    const int w = std::clamp(width, 0, kMaxPenWidth);
    if (w * scale < 1.0) {
        pen.setCosmetic(true);
        pen.setWidthF(1);
    } else {
        pen.setWidthF(w);
    }
    return pen;
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const Font& font, Align align, int angle,
              const QColor& color)
{
    painter.setFont(makeQFont(font));
    painter.setPen(QPen(color));
    // TextDontClip lets text wider or taller than its rect still be drawn in full.
    const int flags = alignFlag(align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    if (angle == 0) {
        painter.drawText(QRectF(rect), flags, text);
        return;
    }
    painter.save();
    // Angles are in tenths of a degree and turn about the rect's top-left corner; QPainter::rotate
    // turns clockwise on a y-down device, so the negation turns a positive angle counterclockwise.
    painter.translate(rect.topLeft());
    painter.rotate(-angle / 10.0);
    painter.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
    painter.restore();
}

// Header and footer: "left|centre|right" with "%d" for the page number.
void drawHeaderLine(QPainter& painter, const QRect& rect, const QString& pattern, const Font& font, int pageNumber)
{
    if (pattern.isEmpty())
        return;
    // "%d" is replaced before splitting: "Praxis||Seite %d" on page 3 gives "Praxis" on the left,
    // no centre and "Seite 3" on the right; sections past the third are ignored.
    const QStringList sections =
        QString(pattern).replace(QStringLiteral("%d"), QString::number(pageNumber)).split(QLatin1Char('|'));
    const Align aligns[] = {Align::Left, Align::Center, Align::Right};
    for (int i = 0; i < 3 && i < sections.size(); ++i) {
        if (!sections[i].isEmpty())
            drawText(painter, rect, sections[i], font, aligns[i], 0, QColor(Qt::black));
    }
}

}  // namespace

// --- Rendering ---------------------------------------------------------------------

void Document::renderPage(QPainter& painter, int page) const
{
    // A page out of range draws nothing and leaves the painter untouched.
    if (page < 0 || page >= pageCount())
        return;
    // save and restore keep the hints, pens, brushes and fonts set here from leaking to the
    // caller.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const qreal scale = deviceScale(painter);
    const PageSetup& s = m_setup;
    const int l = left();
    const int r = right();
    const int t = top();
    const int b = bottom();

    // The one height from the header font serves both the header and the footer row.
    const int headerHeight = metricsFor(s.headerFont)->lineHeight;
    // The header ends kHeaderGap above the printable top; the row is held at 0 so a small top
    // margin does not push it off the paper.
    drawHeaderLine(painter, QRect(l, std::max(0, t - kHeaderGap - headerHeight), r - l, headerHeight), s.header,
                   s.headerFont, page + 1);
    drawHeaderLine(painter, QRect(l, b + kHeaderGap, r - l, headerHeight), s.footer, s.headerFont, page + 1);
    if (s.pageBorder) {
        // A 1-twip pen is below one device pixel under 1440 dpi and then draws as a cosmetic
        // 1-pixel line.
        painter.setPen(makePen(1, PenStyle::Solid, QColor(Qt::black), scale));
        painter.drawLine(QPointF(l, t), QPointF(r, t));
        painter.drawLine(QPointF(l, b), QPointF(r, b));
    }

    // Declared outside the loop, so it lives as long as the page returned by pageRef is being
    // read.
    Page scratch;
    for (const Item& item : pageRef(page, scratch).items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            drawText(painter, text->rect, text->text, text->font, text->align, text->angle, text->color);
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            const QPen pen = makePen(line->penWidth, line->penStyle, line->color, scale);
            // A line with no pen is skipped; a rectangle with no pen is still filled.
            if (pen.style() == Qt::NoPen)
                continue;
            painter.setPen(pen);
            painter.drawLine(QPointF(line->from), QPointF(line->to));
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            painter.setPen(makePen(rect->penWidth, rect->penStyle, rect->penColor, scale));
            painter.setBrush(rect->fillStyle == FillStyle::Solid ? QBrush(rect->fillColor) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(rect->rect));
            // Reset so that later items are not filled with this brush.
            painter.setBrush(Qt::NoBrush);
        } else if (const auto* pic = std::get_if<PictureItem>(&item)) {
            // The PNG is decoded on every render; data that does not decode draws nothing.
            const QImage image = QImage::fromData(pic->png, "PNG");
            if (!image.isNull())
                painter.drawImage(QRectF(pic->rect), image);
        }
    }
    painter.restore();
}

QImage Document::pageImage(int page, double dpi) const
{
    // A bad page or a resolution that is not a positive finite number gives a null image.
    if (page < 0 || page >= pageCount() || !std::isfinite(dpi) || dpi <= 0)
        return QImage();
    // Very large pages are drawn at a lower resolution rather than not at all.
    constexpr double kMaxSide = 20'000;
    const double w = std::max(1, m_setup.pageWidth());
    const double h = std::max(1, m_setup.pageHeight());
    // For A4 of 11906 × 16838 twips a 4800 dpi request is capped at 20000 × 1440 / 16838 ≈ 1710
    // dpi, giving an image 20000 pixels high.
    dpi = std::min({dpi, 4800.0, kMaxSide * 1440 / w, kMaxSide * 1440 / h});
    const double scale = dpi / 1440.0;
    QImage image(std::max(1, static_cast<int>(std::ceil(w * scale))),
                 std::max(1, static_cast<int>(std::ceil(h * scale))), QImage::Format_RGB32);
    // An image too large to allocate is null and is returned as it is.
    if (image.isNull())
        return image;
    // The resolution is stored as dots per metre (0.0254 metres per inch), so the image's metadata
    // matches the dpi used.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // The pixels of a new RGB32 image are not initialized, so the paper is filled white before
    // drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    renderPage(painter, page);
    return image;
}

void Document::print(QPagedPaintDevice& device, const QString& documentName) const
{
    // Twips / 20 gives points; FuzzyMatch lets a size close to a standard paper size take that
    // size.
    const QPageSize size(QSizeF(m_setup.paperWidth / 20.0, m_setup.paperHeight / 20.0), QPageSize::Point, QString(),
                         QPageSize::FuzzyMatch);
    QPageLayout layout(size,
                       m_setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
    // Zero margins in full-page mode put the painter's origin at the paper's corner, where the
    // page's twip coordinates start.
    layout.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(layout);

    QPainter painter;
    if (!painter.begin(&device))
        throw OpxError(err::PathFileAccess, QStringLiteral("Das Dokument '") + documentName +
                                                QStringLiteral("' kann nicht gedruckt werden."));
    // Logical dpi / 1440 maps twips to device units: 600 dpi gives about 0.417.
    painter.scale(device.logicalDpiX() / 1440.0, device.logicalDpiY() / 1440.0);
    for (int p = 0; p < pageCount(); ++p) {
        // newPage only between pages, as the device is already on the first one; a document
        // without pages begins and ends painting without drawing.
        if (p > 0)
            device.newPage();
        renderPage(painter, p);
    }
    painter.end();
}

void Document::writePdf(const QString& path) const
{
    PrivateSaveFile file(path);
    file.open();
    // completeBaseName drops only the last suffix: "a.b.pdf" gives "a.b", used as title and in the
    // error text.
    const QString title = QFileInfo(path).completeBaseName();
    {
        // The writer has its own scope so that it is destroyed before commit.
        QPdfWriter writer(&file.device());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("OPX"));
        print(writer, title);
    }
    file.commit();
}

}  // namespace opx::print
