#pragma once

#include "core/store/records.h"
#include "core/store/versioned.h"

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
    // A new row; a key in use fails (OpxError).
    void insert(const Diagnosis& diagnosis);
    // Writes text and sort number where they differ between before and after,
    // only while the row still has loadedVersion.
    VersionedSave saveChanges(const Diagnosis& before, const Diagnosis& after, int loadedVersion);
    void remove(int diagId);

private:
    Database& m_db;
};

}  // namespace opx
