#pragma once

#include "core/claims/calc.h"
#include "core/store/records.h"
#include "core/store/versioned.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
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

    // The fund of KASSID with every column; none when there is no such fund.
    std::optional<Fund> record(int kassId) const;

    // A fund of the fund list with the number of its positions.
    struct ListRow {
        Fund fund;  // KASSID, KBEZ, BEZ, SVKASSNR, KZUPDATE
        int positions = 0;
    };
    // Every fund, in the fund list's order (FLGNR, short name).
    std::vector<ListRow> list() const;
    // The positions of a fund in the position list's order (FLGNR, short name).
    std::vector<FundPosition> positions(int kassId) const;

    // The writes of the tariff file, prepared once for the many records of one
    // file. Meant to run inside the caller's transaction.
    class TariffWriter {
    public:
        explicit TariffWriter(Database& db);

        // Whether the tariff file may replace the fund's positions (KZUPDATE
        // set and not 0); none when there is no such fund.
        std::optional<bool> updatable(int kassId);
        // A new fund: every field of the record, KZUPDATE 1, FLGNR 0, and 0
        // for KZVERRPAT, SVVPNR, STORNO and an SVADRCODE the record leaves open.
        void insertFund(const TariffFund& fund);
        // An existing fund: the fields that are not new-only; KZUPDATE, FLGNR
        // and SVVPNR stay; KZVERRPAT, SVADRCODE, SVVPNR and STORNO become 0
        // where they are null.
        void updateFund(const TariffFund& fund);
        // Deletes the fund's positions of settlement kind 1 that carry no
        // external id; the number deleted.
        int deleteFilePositions(int kassId);
        // Adds the position, or overwrites an existing one of the same
        // KASSLEISTID, which keeps its KASSID and EXTID.
        void writePosition(const FundPosition& position);
        // Deletes a fund with all its positions; the number of fund rows deleted.
        int deleteFund(int kassId);
        // The number of position rows deleted.
        int deletePosition(int kassLeistId);

    private:
        Database& m_db;
        QSqlQuery m_updatable, m_insertFund, m_updateFund, m_deleteFilePositions, m_writePosition;
    };
    // A digest of every position's columns the tariff file writes, ordered by
    // KASSLEISTID: a tariff import compares them before and after to count what
    // changed, holding 16 bytes a position whatever the rows hold.
    std::vector<std::pair<int, quint64>> tariffPositionDigests() const;
    // The fund lists: every fund ordered by FLGNR, then KBEZ.
    std::vector<FundListRow> listRows() const;
    // The fund as its dialog shows it; none when there is no such fund.
    std::optional<FundDetail> detail(int kassId) const;
    // A new fund row with the dialog's columns; a key in use fails (OpxError).
    void insertDetail(const FundDetail& fund);
    // Writes the dialog's columns that differ between before and after into
    // the fund's row, only while it still has loadedVersion.
    VersionedSave saveDetailChanges(const FundDetail& before, const FundDetail& after, int loadedVersion);
    // Deletes the fund and all its positions, both or neither.
    void removeWithPositions(int kassId);

    // The positions of a fund ordered by FLGNR, then KBEZ.
    std::vector<FundPositionDetail> positionRows(int kassId) const;
    // The positions the claim editor offers for a fund: the fund's own and any
    // with key 0, ordered by FLGNR, then KBEZ.
    std::vector<FundPositionDetail> pickerRows(int kassId) const;
    // A position by its key alone; none when there is no such position.
    std::optional<FundPositionDetail> positionDetail(int kassLeistId) const;
    // A new position row (with its fund) with the dialog's columns; a key in
    // use fails (OpxError).
    void insertPosition(const FundPositionDetail& position);
    // Writes the dialog's columns that differ between before and after into
    // the position's row, only while it still has loadedVersion.
    VersionedSave savePositionChanges(const FundPositionDetail& before, const FundPositionDetail& after,
                                      int loadedVersion);
    void removePosition(int kassLeistId);

    // The practice system's fund codes: every fund from 1000 on with a
    // non-blank EXTID, in the order of KASSID, with its comma-separated list.
    std::vector<std::pair<int, QString>> externalCodeLists() const;
    // The fund's EXTID (empty for null); none when there is no such fund.
    std::optional<QString> externalCodes(int kassId) const;
    void setExternalCodes(int kassId, const QString& codes);
    // The fund position of the fund with the practice system's id; 0 when none.
    int positionByExternalId(int kassId, const QString& extId) const;

private:
    Database& m_db;
};

}  // namespace opx
