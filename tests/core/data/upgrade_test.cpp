/*
 * Checks fncDBM, which runs the numbered upgrade steps between a found and a wanted schema
 * version, together with its helpers for parameters and views. Upgrading builds a delivered
 * database and can bring it to a start version. A test then runs a range of steps while the status
 * text of each step is collected. Its parameter helpers read the global row and write every row of
 * a number. The tests cover which steps run and what they report, how single steps convert
 * existing rows and settings, that a failing step is rolled back, reported and resumed later, and
 * how missing views are reported.
 */
#include "core/data/upgrade.h"

#include "core/data/database.h"
#include "core/data/schema.h"
#include "dbcontext.h"
#include "dbtest.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace opx;
using opx::test::TestContext;
using opx::test::TestDatabase;

namespace {

// Written into parameter 261 to see whether a later step overwrites a value the user set.
const QString kUrlMark = QStringLiteral("eigene Adresse");

// A delivered database on one backend and the upgrade run on it.
struct Upgrading {
    // tdb is declared before db, so it exists when db is opened from it. Preparation failures
    // throw, because gtest assertions cannot stop a constructor. The preparation's statuses are
    // cleared so that a test sees only those of its own run.
    explicit Upgrading(Backend backend, int version = kSchemaVersionDelivered) : tdb(backend), db(tdb.open())
    {
        createDeliveredSchema(*db);
        if (version > kSchemaVersionDelivered && !run(kSchemaVersionDelivered, version))
            throw std::runtime_error("preparing the database failed");
        statuses.clear();
    }
    // Runs the steps above found up to wanted, appending each status text the upgrade reports.
    bool run(int found, int wanted)
    {
        return fncDBM(t.ctx, *db, found, wanted, [this](const QString& s) { statuses << s; });
    }
    // Reads one column of a parameter's global row (PLATZNUMMER 0); the column name is spliced
    // into the SQL, while the number is bound.
    QString parameter(int number, const char* column = "WERT")
    {
        return db
            ->scalar(QStringLiteral("SELECT %1 FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = ?").arg(column),
                     {number})
            .toString();
    }
    // Updates every workstation's row of the number; a number without rows stays absent.
    void setParameter(int number, const QString& value)
    {
        db->execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {value, number});
    }
    QString version() { return parameter(101); }

    TestContext t;
    TestDatabase tdb;
    std::unique_ptr<Database> db;
    QStringList statuses;
};

class UpgradeTest : public opx::test::BackendTest {};

TEST_P(UpgradeTest, RunsTheStepsAboveTheFoundVersionWithTheirTexts)
{
    // Status texts of the last five steps, shared by several cases.
    const QStringList late = {"Update 1035 (XML-Schnittstelle) ...", "Update 1036 (add OPX_PAT VGESCH) ...",
                              "Update 1037 (obsolete Kassen/Positionen entfernen) ...",
                              "Update 1038: +RAXE,LAXE im Scheinpositionen",
                              "Update 1039 (Änderungsverlauf, Zeilenversionen) ..."};
    QStringList all;
    // Steps 1003 to 1020 all report the plain form, e.g. "Update 1012 ...".
    for (int step = 1003; step <= 1020; ++step)
        all << QStringLiteral("Update %1 ...").arg(step);
    all << "Update 1021 (GKKWien/NewMode) ..."
        << "Update 1022 (OPX_VW_PAT, PSVNR) ..."
        << "Update 1023 (OPX_STKASS, KZUPDATE) ..."
        << "Update 1024 (Parameter 273: ELDA Diskette) ..."
        << "Update 1025 (Parameter 274: VPNR-Voerordner) ..."
        << "Update 1026 () ..."
        << "Update 1027 () ..."
        << "Update 1028 () ..."
        << "Update 1029 (BIC/IBAN, VPNUW, Deckblatt neu)..."
        << "Update 1030 (Parameter 261: Download URL) ..."
        << "Update 1031 (RADD/LADD) ..."
        << "Update 1032 - DHH 2.2 Brillenwerte..."
        << "Update 1034 (KREG) ..." << late;
    struct Case {
        int found;
        QStringList texts;  // steps 1001, 1002 and 1033 show none
    };
    // From 1031 the texts begin with 1032 and skip 1033; from 1039 nothing runs and nothing is
    // reported.
    const Case cases[] = {
        {1000, all},  {1031, QStringList{"Update 1032 - DHH 2.2 Brillenwerte...", "Update 1034 (KREG) ..."} + late},
        {1034, late}, {1038, {"Update 1039 (Änderungsverlauf, Zeilenversionen) ..."}},
        {1039, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        Upgrading u(GetParam(), c.found);
        // A value the user set must survive steps that already ran.
        u.setParameter(261, kUrlMark);
        ASSERT_TRUE(u.run(c.found, 1039));
        EXPECT_EQ(u.statuses, c.texts);
        EXPECT_EQ(u.version(), "1039");
        // From 1030 on the marked value stays. Below 1030, step 1030 still runs and the parameter
        // reads empty afterwards.
        EXPECT_EQ(u.parameter(261), c.found >= 1030 ? kUrlMark : QString());
        EXPECT_TRUE(u.t.prompter.shown.isEmpty());
    }
}

// Step 1005 gives the funds a database holds the tariff version 1000; a
// database without funds (one made just now) has no tariff version. A version
// stored already stays (ExistingParametersAreLeftAsTheyAre).
TEST_P(UpgradeTest, Step1005GivesATariffVersionOnlyToFundsHeld)
{
    for (const bool funds : {false, true}) {
        SCOPED_TRACE(funds);
        Upgrading u(GetParam(), 1004);
        if (funds)
            u.db->execute("INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ) VALUES (?, ?, ?)", {7, "K7", "Kasse 7"});
        ASSERT_TRUE(u.run(1004, 1039));
        EXPECT_EQ(u.parameter(263), funds ? "1000" : "");
    }
}

TEST_P(UpgradeTest, ExistingParametersAreLeftAsTheyAre)
{
    struct Existing {
        int platz;
        int parnr;
    };
    // Rows at the global workstation and at local ones, all typed L, for numbers the upgrade would
    // add.
    const Existing existing[] = {{0, 263}, {0, 274}, {2, 505}, {3, 504}};
    Upgrading u(GetParam());
    for (const Existing& e : existing)
        u.db->execute("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) VALUES (?, ?, ?, ?, ?, ?)",
                      {e.platz, e.parnr, "L", "eigene Bez", "eigener Wert", "eigene Hilfe"});
    ASSERT_TRUE(u.run(kSchemaVersionDelivered, 1039));
    for (const Existing& e : existing) {
        SCOPED_TRACE(e.parnr);
        // Exactly one row per number must remain, with every column as inserted.
        QSqlQuery q = u.db->exec("SELECT PLATZNUMMER, TYP, BEZ, WERT, HILFE FROM OPX_STPAR WHERE PARNR = ?", {e.parnr});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), e.platz);
        EXPECT_EQ(q.value(1).toString(), "L");
        EXPECT_EQ(q.value(2).toString(), "eigene Bez");
        EXPECT_EQ(q.value(3).toString(), "eigener Wert");
        EXPECT_EQ(q.value(4).toString(), "eigene Hilfe");
        EXPECT_FALSE(q.next());
    }

    // Adding refuses a number that already has a row, even at another workstation and with another
    // type.
    EXPECT_FALSE(fncDBMParAdd(*u.db, 505, "neu", "neu", "G", "neu"));
    EXPECT_TRUE(fncDBMParAdd(*u.db, 900, "Test", QString(), "G", "Hilfe"));
    // The null value passed above is stored as a non-null WERT.
    EXPECT_FALSE(u.db->scalar("SELECT WERT FROM OPX_STPAR WHERE PARNR = 900").isNull());
    // Deletes the number's rows at every workstation.
    fncDBMParDel(*u.db, 505);
    EXPECT_EQ(u.db->scalar("SELECT count(*) FROM OPX_STPAR WHERE PARNR = 505").toInt(), 0);
}

TEST_P(UpgradeTest, Step1029CopiesTheReferrerNumberIntoEveryClaim)
{
    struct Case {
        QString parameter;
        int vpnuw;
    };
    // 274 holds the number as text; a non-numeric or empty value becomes 0, e.g. "abc" gives 0.
    const Case cases[] = {{"123456", 123456}, {"abc", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter.toStdString());
        Upgrading u(GetParam(), 1028);
        u.setParameter(274, c.parameter);
        // Two claims whose patient id has no OPX_PAT row; the view still lists them.
        for (int id : {1, 2})
            u.db->execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {id, 99, 0});
        ASSERT_TRUE(u.run(1028, 1029));
        // Both claims, read through the view, carry the converted number.
        EXPECT_EQ(u.db->scalar("SELECT count(*) FROM OPX_VW_SCHEIN WHERE VPNUW = ?", {c.vpnuw}).toInt(), 2);
        // New claims take the column's default.
        u.db->execute("INSERT INTO OPX_SCHEIN (SCHEINID) VALUES (3)");
        EXPECT_EQ(u.db->scalar("SELECT VPNUW FROM OPX_SCHEIN WHERE SCHEINID = 3").toInt(), 0);
    }
}

TEST_P(UpgradeTest, RowsOfADeliveredDatabaseAreConverted)
{
    Upgrading u(GetParam());
    Database& db = *u.db;
    // A patient as the delivered schema stores it, followed by the values expected after the
    // upgrade.
    struct Patient {
        int pid;
        const char* gesch;
        QDate pgeb, vgeb;
        int rezgebfrei;
        // after the upgrade
        const char* geschAfter;
        QVariant pgebdc10, vgebdc10;
    };
    const Patient patients[] = {
        {1, "M", QDate(1980, 5, 17), QDate(), 1, "1", "17.05.1980", QVariant()},
        {2, "W", QDate(), QDate(1950, 1, 2), 0, "2", QVariant(), "02.01.1950"},
        {3, " ", QDate(2001, 12, 31), QDate(1970, 2, 28), 1, " ", "31.12.2001", "28.02.1970"},
    };
    // KZNOSB is written as the inverse of REZGEBFREI; afterwards it equals REZGEBFREI, so the
    // upgrade overwrites the old value.
    for (const Patient& p : patients)
        db.execute(
            "INSERT INTO OPX_PAT (PID, PNNAME, PGESCH, PGEBDAT, VGEBDAT, REZGEBFREI, KZNOSB) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {p.pid, "Huber", p.gesch, p.pgeb.isValid() ? QVariant(p.pgeb) : QVariant(),
             p.vgeb.isValid() ? QVariant(p.vgeb) : QVariant(), p.rezgebfrei, 1 - p.rezgebfrei});

    struct Claim {
        int id;
        int kassid;
        QDate vdat, datbew;
        // after the upgrade
        QDate datemp, databr;
    };
    // Traced: DATEMP takes DATBEW. DATABR takes DATBEW for claims of fund 11000 and VDAT for the
    // claim of fund 12000, so claim 2 gets 1 April. A null DATBEW leaves both null.
    const Claim claims[] = {
        {1, 11000, QDate(2024, 3, 1), QDate(2024, 3, 10), QDate(2024, 3, 10), QDate(2024, 3, 10)},
        {2, 12000, QDate(2024, 4, 1), QDate(2024, 4, 5), QDate(2024, 4, 5), QDate(2024, 4, 1)},
        {3, 11000, QDate(2024, 5, 1), QDate(), QDate(), QDate()},
    };
    for (const Claim& c : claims)
        db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, VDAT, DATBEW, KASSABRID) VALUES (?, ?, ?, ?, ?, ?)",
                   {c.id, 1, c.kassid, c.vdat, c.datbew.isValid() ? QVariant(c.datbew) : QVariant(), 0});
    // One position, one billing row and one fund row, so each conversion has a row to act on; ABZR
    // 13 is checked afterwards.
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID) VALUES (1, 1)");
    db.execute("INSERT INTO OPX_KASSABR (KASSABRID, KASSID, DATEINAME) VALUES (?, ?, ?)", {1000, 11000, "alt"});
    db.execute("INSERT INTO OPX_STKASS (KASSID, BEZ, SVVPNR) VALUES (?, ?, ?)", {11000, "Kasse", 123});
    db.execute("INSERT INTO SV_ABZR (ABZR, BEZ) VALUES (?, ?)", {13, "1. Quartal"});

    ASSERT_TRUE(u.run(kSchemaVersionDelivered, 1039));

    for (const Patient& p : patients) {
        SCOPED_TRACE(p.pid);
        QSqlQuery q = db.exec("SELECT PGESCH, PGEBDC10, VGEBDC10, KZNOSB FROM OPX_PAT WHERE PID = ?", {p.pid});
        ASSERT_TRUE(q.next());
        // PGESCH M becomes 1 and W becomes 2; a blank stays blank.
        EXPECT_EQ(q.value(0).toString(), p.geschAfter);
        // Null dates stay null; valid ones become text in the form dd.MM.yyyy.
        EXPECT_EQ(q.isNull(1), p.pgebdc10.isNull());
        EXPECT_EQ(q.value(1).toString(), p.pgebdc10.toString());
        EXPECT_EQ(q.isNull(2), p.vgebdc10.isNull());
        EXPECT_EQ(q.value(2).toString(), p.vgebdc10.toString());
        EXPECT_EQ(q.value(3).toInt(), p.rezgebfrei);
    }
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.id);
        QSqlQuery q = db.exec(
            "SELECT DATEMP, DATABR, BHKZ, GRP, ABRVERS, KZVORZ, PGEBDC10 FROM OPX_VW_SCHEIN "
            "WHERE SCHEINID = ?",
            {c.id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toDate(), c.datemp);
        EXPECT_EQ(q.value(1).toDate(), c.databr);
        EXPECT_EQ(q.value(2).toInt(), 0);
        EXPECT_EQ(q.value(3).toInt(), 0);
        // New claim columns take their defaults: 0, and 10 for ABRVERS.
        EXPECT_EQ(q.value(4).toInt(), 10);
        EXPECT_EQ(q.value(5).toInt(), 0);
        EXPECT_EQ(q.value(6).toString(), "17.05.1980");
    }

    QSqlQuery pos = db.exec("SELECT GRP, MAXKABRUTTO, RADD, LADD, KREG, RAXE, LAXE FROM OPX_SCHEINPOS");
    ASSERT_TRUE(pos.next());
    EXPECT_EQ(pos.value(0).toInt(), 0);
    EXPECT_EQ(pos.value(1).toDouble(), 0.0);
    EXPECT_EQ(pos.value(2).toString(), "");
    EXPECT_EQ(pos.value(3).toString(), "");
    // KREG defaults to a single blank and RADD and LADD to empty text; RAXE and LAXE only have to
    // be non-null.
    EXPECT_EQ(pos.value(4).toString(), " ");
    EXPECT_FALSE(pos.isNull(5));
    EXPECT_FALSE(pos.isNull(6));

    QSqlQuery abr = db.exec("SELECT DATEINAME, DATEIDHH FROM OPX_KASSABR");
    ASSERT_TRUE(abr.next());
    // The old file name "alt" is replaced, and both new names carry the row's KASSABRID 1000.
    EXPECT_EQ(abr.value(0).toString(), "dhh_1000.vs");
    EXPECT_EQ(abr.value(1).toString(), "dhh_1000.txt");

    QSqlQuery fund = db.exec(
        "SELECT SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3, STORNO, SVVPNR, KZBRIWERTE, "
        "KZBEWILLNR, ABRBEZUG, KZUPDATE FROM OPX_STKASS");
    ASSERT_TRUE(fund.next());
    EXPECT_DOUBLE_EQ(fund.value(0).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(fund.value(1).toDouble(), 24.2);
    EXPECT_DOUBLE_EQ(fund.value(2).toDouble(), 72.6);
    QList<int> flags;  // STORNO, SVVPNR, KZBRIWERTE, KZBEWILLNR, ABRBEZUG, KZUPDATE
    for (int i = 3; i <= 8; ++i)
        flags << fund.value(i).toInt();
    // The SVVPNR of 123 inserted above is reset to 0.
    EXPECT_EQ(flags, (QList<int>{0, 0, 1, 0, 1, 1}));

    // The row with ABZR 13 is removed, leaving 1 to 12.
    EXPECT_EQ(db.scalar("SELECT max(ABZR) FROM SV_ABZR").toInt(), 12);
}

TEST_P(UpgradeTest, Step1011CopiesSettingsIntoThePracticeGroup)
{
    // Settings before the step as key/value pairs ("" stands for an empty
    // value, a missing key is absent); the practice group afterwards, where a
    // null string means the key must not exist.
    using Values = std::vector<std::pair<QString, QString>>;
    // One scenario: the practice number in parameter 100, the settings before the step, the group
    // they should land in, and that group's keys afterwards.
    struct Case {
        const char* name;
        QString practice;
        Values before;
        QString group;
        Values after;
    };
    // The old keys sit under Local/ and OPX/; the step copies them, without prefix, into the
    // practice group.
    const Values oldPlaces = {{"Local/SVABRJAHR", "24"}, {"Local/SVABRZR", "3"}, {"OPX/PrinterDevice", "HP Laser"}};
    const Case cases[] = {
        {"copied into the group of the practice number",
         "123456",
         oldPlaces,
         "123456",
         {{"SVABRJAHR", "24"}, {"SVABRZR", "3"}, {"PrinterDevice", "HP Laser"}}},
        {"without a practice number into Praxis",
         "",
         oldPlaces,
         "Praxis",
         {{"SVABRJAHR", "24"}, {"SVABRZR", "3"}, {"PrinterDevice", "HP Laser"}}},
        {"nothing to copy writes nothing",
         "",
         {{"Local/SVABRZR", ""}},
         "Praxis",
         {{"SVABRJAHR", QString()}, {"SVABRZR", QString()}, {"PrinterDevice", QString()}}},
        {"what the group holds is kept, even an empty value",
         "",
         {{"Local/SVABRJAHR", "24"},
          {"Local/SVABRZR", "3"},
          {"OPX/PrinterDevice", "HP Laser"},
          {"Praxis/SVABRJAHR", "2025"},
          {"Praxis/PrinterDevice", ""}},
         "Praxis",
         {{"SVABRJAHR", "2025"}, {"SVABRZR", "3"}, {"PrinterDevice", ""}}},
        {"an empty old value does not blank the group",
         "",
         {{"Local/SVABRJAHR", ""},
          {"OPX/PrinterDevice", ""},
          {"Praxis/SVABRJAHR", "2025"},
          {"Praxis/PrinterDevice", "Kyocera"}},
         "Praxis",
         {{"SVABRJAHR", "2025"}, {"SVABRZR", QString()}, {"PrinterDevice", "Kyocera"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new database at 1010 and runs only step 1011.
        Upgrading u(GetParam(), 1010);
        QSettings& s = u.t.ctx.settings();
        for (const auto& [key, value] : c.before)
            s.setValue(key, value);
        // An empty practice number makes the step use the group Praxis.
        u.setParameter(100, c.practice);
        ASSERT_TRUE(u.run(1010, 1011));
        for (const auto& [key, value] : c.after) {
            SCOPED_TRACE(key.toStdString());
            const QString full = c.group + "/" + key;
            // contains tells a missing key from an empty one, since value() reads both as an empty
            // text.
            EXPECT_EQ(s.contains(full), !value.isNull());
            EXPECT_EQ(s.value(full).toString(), value.isNull() ? QString("") : value);
        }
    }
}

TEST_P(UpgradeTest, AFailingStepLeavesNothingBehindAndTheNextRunGoesOn)
{
    struct Case {
        int from;
        QStringList obstacle, removal;
        int lastComplete;
        QString failingText;
        QString table, column;  // added by the failing step before it fails
        int parameter;          // likewise
    };
    // First case: the version stays 1011 when step 1012 fails on the existing SV_ESTAAT. Second
    // case: a table standing where the claim view was makes step 1029 fail, and the version stays
    // 1028.
    const Case cases[] = {
        {1000,
         {"CREATE TABLE SV_ESTAAT (X integer)"},
         {"DROP TABLE SV_ESTAAT"},
         1011,
         "Update 1012 ...",
         "OPX_PAT",
         "ESTAAT",
         0},
        {1028,
         {"DROP VIEW OPX_VW_SCHEIN", "CREATE TABLE OPX_VW_SCHEIN (X integer)"},
         {"DROP TABLE OPX_VW_SCHEIN"},
         1028,
         "Update 1029 (BIC/IBAN, VPNUW, Deckblatt neu)...",
         "OPX_SCHEIN",
         "VPNUW",
         276},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingText.toStdString());
        Upgrading u(GetParam(), c.from);
        for (const QString& sql : c.obstacle)
            u.db->execute(sql);

        // The failure is reported in exactly one box and in the error log, both naming the module
        // ModOPX/fncDBM.
        EXPECT_FALSE(u.run(c.from, 1038));
        ASSERT_EQ(u.t.prompter.shown.size(), 1);
        EXPECT_TRUE(u.t.prompter.shown[0].text.contains("Modul: ModOPX/fncDBM,"))
            << u.t.prompter.shown[0].text.toStdString();
        QFile log(u.t.ctx.errorLogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("/Modul=ModOPX/fncDBM/"));
        ASSERT_FALSE(u.statuses.isEmpty());
        EXPECT_EQ(u.statuses.last(), c.failingText);
        // The version names the last step that finished, and the failing step's column and
        // parameter are rolled back.
        EXPECT_EQ(u.version(), QString::number(c.lastComplete));
        EXPECT_FALSE(u.db->columnExists(c.table, c.column));
        if (c.parameter) {
            EXPECT_EQ(u.db->scalar("SELECT count(*) FROM OPX_STPAR WHERE PARNR = ?", {c.parameter}).toInt(), 0);
        }

        for (const QString& sql : c.removal)
            u.db->execute(sql);
        u.t.prompter.shown.clear();
        // With the obstacle removed, a run from the last complete version finishes without a box
        // and adds again what the failed step had undone; the claim view has VPNUW again.
        EXPECT_TRUE(u.run(c.lastComplete, 1038));
        EXPECT_TRUE(u.t.prompter.shown.isEmpty());
        EXPECT_EQ(u.version(), "1038");
        EXPECT_TRUE(u.db->columnExists(c.table, c.column));
        EXPECT_TRUE(u.db->columnExists("OPX_VW_SCHEIN", "VPNUW"));
    }
}

TEST_P(UpgradeTest, TheDatabaseFixtureStopsAtAFailedUpgrade)
{
    opx::test::DbContext d(GetParam());
    // Step 1012 creates a table the current schema has already.
    try {
        // upgradeOrThrow must throw a runtime_error carrying the box text; reaching ADD_FAILURE
        // means the test would have gone on.
        opx::test::upgradeOrThrow(d.t, 1011);
        ADD_FAILURE() << "a failed upgrade let the test go on";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("Modul: ModOPX/fncDBM,")) << e.what();
    }
}

TEST_P(UpgradeTest, MissingViewsAreReportedAndTheUpgradeGoesOn)
{
    Upgrading u(GetParam());
    const QString box = QStringLiteral("JET: VIEW für Update nicht gefunden! Name=");
    // Updating a view that does not exist shows one box without an icon and does not create the
    // view.
    fncDBMViewUpdate(u.t.ctx, *u.db, "OPX_VW_GIBTSNICHT", "SELECT PID FROM OPX_PAT");
    ASSERT_EQ(u.t.prompter.shown.size(), 1);
    EXPECT_EQ(u.t.prompter.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(u.t.prompter.shown[0].title, "OPX");
    EXPECT_EQ(u.t.prompter.shown[0].text, box + "OPX_VW_GIBTSNICHT");
    EXPECT_FALSE(fncDBMViewExist(*u.db, "OPX_VW_GIBTSNICHT"));

    // Without the claim view every step that replaces it shows the box; step
    // 1029 creates it anew.
    u.t.prompter.shown.clear();
    u.db->execute("DROP VIEW OPX_VW_SCHEIN");
    ASSERT_TRUE(u.run(kSchemaVersionDelivered, 1039));
    // Exactly nine boxes, each naming the claim view.
    const QStringList nine(9, box + "OPX_VW_SCHEIN");
    EXPECT_EQ(u.t.prompter.texts(), nine);
    EXPECT_TRUE(fncDBMViewExist(*u.db, "OPX_VW_SCHEIN"));
    EXPECT_TRUE(fncDBMColumnExist(*u.db, "OPX_VW_SCHEIN", "PGEBDC10"));

    // On an existing view the definition is replaced, so the patient view is left with the single
    // column PID.
    fncDBMViewUpdate(u.t.ctx, *u.db, "OPX_VW_PAT", "SELECT PID FROM OPX_PAT");
    EXPECT_EQ(u.db->columns("OPX_VW_PAT"), QStringList{"PID"});
}

// Repeats the suite on every backend from testBackends.
INSTANTIATE_TEST_SUITE_P(Backends, UpgradeTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
