#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QtGlobal>

#include "core/common/error.h"

#include <vector>

namespace opx {

// A value that cannot be written exactly in its field: more digits than the
// field has, a negative value in a field without sign, a number that is not
// finite, or a required date or time that is missing. The line is not made.
class DhhFieldError : public OpxError {
public:
    DhhFieldError(QString record, QString field, const QString& what);
    const QString& record() const { return m_record; }
    const QString& field() const { return m_field; }

private:
    QString m_record;
    QString m_field;
};

// A text written other than it stands because the code page lacks some of its
// characters (see cp1252Fold): "Иванов" is written as "Ivanov".
struct DhhFoldedText {
    QString record;   // "SA01"
    QString field;    // "ZUNVS"
    QString text;     // as given
    QString written;  // as the file holds it, before the field's cut
};

// While a watch lives, the records made on its thread report every text field
// they fold to it, so that the billing run can name the claim and the field
// for the practice to check. Watches nest; the innermost one hears.
class DhhFoldWatch {
public:
    DhhFoldWatch();
    ~DhhFoldWatch();
    DhhFoldWatch(const DhhFoldWatch&) = delete;
    DhhFoldWatch& operator=(const DhhFoldWatch&) = delete;

    // The texts folded since the last call.
    std::vector<DhhFoldedText> take();

    // Called by the record writers.
    static void folded(DhhFoldedText text);

private:
    DhhFoldWatch* m_outer;
    std::vector<DhhFoldedText> m_folded;
};

// --- Layouts -------------------------------------------------------------------
//
// Every record kind and variant is described by one table of fields. The writers
// below build their lines from these tables, and a reader of billing files can
// cut a line into its fields with the same tables.

enum class DhhKind {
    Prefix,     // copied from the record prefix (columns 1-15 of SA00)
    Number,     // digits, right-aligned, filled with "0"
    Text,       // left-aligned, filled with blanks, cut
    FundCode,   // VSTRA of SA00: filled on the left with "0", last 2 characters kept
    Amount,     // whole cents without sign (fncFmtCent)
    Quantity,   // times 100, two implied decimals
    LensSign,   // "+", "-" or a blank
    LensValue,  // absolute value times 100
    Date6,      // "ddmmyy"
    Date8,      // "ddmmyyyy"
    Time6,      // "hhnnss"
    EldaCode,   // "HH", "H1" or "HR"; any other value leaves the field out
    Constant,   // the fixed text of the field
};

struct DhhField {
    const char* name;  // as a field listing prints it (UTF-8); empty for unnamed filler
    int first;         // first column, 1-based
    int width;
    DhhKind kind;
    // Fields with a fixed content (the record type, reserved blanks, "0000", the
    // software maker's name) carry it here; it is written padded with blanks.
    const char* fixed = nullptr;
};

struct DhhLayout {
    QString checkName;  // the kind name of the length check
    std::vector<DhhField> fields;
};

const DhhLayout& layoutELDA00(int version);
const DhhLayout& layoutSA00(int version);
const DhhLayout& layoutSA01();
const DhhLayout& layoutSA02();
const DhhLayout& layoutSA06(int version);
const DhhLayout& layoutSA07P();
const DhhLayout& layoutSA07E();
const DhhLayout& layoutSA30(int version);
const DhhLayout& layoutSA32(int version);
const DhhLayout& layoutSA39();
const DhhLayout& layoutSA34(int version);
const DhhLayout& layoutSA36();
const DhhLayout& layoutSA99(int version);
const DhhLayout& layoutELDA99(int version);

// The text of one field of a line (shorter or empty when the line is too short).
QString dhhFieldText(const QString& line, const DhhField& field);

// --- Values ------------------------------------------------------------------------
//
// The writers take their values already read by the billing run and return the
// line without CR LF, cleaned by fncLC. They read nothing and show nothing:
// DhhWriter (dhhwriter.h) checks each line with dhhCheckLength and the
// layout's check name, numbers and counts it.
// A value that does not fit its field throws DhhFieldError, which names the
// record and the field; no writer cuts a number or lets a line grow.

// The first 15 characters of the file's SA00: VSTRA, BLNDA, VPNR, VPADR, AJAHR,
// ABZR. Every further DHH record begins with them.
struct DhhPrefix {
    QString text;
    static DhhPrefix fromSA00(const QString& sa00) { return {sa00.left(15)}; }
};

struct DhhELDA00 {
    QString UVST;   // fund SVKASSNR
    QString OBUS;   // the run's VPNR as text
    QString VSTR;   // fund SVKASSNR
    QString PROJ;   // parameter 202 (first layout only; the second writes "HH")
    QString BEST;   // parameter 202
    QDate EDAT;     // date of the run
    QTime EZEI;     // time of the run
    QString HRST;   // parameter 264 (second layout; the first writes the software maker)
    QString HPLZ;   // parameter 267 (second layout)
    QString VSTRA;  // fund SVKASSNR (second layout)
    int VERS = 0;   // DHH version
};

struct DhhSA00 {
    QString VSTRA;    // fund SVKASSNR
    int BLNDA = 0;    // fund SVBLNR
    qint64 VPNR = 0;  // the run's VPNR (also VPNRU, VPNRL and ZVR)
    int VPADR = 0;    // fund SVADRCODE (also VPADRL)
    int AJAHR = 0;    // two-digit billing year
    int ABZR = 0;     // billing period
    QDate ERDAT;      // creation date
    int VERSD = 0;    // DHH version
    qint64 DVR = 0;   // parameter 501
    int FACHL = 0;    // parameter 502
    int BLL = 0;      // parameter 272
    QString UID;      // parameter 503
    QString UIDV;     // fund UIDNR
    int VPADR3 = 0;   // parameter 275: the three-digit VPADR and VPADRL from version 13 on
};

struct DhhSA01 {
    QString VSTRL;      // fund SVKASSNR
    int BLNDL = 0;      // fund SVBLNR
    int VONR = 0;       // running number of the claim in the file
    QString ZUNVS;      // last name of the insured person
    QString VONVS;      // first name
    QString VSNRV;      // ten-character social-insurance number (dhhVsnr)
    int KAT = 0;        // patient's SVKATNR
    QDate VDAT;         // prescription date, also written as UDAT
    qint64 VPNUW = 0;   // claim VPNUW; 0 writes the run's VPNR
    qint64 VPNR = 0;    // the run's VPNR (VPNRLE)
    int VPADRLE = 0;    // fund SVADRCODE
    int FACHLE = 0;     // parameter 502
    int BLLE = 0;       // parameter 272
    bool VORZ = false;  // claim KZVORZ: a reversal
};

struct DhhSA02 {
    QString VSNRA;  // patient's ten-character social-insurance number (dhhVsnr)
    QString ZUNAA;  // patient PNNAME
    QString VONAA;  // patient PVNAME
};

struct DhhSA06 {
    QString LKZ;   // PLAND
    QString LPLZ;  // PPLZ
    QString STRA;  // PSTRASSE
    QString ORT;   // PORT
    QString DIAG;  // claim DIAG as stored (DIAG, or DIAGN from version 5 on)
};

struct DhhSA07P {
    QString LKZ;      // PLAND, the three-letter code; written as its two-letter code
    QString EVSNR;    // EU insurance number
    QString ZUNAME;   // PNNAME
    QString VORNAME;  // PVNAME
    QString GEBDAT;   // PGEBDC10 "dd.mm.yyyy", written as "ddmmyyyy"
};

struct DhhSA07E {
    int GESCH = 0;  // PGESCH
    QString EIC;    // institution code
    QString EAKRO;  // institution acronym
    QString EKANR;  // card number
    QDate EAEND;    // expiry date of the card (required)
    QString EFORM;  // kind of document
};

struct DhhSA30 {
    QString POSNR;    // position number as stored
    double ANZ = 0;   // quantity
    double BETR = 0;  // the position's amount, ANZ x TARIFNETTO rounded (dhhPositionAmount)
    int VART = 0;     // kind of supply
    int UST = 0;      // MWSTSATZ in percent
    QString BEZ;      // name of the position, written when POSNR is written as zeros
    // Lens values as stored, decimal comma allowed; empty counts as 0.
    QString RSPH, RCYL, RADD, LSPH, LCYL, LADD;
    QString KREG;
};

struct DhhSA32 {
    double KAL = 0;     // fund's share, gross
    double KALUST = 0;  // fund's share gross minus net
    double VANT = 0;    // deductible, gross
    double VANUST = 0;  // deductible gross minus net
    double GESUB = 0;   // tariff, gross
    double GESUM = 0;   // tariff, net
    QDate DATE;         // handover date DATEMP; missing writes "000000"
    bool BHKZ = false;  // claim BHKZ is 1
};

struct DhhSA39 {
    QString TXT;
};

struct DhhSA34 {
    double KAL = 0;
    double KALUST = 0;
    double VANT = 0;
    double VANTUST = 0;
    double GESUB = 0;
    double GESUM = 0;
    QString BEWNR;  // approval number
};

struct DhhSA36 {
    qint64 RENR = 0;  // the billing's number KASSABRID
    QDate RDAT;       // date of the run
    double KAL = 0;
    double KALUST = 0;
    double VANT = 0;
    double VANTUST = 0;
    double GESUB = 0;
    double GESUM = 0;
};

struct DhhSA99 {
    int ANZ01 = 0, ANZ02 = 0, ANZ06 = 0, ANZ30 = 0, ANZ32 = 0, ANZ34 = 0, ANZ36 = 0, ANZ39 = 0;
    int ANZ07 = 0;  // SA07 P and E together; written from version 3 on
};

struct DhhELDA99 {
    QString UVST;  // fund SVKASSNR
    QString OBUS;  // the run's VPNR as text
    QString VSTR;  // fund SVKASSNR
    int SANZ = 0;  // lines of the file: SA99's record number + 2
};

// --- Helpers for the values ---------------------------------------------------------

// The ten-character social-insurance number: the four-digit serial part followed
// by the birth date "dd.mm.yyyy" as "ddmmyy" (nothing for a blank date).
QString dhhVsnr(const QString& serial, const QString& birthDc10);
// A position's amount: quantity times net tariff, rounded to cents (an exact half
// to the even cent).
double dhhPositionAmount(double anz, double tarifNetto);
// True when a stored lens value can be read as a number ("-2,50", "1.25", or
// empty for 0).
bool dhhLensReadable(const QString& stored);
// fncAugCalcBAdd: the addition written to SA30: 0 when both are 0, else the
// right one unless the left one is greater.
double fncAugCalcBAdd(double right, double left);
// The messages for PROJ and BEST values other than "HH", "H1" and "HR", e.g.
// "SA00/BEST/Unerlaubter Wert: >XX<"; each is shown in a box without icon, and
// the writer leaves that field out of the record.
QStringList eldaCodeMessages(const DhhELDA00& v, int version);

// --- Writers --------------------------------------------------------------------

QString fncELDA00(const DhhELDA00& v);       // versions 1 and 2
QString fncDHH12ELDA00(const DhhELDA00& v);  // versions 3 and later
QString dhhELDA00(const DhhELDA00& v, int version);

QString fncDHHSA00(const DhhSA00& v, int version);
QString fncDHHSA01(const DhhPrefix& prefix, int satnr, const DhhSA01& v);
QString fncDHHSA02(const DhhPrefix& prefix, int satnr, const DhhSA02& v);

QString fncDHHSA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v);    // versions 1 and 2
QString fncDHH12SA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v);  // versions 3 and 4
QString fncDHH14SA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v);  // versions 5 and later
QString dhhSA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v, int version);

QString fncDHHSA07P(const DhhPrefix& prefix, int satnr, const DhhSA07P& v);
QString fncDHHSA07E(const DhhPrefix& prefix, int satnr, const DhhSA07E& v);

QString fncDHHSA30(const DhhPrefix& prefix, int satnr, const DhhSA30& v, int version);
QString fncDHHSA32(const DhhPrefix& prefix, int satnr, const DhhSA32& v, int version);
QString fncDHHSA39(const DhhPrefix& prefix, int satnr, const DhhSA39& v);
QString fncDHHSA34(const DhhPrefix& prefix, int satnr, const DhhSA34& v, int version);
QString fncDHHSA36(const DhhPrefix& prefix, int satnr, const DhhSA36& v);

QString fncDHHSA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v);     // versions 1 and 2
QString fncDHH12SA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v);   // versions 3 to 9
QString fncDHH112SA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v);  // versions 10 and later
QString dhhSA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v, int version);

QString fncELDA99(const DhhELDA99& v);       // versions 1 and 2
QString fncDHH12ELDA99(const DhhELDA99& v);  // versions 3 and later
QString dhhELDA99(const DhhELDA99& v, int version);

}  // namespace opx
