#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace opx::test {

// The house rules of a window, as a screen reader or an AT-SPI client needs
// them: every control has an objectName and an accessible name; a button's
// accessible name is its caption (one without a word, "..." or "v", is named
// by its tool tip); a label placed beside a field (left of it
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

// The text reads as a word: more than one character, a letter or digit among
// them ("..." and the arrow "v" do not).
inline bool hasWord(const QString& text)
{
    return text.trimmed().size() > 1 &&
           std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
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
        else if (auto* button = qobject_cast<QAbstractButton*>(c); button && !button->text().isEmpty()) {
            if (hasWord(spoken(button->text()))) {
                if (button->accessibleName() != spoken(button->text()))
                    problems << describe(c) + QStringLiteral(": accessible name \"%1\" is not its caption \"%2\"")
                                                  .arg(button->accessibleName(), spoken(button->text()));
            } else if (!hasWord(button->accessibleName()) || button->accessibleName() != button->toolTip()) {
                problems << describe(c) + QStringLiteral(": the caption \"%1\" says nothing; name it by its tool tip")
                                              .arg(button->text());
            }
        }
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

// The keyboard and the screen reader, on the window as it is shown: every
// control the user works is reached with Tab, in the order the layout reads
// (its rows and columns run as they are laid out: a grid row by row, a frame
// or panel read whole where it stands); no two visible captions share a mnemonic
// letter, and a label's mnemonic has a buddy to go to; a dialog has one
// default button for Enter; a field that takes text or a choice is named
// through a label (its buddy), as screen readers on Linux take a drop-down
// list's name from its label relation and otherwise read its current entry.
namespace windowrules {

// The mnemonic letter of a caption, upper case; a null QChar when it has none.
inline QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

// The widget that takes the focus for w: w or the end of its focus proxies.
inline QWidget* focusTaker(QWidget* w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

inline bool reachedByTab(QWidget* w)
{
    return (focusTaker(w)->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// A control that takes text or a choice and is named through its label.
inline bool needsLabel(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

inline bool holdsAny(QWidget* w, const QList<QWidget*>& wanted)
{
    return std::any_of(wanted.begin(), wanted.end(), [w](QWidget* c) { return c == w || w->isAncestorOf(c); });
}

inline void readWidget(QWidget* w, const QList<QWidget*>& wanted, QList<QWidget*>& out);

// The items of a layout in reading order: a row or column as it runs, a grid
// row by row, a form row by row.
inline void readLayout(QLayout* layout, const QList<QWidget*>& wanted, QList<QWidget*>& out)
{
    QList<QLayoutItem*> items;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        QList<std::pair<std::pair<int, int>, QLayoutItem*>> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.append({{row, column}, grid->itemAt(i)});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& cell : cells)
            items << cell.second;
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                if (QLayoutItem* item = form->itemAt(row, role))
                    items << item;
    } else {
        for (int i = 0; i < layout->count(); ++i)
            items << layout->itemAt(i);
        auto* box = qobject_cast<QBoxLayout*>(layout);
        if (box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
            std::reverse(items.begin(), items.end());
    }
    for (QLayoutItem* item : items) {
        if (QWidget* w = item->widget())
            readWidget(w, wanted, out);
        else if (QLayout* inner = item->layout())
            readLayout(inner, wanted, out);
    }
}

// The wanted controls in and under w in reading order: as its layout places
// them, then what no layout places, by position.
inline void readWidget(QWidget* w, const QList<QWidget*>& wanted, QList<QWidget*>& out)
{
    if (!w->isVisible() || !holdsAny(w, wanted) || out.contains(w))
        return;
    if (wanted.contains(w)) {
        out << w;
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget())
            readWidget(area->widget(), wanted, out);
        return;
    }
    if (w->layout())
        readLayout(w->layout(), wanted, out);
    QList<QWidget*> rest;
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisible() && holdsAny(child, wanted) &&
            std::none_of(out.begin(), out.end(), [child](QWidget* c) { return c == child || child->isAncestorOf(c); }))
            rest << child;
    std::stable_sort(rest.begin(), rest.end(),
                     [](QWidget* a, QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    for (QWidget* child : rest)
        readWidget(child, wanted, out);
}

// The wanted controls in the order Tab goes through them from the window on.
inline QList<QWidget*> tabOrder(QWidget* window, const QList<QWidget*>& wanted)
{
    QList<QWidget*> order;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        for (QWidget* up = w; up && up != window; up = up->parentWidget()) {
            if (wanted.contains(up)) {
                if (!order.contains(up))
                    order << up;
                break;
            }
        }
    }
    return order;
}

inline QString nameOf(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(none)");
}

}  // namespace windowrules

// Every breach of the keyboard and screen-reader rules in the window, one line
// each. The window is shown (offscreen in tests) to lay it out.
inline QStringList windowAccessProblems(QWidget* window)
{
    using namespace windowrules;
    const bool wasVisible = window->isVisible();
    window->show();
    QList<QWidget*> controls;
    QList<QLabel*> labels;
    collect(window, controls, labels);
    QStringList problems;

    QList<QWidget*> worked;  // shown and enabled
    for (QWidget* c : controls) {
        if (!c->isVisible() || !c->isEnabled())
            continue;
        if (!reachedByTab(c))
            problems << describe(c) + QStringLiteral(": not reached with Tab");
        else
            worked << c;
    }

    const QList<QWidget*> tabbed = tabOrder(window, worked);
    QList<QWidget*> read;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        readWidget(main->centralWidget(), worked, read);
    readWidget(window, worked, read);
    for (QWidget* w : worked)
        if (!tabbed.contains(w) || !read.contains(w))
            problems << describe(w) +
                            QStringLiteral(": not found in the %1").arg(tabbed.contains(w) ? "layout" : "Tab order");
    for (qsizetype i = 0; i < std::min(tabbed.size(), read.size()); ++i) {
        if (tabbed[i] != read[i]) {
            problems << QStringLiteral("Tab goes from %1 to %2, the layout reads %3 next")
                            .arg(i > 0 ? nameOf(tabbed[i - 1]) : QStringLiteral("the start"), nameOf(tabbed[i]),
                                 nameOf(read[i]));
            break;
        }
    }

    // Mnemonics of the visible captions: labels, buttons, frames, tabs, menus.
    QMap<QChar, QStringList> owners;
    for (QLabel* label : labels) {
        const QChar key = mnemonicOf(label->text());
        if (key.isNull() || !label->isVisible())
            continue;
        if (!label->buddy())
            problems << QStringLiteral("label \"%1\": a mnemonic without a buddy").arg(label->text());
        else
            owners[key] << QStringLiteral("label \"%1\"").arg(spoken(label->text()));
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !mnemonicOf(button->text()).isNull())
            owners[mnemonicOf(button->text())] << nameOf(button);
        else if (auto* box = qobject_cast<QGroupBox*>(w); box && !mnemonicOf(box->title()).isNull())
            owners[mnemonicOf(box->title())] << QStringLiteral("frame \"%1\"").arg(spoken(box->title()));
        else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (!mnemonicOf(tabs->tabText(i)).isNull())
                    owners[mnemonicOf(tabs->tabText(i))] << QStringLiteral("tab \"%1\"").arg(spoken(tabs->tabText(i)));
        } else if (auto* menus = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : menus->actions())
                if (a->isVisible() && !mnemonicOf(a->text()).isNull())
                    owners[mnemonicOf(a->text())] << QStringLiteral("menu \"%1\"").arg(spoken(a->text()));
        }
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            problems
                << QStringLiteral("Alt+%1 is the mnemonic of %2").arg(it.key(), it.value().join(QStringLiteral(", ")));

    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        QStringList defaults;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible())
                defaults << nameOf(b);
        if (defaults.isEmpty())
            problems << QStringLiteral("no default button: Enter does nothing");
        else if (defaults.size() > 1)
            problems << QStringLiteral("more than one default button: %1").arg(defaults.join(QStringLiteral(", ")));
    }

    // What a screen reader is told of each control, shown or not.
    for (QWidget* c : controls) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c);
        if (!iface)
            continue;
        if (needsLabel(c)) {
            QStringList named;
            for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                named << other->text(QAccessible::Name);
            const QString name = spoken(c->accessibleName());
            if (named.isEmpty())
                problems << describe(c) + QStringLiteral(": no label names it");
            else if (!named.contains(name) && !named.contains(c->accessibleName()))
                problems << describe(c) +
                                QStringLiteral(": named \"%1\" by its label").arg(named.join(QStringLiteral(", ")));
        } else if (iface->text(QAccessible::Name) != c->accessibleName()) {
            problems << describe(c) + QStringLiteral(": read as \"%1\"").arg(iface->text(QAccessible::Name));
        }
    }
    if (!wasVisible)
        window->hide();
    return problems;
}

// Fails the test once for each breach of the rules in the window.
inline void expectWindowRules(QWidget* window)
{
    for (const QString& problem : windowRuleProblems(window))
        ADD_FAILURE() << window->objectName().toStdString() << ": " << problem.toStdString();
}

}  // namespace opx::test
