#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

// "Passwort": one box showing "*" for each character typed; "&OK" or Enter
// in the box takes the text.
class frmDlgPWD final : public QDialog {
    Q_OBJECT

public:
    explicit frmDlgPWD(QWidget* parent = nullptr);

    void sfOK_Click();
    // The text typed after "&OK"; empty when the window was closed otherwise.
    QString result() const { return m_result; }

private:
    QString m_result;
    QLineEdit* m_txPWD;
    QPushButton* m_sfOK;
};

struct PwdInput {};
struct PwdResult {
    QString text{};  // the text typed; empty when the window was closed otherwise
};

// fncDlgPWD: the password window, modal.
PwdResult fncDlgPWD(AppContext& ctx, PwdInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
