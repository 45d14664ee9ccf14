#pragma once

#include "core/store/versioned.h"

#include <QString>

#include <map>
#include <optional>

namespace opx {

class AppContext;
class ParameterMap;

// The practice's own data of the settings screen, one field per parameter.
// The partner numbers and the address code are shown as the whole number
// their stored text starts with (empty shows 0).
struct PracticeSettings {
    QString name;           // 264
    QString zusatz;         // 265
    QString strasse;        // 266
    QString plz;            // 267
    QString ort;            // 268
    QString bundesland;     // 272, the state's number
    QString email;          // 279
    QString vpnrLeistErbr;  // 100, written only while the stored value is empty or 0
    QString adresscode;     // 275
    QString vpnrVerordner;  // 274
    QString fachgebiet;     // 502, the specialty code as stored
    QString dvr;            // 501
    QString uid;            // 503
    QString bic;            // 276
    QString bankName;       // 278
    QString iban;           // 277
    QString eldaSerial;     // 201
    QString eldaFolder;     // 203
    QString eldaReceive;    // 504
    QString copyFolder;     // the copy target of "Datei >> Diskette" (this workstation's setting)
    QString printer;        // the practice's printer; empty for the default printer

    bool operator==(const PracticeSettings&) const = default;
};

// The fields from the parameter map and the stored printer name.
PracticeSettings practiceSettingsLoad(const AppContext& ctx);

// What the settings screen loaded: the fields as shown and the stored values
// of the parameters it writes, by number.
struct PracticeSettingsLoaded {
    PracticeSettings fields;
    std::map<int, QString> stored;
};

// The fields as the table holds them now, with the stored printer name;
// throws OpxError on a database error.
PracticeSettingsLoaded practiceSettingsRead(AppContext& ctx);

// True while the partner number (parameter 100) may be entered: its stored
// value is empty or 0. Once a number is stored it is shown only.
bool partnerNumberEditable(const QString& stored);

// A field of the settings refused on "OK": its parameter and the German
// warning naming the field and what is wrong.
struct PracticeFieldProblem {
    int parameter = 0;
    QString text;
};

// The partner number (while it may be entered) and the specialty code are
// checked as the billing run checks them; empty or 0 may be saved (the first
// setup may lack them), a malformed value is refused.
std::optional<PracticeFieldProblem> practiceSettingsProblem(const PracticeSettings& settings,
                                                            const PracticeSettingsLoaded& loaded);

struct PracticeSaveResult {
    bool ok = false;
    // A field refused by practiceSettingsProblem (warned about, nothing written).
    std::optional<PracticeFieldProblem> refused;
    // Changed: a parameter the user changed was changed meanwhile by another
    // workstation; nothing was written, and reload holds the user's answer.
    SaveOutcome outcome = SaveOutcome::Saved;
    bool reload = false;
};

// "OK" of the settings screen: writes every field typed differently from
// loaded, in the order 100 (only while it may be entered), 264, 265, 266,
// 267, 268, 272, 279, 274, 275, 501, 502, 503, 276, 277, 278, 201, 203, 504,
// as typed (100 and 502 trimmed), into the parameter rows and the map, and
// stores the copy target and the printer. All or none: a parameter whose
// stored value is no longer the one loaded writes nothing, says "Die
// Einstellungen wurden inzwischen an einem anderen Arbeitsplatz geändert." and
// asks whether to load them again. A partner number or specialty code refused
// by practiceSettingsProblem is warned about ("Hinweis") and nothing is
// written; a VAT number with a wrong check digit is warned about and saved.
// When the partner number is first entered, the practice's settings kept
// under the section used until then move to the new one. Not ok when a write
// failed (reported).
PracticeSaveResult practiceSettingsSave(AppContext& ctx, const PracticeSettings& settings,
                                        const PracticeSettingsLoaded& loaded);

// The first practice datum the billing needs that is missing, as the message
// that says so; none when all are there.
std::optional<QString> missingPracticeData(const ParameterMap& params);

// The core of fncCheckBenutzerdaten: true when the practice data needed for
// billing are present, otherwise shows the warning ("Hinweis") and is false;
// the window then opens the settings screen.
bool checkPracticeData(AppContext& ctx);

}  // namespace opx
