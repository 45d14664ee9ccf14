#include "core/masterdata/practice.h"

#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/prompter.h"
#include "core/data/params.h"
#include "core/masterdata/uid.h"
#include "core/print/viewer.h"

#include <utility>

namespace opx {

namespace {

QString shownAsNumber(const QString& stored)
{
    return QString::number(leadingNumber(stored));
}

}  // namespace

PracticeSettings practiceSettingsLoad(const AppContext& ctx)
{
    const ParameterMap& p = ctx.params();
    PracticeSettings s;
    s.name = p.get(264);
    s.zusatz = p.get(265);
    s.strasse = p.get(266);
    s.plz = p.get(267);
    s.ort = p.get(268);
    s.bundesland = shownAsNumber(p.get(272));
    s.email = p.get(279);
    s.vpnrLeistErbr = shownAsNumber(p.get(100));
    s.adresscode = shownAsNumber(p.get(275));
    s.vpnrVerordner = shownAsNumber(p.get(274));
    s.dvr = p.get(501);
    s.uid = p.get(503);
    s.bic = p.get(276);
    s.bankName = p.get(278);
    s.iban = p.get(277);
    s.eldaSerial = p.get(201);
    s.eldaFolder = p.get(203);
    s.printer = print::storedPrinterName(ctx);
    return s;
}

bool practiceSettingsSave(AppContext& ctx, const PracticeSettings& s)
{
    fncUidCheck(ctx.prompter(), s.uid);
    const std::pair<int, const QString*> fields[] = {
        {264, &s.name},       {265, &s.zusatz},     {266, &s.strasse},    {267, &s.plz},
        {268, &s.ort},        {272, &s.bundesland}, {279, &s.email},      {274, &s.vpnrVerordner},
        {275, &s.adresscode}, {501, &s.dvr},        {503, &s.uid},        {276, &s.bic},
        {277, &s.iban},       {278, &s.bankName},   {201, &s.eldaSerial}, {203, &s.eldaFolder},
    };
    for (const auto& [number, value] : fields) {
        if (!fncParSet(ctx, number, *value))
            return false;
    }
    print::setStoredPrinterName(ctx, s.printer);
    return true;
}

std::optional<QString> missingPracticeData(const ParameterMap& p)
{
    if (p.get(264).isEmpty())
        return QStringLiteral("Adressdaten fehlen! Bitte ergänzen Sie die Benutzereinstellungen.");
    if (leadingNumber(p.get(272)) == 0)
        return QStringLiteral(
            "Das Bundesland der Ordination ist nicht eingetragen! Bitte Datei/Einstellungen "
            "ändern! (ab 2005/10)");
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
