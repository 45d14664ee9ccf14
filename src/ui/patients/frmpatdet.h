#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
struct PatientRecord;
}  // namespace opx

namespace opx::ui {

// The patient editor. fPID is the patient to edit, 0 for a new one; after a
// successful save of a new patient it holds the new number.
class frmPatDet final : public QDialog {
    Q_OBJECT

public:
    explicit frmPatDet(AppContext& ctx, QWidget* parent = nullptr);

    int fPID = 0;

    // Fills the lists, sets the title and loads the row of fPID.
    void load();
    // Puts the row of fPID into the fields; the presets stay when there is none.
    void fncReq();
    // Checks and writes the fields; true when saved.
    bool fncSave();

    void sfOK_Click();
    void sfExit_Click();
    void sfCopyPNNAME_Click();
    void sfDelMV_Click();
    void sfChkSVPat_Click();
    void sfChkSVHV_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void fillLists();
    void putFields(const PatientRecord& r);
    PatientRecord fields() const;
    // The clean-up of a field that is left; false when its date is invalid.
    bool cleanUp(QLineEdit* field);

    AppContext& m_ctx;
    bool m_checkingDate = false;

    QLineEdit* txPNNAME;
    QLineEdit* txPVNAME;
    QLineEdit* txPTITEL;
    QLineEdit* txPGEBDAT;
    QLineEdit* txPSVNR;
    QComboBox* ddPGESCH;
    QLineEdit* txPSTRASSE;
    QLineEdit* txPPLZ;
    QLineEdit* txPORT;
    QComboBox* ddSVLKZ;
    QLineEdit* txVNNAME;
    QLineEdit* txVVNAME;
    QLineEdit* txVTITEL;
    QLineEdit* txVGEBDAT;
    QLineEdit* txVSVNR;
    QComboBox* ddVGESCH;
    QComboBox* ddKasse;
    QComboBox* ddSVKAT;
    QCheckBox* cbREZGEBFREI;
    QPushButton* sfCopyPNNAME;
    QPushButton* sfDelMV;
    QPushButton* sfChkSVPat;
    QPushButton* sfChkSVHV;
    QPushButton* sfOK;
    QPushButton* sfExit;
};

// Shows the patient editor modally for pid (0: a new patient) and returns its
// fPID when it closes: the saved patient, the unchanged number, or 0 when a
// new patient was cancelled.
int fncDlgPatDet(AppContext& ctx, int pid, QWidget* parent = nullptr);

}  // namespace opx::ui
