#include "ui/masterdata/masterlist.h"

#include "ui/common/controls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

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
    m_gdListe->installEventFilter(this);
    connect(m_gdListe, &QTableView::doubleClicked, this, [this] { editCurrent(); });
}

int MasterList::currentId() const
{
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
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    int current = rows.empty() ? -1 : 0;
    for (const Row& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& cell : r.cells)
            items << new QStandardItem(cell);
        for (int c : numberColumns)
            items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items.front()->setData(r.id, Qt::UserRole);
        m_model->appendRow(items);
    }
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
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_gdListe, 1);
    row->addLayout(buttons);
}

bool MasterList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gdListe && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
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
