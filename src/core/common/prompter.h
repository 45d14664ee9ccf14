#pragma once

#include <QString>

#include <optional>

namespace opx {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

// Every message box and question of the program goes through this interface,
// so the core never shows a widget itself. The desktop program shows real
// boxes, tests script the answers, the command-line tool uses standard error.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void message(MsgIcon icon, const QString& title, const QString& text) = 0;
    virtual Answer ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons) = 0;
    // An input box offering preset; the text the user confirmed, std::nullopt
    // when the box was cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt, const QString& preset) = 0;

    void information(const QString& title, const QString& text) { message(MsgIcon::Information, title, text); }
    void warning(const QString& title, const QString& text) { message(MsgIcon::Warning, title, text); }
    void critical(const QString& title, const QString& text) { message(MsgIcon::Critical, title, text); }
    // A Yes/No question; true for Yes.
    bool yesNo(const QString& title, const QString& text)
    {
        return ask(MsgIcon::Question, title, text, Buttons::YesNo) == Answer::Yes;
    }
};

}  // namespace opx
