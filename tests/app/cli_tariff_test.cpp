#include "core/common/context.h"
#include "core/common/settingkeys.h"
#include "dbtest.h"
#include "httpserver.h"
#include "tariffs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using opx::test::LoopbackHttpServer;
using opx::test::tariffFile;
using opx::test::tariffFund;
using opx::test::tariffHeader;
using opx::test::tariffPosition;

struct CliResult {
    int code = -1;
    QString out, err;
};

// Runs opx-cli while this process goes on handling events, so that a server
// of the test can answer it.
CliResult runCliServing(const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    p.start(QStringLiteral(OPX_CLI), args);
    loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class CliTariffTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        home = tmp.filePath("OPX");
        tdb = std::make_unique<opx::test::TestDatabase>(GetParam(), home + "/opx.mdb");
        common = {"--home", home};
        if (!tdb->url().isEmpty())
            common << "--database" << tdb->url();
        const CliResult init = runCliServing(common + QStringList{"init"});
        ASSERT_EQ(init.code, 0) << init.err.toStdString();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    CliResult cli(const QStringList& args) { return runCliServing(common + args); }

    QTemporaryDir tmp;
    QString home;
    std::unique_ptr<opx::test::TestDatabase> tdb;
    QStringList common;
};

TEST_P(CliTariffTest, ImportThenListFundsAndPositions)
{
    const QString file =
        write("tarif.txt", tariffFile({tariffHeader("1001"), tariffFund(501, {{4, "Österreichische Kasse"}}),
                                       tariffPosition(501, 5012, {{7, "abc"}, {10, "2"}}),
                                       tariffPosition(501, 5011, {{7, "1.234,50"}, {15, "99,9"}}), tariffFund(502)}));
    const CliResult imported = cli({"tariff", "import", file});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "3\tFeld 7 (TARIFNETTO): 'abc' ist kein Betrag; 0 übernommen.\n");
    EXPECT_TRUE(
        imported.err.contains("Hinweis: Datenabgleich abgeschlossen!\nKassen neu: 2, Kassen aktualisiert: 0, "
                              "Kassen entfernt: 0, Positionen neu: 2, Positionen geändert: 0, "
                              "Positionen entfernt: 0\n"))
        << imported.err.toStdString();

    const CliResult funds = cli({"funds"});
    EXPECT_EQ(funds.code, 0);
    EXPECT_EQ(funds.out, "501\tK501\tÖsterreichische Kasse\t11\t1\t2\n502\tK502\tKasse 502\t11\t1\t0\n");
    const CliResult positions = cli({"positions", "501"});
    EXPECT_EQ(positions.code, 0);
    EXPECT_EQ(positions.out,
              "5011\tP5011\tKB5011\t1234.50\t10.00\t99.90\t1\t\n"
              "5012\tP5012\tKB5012\t0.00\t10.00\t0.00\t1\t\n");
    EXPECT_EQ(cli({"positions", "999"}).out, "");

    const CliResult again = cli({"tariff", "import", file});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out,
              "1\tDie gewählte Tarifdatei (1001) besteht bereits oder ist veraltert. Es wird empfohlen, "
              "eine aktuellere Tarifdatei herunterzuladen!\n");
    ASSERT_EQ(cli({"param", "set", "261", "https://tarife.example.at/opx/tarif.txt"}).code, 0);
    EXPECT_EQ(cli({"tariff", "import", file}).out,
              "1\tDie gewählte Tarifdatei (1001) besteht bereits oder ist veraltert. Es wird empfohlen, "
              "eine aktuellere Tarifdatei von 'https://tarife.example.at' herunterzuladen!\n");

    const CliResult missing = cli({"tariff", "import", tmp.filePath("fehlt.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "0\tDatei '" + tmp.filePath("fehlt.txt") + "' konnte nicht gefunden werden!\n");

    const CliResult broken =
        cli({"tariff", "import", write("kaputt.txt", tariffFile({tariffHeader("1002"), "x|DELPOS|y"}))});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, "2\tFeld 2 (KASSLEISTID): 'y' ist keine gültige Nummer.\n");
    EXPECT_TRUE(broken.err.contains("Zeile 2 der Tarifdatei")) << broken.err.toStdString();

    for (const QStringList& wrong :
         {QStringList{"tariff"}, QStringList{"tariff", "import"}, QStringList{"tariff", "download", "x"},
          QStringList{"positions", "x"}, QStringList{"funds", "x"}})
        EXPECT_EQ(cli(wrong).code, 2) << wrong.join(' ').toStdString();
}

TEST_P(CliTariffTest, DownloadAppliesTheFileOrSaysWhyNot)
{
    // A new database has no address: refused at once, naming the setting.
    for (const char* address : {"", "https://tarif.lentavera.example/opx/tarif.txt"}) {
        ASSERT_EQ(cli({"param", "set", "261", address}).code, 0);
        const CliResult none = cli({"tariff", "download"});
        EXPECT_EQ(none.code, 1) << address;
        EXPECT_EQ(none.err,
                  "Hinweis: Keine Download-Adresse für die Tarifdatei eingetragen (Parameter 261, "
                  "Stammdaten/Parameter).\n")
            << address;
        EXPECT_FALSE(QFile::exists(home + "/tarif.tmp"));
    }

    LoopbackHttpServer good(LoopbackHttpServer::response(
        "200 OK", tariffFile({tariffHeader("1005"), tariffFund(61), tariffPosition(61, 611)})));
    ASSERT_EQ(cli({"param", "set", "261", good.url()}).code, 0);
    const CliResult fetched = cli({"tariff", "download"});
    EXPECT_EQ(fetched.code, 0) << fetched.err.toStdString();
    EXPECT_TRUE(QFile::exists(home + "/tarif.tmp"));
    EXPECT_EQ(cli({"funds"}).out, "61\tK61\tKasse 61\t11\t1\t1\n");
    EXPECT_EQ(cli({"param", "get", "263"}).out, "1005\n");

    LoopbackHttpServer silent(QByteArray(), true);
    ASSERT_EQ(cli({"param", "set", "261", silent.url()}).code, 0);
    {
        auto settings = opx::openUserSettings();
        settings->setValue(opx::settingPath(opx::setting::TariffTimeout, QString()), "300");
    }
    const CliResult timedOut = cli({"tariff", "download"});
    {
        auto settings = opx::openUserSettings();
        settings->remove(opx::settingPath(opx::setting::TariffTimeout, QString()));
    }
    EXPECT_EQ(timedOut.code, 1);
    EXPECT_EQ(timedOut.err,
              "Hinweis: Es konnte keine Internetverbindung hergestellt werden!\nBitte prüfen Sie den "
              "Zugriff auf '" +
                  silent.url() + "' mittels Internetexplorer.\n");

    const QString closed = QStringLiteral("http://127.0.0.1:%1/t").arg(LoopbackHttpServer::closedPort());
    ASSERT_EQ(cli({"param", "set", "261", closed}).code, 0);
    const CliResult refused = cli({"tariff", "download"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Fehler: Die Tarifdatei konnte nicht von '" + closed +
                               "' geladen werden: Der Server hat die Verbindung abgelehnt.\n");
    EXPECT_EQ(cli({"param", "get", "263"}).out, "1005\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, CliTariffTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
