#pragma once

class QWidget;

namespace opx {
class AppContext;
}

namespace opx::ui {

struct KLWahlInput {
    int kassId = 0;  // the fund whose positions are offered
};

struct KLWahlResult {
    int kassLeistId = 0;  // the chosen fund position, 0 when left without a choice
};

// The position picker "Wähle Kassenposition", modal.
KLWahlResult fncDlgKLWahl(AppContext& ctx, KLWahlInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
