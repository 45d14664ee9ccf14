#pragma once

#include "core/store/versioned.h"

#include <QString>
#include <QVariant>

#include <cstddef>

namespace opx {

class Database;
class Prompter;

// What an editor loaded of a row: its fields as the editor showed them and the
// row's version (ROWVER). A save compares the fields with these, writes only
// those that differ, and only onto that version.
template <class Fields>
struct Loaded {
    Fields fields;
    int rowVersion = 0;
};

// A column of a store's typed row: its name and its value as written.
template <class Row>
struct ColumnOf {
    const char* name;
    QVariant (*value)(const Row&);
};

// The columns whose values differ between the row as loaded and as edited,
// with the edited values, in the order of the table.
template <class Row, std::size_t N>
FieldValues changedFields(const ColumnOf<Row> (&columns)[N], const Row& before, const Row& after)
{
    FieldValues fields;
    for (const ColumnOf<Row>& c : columns) {
        QVariant now = c.value(after);
        if (now != c.value(before))
            fields.emplace_back(QString::fromLatin1(c.name), std::move(now));
    }
    return fields;
}

// The question after a save that was refused because the row changed or went
// meanwhile: the refusal, what reloading costs and the choice.
QString reloadQuestion(const QString& refusal);

// Asks it (yes/no); true when the user reloads, false to go on editing.
bool askReload(Prompter& prompter, const QString& refusal);

// A save refused with outcome: says who changed the row (conflictMessage, with
// subject as the sentence names the row) and asks it; true when the user reloads.
bool askReloadAfterConflict(Database& db, Prompter& prompter, const QString& subject, const QString& table, int key,
                            SaveOutcome outcome);

}  // namespace opx
