// The operations that change many rows at once name themselves in the history.
#include "core/billing/archive.h"
#include "core/claims/claim.h"
#include "core/common/codepage.h"
#include "core/data/params.h"
#include "core/masterdata/tariff.h"
#include "core/practice_sync/sync.h"
#include "core/shell/admin.h"
#include "core/store/billingstore.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "tariffs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSqlQuery>

#include <functional>
#include <map>
#include <set>

using namespace opx;
using namespace opx::test;

namespace {

// The practice system's side of a synchronisation: the merge dialog picks
// the patient given.
struct PickingHost : SyncHost {
    int patientChoice = 0;
    void status(const QString&) override {}
    int choosePatient(const QString&, const std::vector<PatientStore::ListRow>&) override { return patientChoice; }
    int chooseFund() override { return 0; }
};

// The actions on the history rows written after since, by table.
std::map<QString, std::set<QString>> actionsAfter(Database& db, qint64 since)
{
    QSqlQuery q = db.exec("SELECT DISTINCT TABELLE, AKTION FROM OPX_HIST WHERE HISTID > ?", {since});
    std::map<QString, std::set<QString>> out;
    while (q.next())
        out[q.value(0).toString()].insert(q.value(1).toString());
    return out;
}

class HistoryActions : public BackendTest {};

// Each operation runs on the same small practice: fund 1005 (practice-system
// code XY) with a position, two patients "Doppel Max", claim 700 of patient
// 501 in billing 1000.
TEST_P(HistoryActions, EveryRowAnOperationWritesCarriesItsName)
{
    using Tables = std::map<QString, std::set<QString>>;
    struct Case {
        const char* name;
        std::function<void(DbContext&)> run;
        Tables expected;
    };
    const auto sync = [](DbContext& d, int choice, const QString& text) {
        PickingHost host;
        host.patientChoice = choice;
        d.t.prompter.answers = {Answer::Yes};  // a new claim
        const SyncOutcome out = syncTxtData(d.ctx(), host, "/tmp/zorsync.txt", toCp1252(text));
        ASSERT_TRUE(out.completed) << d.t.prompter.texts().join('\n').toStdString();
        ASSERT_NE(out.scheinId, 0);
    };
    const Case cases[] = {
        {"synchronisation of a new patient",
         [&](DbContext& d) { sync(d, 0, "ID=H-1\r\nKunde=Neu|Nora||19800315|W\r\nKasse=XY|1|0\r\n"); },
         {{"OPX_PAT", {"Synchronisation"}}, {"OPX_SCHEIN", {"Synchronisation"}}}},
        {"merge chosen in the synchronisation",
         [&](DbContext& d) {
             sync(d, 502, "ID=H-2\r\nKunde=Doppel|Max||19800101|M\r\nKasse=XY|1|0\r\n");
             EXPECT_EQ(d.db().scalar("SELECT EXTID FROM OPX_PAT WHERE PID = 502").toString(), "H-2");
         },
         {{"OPX_PAT", {"Zusammenführung"}}, {"OPX_SCHEIN", {"Synchronisation"}}}},
        {"tariff import",
         [](DbContext& d) {
             QByteArray bytes =
                 tariffFile({tariffHeader("6"), tariffFund(1005, {{5, "Geänderte Kasse"}}), tariffPosition(1005, 90)});
             QBuffer file(&bytes);
             file.open(QIODevice::ReadOnly);
             ASSERT_TRUE(applyTariff(d.ctx(), file).applied);
         },
         {{"OPX_STKASS", {"Tarifimport"}}, {"OPX_STKASSPOS", {"Tarifimport"}}}},
        {"billing reset in the claim editor",
         [](DbContext& d) {
             ScheinEditState s = fncScheinOpen(d.ctx(), 700);
             ASSERT_EQ(s.kassAbrId, "1000");
             s.kassAbrId = "0";
             ASSERT_TRUE(fncScheinSave(d.ctx(), s, [] { return 0; })) << d.t.prompter.texts().join('\n').toStdString();
             EXPECT_EQ(d.db().scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = 700").toInt(), 0);
         },
         {{"OPX_SCHEIN", {"Abrechnungsreset Nr. 1000"}}}},
        {"billing removed from the archive",
         [](DbContext& d) { ASSERT_EQ(removeBilling(d.ctx(), 1000), 1); },
         {{"OPX_SCHEIN", {"Abrechnung Nr. 1000 entfernt"}}, {"OPX_KASSABR", {"Abrechnung Nr. 1000 entfernt"}}}},
        {"reset of the movement data",
         [](DbContext& d) {
             d.t.prompter.answer(Answer::No);  // no backup first
             ASSERT_TRUE(fncResetBewegungsdaten(d.ctx()));
         },
         {{"OPX_PAT", {"Reset Bewegungsdaten"}},
          {"OPX_SCHEIN", {"Reset Bewegungsdaten"}},
          {"OPX_SCHEINPOS", {"Reset Bewegungsdaten"}},
          {"OPX_KASSABR", {"Reset Bewegungsdaten"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbContext d(GetParam());
        Database& db = d.db();
        ASSERT_TRUE(fncParSet(d.ctx(), 254, "1"));
        ASSERT_TRUE(fncParSet(d.ctx(), 263, "5"));
        d.ctx().params().load(db);
        insertFund(db, 1005, {{"EXTID", "XY"}});
        insertFundPosition(db, 71, 1005);
        insertPatient(db, 501, {{"PNNAME", "Doppel"}, {"PVNAME", "Max"}, {"KASSID", 1005}});
        insertPatient(db, 502, {{"PNNAME", "Doppel"}, {"PVNAME", "Max"}, {"KASSID", 1005}});
        insertClaim(db, 700, 501, 1005, {{"KASSABRID", 1000}, {"VPNUW", 130002}});
        insertClaimPosition(db, 7001, 700);
        BillingStore(db).store({1000, 1005, QDate(2024, 7, 1), "Kassenrechnung", 10.0, "dhh_1000.vs", "a.dat", 0});
        const qint64 before = db.scalar("SELECT MAX(HISTID) FROM OPX_HIST").toLongLong();

        c.run(d);
        EXPECT_EQ(actionsAfter(db, before), c.expected);
        // The name ends with the operation.
        EXPECT_TRUE(db.action().isEmpty()) << db.action().toStdString();
        d.t.prompter.answers.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryActions, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
