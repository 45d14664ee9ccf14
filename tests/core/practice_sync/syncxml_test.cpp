/*
 * Runs the XML practice sync end to end against each test database backend. A byte buffer goes to
 * syncXmlData, which matches or creates a patient row in OPX_PAT, writes the converted personal,
 * insured-person and eye values, and may open a claim in OPX_SCHEIN. XmlHost stands in for the
 * user interface, recording status texts, reloads and front requests. The fake prompter supplies
 * queued Yes/No answers and records every message shown. Each test queues its prompter answers
 * before calling sync, then reads columns back with pat and compares them with the expected stored
 * text.
 */
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertFund;
using opx::test::insertPatient;

namespace {

// Records every callback the sync makes, so tests can check the count and order of UI effects; the
// choose methods return the preset index fields, which no test here changes from 0.
struct XmlHost : SyncHost {
    QStringList statuses;
    int fundChoice = 0;
    int patientChoice = 0;
    std::vector<int> reloads;
    int fronts = 0;
    void status(const QString& text) override { statuses << text; }
    int choosePatient(const QString&, const std::vector<PatientStore::ListRow>&) override { return patientChoice; }
    int chooseFund() override { return fundChoice; }
    void bringToFront() override { ++fronts; }
    void reloadClaimList(int scheinId) override { reloads.push_back(scheinId); }
};

// Wraps the patient fields in Sync/PatientData under a UTF-8 declaration; rest lands after
// PatientData but still inside Sync, which is where HealthInsurance, InsuredData and the eye
// blocks go.
QByteArray document(const QString& patient, const QString& rest = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sync><PatientData>") + patient +
            QStringLiteral("</PatientData>") + rest + QStringLiteral("</Sync>"))
        .toUtf8();
}

class SyncXmlTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Skipped backends return before d is made, so the helpers below are only reached for
        // backends that run.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // Sets parameter 254 to "1" and then reloads the parameter cache, so the sync reads the
        // new value.
        fncParSet(ctx(), 254, "1");
        ctx().params().load(db());
        // Fund 1005 carries EXTID 19, the code the first test sends as ExtInsuranceCode, so the
        // sync resolves it to KASSID 1005.
        insertFund(db(), 1005, {{"EXTID", "19"}});
    }
    Database& db() { return d->db(); }
    AppContext& ctx() { return d->ctx(); }
    opx::test::FakePrompter& prompter() { return d->t.prompter; }
    // Hands the bytes over directly under the name zorsync.xml, so no file is read; only
    // AMissingFileAndAnOpenClaim goes through fncSyncXML with a path.
    SyncOutcome sync(const QByteArray& bytes) { return syncXmlData(ctx(), host, "zorsync.xml", bytes); }
    QVariant pat(int pid, const char* column)
    {
        // The column name is formatted into the SQL text because identifiers cannot be bound; only
        // the PID is a bound value, and every caller passes a literal column name.
        return db().scalar(QStringLiteral("SELECT %1 FROM OPX_PAT WHERE PID = ?").arg(QLatin1String(column)), {pid});
    }

    std::unique_ptr<DbContext> d;
    XmlHost host;
};

TEST_P(SyncXmlTest, ANewPatientWithEyeValuesFundAndClaim)
{
    // EXTID 77 matches PatientID 77 in the document, so the existing row 501 is updated; the three
    // pre-filled columns are there to show the sync nulls them.
    insertPatient(db(), 501, {{"EXTID", "77"}, {"BRILLER", "alt"}, {"EXTINFO", "alt"}, {"KERATCLL", "alt"}});
    // The single Yes answers the new-claim question whose text is checked at the end.
    prompter().answers = {Answer::Yes};
    // &#233; goes through the reference table and ends as plain e, giving Renee. The quote,
    // percent and underscore in FirstName must be stored literally. DateOfBirth is empty, so the
    // birth date comes from the last six SVNR10 digits, 150380, and PSVNR from the first four,
    // 1234.
    const SyncOutcome out = sync(
        document("<PatientID>77</PatientID><LastName>Ren&#233;e</LastName><FirstName>O'Neil 5%_</FirstName>"
                 "<SVNR10>1234150380</SVNR10><DateOfBirth></DateOfBirth><TitlePrae>Dr.</TitlePrae><Gender>W</Gender>"
                 "<Address>Gasse 2</Address><ZipCode>8010</ZipCode><City>Graz</City><Tel1>0316</Tel1><Tel2>0664</Tel2>"
                 "<EMail>a@b.at</EMail><CountryCode>0</CountryCode>",
                 "<HealthInsurance><ExtInsuranceCode>19</ExtInsuranceCode><KAT>0</KAT><RGB>1</RGB></HealthInsurance>"
                 "<Glasses><R><Sphere>1.25</Sphere><Axis>5</Axis><Addition>**.**</Addition></R></Glasses>"
                 "<Eccentricity><L><Horizontal>0.5</Horizontal><Vertical>-0.25</Vertical></L></Eccentricity>"));
    ASSERT_TRUE(out.completed) << prompter().texts().join("\n").toStdString();
    EXPECT_EQ(out.pid, 501);
    // Gender W stores 2, CountryCode 0 stores AUT, and ExtInsuranceCode 19 yields KASSID 1005. For
    // the right glasses, Sphere 1.25 becomes +1,25, Axis 5 becomes 005 and the starred Addition
    // gives 0. A side without data stays an empty text.
    const std::pair<const char*, QString> expected[] = {
        {"PNNAME", "Renee"},
        {"PVNAME", "O'Neil 5%_"},
        {"PGEBDC10", "15.03.1980"},
        {"PSVNR", "1234"},
        {"PTITEL", "Dr."},
        {"PGESCH", "2"},
        {"PSTRASSE", "Gasse 2"},
        {"PPLZ", "8010"},
        {"PORT", "Graz"},
        {"PTEL", "0316"},
        {"PTELMOBIL", "0664"},
        {"PEMAIL", "a@b.at"},
        {"PLAND", "AUT"},
        {"KASSID", "1005"},
        {"SVKATNR", "1"},
        {"REZGEBFREI", "1"},
        {"KZNOSB", "1"},
        {"XGLASSESR", "Sph:+1,25|Zyl:|Axe:005|Add: 0"},
        {"XGLASSESL", ""},
        {"XECCENTR", ""},
        {"XECCENTL", "Sup:|Nas:|Temp:|Inf:|ExH:+0,50|ExV:-0,25|ExG:|Axe:"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(pat(501, column).toString(), value) << column;
    EXPECT_EQ(pat(501, "PGEBDAT").toDate(), QDate(1980, 3, 15));
    // Columns the document does not carry are reset to NULL rather than kept.
    for (const char* column : {"BRILLER", "EXTINFO", "KERATCLL"})
        EXPECT_TRUE(pat(501, column).isNull()) << column;
    ASSERT_NE(out.scheinId, 0);
    // The new claim is tied to the fund resolved from the document.
    EXPECT_EQ(db().scalar("SELECT KASSID FROM OPX_SCHEIN WHERE SCHEINID = ?", {out.scheinId}).toInt(), 1005);
    EXPECT_EQ(db().scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = ?", {out.scheinId}).toInt(), 0);
    EXPECT_EQ(prompter().shown.back().text, "Soll ein neuer Schein für 'Dr. Renee O'Neil 5%_' angelegt werden?");
    // One run reloads the new claim exactly once, ends with the finish status and brings the
    // window to the front once.
    EXPECT_EQ(host.reloads, std::vector<int>{out.scheinId});
    EXPECT_EQ(host.statuses.back(), "Sync fertig.");
    EXPECT_EQ(host.fronts, 1);
}

TEST_P(SyncXmlTest, BirthDateAndSvNumberRules)
{
    struct Case {
        const char* name;
        const char* svnr;
        const char* birth;
        const char* gebdc10;
        QDate gebdat;
        const char* psvnr;
    };
    // Second case: eight digits cannot be split, so PSVNR becomes 0000 over the stored 9999 and
    // the birth date comes from DateOfBirth. Third case: month 13 in 151380 is stored as
    // 01.01.1980 in both the text and the date column.
    const Case cases[] = {
        {"from the SV digits", "1234150380", "", "15.03.1980", QDate(1980, 3, 15), "1234"},
        {"SV number too short", "12345678", "15.03.1980", "15.03.1980", QDate(1980, 3, 15), "0000"},
        {"month 13", "4321151380", "", "01.01.1980", QDate(1980, 1, 1), "4321"},
    };
    int pid = 600;
    for (const Case& c : cases) {
        // Each case uses a fresh PID from 601 up, matched through an EXTID equal to that PID.
        ++pid;
        insertPatient(db(), pid, {{"EXTID", QString::number(pid)}, {"PSVNR", "9999"}});
        // No declines the new-claim question, so no claim is created.
        prompter().answers = {Answer::No};
        const SyncOutcome out = sync(document(QStringLiteral("<PatientID>%1</PatientID><LastName>A</LastName>"
                                                             "<FirstName>B</FirstName><SVNR10>%2</SVNR10>"
                                                             "<DateOfBirth>%3</DateOfBirth>")
                                                  .arg(pid)
                                                  .arg(c.svnr, c.birth)));
        ASSERT_TRUE(out.completed) << c.name;
        EXPECT_EQ(pat(pid, "PGEBDC10").toString(), c.gebdc10) << c.name;
        EXPECT_EQ(pat(pid, "PGEBDAT").toDate(), c.gebdat) << c.name;
        EXPECT_EQ(pat(pid, "PSVNR").toString(), c.psvnr) << c.name;
    }
    // Without any birth date the stored one stays, after the warning.
    insertPatient(db(), 700, {{"EXTID", "700"}, {"PGEBDC10", "02.02.1972"}});
    // Clearing shown makes the birth date warning the first message of this run.
    prompter().shown.clear();
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync(document("<PatientID>700</PatientID><LastName>A</LastName>")).completed);
    EXPECT_EQ(pat(700, "PGEBDC10").toString(), "02.02.1972");
    ASSERT_GE(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].title, "ZOR3-Achtung");
    EXPECT_EQ(prompter().shown[0].text,
              "Das Geburtsdatum des Patienten\nwurde von der Schnittstelle nicht "
              "übergeben!\n\nBitte Geb.Datum und SVNR manuell prüfen!");
}

TEST_P(SyncXmlTest, TheMainInsuredPersonIsKeptOnlyWhenSomeoneElse)
{
    insertPatient(db(), 501, {{"EXTID", "1"}});
    const QString patient =
        "<PatientID>1</PatientID><LastName>Kind</LastName><FirstName>K</FirstName>"
        "<SVNR10>1111010115</SVNR10><DateOfBirth>01.01.2015</DateOfBirth>";
    prompter().answers = {Answer::No};
    // InsuredData naming a different person fills the V columns; Gender M stores 1.
    ASSERT_TRUE(sync(document(patient,
                              "<InsuredData><LastName>Vater</LastName><FirstName>V</FirstName>"
                              "<SVNR10>2222020270</SVNR10><DateOfBirth>02.02.1970</DateOfBirth>"
                              "<Gender>M</Gender><TitlePrae>Ing.</TitlePrae></InsuredData>"))
                    .completed);
    EXPECT_EQ(pat(501, "VNNAME").toString(), "Vater");
    EXPECT_EQ(pat(501, "VSVNR").toString(), "2222");
    EXPECT_EQ(pat(501, "VGEBDC10").toString(), "02.02.1970");
    EXPECT_EQ(pat(501, "VGESCH").toString(), "1");
    EXPECT_EQ(pat(501, "VTITEL").toString(), "Ing.");

    prompter().answers = {Answer::No};
    // When InsuredData repeats the patient's own name, SVNR and birth date, the V columns are
    // cleared to empty text and VGEBDC10 to NULL.
    ASSERT_TRUE(sync(document(patient,
                              "<InsuredData><LastName>Kind</LastName><SVNR10>1111010115</SVNR10>"
                              "<DateOfBirth>01.01.2015</DateOfBirth></InsuredData>"))
                    .completed);
    EXPECT_EQ(pat(501, "VNNAME").toString(), "");
    EXPECT_EQ(pat(501, "VSVNR").toString(), "");
    EXPECT_EQ(pat(501, "VTITEL").toString(), "");
    EXPECT_TRUE(pat(501, "VGEBDC10").isNull());
}

TEST_P(SyncXmlTest, BadDocumentsAttachNothing)
{
    // Row 501 has an empty EXTID, so a document with an empty PatientID must not be matched to it;
    // any write through such a match would replace Leer.
    insertPatient(db(), 501, {{"EXTID", ""}, {"PNNAME", "Leer"}});
    // A real file whose text is later searched for in OPX_PAT, so the external-entity case can
    // show that its content never reaches a patient row.
    QTemporaryDir dir;
    const QString secret = dir.filePath("geheim.txt");
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GEHEIM");
    f.close();
    // Builds one a root, depth b levels, then PatientData with LastName, so nested(d) has d + 3
    // element levels.
    const auto nested = [](int depth) {
        QByteArray deep = "<a>";
        for (int i = 0; i < depth; ++i)
            deep += "<b>";
        deep += "<PatientData><LastName>Tief</LastName></PatientData>";
        for (int i = 0; i < depth; ++i)
            deep += "</b>";
        return deep + "</a>";
    };
    // warned tells whether the first prompt is titled Hinweis. Unreadable or formatless input
    // warns; a readable document with nothing to match ends without that warning.
    const struct {
        const char* name;
        QByteArray bytes;
        bool warned;
    } cases[] = {
        {"not well-formed", "<Sync><PatientData><LastName>X</Sync>", true},
        {"empty", "", true},
        {"nested too deep", nested(10'000), true},
        {"no element of the format", "<Sync><Patient><LastName>X</LastName></Patient></Sync>", true},
        {"no id, no names", document("<PatientID></PatientID>"), false},
        {"external entity",
         ("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
          "\">]><Sync><PatientData><PatientID></PatientID><LastName>&x;</LastName>"
          "</PatientData></Sync>"),
         false},
    };
    for (const auto& c : cases) {
        prompter().shown.clear();
        // Two No answers are queued for whichever questions a case raises.
        prompter().answers = {Answer::No, Answer::No};
        sync(c.bytes);
        EXPECT_EQ(pat(501, "PNNAME").toString(), "Leer") << c.name;
        EXPECT_EQ(!prompter().shown.empty() && prompter().shown[0].title == "Hinweis", c.warned) << c.name;
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM OPX_PAT WHERE PNNAME LIKE '%GEHEIM%'").toInt(), 0) << c.name;
    }
    // 100 levels deep are read.
    prompter().shown.clear();
    prompter().answers = {Answer::No};
    // nested(97) gives 1 + 97 + 2 = 100 element levels. With no PatientID present, the row
    // returned in out.pid must carry Tief.
    const SyncOutcome out = sync(nested(97));
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(pat(out.pid, "PNNAME").toString(), "Tief");
}

TEST_P(SyncXmlTest, AMissingFileAndAnOpenClaim)
{
    QTemporaryDir dir;
    // A missing file is reported in one message, and the run still closes with the finish status.
    EXPECT_FALSE(fncSyncXML(ctx(), host, dir.filePath("zorsync.xml")).completed);
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].text,
              "Das Synchronisationsfile " + dir.filePath("zorsync.xml") + " konnte nicht gefunden werden!");
    EXPECT_EQ(host.statuses, QStringList({"Sync startet ...", "Sync fertig."}));

    insertPatient(db(), 501, {{"EXTID", "9"}});
    // Claim 900 is open for patient 501, so the sync asks about an additional claim instead of a
    // new one.
    insertClaim(db(), 900, 501, 0);
    prompter().answers = {Answer::No};
    const SyncOutcome out =
        sync(document("<PatientID>9</PatientID><LastName>A</LastName>"
                      "<DateOfBirth>01.01.1990</DateOfBirth>"));
    EXPECT_EQ(prompter().shown.back().text,
              "Zu Patient 'A' besteht bereits ein offener Schein! Soll ein "
              "zusätzlicher Schein angelegt werden?");
    // Declining leaves scheinId at 0, while shownScheinId points at the open claim 900, which is
    // the claim reloaded.
    EXPECT_EQ(out.scheinId, 0);
    EXPECT_EQ(out.shownScheinId, 900);
    EXPECT_EQ(host.reloads, std::vector<int>{900});
}

// Every test runs once per backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, SyncXmlTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
