#pragma once

#include "core/masterdata/practice.h"
#include "ui/print/printers.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}  // namespace opx

namespace opx::ui {

// "Einstellungen": the practice's own data, the exchange folders and the
// printer every printout uses. "OK" writes them; "Abbrechen", Escape and the
// close button ask first when something was changed.
class frmStEinstellungen final : public QDialog {
    Q_OBJECT

public:
    explicit frmStEinstellungen(AppContext& ctx, QWidget* parent = nullptr);

    // The printers offered (the platform's by default); set before load().
    void setPrinters(Printers& printers) { m_printers = &printers; }
    // Fills the lists and the fields from the parameters and the stored printer.
    void load();
    bool fncSave();
    // True when a field differs from what was loaded or last saved.
    bool changed() const;
    void sfOK_Click();
    void sfEldaDir_Click();
    void reject() override;

private:
    void buildLayout();
    void putFields(const PracticeSettings& s);
    PracticeSettings fields() const;
    // "..." beside a folder field: the folder dialog's choice replaces it.
    void chooseFolder(QLineEdit* field);
    // The hint beside a folder field naming a folder not on this computer.
    void showFolderHint(QLineEdit* field, QLabel* hint);

    AppContext& m_ctx;
    PracticeSettingsLoaded m_loaded;  // the fields as shown after loading or saving
    SystemPrinters m_systemPrinters;
    Printers* m_printers = &m_systemPrinters;

    QLineEdit* m_txNAME;
    QLineEdit* m_txZUSATZ;
    QLineEdit* m_txSTRASSE;
    QLineEdit* m_txPLZ;
    QLineEdit* m_txORT;
    QComboBox* m_ddBL;
    QLineEdit* m_txEMAIL;
    QLineEdit* m_txVPNR;
    QLineEdit* m_txADRCODE;
    QLineEdit* m_txVPNRVO;
    QLineEdit* m_txFACHGEBIET;
    QLineEdit* m_txDVR;
    QLineEdit* m_txUID;
    QLineEdit* m_txBIC;
    QLineEdit* m_txBANK;
    QLineEdit* m_txIBAN;
    QLineEdit* m_txELDASNR;
    QLineEdit* m_txELDADIR;
    QPushButton* m_sfELDADIR;
    QLabel* m_lbELDADIR;
    QLineEdit* m_txELDAEMPF;
    QPushButton* m_sfELDAEMPF;
    QLabel* m_lbELDAEMPF;
    QLineEdit* m_txKOPIEDIR;
    QPushButton* m_sfKOPIEDIR;
    QLabel* m_lbKOPIEDIR;
    QComboBox* m_ddDrucker;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct StEinstellungenInput {};
struct StEinstellungenResult {
    bool saved = false;
};

StEinstellungenResult fncDlgStEinstellungen(AppContext& ctx, StEinstellungenInput input, QWidget* parent = nullptr);

// When the program has started: this workstation's settings kept under the
// practice's earlier section are carried over, and while practice data the
// billing needs are missing (a new practice's first start) the settings screen
// opens modally over the main window. True when it was opened; cancelling it
// leaves the program as usable as before.
bool fncFirstStart(AppContext& ctx, QWidget* parent);

// fncCheckBenutzerdaten: true when the practice data the billing needs are
// there; otherwise shows what is missing, opens the settings screen and is false.
bool fncCheckBenutzerdaten(AppContext& ctx, QWidget* parent = nullptr);

}  // namespace opx::ui
