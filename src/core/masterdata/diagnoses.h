#pragma once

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
std::optional<DiagnosisForm> fncDiagLoad(AppContext& ctx, int diagId);
// Validates no field; the sort number is the whole number its text starts
// with (empty gives 0). A new diagnosis (diagId 0) draws its key from "DIAGID".
// The saved key, 0 after a reported error.
int fncDiagSave(AppContext& ctx, int diagId, const DiagnosisForm& form);
// Asks and on Yes deletes; claims keep their diagnosis text.
bool fncDiagDel(AppContext& ctx, int diagId);

}  // namespace opx
