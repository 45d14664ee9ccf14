#pragma once

#include <QDialog>

class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

// "Admin": the reset of the movement data.
class frmStAdmin final : public QDialog {
    Q_OBJECT

public:
    explicit frmStAdmin(AppContext& ctx, QWidget* parent = nullptr);

    // "Reset Bewegungsdaten": offers a backup first, then runs without further question.
    void sfReset_Click();
    bool resetDone() const { return m_resetDone; }

private:
    AppContext& m_ctx;
    bool m_resetDone = false;
    QPushButton* m_sfReset;
    QPushButton* m_sfBeenden;
};

struct StAdminInput {};
struct StAdminResult {
    bool opened = false;     // the password was right and the window was shown
    bool resetDone = false;  // the movement data were reset
};

// The hidden "Admin" entry: the password window, then, when the text typed is
// the administrator's password, the window "Admin", modal. A wrong password
// closes without a message.
StAdminResult fncDlgStAdmin(AppContext& ctx, StAdminInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
