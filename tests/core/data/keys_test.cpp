#include "core/data/keys.h"
#include "core/data/lookup.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

using namespace opx;
using opx::test::DbContext;

namespace {

class KeysTest : public opx::test::BackendTest {};

TEST_P(KeysTest, SequencesStartAt1000AndCountOn)
{
    DbContext d(GetParam());
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "NEUCODE"), 1000);
    EXPECT_EQ(d.db().scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = ?", {"NEUCODE"}).toInt(), 1000);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "NEUCODE"), 1001);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "PID"), 1000);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "KASSID"), 99901);
    // After the administrator's reset the next claim key is 1001.
    d.db().execute("UPDATE OPX_STSEQ SET MAXKEY = 1000 WHERE CODE = ?", {"SCHEINID"});
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "SCHEINID"), 1001);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "O'Code"), 1000);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(KeysTest, TwoProcessesNeverDrawTheSameKey)
{
    DbContext d(GetParam());
    const QString url = d.tdb.url();
    constexpr int perProcess = 5000;
    QProcess a, b;
    const QStringList args = {d.ctx().home(), url, "SCHEINID", QString::number(perProcess)};
    a.start(OPX_SEQ_DRAWER, args);
    b.start(OPX_SEQ_DRAWER, args);
    ASSERT_TRUE(a.waitForFinished(300000));
    ASSERT_TRUE(b.waitForFinished(300000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    QSet<int> keys;
    int lines = 0;
    for (QProcess* p : {&a, &b}) {
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            ++lines;
            keys.insert(line.toInt());
        }
    }
    EXPECT_EQ(lines, 2 * perProcess);
    EXPECT_EQ(keys.size(), 2 * perProcess);
    EXPECT_FALSE(keys.contains(0));
    EXPECT_EQ(d.db().scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = 'SCHEINID'").toInt(), 999 + 2 * perProcess);
}

TEST_P(KeysTest, LookUpTakesBoundValuesAndGivesNullForNoRow)
{
    DbContext d(GetParam());
    const QVariant none = fncDBLookUp(d.ctx(), "OPX_STPAR", "WERT", "PARNR = ? AND PLATZNUMMER = 0", {4711});
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(fncDBLookUp(d.ctx(), "OPX_STPAR", "WERT", "PARNR = ?", {202}).toString(), "HH");
    EXPECT_TRUE(fncDBLookUp(d.ctx(), "SV_LKZ", "BEZ", "LKZ = ?", {"AUT' OR '1'='1"}).isNull());
    EXPECT_EQ(fncDBLookUp(d.ctx(), "SV_LKZ", "BEZ", "LKZ = ?", {"AUT"}).toString(), "Österreich");
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_TRUE(fncDBLookUp(d.ctx(), "OPX_STPAR; DROP TABLE OPX_STPAR", "WERT", "1=1").isNull());
    EXPECT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_TRUE(d.db().tableExists("OPX_STPAR"));
}

TEST_P(KeysTest, DropDownRowsFromAStatement)
{
    DbContext d(GetParam());
    const auto empty =
        fncDDRowsBySQL(d.ctx(), "SELECT KASSID, KBEZ FROM OPX_STKASS ORDER BY FLGNR, BEZ", {}, "0,<Alle>", false);
    EXPECT_EQ(empty, (std::vector<DropDownRow>{{"0", "<Alle>"}}));
    const auto states =
        fncDDRowsBySQL(d.ctx(), "SELECT SVBLNR, BEZ FROM SV_BL WHERE SVBLNR < ? ORDER BY SVBLNR", {3}, "", true);
    EXPECT_EQ(states, (std::vector<DropDownRow>{{"1", "1 - Wien"}, {"2", "2 - Niederösterreich"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, KeysTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

TEST(CodeTables, Rows)
{
    EXPECT_TRUE(fncDDRowsByCTab("").empty());
    EXPECT_EQ(fncDDRowsByCTab(codetables::kKREG),
              (std::vector<DropDownRow>{
                  {" ", "keine Zuordnung möglich"}, {"1", "rechts"}, {"2", "links"}, {"3", "beidseitig"}}));
    EXPECT_EQ(fncDDRowsByCTab(codetables::kGESCH),
              (std::vector<DropDownRow>{{" ", ""}, {"1", "männlich"}, {"2", "weiblich"}}));
    EXPECT_EQ(fncDDRowsByCTab(codetables::kSBTYPSchein, 1),
              (std::vector<DropDownRow>{{"P", "P"}, {"F", "F"}, {"K", "K"}}));
}

}  // namespace
