#pragma once

#include <QDialog>
#include <QSet>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

#include <memory>
#include <optional>
#include <vector>

namespace opx {
class AppContext;
class ChangeWatcher;
class PatientListModel;
struct ChangedRow;
}  // namespace opx

namespace opx::ui {

// The patient list "Liste Patienten". fPID is the patient it was opened with
// and hands back: the one chosen, edited or added in it, else the one it was
// opened with. After a deletion it never names a deleted patient: it falls
// back to the number the list was opened with, or 0 when that one was deleted.
class frmPatList final : public QDialog {
    Q_OBJECT

public:
    explicit frmPatList(AppContext& ctx, QWidget* parent = nullptr);
    ~frmPatList() override;

    int fPID = 0;
    QString fMode = QStringLiteral("S");

    // Takes fPID as the number the list was opened with; the list opens empty.
    // While it is open, patients another workstation changes are brought up
    // to date in the list shown.
    void load();
    // Runs the search of the search field; the current row moves to the patient
    // when more than one row is shown and pid is above 0. A refused or failed
    // search leaves the list as it was.
    void fncReq(int pid);

    // The patient of the current row; 0 without one.
    int currentPid() const;
    int rowCount() const;

    void sfSuche_Click();
    void sfEdit_Click();
    void sfAdd_Click();
    void sfDel_Click();
    void sfWahl_Click();
    void sfExit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& m_ctx;
    int m_openedWith = 0;
    QSet<int> m_deleted;
    std::optional<QString> m_searched;  // the search the list shows
    std::unique_ptr<ChangeWatcher> m_watcher;
    void patientsChanged(const std::vector<ChangedRow>& rows);
    PatientListModel* m_model;

    QTableView* m_gdPat;
    QLineEdit* m_txSuche;
    QPushButton* m_sfSuche;
    QPushButton* m_sfEdit;
    QPushButton* m_sfAdd;
    QPushButton* m_sfDel;
    QPushButton* m_sfWahl;
    QPushButton* m_sfExit;
};

struct PatListInput {
    int pid = 0;                         // the patient to start from (and to hand back unless another is chosen)
    QString mode = QStringLiteral("S");  // "S": selection
};

struct PatListResult {
    int pid = 0;  // the patient chosen, edited or added; else the one the list was opened with
};

// The patient list "Liste Patienten", modal.
PatListResult fncDlgPatList(AppContext& ctx, PatListInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
