#pragma once

#include "core/common/prompter.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace opx::test {

// Records every message, question and input box; answers questions and input
// boxes from queues.
class FakePrompter final : public Prompter {
public:
    struct Shown {
        MsgIcon icon;
        QString title;
        QString text;
        bool question = false;
        QString preset;  // an input box's offered text
    };

    void message(MsgIcon icon, const QString& title, const QString& text) override
    {
        shown.push_back({icon, title, text, false, QString()});
    }

    // An empty queue answers No (or Cancel) and counts as unexpected.
    Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) override
    {
        shown.push_back({icon, title, text, true, QString()});
        if (answers.empty()) {
            ++unanswered;
            return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    // An empty queue cancels and counts as unexpected. The box is recorded as a
    // question without icon, its prompt as the text.
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& preset) override
    {
        shown.push_back({MsgIcon::None, title, prompt, true, preset});
        if (inputs.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        const bool cancelled = !inputs.front().has_value();
        const QString text = inputs.front().value_or(QString());
        inputs.pop_front();
        if (cancelled)
            return std::nullopt;
        return text;
    }

    void answer(Answer a) { answers.push_back(a); }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;  // std::nullopt cancels
    int unanswered = 0;
};

}  // namespace opx::test
