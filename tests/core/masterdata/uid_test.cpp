/*
 * Tests the check of a VAT identification number made of ATU and eight digits, the last of which
 * is a check digit, and the warning prompt built on that check. The validity table fixes the
 * rules: blanks and letter case are ignored, exactly eight digits must follow ATU, and only the
 * ASCII digits 0-9 count. The cases include a check digit of 0 and a body of all zeros. The prompt
 * test shows that only a non-blank number that fails is warned about.
 */
#include "core/masterdata/uid.h"

#include "fakeprompter.h"

#include <gtest/gtest.h>

using namespace opx;

namespace {

TEST(Uid, CheckDigit)
{
    const struct {
        const char* uid;
        bool valid;
    } cases[] = {
        {"ATU13585627", true},
        {"ATU12345675", true},
        {"ATU10223006", true},
        {"ATU60000000", true},  // check digit 0
        {"ATU60000010", false},
        {"ATU00000004", false},  // seven zeros need 6
        {"ATU00000006", true},
        {"ATU13585626", false},  // wrong check digit
        {"ATU12345674", false},
        {"atu 1358 5627", true},  // blanks and case are not looked at
        {" ATU13585627 ", true},
        {"ATU1358562", false},    // seven digits
        {"ATU135856270", false},  // nine digits
        {"ATX13585627", false},   // not Austrian
        {"DE13585627", false},
        {"ATU1358562X", false},
        {"ATUl3585627", false},  // a letter for a digit
        {"", false},
        {"ATU", false},
        {"ATU１3585627", false},  // a digit that is not 0-9
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncUidValid(QString::fromUtf8(c.uid)), c.valid) << c.uid;
}

TEST(Uid, CheckWarnsOnlyAboutAGivenWrongNumber)
{
    const struct {
        const char* uid;
        bool warned;
    } cases[] = {{"", false}, {"   ", false}, {"ATU13585627", false}, {"ATU13585626", true}, {"12345", true}};
    for (const auto& c : cases) {
        // A fresh prompter per case, so the count of shown messages belongs to that case alone.
        opx::test::FakePrompter prompter;
        // The check returns true exactly when no warning was shown, so empty and blank input pass
        // silently; the warning must quote the number without surrounding blanks.
        EXPECT_EQ(fncUidCheck(prompter, QString::fromUtf8(c.uid)), !c.warned) << c.uid;
        ASSERT_EQ(prompter.shown.size(), c.warned ? 1 : 0) << c.uid;
        if (c.warned) {
            EXPECT_EQ(prompter.shown[0].title, "Warnung");
            EXPECT_EQ(prompter.shown[0].icon, MsgIcon::Warning);
            EXPECT_TRUE(prompter.shown[0].text.contains(QString::fromUtf8(c.uid).trimmed()));
        }
    }
}

}  // namespace
