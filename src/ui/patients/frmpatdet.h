#pragma once

#include "core/patients/patients.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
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
    // Checks and writes the fields the user changed; true when saved. When
    // the patient changed or went meanwhile nothing is written and, if the
    // user chooses so, the fields are loaded again.
    bool fncSave();
    // Closing with changed fields asks whether to save them first.
    void reject() override;

    void sfOK_Click();
    void sfExit_Click();
    void sfCopyPNNAME_Click();
    void sfDelMV_Click();
    void sfChkSVPat_Click();
    void sfChkSVHV_Click();
    // Saves, and on success opens the EU insurance card of the patient; the
    // editor stays open.
    void sfEKVK_Click();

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
    Loaded<PatientRecord> m_loaded;  // the fields as shown after loading or saving

    QLineEdit* m_txPNNAME;
    QLineEdit* m_txPVNAME;
    QLineEdit* m_txPTITEL;
    QLineEdit* m_txPGEBDAT;
    QLineEdit* m_txPSVNR;
    QComboBox* m_ddPGESCH;
    QLineEdit* m_txPSTRASSE;
    QLineEdit* m_txPPLZ;
    QLineEdit* m_txPORT;
    QComboBox* m_ddSVLKZ;
    QLineEdit* m_txVNNAME;
    QLineEdit* m_txVVNAME;
    QLineEdit* m_txVTITEL;
    QLineEdit* m_txVGEBDAT;
    QLineEdit* m_txVSVNR;
    QComboBox* m_ddVGESCH;
    QComboBox* m_ddKasse;
    QComboBox* m_ddSVKAT;
    QCheckBox* m_cbREZGEBFREI;
    QPushButton* m_sfCopyPNNAME;
    QPushButton* m_sfDelMV;
    QPushButton* m_sfChkSVPat;
    QPushButton* m_sfChkSVHV;
    QPushButton* m_sfEKVK;
    QPushButton* m_sfVerlauf;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct PatDetInput {
    int pid = 0;  // the patient to edit, 0 for a new one
};

struct PatDetResult {
    // The editor's fPID when it closed: the saved patient, the unchanged
    // number, or 0 when a new patient was cancelled.
    int pid = 0;
    bool saved = false;  // closed with "&OK" after a successful save
};

// Shows the patient editor modally until it is closed.
PatDetResult fncDlgPatDet(AppContext& ctx, PatDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
