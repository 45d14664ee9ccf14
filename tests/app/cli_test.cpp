#include "clirun.h"
#include "core/common/context.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"
#include "core/print/document.h"
#include "dbcontext.h"
#include "dbtest.h"
#include "privatefolders.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

using opx::test::CliRun;
using opx::test::runCli;

TEST(Cli, HelpUsageAndExitCodes)
{
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Aufruf: opx-cli [--home ORDNER]"));
    EXPECT_TRUE(help.out.contains("--yes, --no"));
    EXPECT_TRUE(help.out.contains("\n  backup [DATEI]  "));
    EXPECT_TRUE(help.out.contains("\n  restore DATEI  "));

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

TEST(Cli, TestsRunOnSettingsAndFoldersOfTheirOwn)
{
    // Neither the test process nor the tool it starts may reach the user's
    // settings (their Local/Database would be used), program folder or home.
    const opx::test::PrivateFolders* own = opx::test::PrivateFolders::current();
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->path().startsWith(QDir::tempPath() + "/")) << own->path().toStdString();
    const QString settings = own->config() + "/OPX/OPX.ini";
    EXPECT_EQ(opx::openUserSettings()->fileName(), settings);
    const CliRun r = runCli({"paths"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Programmordner\t" + own->data() + "/OPX\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Laufwerk c:\t" + own->root() + "\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Einstellungen\t" + settings + "\n")) << r.out.toStdString();
}

TEST(Cli, PathsOfTheProgramFolder)
{
    QTemporaryDir tmp;
    const CliRun r = runCli({"--home", tmp.filePath("OPX"), "paths"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Datenbank\t" + tmp.filePath("OPX/opx.mdb") + "\n"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("OPX")).isDir());
}

// "pdf" reads a bare name from the current folder when it is there, else from
// the print folder; a name with a folder in it is a path as given.
TEST(Cli, PdfFindsStoredPrintoutsInThePrintFolder)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    const QString work = tmp.filePath("work");
    ASSERT_TRUE(QDir().mkpath(home + "/vs") && QDir().mkpath(work + "/sub"));
    // The number of pages tells which file was read.
    const auto store = [](const QString& path, int pages) {
        opx::print::Document doc;
        doc.start();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                doc.newPage();
            doc.paragraph(QStringLiteral("Seite %1").arg(i + 1));
        }
        doc.end();
        doc.save(path);
    };
    store(home + "/vs/dhh_1000.vs", 1);
    store(home + "/vs/liste.vs", 2);
    store(work + "/liste.vs", 3);
    store(work + "/sub/p.vs", 4);
    const auto pagesOf = [](const QString& pdf) {
        QFile file(pdf);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpressionMatch m = QRegularExpression(R"(/Type /Pages\s*/Kids\s*\[[^\]]*\]\s*/Count (\d+))")
                                              .match(QString::fromLatin1(file.readAll()));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };

    struct Case {
        const char* name;
        QString file;
        int pages;  // of the PDF written; 0 when the command fails
        QString message;
    };
    const Case cases[] = {
        {"bare name from the print folder", "dhh_1000.vs", 1, ""},
        {"bare name of the current folder first", "liste.vs", 3, ""},
        {"relative path", "sub/p.vs", 4, ""},
        {"absolute path", work + "/sub/p.vs", 4, ""},
        {"bare name nowhere", "fehlt.vs", 0, "Hinweis: Datei '" + home + "/vs/fehlt.vs' nicht verfügbar!\n"},
        {"a path is never looked up in the print folder", "vs/liste.vs", 0,
         "Hinweis: Die Datei 'vs/liste.vs' ist nicht vorhanden.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = work + "/out.pdf";
        QFile::remove(out);
        const CliRun r = runCli({"--home", home, "pdf", c.file, "out.pdf"}, work);
        EXPECT_EQ(r.code, c.pages > 0 ? 0 : 1) << r.err.toStdString();
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(pagesOf(out), c.pages > 0 ? c.pages : -1);
    }
}

// The output of "pdf" never replaces the printout it is made from, however
// either path is spelt; the printout stays as it was, byte for byte.
TEST(Cli, PdfRefusesToWriteOverItsInput)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    const QString work = tmp.filePath("work");
    ASSERT_TRUE(QDir().mkpath(home + "/vs") && QDir().mkpath(work));
    opx::print::Document doc;
    doc.start();
    doc.paragraph(QStringLiteral("Protokoll"));
    doc.end();
    doc.save(home + "/vs/dhh_1000.vs");
    doc.save(work + "/liste.vs");
    ASSERT_TRUE(QFile::link(work + "/liste.vs", work + "/verweis.pdf"));
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray stored = bytesOf(home + "/vs/dhh_1000.vs");
    const QByteArray local = bytesOf(work + "/liste.vs");
    ASSERT_FALSE(stored.isEmpty());

    const struct {
        const char* name;
        QString input, output;
    } cases[] = {
        {"the same bare name", "liste.vs", "liste.vs"},
        {"another spelling", "liste.vs", "./liste.vs"},
        {"an absolute path", "./liste.vs", work + "/liste.vs"},
        {"a link to the input", "liste.vs", "verweis.pdf"},
        {"a stored printout by its bare name", "dhh_1000.vs", home + "/vs/dhh_1000.vs"},
        {"a stored printout through its folder", "dhh_1000.vs", "../OPX/vs/../vs/dhh_1000.vs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli({"--home", home, "pdf", c.input, c.output}, work);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "Hinweis: Die Ausgabedatei '" + c.output +
                             "' ist der gelesene Ausdruck selbst und wird nicht überschrieben; bitte eine andere "
                             "Ausgabedatei angeben.\n");
        EXPECT_TRUE(bytesOf(home + "/vs/dhh_1000.vs") == stored);
        EXPECT_TRUE(bytesOf(work + "/liste.vs") == local);
        EXPECT_TRUE(QFileInfo(work + "/verweis.pdf").isSymLink());
    }
    // A PDF of the same name in another folder is written.
    EXPECT_EQ(runCli({"--home", home, "pdf", "dhh_1000.vs", "dhh_1000.vs"}, work).code, 0);
    EXPECT_TRUE(bytesOf(home + "/vs/dhh_1000.vs") == stored);
    EXPECT_TRUE(bytesOf(work + "/dhh_1000.vs").startsWith("%PDF"));
}

// An address with a password is refused, and no message, on standard error or
// in the error log, repeats the password, wherever the address came from.
TEST(Cli, DatabaseAddressIsNeverShownWithItsPassword)
{
    const QString secret = QStringLiteral("Geheim4711");
    const struct {
        const char* name;
        QString url;
        QString shown;  // how the message quotes the address; empty: not at all
    } cases[] = {
        {"password before the host", "postgresql://praxis:" + secret + "@db.local/opx", ""},
        {"another scheme", "mysql://praxis:" + secret + "@db.local/opx", "mysql://praxis:***@db.local/opx"},
        {"no scheme", "praxis:" + secret + "@db.local/opx", "praxis:***@db.local/opx"},
        {"an address QUrl cannot read", "postgresql://praxis:" + secret + " x@db.local/opx",
         "postgresql://praxis:***@db.local/opx"},
        {"a password item, no database", "postgresql://praxis@db.local/?sslmode=disable&Password=" + secret, ""},
        {"a password item", "postgresql://praxis@/opx?host=/nirgends&password=" + secret, ""},
    };
    for (const auto& c : cases) {
        for (const bool fromSettings : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromSettings ? " (Local/Database)" : " (--database)"));
            QTemporaryDir tmp;
            const QString home = tmp.filePath("OPX");
            QStringList args = {"--home", home};
            {
                const std::unique_ptr<QSettings> settings = opx::openUserSettings();
                if (fromSettings)
                    settings->setValue("Local/Database", c.url);
                else
                    settings->remove("Local/Database");
            }
            if (!fromSettings)
                args << "--database" << c.url;
            const CliRun r = runCli(args + QStringList{"init"});
            opx::openUserSettings()->remove("Local/Database");
            EXPECT_EQ(r.code, 1);
            QFile log(home + "/opx.err");
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString logged = QString::fromUtf8(log.readAll());
            EXPECT_TRUE(logged.contains("Datenbankadresse")) << logged.toStdString();
            EXPECT_TRUE(r.err.contains("Datenbankadresse")) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(secret)) << r.err.toStdString();
            EXPECT_FALSE(logged.contains(secret)) << logged.toStdString();
            if (!c.shown.isEmpty()) {
                EXPECT_TRUE(r.err.contains("'" + c.shown + "'")) << r.err.toStdString();
            }
        }
    }
}

class CliDbTest : public opx::test::BackendTest {};

TEST_P(CliDbTest, InitAndParameters)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    opx::test::TestDatabase tdb(GetParam(), home + "/opx.mdb");
    QStringList common = {"--home", home};
    if (!tdb.url().isEmpty())
        common << "--database" << tdb.url();

    EXPECT_EQ(runCli(common + QStringList{"param", "get", "101"}).code, 1);  // no database yet
    const CliRun init = runCli(common + QStringList{"init"});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_EQ(init.out, "1039\n");
    EXPECT_TRUE(init.err.contains("INFO: Update 1038: +RAXE,LAXE im Scheinpositionen"));
    EXPECT_EQ(runCli(common + QStringList{"init"}).out, "1039\n");
    // A new database names no Windows receive folder: the one under the program folder is used.
    EXPECT_EQ(runCli(common + QStringList{"param", "get", "504"}).out, "\n");

    const QString value = QStringLiteral("Dr. O'Brien & Söhne 100% _x_");
    EXPECT_EQ(runCli(common + QStringList{"param", "set", "264", value}).code, 0);
    EXPECT_EQ(runCli(common + QStringList{"param", "get", "264"}).out, value + "\n");
    const CliRun missing = runCli(common + QStringList{"param", "get", "4711"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("Der Parameter 4711 ist nicht vorhanden."));
    EXPECT_EQ(runCli(common + QStringList{"param", "set", "4711", "x"}).code, 1);
    EXPECT_TRUE(runCli(common + QStringList{"param", "list"}).out.contains("202\tHH\t"));
    EXPECT_EQ(runCli(common + QStringList{"param", "get", "abc"}).code, 2);
    EXPECT_EQ(runCli(common + QStringList{"param", "frobnicate"}).code, 2);
}

// backup writes a dated file into the backup folder or the file named and
// says which; restore asks, and only --yes replaces the database.
TEST_P(CliDbTest, BackupAndRestore)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    opx::test::TestDatabase tdb(GetParam(), home + "/opx.mdb");
    QStringList common = {"--home", home};
    if (!tdb.url().isEmpty())
        common << "--database" << tdb.url();
    ASSERT_EQ(runCli(common + QStringList{"init"}).code, 0);
    ASSERT_EQ(runCli(common + QStringList{"param", "set", "264", "vorher"}).code, 0);

    const CliRun dated = runCli(common + QStringList{"backup"});
    ASSERT_EQ(dated.code, 0) << dated.err.toStdString();
    const QString written = dated.out.trimmed();
    EXPECT_EQ(QFileInfo(written).path(), home + "/Datensicherung");
    EXPECT_TRUE(
        QFileInfo(written).fileName().contains(QRegularExpression(R"(^opx-\d{4}-\d{2}-\d{2}-\d{6}\.(sqlite|pgdump)$)")))
        << written.toStdString();
    EXPECT_TRUE(dated.err.contains("Die Datensicherung wurde gespeichert:"));
    const QString named = tmp.filePath("sicherung.bak");
    ASSERT_EQ(runCli(common + QStringList{"backup", named}).code, 0);
    EXPECT_EQ(QFile::permissions(named) & 0x0077, 0);

    ASSERT_EQ(runCli(common + QStringList{"param", "set", "264", "nachher"}).code, 0);
    const CliRun asked = runCli(common + QStringList{"restore", named});
    EXPECT_EQ(asked.code, 1);
    EXPECT_TRUE(asked.err.contains("Datensicherung zurückspielen: ")) << asked.err.toStdString();
    EXPECT_EQ(runCli(common + QStringList{"param", "get", "264"}).out, "nachher\n");

    const CliRun restored = runCli(common + QStringList{"--yes", "restore", named});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_EQ(runCli(common + QStringList{"param", "get", "264"}).out, "vorher\n");

    EXPECT_EQ(runCli(common + QStringList{"restore"}).code, 2);
    EXPECT_EQ(runCli(common + QStringList{"backup", "a", "b"}).code, 2);
}

// history prints a claim's rows and its positions' oldest first, one line
// each, tab-separated: time, workstation, what, field, old and new value.
TEST_P(CliDbTest, HistoryOfAClaim)
{
    opx::test::DbContext d(GetParam());
    opx::Database& db = d.db();
    db.setActor("anna@empfang");
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT) VALUES (?, ?, ?, ?)", {2001, 7, 0, "alt"});
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ, TARIFNETTO) VALUES (?, ?, ?, ?)",
               {5001, 2001, 1, 12.5});
    db.setActor("berta@kassa");
    {
        opx::HistoryAction action(db, "Synchronisation");
        db.execute("UPDATE OPX_SCHEINPOS SET TARIFNETTO = ? WHERE SCHEINPOSID = ?", {13.75, 5001});
    }
    db.execute("UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"Bitte um\r\nRückruf\tsofort", 2001});
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {2002, 7, 0});
    QStringList common = {"--home", d.ctx().home()};
    if (!d.tdb.url().isEmpty())
        common << "--database" << d.tdb.url();

    const CliRun r = runCli(common + QStringList{"history", "claim", "2001"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(r.out.endsWith('\n'));
    const QStringList lines = r.out.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    const struct {
        const char* who;
        const char* what;
        const char* field;
        QString oldValue, newValue;
    } expected[] = {
        {"anna@empfang", "angelegt", "", "", ""},
        {"anna@empfang", "Position 5001 angelegt", "", "", ""},
        {"berta@kassa", "Position 5001 geändert (Synchronisation)", "TARIFNETTO", "12.5", "13.75"},
        {"berta@kassa", "geändert", "TXT", "alt", "Bitte um Rückruf sofort"},
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QStringList f = lines[i].split('\t');
        ASSERT_EQ(f.size(), 6);
        EXPECT_TRUE(QRegularExpression(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)").match(f[0]).hasMatch());
        EXPECT_EQ(f[1], expected[i].who);
        EXPECT_EQ(f[2], QString::fromUtf8(expected[i].what));
        EXPECT_EQ(f[3], expected[i].field);
        if (QString::fromUtf8(expected[i].field) == "TARIFNETTO") {
            EXPECT_DOUBLE_EQ(f[4].toDouble(), expected[i].oldValue.toDouble());
            EXPECT_DOUBLE_EQ(f[5].toDouble(), expected[i].newValue.toDouble());
        } else {
            EXPECT_EQ(f[4], expected[i].oldValue);
            EXPECT_EQ(f[5], expected[i].newValue);
        }
    }

    // Nothing recorded: nothing printed.
    const CliRun none = runCli(common + QStringList{"history", "patient", "4711"});
    EXPECT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_EQ(runCli(common + QStringList{"history", "fund", "1"}).out, "");

    for (const QStringList& wrong :
         {QStringList{"history"}, QStringList{"history", "schein", "2001"}, QStringList{"history", "claim", "x"},
          QStringList{"history", "claim"}, QStringList{"history", "claim", "1", "2"}}) {
        const CliRun usage = runCli(common + wrong);
        EXPECT_EQ(usage.code, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(usage.err.contains("Aufruf: opx-cli history claim|patient|fund N")) << usage.err.toStdString();
        EXPECT_TRUE(usage.out.isEmpty());
    }
    EXPECT_TRUE(runCli({"--help"}).out.contains("\n  history claim|patient|fund N "));
}

// init offers a backup before it changes an existing database; only --yes
// writes one, and the update runs either way.
TEST_P(CliDbTest, InitOffersABackupBeforeAnUpgrade)
{
    const QString offer = "Datensicherung: Soll vor dem Update der Datenbank eine Datensicherung angelegt werden? -> ";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "--yes" : "no answer");
        opx::test::TestContext t;
        opx::test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
        t.ctx.setDatabaseUrl(tdb.url());
        opx::openProgramDatabase(t.ctx, true);
        ASSERT_TRUE(opx::fncDBM(t.ctx, t.ctx.db(), 1000, 1037, [](const QString&) {}));
        t.ctx.closeDb();
        QStringList common = {"--home", t.ctx.home()};
        if (!tdb.url().isEmpty())
            common << "--database" << tdb.url();
        if (yes)
            common << "--yes";

        const CliRun init = runCli(common + QStringList{"init"});
        ASSERT_EQ(init.code, 0) << init.err.toStdString();
        EXPECT_EQ(init.out, "1039\n");
        EXPECT_TRUE(init.err.contains(offer + (yes ? "Ja" : "Nein (ohne --yes)"))) << init.err.toStdString();
        const QStringList backups = QDir(t.ctx.home() + "/Datensicherung").entryList(QDir::Files);
        EXPECT_EQ(backups.size(), yes ? 1 : 0) << backups.join(' ').toStdString();
        // The offer comes before the first update step.
        EXPECT_LT(init.err.indexOf(offer), init.err.indexOf("INFO: Update 1038"));
        // Nothing more to update, nothing offered.
        EXPECT_FALSE(runCli(common + QStringList{"init"}).err.contains(offer));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CliDbTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
