#pragma once

#include "ui/masterdata/masterlist.h"

class QPushButton;
class QWidget;

namespace opx {
class AppContext;
}

namespace opx::ui {

// "Wähle Kassenposition": the positions of the fund fKASSID to choose from.
// "&Wählen", Enter or a double click takes the current row and closes the
// picker; without a current row it stays open.
class frmKLWahl final : public MasterList {
    Q_OBJECT

public:
    explicit frmKLWahl(AppContext& ctx, QWidget* parent = nullptr);

    int fKASSID = 0;
    // The chosen fund position; 0 while none is chosen (and for a chosen row with key 0).
    int fKASSLEISTID = 0;

    void fncReq();
    void sfWahl_Click();

private:
    void editCurrent() override { sfWahl_Click(); }

    QPushButton* m_sfWahl;
    QPushButton* m_sfExit;
};

struct KLWahlInput {
    int kassId = 0;  // the fund whose positions are offered
};

struct KLWahlResult {
    int kassLeistId = 0;  // the chosen fund position, 0 when left without a choice
};

// The position picker "Wähle Kassenposition", modal.
KLWahlResult fncDlgKLWahl(AppContext& ctx, KLWahlInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
