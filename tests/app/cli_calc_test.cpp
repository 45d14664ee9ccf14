/*
 * Checks that opx-cli's calc prints the computed amounts of a stored claim without writing them
 * back, on each backend. The test runs init in a fresh home and inserts two claims directly into
 * the database. It then compares the output, checks that the stored row is unchanged, and checks
 * the codes for a missing id and for a bad id.
 */
#include "dbtest.h"
#include "fixtures.h"

#include "clirun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

using opx::test::CliRun;
using opx::test::runCli;

class CliCalcTest : public opx::test::BackendTest {};

TEST_P(CliCalcTest, StoredClaimIsCalculatedWithoutWriting)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    opx::test::TestDatabase tdb(GetParam(), home + "/opx.mdb");
    QStringList common = {"--home", home};
    if (!tdb.url().isEmpty())
        common << "--database" << tdb.url();
    const CliRun init = runCli(common + QStringList{"init"});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    {
        // The block limits the connection to the inserts, so it is gone before the CLI runs.
        auto db = tdb.open(false);
        opx::test::insertClaim(*db, 7, 1, 1,
                               {{"SBTYP", "P"}, {"SBPRZ", 10}, {"SBMINBRUTTO", 15.0}, {"KAMAXBRUTTO", 150.0}});
        opx::test::insertClaimPosition(*db, 1, 7, {{"ANZ", 2}, {"TARIFNETTO", 85.0}});
        opx::test::insertClaim(*db, 8, 1, 1, {{"SBTYP", ""}, {"SBMINBRUTTO", 30.0}});
        opx::test::insertClaimPosition(*db, 2, 8, {{"ANZ", 1}, {"TARIFNETTO", 120.0}});
    }

    const CliRun limited = runCli(common + QStringList{"calc", "7"});
    EXPECT_EQ(limited.code, 0) << limited.err.toStdString();
    // Claim 7: 2 × 85 = 170 net, 204 gross. The fund's gross is cut to KAMAXBRUTTO 150, which
    // leaves 204 − 150 = 54 gross and 170 − 125 = 45 net for the patient, and the limit message is
    // printed.
    EXPECT_EQ(limited.out,
              "TARIFNETTO\t170.00\nTARIFBRUTTO\t204.00\nKANETTO\t125.00\nKABRUTTO\t150.00\nSBNETTO\t45.00\n"
              "SBBRUTTO\t54.00\nBHG\t54.00\nKAMAXBRUTTO\t150.00\nMELDUNG\tDer Kassenanteil wurde limitiert!\n");
    // Claim 8 has no deductible type but has a minimum of 30, so the minimum-deductible message
    // closes its output.
    EXPECT_TRUE(
        runCli(common + QStringList{"calc", "8"}).out.endsWith("MELDUNG\tMindestselbstbehalt berücksichtigt!\n"));
    // TARIFNETTO is still NULL, so calc wrote nothing back.
    EXPECT_TRUE(tdb.open(false)->scalar("SELECT TARIFNETTO FROM OPX_SCHEIN WHERE SCHEINID = ?", {7}).isNull());

    const CliRun missing = runCli(common + QStringList{"calc", "9"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("Hinweis: Der Schein 9 ist nicht vorhanden.")) << missing.err.toStdString();
    // A non-numeric id and a missing id are usage errors (code 2), unlike an unknown number (code
    // 1).
    EXPECT_EQ(runCli(common + QStringList{"calc", "sieben"}).code, 2);
    EXPECT_EQ(runCli(common + QStringList{"calc"}).code, 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, CliCalcTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
