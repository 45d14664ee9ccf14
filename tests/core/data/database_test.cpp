#include "core/data/database.h"

#include "core/common/error.h"
#include "dbtest.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace opx;
using opx::test::TestDatabase;

namespace {

class DatabaseTest : public opx::test::BackendTest {};

TEST_P(DatabaseTest, BoundValuesAreStoredExactly)
{
    TestDatabase tdb(GetParam());
    auto db = tdb.open();
    db->execute("CREATE TABLE T (ID " + db->typeName(ColumnKind::Long) + ", WERT " + db->typeName(ColumnKind::Text) +
                ", DAT " + db->typeName(ColumnKind::Date) + ")");
    const QString tricky = QStringLiteral("O'Brien 100% _x_ \"ä\" ß €; DROP TABLE T; --");
    db->execute("INSERT INTO T (ID, WERT, DAT) VALUES (?, ?, ?)", {1, tricky, QDate(2024, 2, 29)});
    EXPECT_EQ(db->scalar("SELECT WERT FROM T WHERE ID = ?", {1}).toString(), tricky);
    EXPECT_EQ(db->scalar("SELECT DAT FROM T WHERE WERT = ?", {tricky}).toDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(db->scalar("SELECT WERT FROM T WHERE ID = ?", {2}).isNull());
}

TEST_P(DatabaseTest, FoldingComparesUmlautsWithoutCase)
{
    // A server whose database has the "C" locale folds only ASCII in lower().
    const QStringList locales = {QString(),
                                 QStringLiteral("TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'")};
    for (const QString& locale : locales) {
        if (GetParam() == Backend::SQLite && !locale.isEmpty())
            continue;
        TestDatabase tdb(GetParam(), QString(), locale);
        auto db = tdb.open();
        db->execute("CREATE TABLE P (N " + db->typeName(ColumnKind::Text, 30) + ")");
        for (const char* n : {"Müller", "MÜLLER", "Mueller", "Öztürk"})
            db->execute("INSERT INTO P (N) VALUES (?)", {QString::fromUtf8(n)});
        EXPECT_EQ(
            db->scalar("SELECT count(*) FROM P WHERE " + db->fold("N") + " = " + db->fold("?"), {"müller"}).toInt(), 2)
            << locale.toStdString();
        EXPECT_EQ(
            db->scalar("SELECT count(*) FROM P WHERE " + db->fold("N") + " LIKE " + db->fold("?"), {"öz%"}).toInt(), 1)
            << locale.toStdString();
    }
}

TEST_P(DatabaseTest, TransactionRollsBackWhatIsNotCommitted)
{
    TestDatabase tdb(GetParam());
    auto db = tdb.open();
    db->execute("CREATE TABLE T (ID " + db->typeName(ColumnKind::Long) + ")");
    {
        Transaction tx(*db);
        db->execute("INSERT INTO T (ID) VALUES (1)");
        db->execute("ALTER TABLE T ADD X " + db->typeName(ColumnKind::Integer));
    }
    EXPECT_EQ(db->scalar("SELECT count(*) FROM T").toInt(), 0);
    EXPECT_FALSE(db->columnExists("T", "X"));
    {
        Transaction tx(*db);
        db->execute("INSERT INTO T (ID) VALUES (2)");
        tx.commit();
    }
    EXPECT_EQ(db->scalar("SELECT count(*) FROM T").toInt(), 1);
    EXPECT_TRUE(db->columnExists("t", "id"));
    EXPECT_TRUE(db->tableExists("t"));
}

TEST_P(DatabaseTest, ErrorsCarryTheStatement)
{
    TestDatabase tdb(GetParam());
    auto db = tdb.open();
    try {
        db->exec("SELECT * FROM GIBTSNICHT");
        FAIL();
    } catch (const OpxError& e) {
        EXPECT_EQ(e.number(), 3000);
        EXPECT_TRUE(e.text().startsWith("Datenbankfehler: ")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("(SQL: SELECT * FROM GIBTSNICHT)")) << e.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

TEST(SQLiteFile, CreatedPrivateInWalMode)
{
    TestDatabase tdb(Backend::SQLite);
    {
        auto db = tdb.open(true);
        EXPECT_TRUE(db->created());
        EXPECT_EQ(db->scalar("PRAGMA journal_mode").toString(), "wal");
    }
    EXPECT_EQ(QFile::permissions(tdb.target().sqlitePath) & 0x0077, 0);
    EXPECT_FALSE(tdb.open(false)->created());
}

TEST(SQLiteFile, MissingOrForeignFilesAreRefusedUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("opx.mdb");
    EXPECT_THROW(Database::open(DbTarget::fromUrl("", path), false), OpxError);
    EXPECT_FALSE(QFile::exists(path));

    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    const QByteArray bytes(4096, 'x');
    junk.write(bytes);
    junk.close();
    try {
        Database::open(DbTarget::fromUrl("", path), true);
        FAIL();
    } catch (const OpxError& e) {
        EXPECT_TRUE(e.text().startsWith("Datenbankfehler: ")) << e.text().toStdString();
    }
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), bytes);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(DbTarget, Addresses)
{
    const DbTarget t = DbTarget::fromUrl("postgresql://praxis@db.local:5433/opx", "/x/opx.mdb");
    EXPECT_EQ(t.backend, Backend::PostgreSQL);
    EXPECT_EQ(t.user, "praxis");
    EXPECT_EQ(t.host, "db.local");
    EXPECT_EQ(t.port, 5433);
    EXPECT_EQ(t.dbname, "opx");
    EXPECT_EQ(t.display(), "postgresql://praxis@db.local:5433/opx");

    const DbTarget s = DbTarget::fromUrl("postgresql://praxis@/opx?host=/run/pg&port=5440", "");
    EXPECT_EQ(s.host, "/run/pg");
    EXPECT_EQ(s.port, 5440);

    EXPECT_EQ(DbTarget::fromUrl("", "/x/opx.mdb").backend, Backend::SQLite);
    EXPECT_EQ(DbTarget::fromUrl("  ", "/x/opx.mdb").display(), "/x/opx.mdb");
    for (const char* bad : {"postgresql://praxis:geheim@host/opx", "postgresql://praxis@host/opx?password=geheim",
                            "mysql://host/opx", "postgresql://host/", "kaputt"})
        EXPECT_THROW(DbTarget::fromUrl(QString::fromLatin1(bad), ""), OpxError) << bad;
}

}  // namespace
