#pragma once

#include "core/claims/calc.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <unordered_map>
#include <vector>

namespace opx {

class Database;

// The bulk reads of the billing run, kept with the stores of the tables they
// read: the fund, its claims with their patients, and their positions, each
// value converted once. Claims and positions are read by their keys, bound
// as one value. A value that must be a number or a date and cannot be read as
// one is kept as a problem text that names its column; it counts as 0 or as
// no date, and the claim is not billed.
namespace billrows {

// The fund of a run.
struct FundRow {
    int kassId = 0;
    QString bez;
    QString svKassNr;
    int svBlNr = 0;
    int svAdrCode = 0;
    qint64 svVpnr = 0;
    QString uidNr;
    std::vector<QString> problems;  // values that cannot be read
};

// A validity period of an insurance category (SV_KAT), as yyyyMMdd texts.
struct CategoryPeriod {
    qint64 svKatNr = 0;
    QString von;
    QString bis;
};

// The patient of a claim, as the run uses its columns.
struct PatientRow {
    QString pid, pnname, pvname, pgebdc10, psvnr, pstrasse, pplz, port, pland;
    int pgesch = 0;
    int svkatnr = 0;
    QString vnname, vvname, vgebdc10, vsvnr;
    QString evsnr, eic, eakro, ekanr, eform;
    QDate eaend;
};

// A claim of the run with its patient, read in one statement.
struct ClaimRow {
    int scheinId = 0;
    QDate vdat, datbew, datemp;
    int kzvorz = 0, kassId = 0, bhkz = 0;
    qint64 vpnuw = 0;
    ScheinCalcInput calc;  // the deductible rule as the calculation takes it
    QString diag, txt, bewnr;
    std::vector<QString> problems;      // values of the claim and its patient that cannot be read
    QString name;                       // the patient name as the claim list shows it
    std::optional<PatientRow> patient;  // none when the claim names no patient row
};

// A position of a claim, as the run uses its columns.
struct PositionRow {
    ScheinCalcPosition calc;  // ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, KZNOSB as stored
    double anz = 0, tarifnetto = 0;
    int mwstsatz = 0, vart = 0;
    QString posnr, kbez, bez, lsph, lcyl, ladd, rsph, rcyl, radd, kreg;
    std::vector<QString> problems;  // values that cannot be read
};

// The positions of a chunk of claims by SCHEINID, in SCHEINPOSID order.
using PositionsByClaim = std::unordered_map<int, std::vector<PositionRow>>;

// The fund of KASSID; none when there is no such fund.
std::optional<FundRow> readBillingFund(Database& db, int kassId);
// The claims of the run in its order: by patient name (textCollator), then number.
std::vector<ClaimRow> readClaims(Database& db, const std::vector<int>& ids);
// The positions of the claims, in SCHEINPOSID order.
PositionsByClaim readPositions(Database& db, const std::vector<int>& ids);

}  // namespace billrows
}  // namespace opx
