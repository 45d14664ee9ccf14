#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace opx {
class Prompter;
}

namespace opx::ui {

// What an editor does when it is closed with changes not yet saved.
enum class UnsavedChoice {
    Close,  // nothing changed, or the user threw the changes away
    Saved,  // the user saved and the save succeeded
    Stay,   // the user cancelled, or the save failed: the window stays open
};

// Asks "Die Änderungen wurden nicht gespeichert. Jetzt speichern?" (Ja, Nein,
// Abbrechen) under the window's caption when changed is true. Ja runs save;
// Nein discards. No question when nothing changed.
UnsavedChoice askUnsaved(Prompter& prompter, const QString& caption, bool changed, const std::function<bool()>& save);

// The close of an editor (its reject(): the close button, Esc and its
// "Abbrechen" button): asks as askUnsaved does, then closes the dialog as
// rejected (nothing changed, or discarded), as accepted (saved) or leaves it
// open. discard runs before a close that throws changes away.
void closeAsking(QDialog& dialog, Prompter& prompter, bool changed, const std::function<bool()>& save,
                 const std::function<void()>& discard = {});

}  // namespace opx::ui
