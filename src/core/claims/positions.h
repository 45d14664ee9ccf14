#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;
class Prompter;
struct ClaimPosition;
struct FundPositionDetail;
struct VersionedSave;

// fncScheinPosAdd: adds the fund position kassLeistId of fund kassId to the
// claim. anz 1 takes the fund position's default quantity, any other value is
// stored as the quantity (2 for a pair). The new SCHEINPOSID; std::nullopt when
// an argument is 0, the fund position does not exist, its group conflicts with
// the claim's positions (after the message) or an error was reported. With
// version (the claim editor's), the claim's group is written only while the
// claim still has version->rowVersion, which then advances; otherwise nothing
// is added and version->outcome says why.
std::optional<int> fncScheinPosAdd(AppContext& ctx, int scheinId, int kassId, int anz, int kassLeistId,
                                   VersionedSave* version = nullptr);

// fncScheinChkGrpKonflikt: true when grp differs from the group of the claim's
// positions. Otherwise the claim's GRP becomes grp and the result is false.
// After a reported error the result is true, so nothing is added on it.
bool fncScheinChkGrpKonflikt(AppContext& ctx, int scheinId, int grp);

// fncGetPosText: "2 x KL wei,1 x Pfl", at most 50 characters; empty text for a
// claim without positions and after a reported error.
QString fncGetPosText(AppContext& ctx, int scheinId);

// fncKZBewillNr / fncKZBriWerte: the fund's KZBEWILLNR / KZBRIWERTE (1 = an
// approval number / spectacle values are required); 0 for an unknown fund, an
// empty column and after a reported error.
int fncKZBewillNr(AppContext& ctx, int kassId);
int fncKZBriWerte(AppContext& ctx, int kassId);

// fncKZBriWertePerSchein: true when the claim has no positions or one of them
// carries a right or left sphere; false otherwise and after a reported error.
bool fncKZBriWertePerSchein(AppContext& ctx, int scheinId);

// fncCB: true when the text is a usable lens value (empty, or a number written
// with a decimal comma whose absolute value rounded to cents is below 100).
// An unusable value is explained in a warning.
bool fncCB(Prompter& prompter, const QString& value);

// fncSphCylPutz: a lens value taken over from the practice system, cleaned of
// its labels ("SPH", "ZYL", "CYL", "AXE", "ADD", ":") and with a decimal comma.
// A value that is still no number is offered for correction in an input box
// until it is one; cancelling or confirming empty text gives empty text.
QString fncSphCylPutz(Prompter& prompter, const QString& value, const QString& fieldName);

// The rows of the position picker: the fund's positions and any position
// with key 0, ordered by FLGNR, then short name. Empty after a reported error.
std::vector<FundPositionDetail> fncKLWahlRows(AppContext& ctx, int kassId);

// The fields of the position dialog, as texts where the dialog shows texts.
struct PosDetFields {
    QString anz;          // "Anzahl:"
    QString kbez;         // "Kennung:" (shown only)
    QString bez;          // "Bezeichnung:" (shown only)
    QString tarifNetto;   // "Tarif (Netto):"
    QString sbBrutto;     // "SB (Brutto):"
    QString maxKaBrutto;  // "MaxKA (Brutto):"
    QString rsph, rcyl, raxe, radd;
    QString lsph, lcyl, laxe, ladd;
    bool keinSelbstbehalt = false;       // "Keinen Selbstbehalt berechnen"
    bool sbFestwert = false;             // "SB als Festwert vorgeben"
    QString kreg = QStringLiteral(" ");  // "Körperregion:" code: " ", "1", "2" or "3"

    bool operator==(const PosDetFields&) const = default;
};

// "Entferne Brillenwerte": empties sphere, cylinder and addition of both
// lenses; the axes stay.
void fncEntferneBrillenwerte(PosDetFields& fields);

// The position as stored, with its row version, for the dialog to keep;
// std::nullopt when it does not exist or after a reported error.
std::optional<ClaimPosition> fncPosRead(AppContext& ctx, int scheinPosId);
// The dialog's fields of a stored position.
PosDetFields fncPosFields(const ClaimPosition& position);
// Loads the position into the dialog's fields; std::nullopt when it does not
// exist or after a reported error.
std::optional<PosDetFields> fncPosLoad(AppContext& ctx, int scheinPosId);

// The position dialog's save: warns when the fund demands spectacle values and
// both spheres are empty, checks the lens values with fncCB and writes the
// fields that differ from loaded (the position as the dialog read it), only
// while the position still has loaded's row version; loaded then becomes what
// was written. False when a value was refused, an error was reported, or the
// position was changed or removed at another workstation meanwhile: then
// nothing is written, the user is told and, for a changed position, chooses
// between reloading (loaded becomes the stored position and reloaded is set)
// and editing on.
bool fncPosSave(AppContext& ctx, int kassId, const PosDetFields& fields, ClaimPosition& loaded,
                bool* reloaded = nullptr);

// The whole number a field text starts with, blanks before it skipped ("2x"
// gives 2); 0 when it starts with none. Clamped to the range of int.
int leadingNumber(const QString& text);

// An amount as the claim windows' fields show it: two decimals with a comma
// ("72,60"), which xCToD reads back.
QString amountText(double value);

}  // namespace opx
