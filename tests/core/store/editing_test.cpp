/*
 * Tests the editors' saves of patient, fund, fund position and diagnosis rows against rows changed
 * or removed by other connections. Each Kind seeds its row and opens an editor whose load stores
 * the row version in a Loaded value. The returned Save writes one field and reports the result as
 * an Attempt. Changes from "other workstations" come from helper processes run with their own
 * actor name, so a save can be checked against a row version that moved meanwhile. rowOf reads the
 * row back for comparison.
 */
#include "core/store/editing.h"

#include "core/masterdata/diagnoses.h"
#include "core/masterdata/funds.h"
#include "core/patients/patients.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

using namespace opx;
using opx::test::DbContext;

namespace {

// What one save of an editor gave.
struct Attempt {
    // ok is false when the save did not write. outcome tells why, and reload is true when the user
    // chose to reload.
    bool ok = false;
    SaveOutcome outcome = SaveOutcome::Saved;
    bool reload = false;
};

// A save of the editor as loaded, with its one edited field set to the text.
using Save = std::function<Attempt(const QString&)>;

// An editor kind: its row as another program left it (nulls, values the
// editor would show otherwise) and how the editor loads and saves it.
struct Kind {
    const char* name;
    QString table, keyColumn;
    int key;
    QString subject;  // how the refusal names the row
    QString column;   // the column of the field edited (the same in editor_session)
    QString session;  // the kind for editor_session
    // Inserts the row (and any fund it needs) before the editor opens.
    std::function<void(Database&)> seed;
    // Loads the editor from the seeded row and returns its save.
    std::function<Save(AppContext&)> open;
};

Save openPatient(AppContext& ctx)
{
    // The load records the row version, and each later save is checked against it.
    Loaded<PatientRecord> loaded;
    loaded.fields = fncPatLoad(ctx, 500, &loaded.rowVersion).value();
    // ctx is captured by reference, so the context must outlive the Save. loaded is captured by
    // value, so repeated saves all compare against the version seen at load time.
    return [&ctx, loaded](const QString& text) {
        PatientRecord typed = loaded.fields;
        typed.pstrasse = text;
        const PatientSaveResult r = fncPatSave(ctx, 500, typed, loaded);
        return Attempt{r.ok, r.outcome, r.reload};
    };
}

Save openFund(AppContext& ctx)
{
    Loaded<FundForm> loaded;
    loaded.fields = fncKassLoad(ctx, 1000, &loaded.rowVersion).value();
    return [&ctx, loaded](const QString& text) {
        FundForm typed = loaded.fields;
        typed.bez = text;
        const FundSaveResult r = fncKassSave(ctx, 1000, typed, loaded);
        return Attempt{r.ok, r.outcome, r.reload};
    };
}

Save openPosition(AppContext& ctx)
{
    Loaded<FundPositionForm> loaded;
    loaded.fields = fncKassPosLoad(ctx, 2000, &loaded.rowVersion).value();
    return [&ctx, loaded](const QString& text) {
        FundPositionForm typed = loaded.fields;
        typed.bez = text;
        // A position save takes both its fund, 1000, and its own key, 2000.
        const FundPositionSaveResult r = fncKassPosSave(ctx, 1000, 2000, typed, loaded);
        return Attempt{r.ok, r.outcome, r.reload};
    };
}

Save openDiagnosis(AppContext& ctx)
{
    Loaded<DiagnosisForm> loaded;
    loaded.fields = fncDiagLoad(ctx, 3000, &loaded.rowVersion).value();
    return [&ctx, loaded](const QString& text) {
        DiagnosisForm typed = loaded.fields;
        typed.bez = text;
        const DiagnosisSaveResult r = fncDiagSave(ctx, 3000, typed, loaded);
        return Attempt{r.ok, r.outcome, r.reload};
    };
}

const QVariant kNull;

const Kind kKinds[] = {
    {"patient", "OPX_PAT", "PID", 500, "Der Patient", "PSTRASSE", "patient",
     [](Database& db) {
         test::insertFund(db, 1000);
         // As the synchronisation leaves a patient: columns the editor does
         // not show, null texts, and KZNOSB apart from REZGEBFREI.
         test::insertPatient(db, 500,
                             {{"PNNAME", "Huber"},
                              {"PVNAME", "Eva"},
                              {"PGEBDC10", "07.03.1961"},
                              {"PSVNR", "1238"},
                              {"PGESCH", "2"},
                              {"KASSID", 1000},
                              {"REZGEBFREI", 1},
                              {"KZNOSB", 0},
                              {"PORT", kNull},
                              {"PTITEL", kNull},
                              {"PTEL", "01/234"},
                              {"EXTID", "X9"},
                              {"XGLASSESR", "-1,25"}});
     },
     openPatient},
    {"fund", "OPX_STKASS", "KASSID", 1000, "Die Kasse", "BEZ", "fund",
     [](Database& db) {
         test::insertFund(db, 1000,
                          {{"SVBLNR", kNull}, {"SVADRCODE", kNull}, {"SBMINBRUTTO2", 24.205}, {"SBPRZ", 10.6}});
     },
     openFund},
    {"fund position", "OPX_STKASSPOS", "KASSLEISTID", 2000, "Die Kassenposition", "BEZ", "position",
     [](Database& db) {
         test::insertFund(db, 1000);
         test::insertFundPosition(db, 2000, 1000,
                                  {{"ANZ", kNull}, {"TARIFNETTO", 12.345}, {"EXTID", "T7"}, {"MWSTSATZ", kNull}});
     },
     openPosition},
    {"diagnosis", "OPX_STDIAG", "DIAGID", 3000, "Die Diagnose", "BEZ", "diagnosis",
     [](Database& db) {
         test::insertRow(db, "OPX_STDIAG", {{"DIAGID", 3000}, {"BEZ", "Myopie"}, {"FLGNR", kNull}});
     },
     openDiagnosis},
};

// Every column of the row, by upper-case name.
QVariantMap rowOf(Database& db, const Kind& k)
{
    // The key is bound as a parameter, but table and column names come from the Kind and are
    // joined into the SQL text.
    QSqlQuery q = db.exec("SELECT * FROM " + k.table + " WHERE " + k.keyColumn + " = ?", {k.key});
    QVariantMap row;
    // Returns an empty map when the row is gone.
    if (!q.next())
        return row;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row[r.fieldName(i).toUpper()] = q.value(i);
    return row;
}

// Another workstation: one statement through the program's own connection.
void otherWorkstation(DbContext& d, const QString& sql, const QStringList& values)
{
    QProcess p;
    // The helper connects as its own actor, which later appears in the refusal text as the one who
    // changed the row last.
    p.start(OPX_SQL_RUNNER, QStringList{d.ctx().home(), d.tdb.url(), "anna@empfang", sql} + values);
    // Waits up to 60 seconds. A nonzero exit fails the test and shows the helper's stderr.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class EditingTest : public opx::test::BackendTest {};

TEST_P(EditingTest, ASaveWritesOnlyTheFieldTypedAndLeavesEveryOtherColumnAsStored)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DbContext d(GetParam());
        k.seed(d.db());
        const QVariantMap before = rowOf(d.db(), k);
        const Attempt a = k.open(d.ctx())("Neuer Wert");
        EXPECT_TRUE(a.ok);
        EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << d.t.prompter.texts().join(" | ").toStdString();
        QVariantMap after = rowOf(d.db(), k);
        EXPECT_EQ(after.value(k.column).toString(), "Neuer Wert");
        // A save raises the row version by exactly one.
        EXPECT_EQ(after.value("ROWVER").toInt(), before.value("ROWVER").toInt() + 1);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == k.column || it.key() == "ROWVER")
                continue;
            // Both null-ness and text are compared, so a null written back as an empty string or
            // zero fails the check.
            EXPECT_EQ(after.value(it.key()).isNull(), it.value().isNull()) << it.key().toStdString();
            EXPECT_EQ(after.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

TEST_P(EditingTest, ARowChangedMeanwhileIsNotWrittenAndTheUserChoosesToReloadOrGoOn)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DbContext d(GetParam());
        k.seed(d.db());
        const Save save = k.open(d.ctx());
        otherWorkstation(d, "UPDATE " + k.table + " SET " + k.column + " = ? WHERE " + k.keyColumn + " = ?",
                         {"Von Anna", QString::number(k.key)});

        // The first answer, No, continues editing. The second, Yes, asks for a reload. Neither
        // writes the row.
        d.t.prompter.answer(Answer::No);
        const Attempt goOn = save("Mein Wert");
        EXPECT_FALSE(goOn.ok);
        EXPECT_EQ(goOn.outcome, SaveOutcome::Changed);
        EXPECT_FALSE(goOn.reload);
        d.t.prompter.answer(Answer::Yes);
        EXPECT_TRUE(save("Mein Wert").reload);

        // The other workstation's value must still be in the row after both attempts.
        EXPECT_EQ(rowOf(d.db(), k).value(k.column).toString(), "Von Anna");
        ASSERT_EQ(d.t.prompter.shown.size(), 2);
        const QString asked = d.t.prompter.shown[0].text;
        EXPECT_TRUE(asked.startsWith(k.subject +
                                     " wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von "
                                     "anna@empfang am "))
            << asked.toStdString();
        EXPECT_TRUE(
            asked.endsWith(".\nBeim Neuladen gehen Ihre Eingaben verloren. Neu laden? (Nein: weiter "
                           "bearbeiten)"))
            << asked.toStdString();
        EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Question);
    }
}

TEST_P(EditingTest, ARowRemovedMeanwhileIsSaidSoAndNotAddedAgain)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DbContext d(GetParam());
        k.seed(d.db());
        const Save save = k.open(d.ctx());
        otherWorkstation(d, "DELETE FROM " + k.table + " WHERE " + k.keyColumn + " = ?", {QString::number(k.key)});
        // The answer is set, but only one message is expected.
        d.t.prompter.answer(Answer::No);
        const Attempt a = save("Mein Wert");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.outcome, SaveOutcome::Removed);
        ASSERT_EQ(d.t.prompter.shown.size(), 1);
        EXPECT_TRUE(d.t.prompter.shown[0].text.startsWith(
            k.subject + " wurde inzwischen an einem anderen Arbeitsplatz entfernt (zuletzt von anna@empfang am "))
            << d.t.prompter.shown[0].text.toStdString();
        // The save must not insert the removed row again.
        EXPECT_TRUE(rowOf(d.db(), k).isEmpty());
    }
}

// An editor in another process: loaded, waiting for the word to save.
struct Session {
    QProcess process;
    void start(DbContext& d, const QString& actor, const QString& kind, int key, const QString& value)
    {
        // Arguments: program folder, database URL, actor, editor kind, key and the value to save.
        process.start(OPX_EDITOR_SESSION, {d.ctx().home(), d.tdb.url(), actor, kind, QString::number(key), value});
        ASSERT_TRUE(process.waitForStarted(30000));
        // Blocks until the helper prints its first line, which must be "geladen" before the second
        // session starts. This way both editors load the same row version.
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(60000)) << process.readAllStandardError().toStdString();
        ASSERT_EQ(process.readLine().trimmed(), "geladen");
    }
    // Saves and gives what the editor printed.
    QString save()
    {
        // A newline tells the helper to save. Closing stdin lets it exit after printing its
        // result.
        process.write("\n");
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

TEST_P(EditingTest, OfTwoEditorsOfTheSameRowTheSecondToSaveIsRefused)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DbContext d(GetParam());
        k.seed(d.db());
        Session anna, berta;
        anna.start(d, "anna@empfang", k.session, k.key, "Von Anna");
        berta.start(d, "berta@kassa", k.session, k.key, "Von Berta");
        // The first to save succeeds. The second finds the row version moved and is refused.
        EXPECT_EQ(anna.save(), "ok Saved\n");
        const QString refused = berta.save();
        // The helper prints each question with "Frage: " in front and its result on the last line.
        EXPECT_TRUE(refused.startsWith("Frage: " + k.subject +
                                       " wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von "
                                       "anna@empfang am "))
            << refused.toStdString();
        EXPECT_TRUE(refused.endsWith("Neu laden? (Nein: weiter bearbeiten)\nrefused Changed\n"))
            << refused.toStdString();
        EXPECT_EQ(rowOf(d.db(), k).value(k.column).toString(), "Von Anna");
    }
}

TEST_P(EditingTest, ASaveWithNothingTypedWritesNothing)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DbContext d(GetParam());
        k.seed(d.db());
        const Save save = k.open(d.ctx());
        const QVariantMap before = rowOf(d.db(), k);
        // A patient's PSTRASSE is not seeded, so its editor shows empty text. The other kinds
        // resave the stored text.
        const QString shown = k.column == "PSTRASSE" ? QString() : before.value(k.column).toString();
        EXPECT_TRUE(save(shown).ok);
        // The whole row, including ROWVER, must be unchanged, so a save with nothing new does not
        // count as a change.
        EXPECT_EQ(rowOf(d.db(), k), before);
    }
}

// Runs each EditingTest once per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, EditingTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
