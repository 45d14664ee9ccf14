#pragma once

#include <QByteArray>

#include <functional>

class QIODevice;

namespace opx {

// Reads device from where it stands to its end in pieces of a fixed size and
// calls onLine with each line's bytes, without the line's end. CR LF, a lone LF
// and a lone CR each end a line, also when a CR ends one piece and its LF
// starts the next; a last line without an end counts when it is not empty. A
// UTF-8 byte-order mark at the start is no part of the first line. Only the
// first keep bytes of a line are handed on: readers of fixed columns need no
// more, and a file without line ends costs no more memory than a short line.
// False when the device reports a read error; the lines before it were handed on.
// With lastLineEnded given, it tells whether the device ended with a line end
// (true for a device without any bytes), so a reader can tell a file cut off
// in the middle of its last line.
bool readLines(QIODevice& device, qsizetype keep, const std::function<void(const QByteArray& line)>& onLine,
               bool* lastLineEnded = nullptr);

}  // namespace opx
