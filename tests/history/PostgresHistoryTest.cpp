/*
 * Runs the station's history against a real PostgreSQL server made anew for each test. A recorded
 * row goes first into the outbox table of the station's local file, a sender carries it to the
 * server's history table in the background, and the tests look at both ends with SQL of their own.
 * Between recording and checking, the server is stopped, frozen, locked, upgraded, stripped of
 * rights or given wrong addresses. Because delivery is asynchronous, a check on the server comes
 * after waitUntilSent, and a check on an error polls for it. The password file's path is handed
 * over in the process environment, so it must be set before a history is opened.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "history/History.h"
#include "history/HistoryReader.h"
#include "history/HistorySchema.h"
#include "history/HistoryTableModel.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/history/ThrowawayPostgres.h"
#include "tests/support/FakeExportDialogs.h"
#include "tests/support/GuiGaps.h"
#include "windows/HistoryWindow.h"

namespace {

// TearDown searches all captured log lines for this text, so it has to be distinctive enough not
// to turn up in a message by chance.
const QString kPassword = QStringLiteral("Tr0ub4dor-and-3");

// The server database as the previous version made it (text times and ids, verified 1/0), owned
// by the role kravix.
const char* const kVersion3ServerSchema =
    "SET ROLE kravix;"
    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
    "INSERT INTO schema_version (version) VALUES (3);"
    "CREATE TABLE history (seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
    "time_utc TEXT NOT NULL, station TEXT NOT NULL, operation TEXT NOT NULL CHECK "
    "(operation IN ('write', 'production', 'read')), gtin BIGINT, serial BIGINT, eeprom "
    "TEXT NOT NULL, result BIGINT NOT NULL, message TEXT NOT NULL, verified INTEGER CHECK "
    "(verified IN (0, 1)));"
    "CREATE INDEX history_time ON history (time_utc, seq);"
    "CREATE INDEX history_gtin ON history (gtin NULLS FIRST, time_utc, seq);"
    "CREATE INDEX history_serial ON history (serial NULLS FIRST, time_utc, seq);";

// Guards the list below: Qt calls a message handler on whichever thread logs, and that includes
// threads other than the test's own.
std::mutex logMutex;
QStringList logged;

// While this handler is installed, messages are only collected and not printed; TearDown then goes
// through them.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(logMutex);
    logged << text;
}

// A real server for each test, with the role kravix whose password is only in a password file.
class PostgresHistory : public ::testing::Test {
  protected:
    // Starts the server, makes the role and its database, and only then points the environment at
    // them. An ASSERT that fails here ends SetUp, and gtest then skips the test body but still
    // runs TearDown.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(server.addRoleAndDatabase(QStringLiteral("kravix"), kPassword,
                                              QStringLiteral("history"), &error))
            << error.toStdString();
        // The PostgreSQL client library prefers PGPASSWORD to the password file, so a value left
        // in the developer's environment would hide what these tests check.
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("kravix", kPassword)));
        url = server.url(QStringLiteral("kravix"), QStringLiteral("history"));
        // Cleared before the handler goes in, so that the list holds the messages of this test
        // alone.
        logged.clear();
        previousHandler = qInstallMessageHandler(keepMessage);
    }
    // Also runs after a test body that an ASSERT ended early, perhaps with the server still
    // frozen; that is why the server is thawed here whether or not the test froze it.
    void TearDown() override {
        server.freeze(false);
        qInstallMessageHandler(previousHandler);
        // Held during the whole search, since a message on its way through the handler could still
        // be adding to the list.
        std::lock_guard lock(logMutex);
        for (const QString& line : logged)
            EXPECT_FALSE(line.contains(kPassword)) << "logged: " << line.toStdString();
    }

    // The server's database as the previous version of the program made it, with what the
    // statements add.
    void createPreviousVersion(const QString& statements) {
        // An ASSERT in a helper returns from the helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. The added statements follow the
        // schema's SET ROLE, so that what they create belongs to kravix too, and the program,
        // logging in as kravix, may alter it.
        QString error;
        ASSERT_TRUE(server.sql(QStringLiteral("history"),
                               QLatin1String(kVersion3ServerSchema) + statements, nullptr, &error))
            << error.toStdString();
    }

    // The server's rows as the superuser sees them.
    QString rows(const QString& sql) {
        // A failing query comes back as text with the server's message in it, so the comparison in
        // the test fails and shows the reason. Columns are separated by '|' and rows by a line
        // break: two counts of 25 read "25|25".
        QString out, error;
        if (!server.sql(QStringLiteral("history"), sql, &out, &error))
            return QStringLiteral("ERROR: ") + error;
        return out;
    }
    // The server hands out seq as rows are inserted, so this is the order of arrival and not of
    // the rows' times. A row inserted twice would show its serial twice.
    QString serialsInOrder() {
        return rows(
            QStringLiteral("SELECT string_agg(serial::text, ',' ORDER BY seq) FROM history"));
    }
    // The upper end is left out: range(10, 13) gives "10,11,12", and equal ends give an empty
    // text.
    static QString range(int from, int to) {
        QStringList s;
        for (int i = from; i < to; ++i) s << QString::number(i);
        return s.join(',');
    }

    // The sender's first error, which reaches the line a moment after it happened.
    static HistoryError errorWithin(IHistory& history, int milliseconds) {
        // Polls every 20 ms until the sender has an error to tell. Taking an error uses it up, so
        // a second call does not see the same one again. When the time runs out the result is an
        // empty error, and a test that compares its kind fails there.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            if (const HistoryError e = history.takeErrorToTell(); e.isError()) return e;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // A server of this test's own, so one test may stop, freeze or change it without touching
    // another.
    ThrowawayPostgres server;
    QString url;
    // Holds the station's local file and with it the outbox. Opening a second history on the same
    // folder continues with the rows the first one left waiting.
    QTemporaryDir stationDir;
    QtMessageHandler previousHandler = nullptr;
};

}  // namespace

// Two stations with separate folders, and so separate outboxes, share one server table. Their
// serials lie in separate ranges, 10000 to 10149 and 20000 to 20149, so a lost or misplaced row
// can be told from the list alone.
TEST_F(PostgresHistory, TwoStationsRecordAtTheSameTime) {
    constexpr int kRows = 150;
    // Counts failures on both threads and is checked after they are joined: one for a row that was
    // not queued, and one more for a station whose outbox was not empty in time.
    std::atomic<int> notSent = 0;
    auto station = [&](const QString& name, const QString& dataDir, int firstSerial) {
        auto history = openHistory(name, url, dataDir);
        for (int i = 0; i < kRows; ++i)
            if (history->record(productionRow(firstSerial + i)) != RecordOutcome::Waiting)
                ++notSent;
        // The wait belongs inside the thread, because the history is closed when the lambda
        // returns and rows still waiting then would stay in the local file.
        if (!history->waitUntilSent(20000)) ++notSent;
    };
    QTemporaryDir dirA, dirB;
    std::thread a(station, QStringLiteral("Line A"), dirA.path(), 10000);
    std::thread b(station, QStringLiteral("Line B"), dirB.path(), 20000);
    a.join();
    b.join();
    EXPECT_EQ(notSent, 0);

    // Order is promised within a station only; the rows of the two may interleave on the server,
    // so each station is checked by itself.
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY seq) FROM history "
                   "WHERE station = 'Line A'"),
              range(10000, 10000 + kRows));
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY seq) FROM history "
                   "WHERE station = 'Line B'"),
              range(20000, 20000 + kRows));
    // Equal counts of rows and of distinct ids, 300 and 300, show that nothing arrived twice.
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT id) FROM history"),
              QString("%1|%1").arg(2 * kRows));
    // The tables were made by whichever station came first; the column types are compared in table
    // order, so a changed, missing or added column shows up here.
    EXPECT_EQ(rows("SELECT string_agg(column_name::text || ' ' || data_type::text, ', ' ORDER BY "
                   "ordinal_position) FROM information_schema.columns WHERE table_name = "
                   "'history'"),
              "seq bigint, id uuid, time_utc timestamp with time zone, station text, operation "
              "text, gtin bigint, serial bigint, eeprom text, result bigint, message text, "
              "verified boolean");
    EXPECT_EQ(rows("SELECT version FROM schema_version"), QString::number(kHistorySchemaVersion));

    // The History window reads the server: filtered and sorted there.
    HistoryTableModel model(HistoryTarget::fromSetting(url, stationDir.path()),
                            QStringLiteral("English"));
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    EXPECT_FALSE(model.error().isError()) << model.error().text("English").toStdString();
    // Without a sort chosen, the newest row comes first, and seq decides between rows of the same
    // time. The expected serial is therefore asked of the server, as the two threads' times are
    // not known beforehand.
    EXPECT_EQ(model.index(0, HistoryTableModel::Serial).data().toString(),
              rows("SELECT serial FROM history ORDER BY time_utc DESC, seq DESC LIMIT 1"));
    // The three parts of a filter are the text and the first and last day; here only the text is
    // set. 10042 is a serial of Line A, whose range begins at 10000, so exactly one row matches.
    model.setFilter({QStringLiteral("10042"), {}, {}});
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, HistoryTableModel::Station).data().toString(), "Line A");
    model.setFilter({});
    model.sort(HistoryTableModel::Serial, Qt::AscendingOrder);
    // One wait covers both changes above: the filter taken away and the new order.
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    EXPECT_EQ(model.index(0, HistoryTableModel::Serial).data().toString(), "10000");
}

// The server is stopped twice: once while the history stays open, and once before it is closed and
// opened again. Serials count up without a gap, so the list on the server shows lost, doubled and
// misplaced rows alike.
TEST_F(PostgresHistory, AServerStoppedMidRunGetsEveryRowOnceAndInOrder) {
    auto history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
    // The error about the server is told once per run, so the run is begun here before anything
    // goes wrong.
    history->beginRun();
    for (int serial = 0; serial < 10; ++serial)
        ASSERT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    // The first ten rows must be off the outbox before the stop, or the pending counts below would
    // not start at one.
    ASSERT_TRUE(history->waitUntilSent(10000));

    QString error;
    ASSERT_TRUE(server.stop(&error)) << error.toStdString();
    for (int serial = 10; serial < 20; ++serial) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
        EXPECT_LT(timer.elapsed(), 250);  // the line never waits for the database
        // Serial 10 is the first to wait and makes the count 1; serial 19 makes it 10.
        EXPECT_EQ(history->pendingCount(), serial - 9);
    }
    EXPECT_EQ(errorWithin(*history, 5000).kind, HistoryError::Kind::ServerUnreachable);
    EXPECT_FALSE(history->takeErrorToTell().isError());  // once per run, not per luminaire
    EXPECT_EQ(
        sqliteRows(history->target().localFile,
                   "SELECT group_concat(serial, ',') FROM (SELECT serial FROM outbox ORDER BY "
                   "seq)"),
        range(10, 20));

    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // These rows are recorded while the ten older ones may still be waiting, so they have to queue
    // behind them for the order checked below to hold.
    for (int serial = 20; serial < 30; ++serial)
        ASSERT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    EXPECT_TRUE(history->waitUntilSent(20000));
    EXPECT_EQ(history->pendingCount(), 0);
    // The earlier failure must be cleared by the successful delivery, not merely have been told.
    EXPECT_FALSE(history->lastError().isError());
    EXPECT_EQ(serialsInOrder(), range(0, 30));

    // Rows left waiting at the end of a run are sent when the program starts again.
    const QString sentId = rows(QStringLiteral("SELECT id FROM history WHERE serial = 5"));
    ASSERT_TRUE(server.stop(&error)) << error.toStdString();
    for (int serial = 30; serial < 35; ++serial)
        ASSERT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    // Closes the history with serials 30 to 34 still waiting in the station's file, where the next
    // start has to find them.
    history.reset();
    // As if the program had died between sending a row and striking it off locally.
    ASSERT_EQ(sqliteRows(QDir(stationDir.path()).filePath(QStringLiteral("KravixHistory.db")),
                         QStringLiteral("INSERT INTO outbox (%1) VALUES ('%2', "
                                        "'2026-01-01T00:00:00.000Z', 'Line 1', 'production', 1, "
                                        "5, '', 0, 'OK', 1)")
                             .arg(historyColumnList(), sentId)),
              "");
    // The outbox now holds 30 to 34 and, behind them, a copy of serial 5 with an id that the
    // server already has.
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
    EXPECT_TRUE(history->waitUntilSent(20000));
    // The copy of serial 5 has to leave the outbox as well: a row the server already holds counts
    // as delivered, not as refused.
    EXPECT_EQ(history->pendingCount(), 0);
    EXPECT_FALSE(history->takeErrorToTell().isError());
    // Serial 5 keeps its first place in the list; had the copy been inserted again, a second 5
    // would stand at the end.
    EXPECT_EQ(serialsInOrder(), range(0, 35));
    EXPECT_EQ(rows("SELECT count(*) FROM history WHERE serial = 5"), "1");
}

// The rows a station sent, read with an administrator's own SQL: times, ids and flags compare as
// such. The History window and its export show the same as for the local file.
TEST_F(PostgresHistory, AnAdministratorsQueriesWorkOnTheServersOwnTypes) {
    // Four rows are sent to a server and also written to a local file, then compared through SQL,
    // the table model and the CSV export. Between them the rows carry the three states of verified
    // and both a recent and a fixed time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime twoHoursAgo = now.addSecs(-2 * 3600);
    std::vector<HistoryRow> sent = {productionRow(1, twoHoursAgo), productionRow(2, now),
                                    productionRow(3, now.addSecs(-60)), productionRow(4, now)};
    // False and not set must stay apart on the way: row 2 failed its check, while rows 3 and 4 had
    // none.
    sent[1].verified = false;
    sent[2].verified.reset();
    sent[3].operation = HistoryOperation::Read;
    sent[3].verified.reset();
    // Seven milliseconds past midnight needs leading zeros, so a lost digit or a shift of time
    // zone would show, the latter even as another day.
    sent[3].timeUtc = QDateTime(QDate(2026, 3, 14), QTime(0, 0, 0, 7), Qt::UTC);
    {
        auto history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
        for (const HistoryRow& row : sent) ASSERT_EQ(history->record(row), RecordOutcome::Waiting);
        ASSERT_TRUE(history->waitUntilSent(10000));
    }
    // Row 1 is two hours old and falls outside the hour; row 3 is one minute old and falls inside.
    // A text column could not be compared with now() like this.
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY serial) FROM history "
                   "WHERE time_utc >= now() - interval '1 hour'"),
              "2,3");
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY serial) FROM history "
                   "WHERE verified IS TRUE"),
              "1");
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY serial) FROM history "
                   "WHERE verified IS NULL"),
              "3,4");
    // Upper case and braces: equal as a uuid, not as text.
    EXPECT_EQ(rows(QStringLiteral("SELECT serial FROM history WHERE id = '{%1}'::uuid")
                       .arg(sent[1].id.toUpper())),
              "2");
    EXPECT_EQ(rows("SELECT to_char(time_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS') "
                   "FROM history WHERE serial = 4"),
              "2026-03-14T00:00:00.007");

    // The same rows in a local file: the window and the export read both alike.
    QTemporaryDir fileDir;
    {
        // An empty address means the local file alone, so a row counts as Stored at once and does
        // not wait for a sender.
        auto file = openHistory(QStringLiteral("Line 1"), {}, fileDir.path());
        for (const HistoryRow& row : sent) ASSERT_EQ(file->record(row), RecordOutcome::Stored);
    }
    // From here on, server names this model and hides the fixture's ThrowawayPostgres of the same
    // name.
    HistoryTableModel server(HistoryTarget::fromSetting(url, stationDir.path()),
                             QStringLiteral("English"));
    HistoryTableModel local(HistoryTarget::fromSetting({}, fileDir.path()),
                            QStringLiteral("English"));
    ASSERT_FALSE(server.error().isError()) << server.error().text("English").toStdString();
    for (HistoryTableModel* model : {&server, &local}) {
        model->sort(HistoryTableModel::Serial, Qt::AscendingOrder);
        ASSERT_TRUE(model->waitUntilLoaded(10000));
        ASSERT_EQ(model->rowCount(), 4);
        // Sorted by serial, table row r holds serial r + 1, which is the element r of sent.
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            const HistoryRow& read = model->rowAt(r);
            EXPECT_EQ(read.id, sent[size_t(r)].id);
            EXPECT_EQ(read.timeUtc, sent[size_t(r)].timeUtc);
            // Compared on its own, because two QDateTime values are equal when they mean the same
            // instant, whatever their time specification.
            EXPECT_EQ(read.timeUtc.timeSpec(), Qt::UTC);
            EXPECT_EQ(read.verified, sent[size_t(r)].verified);
            EXPECT_EQ(read.operation, sent[size_t(r)].operation);
        }
        // Table row 1 is serial 2, the one whose check failed; a value that was not set must not
        // be shown like this.
        EXPECT_EQ(model->index(1, HistoryTableModel::Verified).data().toString(), "no");
        // A day's rows, the day taken in local time as the date pickers give it.
        const QDate day = twoHoursAgo.toLocalTime().date();
        // The same day as first and last takes in that whole day. Only serial 1 is looked for,
        // since shortly after midnight rows 2 and 3 already belong to the next day.
        model->setFilter({{}, day, day});
        ASSERT_TRUE(model->waitUntilLoaded(10000));
        QStringList serials;
        for (int r = 0; r < model->rowCount(); ++r)
            serials << model->index(r, HistoryTableModel::Serial).data().toString();
        EXPECT_TRUE(serials.contains("1")) << serials.join(',').toStdString();
        // Two days on, with no last day. The present is only two hours after row 1 and so at most
        // one day later, which leaves rows 1 to 3 outside at any hour of the day.
        model->setFilter({{}, day.addDays(2), {}});
        ASSERT_TRUE(model->waitUntilLoaded(10000));
        EXPECT_EQ(model->rowCount(), 0);
        // The filter is emptied again because the exports below take over the model's query; with
        // the old filter they would hold no rows. The order by serial stays.
        model->setFilter({});
        ASSERT_TRUE(model->waitUntilLoaded(10000));
    }
    // Both exports, as the window writes them.
    QTemporaryDir exportDir;
    // Runs an export to its end and hands back the bytes of the file. The export reports through a
    // signal, so a local event loop waits for it.
    auto exported = [&](HistoryTableModel& model, const QString& name) {
        const QString path = exportDir.filePath(name);
        HistoryExport job(model.target(), model.query(), path);
        HistoryExport::Result result;
        QEventLoop loop;
        QObject::connect(&job, &HistoryExport::finished, &loop,
                         [&](const HistoryExport::Result& r) {
                             result = r;
                             loop.quit();
                         });
        // Ends the loop after 30 s if the finished signal does not come, so a stuck export fails
        // the test and does not hang it.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (job.running()) loop.exec();
        EXPECT_EQ(result.outcome, HistoryExport::Result::Outcome::Written)
            << name.toStdString() << ": " << result.error.toStdString();
        QFile file(path);
        // A file that cannot be opened gives no bytes, and two empty results would compare as
        // equal; the checks on the content below rule that out.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray fromServer = exported(server, QStringLiteral("server.csv"));
    const QByteArray fromFile = exported(local, QStringLiteral("file.csv"));
    EXPECT_EQ(fromServer, fromFile);
    EXPECT_TRUE(fromServer.contains("," + historyTimeText(sent[3].timeUtc).toUtf8() +
                                    ",Line 1,read,4052899000017,4,"))
        << fromServer.toStdString();
    // Only row 2 has verified set to false: the export writes it as 0, where the window shows
    // "no". Lines end in a carriage return and a line feed.
    EXPECT_TRUE(fromServer.contains(",OK,0\r\n")) << fromServer.toStdString();
}

// A server database of the previous version: the first stations to start upgrade it in place,
// together, and every row keeps its values.
TEST_F(PostgresHistory, AServerDatabaseOfThePreviousVersionIsUpgradedInPlace) {
    // The three rows cover the old form's variations: verified as 1, 0 and not set, missing gtin
    // and serial, an empty eeprom, and two times one millisecond apart on either side of midnight.
    ASSERT_NO_FATAL_FAILURE(createPreviousVersion(QStringLiteral(
        "INSERT INTO history (id, time_utc, station, operation, gtin, serial, eeprom, result, "
        "message, verified) VALUES "
        "('0b7f3c4e-59d2-4f0a-8a51-1d2e3f405162', '2026-03-14T09:26:53.589Z', 'Line 1', "
        "'production', 4052899000017, 1, 'FE 7F 3F 00 00 00 00 00 40', 0, 'OK', 1), "
        "('6c1d2e3f-4a5b-4c6d-9e7f-8091a2b3c4d5', '2026-03-14T23:59:59.999Z', 'Line 2', "
        "'write', 4052899000017, NULL, '', 9, 'Verification failed', 0), "
        "('f0e1d2c3-b4a5-4697-8889-7a6b5c4d3e2f', '2026-03-15T00:00:00.000Z', 'Line 1', "
        "'read', NULL, NULL, '00 00 00 00 00 00 00 00 00', 5, 'no ECG', NULL)")));
    // Written to give the same text on the old and the new column types. The cast turns a text
    // time into a timestamp and leaves a timestamp as it is, and '1' and 'true' both become 'yes'.
    // The limit on seq keeps out the rows that the two stations add.
    const QString values = QStringLiteral(
        "SELECT seq, id::text, to_char(time_utc::timestamptz AT TIME ZONE 'UTC', "
        "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), station, operation, gtin, serial, eeprom, result, "
        "message, CASE WHEN verified IS NULL THEN 'null' WHEN verified::text IN ('1', 'true') "
        "THEN 'yes' ELSE 'no' END FROM history WHERE seq <= 3 ORDER BY seq");
    const QString before = rows(values);
    // Three rows have two line breaks between them. Without this check a query that failed both
    // times could compare its error text with itself and pass.
    ASSERT_EQ(before.count('\n'), 2) << before.toStdString();
    ASSERT_TRUE(before.contains("|2026-03-14T23:59:59.999Z|Line 2|")) << before.toStdString();

    // Two stations start at once.
    std::atomic<int> notSent = 0;
    // Each station has a folder of its own, so they meet only on the server, where both may find
    // the old version and begin the upgrade.
    auto station = [&](const QString& name, qint64 serial) {
        QTemporaryDir dir;
        auto history = openHistory(name, url, dir.path());
        if (history->record(productionRow(serial)) != RecordOutcome::Waiting ||
            !history->waitUntilSent(30000))
            ++notSent;
    };
    std::thread a(station, QStringLiteral("Line A"), 100);
    std::thread b(station, QStringLiteral("Line B"), 200);
    a.join();
    b.join();
    EXPECT_EQ(notSent, 0);

    // Values and seq are the same after the column types changed.
    EXPECT_EQ(rows(values), before);
    EXPECT_EQ(rows("SELECT version FROM schema_version"), QString::number(kHistorySchemaVersion));
    EXPECT_EQ(rows("SELECT string_agg(column_name::text || ' ' || data_type::text, ', ' ORDER BY "
                   "column_name) FROM information_schema.columns WHERE table_name = 'history' "
                   "AND column_name IN ('id', 'time_utc', 'verified')"),
              "id uuid, time_utc timestamp with time zone, verified boolean");
    // The 1 of the old row became true, and the new rows with serials 100 and 200 stand beside it.
    EXPECT_EQ(rows("SELECT string_agg(serial::text, ',' ORDER BY serial) FROM history "
                   "WHERE verified IS TRUE"),
              "1,100,200");
    EXPECT_EQ(rows("SELECT string_agg(station, ',' ORDER BY seq) FROM history "
                   "WHERE time_utc < '2026-03-15T00:00:00Z'"),
              "Line 1,Line 2");
    // The old indexes survive the rewrite, and the sort columns' indexes come with the upgrade.
    EXPECT_EQ(rows("SELECT string_agg(indexname::text, ',' ORDER BY indexname) FROM pg_indexes "
                   "WHERE tablename = 'history'"),
              "history_eeprom,history_gtin,history_id_key,history_message,history_operation,"
              "history_pkey,history_result,history_serial,history_station,history_time,"
              "history_verified");
}

// The upgrade rewrites the table, which takes longer than any statement the sender otherwise
// runs (a million rows: about 9 s). Here an administrator's own index on a slow function makes a
// small table as slow to rewrite.
TEST_F(PostgresHistory, AnUpgradeThatTakesLongerThanAStatementStillCompletes) {
    // Changing a column's type rewrites the table and rebuilds its indexes, calling the function
    // once per row: 1200 rows at 5 ms make at least 6 s, more than the 5 s a statement on this
    // connection normally gets. PostgreSQL accepts only functions declared IMMUTABLE in an index.
    ASSERT_NO_FATAL_FAILURE(createPreviousVersion(QStringLiteral(
        "INSERT INTO history (id, time_utc, station, operation, gtin, serial, eeprom, result, "
        "message, verified) SELECT gen_random_uuid()::text, to_char(timestamp '2026-01-01' + "
        "i * interval '1 second', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 'Line 1', 'production', "
        "1, i, '', 0, 'OK', 1 FROM generate_series(1, 1200) i;"
        "CREATE FUNCTION slow_serial(bigint) RETURNS bigint IMMUTABLE LANGUAGE sql AS "
        "'SELECT $1 FROM pg_sleep(0.005)';"
        "CREATE INDEX history_slow ON history (slow_serial(serial))")));
    auto history = openHistory(QStringLiteral("S"), url, stationDir.path());
    history->record(productionRow(5000));
    // Delivery of the new row stands for the finished upgrade, as the row can be inserted only
    // after it.
    EXPECT_TRUE(history->waitUntilSent(30000)) << history->lastError().detail.toStdString();
    EXPECT_EQ(rows("SELECT version FROM schema_version"), QString::number(kHistorySchemaVersion));
    // The old rows are one second apart from 1 January on, and 1200 seconds reach only to 00:20 of
    // that day, so this limit takes in all of them.
    EXPECT_EQ(rows("SELECT count(*), count(*) FILTER (WHERE verified) FROM history "
                   "WHERE time_utc < '2026-01-02'"),
              "1200|1200");
    EXPECT_EQ(rows("SELECT count(*) FROM history"), "1201");
}

// A first history makes the tables and one row, then the version is raised by hand. Both the
// sender and the History window must turn away from such a server without changing it.
TEST_F(PostgresHistory, ANewerSchemaOnTheServerIsLeftAsItIs) {
    {
        auto first = openHistory(QStringLiteral("S"), url, stationDir.path());
        ASSERT_EQ(first->record(productionRow(1)), RecordOutcome::Waiting);
        ASSERT_TRUE(first->waitUntilSent(10000));
    }
    ASSERT_EQ(rows("UPDATE schema_version SET version = 9"), "");
    // Four queries in one text: the version, the number of rows with the highest seq, the tables
    // and the indexes. A row, table or index added by the program would change the result.
    const QString state = QStringLiteral(
        "SELECT version FROM schema_version; SELECT count(*), max(seq) FROM history; "
        "SELECT string_agg(tablename::text, ',' ORDER BY tablename) FROM pg_tables "
        "WHERE schemaname = 'public'; SELECT string_agg(indexname::text, ',' ORDER BY indexname) "
        "FROM pg_indexes WHERE schemaname = 'public'");
    const QString before = rows(state);
    // Makes sure that the snapshot is a real answer: version 9, then one row whose seq is 1.
    ASSERT_TRUE(before.startsWith("9\n1|1\n")) << before.toStdString();

    auto history = openHistory(QStringLiteral("S"), url, stationDir.path());
    const HistoryError told = errorWithin(*history, 5000);
    EXPECT_EQ(told.kind, HistoryError::Kind::NewerSchema);
    EXPECT_EQ(told.foundVersion, 9);
    EXPECT_TRUE(told.text(QStringLiteral("English")).contains(url)) << told.where.toStdString();
    // A server that cannot be used does not alter what the line sees: the row goes to the outbox
    // as usual.
    EXPECT_EQ(history->record(productionRow(2)), RecordOutcome::Waiting);  // kept, not lost
    EXPECT_EQ(history->pendingCount(), 1);
    // The window's model opens the server on its own, apart from the sender, and has to come to
    // the same verdict.
    HistoryTableModel model(history->target(), QStringLiteral("English"));
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    EXPECT_EQ(model.error().kind, HistoryError::Kind::NewerSchema);
    EXPECT_EQ(rows(state), before);
}

// What waits in the outbox after a crash and a change of Station: the half-written row of the
// old name is recovered and sent, a row the server refuses is told and kept, and neither holds
// back the rows behind it.
TEST_F(PostgresHistory, NoWaitingRowHoldsBackTheRowsBehindIt) {
    // Opened and closed at once, only so that the local file and its outbox table exist for the
    // inserts below.
    openHistory(QStringLiteral("Old name"), url, stationDir.path())->waitUntilSent(10000);
    const QString outbox = QDir(stationDir.path()).filePath("KravixHistory.db");
    // The places stand for the id, the serial and the result; successive arg calls fill them in
    // that order.
    const QString insert = QStringLiteral(
        "INSERT INTO outbox (id, time_utc, station, operation, serial, eeprom, result, message) "
        "VALUES ('%1', '2026-05-01T08:00:00.000Z', 'Old name', 'production', %2, '', %3, '')");
    const QString refusedId = QStringLiteral("not-a-uuid");
    // Serial 1 has result -1, the mark of a write still in progress. Serial 2 has an id that the
    // server's uuid column cannot take. Serial 3 is an ordinary row behind both.
    ASSERT_EQ(sqliteRows(
                  outbox,
                  insert.arg(QUuid::createUuid().toString(QUuid::WithoutBraces)).arg(1).arg(-1) +
                      ";" + insert.arg(refusedId).arg(2).arg(0) + ";" +
                      insert.arg(QUuid::createUuid().toString(QUuid::WithoutBraces)).arg(3).arg(0)),
              "");
    auto history = openHistory(QStringLiteral("New name"), url, stationDir.path());
    // Found in the local outbox when the history opens, so there is no need to poll for it. It has
    // to be taken first, or errorWithin below would return it in place of the refusal.
    EXPECT_EQ(history->takeErrorToTell().kind, HistoryError::Kind::InterruptedFound);
    history->beginRun();
    const HistoryError refusal = errorWithin(*history, 8000);
    EXPECT_EQ(refusal.kind, HistoryError::Kind::RowRefused);
    EXPECT_TRUE(refusal.text(QStringLiteral("English")).contains(refusedId))
        << refusal.text(QStringLiteral("English")).toStdString();
    EXPECT_FALSE(history->waitUntilSent(3000));  // the refused row stays
    // Serial 1 arrives with the interrupted result in place of -1, and serial 3 arrives although
    // serial 2 in front of it was refused.
    EXPECT_EQ(rows("SELECT string_agg(serial || ':' || result, ',' ORDER BY serial) FROM history"),
              QStringLiteral("1:%1,3:0").arg(kHistoryInterruptedResult));
    EXPECT_EQ(sqliteRows(outbox, "SELECT id FROM outbox"), refusedId);
    EXPECT_EQ(history->pendingCount(), 1);
}

// A rule on the server's table that drops what the stations insert: the server is refused,
// the rows wait locally, nothing is reported as delivered.
TEST_F(PostgresHistory, AServerTableWithRulesOfSomeoneElseIsRefused) {
    {
        // The tables must exist before a rule can be put on them, so a first history makes them
        // and delivers one row.
        auto first = openHistory(QStringLiteral("S"), url, stationDir.path());
        first->record(productionRow(1));
        ASSERT_TRUE(first->waitUntilSent(10000));
    }
    // With this rule an INSERT succeeds and adds nothing, so the server would report no error for
    // a row that is gone. The rule has to be found before rows are sent.
    ASSERT_EQ(rows("CREATE RULE gone AS ON INSERT TO history DO INSTEAD NOTHING"), "");
    auto history = openHistory(QStringLiteral("S"), url, stationDir.path());
    history->record(productionRow(2));
    const HistoryError told = errorWithin(*history, 5000);
    EXPECT_EQ(told.kind, HistoryError::Kind::NotHistory);
    EXPECT_TRUE(told.text(QStringLiteral("English")).contains("gone"))
        << told.text(QStringLiteral("English")).toStdString();
    // The row is still in the outbox: striking it off would lose it, as the server did not keep
    // it.
    EXPECT_EQ(history->pendingCount(), 1);
    EXPECT_EQ(serialsInOrder(), "1");
}

TEST_F(PostgresHistory, APasswordInTheAddressIsRefusedAndNeverSent) {
    const QString withPassword = QStringLiteral("postgresql://kravix:%1@127.0.0.1:%2/history")
                                     .arg(kPassword)
                                     .arg(server.port());
    auto history = openHistory(QStringLiteral("S"), withPassword, stationDir.path());
    // Taken at once without polling, because the address alone shows the problem and no connection
    // is needed to find it.
    const HistoryError told = history->takeErrorToTell();
    EXPECT_EQ(told.kind, HistoryError::Kind::PasswordInAddress);
    // In both languages the message has to point to the password file and must not repeat the
    // password.
    for (const char* language : {"English", "Deutsch"}) {
        const QString text = told.text(QString::fromLatin1(language));
        EXPECT_TRUE(text.contains(".pgpass")) << text.toStdString();
        EXPECT_FALSE(text.contains(kPassword)) << text.toStdString();
    }
    EXPECT_FALSE(history->target().display().contains(kPassword));
    // The refused address does not stop recording: the row waits locally until a usable address is
    // set.
    EXPECT_EQ(history->record(productionRow(1)), RecordOutcome::Waiting);
    EXPECT_EQ(history->pendingCount(), 1);
    // The program never connected: it made no tables there.
    EXPECT_EQ(rows("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
}

TEST_F(PostgresHistory, ThePasswordComesFromPostgresPasswordFile) {
    // A password file with a wrong entry for the right role, set before the history opens and
    // makes its first connection.
    qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("kravix", "wrong")));
    auto history = openHistory(QStringLiteral("S"), url, stationDir.path());
    const HistoryError refused = errorWithin(*history, 5000);
    EXPECT_EQ(refused.kind, HistoryError::Kind::WrongPassword);
    EXPECT_TRUE(refused.detail.contains("password authentication failed"))
        << refused.detail.toStdString();
    EXPECT_EQ(history->record(productionRow(1)), RecordOutcome::Waiting);

    // The history stays open here. The client library looks up the password file again for each
    // new connection, so a corrected file is enough and the program need not be restarted.
    qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("kravix", kPassword)));
    EXPECT_EQ(history->record(productionRow(2)), RecordOutcome::Waiting);
    EXPECT_TRUE(history->waitUntilSent(20000));
    EXPECT_EQ(history->pendingCount(), 0);
    // The row recorded while the login was refused is delivered too, and ahead of the later one.
    EXPECT_EQ(serialsInOrder(), "1,2");
}

// A role whose name needs percent-encoding in an address logs in by its decoded name.
TEST_F(PostgresHistory, APercentEncodedUserNameIsDecoded) {
    QString error;
    // The role's name holds a plus, a blank and an at sign. In the address they are written %2B,
    // %20 and %40; left as it is, the at sign would end the user part too early.
    ASSERT_TRUE(server.sql(QStringLiteral("postgres"),
                           QStringLiteral("CREATE ROLE \"line+1 @a\" LOGIN PASSWORD 'pw-1'; "
                                          "CREATE DATABASE line1 OWNER \"line+1 @a\""),
                           nullptr, &error))
        << error.toStdString();
    // The password file takes the name as the server knows it, without the encoding used in the
    // address.
    qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("line+1 @a", "pw-1")));
    auto history = openHistory(
        QStringLiteral("S"),
        QStringLiteral("postgresql://line%2B1%20%40a@127.0.0.1:%1/line1").arg(server.port()),
        stationDir.path());
    history->record(productionRow(1));
    EXPECT_TRUE(history->waitUntilSent(10000)) << history->lastError().detail.toStdString();
    QString out;
    ASSERT_TRUE(server.sql(QStringLiteral("line1"),
                           QStringLiteral("SELECT tableowner, (SELECT count(*) FROM history) FROM "
                                          "pg_tables WHERE tablename = 'history'"),
                           &out, &error))
        << error.toStdString();
    // The owner of the table is the role that created it, which shows the name the program really
    // logged in with.
    EXPECT_EQ(out, "line+1 @a|1");
}

// The address's sslmode reaches the client library: this server speaks no TLS.
TEST_F(PostgresHistory, TheAddressesSslModeIsUsed) {
    {
        // No row is recorded here: the sender connects on its own after opening, and with
        // sslmode=require it must fail rather than go on without encryption.
        auto history =
            openHistory(QStringLiteral("S"), url + "?sslmode=require", stationDir.path());
        const HistoryError e = errorWithin(*history, 8000);
        EXPECT_TRUE(e.detail.contains("SSL")) << e.detail.toStdString();
    }
    auto history = openHistory(QStringLiteral("S"), url + "?sslmode=disable", stationDir.path());
    history->record(productionRow(1));
    EXPECT_TRUE(history->waitUntilSent(10000));
    EXPECT_EQ(serialsInOrder(), "1");
}

// Blanks other than a space in a parameter's value stay inside that value: the connection keeps
// the program's time-outs, server, database and user, as the server itself reports them.
TEST_F(PostgresHistory, AParameterCannotSwitchOffTheTimeoutsOrNameAnotherServer) {
    // %09 is a tab, which the client library takes as the end of a value in its connection string
    // unless the value is quoted. Unquoted, this text would set time-outs, database, user and port
    // of its own.
    const QString injected =
        url + QStringLiteral(
                  "?application_name=line1%09connect_timeout=0%09options=-cstatement_"
                  "timeout=0%09dbname=postgres%09user=postgres%09port=1");
    const QString name = QStringLiteral("injected");
    {
        // The inner block ends the query and the connection object before removeDatabase below,
        // which Qt requires, as it must not be called while they are still in use.
        QSqlDatabase db =
            addServerConnection(name, HistoryTarget::fromSetting(injected, stationDir.path()));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec("SELECT current_setting('statement_timeout'), "
                   "current_setting('lock_timeout'), current_database(), current_user, "
                   "inet_server_port(), current_setting('application_name')"));
        ASSERT_TRUE(q.next());
        // These are the limits the program sets itself; had the added options counted,
        // statement_timeout would read 0.
        EXPECT_EQ(q.value(0).toString(), "5s");
        EXPECT_EQ(q.value(1).toString(), "2s");
        EXPECT_EQ(q.value(2).toString(), "history");
        EXPECT_EQ(q.value(3).toString(), "kravix");
        // The port is asked of the connection itself, so port=1 in the parameter had no effect.
        EXPECT_EQ(q.value(4).toInt(), server.port());
        // The server shows a tab of the name as '?'.
        EXPECT_TRUE(q.value(5).toString().startsWith("line1?connect_timeout=0?"))
            << q.value(5).toString().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // And the line's history records through it.
    auto history = openHistory(QStringLiteral("S"), injected, stationDir.path());
    history->record(productionRow(1));
    EXPECT_TRUE(history->waitUntilSent(10000));
    EXPECT_EQ(serialsInOrder(), "1");
}

// The station role the README gives an administrator: it records and reads, and can neither
// change nor delete a row.
TEST_F(PostgresHistory, AStationRoleWithInsertAndSelectOnlyRecordsButCannotChangeRows) {
    {
        // The owner opens first because the station role below gets no right to create tables; it
        // can only use those that are there.
        auto owner = openHistory(QStringLiteral("Owner"), url, stationDir.path());
        owner->record(productionRow(1));
        ASSERT_TRUE(owner->waitUntilSent(10000));
    }
    QString error;
    // INSERT on the table is not enough: seq takes its value from a sequence, and without USAGE on
    // that an insert would fail. Reading schema_version lets the program check the version.
    ASSERT_TRUE(server.sql(QStringLiteral("history"),
                           QStringLiteral("CREATE ROLE station LOGIN PASSWORD 'station-pw'; "
                                          "GRANT CONNECT ON DATABASE history TO station; "
                                          "GRANT USAGE ON SCHEMA public TO station; "
                                          "GRANT SELECT ON schema_version TO station; "
                                          "GRANT SELECT, INSERT ON history TO station; "
                                          "GRANT USAGE ON SEQUENCE history_seq_seq TO station"),
                           nullptr, &error))
        << error.toStdString();
    qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("station", "station-pw")));
    const QString stationUrl = server.url(QStringLiteral("station"), QStringLiteral("history"));
    QTemporaryDir dir;
    auto station = openHistory(QStringLiteral("Line 7"), stationUrl, dir.path());
    // This row passes through the whole way of checking the version and inserting with nothing but
    // the rights granted above.
    station->record(productionRow(2));
    EXPECT_TRUE(station->waitUntilSent(10000));
    EXPECT_FALSE(station->takeErrorToTell().isError());
    EXPECT_EQ(serialsInOrder(), "1,2");

    const QString name = QStringLiteral("station-tries");
    {
        QSqlDatabase db =
            addServerConnection(name, HistoryTarget::fromSetting(stationUrl, dir.path()));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const char* sql :
             {"UPDATE history SET result = 0", "DELETE FROM history", "TRUNCATE history"}) {
            QSqlQuery q(db);
            EXPECT_FALSE(q.exec(QString::fromLatin1(sql))) << sql;
            // The wording matters: a statement that failed for another reason, such as a missing
            // table, would otherwise pass for a refused one.
            EXPECT_TRUE(q.lastError().text().contains("permission denied"))
                << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(serialsInOrder(), "1,2");
}

// What the operator reads names the problem: each has its own message, in both languages.
TEST_F(PostgresHistory, EachServerProblemHasItsOwnMessage) {
    // Each case opens a history of its own on an address that fails in one particular way, then
    // compares the kind of error and collects its texts. The server stopped at the end is one more
    // problem, outside the table of cases.
    QString error;
    {
        auto owner = openHistory(QStringLiteral("Owner"), url, stationDir.path());
        owner->record(productionRow(0));
        ASSERT_TRUE(owner->waitUntilSent(10000));  // the tables are there
    }
    // The visitor has a valid password but may not log in, which keeps this case apart from a
    // wrong password. The reader may read the history but has no right to insert, and the empty
    // database has no tables yet.
    ASSERT_TRUE(server.sql(QStringLiteral("history"),
                           QStringLiteral("CREATE ROLE visitor NOLOGIN PASSWORD 'visitor-pw'; "
                                          "CREATE ROLE reader LOGIN PASSWORD 'reader-pw'; "
                                          "GRANT SELECT ON schema_version, history TO reader; "
                                          "CREATE DATABASE empty"),
                           nullptr, &error))
        << error.toStdString();
    // A server with TLS, and a certificate that is not its own.
    ThrowawayPostgres tls;
    // Has to come before start, as the server is started with what was asked for until then.
    tls.offerTls();
    ASSERT_TRUE(tls.start(&error)) << error.toStdString();
    ASSERT_TRUE(tls.addRoleAndDatabase(QStringLiteral("kravix"), kPassword,
                                       QStringLiteral("history"), &error))
        << error.toStdString();
    QTemporaryDir certs;
    const QString otherCertificate = certs.filePath("other.crt");
    // A self-signed certificate for the same address but with another key: what fails is the trust
    // in the server's certificate and not the name in it.
    ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                            "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                                            certs.filePath("other.key"), "-out", otherCertificate}),
              0);
    const QString tlsUrl = tls.url(QStringLiteral("kravix"), QStringLiteral("history"));
    SilentListener silent;
    struct Case {
        const char* name;
        QString url;
        // Separate from the user in the address, because the password file has its own line for a
        // role and the two are built in different places.
        const char* role;  // the password file's line
        QString password;
        HistoryError::Kind kind;
    };
    const Case cases[] = {
        {"wrong password", url, "kravix", "wrong", HistoryError::Kind::WrongPassword},
        {"login refused", server.url(QStringLiteral("visitor"), QStringLiteral("history")),
         "visitor", "visitor-pw", HistoryError::Kind::LoginRefused},
        {"unknown database", server.url(QStringLiteral("kravix"), QStringLiteral("nosuch")),
         "kravix", kPassword, HistoryError::Kind::UnknownDatabase},
        {"time-out", QStringLiteral("postgresql://kravix@127.0.0.1:%1/history").arg(silent.port()),
         "kravix", kPassword, HistoryError::Kind::ServerTimeout},
        {"no right to add rows", server.url(QStringLiteral("reader"), QStringLiteral("history")),
         "reader", "reader-pw", HistoryError::Kind::NoRight},
        {"no right to make the tables",
         server.url(QStringLiteral("reader"), QStringLiteral("empty")), "reader", "reader-pw",
         HistoryError::Kind::NoRight},
        {"no TLS", url + "?sslmode=require", "kravix", kPassword, HistoryError::Kind::TlsRefused},
        {"certificate", tlsUrl + "?sslmode=verify-ca&sslrootcert=" + otherCertificate, "kravix",
         kPassword, HistoryError::Kind::CertificateFailed},
    };
    // A set keeps equal texts once, so two problems that share a message make it smaller than
    // expected.
    QSet<QString> texts;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString passFile = server.writePassFile(k.role, k.password);
        {
            // The password file names a server by its port, and the environment can point to one
            // file only, so the line for the TLS server is added to that of the plain one.
            QFile both(passFile);
            ASSERT_TRUE(both.open(QIODevice::Append));
            both.write(fileBytes(tls.writePassFile(k.role, k.password)));
        }
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        // A new folder for each case: rows left waiting by an earlier case would otherwise be sent
        // along with this one.
        QTemporaryDir dir;
        auto history = openHistory(QStringLiteral("S"), k.url, dir.path());
        history->record(productionRow(1));
        const HistoryError e = errorWithin(*history, 8000);
        EXPECT_EQ(e.kind, k.kind) << e.detail.toStdString();
        // The server's own words, one line of them.
        EXPECT_FALSE(e.detail.contains('\n') || e.detail.contains("LINE 1"))
            << e.detail.toStdString();
        for (const char* language : {"English", "Deutsch"}) {
            // Without the server's own words and the address, only the wording of the kind itself
            // remains. Otherwise different details would make two equal messages look different.
            HistoryError bare = e;
            bare.detail.clear();
            bare.where = QStringLiteral("the server");
            texts.insert(bare.text(QString::fromLatin1(language)));
        }
    }
    // And a server that is not there at all.
    ASSERT_TRUE(server.stop(&error)) << error.toStdString();
    QTemporaryDir dir;
    // The password file no longer matters here: nothing listens on the port, so the attempt fails
    // before a login.
    auto history = openHistory(QStringLiteral("S"), url, dir.path());
    const HistoryError gone = errorWithin(*history, 8000);
    EXPECT_EQ(gone.kind, HistoryError::Kind::ServerUnreachable) << gone.detail.toStdString();
    for (const char* language : {"English", "Deutsch"}) {
        HistoryError bare = gone;
        bare.detail.clear();
        bare.where = QStringLiteral("the server");
        texts.insert(bare.text(QString::fromLatin1(language)));
    }
    // The eight cases hold seven kinds, since NoRight occurs twice with the same text; the stopped
    // server makes eight, and two languages make 16.
    EXPECT_EQ(texts.size(), 16);  // eight problems, two languages, no two alike

    // The certificate the address names passes the check.
    qputenv("PGPASSFILE", QFile::encodeName(tls.writePassFile("kravix", kPassword)));
    QTemporaryDir verified;
    // The TLS server still runs, as only the plain one was stopped. The same sslmode failed above
    // with another certificate, so the mode itself is not what failed there.
    auto checked = openHistory(QStringLiteral("S"),
                               tlsUrl + "?sslmode=verify-ca&sslrootcert=" + tls.serverCertificate(),
                               verified.path());
    checked->record(productionRow(2));
    EXPECT_TRUE(checked->waitUntilSent(10000)) << checked->lastError().detail.toStdString();
}

// A server that stops answering on an open connection, a table locked by another client and a
// listener that never answers: the line records each row in milliseconds, a close is not held
// up beyond its grace time, and once the server answers every row arrives once and in order.
enum class Stuck { Frozen, Locked, Silent };

// Takes the fixture over unchanged and adds the way in which the server is stuck, so that one test
// body covers the three.
class StuckServer : public PostgresHistory, public ::testing::WithParamInterface<Stuck> {};

TEST_P(StuckServer, TheLineNeverWaitsAndEveryRowArrivesOnceInOrder) {
    auto history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
    // Five rows arrive before the trouble, so the connection is open and the table exists when the
    // server is frozen or locked.
    for (int serial = 0; serial < 5; ++serial) history->record(productionRow(serial));
    ASSERT_TRUE(history->waitUntilSent(10000));

    SilentListener silent;
    std::unique_ptr<ThrowawayPostgres::TableLock> lock;
    switch (GetParam()) {
        case Stuck::Frozen:
            ASSERT_TRUE(server.freeze(true));
            break;
        case Stuck::Locked:
            // Another session holds the lock on the table: the server still accepts connections
            // and answers, but an insert has to wait.
            lock = std::make_unique<ThrowawayPostgres::TableLock>(server, "history", "history");
            ASSERT_TRUE(lock->held());
            break;
        case Stuck::Silent:
            // This station's server address now leads nowhere that answers.
            ASSERT_GT(silent.port(), 0);
            // The same folder with another address: the outbox stays the station's own and is used
            // again below, when the real address is back.
            history = openHistory(
                QStringLiteral("Line 1"),
                QStringLiteral("postgresql://kravix@127.0.0.1:%1/history").arg(silent.port()),
                stationDir.path());
            break;
    }
    qint64 slowest = 0;
    for (int serial = 5; serial < 25; ++serial) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
        slowest = std::max(slowest, timer.elapsed());
        // Twenty pauses spread the rows over about a second, so they meet the sender at different
        // points of its attempts and not just at the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The slowest row is judged, not the average, since a single long wait would already hold up
    // the line.
    EXPECT_LT(slowest, 100) << "a row took " << slowest << " ms";
    QElapsedTimer closing;
    closing.start();
    history.reset();
    // The sender may use its grace time for a last attempt; the 500 ms on top are room for a slow
    // machine.
    EXPECT_LT(closing.elapsed(), kHistoryCloseGraceMs + 500);
    // Serials 5 to 24 are all still there: a row leaves the outbox only when its delivery is
    // confirmed, and no confirmation could come.
    EXPECT_EQ(sqliteRows(QDir(stationDir.path()).filePath(QStringLiteral("KravixHistory.db")),
                         QStringLiteral("SELECT count(*) FROM outbox")),
              "20");

    // The lock is let go and the server thawed in all three cases; where there was no lock or no
    // freeze, these steps change nothing.
    lock.reset();
    ASSERT_TRUE(server.freeze(false));
    history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
    EXPECT_TRUE(history->waitUntilSent(30000));
    EXPECT_EQ(serialsInOrder(), range(0, 25));
    // A server that was stuck may still carry out an insert it had received before the client gave
    // up. When the row is sent again, its id must keep it from being added a second time.
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT id) FROM history"), "25|25");
}

// The generator gives the three runs readable names, so a failure shows which kind of trouble it
// was.
INSTANTIATE_TEST_SUITE_P(History, StuckServer,
                         ::testing::Values(Stuck::Frozen, Stuck::Locked, Stuck::Silent),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Stuck::Frozen:
                                     return std::string("Frozen");
                                 case Stuck::Locked:
                                     return std::string("Locked");
                                 case Stuck::Silent:
                                     // Leaves the switch for the return below it. Without a
                                     // default branch a compiler can warn when a new kind is
                                     // added, and the last return still gives the function a value
                                     // on all paths.
                                     break;
                             }
                             return std::string("Silent");
                         });

// Serials 0 and 1 are on the server and 2 to 4 only in the outbox, so the rows on show tell which
// of the two the window is reading.
TEST_F(PostgresHistory, TheWindowShowsTheWaitingRowsOfAFrozenServerWithoutWaitingForIt) {
    auto history = openHistory(QStringLiteral("Line 1"), url, stationDir.path());
    for (int serial = 0; serial < 2; ++serial)
        ASSERT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    ASSERT_TRUE(history->waitUntilSent(10000));
    // The same list as after an upgrade, here for tables made new: both ways have to end with the
    // same indexes.
    EXPECT_EQ(rows("SELECT string_agg(indexname::text, ',' ORDER BY indexname) FROM pg_indexes "
                   "WHERE tablename = 'history'"),
              "history_eeprom,history_gtin,history_id_key,history_message,history_operation,"
              "history_pkey,history_result,history_serial,history_station,history_time,"
              "history_verified");

    ASSERT_TRUE(server.freeze(true));
    for (int serial = 2; serial < 5; ++serial)
        ASSERT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    FakeExportDialogs dialogs;
    GuiGaps gaps;
    // Started before the window is made, so a wait for the server in its constructor counts as
    // well as one while the rows load.
    gaps.start();
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    window.show();
    ASSERT_TRUE(window.model().waitUntilLoaded(20000));
    // Loading may take seconds until the server is given up, but the interface itself must not
    // stand still for 300 ms.
    EXPECT_LT(gaps.stop(), 300);
    EXPECT_TRUE(window.model().showsWaitingRows());
    EXPECT_TRUE(window.model().error().isServerProblem())
        << window.model().error().text("English").toStdString();
    QStringList serials;
    for (int r = 0; r < window.model().rowCount(); ++r)
        serials << QString::number(*window.model().rowAt(r).serial);
    // The newest row comes first, and the two that only the server has are missing.
    EXPECT_EQ(serials, QStringList({"4", "3", "2"}));
    EXPECT_TRUE(window.lbl_Rows->text().startsWith("The server does not answer: 3 of 3 rows"))
        << window.lbl_Rows->text().toStdString();

    // The server is back: the window shows its rows by itself once the waiting ones are sent.
    ASSERT_TRUE(server.freeze(false));
    // The sender has to empty the outbox first; until then the server does not hold all five rows.
    ASSERT_TRUE(history->waitUntilSent(20000));
    // The window refreshes by itself through the event loop, so the wait below uses qWait, which
    // keeps events running; a plain sleep would block the refresh it waits for.
    QDeadlineTimer deadline(30000);
    while (window.model().rowCount() != 5 && !deadline.hasExpired()) QTest::qWait(20);
    EXPECT_FALSE(window.model().showsWaitingRows());
    EXPECT_EQ(window.model().rowCount(), 5);
    EXPECT_EQ(window.lbl_Rows->text(), "5 of 5 rows");
    // Asks whether the label would show within its window, so the answer does not depend on the
    // window being visible on a screen.
    EXPECT_FALSE(window.lbl_Error->isVisibleTo(&window));
}
