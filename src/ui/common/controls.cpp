/*
 * Builds the program's Qt controls so that each gets the same kind of naming. Every factory sets
 * the object name from the Latin-1 name it is given, and most also set an accessible name that
 * withoutMnemonic has stripped of mnemonic marks. All buttons go through makeButton, which turns
 * off auto-default and installs EnterClicks; the icon and chooser variants then replace the
 * accessible name with the tool tip. makeLabel names a field through its label, and nameField and
 * addLabelledField build on it. enableWithReason saves a control's own tool tip and description in
 * a dynamic property the first time it is called, so that they can be put back later.
 */
#include "ui/common/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTableView>
#include <QVariant>

namespace opx::ui {

namespace {

// Enter on a focused button clicks that button; a dialog would otherwise hand
// the key to its default button, so that Enter on "Abbrechen" saved.
class EnterClicks final : public QObject {
public:
    using QObject::QObject;

    // Returning true consumes the key, so the dialog never sees it. Returning false passes every
    // other event on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Keys with any modifier other than the keypad flag, such as Shift+Enter or Ctrl+Enter,
        // are left to the usual handling. Enter on the number pad carries KeypadModifier, so that
        // flag is masked out and the key still counts.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // The cast makes the filter do nothing on a widget that is not a push button. A disabled
        // button passes the key on.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

}  // namespace

// Examples: "&Abbrechen" gives "Abbrechen", "A&&B" gives "A&B", and a lone "&" at the end is
// dropped.
QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // A single "&", including one in the last position, is skipped. For "&&" the index
            // moves to the second "&", which is then copied.
            if (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('&'))
                continue;
            ++i;  // "&&" stands for one "&"
        }
        out += text.at(i);
    }
    return out;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    // The parent owns the button, so the caller must not delete it.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(withoutMnemonic(caption));
    // With auto-default on, a focused button in a dialog would become the default button.
    b->setAutoDefault(false);
    // The filter is a child of the button, so it is deleted together with it.
    b->installEventFilter(new EnterClicks(b));
    return b;
}

QPushButton* makeIconButton(QWidget* parent, const char* name, const QIcon& icon, const QString& toolTip)
{
    // makeButton sets an empty accessible name from the empty caption; the tool tip replaces it
    // below.
    QPushButton* b = makeButton(parent, name, QString());
    b->setIcon(icon);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    return b;
}

QPushButton* makeChooserButton(QWidget* parent, const char* name, const QString& toolTip)
{
    QPushButton* b = makeButton(parent, name, QStringLiteral("..."));
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    return b;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setAccessibleName(withoutMnemonic(caption));
    return c;
}

QRadioButton* makeOptionButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(withoutMnemonic(caption));
    return b;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Zero or a negative value leaves QLineEdit's own default limit in place.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QComboBox* makeDropDown(QWidget* parent, const char* name)
{
    auto* d = new QComboBox(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QTableView* makeGrid(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessibleName(accessibleName);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    // The row height follows the font. For example, a font 14 pixels high gives rows 20 pixels
    // high.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QLabel* makeLabel(const QString& text, QWidget* field)
{
    // The label is created under the field's parent, so the field must already have a parent for
    // the label to be in the same window.
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    field->setAccessibleName(withoutMnemonic(text));
    return label;
}

void nameField(QWidget* field, const QString& name)
{
    QString text = name;
    // Doubling every "&" stops the name from creating a mnemonic. withoutMnemonic in makeLabel
    // turns each "&&" back into "&", so the accessible name is the name exactly as given.
    makeLabel(text.replace(QLatin1Char('&'), QStringLiteral("&&")), field)->hide();
}

void setTabChain(std::initializer_list<QWidget*> widgets)
{
    // The first widget only sets previous, and each later widget is chained after the one before
    // it. A list with fewer than two widgets changes nothing.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void addLabelledField(QGridLayout* grid, int row, int column, const QString& label, QWidget* field, int span)
{
    // The label goes in the given column and the field in the next one, spanning span columns.
    grid->addWidget(makeLabel(label, field), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
}

void enableWithReason(QWidget* control, const QString& reason)
{
    // The tool tip and description the control had before its first reason are kept aside.
    static const char* const kOwn = "opxOwnToolTip";
    // The property is invalid until the first call, so the texts the control had before any reason
    // are stored only once.
    QVariant own = control->property(kOwn);
    if (!own.isValid()) {
        own = QStringList{control->toolTip(), control->accessibleDescription()};
        control->setProperty(kOwn, own);
    }
    const QStringList ownTexts = own.toStringList();
    control->setEnabled(reason.isEmpty());
    // An empty reason enables the control and puts the saved texts back; value() returns an empty
    // string if an entry is missing. Example: a button with tool tip "Speichern" and reason "Kein
    // Datensatz" is disabled and shows that reason; a later call with an empty reason shows
    // "Speichern" again.
    control->setToolTip(reason.isEmpty() ? ownTexts.value(0) : reason);
    control->setAccessibleDescription(reason.isEmpty() ? ownTexts.value(1) : reason);
}

void setFieldText(QLineEdit* field, const QString& text)
{
    // The limit only ever grows. A field limited to 10 characters that is given a 14-character
    // text gets a limit of 14, so the whole text is shown and kept.
    field->setMaxLength(std::max(field->maxLength(), static_cast<int>(text.size())));
    field->setText(text);
}

}  // namespace opx::ui
