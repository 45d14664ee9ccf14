#pragma once

#include "core/claims/calc.h"
#include "core/store/records.h"
#include "core/store/versioned.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace opx {

class Database;

// The filters of the claim list.
struct ClaimListFilter {
    int month = 0;             // yyyymm of the prescription date; 0 = all months
    int kassId = 0;            // 0 = all funds
    bool onlyUnbilled = true;  // "Zeige nur nicht abgerechnete Scheine"
    int patient = 0;           // a patient's claims only; the month filter is then ignored
};

enum class ClaimListSort { Vdat, Pname, KasskbezPname };

// Where a claim stands in the list's order: its sort values as read from the
// list's statement (raw, so that they compare in the database exactly as
// stored) and its number.
struct ClaimListPosition {
    QVariant vdat;
    QVariant kasskbez;
    QVariant pname;
    int scheinId = 0;
};

// Narrows the claim list's statement: only the claims named (keys), and rows
// sorting after a position (after). With keys, the position is not a
// condition but a thirteenth column: 1 when the row sorts after it.
struct ClaimListPart {
    const std::vector<int>* keys = nullptr;
    const ClaimListPosition* after = nullptr;
};

// A statement with its bound values.
struct SqlStatement {
    QString sql;
    QVariantList values;
};

// The claims and their positions (OPX_SCHEIN, OPX_SCHEINPOS): the only code
// that names their columns. Reads convert each value once, as the claim
// editor and the calculation take it; writes bind every value.
class ClaimStore {
public:
    explicit ClaimStore(Database& db) : m_db(db) {}

    // The tables as the change history names them.
    static QString claimTable() { return QStringLiteral("OPX_SCHEIN"); }
    static QString positionTable() { return QStringLiteral("OPX_SCHEINPOS"); }

    // --- Claims
    // A new unbilled claim (KASSABRID 0, KZVERRPAT 0). With a fund, the claim
    // takes its names and deductible rule, and the minimum deductible,
    // exemption and information text given.
    struct NewClaim {
        int scheinId = 0;
        int pid = 0;
        std::optional<QDate> vdat, datBew;
        QString diag, extId;
        std::optional<Fund> fund;
        double sbMinBrutto = 0;
        bool kzNoSb = false;
        QString info;
    };
    void insert(const NewClaim& claim);
    // The claim as the claim view shows it (with the patient's name and date
    // of birth); none when there is no such claim.
    std::optional<Claim> find(int scheinId) const;
    // The claim editor's save: writes the fields of edited that differ from
    // loaded (the claim as the editor read or last wrote it), and only while
    // the row still has loaded.rowVersion. The billing number is never
    // written, except that resetBilling returns a claim billed when loaded to
    // unbilled; ABRVERS and the billing date (datAbr) stay as they are on a
    // claim billed when loaded. The view's patient columns are not written.
    VersionedSave saveEdits(const Claim& loaded, const Claim& edited, bool resetBilling);
    // The billing number of a claim; none when there is no such claim.
    std::optional<int> billingOf(int scheinId) const;
    // Deletes the claim and its positions in one transaction. With onlyUnbilled
    // a claim billed in the meantime stays; false when no claim was deleted.
    bool remove(int scheinId, bool onlyUnbilled);
    // Deletes a claim and its positions only while it is still without patient
    // and unbilled: Changed (the claim stays) when another workstation gave it
    // a patient or billed it meanwhile. Positions of a claim already gone are
    // removed with it (Removed).
    SaveOutcome removeWithoutPatient(int scheinId);
    // The patient's latest claim other than exceptId; none when there is none.
    std::optional<int> latestOfPatient(int pid, int exceptId) const;
    // True when any claim names the patient.
    bool anyOfPatient(int pid) const;
    // The patient of a claim; 0 when there is no such claim.
    int patientOf(int scheinId) const;
    // True when a claim of the fund is not billed yet (KASSABRID 0 or null).
    bool anyUnbilledOfFund(int kassId) const;
    // The deductible rule of a stored claim, as stored; none when there is no such claim.
    std::optional<StoredScheinRule> storedRule(int scheinId) const;

    // --- Selection for billing: unbilled, approved and handed over, not
    // settled through the patient, signed, billed by the period's end.
    struct ReadyGroup {
        int kassId = 0;
        int grp = 0;
        QString kassKBez;
        int count = 0;
    };
    std::vector<ReadyGroup> readyGroups(const QDate& periodEnd) const;
    std::vector<int> readyClaims(const QDate& periodEnd, int kassId, int grp) const;
    // An unbilled claim, not settled through the patient and prescribed by a
    // period's end (or without prescription date), that the period's
    // selection leaves out: a date or the signature is missing, or its billing
    // date is missing or lies after the end. Dates as stored; no fund reads as 0.
    struct WaitingRow {
        int scheinId = 0;
        int kassId = 0;
        QString kassKBez;
        QString pname;
        std::optional<QDate> vdat, datBew, datEmp, datAbr;
        bool kzSign = false;
    };
    // The claims left out of the selection up to periodEnd, by fund and number.
    std::vector<WaitingRow> waitingClaims(const QDate& periodEnd) const;
    // Marks the claims as billed by kassAbrId where they are still unbilled;
    // the number of claims marked.
    int markBilled(int kassAbrId, const std::vector<int>& sortedIds);
    // Of the claims, those billed by kassAbrId.
    std::vector<int> billedBy(int kassAbrId, const std::vector<int>& sortedIds) const;
    // The number of claims a billing holds.
    int countBilledBy(int kassAbrId) const;
    // Returns the claims of a billing to the unbilled state; the claims changed.
    int unmarkBilled(int kassAbrId);

    // --- Positions
    // The group of the claim's first position; none without positions.
    std::optional<int> firstPositionGroup(int scheinId) const;
    // The highest group of the claim's positions; null without positions.
    QVariant highestPositionGroup(int scheinId) const;
    void setGroup(int scheinId, int grp);
    // The claim editor's write of the group: only while the claim still has
    // rowVersion; the row is written (and its version raised) also when the
    // group stays, so that the check holds the row until the transaction ends.
    VersionedSave setGroupIfUnchanged(int scheinId, int grp, int rowVersion);
    // Adds a position taken over from a fund position; quantity and gross
    // tariff as given, null amounts stay null.
    void insertPosition(int scheinPosId, int scheinId, const FundPosition& from, const QVariant& quantity,
                        const QVariant& tarifBrutto);
    // A row of the claim editor's position grid; null values read as 0 and empty text.
    struct PositionRow {
        int scheinPosId = 0;
        int anz = 0;
        int kassLeistId = 0;
        QString kbez, bez;
        double tarifNetto = 0;
    };
    // The claim's positions as the editor lists them, in SCHEINPOSID order.
    std::vector<PositionRow> positionRows(int scheinId) const;
    // Quantity and short name of each position, in SCHEINPOSID order.
    std::vector<std::pair<QString, QString>> positionTexts(int scheinId) const;
    // Positions of the claim, and of them those with a spectacle sphere on either side.
    std::pair<int, int> positionsWithSpectacleValues(int scheinId) const;
    std::optional<ClaimPosition> position(int scheinPosId) const;
    // The position dialog's save: writes the fields of edited that differ from
    // loaded (as the dialog read it), only while the position still has
    // loaded.rowVersion.
    VersionedSave savePositionEdits(const ClaimPosition& loaded, const ClaimPosition& edited);
    void removePosition(int scheinPosId);
    // Deletes a position of the claim only while the claim's billing number is
    // still billing (0: unbilled), in one statement.
    enum class PositionRemoval { Removed, ClaimBilled, Gone };
    PositionRemoval removePositionWhileBilledAs(int scheinPosId, int scheinId, int billing);
    void removePositions(int scheinId);
    // Deletes every claim, and every position; the caller holds the transaction.
    void removeAllClaims();
    void removeAllPositions();

    // The first unbilled claim (KASSABRID 0) of the patient; none when there is none.
    std::optional<int> openOfPatient(int pid) const;
    // The practice system's claim fields: its number, the prescription date
    // (written only withVdat, null allowed), the approval date (null allowed)
    // and the diagnosis.
    void setExternalFields(int scheinId, const QString& extId, bool withVdat, const std::optional<QDate>& vdat,
                           const std::optional<QDate>& datBew, const QString& diag);
    void setPositionText(int scheinId, const QString& posText);
    // The positions as the calculation reads them, in SCHEINPOSID order.
    std::vector<ScheinCalcPosition> calcPositions(int scheinId) const;
    // A position as the direct prescription prints it; amounts as stored.
    struct PrescriptionPosition {
        QVariant anz;
        QVariant tarifNetto;
        QString posNr;
        QString rsph, rcyl, raxe, radd, lsph, lcyl, laxe, ladd;
    };
    // The claim's positions for the direct prescription, in SCHEINPOSID order.
    std::vector<PrescriptionPosition> prescriptionPositions(int scheinId) const;

    // --- The claim list, over the claim view: the statement on the database's
    // backend; the month filter is a date range.
    static SqlStatement listStatement(const Database& db, const ClaimListFilter& filter, ClaimListSort sort,
                                      const ClaimListPart& part = {});

private:
    Database& m_db;
};

}  // namespace opx
