// Another workstation's editor, for the tests of two editors saving the same
// row: loads the row as the editor does, says "geladen", waits for a line on
// standard input, then saves it with one field changed to VALUE and prints
// the outcome and every question the save asked (answered No: go on editing).
//   editor_session HOME DATABASE-URL ACTOR KIND KEY VALUE
// KIND: patient (street), fund (name), position (name), diagnosis (text),
// settings (the practice's name; KEY unused).
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/masterdata/diagnoses.h"
#include "core/masterdata/funds.h"
#include "core/masterdata/practice.h"
#include "core/patients/patients.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Answers every question No and prints it.
class AnsweringNo final : public opx::Prompter {
public:
    // Prints each message as "Meldung: text" and returns, since a message needs no answer.
    void message(opx::MsgIcon, const QString&, const QString& text) override { print("Meldung", text); }
    // Whatever buttons are offered, every question is printed as "Frage: text" and answered No, so
    // a save that asks whether to go on goes on editing instead.
    opx::Answer ask(opx::MsgIcon, const QString&, const QString& text, opx::Buttons) override
    {
        print("Frage", text);
        return opx::Answer::No;
    }
    // Declines any request for typed input by returning no value.
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }

private:
    static void print(const char* kind, const QString& text)
    {
        // Newlines inside the text become spaces, so each message or question stays on one output
        // line for the test to read. The copy is needed because replace changes the string in
        // place.
        std::printf("%s: %s\n", kind, qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
};

const char* outcomeName(opx::SaveOutcome o)
{
    switch (o) {
        case opx::SaveOutcome::Saved:
            return "Saved";
        case opx::SaveOutcome::Changed:
            return "Changed";
        case opx::SaveOutcome::Removed:
            return "Removed";
    }
    // Reached only for a value outside the three named outcomes.
    return "?";
}

// Tells the test the row is read, then blocks so that the other workstation can save the same row
// in between. The flush pushes "geladen" through a pipe at once. getline also returns when
// standard input closes.
void loadedAndWait()
{
    std::printf("geladen\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Fewer than six arguments is a usage error (exit 2); any extra arguments are ignored.
    if (argc < 7)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    AnsweringNo prompter;
    opx::SystemClock clock;
    opx::AppContext ctx(home, home, prompter, clock,
                        std::make_unique<QSettings>(home + "/editor_session.ini", QSettings::IniFormat));
    ctx.setDatabaseUrl(QString::fromLocal8Bit(argv[2]));
    const QString kind = QString::fromLocal8Bit(argv[4]);
    // A KEY that is not a number gives 0. The settings kind does not use it.
    const int key = QString::fromLocal8Bit(argv[5]).toInt();
    const QString value = QString::fromLocal8Bit(argv[6]);
    try {
        opx::openProgramDatabase(ctx, false);
        ctx.params().load(ctx.db());
        // Later writes are recorded under ACTOR.
        ctx.db().setActor(QString::fromLocal8Bit(argv[3]));
        // Printed only after one of the kinds below has set it.
        opx::SaveOutcome outcome = opx::SaveOutcome::Saved;
        bool ok = false;
        if (kind == QLatin1String("patient")) {
            opx::Loaded<opx::PatientRecord> loaded;
            // value() throws when no row has this key; the catch below then prints the error and
            // exits 1. loaded keeps the fields and row version as read before the wait, and is
            // passed to the save next to the changed copy.
            loaded.fields = opx::fncPatLoad(ctx, key, &loaded.rowVersion).value();
            loadedAndWait();
            // Only the one field differs from what was loaded, so the save can be compared with
            // the other editor's.
            opx::PatientRecord typed = loaded.fields;
            typed.pstrasse = value;
            const opx::PatientSaveResult r = opx::fncPatSave(ctx, key, typed, loaded);
            ok = r.ok;
            outcome = r.outcome;
        } else if (kind == QLatin1String("fund")) {
            opx::Loaded<opx::FundForm> loaded;
            loaded.fields = opx::fncKassLoad(ctx, key, &loaded.rowVersion).value();
            loadedAndWait();
            opx::FundForm typed = loaded.fields;
            typed.bez = value;
            const opx::FundSaveResult r = opx::fncKassSave(ctx, key, typed, loaded);
            ok = r.ok;
            outcome = r.outcome;
        } else if (kind == QLatin1String("position")) {
            opx::Loaded<opx::FundPositionForm> loaded;
            loaded.fields = opx::fncKassPosLoad(ctx, key, &loaded.rowVersion).value();
            loadedAndWait();
            opx::FundPositionForm typed = loaded.fields;
            typed.bez = value;
            const opx::FundPositionSaveResult r = opx::fncKassPosSave(ctx, 0, key, typed, loaded);
            ok = r.ok;
            outcome = r.outcome;
        } else if (kind == QLatin1String("diagnosis")) {
            opx::Loaded<opx::DiagnosisForm> loaded;
            loaded.fields = opx::fncDiagLoad(ctx, key, &loaded.rowVersion).value();
            loadedAndWait();
            opx::DiagnosisForm typed = loaded.fields;
            typed.bez = value;
            const opx::DiagnosisSaveResult r = opx::fncDiagSave(ctx, key, typed, loaded);
            ok = r.ok;
            outcome = r.outcome;
        } else if (kind == QLatin1String("settings")) {
            // The practice settings are read without a key.
            const opx::PracticeSettingsLoaded loaded = opx::practiceSettingsRead(ctx);
            loadedAndWait();
            opx::PracticeSettings typed = loaded.fields;
            typed.name = value;
            const opx::PracticeSaveResult r = opx::practiceSettingsSave(ctx, typed, loaded);
            ok = r.ok;
            outcome = r.outcome;
        } else {
            // An unknown KIND exits 2 before printing an outcome, like a usage error.
            return 2;
        }
        // Prints, for example, "refused Changed" when the save did not go through and reported the
        // row as changed.
        std::printf("%s %s\n", ok ? "ok" : "refused", outcomeName(outcome));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // Any failure while opening, loading or saving ends with exit code 1 and its text on
        // standard error.
        return 1;
    }
    return 0;
}
