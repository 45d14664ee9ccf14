#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMenuBar>
#include <QScrollArea>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace opx::test {

// The house rules of a window, as a screen reader or an AT-SPI client needs
// them: every control has an objectName and an accessible name; a button's
// accessible name is its caption; a label placed beside a field (left of it
// in a grid, before it in a row or column, a form's label) is the field's
// buddy, and a field with a label is named by the label's text. The "&" of a
// mnemonic is never part of a name.
namespace windowrules {

// The text as it is read out, without the mnemonic marks; "&&" is one "&".
inline QString spoken(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        out += text[i];
    }
    return out;
}

// A widget the user works: it gets a name and is not looked into further.
inline bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

// A control that takes a value, and so may have a label.
inline bool isField(const QWidget* w)
{
    return isControl(w) && !qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QScrollArea*>(w);
}

inline QString describe(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

inline QLayout* layoutHolding(QLayout* layout, QWidget* w)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(w) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* found = layoutHolding(layout->itemAt(i)->layout(), w))
            return found;
    return nullptr;
}

// The label placed beside the field, nullptr when there is none.
inline QLabel* labelBeside(QWidget* field)
{
    QLayout* layout = field->parentWidget() ? layoutHolding(field->parentWidget()->layout(), field) : nullptr;
    if (!layout)
        return nullptr;
    QLayoutItem* item = nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        return qobject_cast<QLabel*>(form->labelForField(field));
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(field), &row, &column, &rows, &columns);
        item = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
    } else if (qobject_cast<QBoxLayout*>(layout)) {
        const int index = layout->indexOf(field);
        item = index > 0 ? layout->itemAt(index - 1) : nullptr;
    }
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// The controls and labels of the window, without Qt's inner parts of them.
inline void collect(QWidget* parent, QList<QWidget*>& controls, QList<QLabel*>& labels)
{
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->objectName().startsWith(QStringLiteral("qt_")) ||
            qobject_cast<QMenuBar*>(child) || qobject_cast<QTabBar*>(child))
            continue;
        if (auto* label = qobject_cast<QLabel*>(child))
            labels << label;
        if (!isControl(child)) {
            collect(child, controls, labels);
            continue;
        }
        controls << child;
        // A scroll area's page is part of the window; its frame and bars are not.
        if (auto* area = qobject_cast<QScrollArea*>(child); area && area->widget()) {
            if (isControl(area->widget()))
                controls << area->widget();
            else
                collect(area->widget(), controls, labels);
        }
    }
}

}  // namespace windowrules

// The controls of the window as the rules see them, shown or not.
inline QList<QWidget*> windowControls(QWidget* window)
{
    QList<QWidget*> controls;
    QList<QLabel*> labels;
    windowrules::collect(window, controls, labels);
    return controls;
}

// Every breach of the rules in the window, one line each.
inline QStringList windowRuleProblems(QWidget* window)
{
    using namespace windowrules;
    QList<QWidget*> controls;
    QList<QLabel*> labels;
    collect(window, controls, labels);
    QStringList problems;
    for (QWidget* c : controls) {
        if (c->objectName().isEmpty())
            problems << describe(c) + QStringLiteral(": no objectName");
        if (c->accessibleName().isEmpty())
            problems << describe(c) + QStringLiteral(": no accessible name");
        else if (auto* button = qobject_cast<QAbstractButton*>(c);
                 button && !button->text().isEmpty() && button->accessibleName() != spoken(button->text()))
            problems << describe(c) + QStringLiteral(": accessible name \"%1\" is not its caption \"%2\"")
                                          .arg(button->accessibleName(), spoken(button->text()));
        if (!isField(c))
            continue;
        QLabel* label = labelBeside(c);
        if (label && !label->text().isEmpty() && label->buddy() != c)
            problems << describe(c) +
                            QStringLiteral(": the label \"%1\" beside it is not its buddy").arg(label->text());
    }
    for (QLabel* label : labels) {
        QWidget* buddy = label->buddy();
        if (!buddy)
            continue;
        if (!window->isAncestorOf(buddy))
            problems << QStringLiteral("label \"%1\": its buddy is not in the window").arg(label->text());
        else if (buddy->accessibleName() != spoken(label->text()))
            problems << describe(buddy) + QStringLiteral(": accessible name \"%1\" is not its label's \"%2\"")
                                              .arg(buddy->accessibleName(), spoken(label->text()));
    }
    return problems;
}

// Fails the test once for each breach of the rules in the window.
inline void expectWindowRules(QWidget* window)
{
    for (const QString& problem : windowRuleProblems(window))
        ADD_FAILURE() << window->objectName().toStdString() << ": " << problem.toStdString();
}

}  // namespace opx::test
