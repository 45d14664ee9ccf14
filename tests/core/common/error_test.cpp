/*
 * Tests the error log and the Windows-1252 helpers it writes through. Each ErrorLog test builds a
 * TestContext and reports through its errlog(). It then checks the boxes that the context's
 * prompter recorded and the raw bytes of the file at errorLogPath(). A report first shows a box,
 * then appends one CRLF-terminated line. The Codepage tests check toCp1252, fromCp1252, cp1252Fold
 * and cp1252Holds against one another, including characters the code page lacks and folding on
 * several threads.
 */
#include "core/common/error.h"
#include "core/common/codepage.h"

#include "testcontext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace opx;
using opx::test::TestContext;

namespace {

// Reads a whole file as raw bytes. A file that cannot be opened yields a marker instead of an
// empty array, so a missing log can never match an expected empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ErrorLog, ShowsTheBoxThenAppendsTheLine)
{
    // The clock is fixed so the time stamp is known; seconds are dropped, so 14:05:59 is logged as
    // the minute 14:05.
    TestContext t(QDateTime(QDate(2024, 1, 31), QTime(14, 5, 59)));
    // Module and description are passed separately. The box joins them with a comma after "Modul:
    // ", while the log line puts them after /Modul= and /Desc= with an empty /Name= between.
    t.ctx.errlog().fncErr("frmMain/fncReq", "3021/Kein aktueller Datensatz.");

    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(t.prompter.shown[0].text,
              "Die angeforderte Funktion kann nicht ausgeführt werden:\nModul: frmMain/fncReq,3021/Kein aktueller "
              "Datensatz.");
    EXPECT_EQ(readAll(t.ctx.errorLogPath()),
              "20240131-14:05/Vers=OPX 1.44/Modul=frmMain/fncReq/Name=/Desc=3021/Kein aktueller Datensatz.\r\n");
}

TEST(ErrorLog, AppendsInWindows1252AndKeepsLineBreaks)
{
    TestContext t(QDateTime(QDate(2024, 12, 5), QTime(9, 7)));
    // Characters outside ASCII are stored as single Windows-1252 bytes, as the expected bytes
    // spell out, not as UTF-8.
    t.ctx.errlog().fncErr("ModOPX/fncParLoad", "75/Zugriff für Müller € verweigert");
    // Line breaks inside a description are written unchanged, so this one report spans two lines
    // of the file, with a single CRLF added at its end.
    t.ctx.errlog().fncErr("ModOPX/fncParLoad", "5/erste Zeile\r\nzweite Zeile");
    EXPECT_EQ(readAll(t.ctx.errorLogPath()),
              QByteArray(
                  "20241205-09:07/Vers=OPX 1.44/Modul=ModOPX/fncParLoad/Name=/Desc=75/Zugriff f\xfcr M\xfcller \x80 "
                  "verweigert\r\n"
                  "20241205-09:07/Vers=OPX 1.44/Modul=ModOPX/fncParLoad/Name=/Desc=5/erste Zeile\r\nzweite Zeile\r\n"));
}

TEST(ErrorLog, NeverTruncatesAnExistingLog)
{
    TestContext t;
    {
        // Writes a prior line first; the report must come after it, so the log is opened for
        // appending rather than recreated.
        QFile f(t.ctx.errorLogPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old line\r\n");
    }
    t.ctx.errlog().fncErr("a/b", "1/x");
    EXPECT_TRUE(readAll(t.ctx.errorLogPath()).startsWith("old line\r\n20241205-14:05/"));
}

TEST(ErrorLog, UnwritableLogShowsASecondBoxAndWritesNothing)
{
    TestContext t;
    // A folder in the log's place cannot be appended to, whatever user runs the test.
    ASSERT_TRUE(QDir().mkdir(t.ctx.errorLogPath()));
    // The failed append is reported in a second box under ModOPX/fncErr with code 75, after the
    // box for the original report.
    t.ctx.errlog().fncErr("frmMain/Form_Load", "3044/Pfad ungültig");

    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_EQ(t.prompter.shown[1].title, "Hinweis");
    EXPECT_TRUE(t.prompter.shown[1].text.startsWith(
        "Die angeforderte Funktion kann nicht ausgeführt werden:\nModul: ModOPX/fncErr,75/"))
        << t.prompter.shown[1].text.toStdString();
    // The folder is left as it was; the failure neither removes nor replaces it.
    EXPECT_TRUE(QFileInfo(t.ctx.errorLogPath()).isDir());
}

// The log holds names of patients: a new one is the owner's alone, an older
// one with wider rights is narrowed, and a link in its place is never written
// through; its failure is shown as any failure to write the log.
TEST(ErrorLog, StaysPrivateAndNeverFollowsALink)
{
    TestContext t;
    const QString log = t.ctx.errorLogPath();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // 0x7077 leaves out Qt's separate bits for the user running the program, so the comparisons do
    // not depend on who runs them.
    const auto mode = [](const QString& path) { return QFile::permissions(path) & 0x7077; };  // owner, group, others

    // A log that did not exist yet is created readable and writable by the owner only.
    t.ctx.errlog().fncErr("a/b", "1/neu");
    EXPECT_EQ(mode(log), ownerOnly);

    // Lets group and others read the existing log; the next append must take those rights away
    // again.
    ASSERT_TRUE(QFile::setPermissions(log, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    t.ctx.errlog().fncErr("a/b", "1/weiter");
    EXPECT_EQ(mode(log), ownerOnly);
    EXPECT_TRUE(readAll(log).endsWith("/Desc=1/weiter\r\n"));

    const QString target = t.file("anderswo.txt");
    // Two links take the log's place: one to an existing file, one to a file that does not exist
    // and must not be created through it.
    for (const QString& linked : {target, t.file("fehlt.txt")}) {
        SCOPED_TRACE(linked.toStdString());
        QFile::remove(log);
        // The target is rewritten each round and given group read access, so any write or
        // permission change made through the link would show.
        QFile::remove(target);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("unberuehrt\n");
        }
        ASSERT_TRUE(QFile::setPermissions(target, ownerOnly | QFileDevice::ReadGroup));
        // QFile::link makes log a symbolic link that points at linked.
        ASSERT_TRUE(QFile::link(linked, log));
        t.prompter.shown.clear();

        t.ctx.errlog().fncErr("frmMain/fncReq", "3021/Kein aktueller Datensatz.");

        // Nothing was written through the link, and the target's wider mode was not narrowed
        // either.
        EXPECT_EQ(readAll(target), "unberuehrt\n");
        EXPECT_EQ(mode(target), ownerOnly | QFileDevice::ReadGroup);
        EXPECT_FALSE(QFileInfo::exists(t.file("fehlt.txt")));
        // The link itself stays in place; it is not replaced by a new file.
        EXPECT_TRUE(QFileInfo(log).isSymLink());
        ASSERT_EQ(t.prompter.shown.size(), 2);
        EXPECT_TRUE(t.prompter.shown[1].text.startsWith(
            "Die angeforderte Funktion kann nicht ausgeführt werden:\nModul: ModOPX/fncErr,75/"))
            << t.prompter.shown[1].text.toStdString();
        // Besides the usual prefix, the second box names the symbolic link as the cause.
        EXPECT_TRUE(t.prompter.shown[1].text.contains("symbolische Verknüpfung"))
            << t.prompter.shown[1].text.toStdString();
    }
}

TEST(ErrorLog, GuardedReportsAndReturnsTheFailureValue)
{
    TestContext t;
    // guarded runs the lambda. On an exception it reports under the given module and returns the
    // fallback, here -1.
    const int r = guarded(t.ctx.errlog(), "ModOPX/fncTest", -1,
                          []() -> int { throw OpxError(err::FileNotFound, "Datei nicht gefunden: x"); });
    EXPECT_EQ(r, -1);
    // A lambda that returns normally passes its value through and reports nothing, which is why
    // three calls leave two boxes.
    EXPECT_EQ(guarded(t.ctx.errlog(), "ModOPX/fncTest", -1, [] { return 4; }), 4);
    const QString s = guarded(t.ctx.errlog(), "ModOPX/fncOther", QString("fail"),
                              []() -> QString { throw std::runtime_error("boom"); });
    EXPECT_EQ(s, "fail");
    ASSERT_EQ(t.prompter.shown.size(), 2);
    // An OpxError keeps its own code, with err::FileNotFound appearing as 53; a std::runtime_error
    // is shown with code 0 and its what() text.
    EXPECT_TRUE(t.prompter.shown[0].text.endsWith("Modul: ModOPX/fncTest,53/Datei nicht gefunden: x"));
    EXPECT_TRUE(t.prompter.shown[1].text.endsWith("Modul: ModOPX/fncOther,0/boom"));
}

TEST(Codepage, Windows1252RoundTrip)
{
    // Every character here is in the code page, so the text must survive encoding and decoding
    // unchanged.
    const QString text = QStringLiteral("Äpfel, Öl, Übel, ä ö ü ß – 12,50 €");
    const QByteArray bytes = toCp1252(text);
    EXPECT_EQ(bytes, QByteArray("\xc4pfel, \xd6l, \xdc"
                                "bel, \xe4 \xf6 \xfc \xdf \x96 12,50 \x80"));
    EXPECT_EQ(fromCp1252(bytes), text);
    // Every byte decodes to something.
    EXPECT_EQ(fromCp1252(QByteArray("\x80\xff", 2)), QStringLiteral("€ÿ"));
    // Latin-1 texts take a direct path with the same result.
    EXPECT_EQ(toCp1252(QStringLiteral("Müller ÿ ~")), QByteArray("M\xfcller \xff ~"));
    EXPECT_EQ(toCp1252(QStringLiteral("€ ä")), QByteArray("\x80 \xe4"));
}

// A character the code page lacks becomes its Latin transliteration, what has
// none "?"; the code page's own letters stay, and the end-of-file mark 0x1A is
// never written.
TEST(Codepage, CharactersOutsideTheCodePage)
{
    // Each case pairs a UTF-8 input with the exact bytes toCp1252 must produce.
    const struct {
        const char* text;
        const char* bytes;  // Windows-1252
    } cases[] = {
        {"Иванов", "Ivanov"},
        {"Παπαδόπουλος", "Papadopoulos"},
        {"Łukasz Wałęsa", "Lukasz Walesa"},
        {"Щукин", "Sukin"},
        {"Łukasz Wójcik", "Lukasz W\xf3jcik"},
        {"Petrović, Kőszeg utca", "Petrovic, Koszeg utca"},
        {"Čapek, Đurić, đak", "Capek, Duric, dak"},
        {"Şahin Yağmur", "Sahin Yagmur"},
        {"Dvořák Ľubomír Ťažký", "Dvor\xe1k Lubom\xedr Ta\x9ek\xfd"},
        {"Štefan Žižek",
         "\x8atefan \x8ei\x9e"
         "ek"},  // Š and Ž are in the code page
        {"Ærø Øster, Müller-Straße 1/ä",
         "\xc6r\xf8 \xd8ster, M\xfcller-Stra\xdf"
         "e 1/\xe4"},
        {"€ „Zitat“ – Œuvre", "\x80 \x84Zitat\x93 \x96 \x8cuvre"},
        {"中", "zhong"},
        {"Anna 😀 Bauer", "Anna ? Bauer"},  // outside the BMP, no Latin form: one "?"
        {"\xc2\x81", "?"},                 // a C1 control
    };
    // Besides the bytes, each case checks two things: that folding equals encoding then decoding,
    // and that cp1252Holds is true exactly when that round trip changed nothing.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QByteArray bytes = toCp1252(text);
        EXPECT_EQ(bytes, QByteArray(c.bytes)) << c.text;
        EXPECT_FALSE(bytes.contains('\x1a')) << c.text;
        EXPECT_EQ(cp1252Fold(text), fromCp1252(bytes)) << c.text;
        EXPECT_EQ(cp1252Holds(text), text == fromCp1252(bytes)) << c.text;
    }
}

// Texts are folded on several threads at once (the billing run and the
// windows): each thread has its own transliterator.
TEST(Codepage, FoldsOnSeveralThreads)
{
    // Four threads fold the same text 200 times each; the counter they all share has to be atomic.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (cp1252Fold(u"Иванов Παπαδόπουλος") != QLatin1String("Ivanov Papadopoulos"))
                    ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
