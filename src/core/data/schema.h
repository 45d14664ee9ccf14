#pragma once

#include <QString>

namespace opx {

class Database;

// The schema version of a database as it is delivered; the upgrade goes on from here.
inline constexpr int kSchemaVersionDelivered = 1000;

inline constexpr char kClaimView[] = "OPX_VW_SCHEIN";
inline constexpr char kPatientView[] = "OPX_VW_PAT";

// Creates, in one transaction, every table, view, index, catalogue row,
// parameter row and key sequence of a database as delivered (schema version
// 1000). Throws OpxError and leaves the database untouched on failure.
void createDeliveredSchema(Database& db);

// The SELECT of the claim view over the claim columns that exist at this
// moment, in the view's order, followed by the patient's date of birth
// (PGEBDC10 once OPX_PAT has it, PGEBDAT before) and PNAME. Claims whose
// patient is missing are listed too.
QString claimViewSelect(Database& db);

// The SELECT of the patient view; its dates of birth are the DC10 columns
// once OPX_PAT has them, the date columns before. PSVNR only with withSvnr.
QString patientViewSelect(Database& db, bool withSvnr);

}  // namespace opx
