/*
 * Drives the history window and its table model against real SQLite files in temporary folders,
 * and once against a server that does not answer. A test records rows through IHistory, opens the
 * window or model on them and compares what is shown, exported or counted. Loading runs in the
 * background, so each change of filter, sorting or page has to be followed by a wait before rows
 * are read. Exports go through FakeExportDialogs, which is given paths and answers beforehand and
 * keeps the questions and messages for checking. The last two tests use the model without a
 * window, one of them with plain SQL as the reference.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/FakeExportDialogs.h"
#include "util/Hilfsfunktionen.h"
#include "windows/AccessibleControls.h"
#include "windows/HistoryWindow.h"

namespace {

// Takes a time in March 2026 in the zone of the machine and returns it in UTC, as rows carry it.
// The window shows and filters by local days, so the expected day limits move with the zone the
// tests run in.
QDateTime localTime(int day, int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s, ms)).toUTC();
}

// Builds a row with a chosen id instead of a random one, so that tests can name the rows they
// expect. An empty optional stands for a null in the database.
HistoryRow row(const char* id, const QDateTime& t, const char* station, HistoryOperation op,
               std::optional<qint64> gtin, std::optional<qint64> serial, qint64 result,
               const QString& message, std::optional<bool> verified) {
    HistoryRow r;
    r.id = QString::fromLatin1(id);
    r.timeUtc = t;
    r.station = QString::fromLatin1(station);
    r.operation = op;
    r.gtin = gtin;
    r.serial = serial;
    r.eeprom = QStringLiteral("FE 7F 3F 00 00 00 00 00 40");
    r.result = result;
    r.message = message;
    r.verified = verified;
    return r;
}

// Reads the displayed text, not the stored value, and covers just the rows loaded so far; a null
// appears as an empty string.
QStringList column(const QAbstractItemModel& model, int c) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.index(r, c).data().toString();
    return out;
}

// The window's rows arrive from the reader's thread a moment after they are asked for.
void settle(THistoryWindow& window) {
    // A failed ASSERT in a helper leaves the helper, not the test that called it: the failure is
    // recorded and the test runs on.
    ASSERT_TRUE(window.model().waitUntilLoaded(10000));
}

void waitForExport(THistoryWindow& window) {
    // qWait runs the event loop between the checks, so events that finish the export can be
    // delivered. The deadline turns a hanging export into a failure.
    QDeadlineTimer deadline(20000);
    while (window.exporting() && !deadline.hasExpired()) QTest::qWait(10);
    ASSERT_FALSE(window.exporting());
}

void clickHeader(QTableView* table, int section) {
    QHeaderView* header = table->horizontalHeader();
    // Aims at the middle of the section, away from the edges where a press would resize the
    // column. The viewport position already takes horizontal scrolling into account.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // The cast is unchecked, so pass only tables whose top-level window is a THistoryWindow.
    // Waiting here lets callers read the new order at once.
    settle(*static_cast<THistoryWindow*>(table->window()));
}

using P = HistoryOperation;

// Five rows around the local day 10 March 2026, recorded out of time order on purpose.
class HistoryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        history = openHistory(QStringLiteral("Line 1"), QString(), dir.path());
        // id-2 and id-3 lie one millisecond apart on either side of local midnight, for the day
        // filter. The GTIN of id-4 is the serial number of id-1, so 100734 must find both. The
        // messages hold a comma, quotes, a line break and umlauts, which the display and the CSV
        // have to cope with.
        const HistoryRow rows[] = {
            row("id-1", localTime(10, 8, 0, 0), "Line 1", P::Production, 4052899000017, 100734, 0,
                QStringLiteral("OK"), true),
            row("id-2", localTime(10, 23, 59, 59, 999), "Line 2", P::Production, 4052899000017,
                100735, -5, QStringLiteral("GTIN unknown, \"4052899000024\""), false),
            row("id-3", localTime(11, 0, 0, 0), "Line 1", P::Write, std::nullopt, std::nullopt, -1,
                QStringLiteral("no ECG\nconnected"), std::nullopt),
            row("id-4", localTime(12, 9, 30, 0), "Line 1", P::Read, 100734, 7, 0,
                QStringLiteral("Lesen ok äöü"), std::nullopt),
            row("id-5", localTime(9, 12, 0, 0), "Line 2", P::Production, 4052899000024, 100736, 0,
                QStringLiteral("OK"), true),
        };
        // googletest skips the test body after a fatal failure in SetUp, so no test runs on
        // incomplete rows.
        for (const HistoryRow& r : rows) ASSERT_EQ(history->record(r), RecordOutcome::Stored);
    }

    // Declared first and so destroyed last: the history is closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<IHistory> history;
    FakeExportDialogs dialogs;
};

}  // namespace

TEST_F(HistoryWindowTest, ShowsNewestFirstWithLocalTimesInEitherLanguage) {
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    const QAbstractItemModel& m = *window.tbl_History->model();
    // Serial numbers stand in for the rows here: id-4, id-3 (no serial), id-2, id-1, id-5.
    EXPECT_EQ(column(m, HistoryTableModel::Serial),
              QStringList({"7", "", "100735", "100734", "100736"}));
    const QDateTime newest = localTime(12, 9, 30, 0).toLocalTime();
    EXPECT_EQ(m.index(0, HistoryTableModel::Time).data().toString(),
              HF_ShortDateStr(newest) + " " + HF_LongTimeStr(newest));
    // Starts at 1 because the time column was compared just above. The last text is empty since a
    // read has no verified value, which differs from the "no" of a false one.
    QStringList first;
    for (int c = 1; c < HistoryTableModel::kColumns; ++c) first << m.index(0, c).data().toString();
    EXPECT_EQ(first, QStringList({"Line 1", "read", "100734", "7", "0", "Lesen ok äöü",
                                  "FE 7F 3F 00 00 00 00 00 40", ""}));
    // The stored message has a line break; the table shows a blank in its place.
    EXPECT_EQ(m.index(1, HistoryTableModel::Message).data().toString(), "no ECG connected");
    EXPECT_EQ(m.index(2, HistoryTableModel::Verified).data().toString(), "no");
    EXPECT_EQ(m.headerData(4, Qt::Horizontal).toString(), "Serial number");
    EXPECT_EQ(window.windowTitle(), "History");
    EXPECT_EQ(ShownText(window.Button_ExportCsv->text()), "Export CSV…");
    // The window is not shown in this test, so isVisible() would be false in either case;
    // isVisibleTo() tells whether the label would appear with the window.
    EXPECT_FALSE(window.lbl_Pending->isVisibleTo(&window));  // no server, nothing waits
    EXPECT_FALSE(window.lbl_Error->isVisibleTo(&window));

    // There is no settle after the switch: headers, cells and buttons must change language on the
    // rows already loaded.
    window.SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(m.headerData(4, Qt::Horizontal).toString(), "Seriennummer");
    EXPECT_EQ(m.index(0, HistoryTableModel::Operation).data().toString(), "Lesen");
    EXPECT_EQ(m.index(2, HistoryTableModel::Verified).data().toString(), "nein");
    EXPECT_EQ(window.windowTitle(), "Historie");
    EXPECT_EQ(ShownText(window.Button_ExportCsv->text()), "CSV exportieren…");
}

TEST_F(HistoryWindowTest, FiltersByGtinOrSerialAndByLocalDays) {
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    const QAbstractItemModel& m = *window.tbl_History->model();
    // Days are days of March 2026, both included, and are used only when dates is set. The ids are
    // expected newest first.
    struct Case {
        const char* text;
        bool dates;
        int fromDay, toDay;
        QStringList ids;
    };
    const Case cases[] = {
        {"", false, 0, 0, {"id-4", "id-3", "id-2", "id-1", "id-5"}},
        {"100734", false, 0, 0, {"id-4", "id-1"}},  // a serial number, and a GTIN
        {" 4052899000017 ", false, 0, 0, {"id-2", "id-1"}},
        {"10073", false, 0, 0, {}},  // whole numbers only
        {"1 OR 1=1", false, 0, 0, {}},
        {"'; DROP TABLE history; --", false, 0, 0, {}},
        {"", true, 10, 10, {"id-2", "id-1"}},  // to the last millisecond of the day, no further
        {"", true, 11, 12, {"id-4", "id-3"}},
        {"100735", true, 9, 10, {"id-2"}},
        {"100735", true, 11, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.dates ? " with dates" : ""));
        window.CB_DateRange->setChecked(c.dates);
        if (c.dates) {
            window.dt_From->setDate(QDate(2026, 3, c.fromDay));
            window.dt_To->setDate(QDate(2026, 3, c.toDay));
        }
        // The text is set after the dates, and the wait follows both, so the ids compared belong
        // to the complete filter and not to a step in between.
        window.edt_Filter->setText(QString::fromUtf8(c.text));
        settle(window);
        QStringList ids;
        for (int r = 0; r < m.rowCount(); ++r) ids << window.model().rowAt(r).id;
        EXPECT_EQ(ids, c.ids);
        // A failed query would also leave the table empty; this tells it apart from a filter that
        // matches nothing.
        EXPECT_FALSE(window.model().error().isError()) << window.lbl_Error->text().toStdString();
    }
    // Counts over a separate connection that the table still exists with its five rows after the
    // filter texts containing SQL.
    EXPECT_EQ(sqliteRows(history->target().localFile, "SELECT count(*) FROM history"), "5");
}

TEST_F(HistoryWindowTest, AHeaderClickSortsByThatColumn) {
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    // The header has to be laid out on screen before a click can be aimed at a section.
    window.show();
    const QAbstractItemModel& m = *window.tbl_History->model();
    using M = HistoryTableModel;

    // The first click on a new column sorts ascending with the missing serial number in front; the
    // second turns the whole order round, which puts it last.
    clickHeader(window.tbl_History, M::Serial);
    EXPECT_EQ(column(m, M::Serial), QStringList({"", "7", "100734", "100735", "100736"}));
    clickHeader(window.tbl_History, M::Serial);
    EXPECT_EQ(column(m, M::Serial), QStringList({"100736", "100735", "100734", "7", ""}));
    clickHeader(window.tbl_History, M::Result);  // as numbers, not as texts
    // Compared as texts, "-1" would come before "-5".
    EXPECT_EQ(column(m, M::Result), QStringList({"-5", "-1", "0", "0", "0"}));
    clickHeader(window.tbl_History, M::Station);  // equal values in time order
    EXPECT_EQ(column(m, M::Serial), QStringList({"100734", "", "7", "100736", "100735"}));
    // Time is the exception among the columns clicked here: its first click gives the newest
    // first, and the second ascending.
    clickHeader(window.tbl_History, M::Time);
    EXPECT_EQ(column(m, M::Serial), QStringList({"7", "", "100735", "100734", "100736"}));
    clickHeader(window.tbl_History, M::Time);
    EXPECT_EQ(column(m, M::Serial), QStringList({"100736", "100734", "100735", "", "7"}));
    EXPECT_EQ(window.model().sortOrder(), Qt::AscendingOrder);
}

TEST_F(HistoryWindowTest, ExportWritesTheFilteredRowsAndAsksBeforeReplacing) {
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("export.csv"));
    const QByteArray header =
        "id,time_utc,station,operation,gtin,serial,eeprom,result,message,"
        "verified\r\n";

    window.edt_Filter->setText(QStringLiteral("100734"));
    settle(window);
    // Queues the path the fake dialog hands out when the export asks for a file name.
    dialogs.paths.push_back(path);
    QTest::mouseClick(window.Button_ExportCsv, Qt::LeftButton);
    waitForExport(window);
    // The file holds stored forms, not displayed ones: UTC time, the English operation, 1 for
    // verified and nothing for a null. Rows keep the order of the table, and lines end in CRLF.
    const QByteArray filtered =
        header + "id-4," + historyTimeText(localTime(12, 9, 30, 0)).toUtf8() +
        ",Line 1,read,100734,7,FE 7F 3F 00 00 00 00 00 40,0,Lesen ok \xc3\xa4\xc3\xb6\xc3\xbc,\r\n"
        "id-1," +
        historyTimeText(localTime(10, 8, 0, 0)).toUtf8() +
        ",Line 1,production,4052899000017,100734,FE 7F 3F 00 00 00 00 00 40,0,OK,1\r\n";
    EXPECT_EQ(fileBytes(path), filtered);
    EXPECT_TRUE(dialogs.questions.isEmpty());  // nothing to replace yet
    EXPECT_TRUE(dialogs.proposals.value(0).endsWith(".csv"));

    // Without the filter an export would write five rows, so an unchanged file below shows that
    // the answer "no" was respected.
    window.edt_Filter->clear();
    settle(window);
    dialogs.paths.push_back(path);
    dialogs.answers.push_back(false);
    window.ExportCsv();
    waitForExport(window);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(fileBytes(path), filtered);  // the user said no

    dialogs.paths.push_back(path);
    dialogs.answers.push_back(true);
    window.ExportCsv();
    waitForExport(window);
    // Eight pieces: the header, five rows, one more for the line break inside id-3's message, and
    // the empty rest after the last line end.
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 8) << fileBytes(path).toStdString();  // a message spans two lines
    EXPECT_EQ(lines[0] + '\n', header);
    EXPECT_TRUE(lines[2].startsWith("id-3,")) << lines[2].toStdString();
    // GTIN and serial number are null and leave two empty fields. The quote opens here because the
    // message contains a line break.
    EXPECT_TRUE(lines[2].endsWith(",write,,,FE 7F 3F 00 00 00 00 00 40,-1,\"no ECG"))
        << lines[2].toStdString();
    // The break inside the message stays a bare LF, while the row itself ends in CRLF; split at
    // LF, that leaves the final CR.
    EXPECT_EQ(lines[3], "connected\",\r");
    // Quotes inside a quoted field are doubled, and a false verified is written as 0, unlike the
    // empty field of a null.
    EXPECT_TRUE(lines[4].endsWith(",-5,\"GTIN unknown, \"\"4052899000024\"\"\",0\r"))
        << lines[4].toStdString();
    EXPECT_EQ(lines[7], "");

    dialogs.paths.push_back(QString());  // cancelled
    window.ExportCsv();
    // Still the two questions from the exports before: cancelling the file choice must not lead to
    // a third, nor to a message.
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // A folder that does not exist: told, not thrown away silently.
    dialogs.paths.push_back(QDir(dir.path()).filePath(QStringLiteral("missing/export.csv")));
    window.ExportCsv();
    waitForExport(window);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("missing")) << dialogs.messages[0].toStdString();
}

TEST_F(HistoryWindowTest, RowsAreFetchedAsTheUserScrollsWithoutShifting) {
    // These rows are newer than the five of the fixture, one second apart, which makes 250 in
    // total with serial 244 on top.
    for (int serial = 0; serial < 245; ++serial)
        ASSERT_EQ(history->record(productionRow(serial, localTime(20, 0, 0, 0).addSecs(serial))),
                  RecordOutcome::Stored);
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    // A low window keeps most of the 100 rows out of sight, so the scroll bar has a way to go.
    window.resize(900, 400);
    window.show();
    window.model().setPageSize(100);
    // The first load ran before the page size was set; loading again gives a first page of 100.
    window.Refresh();
    settle(window);
    const QAbstractItemModel& m = *window.tbl_History->model();
    EXPECT_EQ(m.rowCount(), 100);

    // Rows recorded while the window is open neither appear nor push the pages along.
    for (int serial = 1000; serial < 1010; ++serial)
        ASSERT_EQ(history->record(productionRow(serial, localTime(25, 0, 0, 0))),
                  RecordOutcome::Stored);
    QScrollBar* bar = window.tbl_History->verticalScrollBar();
    // Two more fetches should do, from 100 to 200 to 250; the limit of ten keeps a model that
    // always offers more from looping forever.
    for (int i = 0; i < 10 && m.canFetchMore({}); ++i) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        settle(window);
    }
    // 250 and not 260: the ten rows recorded meanwhile stay out.
    ASSERT_EQ(m.rowCount(), 250);
    QStringList serials = column(m, HistoryTableModel::Serial);
    // If the new rows had pushed the pages along, serial numbers would repeat or be missing at a
    // page boundary.
    for (int i = 0; i < 245; ++i) ASSERT_EQ(serials[i], QString::number(244 - i));
    EXPECT_FALSE(m.canFetchMore({}));

    window.Refresh();
    settle(window);
    // The ten new rows share one time, so the one recorded last, 1009, has to win the tie.
    EXPECT_EQ(m.index(0, HistoryTableModel::Serial).data().toString(), "1009");
}

TEST(HistoryWindowServer, ShowsTheRowsWaitingLocallyWhileTheServerIsAway) {
    QTemporaryDir dir;
    FakeExportDialogs dialogs;
    // Nothing listens on port 1: refused at once.
    auto history = openHistory(QStringLiteral("S"),
                               QStringLiteral("postgresql://kravix@127.0.0.1:1/h"), dir.path());
    // With the server refusing, record reports Waiting rather than Stored, and the row counts as
    // pending.
    for (int serial = 0; serial < 3; ++serial)
        EXPECT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
    EXPECT_EQ(history->pendingCount(), 3);
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    settle(window);
    EXPECT_TRUE(window.lbl_Pending->isVisibleTo(&window));
    EXPECT_EQ(window.lbl_Pending->text(), "Rows waiting to be sent: 3");
    EXPECT_TRUE(window.lbl_Error->isVisibleTo(&window));
    EXPECT_TRUE(window.lbl_Error->text().contains("postgresql://kravix@127.0.0.1:1/h"))
        << window.lbl_Error->text().toStdString();
    // The first number is the rows matching the filter, the second the rows waiting; the filter
    // further down changes it to 1 of 3.
    EXPECT_EQ(window.lbl_Rows->text(),
              "The server does not answer: 3 of 3 rows waiting on this station");

    const QAbstractItemModel& m = *window.tbl_History->model();
    EXPECT_EQ(column(m, HistoryTableModel::Serial), QStringList({"2", "1", "0"}));
    const QModelIndex first = m.index(0, HistoryTableModel::Station);
    // Italics and a tooltip mark a row that has not reached the server yet.
    EXPECT_TRUE(first.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), "Waiting on this station for the server");

    window.edt_Filter->setText(QStringLiteral("1"));
    settle(window);
    EXPECT_EQ(column(m, HistoryTableModel::Serial), QStringList({"1"}));
    window.SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(window.lbl_Rows->text(),
              "Der Server antwortet nicht: 1 von 3 Zeilen, die auf dieser Station warten");
    EXPECT_EQ(m.index(0, HistoryTableModel::Gtin).data(Qt::ToolTipRole).toString(),
              "Wartet auf dieser Station auf den Server");
}

TEST(HistoryTableModelPaging, AFilteredHistoryPagesLikeTheWholeQuery) {
    QTemporaryDir dir;
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    constexpr qint64 kGtin = 4052899000017;
    for (int i = 0; i < 230; ++i) {
        // Only 17 different times for 230 rows, so 13 or 14 rows share each one and page limits
        // fall among equal values. The -1 is a placeholder: the same condition, i divisible by 3,
        // replaces it two lines below.
        HistoryRow r = productionRow(i % 3 ? 500 + i : -1, localTime(1, 0, 0, 0).addSecs(i % 17));
        r.gtin = i % 2 ? kGtin : 4052899000024;
        // For odd multiples of 3 the number is both GTIN and serial number, and such a row must
        // still appear once.
        if (i % 3 == 0) r.serial = i % 2 ? kGtin : std::optional<qint64>();  // both match once
        if (i == 8) r.serial = kGtin;  // a GTIN's number as another luminaire's serial number
        ASSERT_EQ(history->record(r), RecordOutcome::Stored);
    }
    HistoryTableModel model(history->target(), QStringLiteral("English"));
    model.setPageSize(20);
    model.setFilter({QString::number(kGtin), {}, {}});
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    // The SQL spells out the order the model must follow: ties are broken by time and then seq, in
    // the direction of the column. Each message is "OK", so sorting by message depends on those
    // tie-breakers alone.
    for (const auto& [column, order, sql] :
         {std::tuple{HistoryTableModel::Time, Qt::DescendingOrder, "time_utc DESC, seq DESC"},
          std::tuple{HistoryTableModel::Serial, Qt::AscendingOrder,
                     "serial ASC NULLS FIRST, time_utc ASC, seq ASC"},
          std::tuple{HistoryTableModel::Message, Qt::DescendingOrder,
                     "message DESC, time_utc DESC, seq DESC"}}) {
        SCOPED_TRACE(sql);
        model.sort(column, order);
        ASSERT_TRUE(model.waitUntilLoaded(10000));
        // Fetches page after page of 20 and waits for each before asking whether more is left.
        while (model.canFetchMore()) {
            model.fetchMore();
            ASSERT_TRUE(model.waitUntilLoaded(10000));
        }
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r) ids << model.rowAt(r).id;
        const QString expected = sqliteRows(
            history->target().localFile,
            QStringLiteral("SELECT id FROM history WHERE gtin = %1 OR serial = %1 ORDER BY %2")
                .arg(kGtin)
                .arg(QLatin1String(sql)));
        EXPECT_EQ(ids.join('\n'), expected);
        // 115 rows with odd i match by GTIN, and i = 8 by its serial number. The fixed count also
        // catches the case where model and reference query are wrong in the same way.
        EXPECT_EQ(ids.size(), 116);
    }
}

// The total of all rows is counted once and then only grows by the rows recorded since; the
// matching rows are what the filter finds at each load.
TEST(HistoryTableModelCounts, TotalsFollowTheRowsRecordedBetweenLoads) {
    QTemporaryDir dir;
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    for (int serial = 1; serial <= 5; ++serial) history->record(productionRow(serial));
    HistoryTableModel model(history->target(), QStringLiteral("English"));
    ASSERT_TRUE(model.waitUntilLoaded(10000));
    EXPECT_EQ(model.totalRows(), 5);
    EXPECT_EQ(model.matchingRows(), 5);
    // Traced: two rows are recorded before the second step, one of them with serial 3, so matching
    // goes from 1 to 2 and the total from 5 to 7. The third records one more and has no filter,
    // giving 8 and 8.
    const struct {
        const char* filter;
        int recordedBefore;
        qint64 matching, total;
    } steps[] = {{"3", 0, 1, 5}, {"3", 2, 2, 7}, {"", 1, 8, 8}, {"4", 0, 1, 8}};
    qint64 serial = 100;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.filter);
        for (int i = 0; i < s.recordedBefore; ++i) {
            HistoryRow row = productionRow(serial++);
            // Looks at the counter after its increment: the row made with 101 sees 102 and gets
            // serial 3, while those made with 100 and 102 keep their own.
            if (serial % 2 == 0) row.serial = 3;
            history->record(row);
        }
        // The second step sets the same filter "3" again and expects new counts, so setting an
        // unchanged filter must load again.
        model.setFilter({QString::fromLatin1(s.filter), {}, {}});
        ASSERT_TRUE(model.waitUntilLoaded(10000));
        EXPECT_EQ(model.matchingRows(), s.matching);
        EXPECT_EQ(model.totalRows(), s.total);
    }
}
