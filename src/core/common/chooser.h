#pragma once

#include <QString>

#include <optional>

namespace opx {

// Every choice of a file, a folder or a printer goes through this interface, as
// every message goes through the Prompter: the desktop program shows the
// platform's dialogs, the command-line tool declines, tests answer in advance.
// Each call gives the user's choice, std::nullopt when the dialog was cancelled.
class Chooser {
public:
    virtual ~Chooser() = default;

    // An existing file to read. preset is the file or folder the dialog starts
    // at; filter lists the file kinds offered ("PDF-Dateien (*.pdf)", several
    // separated by ";;"), empty for every file.
    virtual std::optional<QString> openFile(const QString& title, const QString& preset, const QString& filter) = 0;
    // A file to write, which need not exist yet; the dialog asks before an
    // existing file is replaced.
    virtual std::optional<QString> saveFile(const QString& title, const QString& preset, const QString& filter) = 0;
    // An existing folder.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& preset) = 0;
    // The printer setup: the name of the printer chosen, starting at preset
    // (empty for the platform's default printer).
    virtual std::optional<QString> choosePrinter(const QString& preset) = 0;
};

}  // namespace opx
