// Synchronisation documents: arbitrary bytes loaded, every value text built and
// every patient, fund and insured-person value read.
#include "core/common/error.h"
#include "core/practice_sync/xmlread.h"
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

// XPath queries for each patient, fund and insured-person value. The loop below reads every one of
// them in two ways, checks the readings against each other and passes the first match through
// xc05, xVisus, xc03 and xc04.
const char* const kPaths[] = {
    "//PatientData/PatientID", "//PatientData/LastName",    "//PatientData/FirstName",
    "//PatientData/SVNR10",    "//PatientData/DateOfBirth", "//PatientData/TitlePrae",
    "//PatientData/Gender",    "//PatientData/Address",     "//PatientData/ZipCode",
    "//PatientData/City",      "//PatientData/CountryCode", "//PatientData/Tel1",
    "//PatientData/Tel2",      "//PatientData/EMail",       "//HealthInsurance/ExtInsuranceCode",
    "//HealthInsurance/VSTR",  "//HealthInsurance/KAT",     "//HealthInsurance/RGB",
    "//InsuredData/LastName",  "//InsuredData/FirstName",   "//InsuredData/TitlePrae",
    "//InsuredData/SVNR10",    "//InsuredData/DateOfBirth", "//InsuredData/Gender",
};

// Traps when a non-empty right or left text does not begin with label. An empty text passes, so a
// document that lacks the measurement is still accepted.
void checkEyes(const opx::EyeTexts& texts, const char* label)
{
    for (const QString* t : {&texts.right, &texts.left})
        if (!t->isEmpty() && !t->startsWith(QLatin1String(label)))
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication needs argc and argv to stay valid for as long as it lives, so they are
    // static. Being static, the application is created once and serves every input of the run.
    static int argc = 1;
    static char name[] = "fuzz_syncxml";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static opx::fuzz::FuzzContext fuzz;
    // Bad numbers are logged; the log is removed after each input.
    static const QString logPath = QDir(fuzz.dir.path()).filePath(QStringLiteral("sync.err"));
    // The log and its path are static and shared by all inputs. Only the file on disk is removed
    // between inputs.
    static opx::ErrorLog log(logPath, QStringLiteral("OPX"), fuzz.prompter, fuzz.clock);
    // The destructor runs when the function returns on any path, so the log file is also removed
    // after a refused document.
    struct RemoveLog {
        ~RemoveLog() { QFile::remove(logPath); }
    } removeLog;
    // Allowed shape of xc05's result: either 0 alone, or an optional minus followed by at least
    // three digits. For example -125 and 090 match, while 12 and -12 do not.
    static const QRegularExpression axis(QStringLiteral("^(0|-?[0-9]{3,})$"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<opx::SyncXmlDoc> doc = opx::SyncXmlDoc::load(bytes, &error, QStringLiteral("f.xml"));
    // The prefix "Die Synchronisationsdatei f.xml " is 32 characters long. The 40-character floor
    // therefore demands at least 8 more characters of reason after it.
    if (!doc) {
        // Every refusal names the file and says why.
        if (!error.startsWith(QStringLiteral("Die Synchronisationsdatei f.xml ")) || error.size() < 40)
            __builtin_trap();
        return 0;
    }
    // A loaded document must come back with no error text at all.
    if (!error.isEmpty())
        __builtin_trap();

    for (const char* path : kPaths) {
        const QString value = opx::xSelNode(*doc, QString::fromLatin1(path));
        const QString first = opx::fncXMLXPath(*doc, QString::fromLatin1(path));
        // When xNodeExists says the path is absent, the two readings must agree on whether they
        // are empty. A difference is tolerated only for a node that exists.
        if (value.isEmpty() != first.isEmpty() && !opx::xNodeExists(*doc, QString::fromLatin1(path)))
            __builtin_trap();
        // Whatever the first match holds, xc05 must turn it into text of the axis shape.
        if (!opx::xc05(first).contains(axis))
            __builtin_trap();
        // The text xVisus returns must never contain a single quote.
        if (opx::xVisus(value).contains(QLatin1Char('\'')))
            __builtin_trap();
        (void)opx::xc03(log, QStringLiteral("modSync/xc03"), first);
        (void)opx::xc04(log, QStringLiteral("modSync/xc04"), first);
    }

    // The birth date as the synchronisation derives it.
    const QString svnr = opx::xSelNode(*doc, QStringLiteral("//PatientData/SVNR10"));
    bool invalid = false;
    // A fixed reference date is used instead of the clock, so the derivation is the same on every
    // run. Only the last six characters of the insurance number are passed.
    const QString dc10 = opx::fncGebDatToDC10(fuzz.prompter, QDate(2024, 12, 5), svnr.right(6), invalid);
    // A date flagged invalid must come with no text.
    if (invalid && !dc10.isEmpty())
        __builtin_trap();
    // Both the derived text and the document's own birth date are converted. Where a date comes
    // back, it must be a valid one.
    for (const QString& t : {dc10, opx::xSelNode(*doc, QStringLiteral("//PatientData/DateOfBirth"))}) {
        const std::optional<QDate> date = opx::fncDC10toDate1(t);
        if (date && !date->isValid())
            __builtin_trap();
    }

    // Each reading is checked against its own label: Sph: for glasses and both refractions, R1:
    // for keratometry and Sup: for eccentricity.
    checkEyes(opx::xSyncGlasses(log, *doc), "Sph:");
    checkEyes(opx::xSyncObjRefraction(log, *doc), "Sph:");
    checkEyes(opx::xSyncSubjRefraction(log, *doc), "Sph:");
    checkEyes(opx::xSyncKeratometry(log, *doc), "R1:");
    checkEyes(opx::xSyncEccentricity(log, *doc), "Sup:");
    return 0;
}
