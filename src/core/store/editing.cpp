/*
 * Builds the reload question for a refused save and asks it through the prompter's yes/no dialog.
 * askReloadAfterConflict first turns the outcome into a refusal text with conflictMessage.
 */
#include "core/store/editing.h"

#include "core/common/prompter.h"

namespace opx {

QString reloadQuestion(const QString& refusal)
{
    // The refusal comes first, and the fixed German warning follows on its own line.
    return refusal +
           QStringLiteral("\nBeim Neuladen gehen Ihre Eingaben verloren. Neu laden? (Nein: weiter bearbeiten)");
}

bool askReload(Prompter& prompter, const QString& refusal)
{
    return prompter.yesNo(QStringLiteral("Ihre Wahl ..."), reloadQuestion(refusal));
}

bool askReloadAfterConflict(Database& db, Prompter& prompter, const QString& subject, const QString& table, int key,
                            SaveOutcome outcome)
{
    return askReload(prompter, conflictMessage(db, subject, table, key, outcome));
}

}  // namespace opx
