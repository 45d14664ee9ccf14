#pragma once

#include <QString>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;

namespace opx::ui {

// The controls of a window are made here, so that each is named the same way:
// objectName is the control's name ("txPNNAME"), the accessible name is what a
// screen reader says for it (a button's caption, a field's label), both
// without the mnemonic mark "&".

// The text as it is read out: every "&" marking a mnemonic taken out, "&&" kept as "&".
QString withoutMnemonic(const QString& text);

// A push button with the caption; it does not turn into the default button when
// focused, and Enter on it clicks it (as Space does), not the window's default.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
// A button showing only an icon; the tool tip is also its accessible name.
QPushButton* makeIconButton(QWidget* parent, const char* name, const QIcon& icon, const QString& toolTip);
// A button captioned "..." that opens a chooser; the tool tip says what it
// chooses ("Ordner wählen") and is its accessible name.
QPushButton* makeChooserButton(QWidget* parent, const char* name, const QString& toolTip);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption);
// An option button; those of one parent choose one of them.
QRadioButton* makeOptionButton(QWidget* parent, const char* name, const QString& caption);
// A text field taking at most maxLength characters (0 for no limit). A field
// gets its accessible name from its label (makeLabel), one without a label
// from setAccessibleName.
QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength = 0);
QComboBox* makeDropDown(QWidget* parent, const char* name);
// Shows a stored text in a field; one longer than the typing limit is shown
// whole, so that saving does not cut it.
void setFieldText(QLineEdit* field, const QString& text);

// Enables a control (reason empty), or disables it and gives the reason as its
// tool tip and accessible description, so that a control that cannot act
// says why. The control's own tool tip comes back when it is enabled again.
void enableWithReason(QWidget* control, const QString& reason);

// A read-only grid of whole rows, one current row at a time; it has no label,
// so it is named by accessibleName.
QTableView* makeGrid(QWidget* parent, const char* name, const QString& accessibleName);

// The label of a field: the field is its buddy (Alt + mnemonic goes there) and
// takes the label's text as its accessible name.
QLabel* makeLabel(const QString& text, QWidget* field);
// Names a field that shows no label of its own (a filter, the second field of
// "PLZ/Ort:") through a hidden label that has it as buddy: screen readers on
// Linux take a field's name from its label, a drop-down list's otherwise from
// its current entry.
void nameField(QWidget* field, const QString& name);
// Tab goes through the widgets in this order; for a window whose controls are
// made in another order than the layout shows them.
void setTabChain(std::initializer_list<QWidget*> widgets);
// The label in column and the field right of it, over span columns.
void addLabelledField(QGridLayout* grid, int row, int column, const QString& label, QWidget* field, int span = 1);

}  // namespace opx::ui
