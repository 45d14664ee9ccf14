#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace opx {

// The typed rows of the stores. Texts that are null in the database are empty
// here; a date that is null or no date is none.

// A fund (OPX_STKASS).
struct Fund {
    int kassId = 0;
    QString kbez;  // short name
    QString bez;   // name
    QString zusatz;
    QString vstrasse, vplz, vort;  // the address the billing goes to
    QString sbTyp;                 // deductible kind "P" or "F"
    int sbAbj = 0;                 // whole numbers, rounded as stored values are
    int sbPrz = 0;
    double sbMinBrutto = 0;
    double kaMaxBrutto = 0;
    int abrBezug = 0;  // date a claim is billed by: 0/1 prescription, 2 approval, 3 handover
    int kzBriWerte = 0;
    int kzBewillNr = 0;
    QString uidNr;
    // The remaining columns, read by FundStore::record only.
    QString extId;              // codes of the practice system, comma-separated
    QString strasse, plz, ort;  // the address applications go to
    QString tel, fax, email, kontakt;
    int flgNr = 0;  // sort number
    QString svKassNr, formular;
    std::optional<int> svBlNr, svAdrCode, svVpNr;
    std::optional<double> sbMinBrutto1, sbMinBrutto2, sbMinBrutto3;
    std::optional<int> kzVerrPat, kzUpdate, storno;
};

// A fund record of the tariff file, typed. Text fields are stored as they
// stand; the optional numbers say "null" or "leave the stored value" as noted.
struct TariffFund {
    int kassId = 0;
    QString kbez, bez;
    QString zusatz, extId, email, kontakt;  // written for a new fund only
    QString strasse, plz, ort, vstrasse, vplz, vort, tel, fax;
    std::optional<int> sbPrz, sbAbj;  // null for an empty field
    QString sbTyp, formular;
    std::optional<double> sbMinBrutto, kaMaxBrutto;  // none: the stored value stays
    QString svKassNr;
    std::optional<int> svBlNr;     // null for an empty field
    std::optional<int> svAdrCode;  // none: the stored value stays
    double sbMinBrutto1 = 0, sbMinBrutto2 = 0, sbMinBrutto3 = 0;
    int kzBriWerte = 0, kzBewillNr = 0, abrBezug = 0;
    QString uidNr;
};

// A tariff position of a fund (OPX_STKASSPOS). Amounts and the quantity keep
// null apart, since a position may leave them open.
struct FundPosition {
    int kassLeistId = 0;
    int kassId = 0;
    QString posNr, kbez, bez;
    std::optional<int> anz;
    std::optional<double> tarifNetto;
    std::optional<double> sbBrutto;
    std::optional<double> maxKaBrutto;
    std::optional<double> mwstSatz;
    std::optional<int> vart;
    int grp = 0;
    std::optional<int> kzNoSb;
    // Read by FundStore::positions and written by the tariff file.
    std::optional<int> flgNr;
    QString extId;
};

// A claim (OPX_SCHEIN), with what the claim view adds of its patient.
struct Claim {
    int scheinId = 0;
    int pid = 0;
    int kassId = 0;
    QString kassKBez, kassBez, posText;
    std::optional<QDate> vdat, datBew, datEmp, datAbr;
    QString diag, ablehnGrund, bewNr, txt, sbTyp, extId, info;
    bool kzSign = false, kzNoSb = false, kzAbg = false, kzVorz = false, bhkz = false;
    int sbAbj = 0, sbPrz = 0;  // rounded as stored whole numbers are
    double sbMinBrutto = 0, kaMaxBrutto = 0;
    double tarifNetto = 0, tarifBrutto = 0, sbNetto = 0, sbBrutto = 0, kaNetto = 0, kaBrutto = 0, bhg = 0;
    QString kassAbrId;  // billing number as text; empty when null
    QString vpnuw;      // referring partner number as text; empty when null
    int abrVers = 0;
    int rowVersion = 0;  // ROWVER when read
    // From the claim view: the patient's shown name and date of birth.
    QString pname;
    QString pgebdc10;
};

// A position of a claim (OPX_SCHEINPOS) as the position dialog edits it.
// Amounts keep null apart: an open amount shows as an empty field.
struct ClaimPosition {
    int scheinPosId = 0;
    int scheinId = 0;
    int anz = 0;
    QString kbez, bez;
    std::optional<double> tarifNetto, sbBrutto, maxKaBrutto;
    QString rsph, rcyl, raxe, radd, lsph, lcyl, laxe, ladd;
    QString sbTyp;
    bool kzNoSb = false;
    QString kreg;
    int rowVersion = 0;  // ROWVER when read
};

// A patient (OPX_PAT) as the patient editor reads and writes it.
struct Patient {
    int pid = 0;
    QString pnname, pvname, ptitel, pgebdc10, pgesch, psvnr, pstrasse, pplz, port, pland;
    QString vnname, vvname, vtitel, vgebdc10, vsvnr, vgesch;
    int kassId = 0;
    int svKatNr = 0;
    bool rezGebFrei = false;  // also written as KZNOSB, its copy
};

// The columns of a patient that the synchronisation with the practice system
// reads and writes, as the database holds them (a null column is a null
// QVariant; a column is set to null with a null QVariant of its type).
struct PatientSyncRow {
    int pid = 0;
    QVariant datanl, extId;
    QVariant pnname, pvname, ptitel, pgebdc10, pgebdat, pgesch, psvnr;
    QVariant pstrasse, pplz, port, pland, ptel, ptelmobil, pemail;
    QVariant vnname, vvname, vtitel, vgebdc10, vgebdat, vsvnr, vgesch, vdiegeb;
    QVariant kassId, svKatNr, rezGebFrei, kzNoSb;
    QVariant extInfo, brilleR, brilleL, refraktionR, refraktionL, keratoRefR, keratoRefL, keratClR, keratClL;
    QVariant xGlassesR, xGlassesL, xRefObjR, xRefObjL, xRefSubjR, xRefSubjL, xKeratoR, xKeratoL, xEccentR, xEccentL;
};

// A billing of the archive (OPX_KASSABR).
struct Billing {
    int kassAbrId = 0;
    int kassId = 0;
    QDate datum;
    QString info;
    double sumBrutto = 0;
    QString protocolName;  // DATEINAME
    QString fileName;      // DATEIDHH
    int storno = 0;        // -1: a number reserved by a run in progress
};

// A fund as the fund dialog reads and writes it (OPX_STKASS). Numbers and
// amounts are whole values here; the dialog's texts are turned into them by
// the rules of core/masterdata/funds.
struct FundDetail {
    int kassId = 0;
    QString kbez, bez, zusatz, extId;
    QString strasse, plz, ort;     // address for applications
    QString vstrasse, vplz, vort;  // address for billing
    QString tel, fax, email;
    QString sbTyp;
    int sbPrz = 0;
    double sbMinBrutto1 = 0, sbMinBrutto2 = 0, sbMinBrutto3 = 0;
    double kaMaxBrutto = 0;
    int kzVerrPat = 0;
    QString svKassNr;
    int svBlNr = 0;
    int svAdrCode = 0;
    int svVpnr = 0;
    int kzBriWerte = 0;
    int kzBewillNr = 0;
    int abrBezug = 1;
    int kzUpdate = 1;
    QString uidNr;
};

// A row of the fund lists, in their order (FLGNR, KBEZ).
struct FundListRow {
    int kassId = 0;
    QString kbez, bez, extId, sbTyp;
    double sbMinBrutto = 0, kaMaxBrutto = 0;
    int svVpnr = 0;
};

// A fund position as its dialog and list read and write it (OPX_STKASSPOS).
struct FundPositionDetail {
    int kassLeistId = 0;
    int kassId = 0;
    QString posNr, kbez, bez, extId;
    int flgNr = 0;
    int anz = 0;
    double tarifNetto = 0, sbBrutto = 0, maxKaBrutto = 0;
    double mwstSatz = 20;
    int grp = 0;
    int vart = 0;
    int kzNoSb = 0;
};

// A diagnosis (OPX_STDIAG).
struct Diagnosis {
    int diagId = 0;
    QString bez;
    int flgNr = 0;
};

// A row of the parameter table (OPX_STPAR); WERT null reads as empty.
struct ParameterRow {
    int platzNummer = 0;
    int parNr = 0;
    QString typ, bez, wert, hilfe;
};

}  // namespace opx
