#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace opx {

class AppContext;
class Database;

// --- What a run reports --------------------------------------------------------

// One row of the run's error list. SCHEINID 0 concerns the whole run; kind "F"
// is an error (it stops a real run), "W" a warning.
struct BillingErrorRow {
    int scheinId = 0;
    QString kind;
    QString text;
    bool operator==(const BillingErrorRow&) const = default;
};

// One piece of the protocol's rich text. Line ends are part of the text (CR LF).
struct ProtocolPiece {
    QString text;
    bool bold = false;
    bool underline = false;
};

struct BillingProtocol {
    QString fontFamily = QStringLiteral("Lucida Console");
    int fontSize = 8;
    std::vector<ProtocolPiece> pieces;

    // The protocol as plain text: the pieces one after the other.
    QString plainText() const;
};

// The six sums of a run; reversals (KZVORZ 1) are subtracted.
struct BillingTotals {
    double tarifNetto = 0;
    double tarifBrutto = 0;
    double kaNetto = 0;
    double kaBrutto = 0;
    double sbNetto = 0;
    double sbBrutto = 0;
};

enum class BillingMode { Test, Real };

// The steps of a real run's billing that a caller can watch.
enum class BillingStep {
    NumberReserved,  // the run holds the run lock and its reserved number
    FileAside,       // the complete file lies aside; the billing is not committed yet
    Committed,       // the billing is committed; its file is not in place yet
};

struct BillingRunInput {
    int kassId = 0;
    std::vector<int> claims;  // SCHEINIDs of the ready claims
    BillingMode mode = BillingMode::Test;
    int period = 0;        // ABZR of SV_ABZR
    int twoDigitYear = 0;  // 0-99
    QString periodName;    // the period's name as the list shows it ("Jänner")
    QDate erdat;           // creation date written to SA00
    // Called after each claim with the claims done and the claims of the run,
    // on the run's own thread; a window lets its events run here.
    std::function<void(int finished, int total)> progress{};
    // Called when a real run reaches a step of its billing, on the run's own
    // thread (a test helper stops the run there).
    std::function<void(BillingStep)> reached{};
};

struct BillingRunResult {
    int kassabrId = 0;  // the archived billing; 0 when none was made
    std::vector<BillingErrorRow> errors;
    BillingProtocol protocol;
    // Set as soon as the run has drawn its number; the file exists (complete)
    // only when fileWritten is set: after a test run, or a real run's billing.
    int runNumber = 0;
    QString protocolName;  // "dhh_" + number + ".vs"
    QString fileName;      // "HH" + VPNR + "-KA" + number + ".dat"
    QString filePath;      // in the billing-file folder
    bool fileWritten = false;
    int claimCount = 0;
    int version = 0;
    QString versionText;
    qint64 vpnr = 0;
    int kassId = 0;
    QString fundBez;
    QString fundUid;  // the fund's VAT number (UIDNR)
    BillingTotals totals;

    bool hasErrors() const;
};

// Stores and prints the protocol and the cover sheet of a finished real run
// and shows the cover sheet. Called before the billing is archived; an
// exception ends the run without a billing.
class BillingPrintouts {
public:
    virtual ~BillingPrintouts() = default;
    virtual void storeAndShow(const BillingRunResult& run) = 0;
};

// --- The run ----------------------------------------------------------------------

// fncAbr: checks the claims of one fund, writes the billing file and, in a real
// run without errors, archives the billing and marks its claims. The boxes and
// the question about an unexpected period go through the context's prompter.
// printouts may be null (nothing is printed). Unexpected errors are reported
// through the error log and end the run with kassabrId 0.
//
// The billing file is written to a temporary file (mode 0600) and put in
// place only by a test run that reached its end ("HH<VPNR>-KA<number>-Test.dat")
// or by a real run together with its billing ("HH<VPNR>-KA<number>.dat"): a run
// that stops, finds errors or loses its billing leaves no file of its number.
//
// One real run at a time per database: a real run holds the run lock
// (LockSpace::BillingRun) from its start to its end, and one started while
// another holds it says which workstation runs it and changes nothing. Test
// runs are not held up. A real run's complete file lies aside under a name
// that is never sent (dhhAsideFileName) until its billing is committed, and is
// renamed into place after the commit.
BillingRunResult fncAbr(AppContext& ctx, const BillingRunInput& input, BillingPrintouts* printouts = nullptr);

// The name a real run's file has until its billing is committed: hidden, and
// not ending in ".dat" (".HH123456-KA1000.dat.part").
QString dhhAsideFileName(const QString& fileName);

// Puts right what a real run that ended unexpectedly left in the billing-file
// folder, when no real run is in progress (another workstation's run keeps
// its files): a file lying aside whose billing is in the archive takes its
// place, one without its billing and an unfinished one are removed. Each file
// found is a line of the error log under source. Failures are logged, never
// thrown.
void settleBillingFiles(AppContext& ctx, const QString& source);

// --- Billing numbers -------------------------------------------------------------------

// The number the next billing would get: the highest KASSABRID plus one, 1000
// for an empty archive.
int nextBillingNumber(Database& db);

// Reserves the next number with a placeholder row of the archive (STORNO -1),
// so that another workstation draws the number after it, and holds the
// number's session lock for as long as the run lives. Placeholders whose run
// has ended without releasing them (killed, its session lost) are removed
// first, so their numbers are drawn again. Retries when another workstation
// took the same number first. holder (the workstation and the time the run
// began) is noted in the placeholder, for a run that is refused meanwhile.
int reserveBillingNumber(Database& db, int kassId, const QDate& today, const QString& holder = QString());

// Removes the placeholders of numbers no living run holds.
void releaseAbandonedBillingNumbers(Database& db);

// Deletes the placeholder of a reserved number that did not become a billing
// and lets go of its lock.
void releaseBillingNumber(Database& db, int kassabrId);

}  // namespace opx
