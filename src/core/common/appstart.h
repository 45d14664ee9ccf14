#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;
class QTranslator;

namespace opx {

// Gives the process a runtime folder of its own when the session set none
// (XDG_RUNTIME_DIR unset, as for root without a login session): a fresh
// private folder (0700) in the temporary folder, set as XDG_RUNTIME_DIR for
// this process and the programs it starts. Called before the application
// object is made. The folder lives as long as the returned object; null when
// the session's folder is used or none could be made (Qt then falls back to
// its own).
std::unique_ptr<QTemporaryDir> ensureRuntimeFolder();

// The folders searched for Qt's own German texts, in order: the one the
// installation puts next to the program (share/opx/translations), then Qt's.
QStringList qtTranslationFolders();

// Loads Qt's German texts (standard buttons, file dialogs, context menus) from
// the first of folders that holds them into translator and installs it in the
// application. Returns the folder used; empty when none held them, and the
// texts then stay English.
QString installQtTranslations(QTranslator& translator, const QStringList& folders = qtTranslationFolders());

}  // namespace opx
