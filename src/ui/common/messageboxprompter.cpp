/*
 * Implements Prompter with QMessageBox and QInputDialog. Each is shown modally over activeParent()
 * as it is at the moment of the call. iconOf maps the program's icon kinds onto Qt's. ask turns
 * the button set into Qt buttons, gives Yes, No and Cancel German captions, and maps the button
 * pressed back to an Answer.
 */
#include "ui/common/messageboxprompter.h"

#include "ui/common/activewindow.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace opx::ui {

namespace {

QMessageBox::Icon iconOf(MsgIcon icon)
{
    // MsgIcon::None falls out of the switch and gets NoIcon.
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxPrompter::message(MsgIcon icon, const QString& title, const QString& text)
{
    // A plain message offers only OK, and its return value is not used.
    QMessageBox box(iconOf(icon), title, text, QMessageBox::Ok, activeParent());
    box.exec();
}

Answer MessageBoxPrompter::ask(MsgIcon icon, const QString& title, const QString& text, Buttons buttons)
{
    QMessageBox::StandardButtons set;
    switch (buttons) {
        case Buttons::Ok:
            set = QMessageBox::Ok;
            break;
        case Buttons::YesNo:
            set = QMessageBox::Yes | QMessageBox::No;
            break;
        case Buttons::YesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case Buttons::OkCancel:
            set = QMessageBox::Ok | QMessageBox::Cancel;
            break;
    }
    QMessageBox box(iconOf(icon), title, text, set, activeParent());
    // button() gives null for a button the box does not have, so only the buttons present are
    // relabelled. OK keeps Qt's own caption.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Yes, QStringLiteral("&Ja")},
        {QMessageBox::No, QStringLiteral("&Nein")},
        {QMessageBox::Cancel, QStringLiteral("Abbrechen")},
    };
    for (const auto& [which, caption] : captions)
        if (QAbstractButton* b = box.button(which))
            b->setText(caption);
    // The StandardButton that ends the box is mapped back; any other return value counts as
    // Cancel.
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Ok:
            return Answer::Ok;
        default:
            return Answer::Cancel;
    }
}

std::optional<QString> MessageBoxPrompter::input(const QString& title, const QString& prompt, const QString& preset)
{
    bool ok = false;
    // ok is false when the dialog is cancelled. Returning nullopt then keeps a cancel apart from
    // an empty text that was confirmed.
    const QString text = QInputDialog::getText(activeParent(), title, prompt, QLineEdit::Normal, preset, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

}  // namespace opx::ui
