#pragma once

#include "core/store/records.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace opx {

class Database;

// The patients (OPX_PAT and the patient view): the only code that names
// their columns.
class PatientStore {
public:
    explicit PatientStore(Database& db) : m_db(db) {}

    // The patient as the patient editor reads it; none when there is no such patient.
    std::optional<Patient> find(int pid) const;
    // Writes the editor's columns; false when there is no such patient.
    bool update(const Patient& patient);
    // A new patient row with the editor's columns and its creation date.
    void insert(const Patient& patient, const QDate& created);
    // An empty patient row, unless the number exists already.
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

private:
    Database& m_db;
};

}  // namespace opx
