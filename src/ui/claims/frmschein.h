#pragma once

#include "core/claims/claim.h"
#include "ui/print/frmdruck.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace opx {
class AppContext;
}

namespace opx::ui {

// The claim editor. fSCHEINID is the claim to edit, 0 for a new one: opening
// then creates the claim row, and closing the editor while the claim has no
// patient deletes it again with its positions.
class frmSchein final : public QDialog {
    Q_OBJECT

public:
    explicit frmSchein(AppContext& ctx, QWidget* parent = nullptr);

    int fSCHEINID = 0;

    // Fills the lists and loads (or creates) the claim of fSCHEINID.
    void load();
    bool loading() const { return m_loading; }
    // What the editor holds, its fields read in.
    const ScheinEditState& state();

    // Recalculates from the fields as they stand.
    void fncCalc();
    // Checks and writes the claim; true when it was written.
    bool fncSave();
    // The position grid and the caption of the date.
    void fncReqDet();

    void sfPatWahl_Click();
    void sfPatEdit_Click();
    void sfPatNeu_Click();
    void sfKassWahl_Click();
    void sfZuweiser_Click();
    void sfPosAdd_Click();
    void sfPosPaar_Click();
    void sfPosEdit_Click();
    void sfPosDel_Click();
    void sfInfoLetzterSchein_Click();
    void sfAbrReset_Click();
    void sfDruckVO_Click();
    void sfOK_Click();
    void sfExit_Click();

    // Shows a printout in the preview (fncDlgDruck by default); tests look at
    // what the window hands over instead.
    std::function<DruckResult(DruckInput)> showPreview;

    // Closing with what a save would still write asks whether to save first.
    void reject() override;
    void done(int result) override;

protected:
    // Enter in the positions grid opens the position, as a double click does,
    // instead of saving the claim through the default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    // The fields into the state, and the state into the fields.
    void readFields();
    void showFields();
    void setOptionalDate(QCheckBox* box, QDateEdit* date, const std::optional<QDate>& value);
    int chooseFund();
    int choosePosition(int kassId);
    int currentPositionId() const;
    void takePatient(int pid);
    void vdatChanged();

    AppContext& m_ctx;
    ScheinEditState m_s;
    ScheinEditState m_shown;  // as shown after loading, saving or reloading
    bool m_loading = false;
    bool m_closed = false;
    // "&OK" kept the editor open once after the warning about missing spectacle values.
    bool m_keptOpenForSpectacleValues = false;

    QLabel* m_lbPatient;
    QPushButton* m_sfPatWahl;
    QPushButton* m_sfPatEdit;
    QPushButton* m_sfPatNeu;
    QLabel* m_lbKasse;
    QPushButton* m_sfKassWahl;
    QLineEdit* m_txEXTID;
    QLabel* m_lbINFO;
    QLineEdit* m_txBEWNR;
    QLineEdit* m_txVPNUW;
    QPushButton* m_sfZuweiser;
    QComboBox* m_ddDIAG;
    QComboBox* m_ddSBTYP;
    QLineEdit* m_mxSBMINBRUTTO;
    QLineEdit* m_mxKAMAXBRUTTO;
    QStandardItemModel* m_posModel;
    QTableView* m_gdPos;
    QPushButton* m_sfPosAdd;
    QPushButton* m_sfPosPaar;
    QPushButton* m_sfPosEdit;
    QPushButton* m_sfPosDel;
    QPushButton* m_sfCalc;
    QLineEdit* m_mxSBBRUTTO;
    QLineEdit* m_mxKABRUTTO;
    QLabel* m_lbLimit;
    QCheckBox* m_cbVerrPat;
    QCheckBox* m_cbKZNOSB;
    QLabel* m_lbVDAT;
    QDateEdit* m_dpVDAT;
    QCheckBox* m_cbBHKZ;
    QCheckBox* m_cbDATBEW;
    QDateEdit* m_dpDATBEW;
    QCheckBox* m_cbKZABG;
    QLineEdit* m_txABLEHNGRUND;
    QCheckBox* m_cbDATEMP;
    QDateEdit* m_dpDATEMP;
    QCheckBox* m_cbKZSIGN;
    QLineEdit* m_txKASSABRID;
    QPushButton* m_sfAbrReset;
    QCheckBox* m_cbKZVORZ;
    QLineEdit* m_txTXT;
    QPushButton* m_sfInfoLetzterSchein;
    QPushButton* m_sfDruckVO;
    QPushButton* m_sfVerlauf;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct ScheinInput {
    int scheinId = 0;  // the claim to edit, 0 for a new one
};

struct ScheinResult {
    // The editor's claim when it closed; for a new claim the row created on
    // opening, which no longer exists when the editor was left without a patient.
    int scheinId = 0;
};

// Shows the claim editor modally until it is closed.
ScheinResult fncDlgSchein(AppContext& ctx, ScheinInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
