#pragma once

class QWidget;

namespace opx {
class AppContext;
}

namespace opx::ui {

struct PosDetInput {
    int pid = 0;          // the claim's patient, whose stored eye values "Hole Brille" / "Hole Refrak" take
    int scheinPosId = 0;  // the claim position to edit
    int kassId = 0;       // the claim's fund
};

struct PosDetResult {
    int scheinPosId = 0;
    bool saved = false;  // closed with "&OK" after a successful save
};

// The position dialog "Kassenposition", modal.
PosDetResult frmDlgPosDet(AppContext& ctx, PosDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
