/*
 * Parses the options both executables share, finds and creates the program and root folders, and
 * holds AppContext, the state of one run. AppContext owns the settings store, the error log, the
 * parameters and the optional database, and refers to the prompter and clock it is given, which
 * must outlive it. Settings are read and written under the practice's section, taken from
 * parameter 100; settlePracticeSettings moves values left under earlier sections into it.
 */
#include "core/common/context.h"

#include "core/common/clichooser.h"
#include "core/common/folders.h"
#include "core/data/database.h"
#include "core/data/params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace opx {

CommonOptions parseCommonOptions(const QStringList& args)
{
    CommonOptions o;
    // Takes the next argument as the option's value and advances i; when none is left it records
    // the error, which ends the loop.
    auto needValue = [&](qsizetype& i, const QString& name) -> std::optional<QString> {
        if (i + 1 >= args.size()) {
            o.error = QStringLiteral("Die Option %1 braucht einen Wert.").arg(name);
            return std::nullopt;
        }
        return args.at(++i);
    };
    for (qsizetype i = 0; i < args.size() && o.error.isEmpty(); ++i) {
        const QString& a = args.at(i);
        QString name = a;
        std::optional<QString> inlineValue;
        // Only a "--name=value" argument is split, at its first '=': "--home=/tmp/x" gives name
        // "--home" and value "/tmp/x".
        if (a.startsWith(QStringLiteral("--")) && a.contains(QLatin1Char('='))) {
            name = a.left(a.indexOf(QLatin1Char('=')));
            inlineValue = a.mid(a.indexOf(QLatin1Char('=')) + 1);
        }
        // An inline value wins; otherwise the next argument is taken, even when it starts with
        // "--".
        auto value = [&]() { return inlineValue ? inlineValue : needValue(i, name); };
        if (name == QStringLiteral("--home")) {
            if (auto v = value())
                o.home = *v;
        } else if (name == QStringLiteral("--database")) {
            if (auto v = value())
                o.database = *v;
        } else if (name == QStringLiteral("--today")) {
            if (auto v = value()) {
                const QDate d = QDate::fromString(*v, QStringLiteral("dd.MM.yyyy"));
                if (!d.isValid())
                    o.error = QStringLiteral("Ungültiges Datum für --today: '%1' (erwartet TT.MM.JJJJ).").arg(*v);
                else
                    o.today = d;
            }
        } else if (a == QStringLiteral("--yes")) {
            // The flags are compared with the whole argument a, so "--yes=1" falls through to
            // rest; a later --yes or --no overrides an earlier one.
            o.answer = true;
        } else if (a == QStringLiteral("--no")) {
            o.answer = false;
        } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            o.help = true;
        } else if (a == QStringLiteral("--version")) {
            o.version = true;
        } else {
            // Any other argument, including an unknown "--name=value", is kept whole and in order.
            o.rest << a;
        }
    }
    return o;
}

QString resolveProgramFolder(const QString& homeOption)
{
    QString dir = homeOption;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("OPX_HOME");
    if (dir.isEmpty())
        dir =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("OPX"));
    // The result is absolute and cleaned; a relative folder is taken from the current directory,
    // so "x/../OPX" there becomes ".../OPX".
    return QDir::cleanPath(QDir(dir).absolutePath());
}

void ensureProgramFolder(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw OpxError(err::PathFileAccess,
                       QStringLiteral("Der Programmordner '%1' ist eine Datei, kein Verzeichnis.").arg(shown));
    // An existing folder is accepted as it is, with its rights unchanged. Only a folder created
    // here is narrowed to the owner (0700); mkpath also creates missing parents, which keep their
    // default rights.
    if (!info.exists()) {
        if (!QDir().mkpath(path))
            throw OpxError(err::PathFileAccess,
                           QStringLiteral("Der Programmordner '%1' kann nicht angelegt werden.").arg(shown));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QString resolveRootFolder()
{
    const QString root = qEnvironmentVariable("OPX_ROOT");
    // An empty OPX_ROOT counts as unset.
    return QDir::cleanPath(QDir(root.isEmpty() ? QDir::homePath() : root).absolutePath());
}

std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("OPX"),
                                       QStringLiteral("OPX"));
}

// m_errlog is built from m_home, which is declared and initialised before it. m_chooser points at
// the owned CliChooser until setChooser replaces it; a chooser set that way must outlive its use.
AppContext::AppContext(QString home, QString root, Prompter& prompter, const Clock& clock,
                       std::unique_ptr<QSettings> settings)
    : m_home(std::move(home)),
      m_root(std::move(root)),
      m_prompter(prompter),
      m_declining(std::make_unique<CliChooser>()),
      m_chooser(m_declining.get()),
      m_clock(clock),
      m_settings(std::move(settings)),
      m_errlog(QDir(m_home).filePath(QStringLiteral("opx.err")), title(), prompter, clock),
      m_params(std::make_unique<ParameterMap>())
{
}

AppContext::~AppContext() = default;

Database& AppContext::db() const
{
    if (!m_db)
        throw OpxError(3000, QStringLiteral("Datenbankfehler: keine Datenbankverbindung"));
    return *m_db;
}

void AppContext::setDb(std::unique_ptr<Database> db)
{
    m_db = std::move(db);
}

void AppContext::closeDb()
{
    m_db.reset();
}

QString AppContext::practiceSection() const
{
    const QString section = m_params->get(100).trimmed();
    return section.isEmpty() ? QStringLiteral("Praxis") : section;
}

void AppContext::carryPracticeSettings(const QString& fromSection)
{
    const QString to = practiceSection();
    // Nothing is done for an empty source, for the current section itself, or for "Local", which
    // is never carried.
    if (fromSection.isEmpty() || fromSection == to || fromSection == QLatin1String("Local"))
        return;
    m_settings->beginGroup(fromSection);
    const QStringList keys = m_settings->allKeys();
    m_settings->endGroup();
    // For each key k: when to/k is missing, the value is copied there and from/k is removed; when
    // it holds the same value, only from/k is removed; when it holds a different value, both are
    // kept.
    for (const QString& key : keys) {
        const QString from = fromSection + QLatin1Char('/') + key;
        const QString target = to + QLatin1Char('/') + key;
        const QVariant value = m_settings->value(from);
        if (!m_settings->contains(target))
            m_settings->setValue(target, value);
        else if (m_settings->value(target) != value)
            continue;  // both are kept
        m_settings->remove(from);
    }
}

void AppContext::settlePracticeSettings()
{
    const QString section = practiceSection();
    // While the section is still "Praxis" or "0" nothing is carried. Otherwise "Praxis" is carried
    // first, so when "0" holds a different value for the same key, the value from "Praxis" is the
    // one in the target.
    if (section == QLatin1String("Praxis") || section == QLatin1String("0"))
        return;
    for (const QString& earlier : {QStringLiteral("Praxis"), QStringLiteral("0")})
        carryPracticeSettings(earlier);
}

QString AppContext::path(const QString& name) const
{
    return QDir(m_home).filePath(name);
}

QString AppContext::setting(const SettingKey& key) const
{
    // The path is built for the current practice section, so changing parameter 100 changes which
    // values are read; the key's Latin-1 default is used while the value is unset.
    return m_settings->value(settingPath(key, practiceSection()), QString::fromLatin1(key.defaultValue)).toString();
}

void AppContext::setSetting(const SettingKey& key, const QString& value)
{
    m_settings->setValue(settingPath(key, practiceSection()), value);
}

QString AppContext::diskettePath() const
{
    return folderPath(*this, ExchangeFolder::Copies);
}

}  // namespace opx
