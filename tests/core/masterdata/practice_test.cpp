/*
 * Tests the practice settings, whose fields map to numbered rows of the parameter table for
 * workstation 0 and to the in-memory parameter map. A save works against what practiceSettingsRead
 * returned: it writes only the fields that were typed, and it writes nothing when another
 * workstation changed one of those fields in the meantime. Separate helper processes with their
 * own database connection play the other workstation. Further tests check the partner number and
 * the specialty code, the move of settings into a section named after the first partner number,
 * and the message naming the first missing practice datum.
 */
#include "core/masterdata/practice.h"

#include "core/common/context.h"
#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/print/viewer.h"
#include "dbcontext.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>

using namespace opx;
using opx::test::DbContext;

namespace {

class PracticeTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
    }
    // Reads a value straight from the table for workstation 0, bypassing the in-memory map.
    QString stored(int number)
    {
        return d->db().scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = 0 AND PARNR = ?", {number}).toString();
    }
    std::unique_ptr<DbContext> d;
};

TEST_P(PracticeTest, SaveWritesEveryFieldButThePartnerNumberAndTheLoadShowsNumbers)
{
    // Values are written straight into the table and the map is reloaded, so the load must turn
    // them into the numbers shown. Leading zeros go ("0012345" shows "12345"), an empty value
    // shows "0", and "07x" shows "7".
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {"0012345"});
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 274", {""});
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 275", {"07x"});
    d->ctx().params().load(d->db());

    const PracticeSettingsLoaded loaded = practiceSettingsRead(d->ctx());
    // practiceSettingsLoad returns the same fields that the read holds in fields.
    EXPECT_EQ(loaded.fields, practiceSettingsLoad(d->ctx()));
    PracticeSettings s = loaded.fields;
    EXPECT_EQ(s.vpnrLeistErbr, "12345");
    EXPECT_EQ(s.vpnrVerordner, "0");
    EXPECT_EQ(s.adresscode, "7");
    EXPECT_EQ(s.bundesland, "0");
    EXPECT_EQ(s.dvr, "0000000");

    s.name = "Ordination Dr. O'Brien";
    s.zusatz = "Augenheilkunde";
    s.strasse = "Hauptplatz 1";
    s.plz = "8010";
    s.ort = "Graz";
    s.bundesland = "5";
    s.email = "ordi@example.at";
    s.vpnrLeistErbr = "999999";  // shown only
    s.adresscode = "1";
    s.vpnrVerordner = "654321";
    s.dvr = "1234567";
    s.uid = "ATU13585627";
    s.bic = "BKAUATWW";
    s.bankName = "Bank";
    s.iban = "AT611904300234573201";
    s.eldaSerial = "ABC1234";
    s.eldaFolder = "/srv/elda";
    s.printer = "Empfang";
    ASSERT_TRUE(practiceSettingsSave(d->ctx(), s, loaded).ok);
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());

    // Each field lands in its own parameter number. Number 100 keeps its stored "0012345" although
    // "999999" was typed. Both the table and the in-memory map must hold every value.
    const struct {
        int number;
        QString value;
    } expected[] = {{264, "Ordination Dr. O'Brien"},
                    {265, "Augenheilkunde"},
                    {266, "Hauptplatz 1"},
                    {267, "8010"},
                    {268, "Graz"},
                    {272, "5"},
                    {279, "ordi@example.at"},
                    {274, "654321"},
                    {275, "1"},
                    {501, "1234567"},
                    {503, "ATU13585627"},
                    {276, "BKAUATWW"},
                    {277, "AT611904300234573201"},
                    {278, "Bank"},
                    {201, "ABC1234"},
                    {203, "/srv/elda"},
                    {100, "0012345"}};
    for (const auto& e : expected) {
        EXPECT_EQ(stored(e.number), e.value) << e.number;
        EXPECT_EQ(d->ctx().params().get(e.number), e.value) << e.number;
    }
    // The printer is not among the numbered rows; it is read back through
    // print::storedPrinterName.
    EXPECT_EQ(print::storedPrinterName(d->ctx()), "Empfang");

    // A fresh map of the table gives the same fields back.
    d->ctx().params().load(d->db());
    PracticeSettings reloaded = practiceSettingsLoad(d->ctx());
    // After a reload, the only difference from what was typed is the partner number, which shows
    // the stored value without its leading zeros.
    s.vpnrLeistErbr = "12345";
    EXPECT_EQ(reloaded, s);
}

TEST_P(PracticeTest, AWrongVatNumberIsWarnedAboutAndSaved)
{
    const PracticeSettingsLoaded loaded = practiceSettingsRead(d->ctx());
    PracticeSettings s = loaded.fields;
    s.uid = "ATU12345678";
    ASSERT_TRUE(practiceSettingsSave(d->ctx(), s, loaded).ok);
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Warnung");
    EXPECT_EQ(stored(503), "ATU12345678");
}

// Another workstation: one statement through the program's own connection.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    // The runner gets the home directory, the database URL, a user and the statement plus its
    // values. The change therefore comes through a separate connection, not through this test's.
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "anna@empfang", sql} + values);
    // The runner may take up to 60 seconds. A nonzero exit fails the test and prints the runner's
    // error output.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_P(PracticeTest, ASaveWritesOnlyTheFieldsTypedAndNothingWhenOneOfThemChangedMeanwhile)
{
    // Number 274 is emptied, so the field shows "0" although nothing is stored.
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 274", {""});
    const PracticeSettingsLoaded loaded = practiceSettingsRead(d->ctx());
    EXPECT_EQ(loaded.fields.vpnrVerordner, "0");

    // Another workstation enters the bank: a field this editor leaves alone.
    otherWorkstation(*d, "UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"AT611904300234573201", "277"});
    PracticeSettings s = loaded.fields;
    s.name = "Ordination Nord";
    // A save that changes only the name succeeds even though another workstation changed the bank
    // meanwhile, and it leaves that change in place.
    ASSERT_TRUE(practiceSettingsSave(d->ctx(), s, loaded).ok);
    EXPECT_EQ(stored(264), "Ordination Nord");
    EXPECT_EQ(stored(277), "AT611904300234573201");
    EXPECT_EQ(stored(274), "");  // shown as 0, never typed: stays as stored

    // It renames the practice: a second save from the same load changes the
    // address and the name, and writes neither.
    otherWorkstation(*d, "UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"Ordination Süd", "264"});
    s.name = "Ordination West";
    s.strasse = "Westbahnstraße 1";
    // The conflict asks whether to reload. Answering No keeps the edit open, so the result is not
    // ok, reports Changed, and asks for no reload.
    d->t.prompter.answer(Answer::No);
    const PracticeSaveResult refused = practiceSettingsSave(d->ctx(), s, loaded);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.outcome, SaveOutcome::Changed);
    EXPECT_FALSE(refused.reload);
    // Neither field is written: the other workstation's name stays, and the address stays empty
    // both in the table and in the map.
    EXPECT_EQ(stored(264), "Ordination Süd");
    EXPECT_EQ(stored(266), "");
    EXPECT_EQ(d->t.prompter.texts().last(),
              "Die Einstellungen wurden inzwischen an einem anderen Arbeitsplatz geändert.\nBeim Neuladen gehen Ihre "
              "Eingaben verloren. Neu laden? (Nein: weiter bearbeiten)");
    EXPECT_EQ(d->ctx().params().get(266), "");

    // Loaded again, the save goes through.
    const PracticeSettingsLoaded again = practiceSettingsRead(d->ctx());
    EXPECT_EQ(again.fields.name, "Ordination Süd");
    s = again.fields;
    s.strasse = "Westbahnstraße 1";
    // The new read carries the other workstation's name as its starting state, so only the address
    // counts as changed, and it is written.
    ASSERT_TRUE(practiceSettingsSave(d->ctx(), s, again).ok);
    EXPECT_EQ(stored(266), "Westbahnstraße 1");
}

TEST_P(PracticeTest, OfTwoWorkstationsSavingTheSettingsTheSecondIsRefused)
{
    // Starts an editor session process for the given actor and practice name, then blocks until it
    // prints "geladen". This way both sessions have loaded before either one saves.
    const auto start = [this](QProcess& p, const char* actor, const char* name) {
        p.start(OPX_EDITOR_SESSION, {d->ctx().home(), d->tdb.url(), actor, "settings", "0", name});
        ASSERT_TRUE(p.waitForStarted(30000));
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << p.readAllStandardError().toStdString();
        ASSERT_EQ(p.readLine().trimmed(), "geladen");
    };
    // Sending a line triggers the session's save; closing input lets it finish. The returned
    // output holds a "Frage:" line when it asked something, then "ok" or "refused" with the
    // outcome.
    const auto save = [](QProcess& p) {
        p.write("\n");
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    QProcess anna, berta;
    start(anna, "anna@empfang", "Ordination Anna");
    start(berta, "berta@kassa", "Ordination Berta");
    // Both sessions loaded the same state. The first save goes through, the second is refused with
    // Changed, and the first name stays stored.
    EXPECT_EQ(save(anna), "ok Saved\n");
    EXPECT_EQ(save(berta),
              "Frage: Die Einstellungen wurden inzwischen an einem anderen Arbeitsplatz geändert. Beim "
              "Neuladen gehen Ihre Eingaben verloren. Neu laden? (Nein: weiter bearbeiten)\n"
              "refused Changed\n");
    EXPECT_EQ(stored(264), "Ordination Anna");
}

TEST_P(PracticeTest, ThePartnerNumberIsEnteredOnceAndBothNumbersAreCheckedAsTheBillingDoes)
{
    const QString notSix = "VPNR LeistErbr.: \u201E12a456\u201C ist keine sechsstellige Zahl";
    const QString notTwo = "Fachgebiet: \u201E123\u201C ist keine ein- bis zweistellige Zahl";
    // Each case sets the stored partner number (100), clears the name and specialty code (502),
    // then saves a name with the typed values. On a refusal nothing is written, not even the name.
    const struct {
        const char* name;
        QString stored100, typed100, typed502;
        std::optional<QString> refusal;  // the warning; nothing is written then
        QString after100, after502;
    } cases[] = {
        {"first entry", "", "123456", "7", std::nullopt, "123456", "7"},
        {"0 counts as empty", "0", " 012345 ", "07", std::nullopt, "012345", "07"},
        {"left empty for now", "", "", "", std::nullopt, "", ""},
        {"0 may stay", "0", "0", "0", std::nullopt, "0", "0"},
        {"a stored number is kept", "654321", "111111", "7", std::nullopt, "654321", "7"},
        {"malformed partner number", "", "12a456", "7", notSix, "", ""},
        {"seven digits", "", "1234567", "7", "VPNR LeistErbr.: \u201E1234567\u201C ist keine sechsstellige Zahl", "",
         ""},
        {"malformed specialty code", "", "123456", "123", notTwo, "", ""},
        {"specialty code with a letter", "654321", "", "7a",
         "Fachgebiet: \u201E7a\u201C ist keine ein- bis zweistellige Zahl", "654321", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {c.stored100});
        d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR IN (264, 502)", {""});
        d->ctx().params().load(d->db());
        d->t.prompter.shown.clear();
        const PracticeSettingsLoaded loaded = practiceSettingsRead(d->ctx());
        // The partner number is editable only while its stored value reads as 0, which covers both
        // "" and "0".
        EXPECT_EQ(partnerNumberEditable(c.stored100), c.stored100.toInt() == 0);
        PracticeSettings s = loaded.fields;
        s.name = "Ordination";
        s.vpnrLeistErbr = c.typed100;
        s.fachgebiet = c.typed502;
        const PracticeSaveResult r = practiceSettingsSave(d->ctx(), s, loaded);
        EXPECT_EQ(r.ok, !c.refusal);
        if (c.refusal) {
            // The refusal text comes back in the result and is also shown once as a notice titled
            // "Hinweis".
            ASSERT_TRUE(r.refused);
            EXPECT_EQ(r.refused->text, *c.refusal);
            ASSERT_EQ(d->t.prompter.shown.size(), 1);
            EXPECT_EQ(d->t.prompter.shown[0].title, "Hinweis");
            EXPECT_EQ(d->t.prompter.shown[0].text, *c.refusal);
            EXPECT_EQ(stored(264), "");
        } else {
            EXPECT_EQ(stored(264), "Ordination");
        }
        // A typed partner number is trimmed but keeps leading zeros (" 012345 " stores "012345").
        // It replaces only an empty or 0 stored value; "654321" stays stored whatever is typed.
        EXPECT_EQ(stored(100), c.after100);
        EXPECT_EQ(stored(502), c.after502);
        EXPECT_EQ(d->ctx().params().get(100), c.after100);
    }
}

TEST_P(PracticeTest, TheFirstPartnerNumberTakesThePracticesSettingsAlong)
{
    QSettings& store = d->ctx().settings();
    // setSetting writes into the current practice section "Praxis". The later checks show that
    // BillingPeriod is kept there under the key SVABRZR.
    d->ctx().setSetting(setting::PrinterDevice, "Labor");
    d->ctx().setSetting(setting::BillingYear, "2024");
    d->ctx().setSetting(setting::BillingPeriod, "3");
    store.setValue("Praxis/Sonstiges", "bleibt");
    // A value the new section holds already is not overwritten; the old one stays too.
    store.setValue("123456/SVABRZR", "5");
    d->ctx().setSetting(setting::DiskettePath, "/mnt/usb");

    const PracticeSettingsLoaded loaded = practiceSettingsRead(d->ctx());
    PracticeSettings s = loaded.fields;
    s.vpnrLeistErbr = "123456";
    ASSERT_TRUE(practiceSettingsSave(d->ctx(), s, loaded).ok);

    // Saving the first partner number makes "123456" the practice section and moves the practice
    // values into it, loose keys included. Where the new section already holds a value, its 5
    // wins, and the old 3 stays behind as the only key left under "Praxis".
    EXPECT_EQ(d->ctx().practiceSection(), "123456");
    EXPECT_EQ(d->ctx().setting(setting::PrinterDevice), "Labor");
    EXPECT_EQ(d->ctx().setting(setting::BillingYear), "2024");
    EXPECT_EQ(d->ctx().setting(setting::BillingPeriod), "5");
    EXPECT_EQ(store.value("123456/Sonstiges").toString(), "bleibt");
    EXPECT_EQ(store.value("Praxis/SVABRZR").toString(), "3");
    store.beginGroup("Praxis");
    EXPECT_EQ(store.allKeys(), QStringList{"SVABRZR"});
    store.endGroup();
    EXPECT_EQ(d->ctx().setting(setting::DiskettePath), "/mnt/usb");  // this workstation's, not the practice's
}

TEST(PracticeData, TheFirstMissingDatumIsNamed)
{
    const QString address = "Adressdaten fehlen! Bitte ergänzen Sie die Benutzereinstellungen.";
    const QString state =
        "Das Bundesland der Ordination ist nicht eingetragen! Bitte Datei/Einstellungen ändern! (ab 2005/10)";
    const QString bank = "Bankverbindung: BIC oder IBAN fehlt! Bitte ergänzen Sie die Benutzereinstellungen...";
    const QString dvr = "DVR-Nummer fehlt! Bitte Datei/Einstellungen ändern!";
    const QString uid = "UID-Nummer fehlt! Bitte Datei/Einstellungen ändern!";
    const struct {
        const char* name;
        std::map<int, QString> values;
        std::optional<QString> missing;
    } cases[] = {
        {"complete",
         {{264, "Ordi"}, {272, "5"}, {276, "BIC"}, {277, "IBAN"}, {501, "0000000"}, {503, "ATU1"}},
         std::nullopt},
        {"nothing", {}, address},
        {"name and state, no IBAN", {{264, "Ordi"}, {272, "5"}, {276, "BIC"}, {501, "1"}, {503, "ATU1"}}, bank},
        {"no BIC", {{264, "Ordi"}, {272, "5"}, {277, "IBAN"}, {501, "1"}, {503, "ATU1"}}, bank},
        {"state 0", {{264, "Ordi"}, {272, "0"}, {276, "B"}, {277, "I"}, {501, "1"}, {503, "U"}}, state},
        {"state not a number", {{264, "Ordi"}, {272, "x"}, {276, "B"}, {277, "I"}, {501, "1"}, {503, "U"}}, state},
        {"no DVR", {{264, "Ordi"}, {272, "9"}, {276, "B"}, {277, "I"}, {503, "U"}}, dvr},
        {"no UID", {{264, "Ordi"}, {272, "9"}, {276, "B"}, {277, "I"}, {501, "1"}}, uid},
    };
    for (const auto& c : cases) {
        // The map holds only the case's values, so every number not listed is absent.
        ParameterMap p;
        for (const auto& [number, value] : c.values)
            p.put(number, value);
        EXPECT_EQ(missingPracticeData(p), c.missing) << c.name;
    }
}

// The suite is instantiated once per backend from testBackends, with names from backendName.
INSTANTIATE_TEST_SUITE_P(Backends, PracticeTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
