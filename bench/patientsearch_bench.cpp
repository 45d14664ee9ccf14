// The patient search over 30,000 patients on SQLite: the rows of a search
// read into the list's model, and the patient list window painted offscreen
// with the first screen of them. The searches: two letters (contained in the
// surname), surname and first-name prefixes, and the empty search (all).
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"
#include "core/patients/patientlist.h"
#include "ui/patients/frmpatlist.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPatients = 30000;
constexpr int kScreen = 40;

struct Fixture {
    Fixture()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        opx::Database& db = ctx.db();
        const QStringList surnames = {"Müller",  "Mayer",  "Gruber", "Huber",  "Wagner",  "Pichler", "Moser",
                                      "Steiner", "Hofer",  "Bauer",  "Öztürk", "Winkler", "Weber",   "Schwarz",
                                      "Maier",   "Wimmer", "Egger",  "Lang",   "Brunner", "Auer",    "Fuchs",
                                      "Eder",    "Schmid", "Reiter", "Haas",   "Lehner",  "Strauß",  "Ébner"};
        const QStringList firstNames = {"Anna", "Maria", "Elisabeth", "Johann", "Franz", "Josef", "Ömer", "Lukas"};
        QRandomGenerator rng(42);
        db.begin();
        QSqlQuery pat =
            db.prepare("INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10) VALUES (?, ?, ?, '', ?)");
        for (int p = 1; p <= kPatients; ++p) {
            pat.bindValue(0, p);
            // A suffix makes most surnames rare, as in a practice.
            pat.bindValue(1, surnames.at(static_cast<int>(rng.bounded(surnames.size()))) +
                                 (rng.bounded(4) == 0 ? QString() : QString("-%1").arg(rng.bounded(900))));
            pat.bindValue(2, firstNames.at(static_cast<int>(rng.bounded(firstNames.size()))));
            pat.bindValue(3, "10.01.1980");
            db.run(pat);
        }
        db.commit();
        db.execute("ANALYZE");
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

const char* searchFor(int which)
{
    static const char* texts[] = {"Mü", "ub", "Mayer An", ""};
    return texts[which];
}

// The rows of the search in the model, the first screen read as the grid reads it.
void BM_SearchModel(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString text = QString::fromUtf8(searchFor(static_cast<int>(state.range(0))));
    opx::PatientListModel model;
    for (auto _ : state) {
        model.setRows(opx::fncPatSearch(f.ctx, text).value());
        const int rows = std::min(kScreen, model.rowCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < opx::PatientListModel::ColumnCount; ++c)
                benchmark::DoNotOptimize(model.index(r, c).data());
        state.counters["rows"] = model.rowCount();
    }
    state.SetLabel(text.isEmpty() ? "all" : text.toStdString());
}

// The window: the search runs and the list is painted offscreen.
void BM_SearchWindow(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString text = QString::fromUtf8(searchFor(static_cast<int>(state.range(0))));
    opx::ui::frmPatList window(f.ctx);
    window.load();
    window.show();
    auto* field = window.findChild<QLineEdit*>("txSuche");
    for (auto _ : state) {
        field->setText(text);
        window.fncReq(0);
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.counters["rows"] = window.rowCount();
    }
    state.SetLabel(text.isEmpty() ? "all" : text.toStdString());
}

BENCHMARK(BM_SearchModel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchWindow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
