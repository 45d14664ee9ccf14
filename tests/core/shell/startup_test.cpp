/*
 * Tests the program start: checking that only one copy runs, loading through a recording view, and
 * the order of its status lines. Each test builds a TestContext, wraps a RecordingView in a
 * Startup, and calls checkDoubleStart before load. load returns Ready, Restart, Quit or Failed,
 * and the tests check that outcome against the view's records, the prompter's messages, the
 * database parameters and the files left on disk. Database tests run once per backend, and the
 * last socket test ends with shutdown. Parameters are set through fncParSet or SQL while the
 * database is open, and closed again before Startup opens it itself.
 */
#include "core/shell/startup.h"

#include "core/data/backup.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "dbtest.h"
#include "lockholder.h"
#include "testcontext.h"

#include <gtest/gtest.h>
#include <QFile>
#include "core/store/fundstore.h"
#include "tariffs.h"

#include <sys/stat.h>

#include <QDir>

#include <map>

using namespace opx;
using opx::test::LockHolder;
using opx::test::TestContext;

namespace {

// Stands in for the window and records everything the start shows, so tests can check the text,
// the order and the counts afterwards.
struct RecordingView : StartupView {
    void setStatus(const QString& panel, const QString& text) override
    {
        // panels keeps only the latest text of each panel. The info panel's texts are also
        // appended to infos, so the whole sequence of steps can be compared.
        panels[panel] = text;
        if (panel == kPanelInfo)
            infos << text;
    }
    void setCaption(const QString& c) override { caption = c; }
    void progress(const QString& title, qint64 line, qint64 lines) override
    {
        // Every title is kept, but only the last (line, lines) pair, which shows whether the
        // progress reached its end.
        progressTitles << title;
        lastProgress = {line, lines};
    }
    // Counts closings, so a test can require that a progress window was closed exactly once.
    void progressDone() override { ++progressClosed; }
    // The socket and sync calls are recorded as words in call order, so tests can check both that
    // they happened and their sequence.
    void openSyncSocket() override { calls << "open socket"; }
    void closeSyncSocket() override { calls << "close socket"; }
    void runStartSync() override { calls << "sync"; }
    QStringList calls;
    QStringList progressTitles;
    std::pair<qint64, qint64> lastProgress;
    int progressClosed = 0;
    std::map<QString, QString> panels;
    QStringList infos;
    QString caption;
};

// The bank-data warning that every start on a database without bank details shows last.
const QString kBankWarning = QString::fromUtf8(kBankDataWarning);
// The question asked before an upgrade; tests answer it through the prompter.
const QString kUpgradeOffer = "Soll vor dem Update der Datenbank eine Datensicherung angelegt werden?";

TEST(Startup, OsNumberFromVersionText)
{
    struct Case {
        QString text;
        int number;
    };
    // These cases show that only the first two digits of the version text count: "6.12.0-amd64"
    // gives 61, "10.0.19045" gives 10, and text without digits gives 0.
    const Case cases[] = {{"5.1.2600", 51},        {"6.1.7601", 61}, {"10.0.19045", 10}, {"6.12.0-amd64", 61},
                          {"5.10.0-28-amd64", 51}, {"", 0},          {"abc", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(osNumberFrom(c.text), c.number) << c.text.toStdString();
}

TEST(Startup, CaptionShowsADashWithoutATariffVersion)
{
    TestContext t;
    // Empty, blank or all-zero values of parameter 263 show a dash in the caption; any other value
    // is shown unchanged.
    const std::pair<const char*, const char*> cases[] = {{"", "–"},    {" ", "–"}, {"0", "–"},
                                                         {"000", "–"}, {"1", "1"}, {"1001", "1001"}};
    for (const auto& [stored, shown] : cases) {
        t.ctx.params().put(263, QString::fromUtf8(stored));
        EXPECT_EQ(captionOf(t.ctx), "OPX 1.44, Tarifversion: " + QString::fromUtf8(shown)) << stored;
    }
}

TEST(Startup, CurrencyCheck)
{
    test::FakePrompter p;
    // A German/Austrian locale passes without a message. A US locale returns false and shows
    // exactly one prompt.
    EXPECT_TRUE(fncCurrencyCheck(p, QLocale(QLocale::German, QLocale::Austria)));
    EXPECT_TRUE(p.shown.isEmpty());
    EXPECT_FALSE(fncCurrencyCheck(p, QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0].title, "Kontrolle Ländereinstellungen");
    EXPECT_EQ(p.shown[0].text,
              "Das Währungsformat dieses Computers sollte unter \n\n"
              "Start/Einstellungen/Systemsteuerung/Ländereinstellungen\n\n"
              "auf Euro (€) umgestellt werden!");
}

TEST(Startup, LoadReachesReadyAndCreatesTheFolders)
{
    TestContext t;
    RecordingView view;
    Startup s(t.ctx, view);
    // checkDoubleStart must succeed before load; if it fails, load returns Quit.
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    EXPECT_EQ(view.caption, "OPX 1.44, Tarifversion: –");  // a new database has no tariff yet
    // The last info text names the OS number, which must match what osNumberFrom derives from the
    // running kernel.
    EXPECT_EQ(view.panels[kPanelInfo], "Bereit. OS=" + QString::number(s.osNumber()));
    EXPECT_EQ(s.osNumber(), osNumberFrom(QSysInfo::kernelVersion()));
    for (const QString& dir :
         {t.ctx.printFolder(), t.ctx.billingFolder(), t.ctx.root() + "/vindorel", t.ctx.root() + "/vindorel/opx"})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    // A new database has no bank data yet.
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(t.prompter.shown[0].title, "Achtung");
    EXPECT_EQ(t.prompter.shown[0].text,
              "Es ist kein BIC bzw. IBAN-Code für die Bankverbindung\n"
              "in den Einstellungen hinterlegt!\n\n"
              "Bitte ergänzen Sie die Bankverbindungsdaten:\n\n"
              "---> Menü: Datei/Einstellungen.\n\n"
              "Starten Sie anschliessend das OPX-Programm neu!\n\n"
              "Erst dann ist das Erstellen einer Kassenabrechnung möglich!");
}

// A billing file left aside by a run ended before its billing was committed is
// removed at start, with a line in the error log.
TEST(Startup, LoadSettlesTheBillingFolder)
{
    // The file name ".HH123456-KA1000.dat.part" carries billing number 1000, which appears in the
    // log line as "Abrechnung Nr. 1000".
    TestContext t;
    QDir().mkpath(t.ctx.billingFolder());
    const QString aside = QDir(t.ctx.billingFolder()).filePath(".HH123456-KA1000.dat.part");
    QFile f(aside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content only needs to be non-empty; load must delete the file regardless.
    f.write("05");
    f.close();
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    EXPECT_FALSE(QFile::exists(aside));
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(line.contains("/Modul=frmMain/Form_Load/")) << line.toStdString();
    EXPECT_TRUE(line.contains(".HH123456-KA1000.dat.part ohne gespeicherte Abrechnung Nr. 1000")) << line.toStdString();
}

// The folders of printouts and billing files are made for the owner alone,
// whatever the umask; a program folder others can read is pointed out.
TEST(Startup, FoldersWithHealthDataAreTheOwnersAlone)
{
    TestContext t;
    // Makes the program folder readable by others (owner rwx, others r-x), so load has to report
    // it.
    QFile::setPermissions(t.ctx.home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    // A umask of 0 would give new folders full access, so owner-only folders prove that load sets
    // their permissions itself.
    const mode_t before = ::umask(0);
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    ::umask(before);
    // The User bits are masked out because Qt reports them for the current user, who is also the
    // owner here.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& dir : {t.ctx.printFolder(), t.ctx.billingFolder()})
        EXPECT_EQ(
            QFileInfo(dir).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            owner)
            << dir.toStdString();
    // The folder warning comes first and the bank warning after it.
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_EQ(t.prompter.shown[0].title, "Achtung");
    EXPECT_EQ(t.prompter.shown[0].text,
              "Diese Ordner mit Patientendaten sind auch für andere Benutzer lesbar:\n" +
                  QDir::toNativeSeparators(t.ctx.home()) +
                  "\n\nBitte schränken Sie den Zugriff auf Ihren Benutzer ein (z. B. chmod 700).");
    EXPECT_EQ(t.prompter.shown[1].text, kBankWarning);
}

TEST(Startup, FolderThatCannotBeCreatedIsReportedAndStartGoesOn)
{
    TestContext t;
    // A plain file at the print folder's path makes mkdir fail there.
    QFile blocker(t.ctx.printFolder());  // a file where the print folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    ASSERT_EQ(t.prompter.shown.size(), 2);
    // The failure is reported with its module and position, but load still reaches Ready and
    // creates the billing folder.
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncCreateFolder,75/"));
    EXPECT_EQ(t.prompter.shown[1].text, kBankWarning);
    EXPECT_TRUE(QFileInfo(t.ctx.billingFolder()).isDir());
}

TEST(Startup, SecondStartWarnsAndTouchesNothing)
{
    TestContext t;
    // The other holder keeps the lock, so this Startup's check must fail.
    LockHolder other(t.ctx.home());
    ASSERT_TRUE(other.locked());

    RecordingView view;
    Startup s(t.ctx, view);
    EXPECT_FALSE(s.checkDoubleStart());
    EXPECT_TRUE(s.quitRequested());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(t.prompter.shown[0].title, "Doppelstartprüfung");
    EXPECT_EQ(t.prompter.shown[0].text, "OPX ist bereits gestartet!");
    // After a failed check, load does nothing: it shows no panel text and creates no folder or
    // lock of its own.
    EXPECT_EQ(s.load(), StartupOutcome::Quit);
    EXPECT_TRUE(view.panels.empty());
    // Only the other process's lock is in the program folder.
    EXPECT_EQ(QDir(t.ctx.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"opx.lock"}));
}

TEST(Startup, LockIsFreeAgainWhenTheOtherProgramEnds)
{
    TestContext t;
    {
        LockHolder other(t.ctx.home());
        ASSERT_TRUE(other.locked());
        // Releasing before the guard goes out of scope frees the lock for the next acquire.
        other.release();
    }
    InstanceGuard afterRelease(t.ctx.home());
    EXPECT_TRUE(afterRelease.tryAcquire());
}

TEST(Startup, LockOfACrashedProgramIsNotStale)
{
    TestContext t;
    {
        LockHolder other(t.ctx.home());
        ASSERT_TRUE(other.locked());
        // After the holder is killed, its lock file is left on disk.
        other.kill();  // the lock file stays behind
    }
    // A leftover lock file alone does not block the next start; the acquire succeeds even though
    // the file exists.
    EXPECT_TRUE(QFile::exists(QDir(t.ctx.home()).filePath("opx.lock")));
    InstanceGuard afterCrash(t.ctx.home());
    EXPECT_TRUE(afterCrash.tryAcquire());
}

// Parameterised over the backends listed by testBackends.
class StartupDbTest : public opx::test::BackendTest {};

// Brings a new database of the context to the given version and closes it.
void prepareDatabase(TestContext& t, int version)
{
    // Opens the context's database, passing true where the later opens pass false. It then
    // upgrades from 1000 to the given version with a progress callback that ignores its text, and
    // closes again so that Startup opens the database itself, as it would on a real start.
    openProgramDatabase(t.ctx, true);
    ASSERT_TRUE(fncDBM(t.ctx, t.ctx.db(), 1000, version, [](const QString&) {}));
    t.ctx.closeDb();
}

TEST_P(StartupDbTest, NewDatabaseIsCreatedUpgradedAndReady)
{
    TestContext t;
    // A fresh database of this backend at the context's database path; the context is pointed at
    // its URL.
    test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
    t.ctx.setDatabaseUrl(tdb.url());
    // What the user set for the practice survives the new database's upgrade.
    const std::pair<QString, QString> userSettings[] = {
        {"Praxis/PrinterDevice", "Kyocera FS-1020"}, {"Praxis/SVABRJAHR", "2024"}, {"Praxis/SVABRZR", "11"}};
    // Writes the user's settings before the start, so the test can check that the upgrade of the
    // new database does not overwrite them.
    for (const auto& [key, value] : userSettings)
        t.ctx.settings().setValue(key, value);
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    ASSERT_EQ(s.load(), StartupOutcome::Ready);
    for (const auto& [key, value] : userSettings)
        EXPECT_EQ(t.ctx.settings().value(key).toString(), value) << key.toStdString();

    ASSERT_GE(view.infos.size(), 5);
    // The first four steps are fixed; the upgrade lines after them depend on the steps, so only
    // one later step is checked by its text.
    EXPECT_EQ(view.infos.mid(0, 4), QStringList({"Datenbankverbindung herstellen ...", "Lade Parameter ...",
                                                 "Datenbankversion prüfen ...", "Update 1003 ..."}));
    EXPECT_TRUE(view.infos.contains("Update 1038: +RAXE,LAXE im Scheinpositionen"));
    EXPECT_EQ(view.infos.last(), "Bereit. OS=" + QString::number(s.osNumber()));
    EXPECT_EQ(view.panels[kPanelDbInfo], tdb.target().display());
    EXPECT_EQ(view.caption, "OPX 1.44, Tarifversion: –");  // a new database has no tariff yet
    // Parameter 101 is the schema version, which a new database reaches at 1039.
    EXPECT_EQ(t.ctx.params().get(101), "1039");
    EXPECT_EQ(t.ctx.params().get(504), "");  // the receive folder under the program folder
    EXPECT_EQ(t.ctx.settings().value("Local/AppPath").toString(), t.ctx.home());
    // No restart for a database made just now; only the bank-data warning.
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].text, kBankWarning);
}

TEST_P(StartupDbTest, OlderDatabaseIsUpgradedThenTheProgramRestarts)
{
    TestContext t;
    test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
    t.ctx.setDatabaseUrl(tdb.url());
    // Brings the database to 1034, so load has to upgrade it.
    prepareDatabase(t, 1034);
    {
        RecordingView view;
        Startup s(t.ctx, view);
        ASSERT_TRUE(s.checkDoubleStart());
        t.prompter.answer(Answer::No);  // no backup before the upgrade
        // An upgraded database ends the run with Restart instead of Ready.
        EXPECT_EQ(s.load(), StartupOutcome::Restart);
        // Items 0–2 are the connect, parameter and version-check steps, so the upgrade lines start
        // at index 3, one per step from 1035 to 1039.
        EXPECT_EQ(view.infos.mid(3),
                  QStringList({"Update 1035 (XML-Schnittstelle) ...", "Update 1036 (add OPX_PAT VGESCH) ...",
                               "Update 1037 (obsolete Kassen/Positionen entfernen) ...",
                               "Update 1038: +RAXE,LAXE im Scheinpositionen",
                               "Update 1039 (Änderungsverlauf, Zeilenversionen) ..."}));
        ASSERT_EQ(t.prompter.shown.size(), 2);
        EXPECT_EQ(t.prompter.shown[0].text, kUpgradeOffer);
        EXPECT_EQ(t.prompter.shown[1].icon, MsgIcon::Information);
        EXPECT_EQ(t.prompter.shown[1].title, "Datenbank update");
        EXPECT_EQ(t.prompter.shown[1].text,
                  "Die Datenbank wurde erfolgreich auf Version '1039' aktualisiert. Bitte starten Sie neu.");
        EXPECT_EQ(t.prompter.unanswered, 0);
        // A restart closes the database and stops before the folders are created.
        EXPECT_FALSE(t.ctx.hasDb());
        EXPECT_FALSE(QFileInfo(t.ctx.printFolder()).exists());
    }
    // The next run uses the same context and prompter, so earlier messages are cleared to count
    // only the second start.
    t.prompter.shown.clear();
    RecordingView view;
    Startup again(t.ctx, view);
    ASSERT_TRUE(again.checkDoubleStart());
    EXPECT_EQ(again.load(), StartupOutcome::Ready);
    // With the database current, the second start runs no update step and goes on to the list and
    // tariff check.
    EXPECT_EQ(view.infos, QStringList({"Datenbankverbindung herstellen ...", "Lade Parameter ...",
                                       "Datenbankversion prüfen ...", "Lade Scheinliste ...", "Prüfe Tarifdatei ...",
                                       "Bereit. OS=" + QString::number(again.osNumber())}));
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].text, kBankWarning);
}

TEST_P(StartupDbTest, NewerDatabaseAndBankDataAreLeftAlone)
{
    TestContext t;
    test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
    t.ctx.setDatabaseUrl(tdb.url());
    prepareDatabase(t, 1039);
    {
        openProgramDatabase(t.ctx, false);
        // Sets the schema version (101) to 1040, one above the wanted version, and gives 276 and
        // 277 a value.
        for (int n : {101, 276, 277})
            t.ctx.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?",
                               {n == 101 ? QString("1040") : QString("AT12"), n});
        t.ctx.closeDb();
    }
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Ready);
    // A newer version is neither lowered nor refused, and with no upgrade there is no backup
    // question either.
    EXPECT_EQ(t.ctx.params().get(101), "1040");
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

TEST_P(StartupDbTest, FailedUpgradeIsReportedNotCalledASuccess)
{
    TestContext t;
    test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
    t.ctx.setDatabaseUrl(tdb.url());
    prepareDatabase(t, 1011);
    openProgramDatabase(t.ctx, false);
    // A table that already exists makes the create step of 1012 fail.
    t.ctx.db().execute("CREATE TABLE SV_ESTAAT (X integer)");  // step 1012 cannot create its table
    t.ctx.closeDb();

    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    t.prompter.answer(Answer::No);
    // The first prompt is the backup offer, answered No; the second is the error from fncDBM.
    EXPECT_EQ(s.load(), StartupOutcome::Failed);
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_TRUE(t.prompter.shown[1].text.contains("Modul: ModOPX/fncDBM,")) << t.prompter.shown[1].text.toStdString();
    EXPECT_FALSE(t.ctx.hasDb());
    openProgramDatabase(t.ctx, false);
    // After the failed step the version stays at 1011, the last step that succeeded, and the start
    // is not reported as a success.
    EXPECT_EQ(t.ctx.db().scalar("SELECT WERT FROM OPX_STPAR WHERE PARNR = 101").toString(), "1011");
}

// The backup offered before an upgrade: No upgrades at once; Yes writes the
// backup of the database as it was, then upgrades; a backup that fails stops
// the start before any step ran.
TEST_P(StartupDbTest, BackupOfferedBeforeTheUpgrade)
{
    // Each case gives the answer to the backup offer, whether the backup folder is blocked, and
    // the expected outcome and schema version afterwards.
    const struct {
        const char* name;
        Answer answer;
        bool backupFails;
        StartupOutcome outcome;
        int version;
    } cases[] = {
        {"no backup", Answer::No, false, StartupOutcome::Restart, 1039},
        {"backup written", Answer::Yes, false, StartupOutcome::Restart, 1039},
        {"backup failed", Answer::Yes, true, StartupOutcome::Failed, 1034},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
        t.ctx.setDatabaseUrl(tdb.url());
        prepareDatabase(t, 1034);
        if (c.backupFails) {
            // A file at the backup folder's path makes creating the folder, and so the backup,
            // fail.
            QFile blocker(backupFolder(t.ctx));  // a file where the folder should be made
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        RecordingView view;
        Startup s(t.ctx, view);
        ASSERT_TRUE(s.checkDoubleStart());
        t.prompter.answer(c.answer);
        EXPECT_EQ(s.load(), c.outcome);
        ASSERT_FALSE(t.prompter.shown.isEmpty());
        EXPECT_EQ(t.prompter.shown[0].text, kUpgradeOffer);
        // No update line appears when the backup fails, because the start stops before the first
        // step.
        EXPECT_EQ(view.infos.contains("Update 1035 (XML-Schnittstelle) ..."), !c.backupFails);
        if (c.backupFails) {
            EXPECT_TRUE(t.prompter.texts().last().startsWith("Die Datensicherung ist fehlgeschlagen."));
        }
        EXPECT_FALSE(t.ctx.hasDb());
        openProgramDatabase(t.ctx, false);
        // A failed backup leaves the version at 1034; otherwise the database is upgraded to 1039.
        EXPECT_EQ(t.ctx.db().scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = 101").toInt(),
                  c.version);
        const QStringList backups = QDir(backupFolder(t.ctx)).entryList(QDir::Files);
        if (c.answer == Answer::Yes && !c.backupFails) {
            ASSERT_EQ(backups.size(), 1);
            // The backup holds version 1034, which shows it was taken before the upgrade began.
            EXPECT_EQ(backupSchemaVersion(tdb.target(), QDir(backupFolder(t.ctx)).filePath(backups.first())), 1034);
        } else {
            EXPECT_TRUE(backups.isEmpty());
        }
    }
}

// A newer "tarif.txt" in the program folder is applied at start with the
// progress window, and the caption shows its version; one of the same version
// and the synchronisation start leave the funds alone.
TEST_P(StartupDbTest, NewerTariffFileIsAppliedAtStart)
{
    struct Case {
        const char* name;
        // A null stored value means Startup creates the database itself, so parameter 263 keeps
        // the new database's value.
        const char* stored;  // parameter 263; none: the new database's
        QString version;
        bool syncStart;
        bool applied;
        QString caption;
    };
    // A file is applied only when its version is newer than the stored one. A start with parameter
    // 254 set and "/S" skips the check, so its caption keeps the dash.
    const Case cases[] = {
        {"first file of a new database", nullptr, "1", false, true, "1"},
        {"newer", "1000", "1001", false, true, "1001"},
        {"same version", "1000", "1000", false, false, "1000"},
        {"synchronisation start", nullptr, "1001", true, false, "–"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
        t.ctx.setDatabaseUrl(tdb.url());
        QFile file(QDir(t.ctx.home()).filePath("tarif.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            test::tariffFile({test::tariffHeader(c.version), test::tariffFund(77), test::tariffPosition(77, 7701)}));
        file.close();
        // A database is prepared beforehand only when a parameter has to be set; otherwise load
        // creates one.
        if (c.syncStart || c.stored) {
            prepareDatabase(t, kSchemaVersionWanted);
            openProgramDatabase(t.ctx, false);
            if (c.syncStart) {
                // Parameter 254 switches the interface on; together with "/S" below this makes a
                // synchronisation start.
                ASSERT_TRUE(fncParSet(t.ctx, 254, "1"));
            }
            if (c.stored) {
                ASSERT_TRUE(fncParSet(t.ctx, 263, c.stored));
            }
            t.ctx.closeDb();
        }
        if (c.syncStart)
            t.ctx.setCommandLine("/S");
        RecordingView view;
        Startup s(t.ctx, view);
        ASSERT_TRUE(s.checkDoubleStart());
        ASSERT_EQ(s.load(), StartupOutcome::Ready);
        EXPECT_EQ(view.infos.contains("Prüfe Tarifdatei ..."), !c.syncStart);
        EXPECT_EQ(view.infos.contains("Aktualisiere Tarifdatei ..."), c.applied);
        EXPECT_EQ(view.infos.last(), "Bereit. OS=" + QString::number(s.osNumber()));
        // Fund 77 exists only when the file was imported.
        EXPECT_EQ(FundStore(t.ctx.db()).find(77).has_value(), c.applied);
        EXPECT_EQ(view.caption, "OPX 1.44, Tarifversion: " + c.caption);
        if (c.applied) {
            ASSERT_FALSE(view.progressTitles.isEmpty());
            EXPECT_EQ(view.progressTitles.first(), "Import Tarifdatei");
            // The progress ends at 3 of 3, one step per line of the file.
            EXPECT_EQ(view.lastProgress, std::make_pair(qint64(3), qint64(3)));
        }
        // Exactly one close when applied, and none when nothing was imported, so no progress
        // window is left open.
        EXPECT_EQ(view.progressClosed, c.applied ? 1 : 0);
    }
}

// The socket is opened when the interface is on; the synchronisation takes
// the tariff check's place only with the interface on and exactly "/S".
TEST(StartupDb, SocketAndSynchronisationStart)
{
    struct Case {
        const char* mode;
        QString commandLine;
        QStringList calls;
    };
    // Any value other than "0" in parameter 254 opens the socket. Sync runs only with exactly
    // "/S", so "/S /X" and the lower-case "/s" do not start it.
    const Case cases[] = {
        {"0", "", {}},
        {"0", "/S", {}},
        {"1", "", {"open socket"}},
        {"1", "/S", {"open socket", "sync"}},
        {"2", "/S", {"open socket", "sync"}},
        {"1", "/S /X", {"open socket"}},
        {"1", "/s", {"open socket"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.commandLine.toStdString() + "'");
        TestContext t;
        // Uses the context's default backend, since this suite is not parameterised.
        prepareDatabase(t, kSchemaVersionWanted);
        openProgramDatabase(t.ctx, false);
        ASSERT_TRUE(fncParSet(t.ctx, 254, c.mode));
        t.ctx.closeDb();
        t.ctx.setCommandLine(c.commandLine);
        RecordingView view;
        Startup s(t.ctx, view);
        ASSERT_TRUE(s.checkDoubleStart());
        ASSERT_EQ(s.load(), StartupOutcome::Ready);
        EXPECT_EQ(view.calls, c.calls);
        const bool socket = c.calls.contains("open socket");
        const bool sync = c.calls.contains("sync");
        QStringList expected = {"Lade Scheinliste ..."};
        if (socket)
            expected << "Socket-Schnittstelle initialisieren ...";
        if (!sync)
            expected << "Prüfe Tarifdatei ...";
        expected << "Bereit. OS=" + QString::number(s.osNumber());
        // The infos are compared from the list step on, because the earlier steps are the same in
        // every case. A synchronisation start replaces the tariff check.
        EXPECT_EQ(view.infos.mid(view.infos.indexOf("Lade Scheinliste ...")), expected);
        // shutdown calls closeSyncSocket even when the socket was never opened (mode "0"), and
        // closes the database.
        s.shutdown();
        EXPECT_EQ(view.calls.last(), "close socket");
        EXPECT_FALSE(t.ctx.hasDb());
    }
}

// Runs each StartupDbTest once per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, StartupDbTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

TEST(StartupDb, FileThatIsNoDatabaseIsReportedAndLeftAlone)
{
    TestContext t;
    QFile junk(t.ctx.databasePath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of one repeated letter are not a database file of any kind.
    const QByteArray bytes(8192, 'j');
    junk.write(bytes);
    junk.close();
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Failed);
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: frmMain/Form_Load,3000/Datenbankfehler: "));
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    // The failed open must leave the file byte for byte unchanged.
    EXPECT_EQ(junk.readAll(), bytes);
    // The start stops at the connection step; no later step runs.
    EXPECT_EQ(view.infos.last(), "Datenbankverbindung herstellen ...");
}

TEST(StartupDb, UnreachableServerIsReported)
{
    TestContext t;
    // The host is a socket directory that does not exist and the port is 1, so the connection
    // fails without reaching any server.
    t.ctx.setDatabaseUrl("postgresql://opx@/opx?host=" + t.file("nosocket") + "&port=1");
    RecordingView view;
    Startup s(t.ctx, view);
    ASSERT_TRUE(s.checkDoubleStart());
    EXPECT_EQ(s.load(), StartupOutcome::Failed);
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: frmMain/Form_Load,3000/Datenbankfehler: "));
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The same database error goes to both the prompter and the error log.
    EXPECT_TRUE(log.readAll().contains("/Modul=frmMain/Form_Load/Name=/Desc=3000/Datenbankfehler: "));
}

}  // namespace
