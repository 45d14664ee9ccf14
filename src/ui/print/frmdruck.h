#pragma once

#include "core/print/document.h"
#include "ui/print/printers.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace opx {
class AppContext;
}

namespace opx::ui {

class PageView;

// A document made while the preview shows, for long ones such as the check of
// a billing file: fill adds to the document and calls grown() now and then.
// The first call shows the window with what stands so far; each call lets the
// window paint and answer the user, and gives false once the window was closed
// (fill then stops early). fill gives false when there is nothing to show,
// after its own message; the window then does not open or closes again.
using DruckFill = std::function<bool(print::Document& doc, const std::function<bool()>& grown)>;

// What the preview is opened with.
struct DruckInput {
    print::Document document{};
    // The text search ("Textsuche:"), shown while a billing file is checked.
    bool searchPanel = false;
    // Set: the document is made by it while the window shows, starting from document.
    DruckFill fill{};
    // The window's title; empty keeps "Druckvorschau".
    QString title{};
};

// What the user did in the preview.
struct DruckResult {
    bool printed = false;  // "Druck" printed the document
    QString savedPdf;      // the file the document was last saved to as PDF, empty when none
};

// The print preview: the pages of a document one under the other (or two
// side by side), zoomed, printed, saved as PDF, and searched for texts. The
// window sees the keys before its fields: Enter searches while the search
// panel is shown, Esc stops a search and never closes the window.
class frmDruck final : public QDialog {
    Q_OBJECT

public:
    explicit frmDruck(AppContext& ctx, QWidget* parent = nullptr);
    ~frmDruck() override;

    // Shows the document from its first page at 100 %.
    void setDocument(print::Document doc);
    const print::Document& document() const { return m_doc; }

    // While a document is being made: the document to add to, and the call
    // that shows what was added (the view keeps its place). Printing and
    // saving wait until the document is complete.
    print::Document& documentToFill() { return m_doc; }
    void documentGrown();
    void setFilling(bool filling);

    // The text search ("Textsuche:"), hidden unless switched on.
    void setSearchPanelVisible(bool visible);
    bool searchPanelVisible() const { return m_searchPanelOn; }

    // "suchen": the first place of the text (case not regarded) from the
    // beginning of the document. "nächstes": the next place after the last
    // find, from the beginning when there is none. A find is framed in red and
    // scrolled into view; when there is none (more), "Gesamtes Dokument
    // durchsucht!" is shown.
    void search(const QString& text);
    void searchNext();
    std::optional<print::Find> lastFind() const { return m_lastFind; }

    // The page (0-based) shown: the page of the last find, else the one in the
    // middle of the view.
    int currentPage() const { return m_currentPage; }
    // Zooms to the percentage of 96 dots per inch.
    void setZoomPercent(int percent);

    // The printers "Druck" and "&Einstellungen" use; the platform's unless
    // others are set. The window does not own them.
    void setPrinters(Printers& printers) { m_printers = &printers; }

    const DruckResult& result() const { return m_result; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void applyZoom();
    void zoomChosen(int index);
    void runSearch(const QString& text, print::SearchFrom from);
    void scrollToPage(int page);
    void scrollToFind(const print::Find& find);
    void updateCurrentPage();
    // True when the key was one the window handles itself.
    bool handleKey(QKeyEvent* event);

    void printDocument();
    void printerSettings();
    void savePdf();

    AppContext& m_ctx;
    SystemPrinters m_systemPrinters;
    Printers* m_printers = &m_systemPrinters;
    print::Document m_doc;
    DruckResult m_result;
    std::optional<print::Find> m_lastFind;
    int m_currentPage = 0;
    // The zoom: a percentage, or one of the fitting modes (negative).
    int m_zoom = 100;
    bool m_searchPanelOn = false;
    bool m_stopSearch = false;
    bool m_ownScroll = false;

    QPushButton* m_sfDruck = nullptr;
    QPushButton* m_sfEinstellungen = nullptr;
    QPushButton* m_sfBeenden = nullptr;
    QPushButton* m_sfPdf = nullptr;
    QComboBox* m_ddZoom = nullptr;
    QWidget* m_searchPanel = nullptr;
    QLineEdit* m_txSuche = nullptr;
    QPushButton* m_sfSuchen = nullptr;
    QPushButton* m_sfNaechstes = nullptr;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
};

// Shows the document in the preview, modally, until the user closes it.
DruckResult fncDlgDruck(AppContext& ctx, DruckInput input, QWidget* parent = nullptr);

// fncVSViewer: shows a stored printout of the print folder in the preview,
// modally; false when it is not there or cannot be read (the warning was
// shown).
bool fncVSViewer(AppContext& ctx, const QString& fileName, QWidget* parent = nullptr);

}  // namespace opx::ui
