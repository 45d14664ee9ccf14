/*
 * Shared close logic for editors. askUnsaved turns the changed flag and the user's answer into a
 * choice, and calls save only on Ja. closeAsking then closes the dialog as rejected or accepted,
 * or leaves it open.
 */
#include "ui/common/unsaved.h"

#include "core/common/prompter.h"

#include <QDialog>

namespace opx::ui {

UnsavedChoice askUnsaved(Prompter& prompter, const QString& caption, bool changed, const std::function<bool()>& save)
{
    if (!changed)
        return UnsavedChoice::Close;
    switch (prompter.ask(MsgIcon::Question, caption,
                         QStringLiteral("Die Änderungen wurden nicht gespeichert. Jetzt speichern?"),
                         Buttons::YesNoCancel)) {
        case Answer::Yes:
            // A save that fails keeps the window open, so nothing typed is lost.
            return save() ? UnsavedChoice::Saved : UnsavedChoice::Stay;
        case Answer::No:
            return UnsavedChoice::Close;
        // Ok is not among the buttons offered; it and Cancel both lead to Stay.
        case Answer::Ok:
        case Answer::Cancel:
            break;
    }
    return UnsavedChoice::Stay;
}

void closeAsking(QDialog& dialog, Prompter& prompter, bool changed, const std::function<bool()>& save,
                 const std::function<void()>& discard)
{
    switch (askUnsaved(prompter, dialog.windowTitle(), changed, save)) {
        case UnsavedChoice::Close:
            // discard runs only when there were changes to throw away, that is, on Nein.
            if (changed && discard)
                discard();
            // done() is used, not reject(): an editor's reject() override, as in frmStDiagDet,
            // calls closeAsking, so reject() here would ask again.
            dialog.done(QDialog::Rejected);
            break;
        case UnsavedChoice::Saved:
            dialog.done(QDialog::Accepted);
            break;
        case UnsavedChoice::Stay:
            break;
    }
}

}  // namespace opx::ui
