/*
 * Checks the schema that createDeliveredSchema builds and that fncDBM brings to version 1038.
 * SchemaTest's SetUp creates the delivered schema on a fresh database of the backend under test
 * and upgrades it without a status callback; the setup fails if any message box appeared. The
 * tests then compare column lists, catalogue rows, parameters, sequences and view results with the
 * literal tables written here. The helpers upper, sorted and rows turn database answers into plain
 * string lists, so gtest can compare them whole. DeliveredSchemaTest skips the upgrade and looks
 * at the delivered state and at how creation fails as a whole.
 */
#include "core/data/schema.h"

#include "core/common/error.h"
#include "core/data/database.h"
#include "core/data/upgrade.h"
#include "dbtest.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

using namespace opx;
using opx::test::TestContext;
using opx::test::TestDatabase;

namespace {

// Upper-cases every name, so comparisons do not depend on the case in which a backend reports
// identifiers.
QStringList upper(QStringList names)
{
    for (QString& n : names)
        n = n.toUpper();
    return names;
}

// Upper-cases and sorts, for comparing column sets whose order does not matter.
QStringList sorted(QStringList names)
{
    names = upper(names);
    names.sort();
    return names;
}

// Every row of a query as texts; null reads as "<null>".
QList<QStringList> rows(Database& db, const QString& sql, const QVariantList& values = {})
{
    QList<QStringList> out;
    QSqlQuery q = db.exec(sql, values);
    // The "<null>" marker keeps a null apart from an empty text;
    // ViewsFormPatientNamesAndKeepClaimsWithoutPatient relies on that difference.
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        out << row;
    }
    return out;
}

// The tables and views at schema version 1038.
const std::map<QString, QStringList>& finalColumns()
{
    // Built once, on the first call. The lists are compared after sorting, so the order written
    // here is free.
    static const std::map<QString, QStringList> columns = {
        {"OPX_PAT", {"PID",       "PNNAME",      "PVNAME",      "PTITEL",     "PGNAME",      "PGESCH",     "PGEBDAT",
                     "PGEBDC10",  "PSVNR",       "PSTRASSE",    "PPLZ",       "PORT",        "PLAND",      "PTEL",
                     "PFAX",      "PTELMOBIL",   "PEMAIL",      "PINFO",      "KASSID",      "REZGEBFREI", "KZNOSB",
                     "VNNAME",    "VVNAME",      "VTITEL",      "VGNAME",     "VGEBDAT",     "VGEBDC10",   "VSVNR",
                     "VGESCH",    "VDIEGEB",     "SVKATNR",     "RUHEND",     "HINWEISTEXT", "HINWEISAB",  "RECALLDAT",
                     "DAUERINFO", "INFOCODE",    "EXTID",       "EXTINFO",    "DATANL",      "DATMOD",     "BRILLER",
                     "BRILLEL",   "REFRAKTIONR", "REFRAKTIONL", "KERATOREFR", "KERATOREFL",  "KERATCLR",   "KERATCLL",
                     "ESTAAT",    "EVSNR",       "EIC",         "EAKRO",      "EKANR",       "EAEND",      "EFORM",
                     "XGLASSESR", "XGLASSESL",   "XREFOBJR",    "XREFOBJL",   "XREFSUBJR",   "XREFSUBJL",  "XKERATOR",
                     "XKERATOL",  "XECCENTR",    "XECCENTL"}},
        {"OPX_SCHEIN",
         {"SCHEINID",   "PID",         "KASSID",   "KASSKBEZ", "KASSBEZ", "POSTEXT",   "VDAT",        "DATABG",
          "DATBEW",     "DATEMP",      "DATBEZ",   "DATABR",   "DIAG",    "KZVERRPAT", "KZSIGN",      "KZNOSB",
          "KZABG",      "ABLEHNGRUND", "BEWNR",    "BHKZ",     "KZVORZ",  "VPNUW",     "TXT",         "INFO",
          "EXTID",      "BRILLER",     "BRILLEL",  "SBTYP",    "SBABJ",   "SBPRZ",     "SBMINBRUTTO", "KAMAXBRUTTO",
          "TARIFNETTO", "TARIFBRUTTO", "SBNETTO",  "SBBRUTTO", "KANETTO", "KABRUTTO",  "BHG",         "MWSTSATZ",
          "GRP",        "ABRVERS",     "KASSABRID"}},
        {"OPX_SCHEINPOS", {"SCHEINPOSID", "SCHEINID",    "KASSLEISTID", "POSNR",       "KBEZ",    "BEZ",      "ANZ",
                           "VART",        "MWSTSATZ",    "TARIFNETTO",  "TARIFBRUTTO", "SBNETTO", "SBBRUTTO", "KANETTO",
                           "KABRUTTO",    "MAXKABRUTTO", "SBTYP",       "KZNOSB",      "GRP",     "RSPH",     "RCYL",
                           "RAXE",        "RADD",        "LSPH",        "LCYL",        "LAXE",    "LADD",     "KREG"}},
        {"OPX_KASSABR", {"KASSABRID", "KASSID", "DATUM", "INFO", "SUMBRUTTO", "DATEINAME", "DATEIDHH", "STORNO"}},
        {"OPX_STKASS", {"KASSID",    "KBEZ",        "BEZ",          "ZUSATZ",       "EXTID",        "STRASSE",
                        "PLZ",       "ORT",         "VSTRASSE",     "VPLZ",         "VORT",         "TEL",
                        "FAX",       "EMAIL",       "KONTAKT",      "FLGNR",        "SBTYP",        "SBPRZ",
                        "SBABJ",     "SBMINBRUTTO", "SBMINBRUTTO1", "SBMINBRUTTO2", "SBMINBRUTTO3", "KAMAXBRUTTO",
                        "KZVERRPAT", "SVKASSNR",    "SVBLNR",       "SVADRCODE",    "SVVPNR",       "UIDNR",
                        "ABRBEZUG",  "KZBRIWERTE",  "KZBEWILLNR",   "KZUPDATE",     "STORNO",       "FORMULAR"}},
        {"OPX_STKASSPOS",
         {"KASSLEISTID", "KASSID", "POSNR", "KBEZ", "BEZ", "ANZ", "TARIFNETTO", "SBBRUTTO", "MAXKABRUTTO", "MWSTSATZ",
          "VART", "GRP", "KZNOSB", "FLGNR", "EXTID"}},
        {"OPX_STDIAG", {"DIAGID", "BEZ", "FLGNR"}},
        {"OPX_STPAR", {"PLATZNUMMER", "PARNR", "TYP", "BEZ", "WERT", "HILFE"}},
        {"OPX_STSEQ", {"CODE", "MAXKEY"}},
        {"SV_KAT", {"SVKATNR", "BEZ", "FLGNR", "DC8VON", "DC8BIS"}},
        {"SV_ESTAAT", {"ESTAAT", "BEZ"}},
        {"SV_ABZR", {"ABZR", "BEZ", "MMDDVON", "MMDDBIS"}},
        {"SV_BL", {"SVBLNR", "BEZ"}},
        {"SV_VART", {"VART", "BEZ"}},
        {"SV_LKZ", {"LKZ", "BEZ"}},
    };
    return columns;
}

// Compared in this order, so the claim view's column order is part of what is checked.
const QStringList kClaimViewColumns = {
    "SCHEINID",    "PID",         "KASSID",    "KASSKBEZ",  "KASSBEZ", "POSTEXT",     "VDAT",       "DATABG",
    "DATBEW",      "DATEMP",      "DATBEZ",    "KZVERRPAT", "KZSIGN",  "DIAG",        "TARIFNETTO", "TARIFBRUTTO",
    "SBNETTO",     "SBBRUTTO",    "KANETTO",   "KABRUTTO",  "BHG",     "SBTYP",       "SBABJ",      "SBPRZ",
    "SBMINBRUTTO", "KAMAXBRUTTO", "KASSABRID", "KZNOSB",    "KZABG",   "ABLEHNGRUND", "BEWNR",      "TXT",
    "BRILLEL",     "BRILLER",     "EXTID",     "BHKZ",      "GRP",     "MWSTSATZ",    "INFO",       "ABRVERS",
    "DATABR",      "KZVORZ",      "VPNUW",     "PGEBDC10",  "PNAME"};

// Like kClaimViewColumns, this is checked in order; PNAME is the name the view composes from the
// name parts.
const QStringList kPatientViewColumns = {
    "PID",      "PNNAME",    "PVNAME",  "PTITEL",      "PNAME",       "PGEBDC10",   "PSVNR",      "PTEL",
    "PFAX",     "PTELMOBIL", "PEMAIL",  "KASSID",      "REZGEBFREI",  "VNNAME",     "VVNAME",     "VTITEL",
    "VGNAME",   "VGEBDC10",  "VSVNR",   "VDIEGEB",     "DAUERINFO",   "EXTID",      "EXTINFO",    "DATANL",
    "DATMOD",   "BRILLER",   "BRILLEL", "REFRAKTIONR", "REFRAKTIONL", "KERATOREFR", "KERATOREFL", "KERATCLR",
    "KERATCLL", "INFOCODE",  "SVKATNR", "KZNOSB",      "RUHEND"};

// A database as delivered and brought to the current schema.
class SchemaTest : public opx::test::BackendTest {
protected:
    // On a skipped backend this returns before any database is opened, leaving tdb and db empty.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        tdb = std::make_unique<TestDatabase>(GetParam());
        db = tdb->open();
        createDeliveredSchema(*db);
        // Upgrades from the delivered version to 1038 with an empty status callback; a false
        // result stops the test.
        ASSERT_TRUE(fncDBM(t.ctx, *db, kSchemaVersionDelivered, 1038, {}));
        // Any message box during the upgrade fails the setup and prints every text shown.
        ASSERT_TRUE(t.prompter.shown.isEmpty()) << t.prompter.texts().join('\n').toStdString();
    }
    void TearDown() override
    {
        // Releases the connection before the TestDatabase it was opened from.
        db.reset();
        tdb.reset();
    }

    // Supplies the context passed to fncDBM; its prompter records message boxes.
    TestContext t;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<Database> db;
};

TEST_P(SchemaTest, TablesAndViewsHaveTheirFinalColumns)
{
    // Each expected table must exist and hold exactly these columns, in any order and any case.
    for (const auto& [table, columns] : finalColumns()) {
        ASSERT_TRUE(db->tableExists(table)) << table.toStdString();
        EXPECT_EQ(sorted(db->columns(table)), sorted(columns)) << table.toStdString();
    }
    // Views are compared in column order, only upper-cased.
    EXPECT_EQ(upper(db->columns("OPX_VW_SCHEIN")), kClaimViewColumns);
    EXPECT_EQ(upper(db->columns("OPX_VW_PAT")), kPatientViewColumns);
}

TEST_P(SchemaTest, CataloguesHaveTheirRows)
{
    // One expected SV_KAT row: number, FLGNR and name.
    struct Kat {
        int nr;
        int flg;
        const char* bez;
    };
    const Kat kats[] = {
        {1, 11, "erwerbstätig, arbeitslos, selbstversichert"},
        {5, 12, "Pensionist"},
        {7, 13, "Kriegshinterbliebener"},
        {20, 14, "Opferfürsorgegesetz OFG"},
        {21, 15, "KOVG, HVG"},
        {22, 16, "KOVG-D"},
        {23, 17, "Strafvollzugsgesetz STVG"},
        {24, 18, "Verbrechensopfergesetz VOG"},
        {28, 28, "Fremdstaat nicht bekannt"},
        {29, 29, "Fremdstaaten (De-facto-Versicherte)"},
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
        {59, 50, "Zypern (türk.Teil,kein ZWS-Vertrag)"},
        {63, 50, "Bulgarien (kein ZWS-Vertrag)"},
        {64, 50, "Rumänien (kein ZWS-Vertrag)"},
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
    QList<QStringList> expectedKat;
    for (const Kat& k : kats) {
        const QString bez = QString::fromUtf8(k.bez);
        // DC8VON is 20000101 for every entry. DC8BIS is 20041231 for names marked "(ZW)" and
        // 20991231 otherwise, so 30 "Deutschland (ZW)" ends in 2004 and 70 "Deutschland (MS)" ends
        // in 2099.
        expectedKat << QStringList{QString::number(k.nr), QString::number(k.flg), bez, "20000101",
                                   bez.contains("(ZW)") ? "20041231" : "20991231"};
    }
    EXPECT_EQ(rows(*db, "SELECT SVKATNR, FLGNR, BEZ, DC8VON, DC8BIS FROM SV_KAT ORDER BY SVKATNR"), expectedKat);
    // Name 59 contains "ZWS" but not "(ZW)", so it keeps the open end date; this pins the exact
    // substring rule.
    EXPECT_EQ(rows(*db, "SELECT DC8BIS FROM SV_KAT WHERE SVKATNR = 59"), QList<QStringList>{{"20991231"}});

    const QList<QStringList> estaat = {
        {"BE", "Belgien"},     {"CH", "Schweiz"},    {"CY", "Zypern"},       {"CZ", "Tschechien"},
        {"DE", "Deutschland"}, {"DK", "Dänemark"},   {"EE", "Estland"},      {"ES", "Spanien"},
        {"FI", "Finnland"},    {"FR", "Frankreich"}, {"GR", "Griechenland"}, {"HU", "Ungarn"},
        {"IE", "Irland"},      {"IS", "Island"},     {"IT", "Italien"},      {"LI", "Liechtenstein"},
        {"LT", "Litauen"},     {"LU", "Luxemburg"},  {"LV", "Lettland"},     {"MT", "Malta"},
        {"NL", "Niederlande"}, {"NO", "Norwegen"},   {"PL", "Polen"},        {"PT", "Portugal"},
        {"SE", "Schweden"},    {"SI", "Slowenien"},  {"SK", "Slowakei"},     {"UK", "Großbritanien"}};
    // Ordered by code, so UK comes after SK.
    EXPECT_EQ(rows(*db, "SELECT ESTAAT, BEZ FROM SV_ESTAAT ORDER BY ESTAAT"), estaat);

    const QList<QStringList> abzr = {
        {"1", "Jänner", "0101", "0131"},   {"2", "Februar", "0201", "0229"},   {"3", "März", "0301", "0331"},
        {"4", "April", "0401", "0430"},    {"5", "Mai", "0501", "0531"},       {"6", "Juni", "0601", "0630"},
        {"7", "Juli", "0701", "0731"},     {"8", "August", "0801", "0831"},    {"9", "September", "0901", "0930"},
        {"10", "Oktober", "1001", "1031"}, {"11", "November", "1101", "1130"}, {"12", "Dezember", "1201", "1231"}};
    // The months come back as 1 to 12, which needs ABZR to sort as a number rather than as text.
    EXPECT_EQ(rows(*db, "SELECT ABZR, BEZ, MMDDVON, MMDDBIS FROM SV_ABZR ORDER BY ABZR"), abzr);

    const QList<QStringList> bl = {
        {"1", "Wien"},    {"2", "Niederösterreich"}, {"3", "Burgenland"}, {"4", "Oberösterreich"}, {"5", "Steiermark"},
        {"6", "Kärnten"}, {"7", "Salzburg"},         {"8", "Tirol"},      {"9", "Vorarlberg"}};
    EXPECT_EQ(rows(*db, "SELECT SVBLNR, BEZ FROM SV_BL ORDER BY SVBLNR"), bl);
    const QList<QStringList> vart = {
        {"0", "keine Angabe"}, {"1", "Vertragstarif (Tarifdatei)"}, {"2", "Einzelvereinbarung"}};
    EXPECT_EQ(rows(*db, "SELECT VART, BEZ FROM SV_VART ORDER BY VART"), vart);

    // Every country of the list shipped with the program, umlauts intact.
    QFile list(":/data/sv_lkz.tsv");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    int countries = 0;
    // Counts the data lines of the resource. Blank lines and lines starting with # are not rows,
    // and each remaining line adds 1 through the bool.
    for (const QByteArray& line : list.readAll().split('\n'))
        countries += !line.trimmed().isEmpty() && !line.startsWith('#');
    EXPECT_EQ(db->scalar("SELECT count(*) FROM SV_LKZ").toInt(), countries);
    EXPECT_EQ(db->scalar("SELECT BEZ FROM SV_LKZ WHERE LKZ = ?", {"AUT"}).toString(), "Österreich");
}

TEST_P(SchemaTest, ParametersAndSequences)
{
    // One parameter that the upgrade adds, as its global row should read.
    struct Par {
        int nr;
        const char* bez;
        const char* wert;
        const char* typ;
        const char* hilfe;
    };
    const Par added[] = {
        {263, "Tarifversion", "", "G", "Version der Tarifdatei"},  // no tariff file yet
        {264, "Adresse Name", "", "G", "Name"},
        {265, "Adresse Zusatz", "", "G", "Zusatz"},
        {266, "Adresse Strasse", "", "G", "Strasse"},
        {267, "Adresse PLZ", "", "G", "PLZ"},
        {268, "Adresse Ort", "", "G", "Ort"},
        {269, "Konto BLZ", "", "G", "Bankleitzahl (nur Nummer)"},
        {270, "Konto Nummer", "", "G", "Kontonummer (nur Nummer)"},
        {271, "DHH Version", "", "G", "DHH Version fix einstellen: 1.0=1, 1.1=2"},
        {272, "Adresse Bundesland", "0", "G", "Bundesland, in welchem sich die Ordination befindet."},
        {273, "ELDA mit Diskette", "0", "G", "0=nicht erforderlich, 1=erforderlich"},
        {274, "VPNR Verordner (Ordi-VPNR)", "0", "G", "VPNR der Ordination! (DHH=VPNUW)"},
        {275, "VPADR Adresscode", "0", "G", "Adresscode für Abrechnung"},
        {276, "Konto BIC", "", "G", "BIC Bankverbindung"},
        {277, "Konto IBAN", "", "G", "IBAN Bankverbindung"},
        {278, "Konto Bankname", "", "G", "Name Ihres Kreditinstitutes"},
        {279, "Ordination eMail-Adresse", "", "G", "eMail-Adresse der Ordination"},
        {504, "ELDA Empfangsverzeichnis", "p:\\gkkdfu\\empfange", "L",
         "ELDA Empfangsverzeichnis: Stnd: p:\\gkkdfu\\empfange"},
        {505, "Synchronisation Modus", "TXT", "L", "Schnittstellentyp: TXT bzw. XML: Standard=TXT"},
    };
    // Each number must have exactly one row, at workstation 0, with these texts.
    for (const Par& p : added) {
        // Empty values are empty texts, not null.
        EXPECT_EQ(rows(*db, "SELECT PLATZNUMMER, BEZ, WERT, TYP, HILFE FROM OPX_STPAR WHERE PARNR = ?", {p.nr}),
                  (QList<QStringList>{{"0", QString::fromUtf8(p.bez), QString::fromUtf8(p.wert),
                                       QString::fromUtf8(p.typ), QString::fromUtf8(p.hilfe)}}))
            << p.nr;
    }

    // Both lambdas read the first WERT or BEZ found for a number, whatever its workstation.
    const auto value = [&](int nr) {
        return db->scalar("SELECT WERT FROM OPX_STPAR WHERE PARNR = ?", {nr}).toString();
    };
    const auto name = [&](int nr) { return db->scalar("SELECT BEZ FROM OPX_STPAR WHERE PARNR = ?", {nr}).toString(); };
    // Reads 1038 because SetUp upgraded to that version.
    EXPECT_EQ(value(101), "1038");
    EXPECT_EQ(value(202), "HH");
    EXPECT_EQ(value(501), "0000000");
    EXPECT_EQ(value(261), "");  // the practice enters the download address
    EXPECT_EQ(name(100), "VPNR Leistungserbringer (CL-VPNR)");
    EXPECT_EQ(name(203), "ELDA Sendeverzeichnis");
    EXPECT_EQ(db->scalar("SELECT TYP FROM OPX_STPAR WHERE PARNR = 203").toString(), "L");

    // The sequence counters, sorted by code.
    EXPECT_EQ(rows(*db, "SELECT CODE, MAXKEY FROM OPX_STSEQ ORDER BY CODE"),
              (QList<QStringList>{{"DIAGID", "999"},
                                  {"KASSABRID", "999"},
                                  {"KASSID", "99900"},
                                  {"KASSLEISTID", "999"},
                                  {"PID", "999"},
                                  {"SCHEINID", "999"},
                                  {"SCHEINPOSID", "999"}}));
}

TEST_P(SchemaTest, ViewsFormPatientNamesAndKeepClaimsWithoutPatient)
{
    // A patient's name parts, each null or text, and the PNAME both views should build from them.
    struct Case {
        QVariant nname, vname, titel;
        QString pname;
    };
    const QVariant null{};
    // Traced cases: an empty first name and title add nothing, giving "Huber". A null first name
    // followed by a title leaves two spaces, "Huber  Dr.". A null surname gives just "Anna", with
    // no leading space.
    const Case cases[] = {
        {"Huber", null, null, "Huber"},        {"Huber", "", "", "Huber"},
        {"Huber", "Anna", null, "Huber Anna"}, {"Huber", "Anna", "Dr.", "Huber Anna Dr."},
        {"Huber", null, "Dr.", "Huber  Dr."},  {null, "Anna", null, "Anna"},
    };
    int pid = 1;
    // Each case gets its own patient and one claim with id 100+pid, so both views are read for the
    // same person.
    for (const Case& c : cases) {
        db->execute("INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10) VALUES (?, ?, ?, ?, ?)",
                    {pid, c.nname, c.vname, c.titel, "17.05.1980"});
        db->execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {100 + pid, pid, 0});
        EXPECT_EQ(db->scalar("SELECT PNAME FROM OPX_VW_PAT WHERE PID = ?", {pid}).toString(), c.pname);
        EXPECT_EQ(db->scalar("SELECT PNAME FROM OPX_VW_SCHEIN WHERE SCHEINID = ?", {100 + pid}).toString(), c.pname);
        ++pid;
    }
    // The claim view carries the patient's birth date as text, and KZVERRPAT, never set here,
    // reads 0.
    EXPECT_EQ(rows(*db, "SELECT PGEBDC10, KZVERRPAT FROM OPX_VW_SCHEIN WHERE SCHEINID = 101"),
              (QList<QStringList>{{"17.05.1980", "0"}}));

    // PID 999 matches no patient, yet the claim stays in the view with an empty PNAME and a null
    // birth date.
    db->execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {900, 999, 0});
    EXPECT_EQ(rows(*db, "SELECT SCHEINID, PNAME, PGEBDC10 FROM OPX_VW_SCHEIN WHERE PID = 999"),
              (QList<QStringList>{{"900", "", "<null>"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

// Runs without SchemaTest's setup, on a bare database.
class DeliveredSchemaTest : public opx::test::BackendTest {};

TEST_P(DeliveredSchemaTest, IsCreatedInOneTransaction)
{
    TestDatabase tdb(GetParam());
    auto db = tdb.open();
    // A delivered table that already exists, declared with the backend's own integer type name,
    // makes creation fail part way through.
    db->execute("CREATE TABLE SV_LKZ (X " + db->typeName(ColumnKind::Integer) + ")");
    EXPECT_THROW(createDeliveredSchema(*db), OpxError);
    // Tables and views made before the failure are gone too, so the whole creation was undone.
    EXPECT_FALSE(db->tableExists("OPX_PAT"));
    EXPECT_FALSE(db->viewExists("OPX_VW_SCHEIN"));

    db->execute("DROP TABLE SV_LKZ");
    createDeliveredSchema(*db);
    // The delivered global version parameter reads 1000.
    EXPECT_EQ(db->scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 101").toString(), "1000");
    // Until the upgrade adds the text form, the views carry the dates of birth.
    EXPECT_EQ(upper(db->columns("OPX_VW_SCHEIN")).last(2), (QStringList{"PGEBDAT", "PNAME"}));
    EXPECT_TRUE(upper(db->columns("OPX_VW_PAT")).contains("VGEBDAT"));
    // FLGNR arrives only with the upgrade; the final SV_KAT has it.
    EXPECT_FALSE(db->columnExists("SV_KAT", "FLGNR"));
}

// One instantiation per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, DeliveredSchemaTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
