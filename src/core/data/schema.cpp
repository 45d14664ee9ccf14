/*
 * Builds a database at the delivered schema version. Tables are described as data (TableDef and
 * ColumnDef) and turned into CREATE TABLE statements through the Database's type names. Indexes,
 * the two views, the catalogue rows, the delivered parameters and the key sequences follow, all
 * inside one transaction in createDeliveredSchema. The view SELECTs are built from the columns
 * that exist when they are called, so the upgrade steps call claimViewSelect and patientViewSelect
 * again after adding columns. The country list is read from a compiled-in resource, which has to
 * be registered before it is opened.
 */
#include "core/data/schema.h"

#include "core/common/error.h"
#include "core/data/database.h"

#include <QFile>
#include <QStringList>

#include <initializer_list>
#include <vector>

// The country list is compiled into the static core library; its resource has
// to be registered by name from the global namespace.
static void initDataResource()
{
    Q_INIT_RESOURCE(data);
}

namespace opx {

namespace {

using K = ColumnKind;

// A width of 0 and a null default are the plain case. width goes to typeName; defaultValue is
// pasted as SQL text, so "0" gives "KZVERRPAT <type> DEFAULT 0".
struct ColumnDef {
    const char* name;
    ColumnKind kind;
    int width = 0;
    const char* defaultValue = nullptr;
};

// primaryKey is raw SQL placed inside PRIMARY KEY (...), so a composite key is written as a comma
// list, as for OPX_STPAR.
struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
    const char* primaryKey;
};

// The tables at schema version 1000. Columns that later versions add are
// created by the upgrade steps.
const std::vector<TableDef>& deliveredTables()
{
    // A function-local static: the list is built on the first call and shared by all later ones.
    static const std::vector<TableDef> tables = {
        {"OPX_PAT",
         {{"PID", K::Long},         {"PNNAME", K::Text},      {"PVNAME", K::Text},        {"PTITEL", K::Text},
          {"PGNAME", K::Text},      {"PGESCH", K::Text, 1},   {"PGEBDAT", K::Date},       {"PSVNR", K::Text},
          {"PSTRASSE", K::Text},    {"PPLZ", K::Text},        {"PORT", K::Text},          {"PLAND", K::Text},
          {"PTEL", K::Text},        {"PFAX", K::Text},        {"PTELMOBIL", K::Text},     {"PEMAIL", K::Text},
          {"PINFO", K::Text},       {"KASSID", K::Long},      {"REZGEBFREI", K::Integer}, {"KZNOSB", K::Integer},
          {"VNNAME", K::Text},      {"VVNAME", K::Text},      {"VTITEL", K::Text},        {"VGNAME", K::Text},
          {"VGEBDAT", K::Date},     {"VSVNR", K::Text},       {"VDIEGEB", K::Text},       {"SVKATNR", K::Integer},
          {"RUHEND", K::Integer},   {"HINWEISTEXT", K::Text}, {"HINWEISAB", K::Date},     {"RECALLDAT", K::Date},
          {"DAUERINFO", K::Text},   {"INFOCODE", K::Text},    {"EXTID", K::Text},         {"EXTINFO", K::Text},
          {"DATANL", K::Date},      {"DATMOD", K::Date},      {"BRILLER", K::Text},       {"BRILLEL", K::Text},
          {"REFRAKTIONR", K::Text}, {"REFRAKTIONL", K::Text}, {"KERATOREFR", K::Text},    {"KERATOREFL", K::Text},
          {"KERATCLR", K::Text},    {"KERATCLL", K::Text}},
         "PID"},
        {"OPX_SCHEIN",
         {{"SCHEINID", K::Long},      {"PID", K::Long},           {"KASSID", K::Long},
          {"KASSKBEZ", K::Text},      {"KASSBEZ", K::Text},       {"POSTEXT", K::Text},
          {"VDAT", K::Date},          {"DATABG", K::Date},        {"DATBEW", K::Date},
          {"DATBEZ", K::Date},        {"DIAG", K::Text},          {"KZVERRPAT", K::Integer, 0, "0"},
          {"KZSIGN", K::Integer},     {"KZNOSB", K::Integer},     {"KZABG", K::Integer},
          {"ABLEHNGRUND", K::Text},   {"BEWNR", K::Text},         {"TXT", K::Text},
          {"SBTYP", K::Text, 1},      {"SBABJ", K::Integer},      {"SBPRZ", K::Integer},
          {"SBMINBRUTTO", K::Double}, {"KAMAXBRUTTO", K::Double}, {"TARIFNETTO", K::Double},
          {"TARIFBRUTTO", K::Double}, {"SBNETTO", K::Double},     {"SBBRUTTO", K::Double},
          {"KANETTO", K::Double},     {"KABRUTTO", K::Double},    {"BHG", K::Double},
          {"MWSTSATZ", K::Double},    {"KASSABRID", K::Long}},
         "SCHEINID"},
        {"OPX_SCHEINPOS",
         {{"SCHEINPOSID", K::Long},
          {"SCHEINID", K::Long},
          {"KASSLEISTID", K::Long},
          {"POSNR", K::Text},
          {"KBEZ", K::Text},
          {"BEZ", K::Text},
          {"ANZ", K::Integer},
          {"VART", K::Integer},
          {"MWSTSATZ", K::Double},
          {"TARIFNETTO", K::Double},
          {"TARIFBRUTTO", K::Double},
          {"SBNETTO", K::Double},
          {"SBBRUTTO", K::Double},
          {"KANETTO", K::Double},
          {"KABRUTTO", K::Double},
          {"SBTYP", K::Text},
          {"KZNOSB", K::Integer}},
         "SCHEINPOSID"},
        {"OPX_KASSABR",
         {{"KASSABRID", K::Long},
          {"KASSID", K::Long},
          {"DATUM", K::Date},
          {"INFO", K::Text},
          {"SUMBRUTTO", K::Double},
          {"DATEINAME", K::Text},
          {"STORNO", K::Integer}},
         "KASSABRID"},
        {"OPX_STKASS",
         {{"KASSID", K::Long},        {"KBEZ", K::Text},         {"BEZ", K::Text},         {"ZUSATZ", K::Text},
          {"EXTID", K::Text},         {"STRASSE", K::Text},      {"PLZ", K::Text},         {"ORT", K::Text},
          {"VSTRASSE", K::Text},      {"VPLZ", K::Text},         {"VORT", K::Text},        {"TEL", K::Text},
          {"FAX", K::Text},           {"EMAIL", K::Text},        {"KONTAKT", K::Text},     {"FLGNR", K::Integer},
          {"SBTYP", K::Text, 1},      {"SBPRZ", K::Integer},     {"SBABJ", K::Integer},    {"SBMINBRUTTO", K::Double},
          {"KAMAXBRUTTO", K::Double}, {"KZVERRPAT", K::Integer}, {"SVKASSNR", K::Text, 2}, {"SVBLNR", K::Integer},
          {"SVADRCODE", K::Integer},  {"SVVPNR", K::Long},       {"FORMULAR", K::Text}},
         "KASSID"},
        {"OPX_STKASSPOS",
         {{"KASSLEISTID", K::Long},
          {"KASSID", K::Long},
          {"POSNR", K::Text},
          {"KBEZ", K::Text},
          {"BEZ", K::Text},
          {"ANZ", K::Integer},
          {"TARIFNETTO", K::Double},
          {"SBBRUTTO", K::Double},
          {"MWSTSATZ", K::Double},
          {"VART", K::Integer},
          {"FLGNR", K::Integer}},
         "KASSLEISTID"},
        {"OPX_STDIAG", {{"DIAGID", K::Long}, {"BEZ", K::Text}, {"FLGNR", K::Integer}}, "DIAGID"},
        {"OPX_STPAR",
         {{"PLATZNUMMER", K::Integer},
          {"PARNR", K::Long},
          {"TYP", K::Text, 1},
          {"BEZ", K::Text},
          {"WERT", K::Text},
          {"HILFE", K::Text}},
         "PLATZNUMMER, PARNR"},
        // The key drawing adds a missing sequence row by an upsert on CODE.
        {"OPX_STSEQ", {{"CODE", K::Text}, {"MAXKEY", K::Long}}, "CODE"},
        {"SV_KAT", {{"SVKATNR", K::Integer}, {"BEZ", K::Text}}, "SVKATNR"},
        {"SV_ABZR", {{"ABZR", K::Integer}, {"BEZ", K::Text}, {"MMDDVON", K::Text, 4}, {"MMDDBIS", K::Text, 4}}, "ABZR"},
        {"SV_BL", {{"SVBLNR", K::Integer}, {"BEZ", K::Text}}, "SVBLNR"},
        {"SV_VART", {{"VART", K::Integer}, {"BEZ", K::Text}}, "VART"},
        {"SV_LKZ", {{"LKZ", K::Text}, {"BEZ", K::Text}}, "LKZ"},
    };
    return tables;
}

// An index over one table; its column order is the order in the index and in its generated name.
struct IndexDef {
    const char* table;
    std::vector<const char*> columns;
};

// What the lists and the billing run search by.
const IndexDef kIndexes[] = {
    // The claim list opens on unbilled claims by date, for all funds or one.
    {"OPX_SCHEIN", {"VDAT"}},
    {"OPX_SCHEIN", {"KASSABRID", "VDAT"}},
    {"OPX_SCHEIN", {"KASSID", "KASSABRID", "VDAT"}},
    {"OPX_SCHEIN", {"PID"}},
    {"OPX_SCHEINPOS", {"SCHEINID"}},
    {"OPX_PAT", {"PNNAME"}},
    {"OPX_STKASSPOS", {"KASSID"}},
    {"OPX_KASSABR", {"KASSID"}},
};

// The claim view's columns of OPX_SCHEIN, in the view's order.
const char* const kClaimViewColumns[] = {
    "SCHEINID",    "PID",         "KASSID",    "KASSKBEZ",  "KASSBEZ", "POSTEXT",     "VDAT",       "DATABG",
    "DATBEW",      "DATEMP",      "DATBEZ",    "KZVERRPAT", "KZSIGN",  "DIAG",        "TARIFNETTO", "TARIFBRUTTO",
    "SBNETTO",     "SBBRUTTO",    "KANETTO",   "KABRUTTO",  "BHG",     "SBTYP",       "SBABJ",      "SBPRZ",
    "SBMINBRUTTO", "KAMAXBRUTTO", "KASSABRID", "KZNOSB",    "KZABG",   "ABLEHNGRUND", "BEWNR",      "TXT",
    "BRILLEL",     "BRILLER",     "EXTID",     "BHKZ",      "GRP",     "MWSTSATZ",    "INFO",       "ABRVERS",
    "DATABR",      "KZVORZ",      "VPNUW",
};

// The patient view's columns; PNAME is formed, the two dates of birth follow
// the schema version, PSVNR is optional.
const char* const kPatientViewColumns[] = {
    "PID",      "PNNAME",    "PVNAME",  "PTITEL",      "PNAME",       "PGEBDC10",   "PSVNR",      "PTEL",
    "PFAX",     "PTELMOBIL", "PEMAIL",  "KASSID",      "REZGEBFREI",  "VNNAME",     "VVNAME",     "VTITEL",
    "VGNAME",   "VGEBDC10",  "VSVNR",   "VDIEGEB",     "DAUERINFO",   "EXTID",      "EXTINFO",    "DATANL",
    "DATMOD",   "BRILLER",   "BRILLEL", "REFRAKTIONR", "REFRAKTIONL", "KERATOREFR", "KERATOREFL", "KERATCLR",
    "KERATCLL", "INFOCODE",  "SVKATNR", "KZNOSB",      "RUHEND",
};

// Surname, first name and title separated by blanks, without blanks at the
// ends when parts are missing.
QString pnameExpression(const QString& table)
{
    // TRIM removes only outer blanks: PNNAME "A" with PVNAME and PTITEL null gives "A". Inner gaps
    // stay, so "A" and "Dr" with no first name give "A  Dr" with two blanks.
    return QStringLiteral(
               "TRIM(COALESCE(%1.PNNAME, '') || ' ' || COALESCE(%1.PVNAME, '') || ' ' || "
               "COALESCE(%1.PTITEL, ''))")
        .arg(table);
}

QString selected(const QString& table, const QString& column)
{
    // A qualified column with its bare name as alias, so the view exposes PID and not OPX_PAT.PID.
    // ("OPX_PAT", "PID") gives "OPX_PAT.PID AS PID".
    return table + QLatin1Char('.') + column + QStringLiteral(" AS ") + column;
}

QString createTableStatement(const Database& db, const TableDef& table)
{
    QStringList parts;
    for (const ColumnDef& c : table.columns) {
        // typeName turns the kind and width into the backend's SQL type, so the same definitions
        // serve every backend Database supports.
        QString part = QString::fromLatin1(c.name) + QLatin1Char(' ') + db.typeName(c.kind, c.width);
        if (c.defaultValue)
            part += QStringLiteral(" DEFAULT ") + QString::fromLatin1(c.defaultValue);
        parts << part;
    }
    // The key clause comes after all columns, as CREATE TABLE needs them declared first.
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(QString::fromLatin1(table.primaryKey));
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QString::fromLatin1(table.name), parts.join(QStringLiteral(", ")));
}

void createIndexes(Database& db)
{
    for (const IndexDef& ix : kIndexes) {
        QStringList columns;
        for (const char* c : ix.columns)
            columns << QString::fromLatin1(c);
        const QString table = QString::fromLatin1(ix.table);
        // The name joins table and columns with underscores: {OPX_SCHEIN, KASSABRID, VDAT} gives
        // IX_OPX_SCHEIN_KASSABRID_VDAT ON OPX_SCHEIN (KASSABRID, VDAT).
        db.execute(QStringLiteral("CREATE INDEX IX_%1_%2 ON %1 (%3)")
                       .arg(table, columns.join(QLatin1Char('_')), columns.join(QStringLiteral(", "))));
    }
}

void insertCodes(Database& db, const QString& table, const QString& codeColumn,
                 std::initializer_list<std::pair<int, const char*>> rows)
{
    // The statement is built once and executed per row; the names are read as UTF-8 so that
    // umlauts survive.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, BEZ) VALUES (?, ?)").arg(table, codeColumn);
    for (const auto& [code, bez] : rows)
        db.execute(sql, {code, QString::fromUtf8(bez)});
}

void insertCatalogues(Database& db)
{
    // The categories as delivered; the upgrade replaces them by the current list.
    insertCodes(db, QStringLiteral("SV_KAT"), QStringLiteral("SVKATNR"),
                {{1, "erwerbstätig, arbeitslos, selbstversichert"},
                 {5, "Pensionist"},
                 {7, "Kriegshinterbliebener"},
                 {20, "Opferfürsorgegesetz OFG"},
                 {21, "KOVG, HVG"},
                 {22, "KOVG-D"},
                 {23, "Strafvollzugsgesetz STVG"},
                 {24, "Verbrechensopfergesetz VOG"}});

    static const char* const months[] = {"Jänner", "Februar", "März",      "April",   "Mai",      "Juni",
                                         "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // The last day of a period; February covers leap years too.
    static const int lastDay[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        // The zero-padded month forms the MMDD bounds: m = 2 gives MMDDVON "0201" and MMDDBIS
        // "0229", m = 11 gives "1101" and "1130".
        const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        db.execute(
            QStringLiteral("INSERT INTO SV_ABZR (ABZR, BEZ, MMDDVON, MMDDBIS) VALUES (?, ?, ?, ?)"),
            {m, QString::fromUtf8(months[m - 1]), mm + QStringLiteral("01"), mm + QString::number(lastDay[m - 1])});
    }

    insertCodes(db, QStringLiteral("SV_BL"), QStringLiteral("SVBLNR"),
                {{1, "Wien"},
                 {2, "Niederösterreich"},
                 {3, "Burgenland"},
                 {4, "Oberösterreich"},
                 {5, "Steiermark"},
                 {6, "Kärnten"},
                 {7, "Salzburg"},
                 {8, "Tirol"},
                 {9, "Vorarlberg"}});

    insertCodes(db, QStringLiteral("SV_VART"), QStringLiteral("VART"),
                {{0, "keine Angabe"}, {1, "Vertragstarif (Tarifdatei)"}, {2, "Einzelvereinbarung"}});

    // Registration has to come before opening, or the ":/data" path does not resolve and the
    // FileNotFound error below is thrown.
    initDataResource();
    QFile file(QStringLiteral(":/data/sv_lkz.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        throw OpxError(err::FileNotFound, QStringLiteral("Die Länderliste sv_lkz.tsv fehlt im Programm."));
    // Each line is trimmed, so a carriage return from CRLF line ends is dropped; blank lines and
    // lines starting with # are skipped.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first two tab-separated fields are used and extra fields are ignored. A line
        // with fewer than two throws inside the open transaction and aborts the whole creation.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            throw OpxError(err::InvalidArgument,
                           QStringLiteral("Die Länderliste sv_lkz.tsv enthält die ungültige Zeile '%1'.").arg(line));
        db.execute(QStringLiteral("INSERT INTO SV_LKZ (LKZ, BEZ) VALUES (?, ?)"),
                   {fields.at(0).trimmed(), fields.at(1).trimmed()});
    }
}

// One delivered OPX_STPAR row; every one is inserted as a global row (PLATZNUMMER 0).
struct DeliveredParameter {
    int number;
    const char* type;
    const char* name;
    const char* value;
    const char* help;
};

// Parameter 101 holds the schema version, starting at 1000 to match kSchemaVersionDelivered, and
// the upgrade's setVersion rewrites it after each step.
const DeliveredParameter kDeliveredParameters[] = {
    {100, "G", "VPNR Leistungserbringer", "", "Vertragspartnernummer der Ordination bei den Kassen"},
    {101, "G", "Datenbankversion", "1000", "Version der Datenbank (wird vom Programm gesetzt)"},
    {201, "G", "ELDA Seriennummer", "", "Seriennummer der ELDA-Installation (7 Stellen)"},
    {202, "G", "DHH Kennung PROJ/BEST", "HH", "Kennung der Felder PROJ und BEST der Abrechnungsdatei: HH, H1 oder HR"},
    {203, "L", "ELDA Verzeichnis", "", "Verzeichnis, in das die Abrechnungsdateien für ELDA gestellt werden"},
    {254, "G", "Synchronisation", "0",
     "Abgleich mit dem Praxisprogramm: 0=aus, 1=ein, 2=ein mit Rückfrage vor dem Anlegen eines Patienten"},
    {261, "G", "Tarifdatei Download", "", "Adresse für den Download der Tarifdatei"},
    {501, "G", "DVR-Nummer", "0000000", "DVR-Nummer der Ordination (7 Stellen, 0000000 wenn keine)"},
    {502, "G", "Fachgebiet", "", "Fachgebietscode der Ordination (Feld FACHL der Abrechnungsdatei)"},
    {503, "G", "UID-Nummer", "", "UID-Nummer der Ordination (ATU und Ziffern)"},
};

void insertParameters(Database& db)
{
    for (const DeliveredParameter& p : kDeliveredParameters)
        db.execute(QStringLiteral("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {0, p.number, QString::fromLatin1(p.type), QString::fromUtf8(p.name), QString::fromUtf8(p.value),
                    QString::fromUtf8(p.help)});
}

void insertSequences(Database& db)
{
    // 999 was handed out last, so every sequence starts at 1000.
    for (const char* code : {"PID", "SCHEINID", "SCHEINPOSID", "KASSID", "KASSLEISTID", "DIAGID", "KASSABRID"})
        db.execute(QStringLiteral("INSERT INTO OPX_STSEQ (CODE, MAXKEY) VALUES (?, ?)"),
                   {QString::fromLatin1(code), 999});
}

}  // namespace

// Columns in kClaimViewColumns that OPX_SCHEIN lacks at the moment are left out, so one list
// serves every schema version. At version 1000, for example, DATEMP is skipped until step 1004
// adds it.
QString claimViewSelect(Database& db)
{
    const QString claim = QStringLiteral("OPX_SCHEIN");
    const QString patient = QStringLiteral("OPX_PAT");
    const QStringList existing = db.columns(claim);
    QStringList columns;
    for (const char* c : kClaimViewColumns) {
        const QString column = QString::fromLatin1(c);
        // Compared without regard to case, so the result does not depend on the case in which
        // db.columns reports the names.
        if (existing.contains(column, Qt::CaseInsensitive))
            columns << selected(claim, column);
    }
    // The patient's date of birth comes last but one, then the formed PNAME. The LEFT JOIN leaves
    // it and PNAME null for a claim without a patient.
    const QString birth =
        db.columnExists(patient, QStringLiteral("PGEBDC10")) ? QStringLiteral("PGEBDC10") : QStringLiteral("PGEBDAT");
    columns << selected(patient, birth);
    columns << pnameExpression(patient) + QStringLiteral(" AS PNAME");
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM OPX_SCHEIN LEFT JOIN OPX_PAT ON OPX_SCHEIN.PID = OPX_PAT.PID");
}

QString patientViewSelect(Database& db, bool withSvnr)
{
    const QString patient = QStringLiteral("OPX_PAT");
    // Checked once: both dates of birth switch to the DC10 columns together.
    const bool dc10 = db.columnExists(patient, QStringLiteral("PGEBDC10"));
    QStringList columns;
    for (const char* c : kPatientViewColumns) {
        QString column = QString::fromLatin1(c);
        // PNAME is not a table column; it is formed by the same expression the claim view uses.
        if (column == QLatin1String("PNAME")) {
            columns << pnameExpression(patient) + QStringLiteral(" AS PNAME");
            continue;
        }
        // Dropped entirely, so the view then has no PSVNR column at all.
        if (column == QLatin1String("PSVNR") && !withSvnr)
            continue;
        // Before the DC10 columns exist, the date columns stand in for them.
        if (!dc10 && column == QLatin1String("PGEBDC10"))
            column = QStringLiteral("PGEBDAT");
        else if (!dc10 && column == QLatin1String("VGEBDC10"))
            column = QStringLiteral("VGEBDAT");
        columns << selected(patient, column);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM OPX_PAT");
}

void createDeliveredSchema(Database& db)
{
    // Commit is the last step, so a throw from any earlier step skips it. The header promises that
    // the database is then left untouched.
    Transaction tx(db);
    // Tables first, because the indexes and views refer to them and the view SELECTs read the
    // column lists of the tables just created.
    for (const TableDef& table : deliveredTables())
        db.execute(createTableStatement(db, table));
    createIndexes(db);
    // At this point OPX_PAT has only PGEBDAT and VGEBDAT, so both views use the date columns until
    // step 1019 rebuilds them on PGEBDC10.
    db.execute(QStringLiteral("CREATE VIEW %1 AS ").arg(QString::fromLatin1(kClaimView)) + claimViewSelect(db));
    db.execute(QStringLiteral("CREATE VIEW %1 AS ").arg(QString::fromLatin1(kPatientView)) +
               patientViewSelect(db, true));
    // Rows are inserted after the structure is complete and inside the same transaction, so a
    // missing country list undoes the tables as well.
    insertCatalogues(db);
    insertParameters(db);
    insertSequences(db);
    tx.commit();
}

}  // namespace opx
