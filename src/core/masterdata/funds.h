#pragma once

#include "core/store/editing.h"
#include "core/store/records.h"

#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// The fields of the fund dialog as they are typed: texts, the codes of the
// lists and the check boxes.
struct FundForm {
    QString kbez, bez, zusatz, extId;
    QString strasse, plz, ort;
    QString vstrasse, vplz, vort;
    QString tel, fax, email;
    QString sbTyp = QStringLiteral("P");
    QString sbPrz;
    QString sbMinBrutto1, sbMinBrutto2, sbMinBrutto3, kaMaxBrutto;
    bool kzVerrPat = false;
    QString svKassNr;
    QString svBlNr;  // code of the state list; empty when none is chosen
    QString svAdrCode;
    QString svVpnr;
    bool kzBriWerte = false;
    bool kzBewillNr = false;
    QString abrBezug = QStringLiteral("1");
    bool kzUpdate = true;
    QString uidNr;

    bool operator==(const FundForm&) const = default;
};

// The fund's fields as the dialog shows them (numbers as their text, amounts
// with a decimal comma); none when there is no such fund or after an error
// reported under frmStKassDet/fncReq. rowVersion, when given, receives the
// row's version.
std::optional<FundForm> fncKassLoad(AppContext& ctx, int kassId, int* rowVersion = nullptr);

struct FundSaveResult {
    bool ok = false;
    int kassId = 0;  // the saved fund; a new one's key is drawn from "KASSID"
    // Not Saved: the fund changed or went since it was loaded; nothing was
    // written, the user was told and asked, and reload holds the answer.
    SaveOutcome outcome = SaveOutcome::Saved;
    bool reload = false;
    int rowVersion = 0;  // the row's version after the save
};

// The fund dialog's save (fncSave): validates no field; numbers are the
// whole number their text starts with, amounts read as xCToD reads them (0
// for what is no number). A VAT number with a wrong check digit is warned
// about and saved. kassId 0 adds a fund. An existing fund gets only the fields
// that differ from loaded (the fields as the dialog showed them), and only
// while it still has loaded's version; otherwise "Die Kasse wurde inzwischen
// an einem anderen Arbeitsplatz geändert (...)." (or "entfernt") and the
// question whether to load it again.
FundSaveResult fncKassSave(AppContext& ctx, int kassId, const FundForm& form, const Loaded<FundForm>& loaded);

// fncKassDel: refuses while patients or unbilled claims use the fund, then
// asks; on Yes deletes the fund and its positions. True when deleted.
bool fncKassDel(AppContext& ctx, int kassId);

// The rows of the fund list and the fund selection; empty after an error
// reported under the window's name.
std::vector<FundListRow> fncKassListRows(AppContext& ctx, const QString& source);

// The fields of the position dialog as typed.
struct FundPositionForm {
    QString posNr, kbez, flgNr, bez;
    QString tarifNetto, sbBrutto, maxKaBrutto;
    bool kzNoSb = false;
    QString mwstSatz = QStringLiteral("20");
    QString anz;
    QString grp = QStringLiteral("0");
    QString vart = QStringLiteral("0");
    QString extId;

    bool operator==(const FundPositionForm&) const = default;
};

std::optional<FundPositionForm> fncKassPosLoad(AppContext& ctx, int kassLeistId, int* rowVersion = nullptr);

struct FundPositionSaveResult {
    bool ok = false;
    int kassLeistId = 0;
    SaveOutcome outcome = SaveOutcome::Saved;  // as FundSaveResult
    bool reload = false;
    int rowVersion = 0;
};

// The position dialog's save: refuses an empty PosNr (blanks count as empty)
// with "PosNr erforderlich!" ("Eingabefehler"); a new position (kassLeistId 0)
// draws its key from "KASSLEISTID" and belongs to kassId. An existing one is
// saved as fncKassSave saves a fund ("Die Kassenposition wurde inzwischen ...").
FundPositionSaveResult fncKassPosSave(AppContext& ctx, int kassId, int kassLeistId, const FundPositionForm& form,
                                      const Loaded<FundPositionForm>& loaded);

// Asks and on Yes deletes the position; claims keep their copied values.
bool fncKassPosDel(AppContext& ctx, int kassLeistId);

std::vector<FundPositionDetail> fncKassPosRows(AppContext& ctx, int kassId);

}  // namespace opx
