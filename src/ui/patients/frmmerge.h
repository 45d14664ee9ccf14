#pragma once

#include "core/store/patientstore.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace opx {
class AppContext;
class PatientListModel;
}  // namespace opx

namespace opx::ui {

// "OPX Patientenzusammenführung": which of the local patients in fPatList a
// patient of the practice system belongs to. fPID is the one chosen, 0 for none.
class frmMerge final : public QDialog {
    Q_OBJECT

public:
    explicit frmMerge(AppContext& ctx, QWidget* parent = nullptr);

    QString fInfo;
    std::vector<PatientStore::ListRow> fPatList;
    int fPID = 0;

    // Shows fInfo and the rows of fPatList, the first one current.
    void load();

    void sfOK_Click();
    void sfExit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& m_ctx;
    PatientListModel* m_model;
    QLabel* m_lbInfo;
    QTableView* m_gdPat;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct MergeInput {
    QString info;                                 // the text at the top
    std::vector<PatientStore::ListRow> patients;  // the candidates
};

struct MergeResult {
    int pid = 0;  // the patient chosen; 0 for none ("&Beenden")
};

// Shows the merge dialog modally until it is closed.
MergeResult fncDlgMerge(AppContext& ctx, MergeInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
