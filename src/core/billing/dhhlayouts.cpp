// The layout tables of the DHH records: one table of fields per record kind
// and variant.
#include "core/billing/dhhrecords.h"

#include "core/billing/dhhformat.h"

#include <vector>

namespace opx {

namespace {

using K = DhhKind;

// --- Layout tables ---------------------------------------------------------------

// clang-format off
// Columns 1-22 of every DHH record but SA00: the prefix, SATNR and SART.
std::vector<DhhField> head(const char* sart)
{
    // Each field is a 1-based first column and a width, and each starts right after the previous
    // one: 1+2=3, 3+1=4, … 16+5=21, and SART covers columns 21 to 22. A body appended by dhhLayout
    // therefore starts at column 23.
    return {
        {"VSTRA", 1, 2, K::Prefix},
        {"BLNDA", 3, 1, K::Prefix},
        {"VPNR", 4, 6, K::Prefix},
        {"VPADR", 10, 2, K::Prefix},
        {"AJAHR", 12, 2, K::Prefix},
        {"ABZR", 14, 2, K::Prefix},
        {"SATNR", 16, 5, K::Number},
        {"SART", 21, 2, K::Constant, sart},
    };
}

// Fields are kept in column order: head first, then body, then tail. Every layout built here
// covers columns 1 to 128 without a gap, which is kDhhRecordLength, so changing one width means
// shifting every later first column.
DhhLayout dhhLayout(const char* checkName, const char* sart, const std::vector<DhhField>& body,
                    const std::vector<DhhField>& tail = {})
{
    // The head is built again on each call, but callers keep the result in function-local statics,
    // so this happens once per layout.
    DhhLayout l{QString::fromUtf8(checkName), head(sart)};
    l.fields.insert(l.fields.end(), body.begin(), body.end());
    l.fields.insert(l.fields.end(), tail.begin(), tail.end());
    return l;
}

DhhLayout plainLayout(const char* checkName, std::initializer_list<DhhField> fields)
{
    // Used for the ELDA records, which have no DHH prefix and start at column 1 with their own
    // SART.
    return {QString::fromUtf8(checkName), std::vector<DhhField>(fields)};
}

}  // namespace

const DhhLayout& layoutELDA00(int version)
{
    // Function-local statics are built on the first call, with initialisation the language makes
    // thread-safe, and live for the whole program. The returned reference therefore never dangles.
    static const DhhLayout first = plainLayout("ELDA00", {
        {"SART", 1, 2, K::Constant, "00"},
        {"SANR", 3, 7, K::Number},
        {"UVST", 10, 2, K::Text},
        {"OBUS", 12, 7, K::Text},
        {"VSTR", 19, 2, K::Text},
        {"PROJ", 21, 2, K::EldaCode},
        {"BEST", 23, 2, K::EldaCode},
        {"DTNR", 25, 6, K::Number},
        {"EDAT", 31, 8, K::Date8},
        {"EZEI", 39, 6, K::Time6},
        {"HRST", 45, 45, K::Text, "Vindorel Softwarehaus"},
        {"HKFZ", 90, 3, K::Constant, "AUT"},
        {"HPLZ", 93, 7, K::Text, "7263"},
        {"HORT", 100, 20, K::Text, "Keltau"},
        {"VERS", 120, 2, K::Number},
        {"", 122, 7, K::Constant, ""},
    });
    // This table's name carries "1.2", the text of version 3, the first version that
    // dhhEldaSecondLayout maps here. It differs from the first table in the reserved SANR columns,
    // a fixed PROJ and the ELDAS and ELDAÜ fields.
    static const DhhLayout second = plainLayout("1.2/ELDA00", {
        {"SART", 1, 2, K::Constant, "00"},
        {"RESE", 3, 7, K::Constant, ""},
        {"UVST", 10, 2, K::Text},
        {"OBUS", 12, 7, K::Text},
        {"VSTR", 19, 2, K::Text},
        {"PROJ", 21, 2, K::Constant, "HH"},
        {"BEST", 23, 2, K::EldaCode},
        {"DTNR", 25, 6, K::Number},
        {"EDAT", 31, 8, K::Date8},
        {"EZEI", 39, 6, K::Time6},
        {"HRST", 45, 45, K::Text},
        {"HKFZ", 90, 3, K::Text, "AUT"},
        {"HPLZ", 93, 7, K::Text},
        {"VSTRA", 100, 2, K::Text},
        {"ELDAS", 102, 6, K::Constant, ""},
        {"ELDAÜ", 108, 8, K::Constant, ""},
        {"RESE", 116, 4, K::Constant, ""},
        {"VERS", 120, 2, K::Number},
        {"RESE", 122, 7, K::Constant, ""},
    });
    return dhhEldaSecondLayout(version) ? second : first;
}

const DhhLayout& layoutSA00(int version)
{
    // SA00 does not use head(): its first six fields have the kinds FundCode and Number instead of
    // Prefix. common ends at column 93 (85+9-1), and both tails start at 94.
    static const std::vector<DhhField> common = {
        {"VSTRA", 1, 2, K::FundCode},
        {"BLNDA", 3, 1, K::Number},
        {"VPNR", 4, 6, K::Number},
        {"VPADR", 10, 2, K::Number},
        {"AJAHR", 12, 2, K::Number},
        {"ABZR", 14, 2, K::Number},
        {"SATNR", 16, 5, K::Number},
        {"SART", 21, 2, K::Constant, "00"},
        {"DPNR", 23, 2, K::Number},
        {"ERDAT", 25, 6, K::Date6},
        {"VERSD", 31, 2, K::Number},
        {"DVR", 33, 7, K::Number},
        {"VPNRU", 40, 6, K::Number},
        {"VPNRL", 46, 6, K::Number},
        {"VPADRL", 52, 2, K::Number},
        {"FACHL", 54, 2, K::Number},
        {"BLL", 56, 1, K::Number},
        {"UID", 57, 14, K::Text},
        {"UIDV", 71, 14, K::Text},
        {"ZVR", 85, 9, K::Number},
    };
    // The lambdas copy common and append a tail, so the two SA00 layouts share columns 1 to 93 and
    // differ only from 94 on.
    static const DhhLayout reserved = [] {
        DhhLayout l{QStringLiteral("SA00"), common};
        l.fields.push_back({"RES", 94, 35, K::Constant, ""});
        return l;
    }();
    static const DhhLayout extended = [] {
        DhhLayout l{QStringLiteral("SA00"), common};
        // VPADR and VPADRL appear a second time here as 3-column fields, beside their 2-column
        // forms at columns 10 and 52.
        l.fields.insert(l.fields.end(), {
            {"UFACHL", 94, 2, K::Number, "21"},
            {"VPADR", 96, 3, K::Number},
            {"VPADRL", 99, 3, K::Number},
            {"RES", 102, 27, K::Constant, ""},
        });
        return l;
    }();
    return dhhSA00Extended(version) ? extended : reserved;
}

const DhhLayout& layoutSA01()
{
    // The body runs from 23 to 128. The two one-column RES fields at 109 and 128 keep later fields
    // on their columns.
    static const DhhLayout l = dhhLayout("SA01", "01", {
        {"VSTRL", 23, 2, K::Text},
        {"BLNDL", 25, 1, K::Number},
        {"VONR", 26, 5, K::Number},
        {"EREIG", 31, 1, K::Number},
        {"FREM", 32, 1, K::Number},
        {"ZUNVS", 33, 30, K::Text},
        {"VONVS", 63, 15, K::Text},
        {"VSNRV", 78, 10, K::Text},
        {"KAT", 88, 3, K::Number},
        {"VDAT", 91, 6, K::Date6},
        {"UDAT", 97, 6, K::Date6},
        {"VPNUW", 103, 6, K::Number},
        {"RES", 109, 1, K::Constant, ""},
        {"UNDAT", 110, 6, K::Number},
        {"VPNRLE", 116, 6, K::Number},
        {"VPADRLE", 122, 2, K::Number},
        {"FACHLE", 124, 2, K::Number},
        {"BLLE", 126, 1, K::Number},
        {"VORZ", 127, 1, K::Number},
        {"RES", 128, 1, K::Constant, ""},
    });
    return l;
}

const DhhLayout& layoutSA02()
{
    static const DhhLayout l = dhhLayout("SA02", "02", {
        {"VSNRA", 23, 10, K::Text},
        {"ZUNAA", 33, 30, K::Text},
        {"VONAA", 63, 15, K::Text},
        {"", 78, 51, K::Constant, ""},
    });
    return l;
}

const DhhLayout& layoutSA06(int version)
{
    // All three SA06 tables fill 23 to 128. From the second table on, the leading RES column is
    // gone, LKZ starts at 23 and LPLZ widens from 7 to 9, which moves every later field by one.
    static const DhhLayout first = dhhLayout("SA06", "06", {
        {"RES", 23, 1, K::Constant, "0"},
        {"LKZ", 24, 3, K::Text},
        {"LPLZ", 27, 7, K::Text},
        {"STRA", 34, 30, K::Text},
        {"ORT", 64, 25, K::Text},
        {"RES", 89, 6, K::Constant, "000000"},
        {"DIAG", 95, 10, K::Text},
        {"", 105, 24, K::Constant, ""},
    });
    static const DhhLayout second = dhhLayout("SA06", "06", {
        {"LKZ", 23, 3, K::Text},
        {"LPLZ", 26, 9, K::Text},
        {"STRA", 35, 30, K::Text},
        {"ORT", 65, 25, K::Text},
        {"RES", 90, 6, K::Constant, "000000"},
        {"DIAG", 96, 10, K::Text},
        {"", 106, 23, K::Constant, ""},
    });
    // In the third table, UVNR, the DIAKZ constant "2" and a 25-column DIAGN replace the RES and
    // DIAG columns of the two earlier tables.
    static const DhhLayout third = dhhLayout("SA06", "06", {
        {"LKZ", 23, 3, K::Text},
        {"LPLZ", 26, 9, K::Text},
        {"STRA", 35, 30, K::Text},
        {"ORT", 65, 25, K::Text},
        {"UVNR", 90, 13, K::Text, ""},
        {"DIAKZ", 103, 1, K::Constant, "2"},
        {"DIAGN", 104, 25, K::Text},
    });
    // dhhSA06Variant returns only 1, 2 or 3, so the default branch is reached by variant 3.
    switch (dhhSA06Variant(version)) {
        case 1:
            return first;
        case 2:
            return second;
        default:
            return third;
    }
}

const DhhLayout& layoutSA07P()
{
    // SA07P and SA07E share SART "07" and are told apart by the constant KZ in column 23, "P" or
    // "E".
    static const DhhLayout l = dhhLayout("SA07P", "07", {
        {"KZ", 23, 1, K::Constant, "P"},
        {"LKZ", 24, 2, K::Text},
        {"EVSNR", 26, 20, K::Text},
        {"ZUNAME", 46, 40, K::Text},
        {"VORNAME", 86, 35, K::Text},
        {"GEBDAT", 121, 8, K::Text},
    });
    return l;
}

const DhhLayout& layoutSA07E()
{
    static const DhhLayout l = dhhLayout("SA07E", "07", {
        {"KZ", 23, 1, K::Constant, "E"},
        {"GESCH", 24, 1, K::Number},
        {"EIC", 25, 10, K::Text},
        {"EAKRO", 35, 21, K::Text},
        {"EKANR", 56, 20, K::Text},
        {"EAEND", 76, 8, K::Date8},
        {"EFORM", 84, 4, K::Text},
        {"", 88, 41, K::Constant, ""},
    });
    return l;
}

namespace {

const std::vector<DhhField>& sa30Body()
{
    // The shared SA30 body ends at column 123, and each version tail starts at 124. Each distance
    // lens value and the ADD value take a sign column followed by 4 columns, matching dhhLensSign
    // and dhhLensValue. The near-vision columns are constants.
    static const std::vector<DhhField> body = {
        {"POSNR", 23, 18, K::Text},
        {"ANZ", 41, 6, K::Quantity},
        {"BETR", 47, 8, K::Amount},
        {"VART", 55, 2, K::Number},
        {"UST", 57, 2, K::Number},
        {"ABLG", 59, 3, K::Number},
        {"POSTXT", 62, 15, K::Text},
        {"FERNE", 77, 1, K::Text},
        {"FSPKZR", 78, 1, K::LensSign},
        {"FSPWR", 79, 4, K::LensValue},
        {"FZLKZR", 83, 1, K::LensSign},
        {"FZLWR", 84, 4, K::LensValue},
        {"FSPKZL", 88, 1, K::LensSign},
        {"FSPWL", 89, 4, K::LensValue},
        {"FZLKZL", 93, 1, K::LensSign},
        {"FZLWL", 94, 4, K::LensValue},
        {"NÄHE", 98, 1, K::Constant, ""},
        {"NSPKZR", 99, 1, K::Constant, ""},
        {"NSPWR", 100, 4, K::Constant, "0000"},
        {"NZLKZR", 104, 1, K::Constant, ""},
        {"NZLWR", 105, 4, K::Constant, "0000"},
        {"NSPKZL", 109, 1, K::Constant, ""},
        {"NSPWL", 110, 4, K::Constant, "0000"},
        {"NZLKZL", 114, 1, K::Constant, ""},
        {"NZLWL", 115, 4, K::Constant, "0000"},
        {"ADDKZ", 119, 1, K::LensSign},
        {"ADDWR", 120, 4, K::LensValue},
    };
    return body;
}

}  // namespace

const DhhLayout& layoutSA30(int version)
{
    // The three SA30 layouts each copy the same body and differ only in columns 124 to 128.
    static const DhhLayout reserved = dhhLayout("SA30", "30", sa30Body(), {{"RES", 124, 5, K::Constant, ""}});
    static const DhhLayout withVorzPos = dhhLayout("SA30", "30", sa30Body(), {
        {"KART", 124, 1, K::Constant, ""},
        {"VORZPOS", 125, 1, K::Number},
        {"RES", 126, 3, K::Constant, ""},
    });
    static const DhhLayout withKreg = dhhLayout("SA30", "30", sa30Body(), {
        {"KART", 124, 1, K::Constant, ""},
        {"VORZPOS", 125, 1, K::Number},
        {"KREG", 126, 1, K::Text},
        {"RES", 127, 2, K::Constant, ""},
    });
    // The KREG check comes first because every version that has KREG (17 and later) also passes
    // dhhSA30HasVorzPos.
    if (dhhSA30HasKreg(version))
        return withKreg;
    return dhhSA30HasVorzPos(version) ? withVorzPos : reserved;
}

const DhhLayout& layoutSA32(int version)
{
    // The SA32 body ends at column 104, and the tail starts at 105.
    static const std::vector<DhhField> body = {
        {"PROZ", 23, 2, K::Number},
        {"KAL", 25, 10, K::Amount},
        {"KALUST", 35, 8, K::Amount},
        {"VANT", 43, 8, K::Amount},
        {"VANUST", 51, 6, K::Amount},
        {"GESUB", 57, 10, K::Amount},
        {"GESUM", 67, 10, K::Amount},
        {"DATE", 77, 6, K::Date6},
        {"DATR", 83, 6, K::Constant, "000000"},
        {"REHA", 89, 2, K::Number},
        {"ABLG", 91, 3, K::Number},
        {"REZANZ", 94, 2, K::Number},
        {"BHKZ", 96, 1, K::Text},
        {"BEPROZ", 97, 8, K::Amount},
    };
    static const DhhLayout reserved = dhhLayout("SA32", "32", body, {{"RES", 105, 24, K::Constant, ""}});
    // This tail takes 18 of the 24 reserved columns: AUFZAHL, REZSUM and four one-column VZ
    // fields, with RES keeping 123 to 128.
    static const DhhLayout extended = dhhLayout("SA32", "32", body, {
        {"AUFZAHL", 105, 6, K::Amount},
        {"REZSUM", 111, 8, K::Amount},
        {"VZK", 119, 1, K::Number},
        {"VZV", 120, 1, K::Number},
        {"VZG", 121, 1, K::Number},
        {"VZR", 122, 1, K::Number},
        {"RES", 123, 6, K::Constant, ""},
    });
    return dhhAmountTailExtended(version) ? extended : reserved;
}

const DhhLayout& layoutSA39()
{
    static const DhhLayout l = dhhLayout("SA39", "39", {
        {"TXT", 23, 60, K::Text},
        {"", 83, 46, K::Constant, ""},
    });
    return l;
}

const DhhLayout& layoutSA34(int version)
{
    // The SA34 body ends at column 94, and its tails start at 95.
    static const std::vector<DhhField> body = {
        {"KAL", 23, 10, K::Amount},
        {"KALUST", 33, 8, K::Amount},
        {"VANT", 41, 8, K::Amount},
        {"VANTUST", 49, 6, K::Amount},
        {"GESUB", 55, 10, K::Amount},
        {"GESUM", 65, 10, K::Amount},
        {"BHG", 75, 10, K::Amount},
        {"BEWNR", 85, 8, K::Text},
        {"REZANZ", 93, 2, K::Number},
    };
    static const DhhLayout reserved = dhhLayout("SA34", "34", body, {{"RES", 95, 34, K::Constant, ""}});
    static const DhhLayout extended = dhhLayout("SA34", "34", body, {
        {"REZSUM", 95, 8, K::Amount},
        {"VZK", 103, 1, K::Number},
        {"VZV", 104, 1, K::Number},
        {"VZG", 105, 1, K::Number},
        {"VZR", 106, 1, K::Number},
        {"RES", 107, 22, K::Constant, ""},
    });
    return dhhAmountTailExtended(version) ? extended : reserved;
}

const DhhLayout& layoutSA36()
{
    // SA36, like SA01, SA02 and SA39, has a single layout for every version.
    static const DhhLayout l = dhhLayout("SA36", "36", {
        {"RENR", 23, 10, K::Text},
        {"RDAT", 33, 6, K::Date6},
        {"KAL", 39, 10, K::Amount},
        {"KALUST", 49, 8, K::Amount},
        {"VANT", 57, 8, K::Amount},
        {"VANTUST", 65, 8, K::Amount},
        {"PSKO", 73, 4, K::Amount},
        {"SKO", 77, 8, K::Amount},
        {"RAB", 85, 8, K::Amount},
        {"REZANZ", 93, 4, K::Number},
        {"REZSUM", 97, 8, K::Amount},
        {"GESUB", 105, 10, K::Amount},
        {"GESUM", 115, 10, K::Amount},
        {"", 125, 4, K::Constant, ""},
    });
    return l;
}

const DhhLayout& layoutSA99(int version)
{
    // Eight 5-column count fields fill columns 23 to 62, and each SA99 variant adds its fields
    // from 63 on.
    static const std::vector<DhhField> counts = {
        {"ANZ01", 23, 5, K::Number},
        {"ANZ02", 28, 5, K::Number},
        {"ANZ06", 33, 5, K::Number},
        {"ANZ30", 38, 5, K::Number},
        {"ANZ32", 43, 5, K::Number},
        {"ANZ34", 48, 5, K::Number},
        {"ANZ36", 53, 5, K::Number},
        {"ANZ39", 58, 5, K::Number},
    };
    static const DhhLayout eight = dhhLayout("SA99", "99", counts, {
        {"ANDP", 63, 2, K::Number},
        {"", 65, 64, K::Constant, ""},
    });
    // This variant inserts ANZ07 at 63, which moves ANDP from 63 to 68.
    static const DhhLayout nine = dhhLayout("1.2/SA99", "99", counts, {
        {"ANZ07", 63, 5, K::Number},
        {"ANDP", 68, 2, K::Number},
        {"", 70, 59, K::Constant, ""},
    });
    // This variant keeps the second variant's columns and adds ANZ11 and ANZ85 at 70 and 75.
    static const DhhLayout eleven = dhhLayout("1.12/SA99", "99", counts, {
        {"ANZ07", 63, 5, K::Number},
        {"ANDP", 68, 2, K::Number},
        {"ANZ11", 70, 5, K::Number},
        {"ANZ85", 75, 5, K::Number},
        {"", 80, 49, K::Constant, ""},
    });
    switch (dhhSA99Variant(version)) {
        case 1:
            return eight;
        case 2:
            return nine;
        default:
            return eleven;
    }
}

const DhhLayout& layoutELDA99(int version)
{
    // In both ELDA99 tables, columns 27 to 128 are one reserved constant. The second table
    // replaces SANR with reserved columns, as ELDA00 does.
    static const DhhLayout first = plainLayout("ELDA99", {
        {"SART", 1, 2, K::Constant, "99"},
        {"SANR", 3, 7, K::Number},
        {"UVST", 10, 2, K::Text},
        {"OBUS", 12, 7, K::Text},
        {"VSTR", 19, 2, K::Text},
        {"SANZ", 21, 6, K::Number},
        {"RESE", 27, 102, K::Constant, ""},
    });
    static const DhhLayout second = plainLayout("1.2/ELDA99", {
        {"SART", 1, 2, K::Constant, "99"},
        {"RESE", 3, 7, K::Constant, ""},
        {"UVST", 10, 2, K::Text},
        {"OBUS", 12, 7, K::Text},
        {"VSTR", 19, 2, K::Text},
        {"SANZ", 21, 6, K::Number},
        {"RESE", 27, 102, K::Constant, ""},
    });
    return dhhEldaSecondLayout(version) ? second : first;
}

// clang-format on

QString dhhFieldText(const QString& line, const DhhField& field)
{
    // first is 1-based, so it is shifted to QString's 0-based index: head's SART gives
    // line.mid(20, 2). On a short line, mid returns only the characters that exist, or an empty
    // text.
    return line.mid(field.first - 1, field.width);
}

}  // namespace opx
