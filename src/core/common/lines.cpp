/*
 * Splits a device's bytes into lines while keeping memory bounded. Each line is cut to keep bytes,
 * but its full length is still counted, and the pending-CR flag carries over between 64 KiB
 * chunks. endLine strips a UTF-8 mark from the first line only, hands the line to onLine and
 * resets the buffers.
 */
#include "core/common/lines.h"

#include <QByteArrayView>
#include <QIODevice>

namespace opx {

bool readLines(QIODevice& device, qsizetype keep, const std::function<void(const QByteArray& line)>& onLine,
               bool* lastLineEnded)
{
    static constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
    QByteArray line;
    line.reserve(keep);
    // length, not line.size(), decides whether a line is pending, so a line cut to keep bytes
    // still counts as present.
    qsizetype length = 0;  // the line's length in the file, kept part or not
    bool afterCr = false;
    bool first = true;
    const auto endLine = [&] {
        if (first) {
            first = false;
            if (line.startsWith(kByteOrderMark))
                line.remove(0, kByteOrderMark.size());
        }
        onLine(line);
        line.clear();
        length = 0;
    };
    // The mark is taken off after the line has ended, so the first line keeps
    // room for it.
    const qsizetype firstKeep = keep + kByteOrderMark.size();
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (const char c : QByteArrayView(chunk.constData(), n)) {
            // An LF directly after a CR is skipped, so CR LF ends one line; "a\r\rb" still yields
            // "a", "" and "b".
            if (afterCr) {
                afterCr = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                endLine();
                afterCr = c == '\r';
            } else {
                if (length < (first ? firstKeep : keep))
                    line.append(c);
                ++length;
            }
        }
    }
    if (lastLineEnded)
        *lastLineEnded = length == 0;
    if (length > 0)
        endLine();
    return true;
}

}  // namespace opx
