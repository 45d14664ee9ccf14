#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

namespace opx {

class AppContext;

// The tariff file "tarif.txt": Windows-1252 lines of fields separated by "|",
// a header "00" with the file's version, funds "10" each followed by their
// positions "20", and the deletions "DELKAS" and "DELPOS".

// Something the import met: the line (1-based; 0 for the file as a whole) and
// a German text.
struct TariffProblem {
    qint64 line = 0;
    QString text;
};

struct TariffResult {
    // True when the file was applied and its version stored in parameter 263.
    // When false the database and parameter 263 are as they were.
    bool applied = false;
    int version = 0;   // the header's version; 0 without a header
    qint64 lines = 0;  // lines read
    // The records handled: fund and position records, fund and position
    // rows deleted by DELKAS and DELPOS.
    int funds = 0, positions = 0, deletedFunds = 0, deletedPositions = 0;
    // What an applied file changed: funds made, funds of the file that existed
    // already, funds deleted; positions that were not there, positions with
    // any value changed, positions gone (left out of their fund's block or
    // deleted). All 0 when the file was not applied.
    int fundsAdded = 0, fundsUpdated = 0, fundsRemoved = 0;
    int positionsAdded = 0, positionsChanged = 0, positionsRemoved = 0;
    // Refusals, errors and the values taken as 0, in the order met.
    QList<TariffProblem> problems;
};

// The counts of an applied file, one German line each ("Kassen neu: 2").
QStringList tariffCountLines(const TariffResult& result);

// The download address of the tariff file (parameter 261), trimmed; empty
// when none is set. The address earlier versions wrote into every database
// never served a file and counts as none.
QString tariffDownloadAddress(const AppContext& ctx);

// Called before each line is handled: the line's number (1-based) and the
// number of lines of the file, 0 when the device cannot be read twice. A
// window moves its progress bar here and lets pending events run.
using TariffProgress = std::function<void(qint64 line, qint64 lines)>;

// The longest line the reader takes; a longer one is an error.
inline constexpr qsizetype kTariffMaxLine = 64 * 1024;
// The largest tariff file read: all funds with all their positions are about
// a megabyte.
inline constexpr qint64 kTariffFileMaxBytes = 16LL * 1024 * 1024;

// Applies the tariff file on the device, from where it stands, in one
// transaction: a refusal or an error leaves the database and parameter 263 as
// they were. Errors are also reported through the error log under
// "ModTarif/fncKassAkt", naming the line. Text in UTF-16 is refused before
// anything is read, a file without any record of a tariff file after it was
// read; the problem names the file as path gives it.
TariffResult applyTariff(AppContext& ctx, QIODevice& device, const TariffProgress& progress = {},
                         const QString& path = QString());

// fncKassAkt: applies the tariff file at path for the target "OPX" (the only
// one there is). A missing file is the problem "Datei '...' konnte nicht
// gefunden werden!"; a path that is no regular file (a folder, a pipe, a
// device), an empty file and one larger than kTariffFileMaxBytes are refused
// unread with a problem naming the file and the reason, a file that cannot be
// opened is reported through the error log as well.
TariffResult fncKassAkt(AppContext& ctx, const QString& target, const QString& path,
                        const TariffProgress& progress = {});

// fncKassImpGetVer: the number at the start of field 3 of the file's first
// line; 0 when there is none or the file cannot be read (then reported
// through the error log).
int fncKassImpGetVer(AppContext& ctx, const QString& path);

// The tariff check of the start: unless the practice-system synchronisation
// starts instead (parameter 254 at 1 or more and the command line "/S"), shows
// "Prüfe Tarifdatei ..." through status and applies "tarif.txt" of the program
// folder when its version is above parameter 263, after "Aktualisiere
// Tarifdatei ...". The result of the import when one ran; the caller renews
// the window caption then. Shows no message of its own.
std::optional<TariffResult> checkTariffAtStart(AppContext& ctx, const std::function<void(const QString&)>& status,
                                               const TariffProgress& progress = {});

}  // namespace opx
