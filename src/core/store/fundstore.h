#pragma once

#include "core/claims/calc.h"
#include "core/store/records.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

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

    // The fund lists: every fund ordered by FLGNR, then KBEZ.
    std::vector<FundListRow> listRows() const;
    // The fund as its dialog shows it; none when there is no such fund.
    std::optional<FundDetail> detail(int kassId) const;
    // Writes the dialog's columns into the fund's row, adding the row when
    // there is none.
    void saveDetail(const FundDetail& fund);
    // Deletes the fund and all its positions, both or neither.
    void removeWithPositions(int kassId);

    // The positions of a fund ordered by FLGNR, then KBEZ.
    std::vector<FundPositionDetail> positionRows(int kassId) const;
    // A position by its key alone; none when there is no such position.
    std::optional<FundPositionDetail> positionDetail(int kassLeistId) const;
    // Writes the dialog's columns into the position's row, adding the row
    // (with its fund) when there is none.
    void savePosition(const FundPositionDetail& position);
    void removePosition(int kassLeistId);

private:
    Database& m_db;
};

}  // namespace opx
