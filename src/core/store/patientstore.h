#pragma once

#include "core/store/records.h"
#include "core/store/versioned.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace opx {

class Database;

// The patients (OPX_PAT and the patient view): the only code that names
// their columns.
class PatientStore {
public:
    explicit PatientStore(Database& db) : m_db(db) {}

    // The patient as the patient editor reads it; none when there is no such patient.
    std::optional<Patient> find(int pid) const;
    // Writes the editor's columns whose values differ between before and
    // after, only while the row still has loadedVersion.
    VersionedSave saveChanges(const Patient& before, const Patient& after, int loadedVersion);
    // A new patient row with the editor's columns and its creation date.
    void insert(const Patient& patient, const QDate& created);
    // An empty patient row; a number in use fails (OpxError), never takes the row over.
    void insertEmpty(int pid, const QDate& created);
    void remove(int pid);
    // Deletes every patient; the caller holds the transaction.
    void removeAll();
    // True when any patient belongs to the fund.
    bool anyWithFund(int kassId) const;

    // The first patient (lowest number) with the same surname, first name and
    // date of birth, compared without case; 0 when there is none.
    int sameNameAndBirth(const QString& nname, const QString& vname, const QString& gebdc10) const;
    // The shown name of another patient with the same date of birth and
    // insurance number; none when there is none.
    std::optional<QString> nameWithInsuranceNumber(const QString& gebdc10, const QString& svnr, int exceptPid) const;

    // A row of the patient list: number, shown name and date of birth.
    struct ListRow {
        int pid = 0;
        QString pname;
        QString pgebdc10;
        bool operator==(const ListRow&) const = default;
    };
    // The lists below are ordered by the shown name, then by number. Texts are
    // compared without case, umlauts included, and taken literally: "%", "_"
    // and quotes match only themselves.
    std::vector<ListRow> listAll() const;
    // The patient with the number, if there is one.
    std::vector<ListRow> listByPid(int pid) const;
    // The patients whose surname contains the text anywhere.
    std::vector<ListRow> listBySurnamePart(const QString& part) const;
    // The patients whose surname begins with one text and first name with the other.
    std::vector<ListRow> listByNamePrefixes(const QString& surname, const QString& firstName) const;

    // The EU insurance card columns (ESTAAT ... EFORM); every member empty
    // (eaend invalid) when the patient has no card data.
    struct EuCard {
        QString estaat;
        QString evsnr;
        QString eic;
        QString eakro;
        QString ekanr;
        QDate eaend;
        QString eform;
        bool operator==(const EuCard&) const = default;
    };
    // None when there is no such patient.
    std::optional<EuCard> euCard(int pid) const;
    // Writes the card columns; false when there is no such patient.
    bool setEuCard(int pid, const EuCard& card);
    // Sets every card column to null.
    void clearEuCard(int pid);

    // What a claim takes of its patient.
    struct ForClaim {
        QString pname;  // the shown name: surname, first name, title
        QString pgebdc10;
        int kassId = 0;
        bool kzNoSb = false;
    };
    std::optional<ForClaim> forClaim(int pid) const;

    // What the minimum deductible depends on, as stored: the date of birth,
    // the main insured's surname (co-insured when set) and the exemption.
    struct ForDeductible {
        QString pgebdc10;
        QString vnname;
        QVariant rezGebFrei;
    };
    std::optional<ForDeductible> forDeductible(int pid) const;

    // The eye values the last synchronisation left in the patient: the text
    // form (EXTINFO not blank; BRILLE*, REFRAKTION*) or the labelled form of
    // the XML interface (X*). Null columns read as empty text.
    struct EyeValues {
        QString extInfo;
        QString brilleR, brilleL, refraktionR, refraktionL;
        QString xGlassesR, xGlassesL, xRefObjR, xRefObjL, xRefSubjR, xRefSubjL;
    };
    std::optional<EyeValues> eyeValues(int pid) const;

    // The first patient (lowest number) carrying the practice system's number;
    // 0 when there is none. An empty number matches no patient.
    int byExternalId(const QString& extId) const;
    // The patients whose surname and first name equal the texts, compared
    // without case, for the merge dialog.
    std::vector<ListRow> listByName(const QString& surname, const QString& firstName) const;
    // The columns the synchronisation with the practice system reads and writes.
    std::optional<PatientSyncRow> syncRow(int pid) const;
    // Writes the columns of row that differ from read (the row as syncRow
    // gave it), so that the columns the synchronisation left alone keep what
    // another workstation wrote since; false when there is no such patient.
    bool saveSyncRow(const PatientSyncRow& read, const PatientSyncRow& row);

private:
    std::vector<ListRow> list(const QString& where, const QVariantList& values) const;
    // "column LIKE ?" without case, "!" escaping.
    QString likeCondition(const char* column) const;

    Database& m_db;
};

}  // namespace opx
