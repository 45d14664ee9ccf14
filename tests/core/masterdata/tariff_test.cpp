/*
 * Tests the tariff import, which reads a Windows-1252 text file of pipe-separated records and
 * either applies all of it to the funds and their positions or refuses it with problems that name
 * a line, leaving the database and parameter 263 untouched. The records are a header with the
 * file's version, fund records, position records and DELKAS/DELPOS deletions. Each TEST_P runs
 * once per database backend through DbContext. The helpers feed bytes through a QBuffer into
 * applyTariff, read the stored version back from the database rather than the cached map, and
 * flatten problems to "line:text" strings for comparison. Other tests cover the download address,
 * change counts, field parsing, progress callbacks, the on-disk entry points fncKassAkt and
 * checkTariffAtStart, and fncKassImpGetVer.
 */
#include "core/masterdata/tariff.h"

#include "core/data/params.h"
#include "core/store/fundstore.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "tariffs.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertFund;
using opx::test::insertFundPosition;
using opx::test::insertPatient;
using opx::test::tariffFile;
using opx::test::tariffFund;
using opx::test::tariffHeader;
using opx::test::tariffPosition;

namespace {

// Empty fixture: each TEST_P gets its backend through GetParam(), from the list given to the
// instantiation at the end.
class TariffTest : public opx::test::BackendTest {};

// Takes the bytes by value so the QBuffer can point at a non-const array that lives for the whole
// call; the default progress callback is empty.
TariffResult applyBytes(AppContext& ctx, QByteArray bytes, const TariffProgress& progress = {})
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return applyTariff(ctx, buffer, progress);
}

void setVersion(AppContext& ctx, const QString& version)
{
    // A fatal assertion in a void helper returns only from the helper, so the calling test goes on
    // after a failed write.
    ASSERT_TRUE(fncParSet(ctx, 263, version));
}

// Set by the tests whose refusal text must name the download host.
const QString kAddress = QStringLiteral("https://tarife.example.at/opx/tarif.txt");

void setAddress(AppContext& ctx, const QString& address)
{
    ASSERT_TRUE(fncParSet(ctx, 261, address));
}

// Parameter 263 as stored, not as the map of this run holds it.
QString storedVersion(AppContext& ctx)
{
    // A fresh map loaded from the database shows what was written, even if ctx.params() was
    // updated without writing, or written without updating.
    ParameterMap fresh;
    fresh.load(ctx.db());
    return fresh.get(263);
}

std::vector<int> positionIds(Database& db, int kassId)
{
    std::vector<int> ids;
    for (const FundPosition& p : FundStore(db).positions(kassId))
        ids.push_back(p.kassLeistId);
    // Sorted so comparisons do not depend on the order in which FundStore returns the rows.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList problemTexts(const TariffResult& r)
{
    QStringList out;
    for (const TariffProblem& p : r.problems)
        out << QStringLiteral("%1:%2").arg(p.line).arg(p.text);
    return out;
}

TEST_P(TariffTest, HeaderVersionDecidesWhetherTheFileIsApplied)
{
    // The header must carry a number greater than the stored version. A missing, zero or
    // non-numeric version is refused and shows 0; leading digits count, so " 7 Neu" is 7; an empty
    // or "0" stored version accepts 1 but not 0.
    DbContext d(GetParam());
    setAddress(d.ctx(), kAddress);
    const QString refusal = QStringLiteral(
        "Die gewählte Tarifdatei (%1) besteht bereits oder ist veraltert.\n\nEs wird empfohlen, eine "
        "aktuellere Tarifdatei von 'https://tarife.example.at' herunterzuladen!");
    struct Case {
        const char* stored;
        QString header;
        bool applied;
        int shown;  // the version the refusal names
    };
    const Case cases[] = {
        {"5", tariffHeader("5"), false, 5},
        {"5", tariffHeader("4"), false, 4},
        {"5", tariffHeader("6"), true, 0},
        {"5", tariffHeader("abc"), false, 0},
        {"5", tariffHeader("0"), false, 0},
        {"5", "T|00|ohne Version", false, 0},
        {"", tariffHeader("1"), true, 0},
        {"0", tariffHeader("1"), true, 0},
        {"", tariffHeader("0"), false, 0},
        {"5", tariffHeader(" 7 Neu"), true, 0},
        {"1000", tariffHeader("1000"), false, 1000},
    };
    // Each case writes a fund with a new id (101, 102, ...), so whether that fund exists shows
    // whether this very file was applied.
    int kassId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString() + " over " + c.stored);
        // The stored version is reset for each case, so the cases do not build on one another.
        setVersion(d.ctx(), c.stored);
        ++kassId;
        const TariffResult r =
            applyBytes(d.ctx(), tariffFile({c.header, tariffFund(kassId), tariffPosition(kassId, 1)}));
        EXPECT_EQ(r.applied, c.applied);
        EXPECT_EQ(FundStore(d.db()).record(kassId).has_value(), c.applied);
        if (c.applied) {
            // An applied file reports no problems and stores its own version in both the database
            // and the cached map.
            EXPECT_TRUE(r.problems.isEmpty()) << problemTexts(r).join('\n').toStdString();
            EXPECT_EQ(storedVersion(d.ctx()), QString::number(r.version));
            EXPECT_EQ(d.ctx().params().get(263), QString::number(r.version));
        } else {
            ASSERT_EQ(r.problems.size(), 1);
            EXPECT_EQ(r.problems.at(0).line, 1);
            EXPECT_EQ(r.problems.at(0).text, refusal.arg(c.shown));
            EXPECT_EQ(storedVersion(d.ctx()), c.stored);
            EXPECT_EQ(d.ctx().params().get(263), c.stored);
        }
    }
    // A refusal is returned, not shown: the window decides how to show it.
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

// A new database has no tariff version: its first file applies, whatever
// its version, and is then the version to beat.
TEST_P(TariffTest, ANewDatabaseTakesItsFirstFileOfAnyVersion)
{
    DbContext d(GetParam());
    // The freshly created database has an empty parameter 263.
    EXPECT_EQ(storedVersion(d.ctx()), "");
    const QByteArray file = tariffFile({tariffHeader("1"), tariffFund(11), tariffPosition(11, 111)});
    const TariffResult first = applyBytes(d.ctx(), file);
    EXPECT_TRUE(first.applied) << problemTexts(first).join('\n').toStdString();
    EXPECT_EQ(storedVersion(d.ctx()), "1");
    // The same file a second time carries version 1, which no longer beats the stored 1, so it is
    // refused.
    const TariffResult again = applyBytes(d.ctx(), file);
    EXPECT_FALSE(again.applied);
    // Without a download address the advice names none.
    EXPECT_EQ(problemTexts(again),
              QStringList{"1:Die gewählte Tarifdatei (1) besteht bereits oder ist veraltert.\n\nEs wird empfohlen, "
                          "eine aktuellere Tarifdatei herunterzuladen!"});
    EXPECT_EQ(storedVersion(d.ctx()), "1");
}

// The address earlier versions wrote into parameter 261 never served a file:
// it counts as no address, as blanks do.
TEST_P(TariffTest, TheFormerPlaceholderAddressCountsAsNone)
{
    DbContext d(GetParam());
    // Pairs of stored value and expected address: blanks are trimmed, the former placeholder
    // counts as empty with or without blanks, and another file on the same host is kept.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"   ", ""},
        {"https://tarif.lentavera.example/opx/tarif.txt", ""},
        {" https://tarif.lentavera.example/opx/tarif.txt ", ""},
        {"https://tarif.lentavera.example/opx/tarif2.txt", "https://tarif.lentavera.example/opx/tarif2.txt"},
        {" " + kAddress, kAddress},
    };
    for (const auto& [stored, address] : cases) {
        setAddress(d.ctx(), stored);
        EXPECT_EQ(tariffDownloadAddress(d.ctx()), address) << stored.toStdString();
    }
}

// What a file changed: funds made, updated and deleted; positions added,
// changed and removed, whether left out of their fund's block or deleted.
// Positions the file does not own (another kind, a fund not to be updated)
// count as nothing.
TEST_P(TariffTest, AnAppliedFileCountsWhatItChanged)
{
    DbContext d(GetParam());
    // The first file creates funds 10 to 13 with eight positions between them.
    const TariffResult first = applyBytes(
        d.ctx(), tariffFile({tariffHeader("1"), tariffFund(10), tariffPosition(10, 101), tariffPosition(10, 102),
                             tariffPosition(10, 103), tariffFund(11), tariffPosition(11, 111), tariffPosition(11, 112),
                             tariffFund(12), tariffPosition(12, 121), tariffPosition(12, 122), tariffFund(13),
                             tariffPosition(13, 131)}));
    ASSERT_TRUE(first.applied) << problemTexts(first).join('\n').toStdString();
    insertFundPosition(d.db(), 105, 10, {{"VART", 2}});  // entered by hand
    // Fund 13 is marked not to be updated, so the second file may change its fund fields but not
    // its positions; 131's new amount is therefore not counted.
    d.db().execute("UPDATE OPX_STKASS SET KZUPDATE = 0 WHERE KASSID = 13");

    // The second file changes 102's amount, drops 103, adds 104 and gives fund 20 two identical
    // blocks. It then deletes position 111 and fund 12.
    const TariffResult second =
        applyBytes(d.ctx(), tariffFile({tariffHeader("2"), tariffFund(10), tariffPosition(10, 101),
                                        tariffPosition(10, 102, {{7, "120,00"}}), tariffPosition(10, 104),
                                        tariffFund(13), tariffPosition(13, 131, {{7, "1,00"}}), tariffFund(20),
                                        tariffPosition(20, 201), tariffPosition(20, 202), "x|DELPOS|111", "x|DELKAS|12",
                                        tariffFund(20), tariffPosition(20, 201), tariffPosition(20, 202)}));
    ASSERT_TRUE(second.applied) << problemTexts(second).join('\n').toStdString();

    struct Counts {
        int fundsAdded, fundsUpdated, fundsRemoved, positionsAdded, positionsChanged, positionsRemoved;
        bool operator==(const Counts&) const = default;
    };
    // Gathers the six counters into one comparable value, so each file is checked with a single
    // comparison.
    const auto counts = [](const TariffResult& r) {
        return Counts{r.fundsAdded,     r.fundsUpdated,     r.fundsRemoved,
                      r.positionsAdded, r.positionsChanged, r.positionsRemoved};
    };
    EXPECT_TRUE(counts(first) == (Counts{4, 0, 0, 8, 0, 0}));
    // 20 is new (its second block counts once), 10 and 13 updated, 12 deleted;
    // 104, 201 and 202 added, 102 changed, 103 left out, 111 and both of 12's gone.
    EXPECT_TRUE(counts(second) == (Counts{1, 2, 1, 3, 1, 4}));
    // tariffCountLines turns the counters into German status lines in this fixed order.
    EXPECT_EQ(tariffCountLines(second),
              (QStringList{"Kassen neu: 1", "Kassen aktualisiert: 2", "Kassen entfernt: 1", "Positionen neu: 3",
                           "Positionen geändert: 1", "Positionen entfernt: 4"}));

    // A refused file changed nothing and counts nothing.
    const TariffResult refused =
        applyBytes(d.ctx(), tariffFile({tariffHeader("3"), tariffFund(30), tariffPosition(30, 301), "x|DELPOS|y"}));
    ASSERT_FALSE(refused.applied);
    EXPECT_TRUE(counts(refused) == (Counts{0, 0, 0, 0, 0, 0}));
}

TEST_P(TariffTest, NewFundIsCreatedWithItsPositions)
{
    DbContext d(GetParam());
    // Fund 501's field 28 holds an amount with thousands separator and field 23 is blank. Its
    // first position gets texts longer than their columns: 20 characters truncated to an
    // 18-character POSNR, 13 to a 10-character KBEZ, 60 to a 50-character BEZ.
    const TariffResult r = applyBytes(
        d.ctx(),
        tariffFile(
            {tariffHeader("1001"), tariffFund(501, {{28, "1.234,50"}, {23, ""}}),
             tariffPosition(
                 501, 5011,
                 {{4, "1234567890123456789X"}, {5, "Kurzname-lang"}, {6, QString(60, QChar(u'ä'))}, {7, "72,6"}}),
             tariffPosition(501, 5012, {{9, ""}, {11, "0"}, {10, "3x"}})}));
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    // A new fund takes the file's positions, so both positions are counted as written.
    EXPECT_EQ(r.funds, 1);
    EXPECT_EQ(r.positions, 2);
    const std::optional<Fund> f = FundStore(d.db()).record(501);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kbez, "K501");
    EXPECT_EQ(f->zusatz, "Zusatz 501");
    EXPECT_EQ(f->extId, "E501");
    EXPECT_EQ(f->strasse, "Hauptstraße 1");
    EXPECT_EQ(f->email, "kasse@example.at");
    EXPECT_EQ(f->kontakt, "Frau Öller");
    // A fund made by the file is marked to be updated by later files.
    EXPECT_EQ(f->kzUpdate, 1);
    EXPECT_EQ(f->flgNr, 0);
    EXPECT_EQ(f->kzVerrPat, 0);
    EXPECT_EQ(f->svVpNr, 0);
    EXPECT_EQ(f->storno, 0);
    EXPECT_EQ(f->svAdrCode, 2);
    EXPECT_EQ(f->svBlNr, 1);
    EXPECT_EQ(f->sbPrz, 10);
    EXPECT_EQ(f->sbTyp, "P");
    EXPECT_DOUBLE_EQ(f->sbMinBrutto, 24.2);
    EXPECT_DOUBLE_EQ(f->kaMaxBrutto, 0);  // blank field: nothing written
    // 1.234,50 is read with '.' as thousands separator and ',' as decimal mark.
    EXPECT_EQ(f->sbMinBrutto1, 1234.5);
    EXPECT_EQ(f->abrBezug, 2);
    EXPECT_EQ(f->kzBriWerte, 1);
    EXPECT_EQ(f->uidNr, "ATU12345678");

    // The indexing below expects the positions in id order, 5011 before 5012.
    const std::vector<FundPosition> p = FundStore(d.db()).positions(501);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kassLeistId, 5011);
    EXPECT_EQ(p[0].posNr, QStringLiteral("123456789012345678"));
    EXPECT_EQ(p[0].kbez, "Kurzname-l");
    EXPECT_EQ(p[0].bez, QString(50, QChar(u'ä')));
    EXPECT_EQ(p[0].tarifNetto, 72.6);
    EXPECT_EQ(p[0].mwstSatz, 20.0);
    EXPECT_EQ(p[0].vart, 1);
    EXPECT_EQ(p[1].kassLeistId, 5012);
    // A blank VAT field gives no value at all, not zero.
    EXPECT_EQ(p[1].mwstSatz, std::nullopt);
    // The second position's "3x" is read as its leading number, as the header version is.
    EXPECT_EQ(p[1].vart, 0);
    EXPECT_EQ(p[1].flgNr, 3);
}

TEST_P(TariffTest, FundNotToBeUpdatedKeepsItsPositionsAndOwnFields)
{
    DbContext d(GetParam());
    // Fund 600 has KZUPDATE 0 and fund 601 has it null; each has one position numbered id*10+1,
    // that is 6001 and 6011.
    for (const auto& [id, flag] : {std::pair{600, QVariant(0)}, std::pair{601, QVariant()}}) {
        insertFund(d.db(), id,
                   {{"KZUPDATE", flag},
                    {"ZUSATZ", "alt"},
                    {"EXTID", "X"},
                    {"EMAIL", "alt@example.at"},
                    {"KONTAKT", "Herr Alt"},
                    {"SVVPNR", 4711},
                    {"FLGNR", 7}});
        insertFundPosition(d.db(), id * 10 + 1, id, {{"VART", 1}});
    }
    // The file gives new positions 6002 and 6012, which must not be written, and a new name for
    // 600.
    const TariffResult r =
        applyBytes(d.ctx(), tariffFile({tariffHeader("1001"), tariffFund(600, {{4, "Neuer Name"}}),
                                        tariffPosition(600, 6002), tariffFund(601), tariffPosition(601, 6012)}));
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    // No position is written, since neither fund may have its positions updated.
    EXPECT_EQ(r.positions, 0);
    const std::optional<Fund> f = FundStore(d.db()).record(600);
    ASSERT_TRUE(f);
    // The name and the address are taken from the file, while the fields below keep the values
    // entered for the fund.
    EXPECT_EQ(f->bez, "Neuer Name");
    EXPECT_EQ(f->strasse, "Hauptstraße 1");
    EXPECT_EQ(f->zusatz, "alt");
    EXPECT_EQ(f->extId, "X");
    EXPECT_EQ(f->email, "alt@example.at");
    EXPECT_EQ(f->kontakt, "Herr Alt");
    EXPECT_EQ(f->svVpNr, 4711);
    EXPECT_EQ(f->flgNr, 7);
    EXPECT_EQ(f->kzUpdate, 0);
    EXPECT_EQ(positionIds(d.db(), 600), std::vector<int>{6001});
    EXPECT_EQ(positionIds(d.db(), 601), std::vector<int>{6011});  // KZUPDATE null counts as not set
}

TEST_P(TariffTest, UpdatableFundReplacesOnlyTheFilesOwnPositions)
{
    DbContext d(GetParam());
    insertFund(d.db(), 700, {{"KZUPDATE", 1}});
    insertFundPosition(d.db(), 7001, 700, {{"VART", 1}});                     // from an earlier file: goes
    insertFundPosition(d.db(), 7002, 700, {{"VART", 0}});                     // the user's own: stays
    insertFundPosition(d.db(), 7003, 700, {{"VART", 1}, {"EXTID", "PX1"}});   // the practice system's: stays
    insertFundPosition(d.db(), 7004, 700, {{"VART", 1}, {"EXTID", ""}});      // empty id counts as none: goes
    insertFundPosition(d.db(), 7005, 700, {{"VART", 2}, {"BEZ", "Eigene"}});  // overwritten by the file
    insertFund(d.db(), 710, {{"KZUPDATE", 0}});
    insertFundPosition(d.db(), 7101, 710, {{"VART", 1}});
    // Position 7099 comes before any fund record and is skipped. 7006 is new, and 7005 replaces
    // the hand-entered one. The 710 line comes inside 700's block.
    const TariffResult r =
        applyBytes(d.ctx(), tariffFile({tariffHeader("1001"), tariffPosition(700, 7099),  // before any fund: skipped
                                        tariffFund(700), tariffPosition(700, 7006), tariffPosition(700, 7005),
                                        tariffPosition(710, 7101, {{6, "fremd"}})}));
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    // 7001 and 7004 are gone, since the file does not name them; the user's and the practice
    // system's positions stay.
    EXPECT_EQ(positionIds(d.db(), 700), (std::vector<int>{7002, 7003, 7005, 7006}));
    // A position of another fund written after an updatable fund keeps its fund.
    const std::vector<FundPosition> other = FundStore(d.db()).positions(710);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].bez, "fremd");
    const std::optional<FundPosition> p = FundStore(d.db()).position(700, 7005);
    ASSERT_TRUE(p);
    // The file's text and kind replace the stored ones: VART 2 becomes 1.
    EXPECT_EQ(p->bez, "Linse 7005");
    EXPECT_EQ(p->vart, 1);
}

TEST_P(TariffTest, DeletionsIgnorePatientsAndClaims)
{
    DbContext d(GetParam());
    // Fund 800 is still referred to by a patient and a claim, yet DELKAS removes it and all its
    // positions.
    insertFund(d.db(), 800);
    insertFundPosition(d.db(), 8001, 800);
    insertPatient(d.db(), 1, {{"KASSID", 800}});
    insertClaim(d.db(), 1, 1, 800);
    insertFund(d.db(), 810);
    insertFundPosition(d.db(), 8101, 810);
    insertFundPosition(d.db(), 8102, 810);
    // DELPOS 9999 names no position; it raises no problem and is not counted.
    const TariffResult r =
        applyBytes(d.ctx(), tariffFile({tariffHeader("1001"), "x|DELKAS|800", "x|DELPOS|8101", "x|DELPOS|9999"}));
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    EXPECT_EQ(r.deletedFunds, 1);
    EXPECT_EQ(r.deletedPositions, 1);
    EXPECT_FALSE(FundStore(d.db()).record(800));
    EXPECT_TRUE(positionIds(d.db(), 800).empty());
    EXPECT_EQ(positionIds(d.db(), 810), std::vector<int>{8102});
}

TEST_P(TariffTest, BlankFieldsLeaveTheStoredValueOrGiveZeroAsTheRecordSays)
{
    DbContext d(GetParam());
    // Fund 900 has stored amounts and codes plus three null flags; fund 901 has a null SVADRCODE,
    // to show what a blank does over null.
    insertFund(d.db(), 900,
               {{"SBMINBRUTTO", 12.5},
                {"KAMAXBRUTTO", 300.0},
                {"SVADRCODE", 3},
                {"SBMINBRUTTO1", 5.0},
                {"KZVERRPAT", QVariant()},
                {"STORNO", QVariant()},
                {"SVVPNR", QVariant()}});
    insertFund(d.db(), 901, {{"SVADRCODE", QVariant()}});
    // Blank amounts in fields 22 and 23 keep 12.5 and 300. A blank field 27 keeps a stored 3 but
    // gives 0 over null (fund 901), and a blank field 28 writes 0.
    const TariffResult r = applyBytes(
        d.ctx(), tariffFile({tariffHeader("1001"), tariffFund(900, {{22, "  "}, {23, ""}, {27, ""}, {28, ""}}),
                             tariffFund(901, {{27, ""}})}));
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    const std::optional<Fund> f = FundStore(d.db()).record(900);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->sbMinBrutto, 12.5);
    EXPECT_DOUBLE_EQ(f->kaMaxBrutto, 300.0);
    EXPECT_EQ(f->svAdrCode, 3);
    EXPECT_EQ(f->sbMinBrutto1, 0.0);
    // Flags stored as null read back as 0 after the fund is updated.
    EXPECT_EQ(f->kzVerrPat, 0);
    EXPECT_EQ(f->storno, 0);
    EXPECT_EQ(f->svVpNr, 0);
    EXPECT_EQ(FundStore(d.db()).record(901)->svAdrCode, 0);
}

TEST_P(TariffTest, AmountsAreReadAsTheValueFormatsSay)
{
    DbContext d(GetParam());
    struct Case {
        const char* field;
        double stored;
        bool noted;  // taken as 0 and named among the problems
    };
    // Amounts use '.' for thousands and ',' for decimals, with blanks trimmed. A blank gives 0
    // without a note. Anything else unreadable gives 0 and a problem, but the file is still
    // applied.
    const Case cases[] = {{"1.234,50", 1234.5, false}, {"72,6", 72.6, false}, {" 5 ", 5, false},
                          {"-3,20", -3.2, false},      {"", 0, false},        {"abc", 0, true},
                          {"12,3,4", 0, true},         {"NaN", 0, true}};
    QStringList lines = {tariffHeader("1001"), tariffFund(950)};
    int id = 9500;
    for (const Case& c : cases)
        lines << tariffPosition(950, ++id, {{7, c.field}});
    const TariffResult r = applyBytes(d.ctx(), tariffFile(lines));
    ASSERT_TRUE(r.applied);
    QStringList expected;
    id = 9500;
    for (const Case& c : cases) {
        ++id;
        SCOPED_TRACE(c.field);
        const std::optional<FundPosition> p = FundStore(d.db()).position(950, id);
        ASSERT_TRUE(p);
        // value_or(-1) tells a missing amount apart from a stored 0.
        EXPECT_DOUBLE_EQ(p->tarifNetto.value_or(-1), c.stored);
        if (c.noted)
            expected << QStringLiteral("%1:Feld 7 (TARIFNETTO): '%2' ist kein Betrag; 0 übernommen.")
                            .arg(id - 9500 + 2)
                            .arg(QLatin1String(c.field));
    }
    EXPECT_EQ(problemTexts(r), expected);
}

// Every refusal inside the file leaves the database and parameter 263 as they
// were, also what earlier lines of the same file changed, and names the line.
TEST_P(TariffTest, ErrorInTheMiddleLeavesEverythingAsItWas)
{
    DbContext d(GetParam());
    // Fund 300 is updatable with position 3001, and fund 301 exists; the file's first lines change
    // both, so a rollback can be seen.
    insertFund(d.db(), 300, {{"BEZ", "Vorher"}, {"KZUPDATE", 1}});
    insertFundPosition(d.db(), 3001, 300, {{"VART", 1}});
    insertFund(d.db(), 301);
    struct Case {
        const char* name;
        QByteArray badLine;  // becomes line 5
        QString problem;
    };
    // The "x|10|" prefix makes the line longer than kTariffMaxLine characters.
    const QByteArray longLine = "x|10|" + QByteArray(kTariffMaxLine, 'a');
    // Each bad line is otherwise well formed, so the named field or encoding is the only fault.
    const Case cases[] = {
        {"key not a number", toCp1252(tariffFund(0, {{2, "12a"}})), "Feld 2 (KASSID): '12a' ist keine gültige Nummer."},
        {"empty position key", toCp1252(tariffPosition(300, 0, {{3, ""}})),
         "Feld 3 (KASSLEISTID): '' ist keine gültige Nummer."},
        {"percentage not a number", toCp1252(tariffFund(302, {{18, "zehn"}})),
         "Feld 18 (SBPRZ): 'zehn' ist keine ganze Zahl."},
        {"code too long", toCp1252(tariffFund(302, {{24, "123"}})),
         "Feld 24 (SVKASSNR): '123' ist länger als 2 Zeichen."},
        {"VAT not a number", toCp1252(tariffPosition(300, 3009, {{9, "x"}})), "Feld 9 (MWSTSATZ): 'x' ist keine Zahl."},
        {"delete without number", "x|DELKAS|", "Feld 2 (KASSID): '' ist keine gültige Nummer."},
        {"zero byte", QByteArray("x|10|30\0|A", 11), "Die Zeile enthält Binärdaten; die Datei ist keine Tarifdatei."},
        {"UTF-8", tariffFund(302, {{9, "Graz-Straßgang"}}).toUtf8(),
         "Die Datei ist in UTF-8 geschrieben; eine Tarifdatei muss im Zeichensatz Windows-1252 (ANSI) vorliegen."},
        {"line too long", longLine, "Die Zeile ist länger als 65536 Zeichen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVersion(d.ctx(), "1000");
        const qsizetype shownBefore = d.t.prompter.shown.size();
        QByteArray file = tariffFile(
            {tariffHeader("1001"), tariffFund(300, {{4, "Nachher"}}), tariffPosition(300, 3002), "x|DELKAS|301"});
        file += c.badLine + "\r\n" + tariffFile({tariffFund(303)});
        const TariffResult r = applyBytes(d.ctx(), file);
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(problemTexts(r), QStringList{"5:" + c.problem});
        EXPECT_EQ(FundStore(d.db()).record(300)->bez, "Vorher");
        EXPECT_EQ(positionIds(d.db(), 300), std::vector<int>{3001});
        EXPECT_TRUE(FundStore(d.db()).record(301));
        EXPECT_FALSE(FundStore(d.db()).record(303));
        EXPECT_EQ(storedVersion(d.ctx()), "1000");
        EXPECT_EQ(d.ctx().params().get(263), "1000");
        // Reported as an error of the import, naming the line.
        ASSERT_EQ(d.t.prompter.shown.size(), shownBefore + 1);
        EXPECT_TRUE(d.t.prompter.shown.last().text.contains("Zeile 5 der Tarifdatei: " + c.problem))
            << d.t.prompter.shown.last().text.toStdString();
    }
    QFile log(d.ctx().errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The error log names the import's routine as the source of the error.
    EXPECT_TRUE(log.readAll().contains("ModTarif/fncKassAkt"));
}

TEST_P(TariffTest, FilesThatAreNoTariffFileChangeNothing)
{
    DbContext d(GetParam());
    setVersion(d.ctx(), "1000");
    setAddress(d.ctx(), kAddress);
    insertFund(d.db(), 300, {{"BEZ", "Vorher"}});
    const QString noHeader = QStringLiteral(
        "0:Die Datei enthält keinen Kopfsatz (00) mit der Version der Tarifdatei; es wurde nichts übernommen.");
    // 256 KiB of random bytes; the fixed seed 4711 makes every run see the same bytes.
    QByteArray binary(256 * 1024, Qt::Uninitialized);
    QRandomGenerator random(4711);
    for (char& c : binary)
        c = char(random.bounded(256));
    QByteArray binaryNoZero = binary;
    // The copy without zero bytes makes sure binary data is refused even without a NUL in it.
    binaryNoZero.replace('\0', '\x01');
    QByteArray cut = tariffFile({tariffHeader("1001"), tariffFund(300, {{4, "Nachher"}})});
    cut += toCp1252(tariffPosition(300, 3005)).left(30);  // the transfer ended here
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList problems;  // empty: only that nothing changed
    };
    const QString noRecord =
        QStringLiteral("0:Die Datei ist keine Tarifdatei: Sie enthält keinen Satz, den das Programm kennt.");
    const QString utf16 = QStringLiteral(
        "0:Die Datei ist in UTF-16 geschrieben; eine Tarifdatei muss im Zeichensatz Windows-1252 (ANSI) vorliegen.");
    // The text of an otherwise valid, newer file, decoded so it can be encoded again as UTF-16 in
    // three ways.
    const QString newer =
        fromCp1252(tariffFile({tariffHeader("1001"), tariffFund(300, {{4, "Nachher"}}), tariffFund(305)}));
    const Case cases[] = {
        {"empty", QByteArray(), {noRecord}},
        {"only line ends", "\r\n\r\n\n", {noRecord}},
        {"a letter", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n", {noRecord}},
        {"UTF-16 with mark",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(newer),
         {utf16}},
        {"UTF-16 without mark", QStringEncoder(QStringConverter::Utf16LE).encode(newer), {utf16}},
        {"UTF-16 big-endian without mark", QStringEncoder(QStringConverter::Utf16BE).encode(newer), {utf16}},
        {"without header", tariffFile({tariffFund(300, {{4, "Nachher"}}), tariffFund(305)}), {noHeader}},
        {"header after records is too late for the old file",
         tariffFile({tariffFund(300, {{4, "Nachher"}}), tariffHeader("999")}),
         {QStringLiteral("2:Die gewählte Tarifdatei (999) besteht bereits oder ist veraltert.\n\nEs wird empfohlen, "
                         "eine aktuellere Tarifdatei von 'https://tarife.example.at' herunterzuladen!")}},
        {"cut off in the middle of a line",
         cut,
         {"3:Die letzte Zeile ist nicht abgeschlossen; die Tarifdatei ist unvollständig."}},
        {"binary", binary, {}},
        {"binary without zero bytes", binaryNoZero, {}},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF" + tariffFile({tariffHeader("1001")}) + tariffFund(300, {{4, "Ärztekammer"}}).toUtf8() + "\r\n",
         {"2:Die Datei ist in UTF-8 geschrieben; eine Tarifdatei muss im Zeichensatz Windows-1252 (ANSI) vorliegen."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TariffResult r = applyBytes(d.ctx(), c.bytes);
        EXPECT_FALSE(r.applied);
        // Every case gives at least one problem; the binary cases check only that and that nothing
        // changed.
        EXPECT_FALSE(r.problems.isEmpty());
        if (!c.problems.isEmpty()) {
            EXPECT_EQ(problemTexts(r), c.problems);
        }
        EXPECT_EQ(FundStore(d.db()).record(300)->bez, "Vorher");
        EXPECT_FALSE(FundStore(d.db()).record(305));
        EXPECT_EQ(storedVersion(d.ctx()), "1000");
    }
}

TEST_P(TariffTest, LastLineWithoutLineEndIsKeptWhenItIsNoRecord)
{
    DbContext d(GetParam());
    // The unterminated last line is a comment, not a record, so the file is still complete and
    // applies.
    QByteArray bytes = tariffFile({tariffHeader("1001"), tariffFund(310)}) + "; Ende";
    const TariffResult r = applyBytes(d.ctx(), bytes);
    EXPECT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
}

TEST_P(TariffTest, WideAndLongFilesAreReadLineByLine)
{
    DbContext d(GetParam());
    // 10,000 fields in one record: those after the last one read are ignored.
    QString wide = tariffFund(320);
    for (int i = 0; i < 10000; ++i)
        wide += QStringLiteral("|f");
    // A million lines, most of a kind the file does not know.
    QByteArray many = tariffFile({tariffHeader("1001"), wide});
    const QByteArray filler = "x|99|nichts\r\n";
    // Reserving the whole size up front avoids repeated reallocation while appending about 13 MB.
    many.reserve(many.size() + 1000000 * filler.size());
    for (int i = 0; i < 999998; ++i)
        many += filler;
    qint64 calls = 0, lastLine = 0, total = -1;
    // Progress is called once per line with the line number and the total line count, which is
    // already known on the first call.
    const TariffResult r = applyBytes(d.ctx(), many, [&](qint64 line, qint64 lines) {
        ++calls;
        lastLine = line;
        total = lines;
    });
    ASSERT_TRUE(r.applied) << problemTexts(r).join('\n').toStdString();
    EXPECT_EQ(r.lines, 1000000);
    EXPECT_EQ(calls, 1000000);
    EXPECT_EQ(lastLine, 1000000);
    EXPECT_EQ(total, 1000000);
    EXPECT_EQ(FundStore(d.db()).record(320)->uidNr, "ATU12345678");
}

TEST_P(TariffTest, ProgressCountsEveryLineCommentsAndOtherKindsIncluded)
{
    DbContext d(GetParam());
    std::vector<std::pair<qint64, qint64>> seen;
    // Six lines: a comment, the header, a short record, an unknown kind, an empty line and a fund;
    // each one, the empty line included, gives one progress call.
    const TariffResult r = applyBytes(
        d.ctx(), tariffFile({"; Tarifdatei", tariffHeader("1001"), "kurz|10", "x|30|unbekannt", "", tariffFund(330)}),
        [&](qint64 line, qint64 lines) { seen.emplace_back(line, lines); });
    ASSERT_TRUE(r.applied);
    const std::vector<std::pair<qint64, qint64>> expected = {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(seen, expected);
}

TEST_P(TariffTest, FileOnDiskAndTheStartCheck)
{
    DbContext d(GetParam());
    AppContext& ctx = d.ctx();
    const QString missing = d.t.file("fehlt.txt");
    // A missing path is refused with a line-0 problem naming the path.
    const TariffResult none = fncKassAkt(ctx, "OPX", missing);
    EXPECT_EQ(problemTexts(none), QStringList{"0:Datei '" + missing + "' konnte nicht gefunden werden!"});

    // The start check looks for tarif.txt in the context's home directory.
    const QString tarif = QDir(ctx.home()).filePath("tarif.txt");
    const auto write = [&](const QByteArray& bytes) {
        QFile f(tarif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    QStringList status;
    const auto onStatus = [&](const QString& s) { status << s; };

    // Without the file the check reports its status line and returns no result.
    EXPECT_FALSE(checkTariffAtStart(ctx, onStatus));  // no file
    EXPECT_EQ(status, QStringList{"Prüfe Tarifdatei ..."});

    setVersion(ctx, "1000");
    write(tariffFile({tariffHeader("1000"), tariffFund(340)}));
    status.clear();
    // A file whose version equals the stored one is not applied at start.
    EXPECT_FALSE(checkTariffAtStart(ctx, onStatus));  // same version as stored
    EXPECT_EQ(status, QStringList{"Prüfe Tarifdatei ..."});

    write(tariffFile({tariffHeader("1002"), tariffFund(340)}));
    // With "/S" and the synchronisation off, the newer file is applied and the new version is in
    // the cached map.
    ctx.setCommandLine("/S");  // without the synchronisation switched on
    status.clear();
    const std::optional<TariffResult> applied = checkTariffAtStart(ctx, onStatus);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->applied);
    EXPECT_EQ(status, (QStringList{"Prüfe Tarifdatei ...", "Aktualisiere Tarifdatei ..."}));
    EXPECT_EQ(ctx.params().get(263), "1002");
    // Nothing is shown to the user at start, even though the file was applied.
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(TariffTest, StartCheckGivesWayToTheSynchronisation)
{
    DbContext d(GetParam());
    AppContext& ctx = d.ctx();
    // The parameter switches the synchronisation on; reloading the cached map makes the start
    // check see it.
    ASSERT_TRUE(fncParSet(ctx, 254, "1"));
    ctx.params().load(ctx.db());
    QFile f(QDir(ctx.home()).filePath("tarif.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tariffFile({tariffHeader("1002"), tariffFund(341)}));
    f.close();
    QStringList status;
    ctx.setCommandLine("/S");
    // With "/S" and the synchronisation on, the check does nothing and reports no status.
    EXPECT_FALSE(checkTariffAtStart(ctx, [&](const QString& s) { status << s; }));
    EXPECT_TRUE(status.isEmpty());
    // The lowercase "/s" is not taken as the same switch, so the file is applied.
    ctx.setCommandLine("/s");
    EXPECT_TRUE(checkTariffAtStart(ctx, [&](const QString& s) { status << s; }));
    EXPECT_TRUE(FundStore(ctx.db()).record(341));
}

TEST(TariffVersion, FirstLineOfTheFile)
{
    opx::test::TestContext t;
    struct Case {
        const char* name;
        QByteArray bytes;
        int version;
    };
    const Case cases[] = {
        {"header", "T|00|x|17\r\nK|10|1\r\n", 17},
        {"number with text after it", "T|00|x|12abc|y\n", 12},
        {"byte-order mark", "\xEF\xBB\xBFT|00|x|8\r\n", 8},
        {"no field 3", "T|00|x\r\nT|00|x|9\r\n", 0},
        {"first line a comment", ";T|00|x|5\r\n", 5},
        {"empty", "", 0},
        {"one long line", "T|00|x|21|" + QByteArray(200000, 'y'), 21},
        {"not a number", "T|00|x|neu\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(t.file("tarif.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(fncKassImpGetVer(t.ctx, t.file("tarif.txt")), c.version);
    }
    // Readable files, valid or not, show nothing to the user.
    EXPECT_TRUE(t.prompter.shown.isEmpty());
    EXPECT_EQ(fncKassImpGetVer(t.ctx, t.file("fehlt.txt")), 0);
    ASSERT_EQ(t.prompter.shown.size(), 1);  // reported through the error log
    EXPECT_TRUE(t.prompter.shown.at(0).text.contains("fehlt.txt"));
}

// Runs every TEST_P once for each backend from testBackends(), with the test names built by
// backendName.
INSTANTIATE_TEST_SUITE_P(Backends, TariffTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
