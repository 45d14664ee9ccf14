#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

// "Info": the program's title, its description and the program folder.
class frmAbout final : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(AppContext& ctx, QWidget* parent = nullptr);

private:
    QLabel* m_lbTitel;
    QLabel* m_lbBeschreibung;
    QLabel* m_lbPfad;
    QPushButton* m_sfOK;
};

struct AboutInput {};
struct AboutResult {};

AboutResult fncDlgAbout(AppContext& ctx, AboutInput input, QWidget* parent = nullptr);

// fncAnzOpenForm: the number of the program's windows shown, other than the
// main window and the about box.
int fncAnzOpenForm();

}  // namespace opx::ui
