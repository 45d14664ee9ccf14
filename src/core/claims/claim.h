#pragma once

#include "core/store/records.h"
#include "core/store/versioned.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace opx {

class AppContext;

// fncScheinAdd: creates a claim row with a new SCHEINID. With an existing fund
// the claim takes over the fund's names and deductible rule and the minimum
// deductible, exemption and information text that apply to the patient at
// vdat. The new SCHEINID; 0 after a reported error.
int fncScheinAdd(AppContext& ctx, int pid, int kassId, const QDate& vdat, const std::optional<QDate>& datbew,
                 const QString& diag, const QString& extId);

// fncGetDatAbr: the date by which the claim is billed, chosen by the fund's
// ABRBEZUG (0 or 1 prescription, 2 approval, 3 handover). std::nullopt when one
// of the three dates is missing (an invalid QDate counts as missing), and after
// the warning about an unknown billing reference or a reported error.
std::optional<QDate> fncGetDatAbr(AppContext& ctx, int kassId, const std::optional<QDate>& vdat,
                                  const std::optional<QDate>& datbew, const std::optional<QDate>& datemp);

// The seven amounts of the claim editor's last calculation, all positive.
struct ScheinAmounts {
    double tarifNetto = 0;
    double tarifBrutto = 0;
    double kaNetto = 0;
    double kaBrutto = 0;
    double sbNetto = 0;
    double sbBrutto = 0;
    double bhg = 0;
};

// What the claim editor holds: its fields as typed, and the values it keeps in
// memory besides them.
struct ScheinEditState {
    int scheinId = 0;
    int pid = 0;
    int kassId = 0;
    QString patLabel;  // "Patient:": PNAME + " (" + age + " J)"
    int alter = 0;     // age in whole years at the prescription date
    QString extId;     // "ExtID:" (shown only)
    QString kassKBez;
    QString kassBez;        // "Kasse:"
    bool kassFound = true;  // the claim's fund still exists; a deleted one shows no name and is chosen anew
    int sbAbj = 0;
    int sbPrz = 0;
    QString sbTyp = QStringLiteral("P");   // "Berechnung Selbstbehalt:" code
    QString sbMinBrutto;                   // "SB Min Brutto:" as typed
    QString kaMaxBrutto;                   // "KA Max Brutto:" as typed
    bool verrechnungUeberPatient = false;  // "Verrechnung über Patienten", never stored
    bool keinSelbstbehalt = false;         // "kein Selbstbehalt  (für alle Positionen)"
    bool bhkz = false;                     // "Beharrungskennzeichen (bei Verrechnung unter Tarif)"
    bool kzAbg = false;                    // "Bewilligung abgelehnt, Grund:"
    bool kzSign = false;                   // "Unterschrift des Patienten auf Verordnung vorhanden"
    bool kzVorz = false;                   // "Rückverrechnung Schein an Kasse"
    QDate vdat;                            // "Verordnung am:" / "Kontrolle am:"
    std::optional<QDate> datBew;           // "bewilligt am:"
    std::optional<QDate> datEmp;           // "Übergabe am:"
    QString bewNr;                         // "Bewilligungsnummer:"
    QString vpnuw;                         // "Zuweiser-Nummer:"
    QString diag;                          // "Diagnose:"
    QString txt;                           // "Mitteilungen an die Kasse:"
    QString ablehnGrund;                   // reason of a refused approval
    QString kassAbrId;                     // "AbrNr.:"
    QString info;                          // "Info:"
    int abrVers = 0;
    ScheinAmounts amounts;
    bool patKeinSelbstbehalt = false;  // the patient's KZNOSB as the editor keeps it
    QString lbLimit;                   // message of the last calculation; empty: label hidden
    // The last save warned that the fund wants spectacle values the positions lack.
    bool spectacleValuesMissing = false;
    // The claim as the editor read or last wrote it, with its row version: a
    // save writes only the fields that differ from it, and only while the row
    // still has that version; every write of the editor to the claim row
    // advances it.
    Claim stored;
};

// Opening the editor: an existing claim is loaded and recalculated with its
// fund's current names and percentage; claim id 0 creates a claim row without
// patient and fund. ABRVERS 0 becomes 12.
ScheinEditState fncScheinOpen(AppContext& ctx, int scheinId);

// fncReqMas on a fresh editor: the claim from OPX_VW_SCHEIN. A claim that does
// not exist leaves the editor's presets (prescription date today).
ScheinEditState fncScheinLoad(AppContext& ctx, int scheinId);
// fncReqMas into the editor's current state; false when the claim does not
// exist or after a reported error.
bool fncReqMas(AppContext& ctx, ScheinEditState& state);

// fncReqKass: takes over the fund's names, SBABJ and SBPRZ; with refresh also
// its deductible kind and limit, ABRVERS 12, the patient's minimum deductible,
// information text and exemption, and recalculates. False when the fund does
// not exist (nothing changes) or after a reported error.
bool fncReqKass(AppContext& ctx, ScheinEditState& state, int kassId, bool refresh);

// fncReqPat: the patient line; with refresh the fund's rule is taken over again
// and the claim recalculated. A patient insured with another fund moves the
// claim to that fund (fncKassenwechsel).
void fncReqPat(AppContext& ctx, ScheinEditState& state, bool refresh);

// A patient chosen or created for the claim: pid 0 (dialog left without a
// patient) changes nothing and gives false.
bool fncSetPatient(AppContext& ctx, ScheinEditState& state, int pid);

// fncKassenwechsel: moving a claim from one fund to another tells the user and
// deletes its positions; a claim without fund takes the new fund silently.
void fncKassenwechsel(AppContext& ctx, ScheinEditState& state, int newKass, int oldKass);

// The fund picker of the editor: the chosen KASSID, 0 when left without a choice.
using ChooseFund = std::function<int()>;
// The position picker: the chosen KASSLEISTID for the fund, 0 for none.
using ChoosePosition = std::function<int(int kassId)>;

// fncSelKass: changes the claim to the fund chosen in the picker.
void fncSelKass(AppContext& ctx, ScheinEditState& state, const ChooseFund& chooseFund);

// fncChkKasse: true when the claim has a fund, else asks for one.
bool fncChkKasse(AppContext& ctx, ScheinEditState& state, const ChooseFund& chooseFund);

// fncCalc: recalculates the claim from the editor's fields (fncScheinCalc),
// writes the limit back, ticks BHKZ for kind "K" and returns the message for
// the limit label (also kept in lbLimit). Nothing happens for claim id 0.
QString fncCalc(AppContext& ctx, ScheinEditState& state);

// The amounts under "Patient:" and "Kasse:": negated when the claim is charged
// back to the fund.
struct ScheinShownAmounts {
    double patient = 0;
    double kasse = 0;
};
ScheinShownAmounts fncShownAmounts(const ScheinEditState& state);

// The window title.
QString fncScheinCaption(const ScheinEditState& state);

// fncSave: checks patient, fund and referring partner number, warns about
// missing approval number, spectacle values (noted in
// spectacleValuesMissing) and signature, and writes the
// fields the user changed. The billing number is never written; only
// "Abrechnungsreset" (the field set to 0 on a claim billed when loaded)
// returns the claim to unbilled. False when a check refused (the state stays
// as typed, apart from a fund chosen on the way), after a reported error, and
// when the claim was changed, billed or removed at another workstation since
// it was loaded: then nothing is written, the user is told who changed it and
// chooses between reloading (the state becomes the stored claim) and editing
// on (the state stays as typed).
bool fncScheinSave(AppContext& ctx, ScheinEditState& state, const ChooseFund& chooseFund);

// True when the editor holds what a save would still write: since shown (the
// state as the editor showed it after loading, saving or reloading) a field
// the user typed or chose changed, or a recalculation after a position was
// added, changed or removed moved an amount by a cent or more. Names and
// values taken from the fund are not counted.
bool fncScheinChanged(const ScheinEditState& now, const ScheinEditState& shown);

// The editor's message for a claim changed (billed) or removed since it was
// loaded, naming who changed it last and when.
QString fncScheinConflictText(AppContext& ctx, const ScheinEditState& state, SaveOutcome outcome);

// Reloads the claim into the editor as it is stored now, as opening does.
void fncScheinReload(AppContext& ctx, ScheinEditState& state);

// "&Zufügen" (anz 1: the fund position's quantity) and "Paar" (anz 2): the
// claim needs a fund and is saved first; the chosen position is added and the
// claim recalculated. Nothing is added to a claim changed, billed or removed
// at another workstation meanwhile. The new SCHEINPOSID, std::nullopt when
// none was added.
std::optional<int> fncPosAdd(AppContext& ctx, ScheinEditState& state, int anz, const ChooseFund& chooseFund,
                             const ChoosePosition& choosePosition);

// fncReqDet's date label: "Verordnung am:" when the claim has no positions or
// their highest group is 0, "Kontrolle am:" for group 1; std::nullopt (label
// unchanged) for other groups and after a reported error.
std::optional<QString> fncDateCaption(AppContext& ctx, int scheinId);

// "Info letzter Schein": replaces the message to the fund by the approval and
// handover dates of the patient's latest other claim. False, with a message,
// when there is none.
bool fncInfoLetzterSchein(AppContext& ctx, ScheinEditState& state);

// "..." beside "Zuweiser-Nummer:": parameter 274 when it is a number above 0.
void fncSelZuweiser(AppContext& ctx, ScheinEditState& state);

// "&Entfernen" of a position in the editor: refused with a message when the
// claim was billed at another workstation since it was loaded. True when the
// position was deleted.
bool fncScheinPosDelete(AppContext& ctx, ScheinEditState& state, int scheinPosId);

// Closing the editor: a claim still without patient is deleted together with
// its positions, unless another workstation gave it a patient or billed it
// meanwhile. True when it was deleted.
bool fncScheinClose(AppContext& ctx, const ScheinEditState& state);

}  // namespace opx
