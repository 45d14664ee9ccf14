#pragma once

#include "core/common/prompter.h"

#include <QTextStream>

#include <optional>

namespace opx {

// Messages go to standard error as "TITLE: text"; questions take the answer
// given on the command line (--yes or --no), else No. An input box takes its
// preset with --yes and is cancelled otherwise; the same box offered again with
// the same preset is cancelled, so a caller that asks until the answer suits it
// cannot ask forever.
class CliPrompter final : public Prompter {
public:
    explicit CliPrompter(std::optional<bool> answer, FILE* out = stderr);

    void message(MsgIcon icon, const QString& title, const QString& text) override;
    Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) override;
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& preset) override;

private:
    std::optional<bool> m_answer;
    QTextStream m_out;
    QString m_lastInput;  // title, prompt and preset of the input box answered last
    bool m_hasLastInput = false;
};

}  // namespace opx
