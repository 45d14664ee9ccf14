#include "core/data/keys.h"
#include "core/data/lookup.h"

#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include <algorithm>
#include <vector>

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

// The keys two processes draw from the sequence at once, perProcess each.
std::vector<int> drawnByTwoProcesses(DbContext& d, const QString& code, int perProcess)
{
    QProcess a, b;
    const QStringList args = {d.ctx().home(), d.tdb.url(), code, QString::number(perProcess)};
    a.start(OPX_SEQ_DRAWER, args);
    b.start(OPX_SEQ_DRAWER, args);
    std::vector<int> keys;
    for (QProcess* p : {&a, &b}) {
        EXPECT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                keys.push_back(line.toInt());
    }
    return keys;
}

TEST_P(KeysTest, TwoProcessesNeverDrawTheSameKey)
{
    DbContext d(GetParam());
    constexpr int perProcess = 5000;
    const std::vector<int> drawn = drawnByTwoProcesses(d, "SCHEINID", perProcess);
    const QSet<int> keys(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn.size(), 2 * perProcess);
    EXPECT_EQ(keys.size(), 2 * perProcess);
    EXPECT_FALSE(keys.contains(0));
    EXPECT_EQ(d.db().scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = 'SCHEINID'").toInt(), 999 + 2 * perProcess);
}

// A sequence behind its table: rows written without it (another program, a
// restored or merged database).
TEST_P(KeysTest, TwoProcessesDrawingFromALaggingSequenceGetFreeDistinctKeys)
{
    DbContext d(GetParam());
    d.db().execute(
        "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) "
        "WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n WHERE x < 1499) "
        "SELECT x, 1, 0 FROM n");
    fncSeqSet(d.db(), "SCHEINID", 999);
    constexpr int perProcess = 300;
    const std::vector<int> drawn = drawnByTwoProcesses(d, "SCHEINID", perProcess);
    const QSet<int> keys(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn.size(), 2 * perProcess);
    EXPECT_EQ(keys.size(), 2 * perProcess);
    EXPECT_GT(*std::min_element(drawn.begin(), drawn.end()), 1499) << "a key in use was drawn";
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
