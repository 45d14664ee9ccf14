#pragma once

#include "core/common/chooser.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace opx::test {

// Records every file, folder and printer dialog and answers them from a queue,
// the way FakePrompter answers questions.
class FakeChooser final : public Chooser {
public:
    enum class Kind { OpenFile, SaveFile, Folder, Printer };
    struct Asked {
        Kind kind;
        QString title;
        QString preset;
        QString filter;
    };

    std::optional<QString> openFile(const QString& title, const QString& preset, const QString& filter) override
    {
        return answer({Kind::OpenFile, title, preset, filter});
    }
    std::optional<QString> saveFile(const QString& title, const QString& preset, const QString& filter) override
    {
        return answer({Kind::SaveFile, title, preset, filter});
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& preset) override
    {
        return answer({Kind::Folder, title, preset, QString()});
    }
    std::optional<QString> choosePrinter(const QString& preset) override
    {
        return answer({Kind::Printer, QString(), preset, QString()});
    }

    // The next dialog gives path; std::nullopt cancels it.
    void choose(std::optional<QString> path) { answers.push_back(std::move(path)); }

    QList<Asked> asked;
    std::deque<std::optional<QString>> answers;
    int unanswered = 0;  // dialogs met by an empty queue, which cancels them

private:
    std::optional<QString> answer(Asked a)
    {
        asked.push_back(std::move(a));
        if (answers.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        const bool cancelled = !answers.front().has_value();
        const QString path = answers.front().value_or(QString());
        answers.pop_front();
        if (cancelled)
            return std::nullopt;
        return path;
    }
};

}  // namespace opx::test
