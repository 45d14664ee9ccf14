#pragma once

// The printouts a real billing run stores: its protocol and the cover sheet
// that goes with the billing to the fund.

#include "core/billing/billingrun.h"
#include "core/print/document.h"

#include <QString>

#include <functional>

namespace opx {

class AppContext;

// What the cover sheet shows of a billing.
struct CoverSheetValues {
    qint64 partnerNumber = 0;  // the run's VPNR
    QString practiceUid;       // parameter 503
    int invoiceNumber = 0;     // KASSABRID
    int prescriptions = 0;     // claims of the run
    double net = 0;            // the fund's share: net, VAT, gross
    double vat = 0;
    double gross = 0;
    int kassId = 0;
    QString fundUid;
    QString iban;        // parameter 277
    QString bic;         // parameter 276
    QString bankName;    // parameter 278
    QString senderName;  // parameter 264
    QString email;       // parameter 279
};

// The cover sheet's values of a finished run, with the practice's parameters.
CoverSheetValues coverSheetValues(const AppContext& ctx, const BillingRunResult& run);

// The protocol printout: the run's protocol over as many pages as it needs,
// with the header "Lentavera - OPX" and today's date and the footer.
print::Document protocolDocument(const AppContext& ctx, const BillingProtocol& protocol);

// fncVSDeckblattNew: draws the cover sheet into doc, starting it (the caller
// ends it). The fund's address comes from the fund store; a missing fund leaves the
// address empty. An error while drawing is reported and keeps what was drawn.
void fncVSDeckblattNew(AppContext& ctx, print::Document& doc, const CoverSheetValues& v);

// The stored names of a billing's printouts.
QString protocolFileName(int kassabrId);    // "dhh_" + number + ".vs"
QString coverSheetFileName(int kassabrId);  // "KADB_" + number + ".vs"

// Stores the protocol and the cover sheet of a finished real run in the print
// folder and hands the cover sheet to show (the preview; none without windows).
// A printout that cannot be stored throws, which ends the run without a billing.
class StoredBillingPrintouts final : public BillingPrintouts {
public:
    using Show = std::function<void(print::Document&&)>;
    explicit StoredBillingPrintouts(AppContext& ctx, Show show = {}) : m_ctx(ctx), m_show(std::move(show)) {}
    void storeAndShow(const BillingRunResult& run) override;

private:
    AppContext& m_ctx;
    Show m_show;
};

}  // namespace opx
