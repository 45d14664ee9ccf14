#include "core/billing/vpnr.h"

#include "fakeprompter.h"

#include <gtest/gtest.h>

namespace {

TEST(Vpnr, ContractPartnerNumbers)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        // Accepted as they are.
        {"111111", true},
        {"999999", true},
        // s = 3·1 + 7·3 = 24, r = 2: check digit 2 or 7.
        {"130002", true},
        {"130007", true},
        {"130000", false},
        // r = 10 allows only 5.
        {"200405", true},
        {"200400", false},
        {"200401", false},
        // r = 7: 7 or 2.
        {"000707", true},
        {"000702", true},
        {"000703", false},
        // s = 27 + 63 = 90, r = 2.
        {"990002", true},
        {"990007", true},
        {"990001", false},
        // s = 22·9 = 198, r = 0: 0 or 5; 999999 passes only as one of the two kept texts.
        {"999990", true},
        {"999995", true},
        {"999991", false},
        // Six digits, nothing else.
        {"12345", false},
        {"1234567", false},
        {"12a456", false},
        {"", false},
        {" 13000", false},
        {"13000 ", false},
        {"-13000", false},
        {"+13000", false},
        {"1300.2", false},
        {"1e+003", false},
        {"１３０００２", false},  // full-width digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(opx::fncCalcVPNR(QString::fromUtf8(c.text)), c.accepted) << c.text;
}

// The practice's own number is issued by the funds: six digits, not 0, and
// no check digit asked for; the specialty code is one or two digits, not 0.
TEST(OwnNumbers, ProblemsNameWhatIsWrong)
{
    const struct {
        const char* text;
        const char* partner;    // nullptr: acceptable
        const char* specialty;  // nullptr: acceptable
    } cases[] = {
        {"", "fehlt", "fehlt"},
        {"  ", "fehlt", "fehlt"},
        {"0", "fehlt", "fehlt"},
        {"000000", "fehlt", "fehlt"},
        {"130000", nullptr, "\u201E130000\u201C ist keine ein- bis zweistellige Zahl"},
        {" 012345 ", nullptr, "\u201E012345\u201C ist keine ein- bis zweistellige Zahl"},
        {"57", "\u201E57\u201C ist keine sechsstellige Zahl", nullptr},
        {"7", "\u201E7\u201C ist keine sechsstellige Zahl", nullptr},
        {"12a456", "\u201E12a456\u201C ist keine sechsstellige Zahl",
         "\u201E12a456\u201C ist keine ein- bis zweistellige Zahl"},
        {"1234567", "\u201E1234567\u201C ist keine sechsstellige Zahl",
         "\u201E1234567\u201C ist keine ein- bis zweistellige Zahl"},
        {"-12345", "\u201E-12345\u201C ist keine sechsstellige Zahl",
         "\u201E-12345\u201C ist keine ein- bis zweistellige Zahl"},
        {"5a", "\u201E5a\u201C ist keine sechsstellige Zahl", "\u201E5a\u201C ist keine ein- bis zweistellige Zahl"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto partner = opx::ownPartnerNumberProblem(text);
        const auto specialty = opx::specialtyCodeProblem(text);
        EXPECT_EQ(partner.value_or(QStringLiteral("-")), c.partner ? QString::fromUtf8(c.partner) : QStringLiteral("-"))
            << c.text;
        EXPECT_EQ(specialty.value_or(QStringLiteral("-")),
                  c.specialty ? QString::fromUtf8(c.specialty) : QStringLiteral("-"))
            << c.text;
    }
}

}  // namespace
