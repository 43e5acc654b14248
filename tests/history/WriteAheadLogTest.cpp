// The large write-ahead log an upgrade leaves behind, given back in steps before its connection
// closes.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include "history/HistorySchema.h"
#include "history/LocalStore.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

struct ShrinkCase {
    const char* name;
    int userVersion;   // what an administrator's tool may have set; it must stay
    bool readerHolds;  // a History window reading the file at that moment
};

// The test list names a case, not its bytes.
void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteAheadLogShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(WriteAheadLogShrink, LeavesTheRowsAndTheHeaderAsTheyWereAndWaitsForNoReader) {
    const ShrinkCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("history.db");
    const QString wal = file + "-wal";
    const QString name = newHistoryConnectionName("shrink-test");
    const QString readerName = newHistoryConnectionName("shrink-reader");
    {
        QSqlDatabase db = addSqliteConnection(name, file);
        ASSERT_TRUE(db.open());
        HistoryError e;
        ASSERT_TRUE(prepareSchema(db, file, &e)) << e.detail.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(c.userVersion)));
        // A reader whose query began during the upgrade keeps the log as it then was.
        QSqlDatabase reader = addSqliteConnection(readerName, file);
        QSqlQuery read(reader);
        if (c.readerHolds) {
            ASSERT_TRUE(reader.open());
            ASSERT_TRUE(read.exec("BEGIN"));
            ASSERT_TRUE(read.exec("SELECT version FROM schema_version") && read.next());
        }
        // One transaction of about 6 MB, as an upgrade's indexes are one of hundreds.
        ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(q.exec("CREATE TABLE filler (b BLOB)"));
        ASSERT_TRUE(
            q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                   "6000) INSERT INTO filler SELECT randomblob(1000) FROM n"));
        ASSERT_TRUE(q.exec("COMMIT"));
        q.finish();
        const qint64 before = QFileInfo(wal).size();
        ASSERT_GT(before, 5 * 1024 * 1024);

        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(shrinkWriteAheadLog(db, 1024 * 1024));
        // The connection's busy time-out is 5 s: a reader is not waited for.
        EXPECT_LT(took.elapsed(), 2000);
        if (c.readerHolds) {
            EXPECT_GE(QFileInfo(wal).size(), before);
            read.finish();
            EXPECT_TRUE(read.exec("COMMIT"));
        } else {
            EXPECT_LE(QFileInfo(wal).size(), 1024 * 1024);
        }
        read = QSqlQuery();
        reader.close();
        db.close();
    }
    // The last connection's close takes what is left.
    EXPECT_FALSE(QFileInfo::exists(wal));
    removeHistoryConnection(readerName);
    removeHistoryConnection(name);
    EXPECT_EQ(sqliteRows(file,
                         "PRAGMA user_version; SELECT count(*) FROM filler; "
                         "SELECT version FROM schema_version; PRAGMA integrity_check"),
              QStringLiteral("%1\n6000\n%2\nok").arg(c.userVersion).arg(kHistorySchemaVersion));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAheadLogShrink,
                         ::testing::Values(ShrinkCase{"Unset", 0, false},
                                           ShrinkCase{"OddVersion", 7, false},
                                           ShrinkCase{"ReaderHoldsTheLog", 0, true},
                                           ShrinkCase{"ReaderAndOddVersion", 7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
