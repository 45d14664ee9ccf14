#pragma once

#include "core/claims/calc.h"
#include "core/store/records.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace opx {

class Database;

// The funds and their tariff positions (OPX_STKASS, OPX_STKASSPOS): the only
// code that names their columns.
class FundStore {
public:
    explicit FundStore(Database& db) : m_db(db) {}

    // The fund of KASSID; none when there is no such fund.
    std::optional<Fund> find(int kassId) const;
    // A position of the fund; none when the fund has no such position.
    std::optional<FundPosition> position(int kassId, int kassLeistId) const;

    // The three minimum deductibles of a fund by age band, as stored (the
    // calculation reads them strictly), and its short name.
    struct MinimumDeductibles {
        QString kbez;
        QVariant child, young, adult;  // SBMINBRUTTO1, 2, 3
    };
    std::optional<MinimumDeductibles> minimumDeductibles(int kassId) const;

    // Statements (code, text) for the drop-down lists of funds: by name, and
    // by the fund list's order (FLGNR, name) showing the short name.
    static QString byNameStatement();
    QString byOrderStatement() const;

private:
    Database& m_db;
};

}  // namespace opx
