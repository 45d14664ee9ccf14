#pragma once

#include "core/store/records.h"

#include <QDate>

#include <optional>
#include <vector>

namespace opx {

class Database;

// The billing archive (OPX_KASSABR): the only code that names its columns.
// A run reserves its number with a placeholder row (STORNO -1) and turns it
// into the billing when it is stored.
class BillingStore {
public:
    explicit BillingStore(Database& db) : m_db(db) {}

    // The number after the highest one in the archive; 1000 for the first.
    int nextNumber() const;
    // The numbers reserved by placeholder rows.
    std::vector<int> placeholders() const;
    // A placeholder row for a number, noting who holds it; throws when the
    // number is taken.
    void insertPlaceholder(int kassAbrId, int kassId, const QDate& today, const QString& holder = QString());
    // The note of the newest placeholder that has one; empty when none has.
    QString newestPlaceholderHolder() const;
    // Deletes the placeholder row of a number, never a stored billing.
    void removePlaceholder(int kassAbrId);
    // Deletes the whole archive, placeholders included; the caller holds the transaction.
    void removeAll();
    // Stores the billing in the row of its number, or in a new row when the
    // placeholder is gone.
    void store(const Billing& billing);

    // The stored billings, newest first; numbers reserved by runs in
    // progress are left out.
    std::vector<Billing> archived() const;
    // One stored billing; std::nullopt for a reserved number or none.
    std::optional<Billing> archivedBilling(int kassAbrId) const;
    // Deletes the archive row of a stored billing; the rows deleted (0 or 1).
    int removeBilling(int kassAbrId);

private:
    Database& m_db;
};

}  // namespace opx
