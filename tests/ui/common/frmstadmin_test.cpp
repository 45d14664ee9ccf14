/*
 * Tests the password dialog, the administration window reached through it, and the about box. The
 * password dialog's result is checked for OK, Enter and closing. The administration window is
 * opened through frmMain's hidden menu action, with ModalSteps handling each modal window in the
 * order it opens and the fake prompter answering and recording the message boxes. The about box is
 * checked for its labels and for being left out of fncAnzOpenForm.
 */
#include "ui/common/frmstadmin.h"

#include "core/data/keys.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "modal.h"
#include "ui/common/frmabout.h"
#include "ui/common/frmdlgpwd.h"
#include "ui/common/frmedit.h"
#include "ui/shell/frmmain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace opx;
using opx::test::ModalSteps;
using opx::ui::frmAbout;
using opx::ui::frmDlgPWD;
using opx::ui::frmStAdmin;

namespace {

// Checks that the field masks its input before typing, and types with key events rather than
// setText, so the dialog sees the text as a user would enter it.
void typePassword(frmDlgPWD* w, const QString& text)
{
    auto* box = w->findChild<QLineEdit*>("txPWD");
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    QTest::keyClicks(box, text);
}

TEST(frmDlgPWD, GivesTheTextTypedOrNothing)
{
    test::TestContext t;
    // Each case drives the open dialog one way; result is the text fncDlgPWD must return for it.
    const struct {
        const char* name;
        std::function<void(frmDlgPWD*)> act;
        QString result;
    } cases[] = {
        {"OK",
         [](frmDlgPWD* w) {
             typePassword(w, "mzt");
             w->findChild<QPushButton*>("sfOK")->click();
         },
         "mzt"},
        {"Enter",
         [](frmDlgPWD* w) {
             // Quote, space, percent and underscore come back exactly as typed.
             typePassword(w, "a'b %_");
             QTest::keyClick(w->findChild<QLineEdit*>("txPWD"), Qt::Key_Return);
         },
         "a'b %_"},
        {"closed",
         [](frmDlgPWD* w) {
             typePassword(w, "mzt");
             // Rejecting after typing still yields an empty text, so a closed dialog never passes
             // on what was typed.
             w->reject();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalSteps steps;
        steps.on<frmDlgPWD>(c.act);
        EXPECT_EQ(ui::fncDlgPWD(t.ctx, {}).text, c.result);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    }
}

// A wrong password, or the password window closed, leaves the administration
// shut without a word.
TEST(frmStAdmin, WrongPasswordOpensNothing)
{
    test::TestContext t;
    // With this setting, "mzt", which ResetFromTheClaimList opens with, is refused, and "GEHEIM"
    // shows that the comparison is case-sensitive.
    t.ctx.setSetting(setting::AdminPassword, "geheim");
    for (const QString& typed : {QStringLiteral("mzt"), QStringLiteral("GEHEIM"), QString()}) {
        ModalSteps steps(3000);
        steps.on<frmDlgPWD>([typed](frmDlgPWD* w) {
            typePassword(w, typed);
            w->findChild<QPushButton*>("sfOK")->click();
        });
        const ui::StAdminResult r = ui::fncDlgStAdmin(t.ctx, {});
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        EXPECT_FALSE(r.opened);
    }
    // No message box was shown in any of the three attempts.
    EXPECT_TRUE(t.prompter.shown.isEmpty());
}

class AdminWindow : public opx::test::BackendTest {};

// From the claim list's hidden menu entry: password, reset, and the list
// shows the claims gone.
TEST_P(AdminWindow, ResetFromTheClaimList)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    test::insertFund(db, 11);
    test::insertPatient(db, 1000);
    test::insertClaim(db, 1000, 1000, 11);
    test::insertClaimPosition(db, 1000, 1000);
    // With the sequence raised to 1400, the 1001 checked at the end can only come from the reset
    // setting it back.
    db.execute("UPDATE OPX_STSEQ SET MAXKEY = 1400 WHERE CODE = 'SCHEINID'");

    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    QAction* admin = w.findChild<QAction*>("mnuAdmin");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->text(), "Admin");
    // The action is hidden but still sits in the Stammdaten menu, so the test fires it with
    // trigger().
    EXPECT_FALSE(admin->isVisible());
    EXPECT_TRUE(w.findChild<QMenu*>("mnuStammdaten")->actions().contains(admin));
    // Drops the prompts from loading, so only the reset's texts are compared below.
    d.t.prompter.shown.clear();
    d.t.prompter.answer(Answer::No);  // no backup before the reset

    ModalSteps steps;
    steps.on<frmDlgPWD>([](frmDlgPWD* p) {
        typePassword(p, "mzt");
        QTest::keyClick(p->findChild<QLineEdit*>("txPWD"), Qt::Key_Return);
    });
    steps.on<frmStAdmin>([](frmStAdmin* a) {
        EXPECT_EQ(a->windowTitle(), "Admin");
        a->findChild<QPushButton*>("sfReset")->click();
        a->findChild<QPushButton*>("sfBeenden")->click();
    });
    admin->trigger();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();

    EXPECT_EQ(d.t.prompter.texts(),
              QStringList({"Soll vor dem Zurücksetzen der Bewegungsdaten eine Datensicherung angelegt werden?",
                           "Die Bewegungsdaten wurden zurückgesetzt!"}));
    // The main list reloads after the reset, so the claim row is gone without the test refreshing
    // it.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(d.ctx().db().scalar("SELECT COUNT(*) FROM OPX_SCHEINPOS").toInt(), 0);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "SCHEINID"), 1001);
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminWindow, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

TEST(frmAbout, TitleDescriptionAndProgramFolder)
{
    test::TestContext t;
    // Points the program folder at the home directory so the path label has a known value; the
    // label shows it with the platform's separators.
    t.ctx.setSetting(setting::AppPath, t.ctx.home());
    frmAbout w(t.ctx);
    EXPECT_EQ(w.windowTitle(), "Info");
    EXPECT_EQ(w.findChild<QLabel*>("lbTitel")->text(), "OPX 1.44");
    EXPECT_EQ(w.findChild<QLabel*>("lbBeschreibung")->text(), "Lentavera");
    EXPECT_EQ(w.findChild<QLabel*>("lbPfad")->text(), "Pfad: " + QDir::toNativeSeparators(t.ctx.home()));
}

// The about box is opened from the menu "Info"; while it shows, no other
// window counts as open, and a further window does.
TEST(frmAbout, FromTheMenuAndNotCountedAsOpen)
{
    test::TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    QAction* about = w.findChild<QAction*>("mnuUeberOPX");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->text(), "Über &OPX ...");
    EXPECT_TRUE(w.findChild<QMenu*>("mnuInfo")->actions().contains(about));

    // -1 marks a count never taken, so a step that did not run fails the checks below.
    int whileAbout = -1, withEditor = -1;
    ModalSteps steps;
    steps.on<frmAbout>([&](frmAbout* a) {
        // Counted while the about box is modal: it is not included.
        whileAbout = ui::fncAnzOpenForm();
        ui::frmEdit editor(t.ctx);
        editor.show();
        withEditor = ui::fncAnzOpenForm();
        editor.close();
        a->findChild<QPushButton*>("sfOK")->click();
    });
    about->trigger();
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    EXPECT_EQ(whileAbout, 0);
    EXPECT_EQ(withEditor, 1);
    EXPECT_EQ(ui::fncAnzOpenForm(), 0);
}

}  // namespace
