/*
 * Upgrades a database from its stored schema version to a wanted one. Each entry of kSteps is a
 * function that adds and fills columns, changes catalogue or parameter rows or rebuilds views.
 * fncDBM runs the steps above found and up to wanted in table order, each in its own transaction
 * together with writing its number into parameter 101. The stored version therefore never gets
 * ahead of the committed work. addColumn and fncDBMParAdd skip what is already there, so a step
 * also runs on a database that already has some of its columns or parameters. Views are rebuilt
 * through fncDBMViewUpdate from the schema's SELECT builders, which follow the columns present at
 * that moment.
 */
#include "core/data/upgrade.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/changes.h"
#include "core/data/database.h"
#include "core/data/schema.h"

#include <QSettings>

#include <iterator>
#include <optional>

namespace opx {

namespace {

using K = ColumnKind;

// The source name under which guarded reports a failed upgrade.
const QString kSource = QStringLiteral("ModOPX/fncDBM");

// A parameter that an upgrade step adds; addParameters picks the rows whose step matches.
struct AddedParameter {
    int step;
    int number;
    const char* name;
    const char* value;
    const char* type;
    const char* help;
};

// Type "L" marks a parameter that fncParAddLocal may copy per workstation; here that is 504 and
// 505.
const AddedParameter kAddedParameters[] = {
    {1008, 264, "Adresse Name", "", "G", "Name"},
    {1008, 265, "Adresse Zusatz", "", "G", "Zusatz"},
    {1008, 266, "Adresse Strasse", "", "G", "Strasse"},
    {1008, 267, "Adresse PLZ", "", "G", "PLZ"},
    {1008, 268, "Adresse Ort", "", "G", "Ort"},
    {1008, 269, "Konto BLZ", "", "G", "Bankleitzahl (nur Nummer)"},
    {1008, 270, "Konto Nummer", "", "G", "Kontonummer (nur Nummer)"},
    {1010, 271, "DHH Version", "", "G", "DHH Version fix einstellen: 1.0=1, 1.1=2"},
    {1016, 272, "Adresse Bundesland", "0", "G", "Bundesland, in welchem sich die Ordination befindet."},
    {1024, 273, "ELDA mit Diskette", "0", "G", "0=nicht erforderlich, 1=erforderlich"},
    {1025, 274, "VPNR Verordner (Ordi-VPNR)", "0", "G", "VPNR der Ordination! (DHH=VPNUW)"},
    {1027, 275, "VPADR Adresscode", "0", "G", "Adresscode für Abrechnung"},
    {1029, 276, "Konto BIC", "", "G", "BIC Bankverbindung"},
    {1029, 277, "Konto IBAN", "", "G", "IBAN Bankverbindung"},
    {1029, 278, "Konto Bankname", "", "G", "Name Ihres Kreditinstitutes"},
    {1029, 279, "Ordination eMail-Adresse", "", "G", "eMail-Adresse der Ordination"},
    {1033, 504, "ELDA Empfangsverzeichnis", "p:\\gkkdfu\\empfange", "L",
     "ELDA Empfangsverzeichnis: Stnd: p:\\gkkdfu\\empfange"},
    {1035, 505, "Synchronisation Modus", "TXT", "L", "Schnittstellentyp: TXT bzw. XML: Standard=TXT"},
};

// sortNumber is written into SV_KAT.FLGNR.
struct Category {
    int number;
    int sortNumber;
    const char* name;
};

// The insurance categories as step 1009 writes them; steps 1013 and 1017
// rename some of them and add category 28.
const Category kCategories1009[] = {
    {1, 11, "erwerbstätig, arbeitslos, selbstversichert"},
    {5, 12, "Pensionist"},
    {7, 13, "Kriegshinterbliebener"},
    {20, 14, "Opferfürsorgegesetz OFG"},
    {21, 15, "KOVG, HVG"},
    {22, 16, "KOVG-D"},
    {23, 17, "Strafvollzugsgesetz STVG"},
    {24, 18, "Verbrechensopfergesetz VOG"},
    {29, 19, "Fremdstaat nicht bekannt"},
    {30, 50, "Deutschland (ZW)"},
    {31, 50, "Italien (ZW)"},
    {32, 50, "Serbien-Montenegro"},
    {33, 50, "Spanien (ZW)"},
    {34, 50, "Türkei"},
    {35, 50, "Frankreich (ZW)"},
    {36, 50, "Schweden (ZW)"},
    {37, 50, "Liechtenstein (ZW)"},
    {38, 50, "Schweiz (ZW)"},
    {39, 50, "Luxemburg (ZW)"},
    {40, 50, "Niederlande (ZW)"},
    {41, 50, "Israel"},
    {42, 50, "Belgien (ZW)"},
    {43, 50, "Großbritannien(inkl.Nordirland) (ZW)"},
    {44, 50, "Griechenland (ZW)"},
    {45, 50, "Portugal (ZW)"},
    {46, 50, "Finnland (ZW)"},
    {47, 50, "Tunesien"},
    {48, 50, "Slowenien (ZW)"},
    {49, 50, "Kroatien"},
    {50, 50, "Norwegen (ZW)"},
    {51, 50, "Dänemark (ZW)"},
    {52, 50, "Irland (ZW)"},
    {53, 50, "Island (ZW)"},
    {54, 50, "Polen (ZW)"},
    {55, 50, "Ungarn (ZW)"},
    {56, 50, "Mazedonien"},
    {57, 50, "Bosnien-Herzegowina"},
    {58, 50, "Tschechien (ZW)"},
    {59, 50, "Zypern (ZW)"},
    {63, 50, "Bulgarien(kein Abkommen)"},
    {64, 50, "Rumänien(kein Abkommen)"},
    {65, 50, "Slowakei (MS)"},
    {66, 50, "Estland (MS)"},
    {67, 50, "Lettland (MS)"},
    {68, 50, "Litauen (MS)"},
    {69, 50, "Malta (MS)"},
    {70, 50, "Deutschland (MS)"},
    {71, 50, "Italien (MS)"},
    {73, 50, "Spanien (MS)"},
    {75, 50, "Frankreich (MS)"},
    {76, 50, "Schweden (MS)"},
    {77, 50, "Liechtenstein (MS)"},
    {78, 50, "Schweiz (MS)"},
    {79, 50, "Luxemburg (MS)"},
    {80, 50, "Niederlande (MS)"},
    {82, 50, "Belgien (MS)"},
    {83, 50, "Großbritannien(inkl.Nordirland) (MS)"},
    {84, 50, "Griechenland (MS)"},
    {85, 50, "Portugal (MS)"},
    {86, 50, "Finnland (MS)"},
    {88, 50, "Slowenien (MS)"},
    {90, 50, "Norwegen (MS)"},
    {91, 50, "Dänemark (MS)"},
    {92, 50, "Irland (MS)"},
    {93, 50, "Island (MS)"},
    {94, 50, "Polen (MS)"},
    {95, 50, "Ungarn (MS)"},
    {98, 50, "Tschechien (MS)"},
    {99, 50, "Zypern (MS)"},
};

struct Country {
    const char* code;
    const char* name;
};

// The rows of SV_ESTAAT, which step 1012 creates.
const Country kEuCardStates[] = {
    {"BE", "Belgien"},    {"DK", "Dänemark"},     {"DE", "Deutschland"},   {"EE", "Estland"},   {"FI", "Finnland"},
    {"FR", "Frankreich"}, {"GR", "Griechenland"}, {"UK", "Großbritanien"}, {"IE", "Irland"},    {"IS", "Island"},
    {"IT", "Italien"},    {"LV", "Lettland"},     {"LI", "Liechtenstein"}, {"LT", "Litauen"},   {"LU", "Luxemburg"},
    {"MT", "Malta"},      {"NL", "Niederlande"},  {"NO", "Norwegen"},      {"PL", "Polen"},     {"PT", "Portugal"},
    {"SE", "Schweden"},   {"CH", "Schweiz"},      {"SK", "Slowakei"},      {"SI", "Slowenien"}, {"ES", "Spanien"},
    {"CZ", "Tschechien"}, {"HU", "Ungarn"},       {"CY", "Zypern"},
};

// Turns UTF-8 literals into QString so that umlauts in names and help texts survive.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Adds the column unless the table has it already, so a step can be repeated.
void addColumn(Database& db, const QString& table, const QString& column, ColumnKind kind, int width = 0,
               std::optional<int> defaultValue = std::nullopt)
{
    if (fncDBMColumnExist(db, table, column))
        return;
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, db.typeName(kind, width));
    // The default is written as a number: 1 gives "ALTER TABLE ... ADD ABRBEZUG <type> DEFAULT 1".
    if (defaultValue)
        sql += QStringLiteral(" DEFAULT ") + QString::number(*defaultValue);
    db.execute(sql);
}

// Adds the column and fills it with an empty text, only when it is missing.
void addEmptyTextColumnIfMissing(Database& db, const QString& table, const QString& column, int width)
{
    // Checked here as well as in addColumn, so the UPDATE that blanks the column runs only right
    // after the column was added and never overwrites existing values.
    if (fncDBMColumnExist(db, table, column))
        return;
    addColumn(db, table, column, K::Text, width);
    // A bound empty text, so the rows hold "" rather than null.
    db.execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, column), {QStringLiteral("")});
}

void addParameters(Database& db, int step)
{
    for (const AddedParameter& p : kAddedParameters) {
        // fncDBMParAdd returns false without writing when the number exists in any row, so a value
        // already present is kept.
        if (p.step == step)
            fncDBMParAdd(db, p.number, text(p.name), text(p.value), text(p.type), text(p.help));
    }
}

void setParameterName(Database& db, int number, const QString& name)
{
    // Renames every row of the number, the global row and any local copies.
    db.execute(QStringLiteral("UPDATE OPX_STPAR SET BEZ = ? WHERE PARNR = ?"), {name, number});
}

// The WERT of the global row; empty when there is none.
QString globalParameter(Database& db, int number)
{
    // A missing row gives a null variant, whose toString is empty.
    return db.scalar(QStringLiteral("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = ?"), {number})
        .toString();
}

void setVersion(Database& db, int version)
{
    // Parameter 101 holds the schema version; like writeParameter, this writes every row of the
    // number.
    db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?"), {QString::number(version), 101});
}

void replaceClaimView(AppContext& ctx, Database& db)
{
    fncDBMViewUpdate(ctx, db, QString::fromLatin1(kClaimView), claimViewSelect(db));
}

const QString kPat = QStringLiteral("OPX_PAT");
const QString kSchein = QStringLiteral("OPX_SCHEIN");
const QString kScheinPos = QStringLiteral("OPX_SCHEINPOS");
const QString kKass = QStringLiteral("OPX_STKASS");
const QString kKassPos = QStringLiteral("OPX_STKASSPOS");

void step1001(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("BRILLER"), K::Text, 100);
    addColumn(db, kSchein, QStringLiteral("BRILLEL"), K::Text, 100);
    replaceClaimView(ctx, db);
}

void step1002(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("EXTID"), K::Text, 50);
    replaceClaimView(ctx, db);
    addColumn(db, kKassPos, QStringLiteral("EXTID"), K::Text, 50);
}

void step1003(AppContext&, Database& db)
{
    addColumn(db, QStringLiteral("OPX_KASSABR"), QStringLiteral("DATEIDHH"), K::Text, 30);
    // Rewrites the file names of every existing billing run from its key: KASSABRID 1005 gives
    // "dhh_1005.vs" and "dhh_1005.txt".
    db.execute(
        QStringLiteral("UPDATE OPX_KASSABR SET DATEINAME = 'dhh_' || CAST(KASSABRID AS varchar) || '.vs', "
                       "DATEIDHH = 'dhh_' || CAST(KASSABRID AS varchar) || '.txt'"));
}

void step1004(AppContext& ctx, Database& db)
{
    for (const char* column : {"LSPH", "LCYL", "RSPH", "RCYL"})
        addColumn(db, kScheinPos, QString::fromLatin1(column), K::Text, 10);
    addColumn(db, kSchein, QStringLiteral("DATEMP"), K::Date);
    // Claims without DATBEW keep a null DATEMP.
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET DATEMP = DATBEW WHERE DATBEW IS NOT NULL"));
    addColumn(db, kSchein, QStringLiteral("BHKZ"), K::Integer);
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET BHKZ = ?"), {0});
    // GRP is added and set to 0 in three tables, since the new column starts null in existing
    // rows.
    for (const QString& table : {kKassPos, kScheinPos, kSchein}) {
        addColumn(db, table, QStringLiteral("GRP"), K::Integer);
        db.execute(QStringLiteral("UPDATE %1 SET GRP = ?").arg(table), {0});
    }
    // The rebuilt view now picks up DATEMP, BHKZ and GRP, because claimViewSelect reads the
    // current columns.
    replaceClaimView(ctx, db);
}

void step1005(AppContext&, Database& db)
{
    // The tariff version of the funds already held; a database without funds
    // (one made just now) has none, so its first tariff file applies whatever
    // its version.
    const bool funds = db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_STKASS")).toInt() > 0;
    // On a repeated run the existing 263 is kept, whatever its value.
    fncDBMParAdd(db, 263, QStringLiteral("Tarifversion"), funds ? QStringLiteral("1000") : QStringLiteral(""),
                 QStringLiteral("G"), QStringLiteral("Version der Tarifdatei"));
    addColumn(db, kKass, QStringLiteral("STORNO"), K::Integer);
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET STORNO = ?"), {0});
}

void step1006(AppContext&, Database& db)
{
    // Funds entered by hand take keys above those of the tariff file.
    db.execute(QStringLiteral("UPDATE OPX_STSEQ SET MAXKEY = ? WHERE CODE = ?"), {99900, QStringLiteral("KASSID")});
}

void step1007(AppContext& ctx, Database& db)
{
    replaceClaimView(ctx, db);
}

void step1008(AppContext&, Database& db)
{
    addParameters(db, 1008);
    // Zeroes SVVPNR for every fund.
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET SVVPNR = ?"), {0});
}

void step1009(AppContext&, Database& db)
{
    // The catalogue is replaced, not merged. FLGNR is added before the inserts that fill it.
    db.execute(QStringLiteral("DELETE FROM SV_KAT"));
    addColumn(db, QStringLiteral("SV_KAT"), QStringLiteral("FLGNR"), K::Integer);
    for (const Category& c : kCategories1009)
        db.execute(QStringLiteral("INSERT INTO SV_KAT (SVKATNR, FLGNR, BEZ) VALUES (?, ?, ?)"),
                   {c.number, c.sortNumber, text(c.name)});
}

void step1010(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("INFO"), K::Text, 255);
    replaceClaimView(ctx, db);
    // Removes every billing period with a number above 12.
    db.execute(QStringLiteral("DELETE FROM SV_ABZR WHERE ABZR > ?"), {12});
    addParameters(db, 1010);
}

void step1011(AppContext& ctx, Database& db)
{
    // The settings of the practice live in the group named by parameter 100.
    // While that number is empty the group "Praxis" stands in for it, the same
    // group the program uses for the practice then.
    QString section = globalParameter(db, 100).trimmed();
    if (section.isEmpty())
        section = QStringLiteral("Praxis");
    QSettings& settings = ctx.settings();
    // Only what the old place holds is carried over, and never over what the
    // practice group holds already: a database created for another practice
    // folder, or one made anew, must not wipe the user's printer and billing
    // period. A key left unwritten reads as empty, as the copy of a missing
    // value would.
    const auto copy = [&](const SettingKey& from, const SettingKey& to) {
        const QString value = settings.value(settingPath(from, section)).toString();
        const QString target = settingPath(to, section);
        if (!value.isEmpty() && !settings.contains(target))
            settings.setValue(target, value);
    };
    copy(setting::OldBillingYear, setting::BillingYear);
    copy(setting::OldBillingPeriod, setting::BillingPeriod);
    copy(setting::OldPrinterDevice, setting::PrinterDevice);
    // Writes the settings out before the step's transaction commits; a later failure of the step
    // does not undo them.
    settings.sync();
}

void step1012(AppContext&, Database& db)
{
    // Widths 2 and 20 go through typeName like those of the delivered tables.
    db.execute(QStringLiteral("CREATE TABLE SV_ESTAAT (ESTAAT %1 NOT NULL, BEZ %2 NOT NULL)")
                   .arg(db.typeName(K::Text, 2), db.typeName(K::Text, 20)));
    for (const Country& c : kEuCardStates)
        db.execute(QStringLiteral("INSERT INTO SV_ESTAAT (ESTAAT, BEZ) VALUES (?, ?)"),
                   {QString::fromLatin1(c.code), text(c.name)});
    addColumn(db, kPat, QStringLiteral("ESTAAT"), K::Text, 2);
    addColumn(db, kPat, QStringLiteral("EVSNR"), K::Text, 20);
    addColumn(db, kPat, QStringLiteral("EIC"), K::Text, 10);
    addColumn(db, kPat, QStringLiteral("EAKRO"), K::Text, 21);
    addColumn(db, kPat, QStringLiteral("EKANR"), K::Text, 20);
    addColumn(db, kPat, QStringLiteral("EAEND"), K::Date);
    addColumn(db, kPat, QStringLiteral("EFORM"), K::Text, 4);
}

void step1013(AppContext&, Database& db)
{
    const QString kat = QStringLiteral("SV_KAT");
    addColumn(db, kat, QStringLiteral("DC8VON"), K::Text, 8);
    addColumn(db, kat, QStringLiteral("DC8BIS"), K::Text, 8);
    // Every category becomes valid from 20000101 to 20991231 (YYYYMMDD text) before the (ZW) rows
    // are cut short below.
    db.execute(QStringLiteral("UPDATE SV_KAT SET DC8VON = ?, DC8BIS = ?"),
               {QStringLiteral("20000101"), QStringLiteral("20991231")});
    const QString rename = QStringLiteral("UPDATE SV_KAT SET BEZ = ? WHERE SVKATNR = ?");
    db.execute(rename, {QStringLiteral("Zypern (türk.Teil,kein ZWS-Vertrag)"), 59});
    db.execute(rename, {QStringLiteral("Bulgarien (kein ZWS-Vertrag)"), 63});
    db.execute(rename, {QStringLiteral("Rumänien (kein ZWS-Vertrag)"), 64});
    // After the renames, so that 59 keeps its open end.
    db.execute(QStringLiteral("UPDATE SV_KAT SET DC8BIS = ? WHERE BEZ LIKE ?"),
               {QStringLiteral("20041231"), QStringLiteral("%(ZW)%")});
    const QString sex = QStringLiteral("UPDATE OPX_PAT SET PGESCH = ? WHERE PGESCH = ?");
    // Sex codes change from letters to digits: M becomes 1, W becomes 2; other values stay as they
    // are.
    db.execute(sex, {QStringLiteral("1"), QStringLiteral("M")});
    db.execute(sex, {QStringLiteral("2"), QStringLiteral("W")});
}

void step1014(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("ABRVERS"), K::Integer);
    // Every existing claim gets billing version 10.
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET ABRVERS = ?"), {10});
    for (const char* column : {"SBMINBRUTTO1", "SBMINBRUTTO2", "SBMINBRUTTO3"})
        addColumn(db, kKass, QString::fromLatin1(column), K::Double);
    // The same three amounts for every fund: 0, 24.2 and 72.6.
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET SBMINBRUTTO1 = ?, SBMINBRUTTO2 = ?, SBMINBRUTTO3 = ?"),
               {0.0, 24.2, 72.6});
    replaceClaimView(ctx, db);
}

void step1015(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("DATABR"), K::Date);
    // The order matters: every claim first gets VDAT, then the claims of fund 11000 are
    // overwritten with DATEMP.
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET DATABR = VDAT"));
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET DATABR = DATEMP WHERE KASSID = ?"), {11000});
    replaceClaimView(ctx, db);
}

void step1016(AppContext&, Database& db)
{
    addParameters(db, 1016);
    // The DEFAULTs cover new rows; the UPDATE below sets the existing rows explicitly, whatever
    // the backend does with defaults on them.
    addColumn(db, kKass, QStringLiteral("KZBRIWERTE"), K::Integer, 0, 0);
    addColumn(db, kKass, QStringLiteral("KZBEWILLNR"), K::Integer, 0, 0);
    addColumn(db, kKass, QStringLiteral("ABRBEZUG"), K::Integer, 0, 1);
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET KZBRIWERTE = ?, KZBEWILLNR = ?, ABRBEZUG = ?"), {0, 0, 1});
}

void step1017(AppContext&, Database& db)
{
    db.execute(
        QStringLiteral("INSERT INTO SV_KAT (SVKATNR, BEZ, FLGNR, DC8VON, DC8BIS) VALUES (?, ?, ?, ?, ?)"),
        {28, QStringLiteral("Fremdstaat nicht bekannt"), 28, QStringLiteral("20000101"), QStringLiteral("20991231")});
    db.execute(QStringLiteral("UPDATE SV_KAT SET BEZ = ?, FLGNR = ? WHERE SVKATNR = ?"),
               {QStringLiteral("Fremdstaaten (De-facto-Versicherte)"), 29, 29});
}

void step1018(AppContext&, Database& db)
{
    addColumn(db, kKassPos, QStringLiteral("KZNOSB"), K::Integer, 0, 0);
    db.execute(QStringLiteral("UPDATE OPX_STKASSPOS SET KZNOSB = ?"), {0});
}

void step1019(AppContext& ctx, Database& db)
{
    addColumn(db, kPat, QStringLiteral("PGEBDC10"), K::Text, 10);
    addColumn(db, kPat, QStringLiteral("VGEBDC10"), K::Text, 10);
    // formatDC10 yields an SQL expression per date column. The columns are filled before the views
    // are rebuilt, which now select PGEBDC10 and VGEBDC10.
    db.execute(QStringLiteral("UPDATE OPX_PAT SET PGEBDC10 = %1, VGEBDC10 = %2")
                   .arg(db.formatDC10(QStringLiteral("PGEBDAT")), db.formatDC10(QStringLiteral("VGEBDAT"))));
    // Rebuilt without PSVNR; step 1022 rebuilds it with PSVNR again.
    fncDBMViewUpdate(ctx, db, QString::fromLatin1(kPatientView), patientViewSelect(db, false));
    replaceClaimView(ctx, db);
}

void step1020(AppContext&, Database& db)
{
    addColumn(db, kKass, QStringLiteral("UIDNR"), K::Text, 15);
}

void step1021(AppContext&, Database& db)
{
    for (const QString& table : {kKassPos, kScheinPos}) {
        addColumn(db, table, QStringLiteral("MAXKABRUTTO"), K::Double);
        db.execute(QStringLiteral("UPDATE %1 SET MAXKABRUTTO = ?").arg(table), {0.0});
    }
}

void step1022(AppContext& ctx, Database& db)
{
    // Rebuilds the patient view with PSVNR included.
    fncDBMViewUpdate(ctx, db, QString::fromLatin1(kPatientView), patientViewSelect(db, true));
}

void step1023(AppContext&, Database& db)
{
    addColumn(db, kKass, QStringLiteral("KZUPDATE"), K::Integer);
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET KZUPDATE = ?"), {1});
}

void step1024(AppContext&, Database& db)
{
    addParameters(db, 1024);
}

void step1025(AppContext&, Database& db)
{
    setParameterName(db, 100, QStringLiteral("VPNR Leistungserbringer (CL-VPNR)"));
    addParameters(db, 1025);
}

void step1026(AppContext&, Database& db)
{
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET KZUPDATE = ?"), {1});
    // Copies REZGEBFREI into KZNOSB for every patient.
    db.execute(QStringLiteral("UPDATE OPX_PAT SET KZNOSB = REZGEBFREI"));
}

void step1027(AppContext&, Database& db)
{
    addParameters(db, 1027);
}

void step1028(AppContext& ctx, Database& db)
{
    addColumn(db, kSchein, QStringLiteral("KZVORZ"), K::Integer, 0, 0);
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET KZVORZ = ?"), {0});
    replaceClaimView(ctx, db);
}

void step1029(AppContext&, Database& db)
{
    addParameters(db, 1029);
    addColumn(db, kSchein, QStringLiteral("VPNUW"), K::Integer, 0, 0);
    bool ok = false;
    // Parameter 274 trimmed and read as a number: " 1234 " gives 1234, while empty or non-numeric
    // text gives 0 for every claim.
    const int referrer = globalParameter(db, 274).trimmed().toInt(&ok);
    db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET VPNUW = ?"), {ok ? referrer : 0});
    const QString view = QString::fromLatin1(kClaimView);
    // Dropped and created directly rather than through fncDBMViewUpdate, so a missing view is
    // created here instead of being reported.
    if (fncDBMViewExist(db, view))
        db.execute(QStringLiteral("DROP VIEW ") + view);
    db.execute(QStringLiteral("CREATE VIEW %1 AS ").arg(view) + claimViewSelect(db));
}

// The download address of the tariff file: the one stored until now is out
// of date, and the practice enters the current one.
void step1030(AppContext&, Database& db)
{
    // Blanks the address in every row of 261, global and local.
    db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?"), {QStringLiteral(""), 261});
}

void step1031(AppContext&, Database& db)
{
    addColumn(db, kScheinPos, QStringLiteral("RADD"), K::Text, 10);
    addColumn(db, kScheinPos, QStringLiteral("LADD"), K::Text, 10);
    db.execute(QStringLiteral("UPDATE OPX_SCHEINPOS SET RADD = ?, LADD = ?"), {QStringLiteral(""), QStringLiteral("")});
}

void step1032(AppContext&, Database& db)
{
    db.execute(QStringLiteral("UPDATE OPX_STKASS SET KZBRIWERTE = ?"), {1});
}

void step1033(AppContext&, Database& db)
{
    setParameterName(db, 203, QStringLiteral("ELDA Sendeverzeichnis"));
    addParameters(db, 1033);
}

void step1034(AppContext&, Database& db)
{
    addColumn(db, kScheinPos, QStringLiteral("KREG"), K::Text, 1);
    // A single blank, not an empty text.
    db.execute(QStringLiteral("UPDATE OPX_SCHEINPOS SET KREG = ?"), {QStringLiteral(" ")});
}

void step1035(AppContext&, Database& db)
{
    addParameters(db, 1035);
    for (const char* column : {"XGLASSESR", "XGLASSESL", "XREFOBJR", "XREFOBJL", "XREFSUBJR", "XREFSUBJL"})
        addEmptyTextColumnIfMissing(db, kPat, QString::fromLatin1(column), 100);
    for (const char* column : {"XKERATOR", "XKERATOL", "XECCENTR", "XECCENTL"})
        addEmptyTextColumnIfMissing(db, kPat, QString::fromLatin1(column), 150);
}

void step1036(AppContext&, Database& db)
{
    addEmptyTextColumnIfMissing(db, kPat, QStringLiteral("VGESCH"), 1);
}

// Does nothing, yet fncDBM still writes 1037 as the version once it has run.
void step1037(AppContext&, Database&) {}

void step1038(AppContext&, Database& db)
{
    addEmptyTextColumnIfMissing(db, kScheinPos, QStringLiteral("RAXE"), 10);
    addEmptyTextColumnIfMissing(db, kScheinPos, QStringLiteral("LAXE"), 10);
}

// Row versions and the history of changes.
void step1039(AppContext&, Database& db)
{
    // Only calls createChangeTracking; what it creates is defined with the change history.
    createChangeTracking(db);
}

// A step's number is the schema version it leads to; fncDBM stores it after the step has run.
struct Step {
    int number;
    const char* status;  // nullptr: the previous text stays
    void (*run)(AppContext&, Database&);
};

// Ascending numbers, one per version; fncDBM runs them in this order.
const Step kSteps[] = {
    {1001, nullptr, step1001},
    {1002, nullptr, step1002},
    {1003, "Update 1003 ...", step1003},
    {1004, "Update 1004 ...", step1004},
    {1005, "Update 1005 ...", step1005},
    {1006, "Update 1006 ...", step1006},
    {1007, "Update 1007 ...", step1007},
    {1008, "Update 1008 ...", step1008},
    {1009, "Update 1009 ...", step1009},
    {1010, "Update 1010 ...", step1010},
    {1011, "Update 1011 ...", step1011},
    {1012, "Update 1012 ...", step1012},
    {1013, "Update 1013 ...", step1013},
    {1014, "Update 1014 ...", step1014},
    {1015, "Update 1015 ...", step1015},
    {1016, "Update 1016 ...", step1016},
    {1017, "Update 1017 ...", step1017},
    {1018, "Update 1018 ...", step1018},
    {1019, "Update 1019 ...", step1019},
    {1020, "Update 1020 ...", step1020},
    {1021, "Update 1021 (GKKWien/NewMode) ...", step1021},
    {1022, "Update 1022 (OPX_VW_PAT, PSVNR) ...", step1022},
    {1023, "Update 1023 (OPX_STKASS, KZUPDATE) ...", step1023},
    {1024, "Update 1024 (Parameter 273: ELDA Diskette) ...", step1024},
    {1025, "Update 1025 (Parameter 274: VPNR-Voerordner) ...", step1025},
    {1026, "Update 1026 () ...", step1026},
    {1027, "Update 1027 () ...", step1027},
    {1028, "Update 1028 () ...", step1028},
    {1029, "Update 1029 (BIC/IBAN, VPNUW, Deckblatt neu)...", step1029},
    {1030, "Update 1030 (Parameter 261: Download URL) ...", step1030},
    {1031, "Update 1031 (RADD/LADD) ...", step1031},
    {1032, "Update 1032 - DHH 2.2 Brillenwerte...", step1032},
    {1033, nullptr, step1033},
    {1034, "Update 1034 (KREG) ...", step1034},
    {1035, "Update 1035 (XML-Schnittstelle) ...", step1035},
    {1036, "Update 1036 (add OPX_PAT VGESCH) ...", step1036},
    {1037, "Update 1037 (obsolete Kassen/Positionen entfernen) ...", step1037},
    {1038, "Update 1038: +RAXE,LAXE im Scheinpositionen", step1038},
    {1039, "Update 1039 (Änderungsverlauf, Zeilenversionen) ...", step1039},
};

// Compilation fails unless there is exactly one entry per version from 1001 to
// kSchemaVersionLastStep, e.g. 39 entries for a last step of 1039.
static_assert(std::size(kSteps) == static_cast<std::size_t>(kSchemaVersionLastStep - kSchemaVersionDelivered));

}  // namespace

bool fncDBM(AppContext& ctx, Database& db, int found, int wanted, const std::function<void(const QString&)>& status)
{
    return guarded(ctx.errlog(), kSource, false, [&] {
        for (const Step& step : kSteps) {
            // With found 1010 and wanted 1039, steps 1011 to 1039 run; a step beyond wanted is
            // skipped even if the table holds it.
            if (step.number <= found || step.number > wanted)
                continue;
            // Only steps with a text update the status, and only when a callback was given.
            if (step.status && status)
                status(QString::fromUtf8(step.status));
            Transaction tx(db);
            step.run(ctx, db);
            // The version is written inside the step's transaction, so it changes together with
            // the step's work.
            setVersion(db, step.number);
            tx.commit();
        }
        // A database at or above the wanted version keeps its number.
        if (found < wanted)
            setVersion(db, wanted);
        return true;
    });
}

bool fncDBMColumnExist(Database& db, const QString& table, const QString& column)
{
    return db.columnExists(table, column);
}

bool fncDBMViewExist(Database& db, const QString& name)
{
    return db.viewExists(name);
}

void fncDBMViewUpdate(AppContext& ctx, Database& db, const QString& name, const QString& selectStatement)
{
    // A missing view is reported as a message and left missing; no exception is thrown, so the
    // step goes on.
    if (!fncDBMViewExist(db, name)) {
        ctx.prompter().message(MsgIcon::None, QStringLiteral("OPX"),
                               QStringLiteral("JET: VIEW für Update nicht gefunden! Name=") + name);
        return;
    }
    // The view is dropped and created again from the new SELECT.
    db.execute(QStringLiteral("DROP VIEW ") + name);
    db.execute(QStringLiteral("CREATE VIEW %1 AS ").arg(name) + selectStatement);
}

void clearNewDatabaseFolders(Database& db)
{
    // Blanks 504 only where it still holds the value that step 1033 delivers, so a folder the user
    // entered is kept.
    for (const AddedParameter& p : kAddedParameters)
        if (p.number == 504)
            db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ? AND WERT = ?"),
                       {QStringLiteral(""), p.number, text(p.value)});
}

bool fncDBMParAdd(Database& db, int number, const QString& name, const QString& value, const QString& type,
                  const QString& help)
{
    // The check covers every workstation, so a number that exists only as a local row is not added
    // either.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM OPX_STPAR WHERE PARNR = ?"), {number}).toInt() > 0)
        return false;
    db.execute(QStringLiteral("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {0, number, type, name, value.isNull() ? QStringLiteral("") : value, help});
    return true;
}

void fncDBMParDel(Database& db, int number)
{
    // Deletes the global row and every local copy of the number.
    db.execute(QStringLiteral("DELETE FROM OPX_STPAR WHERE PARNR = ?"), {number});
}

}  // namespace opx
