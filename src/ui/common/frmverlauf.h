#pragma once

#include "core/store/historystore.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace opx {
class AppContext;
}

namespace opx::ui {

// "Verlauf": what happened to a claim (with its positions), a patient or a
// fund (with its positions), oldest first, one row per change: when, on which
// workstation, what, the field and its old and new value. Read only.
class frmVerlauf final : public QDialog {
    Q_OBJECT

public:
    explicit frmVerlauf(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the history of the subject; an error reading it is reported and
    // leaves the grid empty.
    void load(HistoryStore::Subject subject, int key);

    // "Verlauf Schein Nr. 1001", "Verlauf Patient Nr. 7", "Verlauf Kasse Nr. 5".
    static QString caption(HistoryStore::Subject subject, int key);

private:
    AppContext& m_ctx;
    QLabel* m_lbTitel;
    QStandardItemModel* m_model;
    QTableView* m_gdVerlauf;
    QPushButton* m_sfExit;
};

struct VerlaufInput {
    HistoryStore::Subject subject = HistoryStore::Subject::Claim;
    int key = 0;
};
struct VerlaufResult {};

// Shows the history window modally until it is closed.
VerlaufResult fncDlgVerlauf(AppContext& ctx, VerlaufInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
