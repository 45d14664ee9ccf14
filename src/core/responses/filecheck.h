#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

namespace opx {

class AppContext;

// The check of a billing file (module ModDHHRead): every record is read back
// field by field through the tables of dhhrecords.h. Each value is the field's
// characters exactly as they stand in the line, framed as ">" + text + "<", so
// that blanks and cut-off values can be seen; a line shorter than a field gives
// the characters it holds, possibly none.

struct FileCheckRow {
    QString label;
    QString value;
    bool bold = false;
    friend bool operator==(const FileCheckRow&, const FileCheckRow&) = default;
};

// One record: the bold head row naming the record type ("SART: " >01<), then
// one row per field.
struct FileCheckBlock {
    FileCheckRow head;
    QList<FileCheckRow> fields;
};

// The blocks of the single records. ELDA00 picks its layout by columns 120-121
// ("01" and "02" the first, anything else the second).
FileCheckBlock fncDHHReadELDA00(const QString& line);
FileCheckBlock fncDHHReadELDA99(const QString& line);
// The tail after ZVR follows the version in the line's own columns 31-32.
FileCheckBlock fncDHHReadSA00(const QString& line);
FileCheckBlock fncDHHReadSA01(const QString& line);
FileCheckBlock fncDHHReadSA02(const QString& line);
FileCheckBlock fncDHHReadSA06(const QString& line);    // versions 1 and 2
FileCheckBlock fncDHHRead12SA06(const QString& line);  // versions 3 and 4
FileCheckBlock fncDHHRead14SA06(const QString& line);  // versions 5 and later
// SA30 always with KART, VORZPOS, KREG and RES in columns 124-128.
FileCheckBlock fncDHHReadSA30(const QString& line);
FileCheckBlock fncDHHReadSA32(const QString& line, int version);
FileCheckBlock fncDHHReadSA34(const QString& line, int version);
FileCheckBlock fncDHHReadSA36(const QString& line);
FileCheckBlock fncDHHReadSA39(const QString& line);
// SA99 always through the layout of version 10 and later.
FileCheckBlock fncDHHReadSA99(const QString& line);

// The version a billing file's SA00 gives: the whole number in columns 31-32,
// 0 when they hold none.
int dhhFileVersion(const QString& sa00);

// Checks a file's lines one after the other. Columns 1-2 "00" and "99" are the
// ELDA envelope, whatever the rest of the line holds; every other line goes by
// its record type in columns 21-22. An SA00 sets the version for the lines
// after it; SA06 lines are passed over while no version is known. SA07 and
// unknown types are passed over.
class DhhLineChecker {
public:
    // The block of the next line, or none for a line that is passed over.
    std::optional<FileCheckBlock> line(const QString& line);

private:
    int m_version = 0;
};

// The blocks of a file's lines in order, as DhhLineChecker gives them.
QList<FileCheckBlock> dhhCheckLines(const QStringList& lines);

// The lines of a file's text; CR LF, a lone LF and a lone CR each end a line.
QStringList dhhSplitLines(const QString& text);

// The largest billing file checked: a quarter of a large practice is a few
// megabytes; this leaves room many times over.
inline constexpr qint64 kBillingFileMaxBytes = 32LL * 1024 * 1024;

enum class FileCheckStatus {
    Read,      // the whole file was read
    NotFound,  // nothing is there; the warning was shown
    Failed,    // an error was reported; nothing is shown
    Refused,   // no billing file: no regular file (a folder, a pipe, a device), empty, too large, not
               // Windows-1252 text, or without any record the check shows; the warning saying which
               // was shown and no block was handed on
};

struct FileCheckResult {
    FileCheckStatus status = FileCheckStatus::Read;
    QList<FileCheckBlock> blocks;
};

// Receives the blocks of a check one by one, as the lines are read.
using FileCheckSink = std::function<void(const FileCheckBlock& block)>;

// fncDHHRead: checks the billing file at path. A missing file gives the warning
// "Datei ... nicht gefunden!" ("Hinweis") and no blocks. A path that names no
// regular file (a pipe, a device, a folder) is not opened, nor a file that is
// empty or larger than kBillingFileMaxBytes: a warning naming the file and the
// reason says so (Refused); a file that cannot be opened for lack of
// permission is reported to the error log (Failed).
FileCheckResult fncDHHRead(AppContext& ctx, const QString& path);
// Checks the Windows-1252 text of device (opened for reading here when it is
// closed). An error is reported under ModDHHRead/fncDHHRead and leaves no blocks.
// A UTF-8 byte-order mark at the start of the text is passed over. Text in
// UTF-16 is refused before it is read, a text without any record the check
// shows once it has been read (naming binary data when its start held NUL
// bytes): a warning ("Hinweis") names the file as path gives it, Refused.
FileCheckResult fncDHHRead(AppContext& ctx, QIODevice& device, const QString& path = QString());
// The same checks, handing each block to sink as soon as its line is read, so
// that only one line and its block are held at a time. After a failure sink
// has had the blocks of the lines before the error.
FileCheckStatus fncDHHRead(AppContext& ctx, const QString& path, const FileCheckSink& sink);
FileCheckStatus fncDHHRead(AppContext& ctx, QIODevice& device, const FileCheckSink& sink,
                           const QString& path = QString());

// The blocks as plain text: one line per row, the label, a TAB and the value;
// fileCheckBlockText gives the lines of one block.
QString fileCheckText(const QList<FileCheckBlock>& blocks);
QString fileCheckBlockText(const FileCheckBlock& block);

}  // namespace opx
