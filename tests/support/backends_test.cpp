#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace {

// Every test made for the database backends has its PostgreSQL variant, run
// or reported as skipped, so that a suite left on SQLite alone is noticed.
TEST(Backends, EveryDatabaseTestHasItsPostgreSQLVariant)
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    QSet<QString> names;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            names << QString::fromLatin1(suite.name()) + '.' + QString::fromLatin1(suite.GetTestInfo(j)->name());
    }
    const QString sqlite = QStringLiteral("/SQLite");
    QStringList onSQLite, missing;
    for (const QString& name : names) {
        if (!name.endsWith(sqlite))
            continue;
        onSQLite << name;
        if (!names.contains(name.chopped(sqlite.size()) + QStringLiteral("/PostgreSQL")))
            missing << name;
    }
    EXPECT_FALSE(onSQLite.isEmpty());
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "without a PostgreSQL variant: " << missing.join(", ").toStdString();
}

}  // namespace
