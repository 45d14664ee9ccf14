#pragma once

#include "core/store/patientstore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace opx {

class AppContext;

// What a synchronisation needs of the program around it. The desktop program
// answers with its status bar, the merge dialog and the fund selection dialog;
// opx-cli with its options; tests with scripted answers. Questions go through
// the context's prompter.
class SyncHost {
public:
    virtual ~SyncHost() = default;
    // The INFO panel of the status bar.
    virtual void status(const QString& text) = 0;
    // True while a window other than the main window and the About window is
    // open (the text format does not run then).
    virtual bool otherWindowsOpen() const { return false; }
    virtual void beep() {}
    // The merge dialog with its information text and the candidates; the PID
    // chosen, 0 when none was chosen.
    virtual int choosePatient(const QString& info, const std::vector<PatientStore::ListRow>& candidates) = 0;
    // The fund selection dialog; the KASSID chosen, 0 when none was chosen.
    virtual int chooseFund() = 0;
    // The main window to the front and on top.
    virtual void bringToFront() {}
    // The claim list reloaded, positioned on scheinId when it is not 0.
    virtual void reloadClaimList(int scheinId) { Q_UNUSED(scheinId); }
};

// How one synchronisation ended.
struct SyncOutcome {
    bool completed = false;  // ran to its end and refreshed the claim list
    int pid = 0;             // the patient found or created; 0 for none
    int scheinId = 0;        // the claim it created; 0 for none
    int shownScheinId = 0;   // the claim the list was positioned on; 0 for none
    // Why the file was refused, in German and naming it; empty when it was read.
    QString refusal;
    // True when the refusal was shown to the user; false for a refusal the
    // program passes over in silence (the text format's missing file).
    bool refusalShown = false;
};

inline constexpr char kSyncTypeText[] = "TXT";
inline constexpr char kSyncTypeXml[] = "XML";

// The synchronisation file of a format ("TXT" or "XML"): TEMP + "/zorsync." +
// the type in small letters; for XML, when that file does not exist, the one
// in the program's folder under the root ("c:\vindorel\opx").
QString syncFileName(const AppContext& ctx, const QString& type);

// The largest synchronisation file read. A practice system writes a few
// kilobytes; the limit leaves room for a hundred times that and keeps what a
// synchronisation holds in memory small.
inline constexpr qint64 kMaxSyncFileBytes = 1024 * 1024;

// The file's bytes, read only from a regular file that is not a link and
// belongs to the user running the program, and not larger than the limit.
// An empty result with error set when it was refused (the error says why:
// a link, a folder, a pipe, another user's file, too large); with error empty
// when there is no file.
struct SyncFileRead {
    bool exists = false;
    QByteArray bytes;
    QString error;  // German, names the file
};
SyncFileRead readSyncFile(const QString& fileName);

// The text of a synchronisation file's bytes: a UTF-8 byte order mark is
// dropped; the rest is read as UTF-8 when it is valid UTF-8, else as
// Windows-1252 (which the mark then does not change).
QString decodeSyncText(QByteArrayView bytes);

// ---- text format --------------------------------------------------------

// The entries of a text synchronisation file: key -> value, both trimmed, the
// later of two equal keys kept. The bytes are read as decodeSyncText reads
// them.
struct SyncTxtEntries {
    QHash<QString, QString> values;
    bool has(const QString& key) const { return values.contains(key); }
    QString value(const QString& key) const { return values.value(key); }
};
SyncTxtEntries parseSyncTxt(const QByteArray& bytes);

// The entries of a text synchronisation file, or why its bytes are refused
// (German, naming the file): empty, UTF-16, binary data (a NUL byte or
// another control character than tab and line end), or no entry of the
// format at all. Entries are empty when refused.
struct SyncTxtRead {
    SyncTxtEntries entries;
    QString refusal;
};
SyncTxtRead readSyncTxt(const QString& fileName, const QByteArray& bytes);

// Field n of a value with fields separated by sep; empty when missing.
QString syncField(const QString& value, int n, QChar sep = QLatin1Char('|'));

// fncSyncTXT: one synchronisation from the text file fileName.
SyncOutcome fncSyncTXT(AppContext& ctx, SyncHost& host, const QString& fileName);
// The same from the file's bytes (after the checks of steps 1 to 3).
SyncOutcome syncTxtData(AppContext& ctx, SyncHost& host, const QString& fileName, const QByteArray& bytes);
// fncSyncCheckPers: the patient for a "Kunde" value; 0 stops the synchronisation.
// linked (when given) tells whether an existing patient was taken.
int fncSyncCheckPers(AppContext& ctx, SyncHost& host, const QString& kunde, QChar sep = QLatin1Char('|'),
                     bool* linked = nullptr);

// ---- XML format ---------------------------------------------------------

// fncSyncXML: one synchronisation from the XML file fileName.
SyncOutcome fncSyncXML(AppContext& ctx, SyncHost& host, const QString& fileName);
// The same from the file's bytes (after the checks of steps 1 and 2).
SyncOutcome syncXmlData(AppContext& ctx, SyncHost& host, const QString& fileName, const QByteArray& bytes);
// fncSyncCheckPersXml: the patient for surname, first name and birth text;
// 0 stops the synchronisation. linked (when given) tells whether an existing
// patient was taken.
int fncSyncCheckPersXml(AppContext& ctx, SyncHost& host, const QString& surname, const QString& firstName,
                        const QString& birthText, bool* linked = nullptr);

// ---- both ---------------------------------------------------------------

// The synchronisation of the configured format: XML when parameter 505 is
// not "TXT", else text; from the file of syncFileName.
SyncOutcome runConfiguredSync(AppContext& ctx, SyncHost& host);

}  // namespace opx
