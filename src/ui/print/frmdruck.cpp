/*
 * The print preview dialog: a scroll area holds a PageView that lays the pages out in one or two
 * columns, renders each page's image the first time it is painted and keeps it in a cache weighed
 * in kilobytes. frmDruck owns the document, the zoom (a percentage or a negative fitting mode),
 * the last find and the current page. applyZoom turns the zoom into a resolution and a column
 * count, hands them to the view, then scrolls back to the last find or else the current page. Key
 * presses from the children present at construction reach handleKey before the fields see them.
 * fncDlgDruck runs the dialog, optionally showing it while a fill callback builds the document,
 * and returns what the user did.
 */
#include "ui/print/frmdruck.h"

#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/print/viewer.h"
#include "ui/common/controls.h"

#include <QCache>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace opx::ui {

namespace {

// Zoom choices that fit the pages into the view instead of a percentage.
constexpr int kWholePage = -1;
constexpr int kPageWidth = -2;
constexpr int kDoublePage = -3;
constexpr int kMultiPage = -4;

// The percentages offered after the fitting modes, each of kScreenDpi: 150 gives 144 dpi.
constexpr int kPercentages[] = {50, 75, 100, 150, 200};
constexpr double kScreenDpi = 96;
// The lowest resolution handed to the view, so a viewport smaller than its gaps, which makes a fit
// of zero or below, still gives a positive resolution.
constexpr double kMinDpi = 4;
// Pixels are twips * dpi / 1440: an 11906-twip page width at 96 dpi is ceil(793.7) = 794 pixels.
constexpr double kTwipsPerInch = 1440;

// The space around and between the pages, in pixels.
constexpr int kGap = 10;
// The rendered pages kept, in kilobytes.
constexpr int kCacheKb = 256 * 1024;

// The frame around a find and the room shown below it, in twips.
constexpr int kFindPen = 30;
constexpr int kFindRoomBelow = 500;

// An OpxError carries a text for the user and is shown as a warning under the window's title; any
// other exception goes to the error log under source.
void warnOf(AppContext& ctx, const std::exception& e, const QString& source)
{
    if (const auto* opx = dynamic_cast<const OpxError*>(&e))
        ctx.prompter().warning(ctx.title(), opx->text());
    else
        ctx.errlog().report(source, e);
}

}  // namespace

// The pages of the document laid out in rows of one or two, each rendered when
// it is first painted and kept while the cache has room.
class PageView final : public QWidget {
public:
    // Opaque painting is declared because paintEvent fills the whole exposed rectangle itself. The
    // cache's cost is counted in kilobytes, as image() weighs each page.
    explicit PageView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("vsPages"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_cache.setMaxCost(kCacheKb);
    }

    // The cached images and the mark belong to the old document and are dropped; relayout sizes
    // the widget to the new page count.
    void setDocument(const print::Document* doc)
    {
        m_doc = doc;
        m_mark.reset();
        m_cache.clear();
        relayout();
    }

    // More pages, or more on the last one: every page is drawn again when it shows.
    void documentGrown()
    {
        m_cache.clear();
        relayout();
        update();
    }

    // The cache is keyed by page alone, so it must be emptied whenever the resolution changes, or
    // images of the old size would be drawn. The early return keeps the cache when applyZoom
    // repeats the same values.
    void setZoom(double dpi, int columns)
    {
        if (dpi == m_dpi && columns == m_columns)
            return;
        m_dpi = dpi;
        m_columns = columns;
        m_cache.clear();
        relayout();
    }

    void setMark(const std::optional<print::Find>& find)
    {
        m_mark = find;
        update();
    }

    int pageCount() const { return m_doc ? m_doc->pageCount() : 0; }

    QSize pageSize() const
    {
        if (!m_doc)
            return {1, 1};
        // As Document::pageImage sizes the page's image.
        const auto px = [this](int twips) {
            return std::max(1, static_cast<int>(std::ceil(twips * m_dpi / kTwipsPerInch)));
        };
        return {px(m_doc->setup().pageWidth()), px(m_doc->setup().pageHeight())};
    }

    // Page n sits in row n / columns and column n % columns. With two columns, page 3 is row 1,
    // column 1, at (10 + w + 10, 10 + h + 10). m_columns is 1 or 2 here, never 0.
    QRect pageRect(int page) const
    {
        const QSize size = pageSize();
        const int row = page / m_columns;
        const int column = page % m_columns;
        return {kGap + column * (size.width() + kGap), kGap + row * (size.height() + kGap), size.width(),
                size.height()};
    }

    // An area of a page given in twips, in the view's pixels.
    QRect areaOf(int page, const QRect& twips) const
    {
        const double scale = m_dpi / kTwipsPerInch;
        const QPoint origin = pageRect(page).topLeft();
        const auto at = [&](int x, int y) {
            return origin + QPoint(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
        };
        // Both corners go through the same scale and origin. QRect's right and bottom are
        // inclusive, so the pixel area can be a pixel short of the rounded twips size.
        return QRect(at(twips.left(), twips.top()), at(twips.right(), twips.bottom()));
    }

    // The first page of the row at y.
    int pageAt(int y) const
    {
        if (pageCount() == 0)
            return 0;
        // Half a gap is taken off so that the gap between two rows is split at its middle. With a
        // stride of h + 10, y from k * stride + 5 up to (k + 1) * stride + 5 gives row k. A y past
        // the last row gives the last page.
        const int row = std::max(0, y - kGap / 2) / (pageSize().height() + kGap);
        return std::min(row * m_columns, pageCount() - 1);
    }

protected:
    // Only the rows that overlap the exposed rectangle are visited, so only visible pages are
    // rendered or taken from the cache.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        painter.fillRect(exposed, palette().color(QPalette::Dark));
        const int count = pageCount();
        if (count == 0)
            return;
        const int stride = pageSize().height() + kGap;
        const int firstRow = std::max(0, (exposed.top() - kGap) / stride);
        const int lastRow = exposed.bottom() / stride;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 0; column < m_columns; ++column) {
                const int page = row * m_columns + column;
                // Later pages of this row and all later rows are higher still, so the whole paint
                // ends here rather than the inner loop.
                if (page >= count)
                    return;
                const QRect target = pageRect(page);
                if (!target.intersects(exposed))
                    continue;
                painter.drawImage(target, image(page));
                painter.setPen(Qt::black);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(target.adjusted(-1, -1, 0, 0));
                if (m_mark && m_mark->page == page)
                    drawMark(painter, target);
            }
        }
    }

private:
    // The widget gets a fixed size so the scroll area scrolls over it. Rows round up: five pages
    // in two columns take three rows. The sums are done in 64 bits and clamped to QWIDGETSIZE_MAX,
    // since many tall pages at a high zoom can pass the range of int.
    void relayout()
    {
        const int count = pageCount();
        const QSize size = pageSize();
        const int rows = (count + m_columns - 1) / m_columns;
        const qint64 width = qint64(m_columns) * (size.width() + kGap) + kGap;
        const qint64 height = qint64(rows) * (size.height() + kGap) + kGap;
        setFixedSize(static_cast<int>(std::min<qint64>(width, QWIDGETSIZE_MAX)),
                     static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
        update();
    }

    // Rendering at the resolution times the device pixel ratio gives sharp pages on high-density
    // screens. The ratio set on the image lets drawImage fill the logical-size target. The local
    // image is returned rather than the cached copy, because QCache deletes at once an object
    // costlier than its maximum. Each image costs at least 1 kilobyte.
    QImage image(int page)
    {
        if (const QImage* cached = m_cache.object(page))
            return *cached;
        const qreal ratio = devicePixelRatioF();
        QImage rendered = m_doc->pageImage(page, m_dpi * ratio);
        rendered.setDevicePixelRatio(ratio);
        const int cost = std::max<int>(1, static_cast<int>(rendered.sizeInBytes() / 1024));
        m_cache.insert(page, new QImage(rendered), cost);
        return rendered;
    }

    // The red frame around the find, over the page's content.
    void drawMark(QPainter& painter, const QRect& target) const
    {
        // The painter is moved to the page and scaled to twips, so the find's rectangle and the
        // 30-twip pen are in page units and grow with the zoom; save and restore keep the
        // transform off the pages painted after it.
        painter.save();
        painter.translate(target.topLeft());
        painter.scale(m_dpi / kTwipsPerInch, m_dpi / kTwipsPerInch);
        QPen pen(QColor(255, 0, 0));
        pen.setWidth(kFindPen);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_mark->rect);
        painter.restore();
    }

    // Not owned: frmDruck passes the address of its own m_doc.
    const print::Document* m_doc = nullptr;
    double m_dpi = kScreenDpi;
    int m_columns = 1;
    std::optional<print::Find> m_mark;
    QCache<int, QImage> m_cache;
};

// The event filter goes on every child widget built by buildLayout, the scroll area's viewport
// among them, whose resize eventFilter also watches.
frmDruck::frmDruck(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmDruck"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    buildLayout();
    m_view->setDocument(&m_doc);
    setZoomPercent(100);
    resize(900, 700);

    // The window sees the keys of its fields first.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

frmDruck::~frmDruck() = default;

void frmDruck::buildLayout()
{
    m_sfDruck = makeButton(this, "sfDruck", QStringLiteral("Druck"));
    m_sfEinstellungen = makeButton(this, "sfEinstellungen", QStringLiteral("&Einstellungen"));
    m_sfBeenden = makeButton(this, "sfBeenden", QStringLiteral("&Beenden"));
    m_ddZoom = makeDropDown(this, "ddZoom");
    nameField(m_ddZoom, QStringLiteral("Zoom"));
    // Each item carries its zoom value as data, so zoomChosen reads m_zoom from an index and
    // setZoomPercent finds the index from m_zoom.
    m_ddZoom->addItem(QStringLiteral("Ganze Seite"), kWholePage);
    m_ddZoom->addItem(QStringLiteral("Seitenbreite"), kPageWidth);
    m_ddZoom->addItem(QStringLiteral("Doppelseite"), kDoublePage);
    m_ddZoom->addItem(QStringLiteral("Mehrfachseiten"), kMultiPage);
    for (int percent : kPercentages)
        m_ddZoom->addItem(QString::number(percent) + QStringLiteral(" %"), percent);
    m_sfPdf = makeButton(this, "sfPdf", QStringLiteral("Als PDF speichern …"));

    m_searchPanel = new QWidget(this);
    m_searchPanel->setObjectName(QStringLiteral("pnlSuche"));
    auto* searchRow = new QHBoxLayout(m_searchPanel);
    searchRow->setContentsMargins(0, 0, 0, 0);
    m_txSuche = makeLineEdit(m_searchPanel, "txSuche");
    m_txSuche->setMinimumWidth(m_txSuche->fontMetrics().averageCharWidth() * 24);
    m_sfSuchen = makeButton(m_searchPanel, "sfSuchen", QStringLiteral("suchen"));
    m_sfNaechstes = makeButton(m_searchPanel, "sfNaechstes", QStringLiteral("nächstes"));
    searchRow->addWidget(makeLabel(QStringLiteral("Textsuche:"), m_txSuche));
    searchRow->addWidget(m_txSuche, 1);
    searchRow->addWidget(m_sfSuchen);
    searchRow->addWidget(m_sfNaechstes);
    m_searchPanel->setVisible(false);

    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_sfDruck, m_sfEinstellungen, m_sfBeenden, m_ddZoom, m_sfPdf})
        top->addWidget(w);
    top->addStretch(1);
    top->addWidget(m_searchPanel, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("vsView"));
    m_scroll->setAccessibleName(QStringLiteral("Seitenansicht"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A vertical scroll bar that is always there keeps the viewport's width, from which the
    // fitting zooms are computed, from changing as the pages grow taller than the view.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(m_scroll);
    m_scroll->setWidget(m_view);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(m_scroll, 1);

    connect(m_sfDruck, &QPushButton::clicked, this, &frmDruck::printDocument);
    connect(m_sfEinstellungen, &QPushButton::clicked, this, &frmDruck::printerSettings);
    connect(m_sfBeenden, &QPushButton::clicked, this, &frmDruck::close);
    connect(m_sfPdf, &QPushButton::clicked, this, &frmDruck::savePdf);
    connect(m_ddZoom, &QComboBox::activated, this, &frmDruck::zoomChosen);
    connect(m_sfSuchen, &QPushButton::clicked, this, [this] { search(m_txSuche->text()); });
    connect(m_sfNaechstes, &QPushButton::clicked, this, &frmDruck::searchNext);
    // User scrolling moves the current page; the scrolls made by this window are filtered out
    // through m_ownScroll.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &frmDruck::updateCurrentPage);
}

// The find and the page are reset before the view is bound, so the final setZoomPercent scrolls to
// the first page.
void frmDruck::setDocument(print::Document doc)
{
    m_doc = std::move(doc);
    m_lastFind.reset();
    m_currentPage = 0;
    m_view->setDocument(&m_doc);
    setZoomPercent(100);
}

void frmDruck::documentGrown()
{
    m_view->documentGrown();
    // A fitting zoom follows the page size, which the first page may only now have.
    if (m_zoom < 0)
        applyZoom();
}

// Only printing, the settings and the PDF export wait; "Beenden" and the zoom stay usable.
void frmDruck::setFilling(bool filling)
{
    for (QPushButton* b : {m_sfDruck, m_sfEinstellungen, m_sfPdf})
        b->setEnabled(!filling);
}

void frmDruck::setSearchPanelVisible(bool visible)
{
    m_searchPanelOn = visible;
    m_searchPanel->setVisible(visible);
}

void frmDruck::setZoomPercent(int percent)
{
    // The clamp keeps the value between 10 and 1000 percent. A percentage not in the list, such as
    // 120, gives a findData of -1, and the drop-down then shows no item.
    m_zoom = std::clamp(percent, 10, 1000);
    m_ddZoom->setCurrentIndex(m_ddZoom->findData(m_zoom));
    applyZoom();
}

void frmDruck::zoomChosen(int index)
{
    m_zoom = m_ddZoom->itemData(index).toInt();
    applyZoom();
}

// For 800 x 600 pixels of room and a page of 11906 x 16838 twips, "Ganze Seite" takes the smaller
// of 779 / 11906 and 579 / 16838, which gives about 49.5 dpi and a page 579 pixels high.
// "Seitenbreite" uses the width alone, about 94.2 dpi, and lets the pages scroll.
void frmDruck::applyZoom()
{
    const QSize room = m_scroll->viewport()->size();
    const double pageWidth = std::max(1, m_doc.setup().pageWidth());
    const double pageHeight = std::max(1, m_doc.setup().pageHeight());
    // The resolution at which the given pages across and down fill the room;
    // a pixel is kept free so that rounding up never calls for a scroll bar.
    const auto fit = [&](int across, int down) {
        const double byWidth = (room.width() - (across + 1) * kGap - 1) / (across * pageWidth);
        const double byHeight = (room.height() - (down + 1) * kGap - 1) / (down * pageHeight);
        return std::min(byWidth, byHeight) * kTwipsPerInch;
    };
    double dpi = 0;
    int columns = 1;
    switch (m_zoom) {
        case kWholePage:
            dpi = fit(1, 1);
            break;
        case kPageWidth:
            dpi = (room.width() - 2 * kGap - 1) / pageWidth * kTwipsPerInch;
            break;
        case kDoublePage:
            columns = 2;
            dpi = fit(2, 1);
            break;
        case kMultiPage:
            columns = 2;
            dpi = fit(2, 2);
            break;
        default:
            dpi = kScreenDpi * m_zoom / 100;
    }
    // The scroll comes after the new resolution because every page's position depends on it.
    m_view->setZoom(std::max(dpi, kMinDpi), columns);
    if (m_lastFind)
        scrollToFind(*m_lastFind);
    else
        scrollToPage(m_currentPage);
}

void frmDruck::scrollToPage(int page)
{
    // The flag makes updateCurrentPage ignore the valueChanged this setValue sends, so
    // m_currentPage stays the page asked for and not the one in the middle of the view.
    // Subtracting the gap shows the space above the page.
    m_ownScroll = true;
    m_scroll->verticalScrollBar()->setValue(m_view->pageRect(page).top() - kGap);
    m_ownScroll = false;
    m_currentPage = page;
}

void frmDruck::scrollToFind(const print::Find& find)
{
    // The find is stretched 500 twips downwards so the text after it shows as well; ensureVisible
    // then centres on that area with half its size plus a gap as margins.
    const QRect area = m_view->areaOf(
        find.page, QRect(find.rect.topLeft(), QPoint(find.rect.right(), find.rect.bottom() + kFindRoomBelow)));
    m_ownScroll = true;
    m_scroll->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + kGap, area.height() / 2 + kGap);
    m_ownScroll = false;
    m_currentPage = find.page;
}

void frmDruck::updateCurrentPage()
{
    // The current page is the first page of the row at the vertical middle of the viewport.
    if (!m_ownScroll)
        m_currentPage = m_view->pageAt(m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 2);
}

void frmDruck::search(const QString& text)
{
    // The field is only set when search is called with a text other than the field's.
    if (m_txSuche->text() != text)
        m_txSuche->setText(text);
    m_lastFind.reset();
    runSearch(text, {});
}

void frmDruck::searchNext()
{
    // Without a last find the default start point is used, as search() uses it for the beginning.
    runSearch(m_txSuche->text(), m_lastFind ? print::SearchFrom::after(*m_lastFind) : print::SearchFrom{});
}

void frmDruck::runSearch(const QString& text, print::SearchFrom from)
{
    if (text.isEmpty())
        return;
    m_stopSearch = false;
    const std::optional<print::Find> found = m_doc.find(text, from);
    if (m_stopSearch)  // Esc handled while the search ran
        return;
    // With no find the mark and m_lastFind are both cleared, so the next "nächstes" starts from
    // the beginning again.
    m_lastFind = found;
    m_view->setMark(found);
    if (!found) {
        m_ctx.prompter().information(m_ctx.title(), QStringLiteral("Gesamtes Dokument durchsucht!"));
        return;
    }
    scrollToFind(*found);
}

bool frmDruck::handleKey(QKeyEvent* event)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift+Enter, and Enter while the search panel is hidden, go on to the field or the
            // dialog.
            if (shift || !m_searchPanelOn)
                return false;
            search(m_txSuche->text());
            return true;
        case Qt::Key_Escape:
            // Esc stops a search; it never closes the window.
            if (!shift)
                m_stopSearch = true;
            // Esc is always consumed, Shift+Esc too, so QDialog never sees it to reject the
            // window; only a plain Esc sets the stop flag.
            return true;
        default:
            return false;
    }
}

bool frmDruck::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A resized viewport changes the room a fitting zoom fills, so the fit is done again;
    // percentage zooms stay as they are.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom < 0)
        applyZoom();
    return QDialog::eventFilter(watched, event);
}

void frmDruck::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the dialog itself, not through a watched child, take the same path.
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

void frmDruck::printDocument()
{
    // The view is hidden while printing and shown again whether print() returned or threw.
    m_scroll->hide();
    try {
        // The practice's printer while it is there; a device that is gone
        // gives way to the default printer.
        const QStringList available = m_printers->available();
        print::fncPrinterSettingGet(m_ctx, m_doc, available);
        const QString device = m_doc.setup().device;
        // A device that is not among the available printers is passed as an empty name, which
        // Printers::print takes as the default printer. printed is only set when print returns
        // without throwing.
        m_printers->print(m_doc, available.contains(device) ? device : QString(), QStringLiteral("Dokument"));
        m_result.printed = true;
    } catch (const std::exception& e) {
        warnOf(m_ctx, e, QStringLiteral("frmDruck/Druck"));
    }
    m_scroll->show();
}

void frmDruck::printerSettings()
{
    const QStringList available = m_printers->available();
    print::fncPrinterSettingGet(m_ctx, m_doc, available);
    const QString device = m_doc.setup().device;
    // The chooser starts on the document's device only when it is available. A cancelled choice
    // changes nothing; a chosen name is stored and put into the document's setup.
    const std::optional<QString> name = m_ctx.chooser().choosePrinter(available.contains(device) ? device : QString());
    if (!name)
        return;
    print::setStoredPrinterName(m_ctx, *name);
    m_doc.setup().device = *name;
}

void frmDruck::savePdf()
{
    const std::optional<QString> chosen =
        m_ctx.chooser().saveFile(QStringLiteral("Als PDF speichern"), QString(), QStringLiteral("PDF-Dateien (*.pdf)"));
    if (!chosen)
        return;
    QString path = *chosen;
    // A name without a suffix gets ".pdf": "brief" becomes "brief.pdf", while "brief.txt" is kept
    // as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        m_doc.writePdf(path);
        // Only a written file is recorded, and each later save replaces it.
        m_result.savedPdf = path;
    } catch (const std::exception& e) {
        warnOf(m_ctx, e, QStringLiteral("frmDruck/PDF"));
    }
}

// With fill, the window shows, modal for the application, on the first grown() call, and each call
// repaints through processEvents and reads whether the user closed it. Once closed, grown keeps
// giving false. An incomplete or closed fill hides the window and returns without exec; otherwise
// the finished document is shown once more and the dialog runs modally. If fill never calls grown,
// exec is the first showing.
DruckResult fncDlgDruck(AppContext& ctx, DruckInput input, QWidget* parent)
{
    frmDruck preview(ctx, parent);
    preview.setDocument(std::move(input.document));
    preview.setSearchPanelVisible(input.searchPanel);
    if (!input.title.isEmpty())
        preview.setWindowTitle(input.title);
    if (input.fill) {
        bool shown = false;
        bool closed = false;
        const auto grown = [&] {
            if (closed)
                return false;
            if (!shown) {
                shown = true;
                preview.setWindowModality(Qt::ApplicationModal);
                preview.setFilling(true);
                preview.show();
            }
            preview.documentGrown();
            QCoreApplication::processEvents();
            closed = !preview.isVisible();
            return !closed;
        };
        const bool complete = input.fill(preview.documentToFill(), grown);
        preview.setFilling(false);
        if (!complete || closed) {
            preview.hide();
            return preview.result();
        }
        preview.documentGrown();
    }
    preview.exec();
    return preview.result();
}

bool fncVSViewer(AppContext& ctx, const QString& fileName, QWidget* parent)
{
    // Without a readable printout no window opens.
    std::optional<print::Document> doc = print::loadStoredPrintout(ctx, fileName);
    if (!doc)
        return false;
    fncDlgDruck(ctx, {.document = std::move(*doc)}, parent);
    return true;
}

}  // namespace opx::ui
