/*
 * Tests the Kassenimport window, which reads a tariff file from a disk path or downloads it from
 * the address in parameter 261, applies its funds and positions to the database, and reports
 * counts through the prompter. Each test runs once per backend, with a DbContext built for that
 * backend and the window built on its context and the fixture's QNetworkAccessManager. Each tariff
 * file here holds a versioned header, one fund and one position, so an applied file adds one fund
 * and one position. After an import, parameter 263 holds the header's version, and applying the
 * same version again is refused.
 */
#include "ui/masterdata/frmstkassimport.h"

#include "core/data/params.h"
#include "core/store/fundstore.h"
#include "dbcontext.h"
#include "httpserver.h"
#include "tariffs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>

using namespace opx;
using opx::test::DbContext;
using opx::test::LoopbackHttpServer;

namespace {

class StKassImportTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // BackendTest::SetUp may skip this backend; returning here builds neither the context nor
        // the window for it.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // The window needs the context, so d must exist first.
        w = std::make_unique<ui::frmStKassImport>(d->ctx(), &network);
    }

    // Writes a one-fund tariff into the context's home directory and returns its path. The
    // position number is derived from the fund: kassId 51 gives position 511. A failed open is
    // recorded but the test goes on.
    QString writeTariff(const QString& name, const QString& version, int kassId)
    {
        const QString path = QDir(d->ctx().home()).filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(opx::test::tariffFile({opx::test::tariffHeader(version), opx::test::tariffFund(kassId),
                                         opx::test::tariffPosition(kassId, kassId * 10 + 1)}));
        return path;
    }
    QLineEdit* field(const char* name) const { return w->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) const { return w->findChild<QPushButton*>(name); }
    test::FakePrompter& prompter() { return d->t.prompter; }

    std::unique_ptr<DbContext> d;
    QNetworkAccessManager network;
    std::unique_ptr<ui::frmStKassImport> w;
};

TEST_P(StKassImportTest, FileFromDiskIsChosenAndApplied)
{
    EXPECT_EQ(w->windowTitle(), "Kassenimport");
    // The disk field starts at tarif.txt in the home directory, shown with native separators, and
    // the internet field starts at parameter 261.
    EXPECT_EQ(field("txDiskette")->text(), QDir::toNativeSeparators(QDir(d->ctx().home()).filePath("tarif.txt")));
    EXPECT_EQ(field("txInternet")->text(), d->ctx().params().get(261));

    // A file name that names no file leaves the field as it was.
    d->t.chooser.choose(QDir(d->ctx().home()).filePath("fehlt.txt"));
    // The chooser hands back a path with no file behind it, so the field keeps its preset.
    button("sfDatei")->click();
    EXPECT_TRUE(field("txDiskette")->text().endsWith("tarif.txt"));

    const QString file = writeTariff("neu.txt", "1002", 51);
    d->t.chooser.choose(file);
    button("sfDatei")->click();
    EXPECT_EQ(field("txDiskette")->text(), QDir::toNativeSeparators(file));
    // Applies the file named in the disk field.
    button("sfDiskette")->click();
    ASSERT_FALSE(prompter().shown.empty());
    // One fund and one position new, matching what writeTariff put in the file.
    EXPECT_EQ(prompter().shown.back().text,
              "Datenabgleich abgeschlossen!\n\nKassen neu: 1\nKassen aktualisiert: 0\n"
              "Kassen entfernt: 0\nPositionen neu: 1\nPositionen geändert: 0\n"
              "Positionen entfernt: 0");
    EXPECT_EQ(prompter().shown.back().title, "Hinweis");
    EXPECT_TRUE(w->result().applied);
    EXPECT_TRUE(FundStore(d->ctx().db()).find(51));
    EXPECT_EQ(d->ctx().params().get(263), "1002");
    // A successful disk import leaves the bar at 3, while the refusal below sets it back to 0.
    EXPECT_EQ(w->findChild<QProgressBar*>("pb1")->value(), 3);

    // The same file again is refused with the header's own message, nothing changes.
    prompter().shown.clear();
    // Same file, same header version 1002, so the import is refused before anything is written.
    button("sfDiskette")->click();
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_TRUE(
        prompter().shown[0].text.startsWith("Die gewählte Tarifdatei (1002) besteht bereits oder ist veraltert."))
        << prompter().shown[0].text.toStdString();
    EXPECT_EQ(d->ctx().params().get(263), "1002");
    EXPECT_EQ(w->findChild<QProgressBar*>("pb1")->value(), 0);  // not left where the refusal came
}

TEST_P(StKassImportTest, FileFromTheInternetIsFetchedAndApplied)
{
    // The server answers 404, so the download stops with the not-found message and nothing is
    // applied.
    LoopbackHttpServer missing(LoopbackHttpServer::response("404 Not Found", "The page cannot be found"));
    ASSERT_TRUE(fncParSet(d->ctx(), 261, missing.url()));
    button("sfInternet")->click();
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].text, "Die gesuchte Datei wurde auf dem Server nicht gefunden!");
    EXPECT_FALSE(w->result().applied);

    // Version 1004 with fund 61 and its position 611.
    const QByteArray tariff = opx::test::tariffFile(
        {opx::test::tariffHeader("1004"), opx::test::tariffFund(61), opx::test::tariffPosition(61, 611)});
    LoopbackHttpServer server(LoopbackHttpServer::response("200 OK", tariff));
    ASSERT_TRUE(fncParSet(d->ctx(), 261, server.url()));
    prompter().shown.clear();
    button("sfInternet")->click();
    ASSERT_FALSE(prompter().shown.empty());
    EXPECT_TRUE(prompter().shown.back().text.startsWith("Datenabgleich abgeschlossen!\n\nKassen neu: 1\n"))
        << prompter().shown.back().text.toStdString();
    EXPECT_TRUE(w->result().applied);
    EXPECT_EQ(FundStore(d->ctx().db()).positions(61).size(), 1u);
    EXPECT_EQ(d->ctx().params().get(263), "1004");
    // After a download the bar ends at 0, unlike the disk import above.
    EXPECT_EQ(w->findChild<QProgressBar*>("pb1")->value(), 0);
}

// Without a download address (a new database's, or the placeholder earlier
// versions wrote) "&Internet" says so at once, naming the setting.
TEST_P(StKassImportTest, InternetWithoutAnAddressSaysSoAtOnce)
{
    // Both addresses count as no address. The window shows an empty field for each and refuses at
    // once.
    for (const char* address : {"", "https://tarif.lentavera.example/opx/tarif.txt"}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(fncParSet(d->ctx(), 261, QString::fromUtf8(address)));
        prompter().shown.clear();
        // A new window each round, so its field is filled from the parameter value just set.
        ui::frmStKassImport window(d->ctx(), &network);
        EXPECT_EQ(window.findChild<QLineEdit*>("txInternet")->text(), "");
        window.findChild<QPushButton*>("sfInternet")->click();
        ASSERT_EQ(prompter().shown.size(), 1u);
        EXPECT_EQ(prompter().shown[0].title, "Hinweis");
        EXPECT_EQ(prompter().shown[0].text,
                  "Keine Download-Adresse für die Tarifdatei eingetragen (Parameter 261, Stammdaten/Parameter).");
        EXPECT_EQ(window.findChild<QProgressBar*>("pb1")->value(), 0);
        EXPECT_FALSE(window.result().applied);
        // No temporary download file is left in the home directory.
        EXPECT_FALSE(QFile::exists(QDir(d->ctx().home()).filePath("tarif.tmp")));
    }
}

// backendName names each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, StKassImportTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
