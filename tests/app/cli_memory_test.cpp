// The readers of outside files hold what one record or one page needs, not the
// file: opx-cli reads a file at each reader's size limit as a process of its
// own, and its peak resident memory (wait4's ru_maxrss, taken by a small
// runner) stays within a generous bound. The figures are printed for the record.
#include "core/common/codepage.h"
#include "core/masterdata/tariff.h"
#include "core/print/document.h"
#include "core/responses/filecheck.h"
#include "core/responses/responses.h"
#include "peakrss.h"
#include "tariffs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using opx::test::kAddressSanitized;
using opx::test::peakOfCli;
using opx::test::PeakRun;

constexpr long kBoundKb = 100 * 1024;

// Writes start, then lines made by next() while they fit, then one line of
// filler(n) bytes so that the file holds exactly size bytes.
QString fillTo(const QString& path, qint64 size, const QByteArray& start, const std::function<QByteArray()>& next,
               const std::function<QByteArray(qsizetype)>& filler)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk = start;
    qint64 written = 0;
    for (;;) {
        const QByteArray line = next();
        if (written + chunk.size() + line.size() + 512 > size)
            break;
        chunk += line;
        if (chunk.size() >= 1024 * 1024) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    chunk += filler(size - written - chunk.size());
    f.write(chunk);
    EXPECT_EQ(f.size(), size);
    return path;
}

// A line of n bytes: lead, blanks, CR LF.
QByteArray blankLine(const QByteArray& lead, qsizetype n)
{
    return lead + QByteArray(n - lead.size() - 2, ' ') + "\r\n";
}

QByteArray record(const QByteArray& start, int length = 128)
{
    return start.leftJustified(length, ' ') + "\r\n";
}

TEST(CliMemory, ReadersStayWithinTheirBoundAtTheirSizeLimit)
{
    if (kAddressSanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    ASSERT_EQ(peakOfCli({"--home", home, "init"}).code, 0);
    const QByteArray prefix = "11112345601240600001";
    int n = 0;

    // A billing file: the records of one claim over and over.
    const QString billing = fillTo(
        tmp.filePath("HH-KA1000.dat"), opx::kBillingFileMaxBytes,
        record("00") + record(prefix + "00" + QByteArray(8, ' ') + "16"),
        [&] {
            return record(prefix + "01" + QByteArray::number(++n).rightJustified(10, '0') + "Huber Anna") +
                   record(prefix + "30" + "1A12345678") + record(prefix + "39" + "Bitte um Rueckruf");
        },
        [](qsizetype bytes) { return blankLine({}, bytes); });
    // A response that rejects every patient, so that each is shown.
    const QString response = fillTo(
        tmp.filePath("HR1.dat"), opx::kResponseFileMaxBytes, record("00") + record(prefix + "00"),
        [&] {
            return record(prefix + "01" + QByteArray(10, ' ') + "Huber" + QByteArray(25, ' ') + "Anna" +
                          QByteArray(11, ' ') + QByteArray::number(++n).rightJustified(10, '0')) +
                   record(prefix + "31" + QByteArray(18, ' ') + "0001" + QByteArray(14, ' ') + "123Linse");
        },
        [](qsizetype bytes) { return blankLine({}, bytes); });
    // A tariff file of one fund with as many positions as fit.
    const QString tariff = fillTo(
        tmp.filePath("tarif.txt"), opx::kTariffFileMaxBytes,
        opx::test::tariffFile({opx::test::tariffHeader("1001"), opx::test::tariffFund(501)}),
        [&] { return opx::test::tariffFile({opx::test::tariffPosition(501, ++n)}); },
        [](qsizetype bytes) { return blankLine(";", bytes); });
    // A printout with a page of a picture near the largest page, a page of
    // the most items, and blanks before its pages up to the largest file.
    opx::print::Document doc;
    doc.start();
    QImage noise(440, 440, QImage::Format_RGB32);
    QRandomGenerator random(4711);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    doc.picture(noise, 0, 0, 5000, 5000);
    // A page of as many texts as a page may have.
    doc.newPage();
    for (int i = 0; i < opx::print::Document::kMaxLoadItems; ++i)
        opx::print::fncVSTextSimple(doc, QString::number(i), 1000 + i % 100 * 100, 1000 + i / 100 * 70);
    doc.end();
    const QString small = tmp.filePath("klein.vs");
    doc.save(small);
    QFile saved(small);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    const qsizetype pages = bytes.indexOf("\"pages\":[") + 9;
    ASSERT_GT(pages, 9);
    ASSERT_LT(bytes.size(), opx::print::Document::kMaxLoadBytes);
    const QString printout = tmp.filePath("gross.vs");
    {
        QFile f(printout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(pages));
        const QByteArray blanks(1024 * 1024, ' ');
        for (qint64 left = opx::print::Document::kMaxLoadBytes - bytes.size(); left > 0; left -= blanks.size())
            f.write(blanks.constData(), std::min<qint64>(left, blanks.size()));
        f.write(bytes.mid(pages));
        ASSERT_EQ(f.size(), opx::print::Document::kMaxLoadBytes);
    }

    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"check", {"check", billing}},
        {"responses", {"responses", response}},
        {"tariff import", {"tariff", "import", tariff}},
        {"pdf", {"pdf", printout, tmp.filePath("gross.pdf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PeakRun m = peakOfCli(QStringList{"--home", home} + c.args);
        std::printf("opx-cli %s of a file at its size limit: peak memory %.1f MB\n", c.name, m.peakKb / 1024.0);
        EXPECT_EQ(m.code, 0);
        EXPECT_GT(m.peakKb, 0);
        EXPECT_LT(m.peakKb, kBoundKb);
    }
}

}  // namespace
