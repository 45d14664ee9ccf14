/*
 * Checks that readLines splits a byte stream into lines ended by CR LF, LF or a lone CR, passes
 * each line to the callback without its end, and reports through its out flag whether the last
 * line was ended.
 */
#include "core/common/lines.h"

#include <QBuffer>
#include <QByteArrayList>

#include <gtest/gtest.h>

namespace {

// Whether the last line had its end tells a whole file from one cut off.
TEST(Lines, LastLineEnded)
{
    // With 65535 bytes the LF falls into the next piece, yet the pair must still count as one line
    // end, with no empty line after it.
    const QByteArray longLine(64 * 1024 - 1, 'a');  // its CR ends the first piece read
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArrayList lines;
        bool ended;
    };
    const Case cases[] = {
        {"empty", "", {}, true},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, true},
        {"LF", "a\nb\n", {"a", "b"}, true},
        {"CR", "a\rb\r", {"a", "b"}, true},
        {"cut off", "a\r\nb", {"a", "b"}, false},
        {"only a byte-order mark", "\xEF\xBB\xBF", {""}, false},
        {"CR LF across pieces", longLine + "\r\nz", {longLine, "z"}, false},
        {"CR LF across pieces, ended", longLine + "\r\n", {longLine}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QByteArrayList lines;
        // Starts as the opposite of the expected flag, so a pass proves readLines set it.
        bool ended = !c.ended;
        ASSERT_TRUE(opx::readLines(
            buffer, 128 * 1024, [&](const QByteArray& l) { lines << l; }, &ended));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ended, c.ended);
    }
}

}  // namespace
