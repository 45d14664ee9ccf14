#pragma once

#include "core/data/database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace opx {
inline void PrintTo(Backend b, std::ostream* os)
{
    *os << (b == Backend::SQLite ? "SQLite" : "PostgreSQL");
}
}  // namespace opx

namespace opx::test {

// Both backends. The PostgreSQL variants run when OPX_TEST_PG names a server
// to create throwaway databases on, and are reported as skipped otherwise
// (BackendTest).
inline std::vector<Backend> testBackends()
{
    return {Backend::SQLite, Backend::PostgreSQL};
}

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// The fixture of every test that runs on each backend. A fixture that sets up
// its own database does so in SetUp after this one, and not when it skipped.
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::PostgreSQL && qEnvironmentVariableIsEmpty("OPX_TEST_PG"))
            GTEST_SKIP() << "no PostgreSQL server: OPX_TEST_PG is not set";
    }
};

// A database of its own for one test: a file in a temporary folder, or a
// database created on the test server (with the options of CREATE DATABASE
// given, such as its locale) and dropped afterwards.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend, const QString& sqlitePath = QString(),
                          const QString& createOptions = QString())
    {
        if (backend == Backend::SQLite) {
            m_target.sqlitePath = sqlitePath.isEmpty() ? m_dir.filePath(QStringLiteral("opx.mdb")) : sqlitePath;
            return;
        }
        static QAtomicInt counter;
        const DbTarget server = DbTarget::fromUrl(qEnvironmentVariable("OPX_TEST_PG"), QString());
        m_name =
            QStringLiteral("opx_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
        m_admin = Database::open(server, false);
        m_admin->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name);
        m_admin->execute(QStringLiteral("CREATE DATABASE ") + m_name + QLatin1Char(' ') + createOptions);
        m_target = server;
        m_target.dbname = m_name;
    }
    ~TestDatabase()
    {
        if (m_admin) {
            try {
                m_admin->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
            } catch (...) {
            }
        }
    }

    const DbTarget& target() const { return m_target; }
    // The address as --database takes it; empty for SQLite.
    QString url() const
    {
        if (m_target.backend == Backend::SQLite)
            return {};
        return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
            .arg(m_target.user, m_target.dbname, m_target.host)
            .arg(m_target.port);
    }
    std::unique_ptr<Database> open(bool create = true) { return Database::open(m_target, create); }

private:
    QTemporaryDir m_dir;
    DbTarget m_target;
    QString m_name;
    std::unique_ptr<Database> m_admin;
};

}  // namespace opx::test
