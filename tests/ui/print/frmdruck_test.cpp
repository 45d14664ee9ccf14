#include "ui/print/frmdruck.h"

#include "core/data/params.h"
#include "testcontext.h"
#include "ui/print/printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace opx;
using opx::test::FakeChooser;
using opx::test::TestContext;
using opx::ui::fncVSViewer;
using opx::ui::frmDruck;

namespace {

const QString kSearchedAll = "Gesamtes Dokument durchsucht!";

// "apfel" on the first page, nowhere on the second, twice low on the third.
print::Document fruitPages()
{
    print::Document doc;
    doc.start();
    doc.paragraph("Apfel eins");
    doc.newPage();
    doc.paragraph("nichts hier");
    doc.newPage();
    doc.paragraph("Birne");
    doc.setCurrentY(12000);
    doc.paragraph("noch ein APFEL und apfel");
    doc.end();
    return doc;
}

print::Document blankPages(int count)
{
    print::Document doc;
    doc.start();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            doc.newPage();
        doc.paragraph(QStringLiteral("Seite %1").arg(i + 1));
    }
    doc.end();
    return doc;
}

QScrollArea* viewOf(frmDruck& w)
{
    return w.findChild<QScrollArea*>("vsView");
}

// Whether the red frame of a find can be seen in the view.
bool redFrameShown(frmDruck& w)
{
    const QImage shot = viewOf(w)->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(255, 0, 0))
                return true;
    return false;
}

void showWindow(frmDruck& w)
{
    w.resize(900, 700);
    w.show();
    QCoreApplication::processEvents();
}

TEST(frmDruck, SearchGoesThroughThePagesInOrderThenSaysItIsDone)
{
    TestContext t;
    frmDruck w(t.ctx);
    const print::Document doc = fruitPages();
    w.setDocument(doc);
    w.setSearchPanelVisible(true);
    showWindow(w);
    auto* text = w.findChild<QLineEdit*>("txSuche");
    auto* first = w.findChild<QPushButton*>("sfSuchen");
    auto* next = w.findChild<QPushButton*>("sfNaechstes");
    ASSERT_TRUE(text && first && next);
    EXPECT_FALSE(redFrameShown(w));

    text->setText("apfel");
    QTest::mouseClick(first, Qt::LeftButton);
    const struct {
        int page, offset;
    } finds[] = {{0, 0}, {2, 9}, {2, 19}};
    for (size_t i = 0; i < std::size(finds); ++i) {
        if (i > 0)
            QTest::mouseClick(next, Qt::LeftButton);
        const auto find = w.lastFind();
        ASSERT_TRUE(find) << i;
        EXPECT_EQ(find->page, finds[i].page) << i;
        EXPECT_EQ(find->offset, finds[i].offset) << i;
        EXPECT_EQ(w.currentPage(), finds[i].page) << i;
        EXPECT_TRUE(redFrameShown(w)) << i;  // framed and scrolled into view
    }
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_FALSE(w.lastFind());
    EXPECT_FALSE(redFrameShown(w));
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(t.prompter.shown[0].title, t.ctx.title());
    EXPECT_EQ(t.prompter.shown[0].text, kSearchedAll);

    // "nächstes" then starts over; "suchen" always starts at the beginning.
    w.searchNext();
    ASSERT_TRUE(w.lastFind());
    EXPECT_EQ(w.lastFind()->page, 0);
    w.search("APFEL");
    ASSERT_TRUE(w.lastFind());
    EXPECT_EQ(w.lastFind()->page, 0);
    EXPECT_EQ(w.document(), doc);  // the frame is drawn over the pages only
}

TEST(frmDruck, TextThatDoesNotOccurIsReportedAtOnce)
{
    TestContext t;
    frmDruck w(t.ctx);
    w.setDocument(fruitPages());
    w.search("Kirsche");
    EXPECT_FALSE(w.lastFind());
    EXPECT_EQ(t.prompter.texts(), QStringList{kSearchedAll});
    EXPECT_EQ(w.currentPage(), 0);
}

TEST(frmDruck, SearchPanelAndKeys)
{
    TestContext t;
    frmDruck w(t.ctx);
    w.setDocument(fruitPages());
    showWindow(w);
    auto* text = w.findChild<QLineEdit*>("txSuche");
    auto* print = w.findChild<QPushButton*>("sfDruck");
    ASSERT_TRUE(text && print);
    EXPECT_EQ(w.windowTitle(), "Druckvorschau");
    EXPECT_FALSE(w.searchPanelVisible());
    EXPECT_FALSE(text->isVisible());

    // Without the panel Enter does nothing.
    text->setText("apfel");
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_FALSE(w.lastFind());
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    w.setSearchPanelVisible(true);
    EXPECT_TRUE(w.searchPanelVisible());
    EXPECT_TRUE(text->isVisible());
    // Enter searches wherever the focus is, also on a button.
    QTest::keyClick(print, Qt::Key_Return);
    ASSERT_TRUE(w.lastFind());
    EXPECT_EQ(w.lastFind()->page, 0);
    QTest::keyClick(text, Qt::Key_Enter, Qt::ShiftModifier);  // with Shift it is no search
    EXPECT_EQ(w.lastFind()->page, 0);
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // Esc never closes the window; "Beenden" and the window's close do.
    for (QWidget* target : {static_cast<QWidget*>(text), static_cast<QWidget*>(print), static_cast<QWidget*>(&w)}) {
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << target->objectName().toStdString();
    }
    QTest::mouseClick(w.findChild<QPushButton*>("sfBeenden"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST(frmDruck, ZoomChoices)
{
    TestContext t;
    frmDruck w(t.ctx);
    auto* zoom = w.findChild<QComboBox*>("ddZoom");
    ASSERT_TRUE(zoom);
    QStringList entries;
    for (int i = 0; i < zoom->count(); ++i)
        entries << zoom->itemText(i);
    EXPECT_EQ(entries, QStringList({"Ganze Seite", "Seitenbreite", "Doppelseite", "Mehrfachseiten", "50 %", "75 %",
                                    "100 %", "150 %", "200 %"}));
    EXPECT_EQ(zoom->currentText(), "100 %");

    w.setDocument(blankPages(4));
    showWindow(w);
    QWidget* pages = viewOf(w)->widget();
    const auto choose = [&](const QString& entry) {
        const int index = zoom->findText(entry);
        zoom->setCurrentIndex(index);
        Q_EMIT zoom->activated(index);
        return pages->size();
    };

    // A percentage of 96 dots per inch: A4 is 794 pixels wide at 100 %.
    EXPECT_EQ(choose("200 %").width() - choose("100 %").width(), 794);
    EXPECT_EQ(choose("150 %").width() - choose("50 %").width(), 794);

    const QSize room = viewOf(w)->viewport()->size();
    const QSize width = choose("Seitenbreite");
    EXPECT_LE(width.width(), room.width());
    EXPECT_GE(width.width(), room.width() - 3);
    EXPECT_GT(width.height(), 4 * room.height());  // one page under the other

    // Four pages in a grid of two by two fit the view, in portrait.
    const QSize grid = choose("Mehrfachseiten");
    EXPECT_LE(grid.width(), room.width());
    EXPECT_LE(grid.height(), room.height());
    EXPECT_LT(grid.width(), grid.height());

    // Two pages side by side fill the height; two rows of them make twice that.
    const QSize twin = choose("Doppelseite");
    EXPECT_LE(twin.width(), room.width());
    EXPECT_GT(twin.width(), twin.height() / 2);
    EXPECT_LE(twin.height(), 2 * room.height());

    // A whole page fits the height, also after the window has grown.
    w.setDocument(blankPages(1));
    EXPECT_EQ(zoom->currentText(), "100 %");  // a new document opens at 100 %
    QSize whole = choose("Ganze Seite");
    EXPECT_LE(whole.height(), room.height());
    EXPECT_GE(whole.height(), room.height() - 3);
    w.resize(1000, 900);
    QCoreApplication::processEvents();
    const QSize larger = viewOf(w)->viewport()->size();
    ASSERT_GT(larger.height(), room.height());
    whole = pages->size();
    EXPECT_LE(whole.height(), larger.height());
    EXPECT_GE(whole.height(), larger.height() - 3);
}

// Takes the print jobs instead of a printer.
class FakePrinters final : public ui::Printers {
public:
    struct Job {
        QString printer;
        QString name;
        int pages = 0;
    };

    explicit FakePrinters(QStringList names) : m_names(std::move(names)) {}
    QStringList available() const override { return m_names; }
    void print(const print::Document& doc, const QString& printer, const QString& jobName) override
    {
        jobs.push_back({printer, jobName, doc.pageCount()});
    }

    std::vector<Job> jobs;

private:
    QStringList m_names;
};

// "Druck" prints on the printer stored for the practice (parameter 100) while
// it exists, else on the document's own printer while that exists, else on
// the default printer (an empty name); the job is always "Dokument".
TEST(frmDruck, DruckUsesThePracticePrinterWhileItExists)
{
    struct Case {
        const char* name;
        QString section;  // where the printer name is stored
        QString stored;
        QString device;  // the document's own printer
        QString expected;
    };
    const Case cases[] = {
        {"nothing stored", "Optik Huber", "", "", ""},
        {"the stored printer", "Optik Huber", "Empfang", "", "Empfang"},
        {"the stored printer before the document's", "Optik Huber", "Empfang", "Labor", "Empfang"},
        {"stored printer gone", "Optik Huber", "Keller", "", ""},
        {"stored printer gone, the document's kept", "Optik Huber", "Keller", "Labor", "Labor"},
        {"document's printer gone too", "Optik Huber", "Keller", "Dachboden", ""},
        {"stored for another practice", "Praxis", "Empfang", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        t.ctx.params().put(100, "Optik Huber");
        t.ctx.settings().setValue(c.section + "/PrinterDevice", c.stored);
        FakePrinters printers({"Labor", "Empfang"});
        frmDruck w(t.ctx);
        w.setPrinters(printers);
        print::Document doc = blankPages(2);
        doc.setup().device = c.device;
        w.setDocument(doc);
        QTest::mouseClick(w.findChild<QPushButton*>("sfDruck"), Qt::LeftButton);
        ASSERT_EQ(printers.jobs.size(), 1u);
        EXPECT_EQ(printers.jobs[0].printer, c.expected);
        EXPECT_EQ(printers.jobs[0].name, "Dokument");
        EXPECT_EQ(printers.jobs[0].pages, 2);
        EXPECT_TRUE(t.prompter.shown.isEmpty());
    }
}

// "&Einstellungen" offers the printer "Druck" would use, when it exists, and
// keeps the one chosen for the practice and the document; a cancelled dialog
// changes nothing.
TEST(frmDruck, EinstellungenKeepsThePrinterChosen)
{
    struct Case {
        const char* name;
        QString stored;
        QString device;  // the document's own printer
        std::optional<QString> chosen;
        QString offered, storedAfter, deviceAfter;
    };
    const Case cases[] = {
        {"the stored printer offered", "Empfang", "", "Labor", "Empfang", "Labor", "Labor"},
        {"the document's printer offered", "", "Labor", "Empfang", "Labor", "Empfang", "Empfang"},
        {"a printer gone is not offered", "Keller", "Dachboden", "Labor", "", "Labor", "Labor"},
        {"cancelled", "Empfang", "", std::nullopt, "Empfang", "Empfang", "Empfang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        t.ctx.params().put(100, "Optik Huber");
        t.ctx.settings().setValue("Optik Huber/PrinterDevice", c.stored);
        FakePrinters printers({"Labor", "Empfang"});
        frmDruck w(t.ctx);
        w.setPrinters(printers);
        print::Document doc = blankPages(1);
        doc.setup().device = c.device;
        w.setDocument(doc);
        t.chooser.choose(c.chosen);
        QTest::mouseClick(w.findChild<QPushButton*>("sfEinstellungen"), Qt::LeftButton);
        ASSERT_EQ(t.chooser.asked.size(), 1);
        EXPECT_EQ(t.chooser.asked[0].kind, FakeChooser::Kind::Printer);
        EXPECT_EQ(t.chooser.asked[0].preset, c.offered);
        EXPECT_EQ(t.ctx.settings().value("Optik Huber/PrinterDevice").toString(), c.storedAfter);
        EXPECT_EQ(w.document().setup().device, c.deviceAfter);
        EXPECT_TRUE(printers.jobs.empty());
    }
}

// "Als PDF speichern …" writes the file chosen, with ".pdf" added when it has
// no suffix; a cancelled dialog writes nothing.
TEST(frmDruck, PdfGoesToTheFileChosen)
{
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        QString written;
    };
    const Case cases[] = {
        {"with suffix", "brief.pdf", "brief.pdf"},
        {"without suffix", "brief", "brief.pdf"},
        {"other suffix kept", "brief.dok", "brief.dok"},
        {"cancelled", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        frmDruck w(t.ctx);
        w.setDocument(fruitPages());
        t.chooser.choose(c.chosen ? std::optional(t.file(*c.chosen)) : std::nullopt);
        QTest::mouseClick(w.findChild<QPushButton*>("sfPdf"), Qt::LeftButton);
        ASSERT_EQ(t.chooser.asked.size(), 1);
        EXPECT_EQ(t.chooser.asked[0].kind, FakeChooser::Kind::SaveFile);
        EXPECT_EQ(t.chooser.asked[0].title, "Als PDF speichern");
        EXPECT_EQ(t.chooser.asked[0].filter, "PDF-Dateien (*.pdf)");
        const QString written = c.written.isEmpty() ? QString() : t.file(c.written);
        EXPECT_EQ(w.result().savedPdf, written);
        EXPECT_EQ(QDir(t.dir.path()).entryList({"brief*"}, QDir::Files),
                  c.written.isEmpty() ? QStringList() : QStringList{c.written});
        if (!written.isEmpty()) {
            QFile pdf(written);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            EXPECT_TRUE(pdf.read(5) == "%PDF-");
        }
        EXPECT_TRUE(t.prompter.shown.isEmpty());
    }
}

// Runs act on the preview as soon as it runs modally, then closes it. Past the
// time limit any preview is closed, so that one that does not come up modally
// fails the test instead of hanging it.
class WhenModal {
public:
    explicit WhenModal(std::function<void(frmDruck&)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* preview = qobject_cast<frmDruck*>(QApplication::activeModalWidget());
            if (!preview && ++m_tries < 500)
                return;
            m_poll.stop();
            if (preview) {
                reached = true;
                m_act(*preview);
                preview->close();
            } else {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (qobject_cast<frmDruck*>(top))
                        top->close();
            }
        });
        m_poll.start(10);
    }

    bool reached = false;

private:
    std::function<void(frmDruck&)> m_act;
    QTimer m_poll;
    int m_tries = 0;
};

TEST(frmDruck, DialogShowsTheDocumentAndTellsWhatWasDone)
{
    TestContext t;
    const print::Document doc = fruitPages();
    t.chooser.choose(t.file("kopie.pdf"));
    std::optional<print::Document> seen;
    bool searchPanel = false;
    QString title;
    WhenModal modal([&](frmDruck& preview) {
        seen = preview.document();
        searchPanel = preview.searchPanelVisible();
        title = preview.windowTitle();
        QTest::mouseClick(preview.findChild<QPushButton*>("sfPdf"), Qt::LeftButton);
    });
    const ui::DruckResult result =
        ui::fncDlgDruck(t.ctx, {.document = doc, .searchPanel = true, .title = "Druck unmittelbare Verordnung"});
    ASSERT_TRUE(modal.reached);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, doc);
    EXPECT_TRUE(searchPanel);
    EXPECT_EQ(title, "Druck unmittelbare Verordnung");
    EXPECT_EQ(result.savedPdf, t.file("kopie.pdf"));
    EXPECT_FALSE(result.printed);
}

// A long document is shown while it is made: the window opens with the first
// page, follows the pages added, and a window closed on the way ends the making.
TEST(frmDruck, FilledDocumentShowsAtOnceAndStopsWhenClosed)
{
    struct Case {
        const char* name;
        int closeAfterCall;  // the grown() call after which the user closes the window; 0: never
        bool fillSucceeds;
        bool opensModal;  // the window stays for the user after the document is made
    };
    const Case cases[] = {
        {"made to the end", 0, true, true},
        {"closed on the way", 2, true, false},
        {"nothing to show", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        std::vector<int> pagesWhenShown;
        std::vector<bool> visibleWhenShown;
        int calls = 0;
        int added = 0;
        std::optional<print::Document> seen;
        bool reachedModal = false;
        // Armed when the document is made: only a window left open for the user is seen by it.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* preview = qobject_cast<frmDruck*>(QApplication::activeModalWidget())) {
                reachedModal = true;
                seen = preview->document();
                preview->close();
            }
        });
        ui::DruckFill fill = [&](print::Document& doc, const std::function<bool()>& grown) {
            doc.start();
            for (int page = 0; page < 6; ++page) {
                if (page > 0)
                    doc.newPage();
                doc.paragraph(QStringLiteral("Seite %1").arg(page + 1));
                ++added;
                auto* preview = qobject_cast<frmDruck*>(QApplication::activeModalWidget());
                const bool going = grown();
                preview = preview ? preview : qobject_cast<frmDruck*>(QApplication::activeModalWidget());
                ++calls;
                pagesWhenShown.push_back(doc.pageCount());
                visibleWhenShown.push_back(preview && preview->isVisible());
                if (preview) {
                    // Printing waits for the whole document.
                    EXPECT_FALSE(preview->findChild<QPushButton*>("sfDruck")->isEnabled());
                    if (calls == c.closeAfterCall)
                        preview->close();
                }
                if (!going)
                    break;
            }
            doc.end();
            closer.start(0);
            return c.fillSucceeds;
        };
        ui::fncDlgDruck(t.ctx, {.fill = std::move(fill)});
        ASSERT_FALSE(visibleWhenShown.empty());
        EXPECT_TRUE(visibleWhenShown.front());  // the window shows from the first page on
        EXPECT_EQ(pagesWhenShown.front(), 1);
        if (c.closeAfterCall > 0)
            EXPECT_EQ(added, c.closeAfterCall + 1);  // the next grown() said stop
        else
            EXPECT_EQ(added, 6);
        EXPECT_EQ(reachedModal, c.opensModal);
        if (c.opensModal) {
            ASSERT_TRUE(seen);
            EXPECT_EQ(seen->pageCount(), 6);
        }
    }
}

class StoredPrintout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(t.ctx.printFolder())); }
    QString path(const QString& name) const { return QDir(t.ctx.printFolder()).filePath(name); }
    TestContext t;
};

TEST_F(StoredPrintout, MissingOrDamagedFileGivesTheWarningAndNoWindow)
{
    QFile damaged(path("kaputt.vs"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": \"opx-druck\"");
    damaged.close();

    EXPECT_FALSE(fncVSViewer(t.ctx, "x.vs", nullptr));
    EXPECT_FALSE(fncVSViewer(t.ctx, "kaputt.vs", nullptr));
    ASSERT_EQ(t.prompter.shown.size(), 2);
    for (const auto& s : t.prompter.shown) {
        EXPECT_EQ(s.icon, MsgIcon::Warning);
        EXPECT_EQ(s.title, "Hinweis");
    }
    EXPECT_EQ(t.prompter.shown[0].text, "Datei '" + path("x.vs") + "' nicht verfügbar!");
    EXPECT_EQ(t.prompter.shown[1].text,
              "Das Druckdokument '" + path("kaputt.vs") + "' ist beschädigt und kann nicht angezeigt werden.");
}

TEST_F(StoredPrintout, StoredDocumentIsShownModally)
{
    const print::Document doc = fruitPages();
    doc.save(path("liste.vs"));

    std::optional<print::Document> seen;
    bool searchPanel = true;
    WhenModal modal([&](frmDruck& preview) {
        seen = preview.document();
        searchPanel = preview.searchPanelVisible();
    });
    EXPECT_TRUE(fncVSViewer(t.ctx, "liste.vs", nullptr));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, doc);
    EXPECT_FALSE(searchPanel);
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

}  // namespace
