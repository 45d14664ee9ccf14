#pragma once

#include "core/common/error.h"

#include <QDate>
#include <QSettings>

#include <QString>
#include <QStringList>
#include "core/common/settingkeys.h"

#include <memory>
#include <optional>

namespace opx {

class Chooser;
class Clock;
class Database;
class ParameterMap;
class Prompter;

inline constexpr char kProgramTitle[] = "OPX 1.44";
inline constexpr int kSchemaVersionWanted = 1039;

// The options both executables understand, and what remains of the command line.
struct CommonOptions {
    QString home;                // --home DIR
    QString database;            // --database URL
    std::optional<QDate> today;  // --today DD.MM.YYYY (command-line tool)
    std::optional<bool> answer;  // --yes / --no (command-line tool)
    bool help = false;           // --help, -h
    bool version = false;        // --version
    QStringList rest;            // everything that is not a common option, in order
    QString error;               // a German description of wrong usage, empty when fine

    // The command line as the program's start-up compares it ("/S").
    QString commandLine() const { return rest.join(QLatin1Char(' ')); }
};

// Parses the arguments after the program name.
CommonOptions parseCommonOptions(const QStringList& args);

// The program folder: --home, else OPX_HOME, else the user's data folder + "/OPX".
QString resolveProgramFolder(const QString& homeOption);
// Creates the program folder (mode 0700) when missing; throws OpxError with a
// German text when it cannot be created or is not a writable folder.
void ensureProgramFolder(const QString& path);
// The folder that stands for drive "c:": OPX_ROOT, else the user's home folder.
QString resolveRootFolder();
// The per-user settings store standing in for the registry.
std::unique_ptr<QSettings> openUserSettings();

// Program-wide state of one run, handed to whoever needs it.
class AppContext {
public:
    AppContext(QString home, QString root, Prompter& prompter, const Clock& clock, std::unique_ptr<QSettings> settings);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const QString& home() const { return m_home; }
    const QString& root() const { return m_root; }
    QString title() const { return QString::fromLatin1(kProgramTitle); }

    Prompter& prompter() const { return m_prompter; }
    // File, folder and printer dialogs. Until one is set every dialog is
    // declined, as without a window (CliChooser).
    Chooser& chooser() const { return *m_chooser; }
    void setChooser(Chooser& chooser) { m_chooser = &chooser; }
    const Clock& clock() const { return m_clock; }
    QSettings& settings() const { return *m_settings; }
    ErrorLog& errlog() { return m_errlog; }

    // The database of the run; db() throws OpxError while none is open.
    Database& db() const;
    bool hasDb() const { return m_db != nullptr; }
    void setDb(std::unique_ptr<Database> db);
    void closeDb();
    ParameterMap& params() const { return *m_params; }
    // The settings group of the practice: parameter 100, or "Praxis" while it is empty.
    QString practiceSection() const;
    // Moves the practice's settings kept under another section (the one used
    // before parameter 100 was entered) to practiceSection(): each value the
    // new section does not hold yet is moved; one it holds already stays where
    // it is in both, so nothing is lost.
    void carryPracticeSettings(const QString& fromSection);
    // At start-up: once parameter 100 holds a number, what this workstation
    // kept under "Praxis" or "0" meanwhile is carried over the same way.
    void settlePracticeSettings();
    // A value of the settings store (its default when unset), and writing one.
    QString setting(const SettingKey& key) const;
    void setSetting(const SettingKey& key, const QString& value);

    const QString& databaseUrl() const { return m_databaseUrl; }
    void setDatabaseUrl(QString url) { m_databaseUrl = std::move(url); }
    const QString& commandLine() const { return m_commandLine; }
    void setCommandLine(QString line) { m_commandLine = std::move(line); }

    QString databasePath() const { return path(QStringLiteral("opx.mdb")); }
    QString errorLogPath() const { return path(QStringLiteral("opx.err")); }
    QString printFolder() const { return path(QStringLiteral("vs")); }
    QString billingFolder() const { return path(QStringLiteral("DHH")); }
    // The folder standing for diskette drive "a:": the copy target set up, or
    // the folder "Kopien" under the program folder while none is.
    QString diskettePath() const;

private:
    QString path(const QString& name) const;

    QString m_home;
    QString m_root;
    Prompter& m_prompter;
    std::unique_ptr<Chooser> m_declining;
    Chooser* m_chooser;
    const Clock& m_clock;
    std::unique_ptr<QSettings> m_settings;
    ErrorLog m_errlog;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ParameterMap> m_params;
    QString m_databaseUrl;
    QString m_commandLine;
};

}  // namespace opx
