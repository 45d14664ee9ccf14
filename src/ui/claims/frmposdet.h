#pragma once

#include "core/store/records.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace opx {
class AppContext;
struct PosDetFields;
enum class EyeValueKind;
}  // namespace opx

namespace opx::ui {

// "Kassenposition": quantity, amounts, deductible flags, lens values and body
// region of the claim position fSCHEINPOSID. "Hole Brille" / "Hole Refrak"
// take the lens values the practice system left in the patient fPID; the
// save checks them against the fund fKASSID.
class frmPosDet final : public QDialog {
    Q_OBJECT

public:
    explicit frmPosDet(AppContext& ctx, QWidget* parent = nullptr);

    int fPID = 0;
    int fSCHEINPOSID = 0;
    int fKASSID = 0;

    void load();
    void fncReq();
    bool fncSave();
    void sfOK_Click();
    // Closing with changed fields asks whether to save them first.
    void reject() override;
    void sfEntferneBrillenwerte_Click();
    void sfHoleBrille_Click();
    void sfHoleRefrak_Click();

    bool saved() const { return m_saved; }

private:
    void buildLayout();
    void putFields(const PosDetFields& f);
    void putLensFields(const PosDetFields& f);
    PosDetFields fields() const;
    void fncSphCylVonOrdiSys(EyeValueKind kind);

    AppContext& m_ctx;
    bool m_saved = false;
    std::optional<ClaimPosition> m_loaded;  // as read or last written, with its row version

    QLineEdit* m_txANZ;
    QLineEdit* m_txKBEZ;
    QLineEdit* m_txBEZ;
    QLineEdit* m_mxTARIFNETTO;
    QLineEdit* m_mxSBBRUTTO;
    QLineEdit* m_mxMAXKABRUTTO;
    QCheckBox* m_cbKZNOSB;
    QCheckBox* m_cbSBTYP;
    QLineEdit* m_txRSPH;
    QLineEdit* m_txRCYL;
    QLineEdit* m_txRAXE;
    QLineEdit* m_txRADD;
    QLineEdit* m_txLSPH;
    QLineEdit* m_txLCYL;
    QLineEdit* m_txLAXE;
    QLineEdit* m_txLADD;
    QComboBox* m_ddKREG;
    QPushButton* m_sfEntferneBrillenwerte;
    QPushButton* m_sfHoleBrille;
    QPushButton* m_sfHoleRefrak;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct PosDetInput {
    int pid = 0;          // the claim's patient, whose stored eye values "Hole Brille" / "Hole Refrak" take
    int scheinPosId = 0;  // the claim position to edit
    int kassId = 0;       // the claim's fund
};

struct PosDetResult {
    int scheinPosId = 0;
    bool saved = false;  // closed with "&OK" after a successful save
};

// The position dialog "Kassenposition", modal.
PosDetResult frmDlgPosDet(AppContext& ctx, PosDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
