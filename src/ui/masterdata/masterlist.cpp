/*
 * Provides the dialog frame the master-data lists derive from: a QStandardItemModel grid whose
 * rows carry their record key under Qt::UserRole on column 0. currentId, the positioning in
 * showRows and the lookups in updateRows all read that key, so every row is built through itemsOf.
 * A subclass fills the grid with showRows, patches single keys with updateRows and can follow
 * changes of one table with watchChanges. Enter, Delete and double clicks reach it through the
 * virtual editCurrent and removeCurrent.
 */
#include "ui/masterdata/masterlist.h"

#include "core/common/context.h"
#include "core/data/changewatch.h"
#include "ui/common/controls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace opx::ui {

MasterList::MasterList(AppContext& ctx, const char* name, const QString& caption, const QString& gridName,
                       QWidget* parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    m_model = new QStandardItemModel(this);
    m_gdListe = makeGrid(this, "gdListe", gridName);
    m_gdListe->setModel(m_model);
    // The filter catches Enter and Delete before the grid handles them.
    m_gdListe->installEventFilter(this);
    connect(m_gdListe, &QTableView::doubleClicked, this, [this] { editCurrent(); });
}

MasterList::~MasterList() = default;

QList<QStandardItem*> MasterList::itemsOf(const Row& r, const std::vector<int>& numberColumns) const
{
    QList<QStandardItem*> items;
    for (const QString& cell : r.cells)
        items << new QStandardItem(cell);
    for (int c : numberColumns)
        items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The key goes on the first cell only; r.cells must not be empty, and every number column must
    // lie within it.
    items.front()->setData(r.id, Qt::UserRole);
    return items;
}

void MasterList::updateRows(const std::vector<Row>& fresh, const std::vector<int>& ids,
                            const std::vector<int>& numberColumns)
{
    // Keys of the fresh rows map to their index in fresh; a key absent here is gone, and its row
    // is removed.
    std::map<int, int> order;  // key -> place in the fresh rows
    for (std::size_t i = 0; i < fresh.size(); ++i)
        order[fresh[i].id] = static_cast<int>(i);
    // Linear search over the model for a key; -1 when the key is not listed.
    const auto rowOf = [this](int id) {
        for (int i = 0; i < m_model->rowCount(); ++i)
            if (m_model->index(i, 0).data(Qt::UserRole).toInt() == id)
                return i;
        return -1;
    };
    // Taken before rows move, so a current row that is removed and inserted again can be made
    // current at its new place.
    const int current = currentId();
    for (const int id : ids) {
        const int row = rowOf(id);
        const auto it = order.find(id);
        if (it == order.end()) {
            if (row >= 0)
                m_model->removeRow(row);
            continue;
        }
        const Row& r = fresh[static_cast<std::size_t>(it->second)];
        // Its place: behind the listed rows that come before it.
        int place = 0;
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (i == row)
                continue;
            const auto other = order.find(m_model->index(i, 0).data(Qt::UserRole).toInt());
            // Rows whose keys are in fresh count when fresh puts them earlier; other rows count
            // when they stand above the row, which for a new row (row -1) is never. Example: model
            // 5, 7, 9, fresh 5, 9, 7 and key 7: 5 and 9 come before it, place 2, so 7 is removed
            // and inserted at the end.
            if (other == order.end() ? i < row : other->second < it->second)
                ++place;
        }
        // Already at its place: only the texts change, up to the shorter of the cells and the
        // model's columns; key and alignment stay.
        if (row == place) {
            for (int c = 0; c < static_cast<int>(r.cells.size()) && c < m_model->columnCount(); ++c)
                m_model->item(row, c)->setText(r.cells[static_cast<std::size_t>(c)]);
            continue;
        }
        // place was counted without the row itself, so it is still right after the removal.
        if (row >= 0)
            m_model->removeRow(row);
        m_model->insertRow(place, itemsOf(r, numberColumns));
        if (id == current)
            m_gdListe->setCurrentIndex(m_model->index(place, 0));
    }
}

void MasterList::watchChanges(const char* table, std::function<void(const std::vector<int>&)> changed)
{
    // A second call, or a context without a database, starts nothing, and the earlier callback
    // stays.
    if (m_watcher || !m_ctx.hasDb())
        return;
    m_watcher = std::make_unique<ChangeWatcher>(m_ctx.db(), m_ctx.errlog());
    const QString name = QString::fromLatin1(table);
    // Only keys of the named table go to changed, and only when there are any.
    connect(m_watcher.get(), &ChangeWatcher::rowsChanged, this, [name, changed](const std::vector<ChangedRow>& rows) {
        std::vector<int> ids;
        for (const ChangedRow& r : rows)
            if (r.tabelle == name)
                ids.push_back(r.schluessel);
        if (!ids.empty())
            changed(ids);
    });
    // An empty list after a reconnect tells the callback to read everything.
    connect(m_watcher.get(), &ChangeWatcher::connectionRestored, this, [changed] { changed({}); });
    m_watcher->start();
}

int MasterList::currentId() const
{
    // Whichever column is current, the key is read from column 0 of its row.
    const QModelIndex current = m_gdListe->currentIndex();
    if (!current.isValid())
        return 0;
    return m_model->index(current.row(), 0).data(Qt::UserRole).toInt();
}

int MasterList::rowCount() const
{
    return m_model->rowCount();
}

QString MasterList::cellText(int row, int column) const
{
    return m_model->index(row, column).data().toString();
}

void MasterList::showRows(const QStringList& headers, const std::vector<Row>& rows, int positionOn,
                          const std::vector<int>& numberColumns)
{
    // clear drops the headers along with the rows, so they are set again each time.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    int current = rows.empty() ? -1 : 0;
    for (const Row& r : rows)
        m_model->appendRow(itemsOf(r, numberColumns));
    // A positionOn that is not found leaves the first row current; an empty list leaves no current
    // row.
    if (positionOn > 0) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (m_model->index(i, 0).data(Qt::UserRole).toInt() == positionOn) {
                current = i;
                break;
            }
        }
    }
    m_gdListe->resizeColumnsToContents();
    m_gdListe->horizontalHeader()->setStretchLastSection(false);
    // m_stretchColumn has to be set before this call; that column alone takes the room left over.
    m_gdListe->horizontalHeader()->setSectionResizeMode(m_stretchColumn, QHeaderView::Stretch);
    if (current >= 0) {
        m_gdListe->setCurrentIndex(m_model->index(current, 0));
        m_gdListe->scrollTo(m_model->index(current, 0));
    }
}

void MasterList::placeButtons(const std::vector<QPushButton*>& top, QPushButton* last)
{
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : top)
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(last);
    // Passing this makes the row the dialog's layout, which a second call would find already set.
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_gdListe, 1);
    row->addLayout(buttons);
}

bool MasterList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gdListe && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter and Delete are consumed, so the grid does not also handle them; all other events
        // pass on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            editCurrent();
            return true;
        }
        if (key == Qt::Key_Delete) {
            removeCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace opx::ui
