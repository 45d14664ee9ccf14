#pragma once

#include "core/print/document.h"

#include <QDate>
#include <QString>

#include <optional>

namespace opx {

class AppContext;

// What the direct prescription takes from the claim editor besides the stored
// claim and patient: the values as the editor shows them.
struct DruckVOInput {
    int scheinId = 0;
    QString kassKBez;  // the fund's short name the editor holds
    QString sbBrutto;  // text of the deductible gross field (negated when charged back)
    QString kaBrutto;  // text of the fund share gross field (negated when charged back)
    QString vpnuw;     // "Zuweiser-Nummer:"
    QDate vdat;        // the prescription date; null when the field is empty
};

// The title of the preview window that shows the direct prescription.
inline constexpr char kDruckVOTitle[] = "Druck unmittelbare Verordnung";

// The direct prescription of the claim as one A4 page, also stored as the
// temporary file for the preview. std::nullopt after a message (no date, no
// claim, no patient) or a reported error; nothing is shown then.
std::optional<print::Document> fncDruckVO(AppContext& ctx, const DruckVOInput& input);

// Where fncDruckVO stores the page: "UmittelbareVO.tmp" in a folder of the
// user's own (mode 0700) inside the temporary folder, since the page holds
// the patient's data and the temporary folder is shared with other users.
QString druckVOFilePath();

}  // namespace opx
