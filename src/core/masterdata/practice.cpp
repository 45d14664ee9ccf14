/*
 * Loads, checks and saves the practice's own data, which is kept in global parameter rows.
 * settingsFrom builds the fields in two ways: practiceSettingsLoad takes them from the context's
 * parameter map, and practiceSettingsRead takes them from the rows the table holds.
 * practiceSettingsRead also keeps each stored value. practiceSettingsSave uses those stored values
 * to write only the fields typed differently, each only while its row still holds the value read.
 * After a commit, the map, the practice section, the copy folder and the printer follow.
 * missingPracticeData names the first datum the billing lacks.
 */
#include "core/masterdata/practice.h"

#include "core/billing/vpnr.h"
#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/masterdata/uid.h"
#include "core/print/viewer.h"
#include "core/store/editing.h"
#include "core/store/records.h"

#include <utility>
#include <vector>

namespace opx {

namespace {

QString shownAsNumber(const QString& stored)
{
    return QString::number(leadingNumber(stored));
}

// The fields written by the settings screen, in the order they are written.
const std::pair<int, QString PracticeSettings::*> kWritten[] = {
    {264, &PracticeSettings::name},       {265, &PracticeSettings::zusatz},
    {266, &PracticeSettings::strasse},    {267, &PracticeSettings::plz},
    {268, &PracticeSettings::ort},        {272, &PracticeSettings::bundesland},
    {279, &PracticeSettings::email},      {274, &PracticeSettings::vpnrVerordner},
    {275, &PracticeSettings::adresscode}, {501, &PracticeSettings::dvr},
    {502, &PracticeSettings::fachgebiet}, {503, &PracticeSettings::uid},
    {276, &PracticeSettings::bic},        {277, &PracticeSettings::iban},
    {278, &PracticeSettings::bankName},   {201, &PracticeSettings::eldaSerial},
    {203, &PracticeSettings::eldaFolder}, {504, &PracticeSettings::eldaReceive},
};

// The fields stored trimmed: numbers the billing reads.
bool storedTrimmed(int number)
{
    // Parameter 100 is not in kWritten and is trimmed where it is queued, so within the loop only
    // 502 is trimmed.
    return number == 100 || number == 502;
}

// The fields from the parameters' stored values (a missing one reads as empty).
template <class Values>
PracticeSettings settingsFrom(const Values& get, const QString& printer)
{
    // copyFolder stays empty here; both callers fill it from this workstation's setting.
    PracticeSettings s;
    s.name = get(264);
    s.zusatz = get(265);
    s.strasse = get(266);
    s.plz = get(267);
    s.ort = get(268);
    // The state, both partner numbers and the address code go through shownAsNumber. An empty
    // stored text therefore shows "0", and the save compares against this normalized text, not the
    // raw row.
    s.bundesland = shownAsNumber(get(272));
    s.email = get(279);
    s.vpnrLeistErbr = shownAsNumber(get(100));
    s.adresscode = shownAsNumber(get(275));
    s.vpnrVerordner = shownAsNumber(get(274));
    s.fachgebiet = get(502);
    s.dvr = get(501);
    s.uid = get(503);
    s.bic = get(276);
    s.bankName = get(278);
    s.iban = get(277);
    s.eldaSerial = get(201);
    s.eldaFolder = get(203);
    s.eldaReceive = get(504);
    s.printer = printer;
    return s;
}

// The copy target as this workstation keeps it; empty while none is set.
QString storedCopyFolder(const AppContext& ctx)
{
    return ctx.setting(setting::DiskettePath);
}

}  // namespace

PracticeSettings practiceSettingsLoad(const AppContext& ctx)
{
    const ParameterMap& p = ctx.params();
    PracticeSettings s = settingsFrom([&p](int number) { return p.get(number); }, print::storedPrinterName(ctx));
    s.copyFolder = storedCopyFolder(ctx);
    return s;
}

PracticeSettingsLoaded practiceSettingsRead(AppContext& ctx)
{
    // Only global rows are read. A number with two rows keeps the value of the later one.
    std::map<int, QString> stored;
    for (const ParameterRow& row : globalParameters(ctx.db()))
        stored[row.parNr] = row.wert;
    PracticeSettingsLoaded loaded;
    const auto get = [&stored](int number) {
        const auto it = stored.find(number);
        return it == stored.end() ? QString() : it->second;
    };
    loaded.fields = settingsFrom(get, print::storedPrinterName(ctx));
    loaded.fields.copyFolder = storedCopyFolder(ctx);
    // Parameter 100 is stored apart because kWritten lacks it. Its stored value decides whether it
    // may be entered and what the save expects the row to hold.
    loaded.stored[100] = get(100);
    for (const auto& [number, member] : kWritten)
        loaded.stored[number] = get(number);
    return loaded;
}

bool partnerNumberEditable(const QString& stored)
{
    const QString t = stored.trimmed();
    bool number = false;
    // Requires the whole trimmed text to parse as an integer equal to zero: "", " 0 " and "00" are
    // editable; "0A" fails to parse and "5" is nonzero.
    return t.isEmpty() || (t.toLongLong(&number) == 0 && number);
}

std::optional<PracticeFieldProblem> practiceSettingsProblem(const PracticeSettings& s,
                                                            const PracticeSettingsLoaded& loaded)
{
    const auto stored = loaded.stored.find(100);
    // A number absent from the rows counts as empty, so the partner number is editable.
    const QString stored100 = stored == loaded.stored.end() ? QString() : stored->second;
    const auto refused = [](const std::optional<QString>& problem) {
        // The problem text "fehlt" (missing) is let through, so an absent value may be saved; any
        // other text refuses.
        return problem && *problem != QLatin1String("fehlt");
    };
    // The partner number is checked only while editable and changed, so an already stored number
    // never blocks saving the other fields.
    if (partnerNumberEditable(stored100) && s.vpnrLeistErbr != loaded.fields.vpnrLeistErbr)
        if (const std::optional<QString> problem = ownPartnerNumberProblem(s.vpnrLeistErbr); refused(problem))
            return PracticeFieldProblem{100, QStringLiteral("VPNR LeistErbr.: ") + *problem};
    // The specialty code is checked on every save, even when unchanged.
    if (const std::optional<QString> problem = specialtyCodeProblem(s.fachgebiet); refused(problem))
        return PracticeFieldProblem{502, QStringLiteral("Fachgebiet: ") + *problem};
    return std::nullopt;
}

PracticeSaveResult practiceSettingsSave(AppContext& ctx, const PracticeSettings& s,
                                        const PracticeSettingsLoaded& loaded)
{
    PracticeSaveResult result;
    if ((result.refused = practiceSettingsProblem(s, loaded))) {
        ctx.prompter().warning(QStringLiteral("Hinweis"), result.refused->text);
        return result;
    }
    // The check's answer is not used; the VAT number is written either way.
    fncUidCheck(ctx.prompter(), s.uid);
    std::vector<std::pair<int, QString>> changed;
    const auto stored = [&loaded](int number) {
        const auto it = loaded.stored.find(number);
        return it == loaded.stored.end() ? QString() : it->second;
    };
    if (partnerNumberEditable(stored(100)) && s.vpnrLeistErbr != loaded.fields.vpnrLeistErbr)
        changed.emplace_back(100, s.vpnrLeistErbr.trimmed());
    for (const auto& [number, member] : kWritten)
        if (s.*member != loaded.fields.*member)
            changed.emplace_back(number, storedTrimmed(number) ? (s.*member).trimmed() : s.*member);
    std::vector<std::pair<int, QString>> written;
    const bool done = guarded(ctx.errlog(), QStringLiteral("ModOPX/fncParSet"), false, [&] {
        Database& db = ctx.db();
        Transaction t(db);
        for (const auto& [number, value] : changed) {
            // The row must still hold the value read, or empty for a number that had no row. The
            // first mismatch ends the loop.
            result.outcome = writeParameterIfUnchanged(db, number, stored(number), value);
            if (result.outcome != SaveOutcome::Saved)
                return false;  // the transaction takes back what was written
            written.emplace_back(number, value);
        }
        t.commit();
        return true;
    });
    // Checked before done because a conflict also makes the lambda return false. A conflict leads
    // to the reload question, while a failure reported by guarded simply returns.
    if (result.outcome != SaveOutcome::Saved) {
        result.reload = askReload(ctx.prompter(), QStringLiteral("Die Einstellungen wurden inzwischen an einem "
                                                                 "anderen Arbeitsplatz geändert."));
        return result;
    }
    if (!done)
        return result;
    // The section is taken before the map gets the new values, so carryPracticeSettings is handed
    // the section in use before this save.
    const QString section = ctx.practiceSection();
    // The map receives exactly what was committed, for example the trimmed 100 and 502.
    for (const auto& [number, value] : written)
        ctx.params().put(number, value);
    ctx.carryPracticeSettings(section);
    // The copy folder and printer lie outside the transaction. The printer name is stored even
    // when unchanged.
    if (s.copyFolder != loaded.fields.copyFolder)
        ctx.setSetting(setting::DiskettePath, s.copyFolder);
    print::setStoredPrinterName(ctx, s.printer);
    result.ok = true;
    return result;
}

std::optional<QString> missingPracticeData(const ParameterMap& p)
{
    // Checks run in this order and only the first missing datum is reported.
    if (p.get(264).isEmpty())
        return QStringLiteral("Adressdaten fehlen! Bitte ergänzen Sie die Benutzereinstellungen.");
    // A state stored as empty or with no leading number reads as 0 and counts as missing.
    if (leadingNumber(p.get(272)) == 0)
        return QStringLiteral(
            "Das Bundesland der Ordination ist nicht eingetragen! Bitte Datei/Einstellungen "
            "ändern! (ab 2005/10)");
    // Either of BIC or IBAN being empty is enough.
    if (p.get(276).isEmpty() || p.get(277).isEmpty())
        return QStringLiteral("Bankverbindung: BIC oder IBAN fehlt! Bitte ergänzen Sie die Benutzereinstellungen...");
    if (p.get(501).isEmpty())
        return QStringLiteral("DVR-Nummer fehlt! Bitte Datei/Einstellungen ändern!");
    if (p.get(503).isEmpty())
        return QStringLiteral("UID-Nummer fehlt! Bitte Datei/Einstellungen ändern!");
    return std::nullopt;
}

bool checkPracticeData(AppContext& ctx)
{
    const std::optional<QString> missing = missingPracticeData(ctx.params());
    if (!missing)
        return true;
    ctx.prompter().warning(QStringLiteral("Hinweis"), *missing);
    return false;
}

}  // namespace opx
