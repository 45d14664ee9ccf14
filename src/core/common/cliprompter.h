#pragma once

#include "prompter.h"

#include <QTextStream>

#include <optional>

namespace opx {

// Messages go to standard error as "TITLE: text"; questions take the answer
// given on the command line (--yes or --no), else No.
class CliPrompter final : public Prompter {
public:
    explicit CliPrompter(std::optional<bool> answer, FILE* out = stderr);

    void message(MsgIcon icon, const QString& title, const QString& text) override;
    Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) override;

private:
    std::optional<bool> m_answer;
    QTextStream m_out;
};

}  // namespace opx
