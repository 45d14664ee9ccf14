#pragma once

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

namespace opx {

class AppContext;

// Readers of the records of a fund response file (module ModHR). Columns count
// from 1; a line shorter than a field gives the part of the field it holds.
// Texts are trimmed unless noted.

struct HRElda00 {
    QString date;    // EDAT, columns 31-38, untrimmed
    QString sender;  // HRST, columns 45-89, untrimmed
};
HRElda00 fncHRReadELDA00(const QString& line);

struct HRSA00 {
    QString year;    // AJAHR, columns 12-13
    QString period;  // ABZR, columns 14-15
};
HRSA00 fncHRReadSA00(const QString& line);

struct HRPerson {
    QString lastName;
    QString firstName;
    QString number;  // social-insurance number
};
// The insured person: names in columns 33-62 and 63-77, number in 78-87.
HRPerson fncHRReadSA01(const QString& line);
// The co-insured patient: names as in SA01, number in columns 23-32.
HRPerson fncHRReadSA02(const QString& line);

// The rejection code, columns 56-58.
QString fncHRReadSA11(const QString& line);

struct HRSA31 {
    QString quantity;      // columns 41-44
    QString positionText;  // columns 62-76
    QString code;          // rejection code, columns 59-61
};
HRSA31 fncHRReadSA31(const QString& line);

// The free text, columns 23-82.
QString fncHRReadSA39(const QString& line);

// A run of report text in one weight. '\n' separates the report's lines.
struct ReportPiece {
    QString text;
    bool bold = false;
    friend bool operator==(const ReportPiece&, const ReportPiece&) = default;
};

// The short report on a response file: its header and the rejected patients.
struct HRReport {
    QList<ReportPiece> pieces;  // adjacent pieces differ in weight

    void append(const QString& text, bool bold = false);
    bool isEmpty() const { return pieces.isEmpty(); }
    // The report without weights, lines separated by '\n'.
    QString plainText() const;
};

// The largest response file read: a fund's answer to one billing is a few
// hundred records; this leaves room for the largest practice many times over.
inline constexpr qint64 kResponseFileMaxBytes = 32LL * 1024 * 1024;

enum class HRReadStatus {
    Read,      // the whole file was read
    NotFound,  // nothing is there; the warning was shown and the report is empty
    Failed,    // an error was reported; the report holds what was read before it
    Refused,   // no response file: no regular file (a folder, a pipe, a device), empty, too large, not
               // Windows-1252 text, or without any record of a response; the warning saying which was
               // shown and the report is empty
};

struct HRReadResult {
    HRReadStatus status = HRReadStatus::Read;
    HRReport report;
};

// Receives a report as it is made, a run of text in one weight at a time; runs
// in a row may have the same weight.
using HRReportSink = std::function<void(const QString& text, bool bold)>;

// Reads the response file at path into a new report. A missing file shows the
// warning "Datei ... nicht gefunden!" and gives NotFound with an empty report,
// so that the caller keeps the report it shows. A path that names no regular
// file (a pipe, a device, a folder) is not opened, nor a file that is empty or
// larger than kResponseFileMaxBytes: a warning naming the file and the reason
// says so (Refused); a file that cannot be opened for lack of permission is
// reported to the error log (Failed).
HRReadResult fncHRRead(AppContext& ctx, const QString& path);
// Reads a response from device (opened for reading here when it is closed);
// path is the name the report shows. Read errors go to the error log. A UTF-8
// byte-order mark at the start of the response is passed over. Text in UTF-16
// is refused before it is read; a file in which no line is a record of a
// response (ELDA00/99 or a record type of the table) is refused when it has
// been read, with a warning that names binary data when its start held NUL
// bytes; either gives Refused with nothing handed on.
HRReadResult fncHRRead(AppContext& ctx, QIODevice& device, const QString& path);
// The same reading, handing the report to sink as it grows: the header at the
// SA00, a patient when the next one begins or the response ends. Only the
// current line and the pending patient are held; a patient of very many
// records goes on in a temporary file. After a failure sink has had the
// report up to the error.
HRReadStatus fncHRRead(AppContext& ctx, const QString& path, const HRReportSink& sink);
HRReadStatus fncHRRead(AppContext& ctx, QIODevice& device, const QString& path, const HRReportSink& sink);

}  // namespace opx
