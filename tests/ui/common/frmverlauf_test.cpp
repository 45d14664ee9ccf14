/*
 * Tests the history window. A subject's changes are loaded into a read-only grid, oldest first,
 * with the actor set on the database, the action named by HistoryAction and each changed field
 * with its old and new value. caption() builds the title, and a failed load is written to the
 * error log while the window still opens.
 */
#include "ui/common/frmverlauf.h"

#include "dbcontext.h"
#include "modal.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace opx;
using opx::test::DbContext;
using opx::test::ModalSteps;
using opx::ui::frmVerlauf;

namespace {

// Collects the display text of every column of one row, so a whole row can be compared as one
// list.
QStringList rowTexts(const QAbstractItemModel* m, int row)
{
    QStringList texts;
    for (int c = 0; c < m->columnCount(); ++c)
        texts << m->index(row, c).data().toString();
    return texts;
}

// A claim with a position changed on another workstation during a
// synchronisation: the window shows both, oldest first, the latest current.
TEST(frmVerlauf, ShowsTheSubjectsHistoryOldestFirst)
{
    DbContext d(Backend::SQLite);
    Database& db = d.db();
    // setActor sets the Arbeitsplatz column of every change after it, until it is set again.
    db.setActor("anna@empfang");
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID, TXT) VALUES (?, ?, ?, ?)", {2001, 7, 0, "alt"});
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ, TARIFNETTO) VALUES (?, ?, ?, ?)",
               {5001, 2001, 1, 12.5});
    db.setActor("berta@kassa");
    {
        // Changes inside this scope carry the action name, which appears in brackets after the
        // position's action.
        HistoryAction action(db, "Synchronisation");
        db.execute("UPDATE OPX_SCHEINPOS SET ANZ = ? WHERE SCHEINPOSID = ?", {2, 5001});
    }
    // The line break in the new text is shown as a single space in the grid.
    db.execute("UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {"Bitte um\r\nRückruf", 2001});
    // Claim 2002 is another subject and must not appear in the history of 2001.
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSABRID) VALUES (?, ?, ?)", {2002, 7, 0});

    frmVerlauf w(d.ctx());
    w.load(HistoryStore::Subject::Claim, 2001);
    EXPECT_EQ(w.windowTitle(), "Verlauf Schein Nr. 2001");
    EXPECT_EQ(w.findChild<QLabel*>("lbTitel")->text(), "Verlauf Schein Nr. 2001");
    auto* grid = w.findChild<QTableView*>("gdVerlauf");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->accessibleName(), "Verlauf Schein Nr. 2001");
    const QAbstractItemModel* m = grid->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Zeitpunkt", "Arbeitsplatz", "Aktion", "Feld", "Alter Wert", "Neuer Wert"}));
    // Four rows: the claim and its position created, the position's count changed, the claim's
    // text changed; the position's rows belong to the claim's history.
    ASSERT_EQ(m->rowCount(), 4);
    // .mid(1) leaves out the timestamp, which is checked only for its format below because its
    // value depends on when the test runs.
    EXPECT_EQ(rowTexts(m, 0).mid(1), QStringList({"anna@empfang", "angelegt", "", "", ""}));
    EXPECT_EQ(rowTexts(m, 1).mid(1), QStringList({"anna@empfang", "Position 5001 angelegt", "", "", ""}));
    EXPECT_EQ(rowTexts(m, 2).mid(1),
              QStringList({"berta@kassa", "Position 5001 geändert (Synchronisation)", "ANZ", "1", "2"}));
    EXPECT_EQ(rowTexts(m, 3).mid(1), QStringList({"berta@kassa", "geändert", "TXT", "alt", "Bitte um Rückruf"}));
    EXPECT_TRUE(QDateTime::fromString(rowTexts(m, 0)[0], "dd.MM.yyyy HH:mm:ss").isValid())
        << rowTexts(m, 0)[0].toStdString();
    // The newest row is current.
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    // Loaded again for another subject: only its rows.
    w.load(HistoryStore::Subject::Patient, 7);
    EXPECT_EQ(w.windowTitle(), "Verlauf Patient Nr. 7");
    // m was taken before the reload, so the grid keeps its model and that model is emptied; the
    // claims of patient 7 are not part of the patient's own history.
    EXPECT_EQ(m->rowCount(), 0);
}

TEST(frmVerlauf, CaptionNamesTheSubject)
{
    const struct {
        HistoryStore::Subject subject;
        int key;
        const char* caption;
    } cases[] = {{HistoryStore::Subject::Claim, 1000, "Verlauf Schein Nr. 1000"},
                 {HistoryStore::Subject::Patient, 7, "Verlauf Patient Nr. 7"},
                 {HistoryStore::Subject::Fund, 99901, "Verlauf Kasse Nr. 99901"}};
    for (const auto& c : cases)
        EXPECT_EQ(frmVerlauf::caption(c.subject, c.key), c.caption);
}

// A history that cannot be read is reported; the window opens empty and
// closes with "Schließen".
TEST(frmVerlauf, AnUnreadableHistoryIsReportedAndTheWindowCloses)
{
    DbContext d(Backend::SQLite);
    // Without the history table the load fails.
    d.db().execute("DROP TABLE OPX_HIST");
    ModalSteps steps;
    int rows = -1;
    steps.on<frmVerlauf>([&](frmVerlauf* w) {
        rows = w->findChild<QTableView*>("gdVerlauf")->model()->rowCount();
        w->findChild<QPushButton*>("sfExit")->click();
    });
    ui::fncDlgVerlauf(d.ctx(), {.subject = HistoryStore::Subject::Fund, .key = 5});
    EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    // The window still opened, with an empty grid.
    EXPECT_EQ(rows, 0);
    QFile log(d.ctx().errlog().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The failure is logged under frmVerlauf/load.
    EXPECT_TRUE(log.readAll().contains("frmVerlauf/load"));
}

}  // namespace
