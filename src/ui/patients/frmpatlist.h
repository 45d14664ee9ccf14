#pragma once

#include <QString>

class QWidget;

namespace opx {
class AppContext;
}

namespace opx::ui {

struct PatListInput {
    int pid = 0;                         // the patient to start from (and to hand back unless another is chosen)
    QString mode = QStringLiteral("S");  // "S": selection
};

struct PatListResult {
    int pid = 0;  // the patient chosen, edited or added; else the one the list was opened with
};

// The patient list "Liste Patienten", modal.
PatListResult fncDlgPatList(AppContext& ctx, PatListInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
