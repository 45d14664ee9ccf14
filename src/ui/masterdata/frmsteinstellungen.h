#pragma once

#include "core/masterdata/practice.h"
#include "ui/print/printers.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}  // namespace opx

namespace opx::ui {

// "Einstellungen": the practice's own data and the printer every printout
// uses. "OK" writes them; Escape closes without writing.
class frmStEinstellungen final : public QDialog {
    Q_OBJECT

public:
    explicit frmStEinstellungen(AppContext& ctx, QWidget* parent = nullptr);

    // The printers offered (the platform's by default); set before load().
    void setPrinters(Printers& printers) { m_printers = &printers; }
    // Fills the lists and the fields from the parameters and the stored printer.
    void load();
    bool fncSave();
    void sfOK_Click();
    void sfEldaDir_Click();

private:
    void buildLayout();
    void putFields(const PracticeSettings& s);
    PracticeSettings fields() const;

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
    QLineEdit* m_txDVR;
    QLineEdit* m_txUID;
    QLineEdit* m_txBIC;
    QLineEdit* m_txBANK;
    QLineEdit* m_txIBAN;
    QLineEdit* m_txELDASNR;
    QLineEdit* m_txELDADIR;
    QPushButton* m_sfELDADIR;
    QComboBox* m_ddDrucker;
    QPushButton* m_sfOK;
};

struct StEinstellungenInput {};
struct StEinstellungenResult {
    bool saved = false;
};

StEinstellungenResult fncDlgStEinstellungen(AppContext& ctx, StEinstellungenInput input, QWidget* parent = nullptr);

// fncCheckBenutzerdaten: true when the practice data the billing needs are
// there; otherwise shows what is missing, opens the settings screen and is false.
bool fncCheckBenutzerdaten(AppContext& ctx, QWidget* parent = nullptr);

}  // namespace opx::ui
