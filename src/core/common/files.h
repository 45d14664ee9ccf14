#pragma once

#include <QChar>
#include <QString>

#include <optional>

class QFileDevice;

namespace opx {

class AppContext;
class OpxError;

enum class FileAccess { Read, Write };

// The error of a failed file operation, with the older program's error numbers
// and a German text naming the file.
OpxError fileError(const QFileDevice& file, FileAccess access);

// Paths of the older program name drives: "c:\..." stands for the context's
// root folder, "a:\..." for the diskette folder. Other drives do not exist.
std::optional<QChar> driveLetterOf(const QString& path);
QString mapDrivePath(const AppContext& ctx, const QString& path);

// Writes text (Windows-1252) to path, replacing the file as a whole. Errors are
// reported through fncErr; false then.
bool fncFileWrite(AppContext& ctx, const QString& path, const QString& text);
// The whole content of a Windows-1252 text file; empty after a reported error.
QString fncFiletoString(AppContext& ctx, const QString& path);
// Like fncFileWrite, but a failure shows the box "ZOR3 - Fehler!" instead of the log.
bool fncStringtoFile(AppContext& ctx, const QString& path, const QString& text);

// Creates one folder level when missing; false after a reported error.
bool fncCreateFolder(AppContext& ctx, const QString& path);
// True when the folder exists; otherwise false after a warning naming the cause.
bool fncCheckFolder(AppContext& ctx, const QString& path);
bool fncCheckFolder2(AppContext& ctx, const QString& path, bool silent);
// True when the drive's root folder can be listed.
bool fncDriveReady(const AppContext& ctx, QChar letter);

}  // namespace opx
