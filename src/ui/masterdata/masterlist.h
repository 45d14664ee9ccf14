#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace opx {
class AppContext;
class ChangeWatcher;
}  // namespace opx

namespace opx::ui {

// The frame of the master-data lists: a grid of records keyed by a number and
// the window's buttons beside it. Enter and a double click in the grid edit
// the current row, the Delete key removes it, Escape closes the window.
class MasterList : public QDialog {
    Q_OBJECT

public:
    // The key of the current row; 0 when the grid has none.
    int currentId() const;
    ~MasterList() override;
    int rowCount() const;
    // The text shown in a cell.
    QString cellText(int row, int column) const;

protected:
    MasterList(AppContext& ctx, const char* name, const QString& caption, const QString& gridName, QWidget* parent);

    struct Row {
        int id = 0;
        QStringList cells;
    };
    // Shows the rows under the headers; the row with key positionOn becomes
    // the current one when positionOn is above 0 and it is listed, otherwise
    // the first row.
    // Numbers stand right in their cells; the column stretch takes the room
    // left over.
    void showRows(const QStringList& headers, const std::vector<Row>& rows, int positionOn,
                  const std::vector<int>& numberColumns = {});
    // Brings the rows of the keys named up to date from the rows read anew
    // (all of them, in the list's order): each is changed in place, moved to
    // its place, added or removed; other rows and the current row stay.
    void updateRows(const std::vector<Row>& fresh, const std::vector<int>& ids,
                    const std::vector<int>& numberColumns = {});
    // While the window is open, changed reports the keys of table that other
    // workstations changed (an empty list after a lost connection came back:
    // everything may have changed). Started once; nothing without a database.
    void watchChanges(const char* table, std::function<void(const std::vector<int>&)> changed);
    // The buttons in a column right of the grid; the last stands at its foot.
    void placeButtons(const std::vector<QPushButton*>& top, QPushButton* last);

    virtual void editCurrent() = 0;
    virtual void removeCurrent() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

    AppContext& m_ctx;
    int m_stretchColumn = 0;
    QTableView* m_gdListe;
    QStandardItemModel* m_model;

private:
    QList<QStandardItem*> itemsOf(const Row& r, const std::vector<int>& numberColumns) const;
    std::unique_ptr<ChangeWatcher> m_watcher;
};

}  // namespace opx::ui
