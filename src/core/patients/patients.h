#pragma once

#include "core/common/prompter.h"
#include "core/store/editing.h"

#include <QString>

#include <optional>

namespace opx {

class AppContext;

// fncPatAdd: draws the next number of sequence "PID" and adds a row with that
// PID and DATANL = today unless one exists. 0 after a reported error.
int fncPatAdd(AppContext& ctx);

// fncPatDel: refuses while any claim refers to the patient, otherwise asks and
// deletes on Yes. True when the row was deleted.
bool fncPatDel(AppContext& ctx, int pid);

// fncPatDoppelCheck: the PID of the first patient (lowest number) whose last
// name, first name and birth date equal the given texts without regard to
// case, umlauts included; 0 when there is none or after a reported error.
int fncPatDoppelCheck(AppContext& ctx, const QString& nname, const QString& vname, const QString& gebdc10);

// The clean-up of name and address fields: the first letter of every word in
// upper case, all other letters in lower case. Only white space (blank, tab,
// line feed, vertical tab, form feed, carriage return) and NUL separate words,
// so "müller-lüdenscheid" becomes "Müller-lüdenscheid".
QString fncProperCase(const QString& text);

// The fields of the patient editor: texts as typed, the codes of the lists and
// the check box. Fields beginning with v describe the main insured person; the
// patient is co-insured exactly when vnname is not blank.
struct PatientRecord {
    QString pnname;
    QString pvname;
    QString ptitel;
    QString pgebdc10;
    QString psvnr;
    QString pgesch;  // " ", "1" male, "2" female
    QString pstrasse;
    QString pplz;
    QString port;
    QString pland = QStringLiteral("AUT");  // SV_LKZ.LKZ
    QString vnname;
    QString vvname;
    QString vtitel;
    QString vgebdc10;
    QString vsvnr;
    QString vgesch = QStringLiteral(" ");
    QString kassid;                         // code of the fund list; "0" or empty for none
    QString svkatnr = QStringLiteral("1");  // code of the category list; "0" or empty for none
    bool rezgebfrei = false;

    bool operator==(const PatientRecord&) const = default;
};

// The editor's columns of patient pid (null values as empty text); no value
// when there is no such row or after an error reported under frmPatDet/fncReq.
// rowVersion, when given, receives the row's version.
std::optional<PatientRecord> fncPatLoad(AppContext& ctx, int pid, int* rowVersion = nullptr);

// What a save refused with, or the number of the saved patient.
struct PatientSaveResult {
    bool ok = false;
    int pid = 0;  // the saved patient's number
    // The message of the failed check, as it was shown.
    MsgIcon icon = MsgIcon::None;
    QString title;
    QString text;
    // Not Saved: the row changed or went since the editor loaded it; nothing
    // was written, and reload holds the user's answer to the question.
    SaveOutcome outcome = SaveOutcome::Saved;
    bool reload = false;
    int rowVersion = 0;  // the row's version after the save
};

// The editor's save. Runs the checks in order (birth date, last and first
// name, a blank name counting as none, for a new patient (pid 0) the same person already stored, the
// number, sex, fund, category, and the main insured person's first name,
// birth date and number when the patient is co-insured) and shows the first
// that fails through the prompter, writing nothing. A birth date that
// fncParsDC10 rejects refuses the save with the warning the parse showed. A
// number that another patient with the same birth date already has is only
// warned about. Otherwise adds a new row (number from sequence "PID", DATANL
// today) when pid is 0, or writes into the row pid the fields that differ from
// loaded (the fields as the editor showed them), only while the row still has
// loaded's version. When it changed or went meanwhile nothing is written: the
// user reads "Der Patient wurde inzwischen an einem anderen Arbeitsplatz
// geändert (zuletzt von ...)." (or "entfernt") and chooses whether to load the
// patient again. Checked birth dates are stored as fncParsDC10 gives them, all
// other texts as given. Unexpected errors are reported under frmPatDet/fncSave
// and give a result without a message.
PatientSaveResult fncPatSave(AppContext& ctx, int pid, const PatientRecord& rec, const Loaded<PatientRecord>& loaded);

// The "Prüfe" buttons: nothing when the birth date is blank; else shows
// whether the number is valid for it, with the texts of the save's checks for
// the patient or, with mainInsured, for the main insured person. True when
// the number was checked and is valid.
bool fncPatChkSV(AppContext& ctx, const QString& number, const QString& gebdc10, bool mainInsured);

}  // namespace opx
