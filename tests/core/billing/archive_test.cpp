/*
 * Tests the billing archive on each database backend: listing stored billings, removing one so
 * that its claims become unbilled again, and copying a billing file to a diskette folder, a folder
 * the user picks, or an ELDA send folder. The Archive fixture seeds one fund and one patient. It
 * adds claims 10 to 13 marked with billing numbers 1000, 1000, 1001 and 0, two stored billings,
 * and a reservation for 1002. It then writes HH1-KA1000.dat with its ELDA envelope into the
 * billing folder. The copy tests drive fncDHHToDisk and fncDHHToELDA through queued FakePrompter
 * answers and chooser picks, then read back the target bytes, file modes and the last box shown.
 * withoutEnvelope is also checked on its own, as a pure function of its input bytes.
 */
#include "core/billing/archive.h"

#include "core/common/codepage.h"
#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/store/billingstore.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace opx;
using namespace opx::test;

// Gives an empty array when the file cannot be opened, so a missing copy compares unequal to any
// non-empty expected content instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from this helper, so the calling test carries on after
// a failed open; the result of write is not checked.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Pads with spaces to the 128-byte record length; leftJustified does not truncate by default, so a
// longer start would be kept whole.
QByteArray record(const QByteArray& start)
{
    return start.leftJustified(128, ' ');
}

// A billing file with its envelope: ELDA00, SA00 ... SA99, ELDA99; one record
// holds a Windows-1252 umlaut.
QByteArray envelopedFile()
{
    // The prefix is 20 bytes long, so in each inner record the two-character record kind ("00",
    // "01", "99") starts at offset 20, where the disk-copy tests read it with mid(20, 2).
    const QByteArray prefix = "11112345601240600001";
    // Each record plus CR LF is 130 bytes and the whole file is 5 × 130 = 650 bytes. The tests'
    // mid(130, 3 * 130) is therefore exactly the three inner records, without the 00ELDA head and
    // 99ELDA tail. The byte \xfc stays a single byte, so this record keeps its 128 bytes.
    return record("00ELDA") + "\r\n" + record(prefix + "00") + "\r\n" + record(prefix + "01M\xfcller") + "\r\n" +
           record(prefix + "99") + "\r\n" + record("99ELDA") + "\r\n";
}

// Parameterised by backend through GetParam; SetUp builds a fresh DbContext for every test, so no
// state passes from one test to the next.
class Archive : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base fixture skipped this backend, nothing is seeded and d stays null; the test
        // body is not run in that case.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        Database& db = d->db();
        insertFund(db, 1, {{"KBEZ", "GKK"}});
        insertPatient(db, 1);
        // Claims 10 and 11 belong to billing 1000, so its listing shows 2 claims. Claim 12 is
        // billing 1001's, and claim 13 is unbilled. That gives one unbilled claim before removal
        // and 1 + 2 = 3 after billing 1000's claims return.
        for (int id : {10, 11})
            insertClaim(db, id, 1, 1, {{"KASSABRID", 1000}});
        insertClaim(db, 12, 1, 1, {{"KASSABRID", 1001}});
        insertClaim(db, 13, 1, 1, {{"KASSABRID", 0}});
        BillingStore store(db);
        // Billing 1000 carries the gross sum 120.5 and the file name HH1-KA1000.dat, which the
        // listing test reads back; 1001 is dated a month later, so it is the newest.
        store.store({1000, 1, QDate(2024, 7, 1), "Kassenrechnung Kasse 1 Nr. KA1000", 120.5, "dhh_1000.vs",
                     "HH1-KA1000.dat", 0});
        store.store(
            {1001, 1, QDate(2024, 8, 1), "Kassenrechnung Kasse 1 Nr. KA1001", 20, "dhh_1001.vs", "HH1-KA1001.dat", 0});
        // 1002 is only a reservation: the listing must leave it out and removal must refuse it.
        store.insertPlaceholder(1002, 1, QDate(2024, 9, 1));
        // mkpath creates the billing folder with any missing parents and does nothing when it
        // already exists.
        QDir().mkpath(ctx().billingFolder());
        // Full path of billing 1000's file; several tests compare its bytes at the end to show
        // that no copy changed the source.
        source = QDir(ctx().billingFolder()).filePath(QStringLiteral("HH1-KA1000.dat"));
        writeFile(source, envelopedFile());
    }
    AppContext& ctx() { return d->ctx(); }
    FakePrompter& prompter() { return d->t.prompter; }
    // Counts claims in OPX_SCHEIN marked with the given billing number; billedBy(0) counts the
    // unbilled claims.
    int billedBy(int number)
    {
        return d->db().scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = ?"), {number}).toInt();
    }
    // Creates, or reuses, a folder under the test's own file area and returns its path; used for
    // diskette, USB and ELDA targets.
    QString folder(const QString& name)
    {
        const QString path = d->t.file(name);
        QDir().mkpath(path);
        return path;
    }
    // Sets a program parameter through fncParSet; on failure the ASSERT only leaves this helper.
    void setParam(int number, const QString& value) { ASSERT_TRUE(fncParSet(ctx(), number, value)); }

    std::unique_ptr<DbContext> d;
    QString source;
};

// Newest first means 1001 (August) comes before 1000 (July); the reservation 1002 is left out
// although it is dated latest. The fund name GKK comes from the fund's KBEZ column.
TEST_P(Archive, ListsStoredBillingsNewestFirstWithoutReservedNumbers)
{
    const std::vector<ArchiveEntry> list = archiveEntries(ctx());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].billing.kassAbrId, 1001);
    EXPECT_EQ(list[1].billing.kassAbrId, 1000);
    EXPECT_EQ(list[1].fundName, "GKK");
    EXPECT_EQ(list[1].claims, 2);
    EXPECT_EQ(list[1].billing.fileName, "HH1-KA1000.dat");
    EXPECT_DOUBLE_EQ(list[1].billing.sumBrutto, 120.5);
}

TEST_P(Archive, RemovingABillingReturnsItsClaimsAndKeepsItsFiles)
{
    // A queued No makes the confirmation return false, and both claims stay marked with 1000.
    prompter().answer(Answer::No);
    EXPECT_FALSE(fncAbrDel(ctx(), 1000));
    EXPECT_EQ(billedBy(1000), 2);

    prompter().answer(Answer::Yes);
    // After Yes, the box text and title are checked. 1000's two claims go back to 0 (1 + 2 = 3
    // unbilled), 1001 keeps its claim, and the archive row is gone while the file stays on disk.
    EXPECT_TRUE(fncAbrDel(ctx(), 1000));
    EXPECT_EQ(prompter().shown.back().text, "Soll diese Abrechnung wirklich entfernt werden?");
    EXPECT_EQ(prompter().shown.back().title, "Ihre Wahl ...");
    EXPECT_EQ(billedBy(1000), 0);
    EXPECT_EQ(billedBy(0), 3);
    EXPECT_EQ(billedBy(1001), 1);
    EXPECT_FALSE(BillingStore(d->db()).archivedBilling(1000));
    EXPECT_TRUE(QFile::exists(source));
    // The next run takes the number after the highest one left.
    EXPECT_EQ(BillingStore(d->db()).nextNumber(), 1003);

    // A reserved number or a number without a billing is not removed, and
    // its claims are not touched.
    insertClaim(d->db(), 14, 1, 1, {{"KASSABRID", 1002}});
    // A reservation (1002) and an unknown number (4711) are both refused. Claim 14 keeps its mark,
    // and OPX_KASSABR still holds two rows: billing 1001 and reservation 1002.
    EXPECT_FALSE(removeBilling(ctx(), 1002));
    EXPECT_FALSE(removeBilling(ctx(), 4711));
    EXPECT_EQ(billedBy(1002), 1);
    EXPECT_EQ(d->db().scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_KASSABR")).toInt(), 2);
}

// A plain TEST without a database, since withoutEnvelope works on bytes only.
TEST(ArchiveCopy, WithoutEnvelopeKeepsTheOtherLinesByteForByte)
{
    // The first case cuts the enveloped file down to its three inner records. The third shows that
    // bare LF line ends come out as CR LF. The last shows that empty input gives empty output.
    const struct {
        QByteArray in, out;
    } cases[] = {
        {envelopedFile(), envelopedFile().mid(130, 3 * 130)},
        // A short line is filled with "0" for the test only: "9" stays, "" goes.
        {"00x\r\nAB\r\n\r\n9\r\n99\r\nlast", "AB\r\n9\r\nlast\r\n"},
        {"x\ny\n", "x\r\ny\r\n"},
        {"", ""},
    };
    // The input is streamed on failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(withoutEnvelope(c.in), c.out) << c.in.toStdString();
}

// Parameter 273 set to "0" asks for the copy without envelope; the diskette folder exists and is
// empty, so the drive counts as ready.
TEST_P(Archive, DiskCopyWithoutEnvelopeStartsWithSA00AndEndsWithSA99)
{
    const QString disk = folder("disk");
    ctx().setSetting(setting::DiskettePath, disk);
    setParam(273, "0");
    EXPECT_TRUE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    const QByteArray copy = readAll(disk + "/HH1-KA1000.dat");
    const QList<QByteArray> lines = copy.split('\n');
    ASSERT_EQ(lines.size(), 4);  // three records and the end after the last line end
    // Offset 20 is where the record kind follows the 20-byte prefix: the first line is SA00 and
    // the third SA99.
    EXPECT_EQ(lines[0].mid(20, 2), "00");
    EXPECT_EQ(lines[2].mid(20, 2), "99");
    EXPECT_EQ(copy, envelopedFile().mid(130, 3 * 130));
    EXPECT_EQ(prompter().shown.back().text,
              "Die Datei wurde erfolgreich übertragen! Sie können die Diskette aus dem Laufwerk entfernen.");
    // The copy must have mode 0600, owner read and write only; stat's mode is masked with 0777 to
    // compare just the permission bits.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(disk + "/HH1-KA1000.dat").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The diskette now holds a file: the next copy is refused.
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    // The first copy is now on the diskette, so a second copy is refused with the "Achtung" box
    // rather than overwriting it.
    EXPECT_EQ(prompter().shown.back().title, "Achtung");
    EXPECT_TRUE(prompter().shown.back().text.startsWith("Die im Laufwerk befindliche Diskette ist nicht leer!\n"));
}

// With 273 "1" the copy is the file byte for byte, envelope included; "2" makes no copy; "1" with
// a source lacking its envelope fails with two boxes.
TEST_P(Archive, DiskCopyByParameter273)
{
    const QString disk = folder("disk");
    ctx().setSetting(setting::DiskettePath, disk);
    const QString target = disk + "/HH1-KA1000.dat";

    setParam(273, "1");
    EXPECT_TRUE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(readAll(target), envelopedFile());
    // Removes the copy so that the next cases again find an empty diskette, which the non-empty
    // check would otherwise refuse.
    QFile::remove(target);

    // Any other value makes no copy.
    setParam(273, "2");
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    EXPECT_FALSE(QFile::exists(target));

    // A file made without ELDA serial number cannot keep an envelope.
    setParam(273, "1");
    // The source now holds only the three inner records, without the ELDA head and tail lines.
    writeFile(source, envelopedFile().mid(130, 3 * 130));
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    // Two boxes in order: first the note that the ELDA id is missing, then the general failure.
    ASSERT_GE(prompter().shown.size(), 2);
    EXPECT_EQ(prompter().shown[prompter().shown.size() - 2].text,
              "Diese Datei enthält keine ELDA-Kennung! Eine Übertragung per ELDA ist daher nicht möglich.");
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    EXPECT_FALSE(QFile::exists(target));
}

// The diskette path names a folder that does not exist, so the drive counts as not ready and the
// user is asked for another place.
TEST_P(Archive, DiskCopyToAChosenFolder)
{
    setParam(273, "0");
    ctx().setSetting(setting::DiskettePath, d->t.file("keine-diskette"));
    // No diskette: the user may choose a folder, or not.
    prompter().answer(Answer::No);
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(prompter().shown.back().text,
              "Das Diskettenlaufwerk ist nicht bereit! Wollen Sie die Datei an einem anderen Ort speichern?");
    // With No, the folder chooser is never opened.
    EXPECT_TRUE(d->t.chooser.asked.isEmpty());

    prompter().answer(Answer::Yes);
    // The chooser returns nothing, as if cancelled; the copy fails, and the chooser was opened
    // once, preset with the source file's path.
    d->t.chooser.choose(std::nullopt);
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    ASSERT_EQ(d->t.chooser.asked.size(), 1);
    EXPECT_EQ(d->t.chooser.asked[0].title, "Verzeichnis wählen");
    EXPECT_EQ(d->t.chooser.asked[0].preset, source);

    // The billing-file folder itself, also under another spelling.
    for (const QString& self : {ctx().billingFolder(), ctx().billingFolder() + "/../DHH"}) {
        // Both spellings of the billing folder must be refused with the self-copy box, so the raw
        // path strings alone cannot be what is compared.
        prompter().answer(Answer::Yes);
        d->t.chooser.choose(self);
        EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
        EXPECT_EQ(prompter().shown.back().text, "Die Datei kann nicht auf sich selber kopiert werden!");
    }
    // None of the refused copies touched the source.
    EXPECT_EQ(readAll(source), envelopedFile());

    // An earlier copy in the chosen folder is replaced.
    const QString usb = folder("usb");
    // A file "alt" already sits in the chosen folder; unlike a diskette, the chosen folder need
    // not be empty, and the old file is replaced with the copy without envelope.
    writeFile(usb + "/HH1-KA1000.dat", "alt");
    prompter().answer(Answer::Yes);
    d->t.chooser.choose(usb);
    EXPECT_TRUE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(readAll(usb + "/HH1-KA1000.dat"), envelopedFile().mid(130, 3 * 130));
    // Every queued answer was used, so no expected question was skipped.
    EXPECT_EQ(prompter().unanswered, 0);
}

TEST_P(Archive, BadSourcesAndTargetsChangeNothing)
{
    setParam(273, "0");
    const QString disk = folder("disk");
    ctx().setSetting(setting::DiskettePath, disk);

    // A vanished file, and a folder named like the file.
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1001.dat"));
    // HH1-KA1001.dat was never written in SetUp, so the file is missing; the box shows the path
    // with native separators.
    EXPECT_EQ(prompter().shown.back().text,
              "Datei '" + QDir::toNativeSeparators(ctx().billingFolder() + "/HH1-KA1001.dat") + "' nicht vorhanden!");
    // A folder standing at the file's name is reported as missing too, not copied.
    QDir().mkpath(ctx().billingFolder() + "/HH1-KA1001.dat");
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1001.dat"));
    EXPECT_TRUE(prompter().shown.back().text.endsWith("' nicht vorhanden!"));

    // A name from the archive never leads out of the billing-file folder.
    writeFile(d->t.file("home/secret.dat"), "geheim");
    // A name with "../" is refused before anything is read or written; the diskette stays empty
    // and the file outside the billing folder is never copied.
    EXPECT_FALSE(fncDHHToDisk(ctx(), "../secret.dat"));
    EXPECT_EQ(prompter().shown.back().text, "Ungültiger Dateiname '../secret.dat'!");
    EXPECT_TRUE(QDir(disk).isEmpty());

    // A target that cannot be written (a folder stands at its name): the
    // error is reported, the copy is not shown as made.
    QDir().mkpath(disk + "/HH1-KA1000.dat");
    // The count taken before the call lets the test require exactly two new boxes from this one
    // copy.
    const qsizetype before = prompter().shown.size();
    EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
    ASSERT_EQ(prompter().shown.size(), before + 2);  // the error, then the warning
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    // The folder in the way is left as it was; the copy did not remove it.
    EXPECT_TRUE(QFileInfo(disk + "/HH1-KA1000.dat").isDir());
    QDir(disk).rmdir("HH1-KA1000.dat");

    // The same without write permission; nothing is left behind.
    if (::geteuid() != 0) {
        // Owner read and execute only: the folder can be listed but not written. This block is
        // skipped for root, whose writes the permission bits do not stop.
        QFile::setPermissions(disk, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(fncDHHToDisk(ctx(), "HH1-KA1000.dat"));
        EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
        // The reason "Zugriff verweigert" appears among all box texts, not only in the last one.
        EXPECT_TRUE(prompter().texts().join('\n').contains("Zugriff verweigert"));
        // Write permission is given back so the folder's emptiness can be checked and the test
        // area can be cleaned.
        QFile::setPermissions(disk, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(QDir(disk).isEmpty());
    }
    // After all the bad cases, the source is unchanged and billing 1000 still marks its two
    // claims.
    EXPECT_EQ(readAll(source), envelopedFile());
    EXPECT_EQ(billedBy(1000), 2);
}

// With no ELDA or copy folder set up, both copies go into folders under the program's home folder,
// which are created on demand.
TEST_P(Archive, WithoutFoldersSetUpCopiesGoUnderTheProgramFolder)
{
    setParam(273, "0");
    const QString send = QDir(ctx().home()).filePath("ELDA/senden");
    // The ELDA copy keeps the envelope although 273 is "0"; that parameter only governs the
    // diskette copy.
    EXPECT_TRUE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(readAll(send + "/HH1-KA1000.dat"), envelopedFile());
    EXPECT_EQ(prompter().shown.back().text,
              "Die Datei wurde erfolgreich ins ELDA-Verzeichnis '" + send + "' übertragen!");

    // The copy folder keeps earlier copies: it is no diskette that must be empty.
    const QString copies = QDir(ctx().home()).filePath("Kopien");
    // The same name twice: the second copy replaces the first rather than being refused as on a
    // non-empty diskette.
    for (const char* name : {"HH1-KA1000.dat", "HH1-KA1000.dat"}) {
        EXPECT_TRUE(fncDHHToDisk(ctx(), name));
        EXPECT_EQ(readAll(copies + "/" + name), envelopedFile().mid(130, 3 * 130));
    }
    for (const QString& folder : {send, copies}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The default folders are created with mode 0700, owner only.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(prompter().unanswered, 0);

    // A default folder that cannot be made (a file stands in the way) is
    // named; nothing is copied.
    QDir(QDir(ctx().home()).filePath("ELDA")).removeRecursively();
    // A plain file named ELDA means ELDA/senden cannot be created.
    writeFile(QDir(ctx().home()).filePath("ELDA"), "");
    EXPECT_FALSE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(prompter().shown.back().title, "Hinweis");
    EXPECT_TRUE(prompter().shown.back().text.startsWith("Das Verzeichnis " + send + " kann nicht angelegt werden"))
        << prompter().shown.back().text.toStdString();
    // The send folder does not exist afterwards, so no partial path was left.
    EXPECT_FALSE(QFileInfo(send).exists());
}

// Parameter 203 names the ELDA send folder; the copy there keeps the envelope.
TEST_P(Archive, EldaCopy)
{
    const QString elda = folder("elda");
    setParam(203, elda);
    EXPECT_TRUE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(readAll(elda + "/HH1-KA1000.dat"), envelopedFile());
    EXPECT_EQ(prompter().shown.back().text,
              "Die Datei wurde erfolgreich ins ELDA-Verzeichnis '" + elda + "' übertragen!");

    // A vanished file: no message of the copy, the transfer fails.
    EXPECT_FALSE(fncDHHToELDA(ctx(), "HH1-KA1001.dat"));
    // A missing source gives only the failure box, without the success message.
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    EXPECT_FALSE(QFile::exists(elda + "/HH1-KA1001.dat"));

    // An earlier file in the send folder does not make a failed copy a success.
    writeFile(source, envelopedFile().mid(130, 3 * 130));
    // The source now lacks its envelope, so the ELDA copy fails. The good copy already in the send
    // folder stays, and it does not make this call count as a success.
    EXPECT_FALSE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(prompter().shown.back().text, "Die Datei konnte nicht übertragen werden!");
    EXPECT_EQ(readAll(elda + "/HH1-KA1000.dat"), envelopedFile());

    // 203 set to the billing folder itself is refused as a copy onto itself.
    setParam(203, ctx().billingFolder());
    EXPECT_FALSE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_EQ(prompter().shown.back().text, "Die Datei kann nicht auf sich selber kopiert werden!");

    // A send folder that does not exist is reported, not created.
    setParam(203, d->t.file("fehlt"));
    EXPECT_FALSE(fncDHHToELDA(ctx(), "HH1-KA1000.dat"));
    EXPECT_TRUE(prompter().shown.back().text.endsWith("' existiert nicht!"));
}

// Runs each TEST_P once per backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, Archive, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
