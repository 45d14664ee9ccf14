#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

// The EU insurance card data of patient fPID.
class frmEKVK final : public QDialog {
    Q_OBJECT

public:
    explicit frmEKVK(AppContext& ctx, QWidget* parent = nullptr);

    int fPID = 0;

    // Fills the lists, presets state, end date and kind, and loads the card of fPID.
    void load();
    void fncReq();
    // Checks and writes the fields; true when saved.
    bool fncSave();

    void sfOK_Click();
    void sfExit_Click();
    void sfDel_Click();

private:
    AppContext& m_ctx;

    QComboBox* m_ddESTAAT;
    QLineEdit* m_txEVSNR;
    QLineEdit* m_txEIC;
    QLineEdit* m_txEAKRO;
    QLineEdit* m_txEKANR;
    QDateEdit* m_dpEAEND;
    QComboBox* m_ddEFORM;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
    QPushButton* m_sfDel;
};

struct EKVKInput {
    int pid = 0;
};

struct EKVKResult {
    int pid = 0;
    bool saved = false;  // closed with "&OK" after a successful save
};

// Shows the card window modally until it is closed.
EKVKResult fncDlgEKVK(AppContext& ctx, EKVKInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
