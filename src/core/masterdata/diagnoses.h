#pragma once

#include "core/store/editing.h"
#include "core/store/records.h"

#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// The diagnosis dialog's fields as typed.
struct DiagnosisForm {
    QString bez;
    QString flgNr;
    bool operator==(const DiagnosisForm&) const = default;
};

// The diagnoses ordered by text; empty after an error reported under frmStDiagList/fncReq.
std::vector<Diagnosis> fncDiagRows(AppContext& ctx);
// rowVersion, when given, receives the row's version.
std::optional<DiagnosisForm> fncDiagLoad(AppContext& ctx, int diagId, int* rowVersion = nullptr);

struct DiagnosisSaveResult {
    bool ok = false;
    int diagId = 0;  // the saved key; 0 after a reported error
    // Not Saved: the diagnosis changed or went since it was loaded; nothing
    // was written, the user was told and asked, and reload holds the answer.
    SaveOutcome outcome = SaveOutcome::Saved;
    bool reload = false;
    int rowVersion = 0;  // the row's version after the save
};

// Validates no field; the sort number is the whole number its text starts
// with (empty gives 0). A new diagnosis (diagId 0) draws its key from "DIAGID".
// An existing one gets only the fields that differ from loaded (as the dialog
// showed them), only while it still has loaded's version; otherwise "Die
// Diagnose wurde inzwischen an einem anderen Arbeitsplatz geändert (...)." (or
// "entfernt") and the question whether to load it again.
DiagnosisSaveResult fncDiagSave(AppContext& ctx, int diagId, const DiagnosisForm& form,
                                const Loaded<DiagnosisForm>& loaded);
// Asks and on Yes deletes; claims keep their diagnosis text.
bool fncDiagDel(AppContext& ctx, int diagId);

}  // namespace opx
