#pragma once

#include <QString>
#include <QTemporaryFile>

namespace opx {

// Files and folders that hold the practice's health data (billing files,
// stored printouts, PDFs, the error log) belong to the owner alone: files
// 0600, folders 0700, whatever the umask.

// Creates the folder and any missing parents; a folder made here is 0700. A
// folder that exists keeps its mode. Throws OpxError when it cannot be made.
void ensurePrivateFolder(const QString& path);
// True when users other than the owner may read or enter the existing folder.
bool readableByOthers(const QString& path);

// Writes a file in one piece: the data go to a new file of mode 0600 beside
// the target, which takes the target's place by renaming only at commit. A
// symbolic link standing at the target is replaced, never followed, and an
// earlier file stays as it was until then. Without commit nothing is left.
class PrivateSaveFile {
public:
    explicit PrivateSaveFile(QString path);
    PrivateSaveFile(const PrivateSaveFile&) = delete;
    PrivateSaveFile& operator=(const PrivateSaveFile&) = delete;

    // Throws OpxError naming the file when it cannot be made.
    void open();
    QIODevice& device() { return m_temp; }
    // Flushes to disk and renames into place; throws OpxError on failure,
    // leaving no file of its own behind.
    void commit();

private:
    QString m_path;
    QTemporaryFile m_temp;
};

}  // namespace opx
