/*
 * Checks the window rules from windowrules.h against every window of the program, and checks that
 * hand-built widgets which each break one rule are reported. Each case builds its window inside
 * its own TestContext or DbContext. It then walks the controls and compares the problem lists from
 * windowRuleProblems and windowAccessProblems with the expected strings. Further tests check the
 * accessible names that labels give to fields, how Enter and Esc act on dialogs through simulated
 * key presses, the shared builder helpers in ui/common/controls.h, and how mnemonic marks are
 * dropped from captions. No state is shared between cases.
 */
#include "windowrules.h"

#include "dbcontext.h"
#include "testcontext.h"
#include "ui/billing/frmabrechnung.h"
#include "ui/billing/frmabrechnungliste.h"
#include "ui/claims/frmklwahl.h"
#include "ui/claims/frmposdet.h"
#include "ui/claims/frmschein.h"
#include "ui/common/controls.h"
#include "ui/common/frmabout.h"
#include "ui/common/frmdlgfile.h"
#include "ui/common/frmdlgpwd.h"
#include "ui/common/frmedit.h"
#include "ui/common/frmprogressbar.h"
#include "ui/common/frmstadmin.h"
#include "ui/common/frmverlauf.h"
#include "ui/masterdata/frmstdiag.h"
#include "ui/masterdata/frmsteinstellungen.h"
#include "ui/masterdata/frmstkassdet.h"
#include "ui/masterdata/frmstkassimport.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/masterdata/frmstkassposdet.h"
#include "ui/masterdata/frmstkassposlist.h"
#include "ui/masterdata/frmstpar.h"
#include "ui/patients/frmekvk.h"
#include "ui/patients/frmmerge.h"
#include "ui/patients/frmpatdet.h"
#include "ui/patients/frmpatlist.h"
#include "ui/print/frmdruck.h"
#include "ui/responses/frmhrview.h"
#include "ui/shell/frmmain.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace opx;
using opx::test::TestContext;

namespace {

// Returns the objectNames in the same order as the widgets. An unnamed widget gives an empty
// string, so a contains() check can never match it by name.
QStringList namesOf(const QList<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* w : widgets)
        names << w->objectName();
    return names;
}

// Every window of the program keeps the rules, its hidden parts included. The
// controls listed are ones the walk has to reach: in group boxes, a hidden
// panel, a scroll area, the main window's central widget.
TEST(WindowRules, EveryWindowKeepsThem)
{
    // A window case. The name is both the label that SCOPED_TRACE prints and the objectName the
    // window must carry. The reached names must all turn up in the control walk. The allowed lines
    // are the exact access problems expected, in order.
    struct Case {
        const char* name;
        // The factory hands over ownership of the new window. It takes the context so that each
        // window is built against the fresh TestContext of its own iteration.
        std::function<std::unique_ptr<QWidget>(AppContext&)> open;
        QStringList reached;
        // What the keyboard and screen-reader rules find and the window means
        // to do so, each with its reason.
        QStringList allowed{};
    };
    // frmDruck appears twice with the same name, so a failure trace does not tell the two apart.
    // The second case differs only in having the search panel made visible.
    const Case cases[] = {
        {"frmMain",
         [](AppContext& ctx) { return std::make_unique<ui::frmMain>(ctx); },
         {"ddYYYYMM", "ddKass", "cbZeigeNurNichtAbgerechneteScheine", "gd1", "sfAdd", "sfEdit", "sfSearch", "sfDel",
          "sfDruck", "sfAbrNeu", "sfAbrArchiv", "sfBeenden"}},
        {"frmSchein",
         [](AppContext& ctx) { return std::make_unique<ui::frmSchein>(ctx); },
         {"sfPatWahl", "sfKassWahl", "txBEWNR", "sfZuweiser", "ddDIAG", "gdPos", "sfCalc", "cbVerrPat", "dpVDAT",
          "cbDATBEW", "dpDATBEW", "txABLEHNGRUND", "txKASSABRID", "txTXT", "sfDruckVO", "sfOK", "sfExit"}},
        {"frmPatDet",
         [](AppContext& ctx) { return std::make_unique<ui::frmPatDet>(ctx); },
         {"txPNNAME", "ddSVKAT", "cbREZGEBFREI", "txVGEBDAT", "sfCopyPNNAME", "sfChkSVHV", "sfOK", "sfExit"}},
        {"frmPatList",
         [](AppContext& ctx) { return std::make_unique<ui::frmPatList>(ctx); },
         {"gdPat", "txSuche", "sfSuche", "sfEdit", "sfAdd", "sfDel", "sfWahl", "sfExit"},
         {// the captions "&Bearbeiten" and "&Beenden" are given; Alt+B goes to each in turn
          "Alt+B is the mnemonic of sfEdit, sfExit"}},
        {"frmMerge",
         [](AppContext& ctx) {
             // frmMerge is filled with one patient row and loaded before the check, so the walk
             // sees the window with its grid populated.
             auto w = std::make_unique<ui::frmMerge>(ctx);
             w->fInfo = QStringLiteral("Zu welchem Patienten gehört Maria Muster?");
             w->fPatList = {{7, QStringLiteral("Muster Maria"), QStringLiteral("01.02.1970")}};
             w->load();
             return w;
         },
         {"gdPat", "sfOK", "sfExit"}},
        {"frmEKVK",
         [](AppContext& ctx) { return std::make_unique<ui::frmEKVK>(ctx); },
         {"ddESTAAT", "txEVSNR", "txEIC", "txEAKRO", "txEKANR", "dpEAEND", "ddEFORM", "sfOK", "sfExit", "sfDel"}},
        {"frmDruck",
         [](AppContext& ctx) { return std::make_unique<ui::frmDruck>(ctx); },
         {"sfDruck", "sfEinstellungen", "sfBeenden", "ddZoom", "sfPdf", "txSuche", "sfSuchen", "sfNaechstes", "vsView"},
         {// Enter runs the text search; "&Einstellungen" is the cancel button
          "no default button: Enter does nothing"}},
        {"frmDruck",  // with the text search of a billing-file check shown
         [](AppContext& ctx) {
             // Opening the search panel puts txSuche, sfSuchen and sfNaechstes on screen. The
             // reached list requires the walk to find them in this shown state too.
             auto w = std::make_unique<ui::frmDruck>(ctx);
             w->setSearchPanelVisible(true);
             return w;
         },
         {"txSuche", "sfSuchen", "sfNaechstes"},
         {// Enter runs the text search; "&Einstellungen" is the cancel button
          "no default button: Enter does nothing"}},
        {"frmStKassImport",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassImport>(ctx, nullptr); },
         {"sfDiskette", "txDiskette", "sfDatei", "sfInternet", "txInternet", "sfBeenden"},
         {// no button confirms: each starts an import of its own
          "no default button: Enter does nothing"}},
        {"frmProgressBar",
         [](AppContext&) { return std::make_unique<ui::frmProgressBar>(); },
         {},
         {// a progress window without buttons
          "no default button: Enter does nothing"}},
        {"frmDlgFile",
         [](AppContext& ctx) {
             // In Save mode the dialog is pointed at the context's root folder, so its file and
             // folder lists have somewhere to read from before the walk.
             auto w = std::make_unique<ui::frmDlgFile>(ctx, ui::DlgFileMode::Save);
             w->setFolder(ctx.root());
             return w;
         },
         {"txDateiname", "lbDatei", "lbVerzeichnis", "ddLaufwerk", "sfOK", "sfAbbrechen"}},
        {"frmEdit",
         [](AppContext& ctx) { return std::make_unique<ui::frmEdit>(ctx); },
         {"txText", "sfOK", "sfAbbrechen", "sfSpeichern", "sfDrucken", "sfKopieren"}},
        {"frmDlgPWD", [](AppContext&) { return std::make_unique<ui::frmDlgPWD>(); }, {"txPWD", "sfOK"}},
        {"frmStAdmin",
         [](AppContext& ctx) { return std::make_unique<ui::frmStAdmin>(ctx); },
         {"sfReset", "sfBeenden"},
         {// Enter must not run the reset
          "no default button: Enter does nothing"}},
        {"frmAbout", [](AppContext& ctx) { return std::make_unique<ui::frmAbout>(ctx); }, {"sfOK"}},
        {"frmVerlauf", [](AppContext& ctx) { return std::make_unique<ui::frmVerlauf>(ctx); }, {"gdVerlauf", "sfExit"}},
        {"frmStKassList",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassList>(ctx); },
         {"gdListe", "sfEdit", "sfAdd", "sfDel", "sfPositionen", "sfExit"},
         {// the captions "&Bearbeiten" and "&Beenden" are given; Alt+B goes to each in turn
          "Alt+B is the mnemonic of sfEdit, sfExit",
          // the list's grid takes Enter: it opens the current row
          "no default button: Enter does nothing"}},
        {"frmStKassWahl",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassWahl>(ctx); },
         {"gdListe", "sfWahl", "sfExit"}},
        {"frmStKassDet",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassDet>(ctx); },
         {"txKBEZ", "txSTRASSE", "txVORT", "ddSVBLNR", "mxKAMAXBRUTTO", "cbKZVERRPAT", "cbKZUPDATE", "txUIDNR",
          "sfCopyAdr", "sfPositionen", "sfOK", "sfExit"}},
        {"frmStKassPosList",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassPosList>(ctx); },
         {"gdListe", "sfEdit", "sfAdd", "sfDel", "sfExit"},
         {// the captions "&Bearbeiten" and "&Beenden" are given; Alt+B goes to each in turn
          "Alt+B is the mnemonic of sfEdit, sfExit",
          // the list's grid takes Enter: it opens the current row
          "no default button: Enter does nothing"}},
        {"frmStKassPosDet",
         [](AppContext& ctx) { return std::make_unique<ui::frmStKassPosDet>(ctx); },
         {"txPOSNR", "mxTARIFNETTO", "cbKZNOSB", "ddGRP", "ddVART", "txEXTID", "sfOK", "sfExit"}},
        {"frmKLWahl",
         [](AppContext& ctx) { return std::make_unique<ui::frmKLWahl>(ctx); },
         {"gdListe", "sfWahl", "sfExit"}},
        {"frmPosDet",
         [](AppContext& ctx) { return std::make_unique<ui::frmPosDet>(ctx); },
         {"txANZ", "txKBEZ", "mxSBBRUTTO", "cbKZNOSB", "cbSBTYP", "txRSPH", "txLADD", "ddKREG",
          "sfEntferneBrillenwerte", "sfHoleBrille", "sfHoleRefrak", "sfOK", "sfExit"}},
        {"frmStDiagList",
         [](AppContext& ctx) { return std::make_unique<ui::frmStDiagList>(ctx); },
         {"gdListe", "sfEdit", "sfAdd", "sfDel", "sfExit"},
         {// the list's grid takes Enter: it opens the current row
          "no default button: Enter does nothing"}},
        {"frmStDiagDet",
         [](AppContext& ctx) { return std::make_unique<ui::frmStDiagDet>(ctx); },
         {"txBEZ", "txFLGNR", "sfOK", "sfExit"}},
        {"frmStPar",
         [](AppContext& ctx) { return std::make_unique<ui::frmStPar>(ctx); },
         {"opGlobal", "opPlatz", "txPlatz", "gdPar", "sfAdd", "sfDel", "sfSave", "sfExit"},
         {// Enter ends the edit of a cell in the grid
          "no default button: Enter does nothing"}},
        {"frmStEinstellungen",
         [](AppContext& ctx) { return std::make_unique<ui::frmStEinstellungen>(ctx); },
         {"txNAME", "txORT", "ddBL", "txVPNR", "txUID", "txIBAN", "txELDASNR", "txELDADIR", "sfELDADIR", "ddDrucker",
          "sfOK"}},
        {"frmAbrechnungListe",
         [](AppContext& ctx) { return std::make_unique<ui::frmAbrechnungListe>(ctx); },
         {"gdListe", "sfDel", "sfProtokoll", "sfDeckblatt", "sfDisk", "sfELDA", "sfExit"},
         {// the captions "&Deckblatt" and "&Datei >> Diskette" are given
          "Alt+D is the mnemonic of sfDeckblatt, sfDisk",
          // an archive: no button confirms
          "no default button: Enter does nothing"}},
        {"frmHRView",
         [](AppContext& ctx) { return std::make_unique<ui::frmHRView>(ctx); },
         {"txVerzeichnis", "lbDateiname", "txRueckmeldungen", "sfEntfernen", "sfExit"},
         {// a viewer: no button confirms
          "no default button: Enter does nothing"}},
        {"frmAbrechnung",
         [](AppContext& ctx) { return std::make_unique<ui::frmAbrechnung>(ctx); },
         {"ddABZR", "ddSVABRJAHR", "dpERDAT", "gd1", "gdWarten", "gdErr", "txInfo", "sfTest", "sfAbr", "sfProtokoll",
          "sfDisk", "sfElda", "sfBeenden"},
         {// Enter must not start a billing run
          "no default button: Enter does nothing"}},
    };
    // Each case gets a fresh TestContext, so data written by one window cannot affect the next.
    for (const Case& c : cases) {
        // Failures inside the loop are tagged with the case name, since all cases share the same
        // expectations.
        SCOPED_TRACE(c.name);
        TestContext t;
        // window is declared after t, so it is destroyed first and never outlives the context it
        // was built with.
        const std::unique_ptr<QWidget> window = c.open(t.ctx);
        // The window's objectName must equal the case name, which ties each case to the window it
        // claims to test.
        EXPECT_EQ(window->objectName(), c.name);
        // windowControls is the walk under test. The reached names below prove that it descends
        // into nested containers rather than stopping at direct children.
        const QStringList controls = namesOf(test::windowControls(window.get()));
        for (const QString& name : c.reached)
            EXPECT_TRUE(controls.contains(name)) << name.toStdString();
        // The general rules are checked here with no exceptions. The keyboard and screen-reader
        // rules are compared separately below, because some windows declare allowed exceptions.
        test::expectWindowRules(window.get());
        // Joining with newlines turns a mismatch into a readable multi-line diff. An empty allowed
        // list demands no problems at all. For frmPatList the result must be exactly the one line
        // "Alt+B is the mnemonic of sfEdit, sfExit", and the order of lines matters.
        EXPECT_EQ(test::windowAccessProblems(window.get()).join('\n').toStdString(),
                  c.allowed.join('\n').toStdString());
    }
}

// The labelled fields are named as a screen reader reads their labels.
TEST(WindowRules, FieldsAreNamedByTheirLabels)
{
    // One context serves all nine windows. They are declared after it, so they are destroyed
    // before it.
    TestContext t;
    // Each window is built on the stack, and its fields are found by objectName rather than
    // through members.
    ui::frmPatDet patient(t.ctx);
    ui::frmPatList patients(t.ctx);
    ui::frmEKVK card(t.ctx);
    ui::frmDruck preview(t.ctx);
    ui::frmStKassDet fund(t.ctx);
    ui::frmStEinstellungen settings(t.ctx);
    ui::frmStPar parameters(t.ctx);
    ui::frmPosDet position(t.ctx);
    ui::frmSchein claim(t.ctx);
    // Each entry holds a window, a field's objectName and the accessible name it must have. The
    // names keep the label text as shown, colon included ("Suche:" for txSuche), while txPNNAME
    // and txVNNAME must both read "Nachname".
    const struct {
        QWidget* window;
        const char* field;
        QString name;
    } cases[] = {
        {&patient, "txPNNAME", "Nachname"},
        {&patient, "txVNNAME", "Nachname"},
        {&patient, "txPGEBDAT", "Geburtsdatum"},
        {&patient, "ddSVLKZ", "Land"},
        {&patient, "ddSVKAT", "Kategorie"},
        {&patient, "sfCopyPNNAME", "Kopiere Nachname von Patient"},
        {&patient, "sfOK", "OK"},
        {&patient, "cbREZGEBFREI", "kein Selbstbehalt"},
        {&patient, "sfEKVK", "EU-Versichertenkarte"},
        {&patients, "txSuche", "Suche:"},
        {&patients, "sfWahl", "Wählen"},
        {&card, "txEVSNR", "EWR-Versicherungsnummer:"},
        {&card, "dpEAEND", "Ende des Anspruches:"},
        {&fund, "txKBEZ", "Kurzbezeichnung:"},
        {&fund, "txVPLZ", "PLZ/Ort:"},
        {&fund, "txVORT", "Ort"},
        {&fund, "mxSBMINBRUTTO3", "Mind. Selbstbehalt > 27 Jahre (Brutto):"},
        {&fund, "sfCopyAdr", "Text von Bezeichnung kopieren"},
        {&fund, "sfPositionen", "Positionen"},
        {&settings, "txUID", "UID-Nummer:"},
        {&settings, "ddDrucker", "Standarddrucker:"},
        {&settings, "txPLZ", "PLZ/Ort:"},
        {&parameters, "opPlatz", "Platznummer:"},
        {&parameters, "txPlatz", "Platznummer"},
        {&preview, "txSuche", "Textsuche:"},
        {&position, "txANZ", "Anzahl:"},
        {&position, "mxMAXKABRUTTO", "MaxKA (Brutto):"},
        {&position, "ddKREG", "Körperregion:"},
        {&position, "txRSPH", "Sph. rechts"},
        {&position, "txLAXE", "Axe links"},
        {&position, "cbSBTYP", "SB als Festwert vorgeben"},
        {&claim, "txVPNUW", "Zuweiser-Nummer:"},
        {&claim, "ddSBTYP", "Berechnung Selbstbehalt:"},
        {&claim, "gdPos", "Kassenpostionen:"},
        {&claim, "mxSBBRUTTO", "Patient:"},
        {&claim, "dpVDAT", "Verordnung am:"},
        {&claim, "dpDATEMP", "Übergabe am:"},
        {&claim, "sfAbrReset", "Abrechnungsreset"},
        {&preview, "sfEinstellungen", "Einstellungen"},
    };
    // The cases are checked in table order. The fields come from several windows, so the window
    // pointer selects which tree is searched.
    for (const auto& c : cases) {
        auto* w = c.window->findChild<QWidget*>(c.field);
        // ASSERT_TRUE returns from the whole test, so a missing field stops all later cases from
        // being checked instead of dereferencing null.
        ASSERT_TRUE(w) << c.field;
        EXPECT_EQ(w->accessibleName(), c.name) << c.field;
    }
}

// The rules find what they are for: each window here breaks one of them.
TEST(WindowRules, BreachesAreFound)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> build;
        QString problem;  // a part of the one problem reported
    };
    const Case cases[] = {
        {"field without objectName",
         [](QWidget* w) {
             // The field gets an accessible name so that the only rule it breaks is the missing
             // objectName. The message shows "(unnamed)" in place of the name.
             auto* row = new QHBoxLayout(w);
             auto* field = new QLineEdit(w);
             field->setAccessibleName("Ort");
             row->addWidget(field);
         },
         "QLineEdit (unnamed): no objectName"},
        {"list without accessible name",
         [](QWidget* w) {
             // The list is given an objectName but is placed in no layout, so the check must find
             // it as a plain child of the window.
             auto* list = new QListView(w);
             list->setObjectName("lbListe");
         },
         "QListView lbListe: no accessible name"},
        {"button named otherwise than its caption",
         [](QWidget* w) {
             // makeButton derives the accessible name "OK" from the caption "&OK". Changing the
             // text afterwards leaves that name stale, and the mismatch with "Speichern" is what
             // must be reported.
             QPushButton* b = ui::makeButton(w, "sfOK", "&OK");
             b->setText("&Speichern");
         },
         "QPushButton sfOK: accessible name \"OK\" is not its caption \"Speichern\""},
        {"label beside a field in a grid, not its buddy",
         [](QWidget* w) {
             // The label sits in the cell to the left of the field without setBuddy, which is what
             // the "beside it" check looks for in a grid.
             auto* grid = new QGridLayout(w);
             QLineEdit* field = ui::makeLineEdit(w, "txOrt");
             field->setAccessibleName("Ort");
             grid->addWidget(new QLabel("Ort", w), 0, 0);
             grid->addWidget(field, 0, 1);
         },
         "QLineEdit txOrt: the label \"Ort\" beside it is not its buddy"},
        {"label above a text box in a column, not its buddy",
         [](QWidget* w) {
             // The label is above the field in a vertical column, so "beside" covers the neighbour
             // in either layout direction. The message quotes the label with its mark, "&Notiz".
             auto* column = new QVBoxLayout(w);
             auto* text = new QTextEdit(w);
             text->setObjectName("txNotiz");
             text->setAccessibleName("Notiz");
             column->addWidget(new QLabel("&Notiz", w));
             column->addWidget(text);
         },
         "QTextEdit txNotiz: the label \"&Notiz\" beside it is not its buddy"},
        {"form label, not its buddy",
         [](QWidget* w) {
             // Only this plain addRow(QLabel, field) form is used, and the case requires it to be
             // reported as a label without a buddy.
             auto* form = new QFormLayout(w);
             QComboBox* list = ui::makeDropDown(w, "ddKasse");
             list->setAccessibleName("Kasse");
             form->addRow(new QLabel("Kasse", w), list);
         },
         "QComboBox ddKasse: the label \"Kasse\" beside it is not its buddy"},
        {"buddy named otherwise than its label",
         [](QWidget* w) {
             // makeLabel is given the field, and the case expects the pair to pass the buddy
             // check. Overwriting the accessible name afterwards with "Postleitzahl" breaks only
             // the naming rule, and the label is quoted without its mark as "PLZ".
             auto* row = new QHBoxLayout(w);
             QLineEdit* field = ui::makeLineEdit(w, "txPLZ");
             row->addWidget(ui::makeLabel("&PLZ", field));
             row->addWidget(field);
             field->setAccessibleName("Postleitzahl");
         },
         "QLineEdit txPLZ: accessible name \"Postleitzahl\" is not its label's \"PLZ\""},
        {"button \"...\" named by its caption", [](QWidget* w) { ui::makeButton(w, "sfOrdner", "..."); },
         "QPushButton sfOrdner: the caption \"...\" says nothing; name it by its tool tip"},
        {"arrow button \"v\" named by its caption",
         [](QWidget* w) { ui::makeButton(w, "sfCopy", "v")->setToolTip("Adresse kopieren"); },
         "QPushButton sfCopy: the caption \"v\" says nothing; name it by its tool tip"},
        {"checkbox in a panel without accessible name",
         [](QWidget* w) {
             // The checkbox sits in a panel without a layout, so the walk has to descend into
             // child widgets that belong to no layout.
             auto* panel = new QWidget(w);
             auto* box = new QCheckBox("aktiv", panel);
             box->setObjectName("cbAktiv");
         },
         "QCheckBox cbAktiv: no accessible name"},
    };
    // A fresh parent per case. The widgets the builder creates are its children and are deleted
    // with it at the end of the iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        c.build(&window);
        EXPECT_EQ(test::windowRuleProblems(&window), QStringList{c.problem});
    }
}

// The keyboard and screen-reader rules find what they are for: each window
// here breaks one of them.
TEST(WindowRules, AccessBreachesAreFound)
{
    // The same shape as the breach cases, but built on a QDialog, because the default-button and
    // cancel rules only concern dialogs.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> build;
        QString problem;  // the one problem reported
    };
    // A dialog of a labelled field and an OK button that is the default.
    const auto form = [](QDialog* w) {
        // The field takes row 0 and the default OK button takes (1, 1). The grid is returned so
        // each case can add one fault to an otherwise correct dialog.
        auto* grid = new QGridLayout(w);
        ui::addLabelledField(grid, 0, 0, "&Name", ui::makeLineEdit(w, "txName"));
        QPushButton* ok = ui::makeButton(w, "sfOK", "&OK");
        ok->setDefault(true);
        grid->addWidget(ok, 1, 1);
        return grid;
    };
    const Case cases[] = {
        {"button Tab passes by",
         [&](QDialog* w) {
             // ClickFocus leaves the button clickable but drops it from the Tab chain, which is
             // exactly the breach reported.
             form(w)->addWidget(ui::makeButton(w, "sfExit", "&Beenden"), 1, 2);
             w->findChild<QPushButton*>("sfExit")->setFocusPolicy(Qt::ClickFocus);
         },
         "QPushButton sfExit: not reached with Tab"},
        {"Tab order against the rows",
         [&](QDialog* w) {
             // Tab order follows creation (txName, sfOK, txOrt), but the layout reads row 0 fully
             // first (txName, txOrt, sfOK). The first divergence, after txName, is what the
             // message reports.
             QGridLayout* grid = form(w);
             // a row above the button, made after it: Tab comes to it last
             ui::addLabelledField(grid, 0, 2, "O&rt", ui::makeLineEdit(w, "txOrt"));
         },
         "Tab goes from txName to sfOK, the layout reads txOrt next"},
        {"Tab order against a row's columns",
         [&](QDialog* w) {
             // After the two setTabOrder calls, Tab runs txName, sfExit, sfOK. Row 1 reads sfOK in
             // column 1 before sfExit in column 2, so the divergence is again after txName.
             QGridLayout* grid = form(w);
             QPushButton* exit = ui::makeButton(w, "sfExit", "&Beenden");
             grid->addWidget(exit, 1, 2);
             QWidget::setTabOrder(exit, w->findChild<QPushButton*>("sfOK"));
             QWidget::setTabOrder(w->findChild<QLineEdit*>("txName"), exit);
         },
         "Tab goes from txName to sfExit, the layout reads sfOK next"},
        {"two captions with one mnemonic",
         [&](QDialog* w) { form(w)->addWidget(ui::makeButton(w, "sfNeu", "&Neu"), 1, 2); },
         "Alt+N is the mnemonic of label \"Name\", sfNeu"},
        {"a mnemonic in a label without buddy",
         [&](QDialog* w) { form(w)->addWidget(new QLabel("&Hinweis", w), 2, 0); },
         "label \"&Hinweis\": a mnemonic without a buddy"},
        {"no default button",
         [&](QDialog* w) { form(w)->itemAtPosition(1, 1)->widget()->setProperty("default", false); },
         "no default button: Enter does nothing"},
        {"drop-down list named but not labelled",
         [&](QDialog* w) {
             // The combo has an item and an accessible name but no label beside it. The case
             // requires that an accessible name alone does not satisfy the labelling rule.
             QGridLayout* grid = form(w);
             QComboBox* filter = ui::makeDropDown(w, "ddMonat");
             filter->addItem("<Alle>");
             filter->setAccessibleName("Monat");
             grid->addWidget(filter, 2, 1);
         },
         "QComboBox ddMonat: no label names it"},
    };
    // A fresh dialog per case, so faults never add up across cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        c.build(&window);
        EXPECT_EQ(test::windowAccessProblems(&window), QStringList{c.problem});
    }
}

// Enter and Esc as the keyboard user meets them: Enter in a field confirms the
// dialog through its default button, Enter on a focused button clicks that
// button (not the default one), Esc closes the dialog as its cancel button does.
TEST(WindowRules, EnterAndEscWorkTheDialogs)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>(AppContext&)> open;
        const char* focus;  // the control the key is pressed in
        Qt::Key key;
        QDialog::DialogCode result;
        std::function<void(QDialog*)> check{};
    };
    // Filling txBEZ before the key press gives the diagnosis dialog content, so an accepting key
    // has something to save.
    const auto diagnosis = [](AppContext& ctx) {
        auto w = std::make_unique<ui::frmStDiagDet>(ctx);
        w->findChild<QLineEdit*>("txBEZ")->setText("Keratokonus");
        return w;
    };
    // The result is a check bound to the expected outcome. A key greater than zero after closing
    // counts as saved. diagnosisSaved(false) thus demands that Esc or Enter on sfExit left fKey at
    // zero or below.
    const auto diagnosisSaved = [](bool saved) {
        return [saved](QDialog* w) { EXPECT_EQ(static_cast<ui::frmStDiagDet*>(w)->fKey > 0, saved); };
    };
    const Case cases[] = {
        {"Enter in a field saves", diagnosis, "txBEZ", Qt::Key_Return, QDialog::Accepted, diagnosisSaved(true)},
        {"Enter on the keypad too", diagnosis, "txFLGNR", Qt::Key_Enter, QDialog::Accepted, diagnosisSaved(true)},
        {"Enter on Abbrechen cancels", diagnosis, "sfExit", Qt::Key_Return, QDialog::Rejected, diagnosisSaved(false)},
        {"Esc cancels", diagnosis, "txBEZ", Qt::Key_Escape, QDialog::Rejected, diagnosisSaved(false)},
        {"Enter on Abbrechen of the card", [](AppContext& ctx) { return std::make_unique<ui::frmEKVK>(ctx); }, "sfExit",
         Qt::Key_Return, QDialog::Rejected},
        {"Enter in the password box",
         [](AppContext&) {
             // The password box is filled before Enter so that the accept case runs with a
             // non-empty entry.
             auto w = std::make_unique<ui::frmDlgPWD>();
             w->findChild<QLineEdit*>("txPWD")->setText("geheim");
             return w;
         },
         "txPWD", Qt::Key_Return, QDialog::Accepted},
        {"Esc in a list's grid", [](AppContext& ctx) { return std::make_unique<ui::frmStKassWahl>(ctx); }, "gdListe",
         Qt::Key_Escape, QDialog::Rejected},
        {"Enter on the about box", [](AppContext& ctx) { return std::make_unique<ui::frmAbout>(ctx); }, "sfOK",
         Qt::Key_Return, QDialog::Accepted},
        {"Esc on the about box", [](AppContext& ctx) { return std::make_unique<ui::frmAbout>(ctx); }, "sfOK",
         Qt::Key_Escape, QDialog::Rejected},
        {"Esc in the history's grid",
         [](AppContext& ctx) {
             // The history is loaded for patient 7 first, so Esc is pressed in a grid whose
             // current data has been loaded.
             auto w = std::make_unique<ui::frmVerlauf>(ctx);
             w->load(HistoryStore::Subject::Patient, 7);
             return w;
         },
         "gdVerlauf", Qt::Key_Escape, QDialog::Rejected},
        {"Enter on the history's close button", [](AppContext& ctx) { return std::make_unique<ui::frmVerlauf>(ctx); },
         "sfExit", Qt::Key_Return, QDialog::Rejected},
    };
    // Each case opens its own SQLite-backed context, so a diagnosis saved by one case cannot raise
    // fKey in another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DbContext d(Backend::SQLite);
        const std::unique_ptr<QDialog> w = c.open(d.ctx());
        // The result is set to -1 beforehand, so a dialog that closes without accept() or reject()
        // does not pass as Rejected, whose value is 0.
        w->setResult(-1);
        // The dialog has to be shown for focus and key events to reach its controls, and for the
        // isVisible check afterwards to prove it closed.
        w->show();
        auto* target = w->findChild<QWidget*>(c.focus);
        ASSERT_TRUE(target);
        target->setFocus();
        // keyClick sends a press and a release to the focused control. Whether the key then
        // reaches the default button, the focused button or the dialog's Esc handling is what each
        // case decides.
        QTest::keyClick(target, c.key);
        EXPECT_FALSE(w->isVisible());
        // Enter on sfExit must give Rejected, even though a default button exists that would
        // accept.
        EXPECT_EQ(w->result(), c.result);
        if (c.check)
            c.check(w.get());
    }
}

// A window built with the shared helpers keeps the rules without further work.
TEST(WindowRules, SharedHelpersKeepThem)
{
    // The window uses every shared builder, including a nested form layout, and must come out with
    // no problems and no further calls.
    QWidget window;
    auto* grid = new QGridLayout(&window);
    ui::addLabelledField(grid, 0, 0, "&Nachname", ui::makeLineEdit(&window, "txNNAME", 30));
    ui::addLabelledField(grid, 1, 0, "Fisch && Chips", ui::makeDropDown(&window, "ddFisch"), 2);
    // The form layout is created without a parent and only takes effect once it is added to the
    // grid, spanning three columns of row 2.
    auto* form = new QFormLayout;
    QLineEdit* town = ui::makeLineEdit(&window, "txORT");
    form->addRow(ui::makeLabel("O&rt", town), town);
    grid->addLayout(form, 2, 0, 1, 3);
    grid->addWidget(ui::makeCheckBox(&window, "cbAktiv", "&aktiv"), 3, 1);
    grid->addWidget(ui::makeButton(&window, "sfOK", "&OK"), 4, 1);
    // The icon button has an empty icon and no caption. It must still pass the naming rules
    // through the text given to the helper.
    grid->addWidget(ui::makeIconButton(&window, "sfCopy", QIcon(), "Kopiere Nachname"), 4, 2);

    EXPECT_EQ(test::windowRuleProblems(&window), QStringList());
    EXPECT_EQ(window.findChild<QLineEdit*>("txNNAME")->accessibleName(), "Nachname");
    EXPECT_EQ(window.findChild<QLineEdit*>("txNNAME")->maxLength(), 30);
    EXPECT_EQ(window.findChild<QComboBox*>("ddFisch")->accessibleName(), "Fisch & Chips");
    EXPECT_EQ(town->accessibleName(), "Ort");
    // Buttons from makeButton must not auto-default.
    EXPECT_FALSE(window.findChild<QPushButton*>("sfOK")->autoDefault());
}

// Both ways of stripping mnemonic marks must read each caption the same way.
TEST(WindowRules, MnemonicMarksAreNotRead)
{
    // "A&&&B" reads "A&B": the pair "&&" stands for one literal ampersand, and the following "&"
    // only marks B. A lone trailing "&" is dropped, and an empty caption stays empty.
    const struct {
        QString caption, read;
    } cases[] = {
        {"&OK", "OK"},
        {"Mitversicherung entfernen", "Mitversicherung entfernen"},
        {"Fisch && Chips", "Fisch & Chips"},
        {"A&&&B", "A&B"},
        {"Ende&", "Ende"},
        {"", ""},
    };
    // The two stripping functions are checked side by side on each caption, so the checker and the
    // helpers cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(ui::withoutMnemonic(c.caption), c.read) << c.caption.toStdString();
        EXPECT_EQ(test::windowrules::spoken(c.caption), c.read) << c.caption.toStdString();
    }
}

}  // namespace
