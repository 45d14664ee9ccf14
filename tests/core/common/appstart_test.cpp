/*
 * Tests two start-up helpers: ensureRuntimeFolder, which makes a private runtime folder only when
 * XDG_RUNTIME_DIR is unset, and installQtTranslations, which loads Qt's German texts from the
 * first folder that has them. EnvGuard sets or clears an environment variable for one scope and
 * puts the old state back, so the tests leave the process environment as they found it.
 */
#include "core/common/appstart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace opx;

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    // Keeps the old value only when the variable was set, so an unset variable is later unset
    // again instead of being set to empty.
    EnvGuard(const char* name, const std::optional<QByteArray>& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

TEST(RuntimeFolder, MadePrivateOnlyWhenTheSessionSetNone)
{
    {
        const EnvGuard env("XDG_RUNTIME_DIR", std::nullopt);
        QString path;
        {
            // The returned object owns the folder: it also exports the folder's path as
            // XDG_RUNTIME_DIR, and the folder is removed when the object goes out of scope.
            const auto dir = ensureRuntimeFolder();
            ASSERT_NE(dir, nullptr);
            path = dir->path();
            EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(path));
            const QFileInfo info(path);
            EXPECT_TRUE(info.isDir());
            EXPECT_FALSE(info.isSymLink());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Only the owner may read, write or enter the folder, and the owner is the current
            // user.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::getuid());
            // A second process start gets a folder of its own, not a fixed name.
            const EnvGuard again("XDG_RUNTIME_DIR", std::nullopt);
            const auto other = ensureRuntimeFolder();
            ASSERT_NE(other, nullptr);
            EXPECT_NE(other->path(), path);
        }
        EXPECT_FALSE(QFileInfo::exists(path));  // gone with the process
    }
    {
        QTemporaryDir session;
        const EnvGuard env("XDG_RUNTIME_DIR", QFile::encodeName(session.path()));
        // When the session already set the variable, nothing is made and the variable stays as it
        // was.
        EXPECT_EQ(ensureRuntimeFolder(), nullptr);
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(session.path()));
    }
}

QString yesButton()
{
    // Uses Qt's own context for the button text, so the result shows which translator is
    // installed.
    return QCoreApplication::translate("QPlatformTheme", "&Yes");
}

TEST(QtTranslations, FirstFolderHoldingTheGermanTextsWins)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Needs Qt's German translation files on the machine.
    ASSERT_TRUE(QFile::exists(qtFolder + QStringLiteral("/qtbase_de.qm")))
        << "Qt's German texts are missing (package qt6-translations-l10n)";
    QTemporaryDir empty, installed;
    ASSERT_TRUE(QFile::copy(qtFolder + QStringLiteral("/qtbase_de.qm"), installed.filePath("qtbase_de.qm")));

    struct Case {
        const char* what;
        QStringList folders;
        QString used;
        QString yes;
    };
    const Case cases[] = {
        {"next to the program first", {installed.path(), qtFolder}, installed.path(), "&Ja"},
        {"Qt's folder when none is next to the program", {empty.path(), qtFolder}, qtFolder, "&Ja"},
        {"none found: English stays", {empty.path(), empty.filePath("missing")}, QString(), "&Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One translator per case; it is removed when it leaves the loop body, so one case cannot
        // leak into the next.
        QTranslator translator;
        // Returns the folder the texts were loaded from, or an empty string when none had them.
        EXPECT_EQ(installQtTranslations(translator, c.folders), c.used);
        EXPECT_EQ(yesButton(), c.yes);
    }
    EXPECT_EQ(yesButton(), "&Yes");  // each translator left with its scope
}

}  // namespace
