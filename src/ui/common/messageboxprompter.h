#pragma once

#include "core/common/prompter.h"

class QWidget;

namespace opx::ui {

// Shows the program's messages and questions as modal message boxes.
class MessageBoxPrompter final : public Prompter {
public:
    // parent() is asked each time, so boxes stay over the window active at that moment.
    MessageBoxPrompter() = default;

    void message(MsgIcon icon, const QString& title, const QString& text) override;
    Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) override;
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& preset) override;
};

}  // namespace opx::ui
