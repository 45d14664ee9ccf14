#include "ui/common/windowmemory.h"

#include "core/common/settingkeys.h"
#include "dbcontext.h"
#include "ui/masterdata/frmstdiag.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace opx;

namespace {

// A window with a splitter between a table and a tree. The table's model is
// set after the window is shown and is refilled as the master-data lists do it
// (cleared, captions set, fitted to the contents).
class Probe : public QDialog {
public:
    explicit Probe(int columns = 4) : m_columns(columns)
    {
        setObjectName(QStringLiteral("frmProbe"));
        auto* layout = new QHBoxLayout(this);
        splitter = new QSplitter(this);
        splitter->setObjectName(QStringLiteral("spTeiler"));
        table = new QTableView(splitter);
        table->setObjectName(QStringLiteral("gdListe"));
        tree = new QTreeView(splitter);
        tree->setObjectName(QStringLiteral("gdBaum"));
        auto* treeModel = new QStandardItemModel(0, 3, this);
        tree->setModel(treeModel);
        layout->addWidget(splitter);
    }

    void fill()
    {
        if (!table->model())
            table->setModel(new QStandardItemModel(this));
        auto* model = static_cast<QStandardItemModel*>(table->model());
        model->clear();
        QStringList captions;
        for (int c = 0; c < m_columns; ++c)
            captions << QStringLiteral("Spalte %1").arg(c);
        model->setHorizontalHeaderLabels(captions);
        model->appendRow(new QStandardItem(QStringLiteral("x")));
        table->resizeColumnsToContents();
    }

    QHeaderView* header() const { return table->horizontalHeader(); }

    QSplitter* splitter;
    QTableView* table;
    QTreeView* tree;

private:
    int m_columns;
};

class WindowMemoryTest : public ::testing::Test {
protected:
    WindowMemoryTest() : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat), memory(settings)
    {
        memory.watchApplication();
    }

    // Shows the window and lets queued work (a restore after the model came) run.
    static void showAndSettle(QWidget& w)
    {
        w.show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QSettings settings;
    ui::WindowMemory memory;
};

TEST_F(WindowMemoryTest, ANewWindowOpensAsTheLastWasLeft)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Probe w;
        showAndSettle(w);
        w.fill();
        QCoreApplication::processEvents();
        w.resize(430, 270);
        w.move(available.topLeft() + QPoint(25, 35));
        w.header()->resizeSection(1, 171);
        w.header()->moveSection(3, 0);
        w.header()->hideSection(2);
        w.tree->header()->resizeSection(0, 57);
        w.splitter->setSizes({300, 100});
        const QList<int> sizes = w.splitter->sizes();
        w.close();
        EXPECT_EQ(settings.value("Fenster/frmProbe/Spalten/gdListe/Anzahl").toInt(), 4);

        Probe again;
        showAndSettle(again);
        EXPECT_EQ(again.size(), QSize(430, 270));
        EXPECT_EQ(again.pos(), available.topLeft() + QPoint(25, 35));
        EXPECT_EQ(again.splitter->sizes(), sizes);
        EXPECT_EQ(again.tree->header()->sectionSize(0), 57);
        // The table's columns come with its model, after the window is shown.
        again.fill();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.header()->sectionSize(1), 171);
        EXPECT_EQ(again.header()->visualIndex(3), 0);
        EXPECT_TRUE(again.header()->isSectionHidden(2));

        // Refilled while open, the list keeps the widths the user gave it.
        again.header()->resizeSection(0, 88);
        again.fill();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.header()->sectionSize(0), 88);
        EXPECT_EQ(again.header()->sectionSize(1), 171);
        again.close();
    }
    Probe third;
    showAndSettle(third);
    third.fill();
    QCoreApplication::processEvents();
    EXPECT_EQ(third.header()->sectionSize(0), 88);
}

TEST_F(WindowMemoryTest, ColumnsSavedForAnotherColumnCountAreIgnored)
{
    Probe w(4);
    showAndSettle(w);
    w.fill();
    QCoreApplication::processEvents();
    w.header()->resizeSection(0, 211);
    w.close();

    Probe fewer(3);
    showAndSettle(fewer);
    fewer.fill();
    QCoreApplication::processEvents();
    EXPECT_EQ(fewer.header()->count(), 3);
    EXPECT_NE(fewer.header()->sectionSize(0), 211);
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(fewer.header()->isSectionHidden(c));
    fewer.close();
    EXPECT_EQ(settings.value("Fenster/frmProbe/Spalten/gdListe/Anzahl").toInt(), 3);
}

TEST_F(WindowMemoryTest, AWindowLeftOutsideTheScreenComesBackOntoIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint outside[] = {available.bottomRight() + QPoint(500, 400), available.topLeft() - QPoint(900, 700)};
    for (const QPoint& at : outside) {
        Probe w;
        showAndSettle(w);
        w.resize(available.width() + 300, 200);
        w.move(at);
        w.close();

        Probe again;
        showAndSettle(again);
        EXPECT_TRUE(available.contains(again.frameGeometry()))
            << again.frameGeometry().x() << "," << again.frameGeometry().y();
        again.close();
    }
}

TEST(WindowMemory, KeptWithinTheAvailableArea)
{
    const QRect area(0, 30, 1400, 870);
    const struct {
        QRect rect, kept;
    } cases[] = {
        {{100, 100, 600, 400}, {100, 100, 600, 400}},     // inside: unchanged
        {{1200, 800, 600, 400}, {800, 500, 600, 400}},    // beyond the right and bottom edges
        {{-3000, -20, 600, 400}, {0, 30, 600, 400}},      // left of and above the area
        {{50, 60, 2000, 1200}, {0, 30, 1400, 870}},       // larger than the area
        {{5000, 5000, 300, 200}, {1100, 700, 300, 200}},  // on a screen no longer there
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::keptWithin(c.rect, area), c.kept) << c.rect.x() << "," << c.rect.y();
}

// A master-data list clears and refills its model on every reload; the widths
// given to its columns stay through reloads and come back in the next window.
TEST_F(WindowMemoryTest, AMasterDataListKeepsItsColumnsThroughReloads)
{
    test::DbContext d(Backend::SQLite);
    int width = 0;
    {
        ui::frmStDiagList list(d.ctx());
        list.fncReq(0);
        showAndSettle(list);
        QHeaderView* header = list.findChild<QTableView*>("gdListe")->horizontalHeader();
        // The first column takes the room left; the second is the user's to size.
        width = header->sectionSize(1) + 97;
        header->resizeSection(1, width);
        list.fncReq(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(header->sectionSize(1), width);
        list.close();
    }
    ui::frmStDiagList list(d.ctx());
    list.fncReq(0);
    showAndSettle(list);
    EXPECT_EQ(list.findChild<QTableView*>("gdListe")->horizontalHeader()->sectionSize(1), width);
}

}  // namespace
