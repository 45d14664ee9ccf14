#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct CliRun {
    int code;
    QString out, err;
};

CliRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(OPX_CLI), args);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(Cli, HelpUsageAndExitCodes)
{
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Aufruf: opx-cli [--home ORDNER]"));
    EXPECT_TRUE(help.out.contains("--yes, --no"));

    EXPECT_EQ(runCli({"--version"}).out.trimmed(), "OPX 1.44");
    EXPECT_EQ(runCli({}).code, 2);
    const CliRun unknown = runCli({"gibtsnicht"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.contains("Unbekannter Befehl: gibtsnicht"));
    EXPECT_EQ(runCli({"--today", "31.02.2024", "paths"}).code, 2);
}

TEST(Cli, ProgramFolderThatCannotBeCreated)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("datei"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CliRun r = runCli({"--home", tmp.filePath("datei/OPX"), "paths"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(
        r.err.startsWith("Fehler: Der Programmordner '" + tmp.filePath("datei/OPX") + "' kann nicht angelegt werden."))
        << r.err.toStdString();
}

TEST(Cli, PathsOfTheProgramFolder)
{
    QTemporaryDir tmp;
    const CliRun r = runCli({"--home", tmp.filePath("OPX"), "paths"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Datenbank\t" + tmp.filePath("OPX/opx.mdb") + "\n"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("OPX")).isDir());
}

}  // namespace
