/*
 * Answers messages, questions and input boxes without a window: each is written as one line to the
 * stream with the answer taken, which comes from the optional --yes/--no setting in m_answer.
 * Input boxes also remember the box offered last, so the same box offered twice in a row is
 * cancelled.
 */
#include "core/common/cliprompter.h"

namespace opx {

CliPrompter::CliPrompter(std::optional<bool> answer, FILE* out) : m_answer(answer), m_out(out)
{
    m_out.setEncoding(QStringConverter::Utf8);
}

void CliPrompter::message(MsgIcon, const QString& title, const QString& text)
{
    m_out << title << ": " << text << Qt::endl;
}

Answer CliPrompter::ask(MsgIcon, const QString& title, const QString& text, Buttons buttons)
{
    const bool yes = m_answer.value_or(false);
    Answer answer = Answer::No;
    // A lone OK box always gets Ok; otherwise yes gives Ok or Yes, while no gives Cancel for
    // OkCancel but No for both YesNo kinds, so YesNoCancel never answers Cancel here.
    switch (buttons) {
        case Buttons::Ok:
            answer = Answer::Ok;
            break;
        case Buttons::OkCancel:
            answer = yes ? Answer::Ok : Answer::Cancel;
            break;
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            answer = yes ? Answer::Yes : Answer::No;
            break;
    }
    const char* shown = answer == Answer::Yes      ? "Ja"
                        : answer == Answer::Ok     ? "OK"
                        : answer == Answer::Cancel ? "Abbrechen"
                                                   : "Nein";
    m_out << title << ": " << text << " -> " << shown << (m_answer ? "" : " (ohne --yes)") << Qt::endl;
    return answer;
}

std::optional<QString> CliPrompter::input(const QString& title, const QString& prompt, const QString& preset)
{
    // NUL separators keep the three parts apart, so "ab"+"c" and "a"+"bc" do not make the same
    // key.
    const QString box = title + QChar(0) + prompt + QChar(0) + preset;
    const bool repeated = m_hasLastInput && box == m_lastInput;
    std::optional<QString> answer;
    if (m_answer.value_or(false) && !repeated)
        answer = preset;
    // Remembered even when cancelled, so only the box directly before counts; any other box in
    // between clears the repeat.
    m_lastInput = box;
    m_hasLastInput = true;
    m_out << title << ": " << prompt << " [" << preset << "] -> "
          << (answer ? QStringLiteral("\"") + *answer + QLatin1Char('"') : QStringLiteral("Abbrechen"))
          << (m_answer ? "" : " (ohne --yes)") << Qt::endl;
    return answer;
}

}  // namespace opx
