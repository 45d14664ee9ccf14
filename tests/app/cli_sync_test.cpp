#include "clirun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using opx::test::CliRun;
using opx::test::runCli;

TEST(CliSync, WrongUsage)
{
    QTemporaryDir tmp;
    const QStringList calls[] = {
        {"sync", "--format", "CSV"}, {"sync", "--merge", "x"}, {"sync", "--merge", "-3"},
        {"sync", "--fund", "1.5"},   {"sync", "--file"},       {"sync", "--bogus", "1"},
    };
    for (const QStringList& call : calls) {
        SCOPED_TRACE(call.join(' ').toStdString());
        const CliRun r = runCli(QStringList{"--home", tmp.filePath("OPX")} + call);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(
            r.err.contains("Aufruf: opx-cli sync [--file DATEI] [--format TXT|XML] [--merge PID] "
                           "[--fund KASSID]"))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

}  // namespace
