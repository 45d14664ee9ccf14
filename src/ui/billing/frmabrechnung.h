#pragma once

#include "core/billing/billingrun.h"
#include "ui/print/frmdruck.h"

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTextEdit;

namespace opx {
class AppContext;
}

namespace opx::ui {

// What the billing window is opened with: the windows it hands on to. Unset
// hooks do nothing.
struct AbrechnungInput {
    // Opens the claim editor for a claim of the error list.
    std::function<void(int scheinId)> openClaim{};
    // Copies the billing file (its name in the billing-file folder) to a
    // diskette or to the ELDA send folder.
    std::function<void(const QString& fileName)> toDisk{};
    std::function<void(const QString& fileName)> toElda{};
};

struct AbrechnungResult {
    int lastBilling = 0;  // the number of the last billing made, 0 for none
};

// The billing window "Kassenabrechnung durchführen": period and year, the
// funds with claims ready for billing, test and real runs with their error
// list and protocol, and the billing file of the last real run.
class frmAbrechnung final : public QDialog {
    Q_OBJECT

public:
    // The cell colours of the error list: "F" rows and "W" rows.
    static inline const QColor kRot{255, 150, 150};
    static inline const QColor kGelb{255, 240, 130};

    explicit frmAbrechnung(AppContext& ctx, QWidget* parent = nullptr);
    ~frmAbrechnung() override;

    // Fills the lists, takes the period last used and reads the funds.
    void load();
    // The funds with claims ready up to the chosen period's end, and the
    // claims that still wait, with their reasons.
    void fncReqKass();

    void sfTest_Click();
    void sfAbr_Click();
    void sfProtokoll_Click();
    void sfDisk_Click();
    void sfElda_Click();
    // Double click on the error list: the claim of the current row.
    void gdErr_DblClick();
    // Double click (or Enter) on the waiting claims: the claim of the current
    // row in the editor, then the lists anew.
    void gdWarten_DblClick();

    // The number of the last billing made, 0 for none.
    int lastBilling() const { return m_lastBilling; }
    bool running() const { return m_running; }

    AbrechnungInput hooks;
    // Shows the cover sheet after a real run (the preview by default).
    std::function<DruckResult(DruckInput)> showPreview;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // fncAbr through the core with the current fund row; the billing number or 0.
    int fncAbr(int kassId, int grp, BillingMode mode);
    void showRun(const BillingRunResult& run);
    void fncReset();
    void fncEnable(bool on);
    // The waiting claims up to the period's end and the note above them.
    void showWaiting();
    // The run buttons on when a fund row is current, else off with the reason.
    void enableRuns();
    void setBusy(bool busy);
    void storeChoice();
    // KASSID and GRP of the current fund row; false without one.
    bool currentFund(int& kassId, int& grp) const;

    AppContext& m_ctx;
    QDate m_periodEnd;
    bool m_loading = false;
    bool m_running = false;
    int m_lastBilling = 0;
    QString m_protocolName;  // of the last real billing
    QString m_fileName;

    QComboBox* m_ddABZR = nullptr;
    QComboBox* m_ddSVABRJAHR = nullptr;
    QDateEdit* m_dpERDAT = nullptr;
    QTableView* m_gd1 = nullptr;
    QStandardItemModel* m_funds = nullptr;
    QLabel* m_lbWarten = nullptr;      // why the fund list is empty or short
    QLabel* m_lbWartenGrid = nullptr;  // "Wartende Scheine:"
    QTableView* m_gdWarten = nullptr;
    QStandardItemModel* m_waiting = nullptr;
    QTableView* m_gdErr = nullptr;
    QStandardItemModel* m_errors = nullptr;
    QTextEdit* m_txInfo = nullptr;
    QProgressBar* m_pbRun = nullptr;
    QPushButton* m_sfTest = nullptr;
    QPushButton* m_sfAbr = nullptr;
    QPushButton* m_sfProtokoll = nullptr;
    QPushButton* m_sfDisk = nullptr;
    QPushButton* m_sfElda = nullptr;
    QPushButton* m_sfBeenden = nullptr;
};

// Opens the billing window modally until it is closed.
AbrechnungResult fncDlgAbrechnung(AppContext& ctx, AbrechnungInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
