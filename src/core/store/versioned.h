#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace opx {

class Database;

// Optimistic saving: an editor keeps the row version (ROWVER) it loaded and
// writes only the fields the user changed, and only while the row still has
// that version. Every update of a tracked row raises its version (a trigger of
// the database), whoever writes it.
enum class SaveOutcome {
    Saved,    // written, or nothing to write
    Changed,  // the row changed since it was loaded: nothing written
    Removed,  // the row is gone: nothing written
};

struct VersionedSave {
    SaveOutcome outcome = SaveOutcome::Saved;
    int rowVersion = 0;  // the row's version after a save
};

// A field to write: the column (a name of the store, never data) and its value.
using FieldValues = std::vector<std::pair<QString, QVariant>>;

// Writes the fields into the row of table whose keyColumn is key, if its
// version is still loadedVersion. With no fields, only checks the version.
VersionedSave saveIfUnchanged(Database& db, const QString& table, const QString& keyColumn, int key, int loadedVersion,
                              const FieldValues& fields);

// The German sentence for a save refused, naming who changed the row last and
// when, from the history: "Der Schein wurde inzwischen an einem anderen
// Arbeitsplatz geändert (zuletzt von anna@empfang am 14.12.2026 um 10:15)."
// subject is the row as the sentence names it ("Der Schein", "Der Patient",
// "Die Kasse"). For Removed: "... entfernt." Saved gives an empty text.
QString conflictMessage(Database& db, const QString& subject, const QString& table, int key, SaveOutcome outcome);

}  // namespace opx
