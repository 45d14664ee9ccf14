/*
 * Drives the practice settings dialog, the first-start and practice-data checks, and the raw
 * parameter grid against each backend the suite is instantiated with. Each test gets a fresh
 * DbContext from SetUp. It seeds values in OPX_STPAR with UPDATE statements, then reloads
 * ctx().params() so the map matches the table before a window or a check reads it. Answers for the
 * fake folder chooser and prompter are queued before the click that consumes them. Afterwards the
 * test checks what the window showed, what reached the table or the settings, and which prompts
 * appeared.
 */
#include "ui/masterdata/frmsteinstellungen.h"
#include "ui/masterdata/frmstpar.h"

#include "core/common/context.h"
#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/print/viewer.h"
#include "dbcontext.h"
#include "modal.h"
#include "ui/common/dropdown.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

using namespace opx;
using opx::test::DbContext;

namespace {

// Printer list with fixed names and a default, so the printer dropdown can be filled without real
// printers; print() does nothing because these tests only check which name is chosen and stored.
class ListedPrinters final : public ui::Printers {
public:
    ListedPrinters(QStringList names, QString standard) : m_names(std::move(names)), m_default(std::move(standard)) {}
    QStringList available() const override { return m_names; }
    QString defaultName() const override { return m_default; }
    void print(const print::Document&, const QString&, const QString&) override {}

private:
    QStringList m_names;
    QString m_default;
};

// When the base fixture marks the backend skipped, SetUp returns before creating d; gtest then
// does not run the test body, so d is never dereferenced null.
class SettingsWindows : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
    }
    AppContext& ctx() { return d->ctx(); }
    // Reads the raw WERT straight from the table, bypassing the loaded map; workstation 0 is the
    // global row, other numbers are the local copies made in the parameter grid, and a missing row
    // yields an empty string.
    QString stored(int number, int workstation = 0)
    {
        return d->db()
            .scalar("SELECT WERT FROM OPX_STPAR WHERE PLATZNUMMER = ? AND PARNR = ?", {workstation, number})
            .toString();
    }
    // Owns the database, the AppContext and the fakes (t.chooser, t.prompter, t.file) shared by
    // every test step.
    std::unique_ptr<DbContext> d;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns
// a value; the failure message names the missing field.
QLineEdit* edit(QWidget* w, const char* name)
{
    auto* e = w->findChild<QLineEdit*>(name);
    EXPECT_TRUE(e) << name;
    return e;
}

TEST_P(SettingsWindows, SettingsAreStoredAndShownAgain)
{
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {"0123456"});
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 203", {"/alt"});
    ctx().params().load(d->db());
    ListedPrinters printers({"Labor", "Empfang"}, "Labor");
    {
        ui::frmStEinstellungen w(ctx());
        w.setPrinters(printers);
        w.load();
        EXPECT_EQ(w.windowTitle(), "Einstellungen");
        // The stored 0123456 is shown as 123456, and because a non-zero number is stored the field
        // is locked.
        EXPECT_EQ(edit(&w, "txVPNR")->text(), "123456");
        EXPECT_FALSE(edit(&w, "txVPNR")->isEnabled());
        // In the fresh test database these fields show zero defaults, and the DVR field shows
        // seven zeros.
        EXPECT_EQ(edit(&w, "txVPNRVO")->text(), "0");
        EXPECT_EQ(edit(&w, "txADRCODE")->text(), "0");
        EXPECT_EQ(edit(&w, "txDVR")->text(), "0000000");
        auto* state = w.findChild<QComboBox*>("ddBL");
        EXPECT_EQ(ui::dropDownCode(state), "0");
        // Item 5 of the state list is the one whose code is 5, so index and code coincide here.
        EXPECT_EQ(state->itemText(5), "5 - Steiermark");
        auto* printer = w.findChild<QComboBox*>("ddDrucker");
        ASSERT_EQ(printer->count(), 2);
        EXPECT_EQ(printer->currentText(), "Labor");  // the default while none is stored

        // Maximum length each field must enforce; a mismatch is reported with the field name
        // streamed after the check.
        const struct {
            const char* name;
            int max;
        } limits[] = {{"txNAME", 50},  {"txZUSATZ", 50}, {"txSTRASSE", 50}, {"txPLZ", 6},    {"txORT", 50},
                      {"txEMAIL", 50}, {"txVPNR", 7},    {"txADRCODE", 3},  {"txVPNRVO", 6}, {"txDVR", 7},
                      {"txUID", 14},   {"txBIC", 11},    {"txBANK", 50},    {"txIBAN", 20},  {"txELDASNR", 7}};
        for (const auto& l : limits)
            EXPECT_EQ(edit(&w, l.name)->maxLength(), l.max) << l.name;

        edit(&w, "txNAME")->setText("Ordination Dr. Müller");
        // keyClicks sends real key events as typing would, while setText sets the text directly.
        QTest::keyClicks(edit(&w, "txSTRASSE"), "Hauptplatz 1");
        QTest::keyClicks(edit(&w, "txPLZ"), "8010");
        QTest::keyClicks(edit(&w, "txORT"), "Graz");
        ui::setDropDownCode(state, "6");
        edit(&w, "txVPNRVO")->setText("654321");
        edit(&w, "txUID")->setText("ATU13585627");
        edit(&w, "txBIC")->setText("BKAUATWW");
        edit(&w, "txIBAN")->setText("AT611904300234573201");
        edit(&w, "txVPNR")->setText("999");  // shown only: never written
        printer->setCurrentIndex(printer->findText("Empfang"));

        // The folder dialog: a cancel keeps the folder, a choice replaces it.
        d->t.chooser.choose(std::nullopt);
        // Answers are taken in queue order, so the nullopt queued first serves the first click
        // below and the folder the second.
        d->t.chooser.choose(QStringLiteral("/srv/elda"));
        QTest::mouseClick(w.findChild<QPushButton*>("sfELDADIR"), Qt::LeftButton);
        EXPECT_EQ(edit(&w, "txELDADIR")->text(), "/alt");
        QTest::mouseClick(w.findChild<QPushButton*>("sfELDADIR"), Qt::LeftButton);
        EXPECT_EQ(edit(&w, "txELDADIR")->text(), "/srv/elda");
        // asked records each chooser request; the first one was offered the stored folder /alt as
        // its starting point.
        EXPECT_EQ(d->t.chooser.asked[0].title, "Wählen Sie ein Verzeichnis aus ...");
        EXPECT_EQ(d->t.chooser.asked[0].preset, "/alt");

        QTest::mouseClick(w.findChild<QPushButton*>("sfOK"), Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // The closing brace has destroyed w; no prompt appeared during the save, so the VAT number
    // ATU13585627 raised no warning.
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
    EXPECT_EQ(stored(264), "Ordination Dr. Müller");
    EXPECT_EQ(stored(272), "6");
    EXPECT_EQ(stored(274), "654321");
    EXPECT_EQ(stored(203), "/srv/elda");
    // Still the seeded 0123456 with its leading zero, not the shown 123456 nor the typed 999.
    EXPECT_EQ(stored(100), "0123456");
    EXPECT_EQ(print::storedPrinterName(ctx()), "Empfang");

    // A new map from the table and a new window show the same.
    ctx().params().load(d->db());
    ui::frmStEinstellungen again(ctx());
    again.setPrinters(printers);
    again.load();
    EXPECT_EQ(edit(&again, "txNAME")->text(), "Ordination Dr. Müller");
    EXPECT_EQ(edit(&again, "txORT")->text(), "Graz");
    EXPECT_EQ(edit(&again, "txIBAN")->text(), "AT611904300234573201");
    EXPECT_EQ(ui::dropDownCode(again.findChild<QComboBox*>("ddBL")), "6");
    EXPECT_EQ(again.findChild<QComboBox*>("ddDrucker")->currentText(), "Empfang");
    // The partner number is again read from the table and shown without its leading zero.
    EXPECT_EQ(edit(&again, "txVPNR")->text(), "123456");

    // A wrong VAT number is warned about and kept.
    edit(&again, "txUID")->setText("ATU13585620");
    QTest::mouseClick(again.findChild<QPushButton*>("sfOK"), Qt::LeftButton);
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].title, "Warnung");
    EXPECT_EQ(stored(503), "ATU13585620");
}

TEST_P(SettingsWindows, MissingPracticeDataOpenTheSettings)
{
    // Every value the check looks at is seeded except parameter 277, so fncCheckBenutzerdaten must
    // fail on the bank data.
    for (const auto& [number, value] : std::map<int, QString>{{264, "Ordi"}, {272, "5"}, {276, "BIC"}, {503, "ATU"}})
        d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {value, number});
    ctx().params().load(d->db());
    QString opened;
    // The zero-delay single shot fires once the modal dialog's event loop runs; it records which
    // window opened and closes it, so fncCheckBenutzerdaten returns instead of blocking.
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    EXPECT_FALSE(ui::fncCheckBenutzerdaten(ctx()));
    EXPECT_EQ(opened, "frmStEinstellungen");
    EXPECT_EQ(d->t.prompter.texts(),
              QStringList{"Bankverbindung: BIC oder IBAN fehlt! Bitte ergänzen Sie die Benutzereinstellungen..."});
    EXPECT_EQ(d->t.prompter.shown[0].title, "Hinweis");

    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 277", {"AT61"});
    ctx().params().load(d->db());
    // With 277 set the check passes without a new prompt, so the count stays at the one from the
    // first call.
    EXPECT_TRUE(ui::fncCheckBenutzerdaten(ctx()));
    EXPECT_EQ(d->t.prompter.shown.size(), 1);
}

TEST_P(SettingsWindows, ClosingWithChangesAsksAndDoesWhatWasAnswered)
{
    // Each case queues a prompter answer, closes the changed window one way, and states whether
    // the window must be gone and whether the new name reached parameter 264.
    const struct {
        const char* name;
        Answer answer;
        std::function<void(ui::frmStEinstellungen&)> close;
        bool closed, saved;
    } cases[] = {
        {"Ja on Abbrechen saves and closes", Answer::Yes,
         [](ui::frmStEinstellungen& w) { w.findChild<QPushButton*>("sfExit")->click(); }, true, true},
        {"Nein on Esc closes without saving", Answer::No,
         [](ui::frmStEinstellungen& w) { QTest::keyClick(&w, Qt::Key_Escape); }, true, false},
        {"Abbrechen on the close button stays", Answer::Cancel, [](ui::frmStEinstellungen& w) { w.close(); }, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round resets 264 to Alt and reloads, so a save in an earlier case cannot leak into
        // the next.
        d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 264", {"Alt"});
        ctx().params().load(d->db());
        d->t.prompter.shown.clear();
        ui::frmStEinstellungen w(ctx());
        w.load();
        w.show();
        edit(&w, "txNAME")->setText("Neu");
        // The answer is queued before the close that triggers the question about unsaved changes.
        d->t.prompter.answer(c.answer);
        c.close(w);
        ASSERT_EQ(d->t.prompter.shown.size(), 1);
        EXPECT_EQ(d->t.prompter.shown[0].title, "Einstellungen");
        EXPECT_EQ(d->t.prompter.shown[0].text, "Die Änderungen wurden nicht gespeichert. Jetzt speichern?");
        EXPECT_EQ(w.isVisible(), !c.closed);
        EXPECT_EQ(stored(264), c.saved ? "Neu" : "Alt");
        // Only a closed window has a meaningful result: Accepted after saving, Rejected when
        // closed without saving.
        if (c.closed) {
            EXPECT_EQ(w.result(), c.saved ? QDialog::Accepted : QDialog::Rejected);
        }
    }

    // Nothing changed: no question. Esc in an open list only closes the list.
    ui::frmStEinstellungen w(ctx());
    w.load();
    w.show();
    // The window must be active and the combo focused so that showPopup opens a real popup that
    // receives the Esc.
    QApplication::setActiveWindow(&w);
    auto* state = w.findChild<QComboBox*>("ddBL");
    state->setFocus();
    d->t.prompter.shown.clear();
    state->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
    d->t.prompter.shown.clear();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
    // No answer queued by the cases above remains unused.
    EXPECT_EQ(d->t.prompter.unanswered, 0);
}

TEST_P(SettingsWindows, ThePartnerNumberIsEnteredOnceAndABadNumberKeepsTheWindowOpen)
{
    const struct {
        QString stored;
        bool editable;
    } shown[] = {{"", true}, {"0", true}, {"123456", false}, {"0012345", false}};
    for (const auto& c : shown) {
        d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {c.stored});
        ctx().params().load(d->db());
        ui::frmStEinstellungen w(ctx());
        w.load();
        EXPECT_EQ(edit(&w, "txVPNR")->isEnabled(), c.editable) << c.stored.toStdString();
    }

    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {""});
    ctx().params().load(d->db());
    ui::frmStEinstellungen w(ctx());
    w.load();
    w.show();
    // An empty stored partner number is shown as 0.
    EXPECT_EQ(edit(&w, "txVPNR")->text(), "0");
    EXPECT_EQ(edit(&w, "txFACHGEBIET")->maxLength(), 2);
    // 12a456 is not a six-digit number: sfOK shows the message and keeps the window open. Nothing
    // is written, which parameter 502 shows by staying empty although txFACHGEBIET was filled.
    edit(&w, "txVPNR")->setText("12a456");
    edit(&w, "txFACHGEBIET")->setText("7");
    w.findChild<QPushButton*>("sfOK")->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"VPNR LeistErbr.: \u201E12a456\u201C ist keine sechsstellige Zahl"});
    EXPECT_EQ(stored(502), "");

    // With a valid six-digit number both fields are written in one save, and
    // ctx().practiceSection() follows the new number.
    edit(&w, "txVPNR")->setText("123456");
    w.findChild<QPushButton*>("sfOK")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(stored(100), "123456");
    EXPECT_EQ(stored(502), "7");
    EXPECT_EQ(ctx().practiceSection(), "123456");

    ui::frmStEinstellungen again(ctx());
    again.load();
    // Once stored, the number locks the field in any new window.
    EXPECT_FALSE(edit(&again, "txVPNR")->isEnabled());
    EXPECT_EQ(edit(&again, "txFACHGEBIET")->text(), "7");
}

TEST_P(SettingsWindows, FoldersShowTheirDefaultAndAHintWhenNotOnThisComputer)
{
    // A folder that exists on this machine, created under the test's file area.
    const QString here = d->t.file("elda");
    QDir().mkpath(here);
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 203", {here});
    // A drive-letter path that does not exist here, so its hint label must be visible.
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 504", {"p:\\gkkdfu\\empfange"});
    ctx().params().load(d->db());
    ui::frmStEinstellungen w(ctx());
    w.load();
    w.show();
    const auto hint = [&w](const char* name) { return w.findChild<QLabel*>(name)->isVisible(); };
    EXPECT_EQ(edit(&w, "txELDADIR")->text(), here);
    EXPECT_FALSE(hint("lbELDADIR"));
    EXPECT_EQ(edit(&w, "txELDAEMPF")->text(), "p:\\gkkdfu\\empfange");  // shown as stored
    EXPECT_TRUE(hint("lbELDAEMPF"));
    EXPECT_EQ(w.findChild<QLabel*>("lbELDAEMPF")->text(), "Verzeichnis existiert auf diesem Computer nicht");
    // An empty copy folder shows the default under ctx().home() only as placeholder text, and no
    // hint is shown.
    EXPECT_EQ(edit(&w, "txKOPIEDIR")->text(), "");
    EXPECT_EQ(edit(&w, "txKOPIEDIR")->placeholderText(), QDir(ctx().home()).filePath("Kopien"));
    EXPECT_FALSE(hint("lbKOPIEDIR"));

    // Typed or chosen, the hint follows the field.
    edit(&w, "txKOPIEDIR")->setText("/gibt/es/nicht");
    EXPECT_TRUE(hint("lbKOPIEDIR"));
    d->t.chooser.choose(here);
    w.findChild<QPushButton*>("sfELDAEMPF")->click();
    EXPECT_EQ(edit(&w, "txELDAEMPF")->text(), here);
    EXPECT_FALSE(hint("lbELDAEMPF"));
    // A cancelled chooser leaves the typed text unchanged.
    d->t.chooser.choose(std::nullopt);
    w.findChild<QPushButton*>("sfKOPIEDIR")->click();
    EXPECT_EQ(edit(&w, "txKOPIEDIR")->text(), "/gibt/es/nicht");

    w.findChild<QPushButton*>("sfOK")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The receive folder goes to parameter 504, while the copy folder goes to the DiskettePath
    // setting rather than to a parameter.
    EXPECT_EQ(stored(504), here);
    EXPECT_EQ(ctx().setting(setting::DiskettePath), "/gibt/es/nicht");
}

TEST_P(SettingsWindows, TheFirstStartOpensTheSettingsOnlyWithoutPracticeData)
{
    // A workstation that kept settings under "Praxis" before the partner
    // number was entered at another one.
    ctx().settings().setValue("Praxis/PrinterDevice", "Labor");
    d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = 100", {"123456"});
    ctx().params().load(d->db());
    for (const bool complete : {false, true}) {
        if (complete) {
            for (const auto& [number, value] : std::map<int, QString>{
                     {264, "Ordi"}, {272, "5"}, {276, "BIC"}, {277, "AT61"}, {501, "0000000"}, {503, "ATU"}})
                d->db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {value, number});
            ctx().params().load(d->db());
        }
        // A step for the settings window is registered only in the round with missing data; done()
        // confirms the registered steps ran, and pending() names those that did not.
        opx::test::ModalSteps steps(5000);
        if (!complete)
            steps.on<ui::frmStEinstellungen>([](ui::frmStEinstellungen* s) {
                s->findChild<QPushButton*>("sfExit")->click();  // cancelled: the program goes on
            });
        // fncFirstStart returns true exactly in the round where practice data was missing and the
        // settings window opened and was cancelled.
        EXPECT_EQ(ui::fncFirstStart(ctx(), nullptr), !complete);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    }
    // After fncFirstStart the printer is readable under the PrinterDevice setting and the old
    // Praxis key is gone.
    EXPECT_EQ(ctx().setting(setting::PrinterDevice), "Labor");
    EXPECT_FALSE(ctx().settings().contains("Praxis/PrinterDevice"));
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

// The row of the parameter in the grid; -1 when it is not shown.
int rowOf(QTableView* grid, int number)
{
    // Column 1 holds ParNr; the scan is linear because the row order changes with sorting.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 1).data().toInt() == number)
            return r;
    return -1;
}

TEST_P(SettingsWindows, ParameterScreenEditsGlobalAndLocalRows)
{
    ui::frmStPar w(ctx());
    w.fncReq();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Parameter");
    QTableView* g = w.grid();
    auto* add = w.findChild<QPushButton*>("sfAdd");
    auto* del = w.findChild<QPushButton*>("sfDel");
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    const QStringList headers = {"PlatzNr", "ParNr", "Typ", "Bezeichnung", "Wert", "Hilfe"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);

    // Ordered by name at first, by number after a click on "ParNr".
    EXPECT_NE(rowOf(g, 100), 0);
    // The click lands 5 pixels into header section 1, ParNr, which re-sorts the grid by number and
    // puts 100 first.
    QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(rowOf(g, 100), 0);

    // A value typed into the grid is written by "&Speichern".
    const int name = rowOf(g, 264);
    ASSERT_GE(name, 0);
    const QModelIndex value = g->model()->index(name, 4);
    g->setCurrentIndex(value);
    // edit() opens the delegate's editor; processEvents lets it take focus so that focusWidget
    // returns it.
    g->edit(value);
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Ordination Nord");
    QTest::mouseClick(w.findChild<QPushButton*>("sfSave"), Qt::LeftButton);
    EXPECT_EQ(stored(264), "Ordination Nord");
    EXPECT_EQ(ctx().params().get(264), "");  // the map follows when the window closes

    // A row left for another is written too.
    const int mail = rowOf(g, 279);
    // The value is set through the model, then moving the current index to another row writes it
    // without sfSave.
    g->model()->setData(g->model()->index(mail, 4), "ordi@example.at");
    g->setCurrentIndex(g->model()->index(rowOf(g, 100), 4));
    EXPECT_EQ(stored(279), "ordi@example.at");

    // A global-only parameter is not copied; with the number 0 nothing happens.
    g->setCurrentIndex(g->model()->index(rowOf(g, 264), 1));
    w.findChild<QLineEdit*>("txPlatz")->setText("3");
    QTest::mouseClick(add, Qt::LeftButton);
    // Parameter 264 is not of type L, so the add is refused and the grid stays on the global rows.
    EXPECT_EQ(d->t.prompter.texts(), QStringList{"Es können nur Parameter mit Typ 'L' lokal angelegt werden!"});
    EXPECT_TRUE(w.findChild<QRadioButton*>("opGlobal")->isChecked());
    // With workstation 0 the add of 203 does nothing and shows nothing, so the prompt count stays
    // at one.
    w.findChild<QLineEdit*>("txPlatz")->setText("0");
    g->setCurrentIndex(g->model()->index(rowOf(g, 203), 1));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(d->t.prompter.shown.size(), 1);

    // A local copy for workstation 3 switches to that workstation's rows.
    w.findChild<QLineEdit*>("txPlatz")->setText("3");
    g->setCurrentIndex(g->model()->index(rowOf(g, 203), 1));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(w.findChild<QRadioButton*>("opPlatz")->isChecked());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    // After the copy, the grid lists only workstation 3's rows, which here is just the new copy of
    // 203.
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_EQ(g->model()->index(0, 0).data().toString(), "3");
    g->model()->setData(g->model()->index(0, 4), "/lokal");

    // A blank number leaves the grid; the number 0 refuses the delete.
    w.findChild<QLineEdit*>("txPlatz")->setText("");
    EXPECT_EQ(w.rowCount(), 1);
    w.findChild<QLineEdit*>("txPlatz")->setText("0");
    // The /lokal edit reached the table by the time the number was changed back to 0.
    EXPECT_EQ(stored(203, 3), "/lokal");
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(d->t.prompter.texts().last(), "Globale Parameter können nicht entfernt werden!");

    w.findChild<QLineEdit*>("txPlatz")->setText("3");
    // Yes is queued before the delete's question; afterwards the local row is gone from both the
    // grid and the table.
    d->t.prompter.answer(Answer::Yes);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(d->t.prompter.texts().last(), "Soll dieser Parameter wirklich entfernt werden?");
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_STPAR WHERE PLATZNUMMER = 3").toInt(), 0);

    // Closing reloads the map, so edited values take effect.
    QTest::mouseClick(w.findChild<QPushButton*>("sfExit"), Qt::LeftButton);
    EXPECT_EQ(ctx().params().get(264), "Ordination Nord");
    EXPECT_EQ(ctx().params().get(279), "ordi@example.at");
}

TEST_P(SettingsWindows, AParameterChangedMeanwhileIsNotOverwrittenAndTheScreenStaysOpen)
{
    ui::frmStPar w(ctx());
    w.fncReq();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTableView* g = w.grid();
    const int name = rowOf(g, 264);
    ASSERT_GE(name, 0);

    QProcess other;
    // A separate process updates the same database through its own connection, as another
    // workstation would; it gets up to 60000 ms to finish.
    other.start(OPX_SQL_RUNNER,
                {ctx().home(), d->tdb.url(), "anna@empfang",
                 "UPDATE OPX_STPAR SET WERT = ? WHERE PLATZNUMMER = 0 AND PARNR = 264", "Ordination Süd"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    // Another row typed into is written; the row changed meanwhile is not,
    // and closing keeps the window open while the user goes on editing.
    g->model()->setData(g->model()->index(rowOf(g, 279), 4), "ordi@example.at");
    g->model()->setData(g->model()->index(name, 4), "Ordination Nord");
    d->t.prompter.answer(Answer::No);
    w.done(QDialog::Accepted);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(stored(264), "Ordination Süd");
    EXPECT_EQ(stored(279), "ordi@example.at");
    ASSERT_EQ(d->t.prompter.texts().size(), 1);
    EXPECT_EQ(d->t.prompter.texts()[0],
              "Der Parameter 264 wurde inzwischen an einem anderen Arbeitsplatz geändert.\n"
              "Beim Neuladen gehen Ihre Eingaben verloren. Neu laden? (Nein: weiter "
              "bearbeiten)");
    EXPECT_EQ(g->model()->index(name, 4).data().toString(), "Ordination Nord");

    // Reloading shows the stored value; the window then closes as usual.
    d->t.prompter.answer(Answer::Yes);
    QTest::mouseClick(w.findChild<QPushButton*>("sfSave"), Qt::LeftButton);
    EXPECT_EQ(g->model()->index(rowOf(g, 264), 4).data().toString(), "Ordination Süd");
    w.done(QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored(264), "Ordination Süd");
    EXPECT_EQ(ctx().params().get(264), "Ordination Süd");
}

// Each test runs once per backend listed by testBackends, with backendName as the instance name.
INSTANTIATE_TEST_SUITE_P(Backends, SettingsWindows, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
