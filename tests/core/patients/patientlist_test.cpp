/*
 * Tests how a patient search text is parsed into a kind of search, and how the store runs each
 * kind. The parse table fixes the prefixes: "*" asks for a patient number and "#" for a claim
 * number. A single character is refused, two or more without a blank search inside surnames, and a
 * blank splits the text into surname and first-name prefixes. The store tests seed ten patients
 * whose names hold umlauts, LIKE wildcards, a quote and an exclamation mark, plus one claim. They
 * run on every backend.
 */
#include "core/patients/patientlist.h"

#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertPatient;

namespace {

// ------------------------------------------------------------ the search text

struct ParseCase {
    const char* text;
    PatientSearch::Kind kind;
    int number;
    const char* surname;
    const char* firstName;
};

TEST(PatientSearchParse, ReadsTheKindsOfSearch)
{
    using K = PatientSearch::Kind;
    // Blanks around the sign and letters after the digits are skipped when the number is read. No
    // digits, or a number too large for an int, yield 0. Only the first two words of a name count,
    // however many blanks lie between them.
    const ParseCase cases[] = {
        {"", K::All, 0, "", ""},
        {"   ", K::All, 0, "", ""},
        {"*17", K::Pid, 17, "", ""},
        {" * 17abc", K::Pid, 17, "", ""},
        {"*abc", K::Pid, 0, "", ""},
        {"*", K::Pid, 0, "", ""},
        {"*99999999999", K::Pid, 0, "", ""},
        {"#5000", K::Claim, 5000, "", ""},
        {"#", K::Claim, 0, "", ""},
        {"a", K::TooShort, 0, "", ""},
        {" %  ", K::TooShort, 0, "", ""},
        {"Mü", K::SurnamePart, 0, "Mü", ""},
        {"Mayer Anna", K::NamePrefixes, 0, "Mayer", "Anna"},
        {"Mayer  Anna Maria", K::NamePrefixes, 0, "Mayer", "Anna"},
    };
    for (const ParseCase& c : cases) {
        const PatientSearch s = parsePatientSearch(QString::fromUtf8(c.text));
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.number, c.number) << c.text;
        EXPECT_EQ(s.surname, QString::fromUtf8(c.surname)) << c.text;
        EXPECT_EQ(s.firstName, QString::fromUtf8(c.firstName)) << c.text;
    }
}

// ------------------------------------------------------ the search on the store

class PatientSearchTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base SetUp has skipped this backend, no database is opened.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        const struct {
            int pid;
            const char* nname;
            const char* vname;
        } patients[] = {
            {1, "Müller", "Anna"},  {2, "MÜLLER", "Ännchen"}, {3, "Obermüller", "Hans"}, {4, "Mayer", "Anna"},
            {5, "O'Brien", "Sean"}, {6, "100%ig", "Test"},    {7, "A_B", "Carl"},        {8, "AxB", "Carl"},
            {9, "Mayer", "Anton"},  {10, "Ha!ler", "Eva"},
        };
        for (const auto& p : patients)
            insertPatient(d->db(), p.pid,
                          {{"PNNAME", QString::fromUtf8(p.nname)}, {"PVNAME", QString::fromUtf8(p.vname)}});
        // Claim 5000 belongs to patient 4, so "#5000" must find Mayer Anna.
        insertClaim(d->db(), 5000, 4, 0);
    }

    // A refused search (nullopt) and an empty result both turn into an empty list; a test that
    // must tell them apart checks has_value directly.
    std::vector<int> pids(const std::optional<std::vector<PatientStore::ListRow>>& rows) const
    {
        std::vector<int> out;
        for (const PatientStore::ListRow& r : rows.value_or(std::vector<PatientStore::ListRow>{}))
            out.push_back(r.pid);
        return out;
    }

    std::unique_ptr<DbContext> d;
};

TEST_P(PatientSearchTest, FindsByKindOfSearchLiterallyAndWithoutCase)
{
    const struct {
        const char* text;
        std::vector<int> pids;
    } cases[] = {
        {"müller", {1, 2, 3}},  // anywhere in the surname, umlauts without case
        {"MÜLL", {1, 2, 3}},
        {"üll", {1, 2, 3}},
        {"Müller Än", {2}},  // both prefixes; Ä is not A
        {"müller ä", {2}},
        {"Müller A", {1}},
        {"Mayer An", {4, 9}},  // ordered by the shown name
        {"ayer An", {}},       // the surname is a prefix here
        {"*4", {4}},
        {"*77", {}},
        {"#5000", {4}},  // the claim's patient
        {"#5001", {}},
        {"0%", {6}},  // "%" and "_" match only themselves
        {"%%", {}},
        {"A_B", {7}},
        {"_B", {7}},
        {"o'b", {5}},  // a quote is text
        {"''", {}},
        {"a!l", {10}},  // so is the escape character
    };
    for (const auto& c : cases)
        EXPECT_EQ(pids(fncPatSearch(d->ctx(), QString::fromUtf8(c.text))), c.pids) << c.text;
    // None of these texts is refused, so no message may appear.
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

TEST_P(PatientSearchTest, EmptyListsEverybodyAndOneLetterIsRefused)
{
    // Sorted because the unfiltered list is only checked as a set.
    std::vector<int> all = pids(fncPatSearch(d->ctx(), QString()));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // One letter gives nullopt plus a single information message, not an empty list.
    EXPECT_FALSE(fncPatSearch(d->ctx(), QStringLiteral("M")).has_value());
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_EQ(d->t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(d->t.prompter.shown[0].title, QStringLiteral("Hinweis"));
    EXPECT_EQ(d->t.prompter.shown[0].text,
              QStringLiteral("Der Suchbegriff muss mindestens aus 2 Buchstaben bestehen!"));
}

INSTANTIATE_TEST_SUITE_P(Backends, PatientSearchTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
