/*
 * Tests fncDruckVO, which reads a claim, its patient, its positions and the practice parameters
 * and lays them out as a one-page form in a print::Document, or shows a warning and returns
 * nothing. Each parameterised test opens a fresh database for one backend, inserts the fixture
 * rows, calls fncDruckVO once per case and finds drawn items by their exact top-left corner, given
 * in millimetres and converted with MM. A ScopedTempFolder redirects TMPDIR for each test, so the
 * page file that fncDruckVO stores lands in a folder of that test, and the last tests inspect its
 * name, contents, permissions and a link put in its place.
 */
#include "core/claims/druckvo.h"

#include "core/data/params.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

using namespace opx;
using opx::print::MM;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertClaimPosition;
using opx::test::insertFund;
using opx::test::insertPatient;

namespace {

// Points the temporary folder at a folder of the test while it lives.
class ScopedTempFolder {
public:
    // The QTemporaryDir member is created before the constructor body runs, so TMPDIR can point at
    // it at once; the previous value is kept for the destructor.
    ScopedTempFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    // Restores TMPDIR before m_dir is removed, so later tests never see a deleted folder.
    ~ScopedTempFolder() { qputenv("TMPDIR", m_old); }
    // Not copyable: two copies would each restore TMPDIR and each own the same folder.
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    QString path() const { return m_dir.path(); }

private:
    QByteArray m_old;
    QTemporaryDir m_dir;
};

// Patient 7 of fund 1 with claim 500; the practice's data in the parameters.
struct PrescriptionFixture {
    // The padded surname, number and street check that fncDruckVO trims them; extra values in
    // patient override the defaults through merged, as the name tests below do.
    explicit PrescriptionFixture(DbContext& d, const QVariantMap& patient = {})
    {
        insertFund(d.db(), 1);
        insertPatient(d.db(), 7,
                      opx::test::merged({{"PNNAME", " Müller "},
                                         {"PVNAME", "Anna"},
                                         {"PTITEL", "Mag."},
                                         {"PSVNR", " 1234 "},
                                         {"PGEBDC10", "10.01.1980"},
                                         {"PSTRASSE", "Hauptstraße 1 "},
                                         {"PPLZ", "1010"},
                                         {"PORT", "Wien"},
                                         {"VNNAME", "Müller"},
                                         {"VVNAME", "Karl"},
                                         {"VTITEL", "Dr."},
                                         {"VSVNR", "5678"},
                                         {"VGEBDC10", "02.03.1950"},
                                         {"KZNOSB", 1}},
                                        patient));
        // Claim 500 links patient 7 to fund 1; input() refers to this claim id.
        insertClaim(d.db(), 500, 7, 1);
        ParameterMap& par = d.ctx().params();
        // These five parameters reappear on the form as the stamp lines, with postcode and town
        // joined on one line.
        par.put(264, "Optik O'Brien");
        par.put(265, "Kontaktlinsen");
        par.put(266, "Gasse 2");
        par.put(267, "8010");
        par.put(268, "Graz");
    }
};

// An amount as the system's currency format writes it.
QString euro(const char* amount)
{
    // The separator is a no-break space (U+00A0), not an ordinary blank.
    return QString::fromLatin1(amount) + QChar(0xA0) + QStringLiteral("€");
}

// The deductible and fund share are passed as ready strings and printed unchanged, while vpnuw
// comes back trimmed to 123456.
DruckVOInput input()
{
    return {.scheinId = 500,
            .kassKBez = "ÖGK",
            .sbBrutto = "-12,34 €",
            .kaBrutto = "-56,78 €",
            .vpnuw = " 123456 ",
            .vdat = QDate(2024, 3, 5)};
}

// Collects only the text items of the first page, in drawing order; lines and rectangles are
// skipped.
std::vector<print::TextItem> texts(const print::Document& doc)
{
    std::vector<print::TextItem> out;
    for (const print::Item& item : doc.page(0).items)
        if (const auto* t = std::get_if<print::TextItem>(&item))
            out.push_back(*t);
    return out;
}

// The text whose box starts at (x, y) in twips; empty when there is none.
QString textAt(const print::Document& doc, int x, int y)
{
    // Matches the exact corner, so a text moved by one unit is no longer found and the result is
    // empty.
    for (const print::TextItem& t : texts(doc))
        if (t.rect.x() == x && t.rect.y() == y)
            return t.text;
    return {};
}

class DruckVOTest : public opx::test::BackendTest {
protected:
    // Each test fixture gets its own redirected temporary folder, created before the test body and
    // dropped after it.
    ScopedTempFolder temp;
};

TEST_P(DruckVOTest, DrawsTheFormAtItsCoordinates)
{
    DbContext d(GetParam());
    PrescriptionFixture f(d);
    const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
    ASSERT_TRUE(doc);
    // A complete fixture draws the form without any message to the user.
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(doc->pageCount(), 1);
    const print::PageSetup& s = doc->setup();
    // All margins are zero because the form places every item at absolute positions on the page.
    EXPECT_EQ(std::tuple(s.marginLeft, s.marginTop, s.marginRight, s.marginBottom), std::tuple(0, 0, 0, 0));
    EXPECT_TRUE(s.header.isEmpty());
    EXPECT_TRUE(s.footer.isEmpty());

    // Positions and font sizes in millimetres and points as on the form; angle stays 0 for
    // horizontal text.
    struct Expected {
        QString text;
        double x, y, size;
        bool bold;
        int angle = 0;
    };
    const Expected table[] = {
        {"unmittelbare Verordnung", 79, 14, 12, true},
        {"Versichertendaten", 15, 50, 8, true, 900},
        {"Name Patient:", 23, 23, 8, true},
        {"Müller Anna Mag.", 45, 22.2, 11, false},
        {"1234100180", 35, 31.2, 11, false},
        {"Kostenträger:", 108, 32, 8, true},
        {"ÖGK", 130, 31.2, 11, false},
        {"Kostenanteilsbefreiung", 157, 30, 8, true},
        {"Hauptstraße 1, 1010 Wien", 40, 39.5, 11, false},
        {"Name Versicherter:", 23, 48.5, 8, true},
        {"Müller Karl Dr.", 55, 47.7, 11, false},
        {"5678020350", 165, 47.7, 11, false},
        {"Versorgung, Messung und Verrechnung", 15, 159, 8, true, 900},
        {"Vorbezug (M/J):", 94, 59.5, 8, false},
        {"Fachärztliche Verordnung:", 23, 71.5, 8, true},
        {"nein", 72, 74, 8, false},
        {"Name des Arztes, Vertragspartnernummer, Verordnungsdatum", 99, 77, 8, false},
        {"vergrößernde Sehhilfe", 98, 83, 8, false},
        {"Fassung", 171, 83, 8, false},
        {"autorisierter Kontaktlinsenoptiker*in", 23, 114.5, 8, true},
        {"Visus    :", 115, 104, 8, true},
        {"cc", 123.2, 105.2, 6, false},
        {"Sonderanfertigung inkl.Begründung:", 115, 111, 8, true},
        {"Achse Tabo", 88, 123, 8, true},
        {"Nähe", 23, 152, 8, true, 900},
        {"Verrechnung", 143, 123, 8, true},
        {"Betrag in Euro", 172, 130, 8, true},
        {"Kassenleistung Brutto", 111, 200, 8, true},
        {"Bestätigung des Patienten", 86, 208, 8, true},
        {"ungefähr 1 x pro Jahr durchgeführt werden soll.", 24.5, 229, 7.5, false},
        {"Unterschrift Versicherte/Versicherter", 129, 239.5, 8, false},
        {"123456", 50, 249, 11, false},
        {"05.03.2024", 90, 254, 11, false},
        {"Augenoptikermeisters/Kontaktlinsenoptikers", 118, 265, 7, false},
        {"Seite 1/1", 186, 274, 7, false},
        {"ÖGK-VM2/0022-01/V01", 200, 275, 7, false, 900},
    };
    const std::vector<print::TextItem> items = texts(*doc);
    for (const Expected& e : table) {
        // The table's millimetres go through the same MM conversion the form uses, so equal
        // positions compare exactly.
        const QPoint at(MM(e.x), MM(e.y));
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const auto& t) { return t.text == e.text && t.rect.topLeft() == at; });
        // Stops at the first missing text, since the field checks below would read past the end.
        ASSERT_NE(it, items.end()) << e.text.toStdString() << " is not at " << at.x() << ", " << at.y();
        EXPECT_EQ(it->font.size, e.size) << e.text.toStdString();
        EXPECT_EQ(it->font.bold, e.bold) << e.text.toStdString();
        EXPECT_EQ(it->font.name, "Arial") << e.text.toStdString();
        EXPECT_EQ(it->angle, e.angle) << e.text.toStdString();
    }

    // The practice: the address area and the stamp box, line by line.
    EXPECT_EQ(textAt(*doc, MM(25), MM(261)), "Gasse 2");
    EXPECT_EQ(textAt(*doc, MM(115), MM(247)), "Optik O'Brien");
    QStringList stamp;
    for (const print::TextItem& t : items)
        if (t.rect.x() == MM(115) && t.rect.y() >= MM(247) && t.rect.y() < MM(261)) {
            stamp << t.text;
            EXPECT_EQ(t.font.size, 7);
            EXPECT_TRUE(t.font.bold);
        }
    EXPECT_EQ(stamp, QStringList({"Optik O'Brien", "Kontaktlinsen", "Gasse 2", "8010 Graz"}));

    // The exemption ticks "ja" (crossed box at 164, 34.3), "nein" stays empty;
    // the lens table and the totals are shaded.
    int crosses = 0;
    std::vector<QRect> shaded;
    for (const print::Item& item : doc->page(0).items) {
        // The fixture stores KZNOSB as 1; exactly one line must start at the corner of the "ja"
        // box.
        if (const auto* l = std::get_if<print::LineItem>(&item);
            l && l->from == QPoint(qRound(164 * 56.74), qRound(34.3 * 56.74)))
            ++crosses;
        if (const auto* l = std::get_if<print::LineItem>(&item);
            l && l->from == QPoint(qRound(174 * 56.74), qRound(34.3 * 56.74)))
            ADD_FAILURE() << "\"nein\" is ticked";
        if (const auto* r = std::get_if<print::RectItem>(&item); r && r->fillStyle == print::FillStyle::Solid) {
            EXPECT_EQ(r->fillColor, QColor(239, 239, 239));
            // normalized() gives a top-left corner even if the rectangle was drawn with a negative
            // width or height.
            shaded.push_back(r->rect.normalized());
        }
    }
    EXPECT_EQ(crosses, 1);
    // Lens table, totals and confirmation areas, in the order they are drawn.
    ASSERT_EQ(shaded.size(), 3u);
    EXPECT_EQ(shaded[0].topLeft(), QPoint(MM(21), MM(121)));
    EXPECT_EQ(shaded[1].topLeft(), QPoint(MM(109), MM(170)));
    EXPECT_EQ(shaded[2].topLeft(), QPoint(MM(13), MM(207.5)));
}

TEST_P(DruckVOTest, NamesOfPatientAndInsuredPerson)
{
    struct Case {
        QVariantMap patient;
        QString name, insured, insuredNumber;
    };
    const Case cases[] = {
        // Without title no trailing blank; insured in one's own right: no line.
        {{{"PTITEL", ""}, {"VNNAME", ""}, {"VVNAME", ""}, {"VTITEL", ""}, {"VSVNR", ""}, {"VGEBDC10", ""}},
         "Müller Anna",
         "",
         ""},
        {{{"PTITEL", "  "}, {"VTITEL", ""}}, "Müller Anna", "Müller Karl", "5678020350"},
    };
    for (const Case& c : cases) {
        DbContext d(GetParam());
        PrescriptionFixture f(d, c.patient);
        const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
        ASSERT_TRUE(doc);
        EXPECT_EQ(textAt(*doc, MM(45), MM(22.2)), c.name);
        EXPECT_EQ(textAt(*doc, MM(55), MM(47.7)), c.insured);
        EXPECT_EQ(textAt(*doc, MM(165), MM(47.7)), c.insuredNumber);
    }
}

// The lens values of the form: sphere, cylinder and axis of each row, the near
// rows empty when they are not printed.
TEST_P(DruckVOTest, LensValues)
{
    struct Case {
        const char* what;
        std::vector<QVariantMap> positions;
        // Far rows print "+0,00" as the sphere when nothing is readable, near rows print nothing.
        QStringList rows;  // "sph|cyl|axe" for R and L far, R and L near
    };
    const Case cases[] = {
        {"no values", {{}}, {"+0,00||", "+0,00||", "||", "||"}},
        {"signs, decimals and axis digits",
         {{{"RSPH", "1,75"}, {"RCYL", "-0.5"}, {"RAXE", "5"}, {"LSPH", "-2,5"}, {"LCYL", "-1"}, {"LAXE", "0"}}},
         {"+1,75|-0,50|005", "-2,50|-1,00|0", "||", "||"}},
        {"zero cylinder hides cylinder and axis",
         {{{"RSPH", "-1"}, {"RCYL", "0"}, {"RAXE", "90"}}},
         {"-1,00||", "+0,00||", "||", "||"}},
        {"the first position with values counts",
         {{{"RSPH", ""}, {"LSPH", "0"}}, {{"RSPH", "2"}, {"LSPH", "3"}}, {{"RSPH", "4"}, {"LSPH", "5"}}},
         {"+2,00||", "+3,00||", "||", "||"}},
        {"sphere and cylinder adding up to 0 take the next position's values",
         {{{"RSPH", "1"}, {"RCYL", "-1"}, {"RAXE", "10"}}, {{"RSPH", "-3"}, {"RAXE", ""}}},
         {"-3,00|-1,00|010", "+0,00||", "||", "||"}},
        {"an addition prints the near rows with the distance axes",
         {{{"RSPH", "1"}, {"RCYL", "-0,5"}, {"RAXE", "90"}, {"RADD", "2,25"}, {"LCYL", "-1"}, {"LAXE", "180"}}},
         {"+1,00|-0,50|090", "+0,00|-1,00|180", "+3,25|-0,50|090", "||180"}},
        {"a negative addition prints no near rows",
         {{{"LSPH", "1"}, {"LADD", "-1"}}},
         {"+0,00||", "+1,00||", "||", "||"}},
        {"unreadable values",
         {{{"RSPH", "abc"}, {"RCYL", "-1"}, {"RAXE", "x"}, {"LSPH", "%_'"}}},
         {"+0,00|-1,00|x", "+0,00||", "||", "||"}},
    };
    // Sphere, cylinder and axis columns; the rows lie 7 mm apart, from 129.5 to 150.5 mm.
    const int columns[] = {MM(43), MM(66), MM(89)};
    for (const Case& c : cases) {
        DbContext d(GetParam());
        PrescriptionFixture f(d);
        // Positions get ids from 1000 upward in the order the case lists them.
        int id = 1000;
        for (const QVariantMap& p : c.positions)
            insertClaimPosition(d.db(), id++, 500, p);
        const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
        ASSERT_TRUE(doc) << c.what;
        QStringList rows;
        for (const double y : {129.5, 136.5, 143.5, 150.5}) {
            QStringList cells;
            for (const int x : columns)
                cells << textAt(*doc, x, MM(y));
            rows << cells.join('|');
        }
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST_P(DruckVOTest, PositionsAndTotals)
{
    DbContext d(GetParam());
    PrescriptionFixture f(d);
    // Five positions: the fifth goes below the four ruled rows.
    insertClaimPosition(d.db(), 1000, 500, {{"ANZ", 2}, {"POSNR", "A1"}, {"TARIFNETTO", 33.33}});
    insertClaimPosition(d.db(), 1001, 500, {{"ANZ", 4}, {"POSNR", "B2"}, {"TARIFNETTO", 2.5}});
    insertClaimPosition(d.db(), 1002, 500, {{"ANZ", 1}, {"POSNR", "C3"}, {"TARIFNETTO", QVariant()}});
    insertClaimPosition(d.db(), 1003, 500, {{"ANZ", 0}, {"POSNR", "D4"}, {"TARIFNETTO", 99.0}});
    insertClaimPosition(d.db(), 1004, 500, {{"ANZ", 1}, {"POSNR", "E5"}, {"TARIFNETTO", 0.0}});
    const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
    ASSERT_TRUE(doc);

    const QStringList expected[] = {{"2", "A1", euro("66,66")},
                                    {"4", "B2", euro("10,00")},
                                    {"1", "C3", euro("0,00")},
                                    {"0", "D4", euro("0,00")},
                                    {"1", "E5", euro("0,00")}};
    // The columns: 110 mm empty, 12 quantity, 10 empty, 35 position number, 25 amount.
    const int posNrX = MM(110) + MM(12) + MM(10);
    const int amountX = posNrX + MM(35);
    for (int i = 0; i < 5; ++i) {
        const int y = MM(136.5 + 7 * i);
        EXPECT_EQ(QStringList({textAt(*doc, MM(110), y), textAt(*doc, posNrX, y), textAt(*doc, amountX, y)}),
                  expected[i])
            << i;
    }
    // The fifth row, at 164,5 mm, lies below the ruled rows.
    EXPECT_EQ(MM(136.5 + 7 * 4), MM(164.5));

    // Net, VAT, gross computed here; deductible and fund share as the editor
    // shows them, negative when the claim is charged back.
    const QString totals[] = {euro("76,66"), euro("15,33"), euro("91,99"), "-12,34 €", "-56,78 €"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(textAt(*doc, MM(167), MM(171 + 7 * i)), totals[i]) << i;
}

TEST_P(DruckVOTest, NetRoundsAnExactHalfCentToEven)
{
    struct Case {
        double tarif;
        int anz;
        QString net, vat, gross;
    };
    // 1,0025 × 2 = 2,005 rounds down to 2,00 and 1,005 × 3 = 3,015 rounds up to 3,02, each to the
    // even cent; VAT and gross then follow from these nets: 0,40 and 2,40, 0,60 and 3,62.
    const Case cases[] = {{1.0025, 2, euro("2,00"), euro("0,40"), euro("2,40")},
                          {1.005, 3, euro("3,02"), euro("0,60"), euro("3,62")}};
    for (const Case& c : cases) {
        DbContext d(GetParam());
        PrescriptionFixture f(d);
        insertClaimPosition(d.db(), 1000, 500, {{"ANZ", c.anz}, {"TARIFNETTO", c.tarif}});
        const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
        ASSERT_TRUE(doc);
        EXPECT_EQ(QStringList(
                      {textAt(*doc, MM(167), MM(171)), textAt(*doc, MM(167), MM(178)), textAt(*doc, MM(167), MM(185))}),
                  QStringList({c.net, c.vat, c.gross}))
            << c.tarif;
    }
}

TEST_P(DruckVOTest, MissingDateClaimOrPatientIsToldAndNothingPrinted)
{
    struct Case {
        QString message;
        DruckVOInput in;
        bool deletePatient = false;
    };
    DruckVOInput noDate = input();
    // An invalid date, a claim id with no row and a deleted patient are each refused on their own.
    noDate.vdat = QDate();
    DruckVOInput noClaim = input();
    noClaim.scheinId = 999;
    const Case cases[] = {
        {"Bitte Verordnungsdatum wählen!", noDate},
        {"Kassenantrag nicht vorhanden!", noClaim},
        {"Patient nicht vorhanden!", input(), true},
    };
    for (const Case& c : cases) {
        DbContext d(GetParam());
        PrescriptionFixture f(d);
        if (c.deletePatient)
            d.db().execute("DELETE FROM OPX_PAT WHERE PID = ?", {7});
        EXPECT_FALSE(fncDruckVO(d.ctx(), c.in)) << c.message.toStdString();
        ASSERT_EQ(d.t.prompter.shown.size(), 1) << c.message.toStdString();
        EXPECT_EQ(d.t.prompter.shown[0].text, c.message);
        EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis");
        EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
        // A refused call leaves no page file behind either.
        EXPECT_FALSE(QFile::exists(druckVOFilePath())) << c.message.toStdString();
    }
}

TEST_P(DruckVOTest, StoresThePageInAPrivateTemporaryFile)
{
    DbContext d(GetParam());
    PrescriptionFixture f(d);
    const std::optional<print::Document> doc = fncDruckVO(d.ctx(), input());
    ASSERT_TRUE(doc);
    const QString path = druckVOFilePath();
    // The stored file keeps a fixed name, so each call replaces the last page.
    EXPECT_EQ(QFileInfo(path).fileName(), "UmittelbareVO.tmp");
    EXPECT_TRUE(path.startsWith(temp.path() + '/'));
    ASSERT_TRUE(QFile::exists(path));
    // The file reloads into the same pages that fncDruckVO returned.
    EXPECT_EQ(print::Document::load(path).pages(), doc->pages());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner may read and write the file, and only the owner may enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_P(DruckVOTest, RefusesATemporaryFolderThatIsALink)
{
    DbContext d(GetParam());
    PrescriptionFixture f(d);
    QTemporaryDir elsewhere;
    // A link sits where the file's folder is expected, pointing into another temporary folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), QFileInfo(druckVOFilePath()).path()));
    EXPECT_FALSE(fncDruckVO(d.ctx(), input()));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    // The single message names the routine that failed instead of a form warning.
    EXPECT_TRUE(d.t.prompter.shown[0].text.contains("frmSchein/fncDruckVO"))
        << d.t.prompter.shown[0].text.toStdString();
    // Nothing is written through the link into its target.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Each TEST_P runs once per backend from testBackends, with backendName naming each run.
INSTANTIATE_TEST_SUITE_P(Backends, DruckVOTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
