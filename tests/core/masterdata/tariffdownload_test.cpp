/*
 * Checks the tariff download against a local HTTP server that replays one fixed reply: what that
 * reply contains decides the status, the message, and whether the target file is written. Every
 * run uses a fresh temporary directory and a network manager that bypasses proxies, so only the
 * loopback server is contacted. Further tests cover a refused connection, a silent server cut off
 * at the time-out while the event loop keeps running, and the callback form reporting exactly
 * once. They also cover reading the time-out from the workstation setting and the full path from
 * the address in parameter 261 to an applied tariff on every database backend.
 */
#include "core/masterdata/tariffdownload.h"

#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/masterdata/tariff.h"
#include "core/store/fundstore.h"
#include "dbcontext.h"
#include "httpserver.h"
#include "tariffs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace opx;
using opx::test::LoopbackHttpServer;
using Status = opx::TariffDownload::Status;

namespace {

// Returns a marker text when the file cannot be opened, so a missing file fails comparisons
// against expected content instead of quietly matching an empty array.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

// ASSERT_TRUE only returns from this helper, so a failed open is reported but the calling test
// carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Only the loopback server is asked, never a proxy of the environment.
struct Network {
    Network() { manager.setProxy(QNetworkProxy::NoProxy); }
    QNetworkAccessManager manager;
};

TEST(TariffDownload, WhatTheServerSendsDecidesWhatIsWritten)
{
    // A header for tariff 1001 and one fund; on success exactly these bytes must end up on disk.
    const QByteArray tariff = opx::test::tariffFile({opx::test::tariffHeader("1001"), opx::test::tariffFund(1)});
    const QByteArray notFound = "<html><title>The page cannot be found</title></html>";
    struct Case {
        const char* name;
        QByteArray reply;
        Status status;
        QString text;  // %1 stands for the address
    };
    // Each expected text is compared exactly after %1 is replaced by the server's address. The
    // second not-found case shows the page text is recognised regardless of letter case and even
    // under status 200. The short case passes tariff.size() as the third argument while sending
    // only the first 40 bytes. The oversized body is one byte above kTariffFileMaxBytes.
    const Case cases[] = {
        {"good file", LoopbackHttpServer::response("200 OK", tariff), Status::Saved, QString()},
        {"page cannot be found", LoopbackHttpServer::response("404 Not Found", notFound), Status::NotFound,
         "Die gesuchte Datei wurde auf dem Server nicht gefunden!"},
        {"page cannot be found with status 200",
         LoopbackHttpServer::response("200 OK", "Sorry, this PAGE CANNOT BE FOUND."), Status::NotFound,
         "Die gesuchte Datei wurde auf dem Server nicht gefunden!"},
        {"other error page", LoopbackHttpServer::response("500 Internal Server Error", "kaputt"), Status::TransferError,
         "Die Tarifdatei konnte nicht von '%1' geladen werden: Der Server meldet den Status 500 (Internal Server "
         "Error)."},
        {"empty document", LoopbackHttpServer::response("200 OK", QByteArray()), Status::Empty,
         "Der Server hat unter '%1' eine leere Datei geliefert."},
        {"connection closed before the end", LoopbackHttpServer::response("200 OK", tariff.left(40), tariff.size()),
         Status::TransferError,
         "Die Tarifdatei konnte nicht von '%1' geladen werden: Der Server hat die Verbindung vorzeitig beendet."},
        {"more than a tariff file can be",
         LoopbackHttpServer::response("200 OK", QByteArray(opx::kTariffFileMaxBytes + 1, 'T')), Status::TooLarge,
         "Die Tarifdatei unter '%1' ist größer als 16 MB und wird nicht geladen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("tarif.tmp");
        // The target already holds "alt", so a failed transfer must leave the previous file
        // untouched and a good one must replace it completely.
        writeFile(path, "alt");
        LoopbackHttpServer server(c.reply);
        ASSERT_TRUE(server.listening());
        Network net;
        // 10000 ms is far longer than any of these replies needs, so none of the cases can end as
        // TimedOut.
        const TariffDownload r = downloadTariff(net.manager, server.url(), path, 10000);
        EXPECT_EQ(r.status, c.status);
        // The address handed out by the server ends in /tarif.txt, and the download must fetch it
        // with a plain HTTP/1.1 GET.
        EXPECT_TRUE(server.request().startsWith("GET /tarif.txt HTTP/1.1\r\n"));
        if (c.status == Status::Saved) {
            EXPECT_EQ(r.path, path);
            EXPECT_EQ(readFile(path), tariff);
            EXPECT_TRUE(r.text.isEmpty());
        } else {
            EXPECT_EQ(r.text, c.text.contains("%1") ? c.text.arg(server.url()) : c.text);
            EXPECT_EQ(readFile(path), "alt");  // nothing of a failed transfer is kept
        }
        // Afterwards only the target is in the directory, so no partial or temporary file is left
        // beside it in any case.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tarif.tmp"});
    }
}

TEST(TariffDownload, ClosedPortIsATransferError)
{
    QTemporaryDir dir;
    Network net;
    // closedPort gives a port nobody listens on, so the connection is refused at once rather than
    // timing out.
    const QString url = QStringLiteral("http://127.0.0.1:%1/tarif.txt").arg(LoopbackHttpServer::closedPort());
    const TariffDownload r = downloadTariff(net.manager, url, dir.filePath("tarif.tmp"), 10000);
    EXPECT_EQ(r.status, Status::TransferError);
    // A transfer error carries no title, unlike the time-out and the missing address, which both
    // use "Hinweis".
    EXPECT_EQ(r.title, QString());
    EXPECT_EQ(r.text,
              "Die Tarifdatei konnte nicht von '" + url + "' geladen werden: Der Server hat die Verbindung abgelehnt.");
    // Nothing was received, so no target file may appear.
    EXPECT_FALSE(QFile::exists(dir.filePath("tarif.tmp")));
}

TEST(TariffDownload, SilentServerIsCancelledAtTheTimeOutWhileEventsGoOn)
{
    QTemporaryDir dir;
    // An empty reply with the second argument set; the test expects this server never to answer,
    // so only the 300 ms time-out can end the download.
    LoopbackHttpServer server(QByteArray(), true);
    Network net;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 20 ms ticker over a 300 ms wait fires about 15 times if events are processed meanwhile;
    // requiring at least 5 ticks proves the download does not block the event loop.
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    const TariffDownload r = downloadTariff(net.manager, server.url(), dir.filePath("tarif.tmp"), 300);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(r.status, Status::TimedOut);
    EXPECT_EQ(r.title, "Hinweis");
    EXPECT_EQ(r.text, "Es konnte keine Internetverbindung hergestellt werden!\nBitte prüfen Sie den Zugriff auf '" +
                          server.url() + "' mittels Internetexplorer.");
    EXPECT_GE(took, 250);  // a coarse timer may fire a little early
    EXPECT_LT(took, 5000);
    EXPECT_GE(ticks, 5);  // the wait let the other timer run
    EXPECT_FALSE(QFile::exists(dir.filePath("tarif.tmp")));
}

TEST(TariffDownload, CompletionIsReportedOnceFromTheEventLoop)
{
    QTemporaryDir dir;
    LoopbackHttpServer server(LoopbackHttpServer::response("200 OK", "T|00|x|1\r\n"));
    Network net;
    int calls = 0;
    QEventLoop loop;
    // The callback must not run inside startTariffDownload itself; it quits the loop once the
    // result arrives.
    startTariffDownload(net.manager, server.url(), dir.filePath("tarif.tmp"), 10000, [&](const TariffDownload& r) {
        ++calls;
        EXPECT_EQ(r.status, Status::Saved);
        loop.quit();
    });
    EXPECT_EQ(calls, 0);
    // Guards the loop, so a callback that never comes fails the test after 10 s instead of hanging
    // it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // A further 50 ms of event processing gives a duplicate report the chance to arrive before the
    // count is checked.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(calls, 1);
}

TEST(TariffDownload, TimeOutComesFromTheWorkstationsSetting)
{
    opx::test::TestContext t;
    // The cases run in order on one context, each value replacing the previous one, with the unset
    // case first. Blanks around a number are ignored. "0", "-5" and text fall back to the 30000 ms
    // default, so only a positive whole number is taken.
    const std::pair<const char*, int> cases[] = {{nullptr, 30000}, {"250", 250},  {" 1000 ", 1000},
                                                 {"0", 30000},     {"-5", 30000}, {"bald", 30000}};
    for (const auto& [value, ms] : cases) {
        if (value)
            t.ctx.setSetting(setting::TariffTimeout, QString::fromLatin1(value));
        EXPECT_EQ(tariffTimeout(t.ctx), ms) << (value ? value : "unset");
    }
}

// Parameterised over every test backend, so the import runs against each database.
class TariffInternetTest : public opx::test::BackendTest {};

TEST_P(TariffInternetTest, DownloadedFileIsSavedAsTarifTmpAndApplied)
{
    opx::test::DbContext d(GetParam());
    AppContext& ctx = d.ctx();
    Network net;
    {
        // A 404 reply first: nothing is imported, and parameter 263 keeps its empty value.
        LoopbackHttpServer missing(LoopbackHttpServer::response("404 Not Found", "The page cannot be found"));
        ASSERT_TRUE(fncParSet(ctx, 261, missing.url()));
        const TariffInternet r = fncKassInternet(ctx, net.manager);
        EXPECT_EQ(r.download.status, Status::NotFound);
        EXPECT_FALSE(r.import);
        EXPECT_EQ(ctx.params().get(263), "");
    }
    // The header carries 1003, which the import must copy to parameter 263. Fund 41 must end up
    // with exactly the one position 411.
    const QByteArray tariff = opx::test::tariffFile(
        {opx::test::tariffHeader("1003"), opx::test::tariffFund(41), opx::test::tariffPosition(41, 411)});
    LoopbackHttpServer server(LoopbackHttpServer::response("200 OK", tariff));
    ASSERT_TRUE(fncParSet(ctx, 261, server.url()));
    const TariffInternet r = fncKassInternet(ctx, net.manager);
    ASSERT_EQ(r.download.status, Status::Saved);
    ASSERT_TRUE(r.import);
    EXPECT_TRUE(r.import->applied);
    // The download is stored as tarif.tmp in the context's home directory, byte for byte as sent.
    EXPECT_EQ(readFile(QDir(ctx.home()).filePath("tarif.tmp")), tariff);
    EXPECT_EQ(ctx.params().get(263), "1003");
    EXPECT_EQ(FundStore(ctx.db()).positions(41).size(), 1u);
}

// Without an address (none, blanks, or the placeholder earlier versions
// wrote) the download says so at once and fetches and applies nothing.
TEST_P(TariffInternetTest, WithoutAnAddressNothingIsFetched)
{
    opx::test::DbContext d(GetParam());
    AppContext& ctx = d.ctx();
    Network net;
    // Empty, blank and the placeholder address all count as no address, and each must leave the
    // home directory without a tarif.tmp.
    for (const char* address : {"", "  ", "https://tarif.lentavera.example/opx/tarif.txt"}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(fncParSet(ctx, 261, QString::fromUtf8(address)));
        const TariffInternet r = fncKassInternet(ctx, net.manager);
        EXPECT_EQ(r.download.status, Status::NoAddress);
        EXPECT_EQ(r.download.title, "Hinweis");
        EXPECT_EQ(r.download.text,
                  "Keine Download-Adresse für die Tarifdatei eingetragen (Parameter 261, Stammdaten/Parameter).");
        EXPECT_FALSE(r.import);
        EXPECT_FALSE(QFile::exists(QDir(ctx.home()).filePath("tarif.tmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, TariffInternetTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
