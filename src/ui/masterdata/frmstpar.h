#pragma once

#include <QDialog>

#include <set>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace opx {
class AppContext;
enum class ParameterOrder;
}  // namespace opx

namespace opx::ui {

// "Parameter": the rows of OPX_STPAR of one workstation number, edited in the
// grid. An edited row is written when another row becomes the current one, on
// "&Speichern" and on "&Beenden"; Escape and the close button ask first when an
// edit is pending. Closing reloads the parameter map.
class frmStPar final : public QDialog {
    Q_OBJECT

public:
    explicit frmStPar(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the rows of the chosen view again; a blank workstation number
    // leaves the grid as it is.
    void fncReq();
    // Writes the edited rows: of each only the cells changed, and only while
    // the row still holds what was loaded. False when a write failed
    // (reported) or a row had changed meanwhile (the user was asked whether
    // to reload or go on editing).
    bool fncCommit();

    void sfAdd_Click();
    void sfDel_Click();
    void sfSave_Click();

    QTableView* grid() const { return m_gdPar; }
    int rowCount() const;

    // True when a cell holds a value not yet written (a cell still being
    // edited counts with the text typed).
    bool hasPendingEdit();
    void reject() override;
    void done(int result) override;

private:
    void sortBy(int column);
    void showView();
    // The option buttons and number of the rows shown, after a view change refused.
    void restoreView();
    void fillRows(int workstation);
    // A cell still being edited hands its text to the model.
    void takeOpenEdit();

    AppContext& m_ctx;
    ParameterOrder m_order;
    std::set<int> m_edited;  // rows of the model changed since the last write
    bool m_filling = false;
    bool m_refused = false;  // the last commit was refused: a row changed meanwhile
    bool m_discard = false;  // closing throws the pending edits away
    bool m_shownGlobal = true;
    int m_shownWorkstation = 0;

    QStandardItemModel* m_model;
    QRadioButton* m_opGlobal;
    QRadioButton* m_opPlatz;
    QLineEdit* m_txPlatz;
    QTableView* m_gdPar;
    QPushButton* m_sfAdd;
    QPushButton* m_sfDel;
    QPushButton* m_sfSave;
    QPushButton* m_sfExit;
};

struct StParInput {};
struct StParResult {};

StParResult fncDlgStPar(AppContext& ctx, StParInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
