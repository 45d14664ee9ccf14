#pragma once

// The printout of the claim list as the main window shows it.

#include "core/print/document.h"

#include <QString>

#include <vector>

namespace opx {

// One row of the claim list, each value as the grid shows it.
struct ClaimListPrintRow {
    QString pname, kasskbez, postext, vdat, datbew, kzsign;
};

// The list as fixed-width lines in "Courier New" 9 pt: a heading, a rule and
// one numbered line per row, every value padded with "_" or cut to its column.
// The header shows the program's title, "Scheinliste" and the page number.
print::Document claimListDocument(const QString& programTitle, const std::vector<ClaimListPrintRow>& rows);

}  // namespace opx
