#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace opx::test {

// Gives a test process, and every program it starts, settings, data and
// drive-c folders of their own in a temporary folder, so that no test reads
// or writes the user's settings (an own Local/Database among them), program
// folder or home folder, however the tests are started. Made at the start of
// main, before the application and before any settings are opened.
class PrivateFolders {
public:
    PrivateFolders() : m_dir(QDir::tempPath() + QStringLiteral("/opx-test-XXXXXX"))
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder for the tests' settings: %s", qPrintable(m_dir.errorString()));
        const std::pair<const char*, QString> vars[] = {
            {"XDG_CONFIG_HOME", config()}, {"XDG_DATA_HOME", data()}, {"OPX_ROOT", root()}};
        for (const auto& [name, path] : vars) {
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
        qunsetenv("OPX_HOME");
        s_instance = this;
    }
    ~PrivateFolders() { s_instance = nullptr; }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    QString path() const { return m_dir.path(); }
    QString config() const { return m_dir.filePath(QStringLiteral("config")); }
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

    // The folders of the running test process; null before main made them.
    static const PrivateFolders* current() { return s_instance; }

private:
    QTemporaryDir m_dir;
    static inline const PrivateFolders* s_instance = nullptr;
};

}  // namespace opx::test
