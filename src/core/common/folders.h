#pragma once

#include <QString>

namespace opx {

class AppContext;

// The folders files are exchanged through, each named by a setting. While its
// setting is empty a folder under the program folder is used, made for the
// owner alone (0700) when it is first needed.
enum class ExchangeFolder {
    EldaSend,     // parameter 203; "ELDA/senden"
    EldaReceive,  // parameter 504; "ELDA/empfangen"
    Copies,       // the copy target of "Datei >> Diskette" (Local/DiskettePath); "Kopien"
};

// The folder under the program folder used while the setting is empty.
QString defaultFolder(const AppContext& ctx, ExchangeFolder which);
// The setting as stored; empty when none is set.
QString storedFolder(const AppContext& ctx, ExchangeFolder which);
// The folder on this computer: the stored one with its drive letter mapped
// ("c:\..." under the root folder), or the default while nothing is stored.
// Empty for a drive that does not exist here.
QString folderPath(const AppContext& ctx, ExchangeFolder which);
// True when the stored value names a folder that exists on this computer. A
// Windows path of another drive ("p:\gkkdfu\empfange") never does.
bool folderExistsHere(const AppContext& ctx, const QString& stored);
// Makes the default folder ready for use: created (0700) when missing and
// writable. A folder the user set is left to the caller's own checks. False
// after a warning ("Hinweis") naming the folder and the cause.
bool prepareFolder(AppContext& ctx, ExchangeFolder which);

}  // namespace opx
