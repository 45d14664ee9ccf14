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
BillingRunResult fncAbr(AppContext& ctx, const BillingRunInput& input, BillingPrintouts* printouts = nullptr);

// --- Billing numbers -------------------------------------------------------------------

// The number the next billing would get: the highest KASSABRID plus one, 1000
// for an empty archive.
int nextBillingNumber(Database& db);

// Reserves the next number with a placeholder row of the archive (STORNO -1),
// so that another workstation draws the number after it, and holds the
// number's session lock for as long as the run lives. Placeholders whose run
// has ended without releasing them (killed, its session lost) are removed
// first, so their numbers are drawn again. Retries when another workstation
// took the same number first.
int reserveBillingNumber(Database& db, int kassId, const QDate& today);

// Removes the placeholders of numbers no living run holds.
void releaseAbandonedBillingNumbers(Database& db);

// Deletes the placeholder of a reserved number that did not become a billing
// and lets go of its lock.
void releaseBillingNumber(Database& db, int kassabrId);

}  // namespace opx
