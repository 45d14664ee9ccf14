#pragma once

#include <QChar>
#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// --- The program's own file and folder window --------------------------------------

// A drive of the file window's drive list: "a:" stands for the diskette
// folder, "c:" for the root folder; no other drive exists.
struct FileDrive {
    QChar letter;
    QString root{};  // the folder the drive stands for; empty when not set up
};
std::vector<FileDrive> fileDrives(const AppContext& ctx);
// The drive whose folder holds folder (the innermost when both do); none
// for a folder on neither.
std::optional<QChar> driveOfFolder(const AppContext& ctx, const QString& folder);
// The chosen file: folder and name joined by one separator, also when the
// folder is a root that ends with one.
QString fileInFolder(const QString& folder, const QString& name);

// --- The platform's file and folder dialogs, through the context's chooser ---------

// fncBrowseForFolder: the folder chosen in the folder dialog with the title
// given, or an empty text when cancelled.
QString fncBrowseForFolder(AppContext& ctx, const QString& title);

enum class BrowseAction { Open = 1, Save = 2 };

struct BrowseForFileInput {
    BrowseAction action = BrowseAction::Open;
    QString title{};
    QString startFolder{};  // "c:\..." names the root folder's drive
    QString filter{};       // "Textdateien (*.txt)|*.txt", pairs of text and pattern
    bool fullPath = true;
    QString fileName{};  // the name offered
};

// fncBrowseForFile: the file chosen in the open or save dialog, or an empty
// text when cancelled. With fullPath the chosen path; otherwise for opening
// the file's name, for saving the name fncExtractName gives for the path.
QString fncBrowseForFile(AppContext& ctx, const BrowseForFileInput& input);

// A filter of pairs "text|pattern|text|pattern" as the chooser takes it:
// "text (patterns)" entries separated by ";;". A text that already ends with
// its patterns in brackets is kept.
QString chooserFilter(const QString& pairs);

}  // namespace opx
