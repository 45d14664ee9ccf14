/*
 * Checks the parameter map and the functions that write OPX_STPAR. load keeps only the global rows
 * (PLATZNUMMER 0), fncParSet writes a value to every workstation's row and to the map, and
 * fncParAddLocal adds a type-L row for one workstation. Each test gets a fresh database through
 * DbContext, adds rows with addRow or direct SQL, and compares what the map reads with what the
 * table holds. The test context's prompter records message boxes, so a test can check which
 * refusals show one and which stay quiet.
 */
#include "core/data/params.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

using namespace opx;
using opx::test::DbContext;

namespace {

class ParamsTest : public opx::test::BackendTest {};

// Inserts one OPX_STPAR row whose BEZ and HILFE follow from the number, e.g. 900 gives "Test 900"
// and "Hilfe 900"; TYP defaults to G.
void addRow(Database& db, int platz, int parnr, const QVariant& wert, const QString& typ = "G")
{
    db.execute("INSERT INTO OPX_STPAR (PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE) VALUES (?, ?, ?, ?, ?, ?)",
               {platz, parnr, typ, QString("Test %1").arg(parnr), wert, QString("Hilfe %1").arg(parnr)});
}

TEST_P(ParamsTest, LoadReadsGlobalRowsOnly)
{
    DbContext d(GetParam());
    addRow(d.db(), 0, 900, QVariant(QMetaType::fromType<QString>()));  // WERT null
    addRow(d.db(), 3, 901, "nur lokal", "L");
    d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 254", {"2"});
    d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 505", {"  XML "});
    ParameterMap& p = d.ctx().params();
    p.load(d.db());
    EXPECT_EQ(p.get(101), "1039");
    EXPECT_EQ(p.get(202), "HH");
    EXPECT_TRUE(p.get(900).isEmpty());
    EXPECT_TRUE(p.get(901).isEmpty());
    EXPECT_TRUE(p.get(4711).isEmpty());
    EXPECT_EQ(p.getInt(4711), 0);
    // 254 holds "2", so the mode reads 2; 505 holds "  XML " and the type comes back trimmed.
    EXPECT_EQ(p.syncMode(), 2);
    EXPECT_EQ(p.syncType(), "XML");

    // After a reload, an empty type falls back to TXT and a non-numeric mode reads 0.
    d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 505", {""});
    d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 254", {"x"});
    p.load(d.db());
    EXPECT_EQ(p.syncType(), "TXT");
    EXPECT_EQ(p.syncMode(), 0);
}

TEST_P(ParamsTest, SetChangesEveryWorkstationAndStoresTheValueExactly)
{
    DbContext d(GetParam());
    addRow(d.db(), 0, 902, "alt", "L");
    addRow(d.db(), 1, 902, "alt1", "L");
    addRow(d.db(), 2, 902, "alt2", "L");
    const QString value = QStringLiteral("O'Reilly & Söhne 100% _Straße_ \\ \"€\"");
    // Three rows share number 902, at workstations 0 to 2. The value mixes quotes, percent,
    // underscores, a backslash and non-ASCII characters, so any escaping would show up as a
    // mismatch.
    ASSERT_TRUE(fncParSet(d.ctx(), 902, value));
    EXPECT_EQ(d.db().scalar("SELECT count(*) FROM OPX_STPAR WHERE PARNR = 902 AND WERT = ?", {value}).toInt(), 3);
    // The map holds the new value before any reload.
    EXPECT_EQ(d.ctx().params().get(902), value);
    d.ctx().params().load(d.db());
    EXPECT_EQ(d.ctx().params().get(902), value);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(ParamsTest, AddLocal)
{
    DbContext d(GetParam());
    auto& shown = d.t.prompter.shown;
    // 505 is of type "L", 263 of type "G".
    EXPECT_FALSE(fncParAddLocal(d.ctx(), 2, 263, "x", false));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "OPX Einstellungen");
    EXPECT_EQ(shown[0].text, "Es können nur Parameter mit Typ 'L' lokal angelegt werden!");
    EXPECT_EQ(d.db().scalar("SELECT count(*) FROM OPX_STPAR WHERE PARNR = 263").toInt(), 1);

    // An empty value still stores TXT in the new local row.
    EXPECT_TRUE(fncParAddLocal(d.ctx(), 2, 505, "", false));
    EXPECT_EQ(d.db().scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 2 AND PARNR = 505").toString(), "TXT");
    EXPECT_EQ(d.db().scalar("SELECT TYP FROM OPX_STPAR WHERE PLATZNUMMER = 2 AND PARNR = 505").toString(), "L");
    EXPECT_FALSE(fncParAddLocal(d.ctx(), 2, 505, "XML", false));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, "Dieser Parameter ist bereits angelegt!");
    // The last argument suppresses the message; the duplicate is still refused.
    EXPECT_FALSE(fncParAddLocal(d.ctx(), 2, 505, "XML", true));
    EXPECT_EQ(shown.size(), 2);

    EXPECT_TRUE(fncParAddLocal(d.ctx(), 3, 505, "XML", false));
    EXPECT_EQ(d.db().scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 3 AND PARNR = 505").toString(), "XML");
    // Workstation 0 and an unknown number are both refused without a message box.
    EXPECT_FALSE(fncParAddLocal(d.ctx(), 0, 505, "XML", false));
    EXPECT_FALSE(fncParAddLocal(d.ctx(), 3, 4711, "XML", false));
    EXPECT_EQ(shown.size(), 2);
    // Local rows do not reach this workstation's map.
    d.ctx().params().load(d.db());
    EXPECT_EQ(d.ctx().params().get(505), "TXT");
}

// Runs each test once per backend listed by testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, ParamsTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
