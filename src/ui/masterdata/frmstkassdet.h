#pragma once

#include "core/masterdata/funds.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}  // namespace opx

namespace opx::ui {

// "Kasse": the dialog of one fund. fKASSID is the fund, 0 for a new one; after
// a save of a new fund it holds the new key.
class frmStKassDet final : public QDialog {
    Q_OBJECT

public:
    explicit frmStKassDet(AppContext& ctx, QWidget* parent = nullptr);

    int fKASSID = 0;
    bool saved() const { return m_saved; }

    // Fills the lists, sets the caption and loads the fund of fKASSID.
    void load();
    void fncReq();
    // Writes the fields the user changed; true when saved. When the fund
    // changed or went meanwhile nothing is written and, if the user chooses
    // so, the fields are loaded again.
    bool fncSave();
    // Closing with changed fields asks whether to save them first.
    void reject() override;

    void sfOK_Click();
    void sfCopyAdr_Click();
    // The positions of the fund; a new fund is saved first, so that its
    // positions belong to its key.
    void sfPositionen_Click();

    // The position list (fncDlgStKassPosList by default); tests answer it instead.
    std::function<void(int kassId)> showPositions;

private:
    void buildLayout();
    void putFields(const FundForm& f);
    FundForm fields() const;
    void setCaption();

    AppContext& m_ctx;
    bool m_saved = false;
    Loaded<FundForm> m_loaded;  // the fields as shown after loading or saving

    QLineEdit* m_txKBEZ;
    QLineEdit* m_txBEZ;
    QLineEdit* m_txZUSATZ;
    QLineEdit* m_txEXTID;
    QLineEdit* m_txSTRASSE;
    QLineEdit* m_txPLZ;
    QLineEdit* m_txORT;
    QLineEdit* m_txVSTRASSE;
    QLineEdit* m_txVPLZ;
    QLineEdit* m_txVORT;
    QLineEdit* m_txTEL;
    QLineEdit* m_txFAX;
    QLineEdit* m_txEMAIL;
    QComboBox* m_ddSBTYP;
    QLineEdit* m_txSBPRZ;
    QLineEdit* m_mxSBMINBRUTTO1;
    QLineEdit* m_mxSBMINBRUTTO2;
    QLineEdit* m_mxSBMINBRUTTO3;
    QLineEdit* m_mxKAMAXBRUTTO;
    QCheckBox* m_cbKZVERRPAT;
    QLineEdit* m_txSVKASSNR;
    QComboBox* m_ddSVBLNR;
    QLineEdit* m_txSVADRCODE;
    QLineEdit* m_txSVVPNR;
    QCheckBox* m_cbKZBRIWERTE;
    QCheckBox* m_cbKZBEWILLNR;
    QComboBox* m_ddABRBEZUG;
    QCheckBox* m_cbKZUPDATE;
    QLineEdit* m_txUIDNR;
    QPushButton* m_sfCopyAdr;
    QPushButton* m_sfPositionen;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct StKassDetInput {
    int kassId = 0;  // the fund to edit, 0 for a new one
};

struct StKassDetResult {
    // The dialog's fKASSID when it closed: the saved fund, the unchanged key,
    // or 0 when a new fund was cancelled unsaved.
    int kassId = 0;
    bool saved = false;  // a save succeeded while the dialog was open
};

StKassDetResult fncDlgStKassDet(AppContext& ctx, StKassDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
