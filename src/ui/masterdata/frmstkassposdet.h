#pragma once

#include "core/masterdata/funds.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}  // namespace opx

namespace opx::ui {

// "Kassenposition": the dialog of one position. fKASSLEISTID 0 is a new
// position of the fund fKASSID; after a save it holds the position's key.
class frmStKassPosDet final : public QDialog {
    Q_OBJECT

public:
    explicit frmStKassPosDet(AppContext& ctx, QWidget* parent = nullptr);

    int fKASSID = 0;
    int fKASSLEISTID = 0;

    void load();
    void fncReq();
    // Writes the fields the user changed; true when saved. When the position
    // changed or went meanwhile nothing is written and, if the user chooses
    // so, the fields are loaded again.
    bool fncSave();
    // Closing with changed fields asks whether to save them first.
    void reject() override;
    void sfOK_Click();

private:
    void buildLayout();
    void putFields(const FundPositionForm& f);
    FundPositionForm fields() const;

    AppContext& m_ctx;
    Loaded<FundPositionForm> m_loaded;  // the fields as shown after loading or saving

    QLineEdit* m_txPOSNR;
    QLineEdit* m_txKBEZ;
    QLineEdit* m_txFLGNR;
    QLineEdit* m_txBEZ;
    QLineEdit* m_mxTARIFNETTO;
    QLineEdit* m_mxSBBRUTTO;
    QLineEdit* m_mxMAXKABRUTTO;
    QCheckBox* m_cbKZNOSB;
    QLineEdit* m_txMWSTSATZ;
    QLineEdit* m_txANZ;
    QComboBox* m_ddGRP;
    QComboBox* m_ddVART;
    QLineEdit* m_txEXTID;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct StKassPosDetInput {
    int kassId = 0;       // the fund a new position belongs to
    int kassLeistId = 0;  // the position to edit, 0 for a new one
};

struct StKassPosDetResult {
    int kassLeistId = 0;  // the saved position, the unchanged key, or 0 for a cancelled new one
    bool saved = false;
};

StKassPosDetResult fncDlgStKassPosDet(AppContext& ctx, StKassPosDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
