/*
 * Drives the billing window, and the main window's button that opens it, once per test backend.
 * SetUp builds a practice with its parameters, two funds and one patient, and fixes the clock at
 * 16.11.2026 09:00. Each test adds claims through the fixture helpers and opens the window on last
 * month's period with one fund's row current. It then clicks buttons or calls slots, and reads
 * back grids, note texts, button states, prompter messages, archive rows and written files. Hooks
 * and showPreview stand in for the claim editor, the file copies and the print preview, so the
 * tests record what would have been opened, copied or shown.
 */
#include "ui/billing/frmabrechnung.h"

#include "core/patients/vsnr.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "printed.h"
#include "ui/common/dropdown.h"
#include "ui/masterdata/frmsteinstellungen.h"
#include "ui/shell/frmmain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>

using namespace opx;
using namespace opx::test;

namespace {

// Writes a global parameter, usable before and after SetUp; the caller must reload ctx().params()
// for the window to see the new value.
void setParam(Database& db, int number, const QString& value)
{
    // Upsert: when the UPDATE reports zero rows for PARNR at PLATZNUMMER 0, the row does not exist
    // yet and is inserted with type "G" and an empty BEZ.
    if (db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ? AND PLATZNUMMER = 0"),
                   {value, number}) == 0)
        insertRow(db, QStringLiteral("OPX_STPAR"),
                  {{"PLATZNUMMER", 0}, {"PARNR", number}, {"TYP", "G"}, {"BEZ", ""}, {"WERT", value}});
}

// The first serial number that passes the check for a birth date "dd.mm.yyyy".
QString validSerial(const QString& dc10)
{
    // Reorders "dd.mm.yyyy" into yyyymmdd, e.g. "07.03.1961" becomes "19610307", the form
    // fncCalcVSNR is called with here.
    const QString dc8 = dc10.right(4) + dc10.mid(3, 2) + dc10.left(2);
    // Tries four-digit serials in ascending order, so the result is the same for a given date on
    // every run.
    for (int n = 1000; n < 10000; ++n)
        if (fncCalcVSNR(QString::number(n), dc8))
            return QString::number(n);
    // An empty string means no serial from 1000 to 9999 passed.
    return {};
}

// A practice whose data the billing needs are complete, two funds, and
// claims handed over in last month.
class BillingWindow : public BackendTest {
protected:
    void SetUp() override
    {
        // The base class may skip an unavailable backend; everything below needs a live database,
        // so SetUp stops there.
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // A fixed clock makes "last month" October 2026 in every run, which is why the notes below
        // read "bis 31.10.2026".
        d->t.clock.set(QDateTime(today, QTime(9, 0)));
        Database& db = d->db();
        const std::pair<int, const char*> params[] = {{100, "123456"},
                                                      {264, "Kontaktlinsen Österle"},
                                                      {266, "Hauptstraße 1"},
                                                      {267, "1010"},
                                                      {268, "Wien"},
                                                      {272, "9"},
                                                      {275, "4"},
                                                      {276, "BKAUATWW"},
                                                      {277, "AT611904300234573201"},
                                                      {501, "1234567"},
                                                      {502, "57"},
                                                      {503, "ATU12345678"}};
        // Each pair goes through setParam, so rows already present are overwritten rather than
        // duplicated.
        for (const auto& [number, value] : params)
            setParam(db, number, QString::fromUtf8(value));
        // Reloaded after the writes so the context's cached parameters match the table before any
        // window reads them.
        d->ctx().params().load(db);
        insertFund(db, 1,
                   {{"BEZ", "Gebietskasse Wien"},
                    {"KBEZ", "GKK Wien"},
                    {"SVKASSNR", "11"},
                    {"SVBLNR", 1},
                    {"SVADRCODE", 1},
                    {"UIDNR", "ATU11111111"}});
        insertFund(db, 5,
                   {{"BEZ", "Kasse Nord"},
                    {"KBEZ", "Nord"},
                    {"SVKASSNR", "5"},
                    {"SVBLNR", 3},
                    {"SVADRCODE", 2},
                    {"UIDNR", "ATU55555555"}});
        // Patient 1 gets a serial computed for its own birth date, and a street, so its claims
        // raise no patient error; patient 2 in the first test is built to differ on both.
        insertPatient(db, 1,
                      {{"PNNAME", "Adler"},
                       {"PVNAME", "Anna"},
                       {"PGEBDC10", "07.03.1961"},
                       {"PSVNR", validSerial("07.03.1961")},
                       {"PSTRASSE", "Gasse 2"},
                       {"PPLZ", "1020"},
                       {"PORT", "Wien"},
                       {"PGESCH", "2"}});
    }

    // A signed claim with one lens position, handed over `monthsBack` months ago.
    void claim(int id, int pid, int kassid, int monthsBack = 1)
    {
        // With today at 16.11.2026 and monthsBack 1 this is 13.10.2026, inside the October period;
        // monthsBack 0 gives 13.11.2026, after that period's end, so such a claim is ready only
        // for November.
        const QDate vdat = today.addMonths(-monthsBack).addDays(-3);
        // The approval, receipt and billing dates follow one and two days after VDAT, and KZSIGN 1
        // marks the claim signed; the last test clears these fields to produce waiting claims.
        insertClaim(d->db(), id, pid, kassid,
                    {{"VDAT", vdat},
                     {"DATBEW", vdat.addDays(1)},
                     {"DATEMP", vdat.addDays(2)},
                     {"DATABR", vdat.addDays(2)},
                     {"KZSIGN", 1},
                     {"DIAG", "Myopie"},
                     {"BEWNR", "B-77"},
                     {"SBTYP", "P"},
                     {"SBPRZ", 10}});
        // Position ids are 5000 plus the claim id, so several claims in one test never clash on
        // the position key.
        insertClaimPosition(d->db(), 5000 + id, id,
                            {{"POSNR", "KL01"},
                             {"KBEZ", "Linse"},
                             {"TARIFNETTO", 100.0},
                             {"TARIFBRUTTO", 120.0},
                             {"RSPH", "-2,50"},
                             {"LSPH", "-2,25"},
                             {"KREG", "1"}});
    }

    // The window on last month's period, the fund's row current.
    std::unique_ptr<ui::frmAbrechnung> window(int kassid)
    {
        const QDate period = today.addMonths(-1);
        // The year and period settings are written before construction so load() picks last month
        // as the current choice.
        d->ctx().setSetting(setting::BillingYear, period.toString(QStringLiteral("yy")));
        d->ctx().setSetting(setting::BillingPeriod, QString::number(period.month()));
        auto w = std::make_unique<ui::frmAbrechnung>(d->ctx());
        w->load();
        auto* gd1 = w->findChild<QTableView*>("gd1");
        // Column 0 holds the fund id; the matching row is made current. If no row matches, no row
        // is made current, as in the test that starts without claims.
        for (int row = 0; row < gd1->model()->rowCount(); ++row)
            if (gd1->model()->index(row, 0).data().toInt() == kassid)
                gd1->setCurrentIndex(gd1->model()->index(row, 2));
        return w;
    }

    QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
    // Joins columns 2 and 3 of each fund row as "label=value", e.g. "K1=2" while fund 1 has two
    // ready claims, giving tests one comparable string per row.
    QStringList fundsListed(QWidget* w)
    {
        QStringList out;
        const QAbstractItemModel* m = w->findChild<QTableView*>("gd1")->model();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, 2).data().toString() + "=" + m->index(row, 3).data().toString();
        return out;
    }
    // Counts rows in OPX_KASSABR; a real run that succeeds adds one, while a test run or a run
    // with errors leaves the count unchanged.
    int archived() { return d->db().scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_KASSABR")).toInt(); }

    const QDate today{2026, 11, 16};
    std::unique_ptr<DbContext> d;
};

// Errors and warnings are listed with their kind and colour, the protocol in
// its font with its bold pieces; a test run leaves the file buttons off and
// archives nothing, a real run with errors neither. Only rows naming a claim
// open it.
TEST_P(BillingWindow, ErrorsAndWarningsAreListedInTheirColours)
{
    // Setting parameter 272 to "0" leads to the error row below that carries claim id 0; the other
    // tests keep the SetUp value and bill without errors.
    setParam(d->db(), 272, "0");
    d->ctx().params().load(d->db());
    // Patient 2 has the serial "1111" and no street, which yields the warning and the error that
    // both name claim 1002.
    insertPatient(d->db(), 2,
                  {{"PNNAME", "Berger"},
                   {"PVNAME", "Bernd"},
                   {"PGEBDC10", "24.12.2010"},
                   {"PSVNR", "1111"},
                   {"PPLZ", "1020"},
                   {"PORT", "Wien"},
                   {"PGESCH", "1"}});
    claim(1001, 1, 1);
    claim(1002, 2, 1);
    const auto w = window(1);
    std::vector<int> opened;
    w->hooks.openClaim = [&](int id) { opened.push_back(id); };

    // The test run and the real run are checked against the same expectations, because a real run
    // with errors must end like a test run.
    for (const char* run : {"sfTest", "sfAbr"}) {
        SCOPED_TRACE(run);
        button(w.get(), run)->click();
        auto* gdErr = w->findChild<QTableView*>("gdErr");
        const QAbstractItemModel* m = gdErr->model();
        QStringList rows;
        for (int row = 0; row < m->rowCount(); ++row) {
            rows << m->index(row, 0).data().toString() + "|" + m->index(row, 1).data().toString() + "|" +
                        m->index(row, 2).data().toString();
            // Rows of kind "Fehler" must be red and every other row yellow, across all three
            // columns.
            const QColor want =
                m->index(row, 1).data().toString() == "Fehler" ? ui::frmAbrechnung::kRot : ui::frmAbrechnung::kGelb;
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(m->index(row, col).data(Qt::BackgroundRole).value<QBrush>().color(), want) << row;
        }
        EXPECT_EQ(rows, QStringList({"0|Fehler|Bundesland in Datei/Einstellungen fehlt!",
                                     "1002|Warnung|Patient: SV-Nummer ungültig!", "1002|Fehler|Strasse fehlt!"}));
        for (const char* b : {"sfProtokoll", "sfDisk", "sfElda"})
            EXPECT_FALSE(button(w.get(), b)->isEnabled()) << b;
        EXPECT_EQ(archived(), 0);
        // Fund 1 stays listed with both claims, because nothing was billed.
        EXPECT_EQ(fundsListed(w.get()), QStringList({"K1=2"}));

        auto* txInfo = w->findChild<QTextEdit*>("txInfo");
        EXPECT_EQ(txInfo->font().family(), "Lucida Console");
        EXPECT_EQ(txInfo->font().pointSize(), 8);
        const QString text = txInfo->toPlainText();
        EXPECT_TRUE(text.contains("Anzahl Scheine: 2")) << text.toStdString();
        // The run's head line is bold and underlined, the patient's name bold.
        QTextCursor at = txInfo->document()->find("Abrechnung Nr.");
        ASSERT_FALSE(at.isNull());
        EXPECT_TRUE(at.charFormat().fontUnderline());
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
        at = txInfo->document()->find("Adler Anna");
        ASSERT_FALSE(at.isNull());
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
        at = txInfo->document()->find("Adresse:");
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);

        // Row 0 carries claim id 0 and must not open anything, while row 2 names claim 1002; over
        // both runs this gives exactly {1002, 1002}.
        for (int row : {0, 2}) {
            gdErr->setCurrentIndex(m->index(row, 2));
            w->gdErr_DblClick();
        }
    }
    EXPECT_EQ(opened, std::vector<int>({1002, 1002}));
    // Only the real run reports that no billing was created; the loop ran it last.
    EXPECT_TRUE(d->t.prompter.texts().contains("Es wurde keine Kassenabrechnung erstellt!"));
}

// A real run stores and shows the cover sheet (with the normal pointer),
// switches the file buttons on for its own file, and the fund leaves the list.
TEST_P(BillingWindow, ARealRunShowsTheCoverSheetAndDropsTheFund)
{
    claim(1001, 1, 1);
    claim(1003, 1, 1);
    // Claim 1004 belongs to fund 5, so the second fund remains listed after fund 1 is billed.
    claim(1004, 1, 5);
    const auto w = window(1);
    EXPECT_EQ(fundsListed(w.get()), QStringList({"K1=2", "K5=1"}));
    std::vector<QStringList> shown;
    // Starts true so the check below passes only if the preview ran with the busy cursor already
    // restored.
    bool busyWhileShown = true;
    w->showPreview = [&](ui::DruckInput in) {
        shown.push_back(printedLines(in.document));
        busyWhileShown = QApplication::overrideCursor() != nullptr;
        return ui::DruckResult{};
    };
    QStringList copied;
    w->hooks.toDisk = [&](const QString& f) { copied << "Diskette " + f; };
    w->hooks.toElda = [&](const QString& f) { copied << "ELDA " + f; };

    button(w.get(), "sfAbr")->click();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains("Deckblatt für Heilbehelfe/Hilfsmittelabrechnung"));
    EXPECT_TRUE(shown[0].contains("1000"));
    EXPECT_FALSE(busyWhileShown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The progress bar's range is the number of claims billed, 1001 and 1003.
    EXPECT_EQ(w->findChild<QProgressBar*>("pbRun")->maximum(), 2);
    // The first billing gets number 1000, which also appears on the cover sheet and in the file
    // names checked below.
    EXPECT_EQ(d->t.prompter.texts().last(), "Die Kassenabrechnung Nr. 1000 wurde erstellt!");
    EXPECT_EQ(w->lastBilling(), 1000);
    EXPECT_EQ(archived(), 1);
    EXPECT_EQ(fundsListed(w.get()), QStringList({"K5=1"}));
    for (const char* b : {"sfProtokoll", "sfDisk", "sfElda", "sfTest", "sfAbr", "sfBeenden"})
        EXPECT_TRUE(button(w.get(), b)->isEnabled()) << b;
    EXPECT_TRUE(QFile::exists(QDir(d->ctx().printFolder()).filePath("dhh_1000.vs")));
    EXPECT_TRUE(QFile::exists(QDir(d->ctx().printFolder()).filePath("KADB_1000.vs")));

    // A test run of the other fund keeps the buttons on the billing's file.
    auto* gd1 = w->findChild<QTableView*>("gd1");
    // After billing, fund 5 is the only row, so row 0 selects it.
    gd1->setCurrentIndex(gd1->model()->index(0, 2));
    button(w.get(), "sfTest")->click();
    EXPECT_EQ(archived(), 1);
    button(w.get(), "sfDisk")->click();
    button(w.get(), "sfElda")->click();
    // Both copies still use the file of billing 1000; its name is built from parameter 100
    // ("123456") and the billing number.
    EXPECT_EQ(copied, QStringList({"Diskette HH123456-KA1000.dat", "ELDA HH123456-KA1000.dat"}));
}

// The period last used is chosen again and decides which claims are ready;
// closing the window stores the choice.
TEST_P(BillingWindow, ThePeriodDecidesTheFundListAndIsStored)
{
    claim(1001, 1, 1, 1);
    // This claim's dates fall in November, so only claim 1001 is ready for the October period at
    // first.
    claim(1002, 1, 1, 0);
    const auto w = window(1);
    auto* period = w->findChild<QComboBox*>("ddABZR");
    auto* year = w->findChild<QComboBox*>("ddSVABRJAHR");
    EXPECT_EQ(ui::dropDownCode(period), QString::number(today.addMonths(-1).month()));
    EXPECT_EQ(year->currentText(), today.addMonths(-1).toString("yy"));
    // The year list spans from three years back to one year ahead, 23 to 27 here, with last
    // month's year preselected.
    EXPECT_EQ(year->count(), 5);
    EXPECT_EQ(year->itemText(0), today.addYears(-3).toString("yy"));
    EXPECT_EQ(year->itemText(4), today.addYears(1).toString("yy"));
    EXPECT_EQ(fundsListed(w.get()), QStringList({"K1=1"}));

    // Switching to November re-reads the fund list at once, and now both claims are ready.
    ui::setDropDownCode(period, QString::number(today.month()));
    EXPECT_EQ(fundsListed(w.get()), QStringList({"K1=2"}));
    // Closing by reject still stores the period and year shown, November and "26".
    w->reject();
    EXPECT_EQ(d->ctx().setting(setting::BillingPeriod), QString::number(today.month()));
    EXPECT_EQ(d->ctx().setting(setting::BillingYear), today.toString("yy"));
}

// An empty fund list explains itself: the note says nothing is ready by the
// period's end and, per fund, how many claims wait for what; the waiting
// claims are listed with their reasons and open in the editor (double click
// or Enter), after which the lists are read anew. The runs are off with the
// reason while nothing is ready, and so are the file buttons before a billing.
TEST_P(BillingWindow, AnEmptyFundListSaysWhatTheClaimsWaitFor)
{
    // No claims exist yet, so the fund list is empty and no fund row becomes current.
    const auto w = window(1);
    auto* note = w->findChild<QLabel*>("lbWarten");
    auto* waiting = w->findChild<QTableView*>("gdWarten");
    ASSERT_TRUE(note && waiting);
    const auto rows = [&] {
        QStringList out;
        const QAbstractItemModel* m = waiting->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < m->columnCount(); ++col)
                cells << m->index(row, col).data().toString();
            out << cells.join('|');
        }
        return out;
    };
    // Checks that a disabled button's reason appears both as tooltip and as accessible
    // description, and that an enabled button has no description; it returns the reason, or empty
    // when enabled.
    const auto reasonOf = [&](const char* name) {
        QPushButton* b = button(w.get(), name);
        EXPECT_EQ(b->accessibleDescription(), b->isEnabled() ? QString() : b->toolTip()) << name;
        return b->isEnabled() ? QString() : b->toolTip();
    };

    EXPECT_EQ(note->text(),
              "Keine Scheine zur Abrechnung bereit bis 31.10.2026.\n"
              "Bis zu diesem Tag ist kein Schein offen.");
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(waiting->isHidden());
    for (const char* run : {"sfTest", "sfAbr"})
        EXPECT_EQ(reasonOf(run), "Keine Scheine zur Abrechnung bereit");
    for (const char* file : {"sfProtokoll", "sfDisk", "sfElda"})
        EXPECT_EQ(reasonOf(file), "Erst nach einer erfolgreichen Abrechnung verfügbar");

    claim(1001, 1, 1);
    claim(1002, 1, 5);
    claim(1003, 1, 5);
    // Claim 1001 loses its approval and billing dates, 1002 and 1003 their signature, and 1003 its
    // lens values as well, so each waiting reason in the note and grid shows up.
    d->db().execute("UPDATE OPX_SCHEIN SET DATBEW = NULL, DATABR = NULL WHERE SCHEINID = 1001");
    d->db().execute("UPDATE OPX_SCHEIN SET KZSIGN = 0 WHERE SCHEINID IN (1002, 1003)");
    d->db().execute("UPDATE OPX_SCHEINPOS SET RSPH = NULL, LSPH = NULL WHERE SCHEINID = 1003");
    // The window reads the claims only when asked, so the list is requested again after the
    // database changes.
    w->fncReqKass();
    EXPECT_TRUE(fundsListed(w.get()).isEmpty());
    EXPECT_EQ(note->text(),
              "Keine Scheine zur Abrechnung bereit bis 31.10.2026.\n"
              "Diese Scheine warten noch (Doppelklick öffnet den Schein):\n"
              "   K1: 1 Schein wartet (1 ohne „bewilligt am“)\n"
              "   K5: 2 Scheine warten (2 ohne Unterschrift, 1 mit Fehlern)");
    EXPECT_FALSE(waiting->isHidden());
    EXPECT_EQ(rows(), QStringList({"1001|K1|Adler Anna|„bewilligt am“ fehlt", "1002|K5|Adler Anna|Unterschrift fehlt",
                                   "1003|K5|Adler Anna|Unterschrift fehlt; Fehler: Schein: Brillenwerte fehlen! - "
                                   "verpflichtend seit 10/2018!"}));
    EXPECT_EQ(reasonOf("sfTest"), "Keine Scheine zur Abrechnung bereit");

    // The claim opened is saved ready meanwhile: its fund comes up, the runs go on.
    std::vector<int> opened;
    // The hook stands in for the editor and saves the claim as ready, so the re-read that follows
    // must list fund 1 and drop the claim from the waiting grid.
    w->hooks.openClaim = [&](int id) {
        opened.push_back(id);
        d->db().execute("UPDATE OPX_SCHEIN SET DATBEW = DATEMP, DATABR = DATEMP WHERE SCHEINID = ?", {id});
    };
    waiting->setCurrentIndex(waiting->model()->index(0, 3));
    // Enter on the current row opens its claim, just like a double click.
    QTest::keyClick(waiting, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<int>({1001}));
    EXPECT_EQ(fundsListed(w.get()), QStringList({"K1=1"}));
    EXPECT_EQ(note->text(),
              "Noch nicht bereit bis 31.10.2026 (Doppelklick öffnet den Schein):\n"
              "   K5: 2 Scheine warten (2 ohne Unterschrift, 1 mit Fehlern)");
    EXPECT_EQ(rows().size(), 2);
    for (const char* run : {"sfTest", "sfAbr"})
        EXPECT_EQ(reasonOf(run), QString());

    // A double click on a claim still waiting opens it; it stays current.
    w->hooks.openClaim = [&](int id) { opened.push_back(id); };
    // With claim 1001 gone the waiting rows are 1002 and 1003, so row 1 is claim 1003.
    waiting->setCurrentIndex(waiting->model()->index(1, 1));
    Q_EMIT waiting->doubleClicked(waiting->model()->index(1, 1));
    EXPECT_EQ(opened, std::vector<int>({1001, 1003}));
    // The hook changes nothing here, so after the re-read the same row must stay current.
    EXPECT_EQ(waiting->currentIndex().row(), 1);
}

// "Abrech. Neu" opens the billing window only with the practice data complete;
// otherwise the settings come up instead.
TEST_P(BillingWindow, TheClaimListOpensItOnlyWithThePracticeDataComplete)
{
    ui::frmMain main(d->ctx());
    int opened = 0;
    main.showBilling = [&] { ++opened; };
    main.findChild<QPushButton*>("sfAbrNeu")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(main.findChild<QPushButton*>("sfAbrNeu")->toolTip(), "Neue Abrechnungsdiskette erstellen");

    // Clearing parameter 277 and reloading makes the practice data incomplete, so the button must
    // open the settings instead of the billing window.
    setParam(d->db(), 277, "");
    d->ctx().params().load(d->db());
    ModalSteps steps;
    // The settings dialog is modal; ModalSteps rejects it when it appears, and done() proves it
    // actually appeared.
    steps.on<ui::frmStEinstellungen>([](ui::frmStEinstellungen* s) { s->reject(); });
    main.findChild<QPushButton*>("sfAbrNeu")->click();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(d->t.prompter.texts().contains(
        "Bankverbindung: BIC oder IBAN fehlt! Bitte ergänzen Sie die Benutzereinstellungen..."));
}

// Every test above runs once per backend from testBackends(), and the backend name labels each
// instance.
INSTANTIATE_TEST_SUITE_P(Backends, BillingWindow, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
