/*
 * Tests the shared start-up pieces: parsing the common command-line options, finding and creating
 * the program folder, the group each setting key is stored under, and the chooser that declines
 * every dialog when there is no window. Errors are checked by the German text of the thrown
 * OpxError.
 */
#include "core/common/context.h"

#include "core/common/clichooser.h"
#include "core/common/clock.h"
#include "fakeprompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace opx;

namespace {

TEST(Options, CommonOptions)
{
    // An option's value may follow as the next word or after "=", --today takes dd.MM.yyyy, and
    // the words left over keep their order in rest.
    const CommonOptions o = parseCommonOptions({"--home", "/h", "--database=postgresql://u@h:5432/opx", "--today",
                                                "05.12.2024", "--yes", "param", "get", "100"});
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_EQ(o.home, "/h");
    EXPECT_EQ(o.database, "postgresql://u@h:5432/opx");
    EXPECT_EQ(o.today, QDate(2024, 12, 5));
    EXPECT_EQ(o.answer, true);
    EXPECT_EQ(o.rest, QStringList({"param", "get", "100"}));

    // commandLine joins the leftover words with spaces once the known options are taken out.
    EXPECT_EQ(parseCommonOptions({"/S"}).commandLine(), "/S");
    EXPECT_EQ(parseCommonOptions({"--home", "/x", "/S"}).commandLine(), "/S");
    EXPECT_EQ(parseCommonOptions({"/S", "x"}).commandLine(), "/S x");
    EXPECT_EQ(parseCommonOptions({"--no"}).answer, false);
    EXPECT_TRUE(parseCommonOptions({"--help"}).help);

    // A missing value, an impossible date and a date in another format each give an error text.
    EXPECT_FALSE(parseCommonOptions({"--home"}).error.isEmpty());
    EXPECT_FALSE(parseCommonOptions({"--today", "45.13.2024"}).error.isEmpty());
    EXPECT_FALSE(parseCommonOptions({"--today", "2024-12-05"}).error.isEmpty());
}

TEST(ProgramFolder, OptionThenEnvironmentThenDataFolder)
{
    // Saved and put back afterwards so the test leaves the environment unchanged.
    const QByteArray saved = qgetenv("OPX_HOME");
    qputenv("OPX_HOME", "/env/opx");
    // The option wins over the environment, and a trailing slash is dropped.
    EXPECT_EQ(resolveProgramFolder("/opt/praxis/"), "/opt/praxis");
    EXPECT_EQ(resolveProgramFolder(""), "/env/opx");
    qunsetenv("OPX_HOME");
    // With neither option nor variable, a folder named OPX under the data folder is used.
    EXPECT_TRUE(resolveProgramFolder("").endsWith("/OPX"));
    if (!saved.isNull())
        qputenv("OPX_HOME", saved);
}

TEST(ProgramFolder, CreatedPrivateOrRefusedInGerman)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("a/b/OPX");
    // Missing parent folders a and b are made as well.
    ensureProgramFolder(home);
    EXPECT_TRUE(QFileInfo(home).isDir());
    // The mask covers the read, write and execute flags of group and others.
    EXPECT_EQ(QFile::permissions(home) & 0x0077, 0);  // nothing for group and others
    // Calling again on an existing folder is fine.
    EXPECT_NO_THROW(ensureProgramFolder(home));

    QFile blocker(tmp.filePath("datei"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        ensureProgramFolder(tmp.filePath("datei"));
        FAIL() << "a file is no program folder";
    } catch (const OpxError& e) {
        EXPECT_TRUE(e.text().contains("ist eine Datei, kein Verzeichnis")) << e.text().toStdString();
    }
    try {
        ensureProgramFolder(tmp.filePath("datei/OPX"));
        FAIL() << "cannot be created below a file";
    } catch (const OpxError& e) {
        EXPECT_TRUE(e.text().contains("kann nicht angelegt werden")) << e.text().toStdString();
    }
}

}  // namespace

namespace {

// Each setting lives where older installations kept it: the workstation's
// group "Local", the practice's group (parameter 100, "Praxis" while empty),
// or a fixed group of old versions.
TEST(Settings, KeysLiveInTheirGroups)
{
    using namespace opx;
    // settingPath joins the key's group and name; the practice group is passed in, here 123456.
    const struct {
        const SettingKey& key;
        const char* path;
    } cases[] = {
        {setting::AppPath, "Local/AppPath"},           {setting::Database, "Local/Database"},
        {setting::DiskettePath, "Local/DiskettePath"}, {setting::PrinterDevice, "123456/PrinterDevice"},
        {setting::BillingYear, "123456/SVABRJAHR"},    {setting::BillingPeriod, "123456/SVABRZR"},
        {setting::OldBillingYear, "Local/SVABRJAHR"},  {setting::OldPrinterDevice, "OPX/PrinterDevice"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingPath(c.key, QStringLiteral("123456")), QLatin1String(c.path)) << c.path;
}

}  // namespace

namespace {

// Without a window nothing is chosen: a context no chooser was given, as in
// the command-line tool and the helper programs, declines every dialog and
// notes it, so that nothing waits for an answer that cannot come.
TEST(Chooser, WithoutAWindowEveryDialogIsDeclined)
{
    // Takes the chooser's notes so they can be read back.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CliChooser chooser(out);
        // Each dialog returns no choice and writes one line of title, preset and "Abbrechen (ohne
        // Fenster)"; the printer line uses the label "Drucker".
        EXPECT_EQ(chooser.openFile("Datei öffnen", "/a/dhh.txt", ""), std::nullopt);
        EXPECT_EQ(chooser.saveFile("Als PDF speichern", "", "PDF-Dateien (*.pdf)"), std::nullopt);
        EXPECT_EQ(chooser.chooseFolder("Ordner", "/a"), std::nullopt);
        EXPECT_EQ(chooser.choosePrinter("Empfang"), std::nullopt);
    }
    std::rewind(out);
    QFile written;
    ASSERT_TRUE(written.open(out, QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({"Datei öffnen: /a/dhh.txt -> Abbrechen (ohne Fenster)",
                           "Als PDF speichern:  -> Abbrechen (ohne Fenster)", "Ordner: /a -> Abbrechen (ohne Fenster)",
                           "Drucker: Empfang -> Abbrechen (ohne Fenster)"}));
    written.close();
    std::fclose(out);

    QTemporaryDir dir;
    test::FakePrompter prompter;
    const FixedClock clock(QDateTime(QDate(2024, 12, 5), QTime(12, 0)));
    // A context built without a chooser still has one that declines every dialog, so a call
    // returns no choice instead of waiting.
    AppContext ctx(dir.filePath("home"), dir.path(), prompter, clock,
                   std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
    EXPECT_EQ(ctx.chooser().openFile("Datei öffnen", dir.path(), ""), std::nullopt);
}

}  // namespace
