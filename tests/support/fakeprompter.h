#pragma once

#include "common/prompter.h"

#include <QList>
#include <QString>

#include <deque>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace opx::test {

// Records every message and question; answers questions from a queue.
class FakePrompter final : public Prompter {
public:
    struct Shown {
        MsgIcon icon;
        QString title;
        QString text;
        bool question = false;
    };

    void message(MsgIcon icon, const QString& title, const QString& text) override
    {
        shown.push_back({icon, title, text, false});
    }

    // An empty queue answers No (or Cancel) and counts as unexpected.
    Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) override
    {
        shown.push_back({icon, title, text, true});
        if (answers.empty()) {
            ++unanswered;
            return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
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
    int unanswered = 0;
};

}  // namespace opx::test
