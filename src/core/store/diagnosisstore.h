#pragma once

#include "core/store/records.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace opx {

class Database;

// The diagnoses (OPX_STDIAG): the only code that names their columns.
class DiagnosisStore {
public:
    explicit DiagnosisStore(Database& db) : m_db(db) {}

    // All diagnoses ordered by their text, as the diagnosis list shows them.
    std::vector<Diagnosis> byText() const;
    std::optional<Diagnosis> find(int diagId) const;
    // The texts offered in the claim editor: by sort number, then by text.
    QStringList textsBySortNumber() const;
    // Writes text and sort number, adding the row when there is none.
    void save(const Diagnosis& diagnosis);
    void remove(int diagId);

private:
    Database& m_db;
};

}  // namespace opx
