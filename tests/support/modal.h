#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

namespace opx::test {

// Works the modal windows of a test as they come up, one step after the other:
// each step waits until a modal window of its class is the active one and then
// acts on it once (clicks a button, fills a field). An action that opens a
// further modal window does so outside the polling, so the next step finds it.
// Past the time limit every modal dialog is rejected, so that a window that
// does not come up or does not close fails the test instead of hanging it.
//
//     ModalSteps steps;
//     steps.on<frmKLWahl>([](frmKLWahl* w) { w->findChild<QPushButton*>("sfOK")->click(); });
//     editor.sfPosAdd_Click();
//     EXPECT_TRUE(steps.done()) << steps.pending();
class ModalSteps {
public:
    explicit ModalSteps(int limitMs = 10000) : m_limitMs(limitMs)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_waited.start();
        m_poll.start(10);
    }

    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    // The next modal window of class W gets the action.
    template <class W>
    ModalSteps& on(std::function<void(W*)> action, QString label = QString())
    {
        m_steps.push_back({label.isEmpty() ? QString::fromLatin1(W::staticMetaObject.className()) : label,
                           [](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                           [action](QWidget* w) { action(qobject_cast<W*>(w)); }});
        return *this;
    }

    // Every step ran.
    bool done() const { return m_steps.empty() && !m_overdue; }
    bool overdue() const { return m_overdue; }
    // The steps still waiting, for the failure message.
    QString pending() const
    {
        QStringList names;
        for (const Step& s : m_steps)
            names << s.label;
        return (m_overdue ? QStringLiteral("time limit passed; ") : QString()) + QStringLiteral("waiting for: ") +
               names.join(QStringLiteral(", "));
    }

private:
    struct Step {
        QString label;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> action;
    };

    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_busy)
            return;
        if (!m_steps.empty() && modal && m_steps.front().matches(modal)) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            m_busy = true;
            QPointer<QWidget> target(modal);
            // The action runs from a fresh event, so a modal window it opens
            // does not block this polling.
            QTimer::singleShot(0, [this, step = std::move(step), target] {
                m_busy = false;
                if (target)
                    step.action(target);
            });
            m_waited.restart();
            return;
        }
        if (modal && m_waited.elapsed() > m_limitMs) {
            m_overdue = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    }

    std::deque<Step> m_steps;
    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_limitMs;
    bool m_busy = false;
    bool m_overdue = false;
};

}  // namespace opx::test
