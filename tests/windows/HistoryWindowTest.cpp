// The History window as the user meets it: its labels, its columns at the default size, its date
// pickers, rows arriving while it is open, the bytes of its exports, and a GUI thread that keeps
// running while a large history is sorted and exported.

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <functional>
#include <iostream>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/FakeExportDialogs.h"
#include "tests/support/GermanSystemLocale.h"
#include "tests/support/GuiGaps.h"
#include "windows/HistoryWindow.h"

namespace {

// Rows are loaded in the background: call this after opening the window, filtering or sorting, and
// before reading labels or rows. False means that 20 s were not enough.
bool settled(THistoryWindow& window) {
    return window.model().waitUntilLoaded(20000);
}

// Handles events until done() holds; false after milliseconds.
bool within(int milliseconds, const std::function<bool()>& done) {
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that holds already costs no wait, and
    // one that comes true during the last wait still counts.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

void clickHeader(QTableView* table, int section) {
    QHeaderView* header = table->horizontalHeader();
    // The middle of the section, in the viewport's coordinates: a press near an edge would start
    // resizing the column instead of sorting by it.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The process's time zone for one test.
class LocalZone {
  public:
    // Whether TZ was set is kept apart from its value, because qgetenv gives an empty array both
    // for an unset and for an empty variable. tzset makes the C library take up the new value.
    explicit LocalZone(const char* zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Runs on every way out of the scope, also when a failed ASSERT returns early, so the zone
    // does not leak into the next test.
    ~LocalZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

  private:
    QByteArray old_;
    bool had_;
};

// Gives each test its own folder and history, and dialogs that answer from lists filled
// beforehand. The windows are locals of the tests, so they are gone before the history they refer
// to.
class HistoryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        history = openHistory(QStringLiteral("Line 1"), QString(), dir.path());
    }
    QString path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    void exportTo(THistoryWindow& window, const QString& file) {
        // The answers are queued before the click, because the click may ask its questions at
        // once.
        dialogs.paths.push_back(file);
        dialogs.answers.push_back(true);
        QTest::mouseClick(window.Button_ExportCsv, Qt::LeftButton);
        // A failed ASSERT here leaves only this helper: the calling test goes on with its own
        // checks.
        ASSERT_TRUE(within(60000, [&] { return !window.exporting(); }));
    }

    // Declared before history, so it is destroyed after it: the database is let go before its
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<IHistory> history;
    FakeExportDialogs dialogs;
};

}  // namespace

TEST_F(HistoryWindowTest, TimesAreLocalAndTheHeaderNamesTheZone) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows takes the time zone from the system's settings, not from TZ: the "
                    "test cannot give the process one";
#endif
    // Set before the window is made and declared before it, so the zone holds for the window's
    // whole life.
    LocalZone zone("Europe/Berlin");
    ASSERT_EQ(
        history->record(productionRow(1, QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC))),
        RecordOutcome::Stored);
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    ASSERT_TRUE(settled(window));
    const QAbstractItemModel& m = *window.tbl_History->model();
    EXPECT_EQ(m.headerData(HistoryTableModel::Time, Qt::Horizontal).toString(),
              "Time (Europe/Berlin)");
    // 11:00 UTC in January is 12:00 in Berlin.
    EXPECT_TRUE(m.index(0, HistoryTableModel::Time).data().toString().endsWith("12:00:00"))
        << m.index(0, HistoryTableModel::Time).data().toString().toStdString();
    // The header must change in the open window, without a new load.
    window.SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(m.headerData(HistoryTableModel::Time, Qt::Horizontal).toString(),
              "Zeit (Europe/Berlin)");
}

TEST_F(HistoryWindowTest, TellsTheCountsAndWhatTheFilterSearches) {
    for (int serial = 1; serial <= 3; ++serial) {
        HistoryRow r = productionRow(serial, QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC));
        // Serials 1 and 2 keep the GTIN that productionRow gives; only the third differs, so that
        // a filter by GTIN can tell them apart.
        if (serial == 3) r.gtin = 4052899000024;
        ASSERT_EQ(history->record(r), RecordOutcome::Stored);
    }
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(window.lbl_Rows->text(), "3 of 3 rows");
    // The window is never shown in this test, so isVisible would be false for every label;
    // isVisibleTo tells whether the label would appear with the window.
    EXPECT_FALSE(window.lbl_Pending->isVisibleTo(&window));
    EXPECT_FALSE(window.lbl_FilterNote->isVisibleTo(&window));

    // Text with letters matches nothing and brings up the note; it is not ignored, which would
    // leave 3 of 3 rows.
    window.edt_Filter->setText(QStringLiteral("Line 1"));
    ASSERT_TRUE(settled(window));
    EXPECT_TRUE(window.lbl_FilterNote->isVisibleTo(&window));
    EXPECT_EQ(window.lbl_FilterNote->text(),
              "Only GTIN or serial numbers are searched: enter digits only.");
    EXPECT_EQ(window.lbl_Rows->text(), "0 of 3 rows");

    window.edt_Filter->setText(QStringLiteral("4052899000017"));
    ASSERT_TRUE(settled(window));
    EXPECT_FALSE(window.lbl_FilterNote->isVisibleTo(&window));
    // Two of the three rows carry this GTIN; the third has the one ending in 24.
    EXPECT_EQ(window.lbl_Rows->text(), "2 of 3 rows");

    window.SetLanguage(QStringLiteral("Deutsch"));
    // No wait for a load here: a change of language must word the present counts anew by itself.
    EXPECT_EQ(window.lbl_Rows->text(), "2 von 3 Zeilen");
    window.edt_Filter->setText(QStringLiteral("abc"));
    ASSERT_TRUE(settled(window));
    EXPECT_TRUE(window.lbl_FilterNote->isVisibleTo(&window));
    EXPECT_EQ(window.lbl_FilterNote->text(),
              "Gesucht wird nur nach GTIN oder Seriennummer: bitte nur Ziffern eingeben.");
}

TEST_F(HistoryWindowTest, EveryColumnIsWholeAtTheDefaultSize) {
    const QFontMetrics fm(QApplication::font());
    // If narrow and wide letters measured the same, the widths compared below would prove nothing.
    ASSERT_LT(fm.horizontalAdvance("iiii"), fm.horizontalAdvance("WWWW")) << "no real font";
    // The widest values each column holds in practice.
    HistoryRow r = productionRow(999999999);
    r.station = QStringLiteral("Station 12");
    r.operation = HistoryOperation::Production;
    r.result = -114;
    r.verified = false;
    r.message =
        QStringLiteral("Verification failed: the values read back differ from those written");
    ASSERT_EQ(history->record(r), RecordOutcome::Stored);

    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        THistoryWindow window(nullptr, *history, QString::fromLatin1(language), dialogs);
        window.show();
        ASSERT_TRUE(settled(window));
        // Lets pending layout and resize events through, so that the widths are the final ones.
        QCoreApplication::processEvents();
        QTableView* table = window.tbl_History;
        QHeaderView* header = table->horizontalHeader();
        const int visible = table->viewport()->width();
        for (int c = 0; c < HistoryTableModel::kColumns; ++c) {
            SCOPED_TRACE(c);
            // Together with the next check, this keeps each column inside the viewport, so nothing
            // has to be scrolled sideways. For example, a column at 700 that is 120 wide needs a
            // viewport of at least 820.
            EXPECT_GE(header->sectionViewportPosition(c), 0);
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), visible);
            if (c == HistoryTableModel::Message) {
                EXPECT_GE(header->sectionSize(c), 150);  // the rest of the width, elided
                continue;
            }
            // Asks the cell's own delegate, with the table's font, how much width the value needs
            // to be drawn uncut.
            QStyleOptionViewItem option;
            option.font = table->font();
            option.fontMetrics = table->fontMetrics();
            option.widget = table;
            const QModelIndex cell = table->model()->index(0, c);
            EXPECT_GE(header->sectionSize(c),
                      table->itemDelegateForIndex(cell)->sizeHint(option, cell).width())
                << cell.data().toString().toStdString();
            // The header's label can be wider than the values below it, so it is checked on its
            // own.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        }
    }
}

// The date pickers in the system's locale where it speaks the UI language. The German system
// locale is only read at the start of a process: the test runs itself again with one.
TEST(HistoryWindowDates, FollowTheLanguageAndTheSystemLocale) {
    // This test has a suite of its own and no fixture, so that the filter at its end runs it alone
    // in the second process.
    QTemporaryDir dir;
    FakeExportDialogs dialogs;
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    auto shown = [&](const char* language) {
        THistoryWindow window(nullptr, *history, QString::fromLatin1(language), dialogs);
        // The 16th cannot be taken for a month, so the text shows plainly which order the picker
        // uses.
        window.dt_From->setDate(QDate(2026, 11, 16));
        return window.dt_From->text();
    };
    // The branch of the second process. Its return comes before the rerun below; without it, each
    // process would start another.
    if (QLocale::system().language() == QLocale::German) {
        EXPECT_EQ(shown("Deutsch"), "16.11.2026");
        EXPECT_EQ(shown("English"), "16/11/2026");  // English as written in Germany
        return;
    }
    EXPECT_EQ(shown("Deutsch"), "16.11.2026");
    EXPECT_EQ(shown("English"), "11/16/2026");

    RerunUnderGermanSystemLocale("HistoryWindowDates.*");
}

TEST_F(HistoryWindowTest, NewRowsJoinAtTheTopButNeverShiftADeeperPage) {
    // Row 0 lies 1000 s in the past and row 299 lies 701 s, so the highest serial is the newest
    // and stands at the top.
    for (int serial = 0; serial < 300; ++serial)
        ASSERT_EQ(history->record(productionRow(
                      serial, QDateTime::currentDateTimeUtc().addSecs(serial - 1000))),
                  RecordOutcome::Stored);
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    window.show();
    ASSERT_TRUE(settled(window));
    const QAbstractItemModel& m = *window.tbl_History->model();
    auto firstSerial = [&] { return m.index(0, HistoryTableModel::Serial).data().toString(); };
    ASSERT_EQ(firstSerial(), "299");

    // At the top: a new row shows up by itself within a few seconds.
    ASSERT_EQ(history->record(productionRow(1000)), RecordOutcome::Stored);
    // Three polling intervals leave room for a poll that has just passed and for the load after
    // it.
    EXPECT_TRUE(within(3 * THistoryWindow::kPollMs, [&] { return firstSerial() == "1000"; }));
    EXPECT_EQ(window.lbl_Rows->text(), "301 of 301 rows");

    // Further down: the rows stay where they are, and the count of new ones is told.
    QScrollBar* bar = window.tbl_History->verticalScrollBar();
    // Rows come in pages, and reaching the end fetches the next one. Each page moves the maximum
    // further down, so the bar is set again on every round until all 301 rows are there.
    ASSERT_TRUE(within(10000, [&] {
        bar->setValue(bar->maximum());
        return m.rowCount() >= 301;
    }));
    const int position = bar->value();
    // At position 0 the window would count as being at the top, and the check below would test the
    // wrong case.
    ASSERT_GT(position, 0);
    ASSERT_EQ(history->record(productionRow(1001)), RecordOutcome::Stored);
    EXPECT_TRUE(within(3 * THistoryWindow::kPollMs, [&] {
        return window.lbl_Rows->text() == "301 of 301 rows · 1 new: Refresh shows them";
    })) << window.lbl_Rows->text().toStdString();
    // Row and scroll position are both checked: rows put in above could leave the bar's value as
    // it was and still shift what the user reads.
    EXPECT_EQ(firstSerial(), "1000");
    EXPECT_EQ(bar->value(), position);
}

TEST_F(HistoryWindowTest, ExportKeepsFormulasAsTextAndNeverWritesAHeaderOnlyFile) {
    HistoryRow r = productionRow(7, QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC));
    // Fixed ids and times make the exported bytes predictable. Each further row is one second
    // later, and the export lists the newest first: id-3, id-2, id-1.
    r.id = QStringLiteral("id-1");
    r.station = QStringLiteral("=HYPERLINK(\"http://example.invalid\",\"x\")");
    r.message = QStringLiteral("@SUM(1+1)");
    r.result = -3;  // a number stays a number
    ASSERT_EQ(history->record(r), RecordOutcome::Stored);
    r.id = QStringLiteral("id-2");
    r.timeUtc = r.timeUtc.addSecs(1);
    r.station = QStringLiteral("+Line");
    r.message = QStringLiteral("-1 and more");
    // Without a value, GTIN and verified become empty fields. The row object is used again, so
    // id-3 has them empty too.
    r.gtin.reset();
    r.verified.reset();
    ASSERT_EQ(history->record(r), RecordOutcome::Stored);
    r.id = QStringLiteral("id-3");
    r.timeUtc = r.timeUtc.addSecs(1);
    // A leading tab or carriage return is treated like the formula signs, so both are tried as
    // well.
    r.station = QStringLiteral("\tTab");
    r.message = QStringLiteral("\rCR, and a comma");
    ASSERT_EQ(history->record(r), RecordOutcome::Stored);

    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    ASSERT_TRUE(settled(window));
    const QString file = path("export.csv");
    exportTo(window, file);
    // Text that starts with =, +, -, @, tab or carriage return gets an apostrophe in front, while
    // the numeric result -3 does not. Quotes enclose only fields that hold a comma, a quote or a
    // line break, and quotes inside are doubled: =HYPERLINK("… becomes "'=HYPERLINK(""….
    EXPECT_EQ(
        fileBytes(file),
        "id,time_utc,station,operation,gtin,serial,eeprom,result,message,verified\r\n"
        "id-3,2026-01-15T11:00:02.000Z,'\tTab,production,,7,FE 7F 3F 00 00 00 00 00 40,-3,"
        "\"'\rCR, and a comma\",\r\n"
        "id-2,2026-01-15T11:00:01.000Z,'+Line,production,,7,FE 7F 3F 00 00 00 00 00 40,-3,"
        "'-1 and more,\r\n"
        "id-1,2026-01-15T11:00:00.000Z,\"'=HYPERLINK(\"\"http://example.invalid\"\",\"\"x\"\")"
        "\",production,4052899000017,7,FE 7F 3F 00 00 00 00 00 40,-3,'@SUM(1+1),1\r\n");
    EXPECT_EQ(window.lbl_Export->text(), "Exported 3 rows to " + QDir::toNativeSeparators(file));

    // Nothing matches: told, and the earlier file stays as it was.
    const QByteArray before = fileBytes(file);
    window.edt_Filter->setText(QStringLiteral("123"));
    ASSERT_TRUE(settled(window));
    // The target exists already, so this shows that an export without rows does not even empty it;
    // the next one, to a new name, shows that no file with only a header appears.
    exportTo(window, file);
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(window.lbl_Export->text(), "No rows match: nothing was exported, " +
                                             QDir::toNativeSeparators(file) + " was not written");
    exportTo(window, path("new.csv"));
    EXPECT_FALSE(QFile::exists(path("new.csv")));
    // The outcome is told in the label alone; no message box may open for it.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// A large history, as a factory collects it over years, made fast by SQL.
TEST_F(HistoryWindowTest, ALargeHistoryIsSortedAndExportedWithoutStallingTheGuiThread) {
    // An unset variable, or one that is no number, reads as 0 and gives the default. The checks
    // below need at least 255 rows: a full page of 200, and one row whose changing EEPROM byte
    // reaches FF.
    const int rows = qEnvironmentVariableIntValue("KX_LARGE_HISTORY_ROWS") > 0
                         ? qEnvironmentVariableIntValue("KX_LARGE_HISTORY_ROWS")
                         : 200000;
    QElapsedTimer clock;
    clock.start();
    {
        // The block ends the life of the connection and the query before removeDatabase, which
        // must not be called while either still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "large-fill");
        db.setDatabaseName(history->target().localFile);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Row i lies i times 20 s after the start of 2024, so 200000 rows span about 46 days.
        // Every 50th has result 9, every 7th has no verified value. The %02X for printf stays as
        // it is, because arg fills only the lowest-numbered marker, %1.
        ASSERT_TRUE(q.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO history (id, time_utc, station, operation, gtin, serial, eeprom, "
                "result, message, verified) SELECT lower(hex(randomblob(16))), "
                "strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 20) || ' seconds'), "
                "'Line ' || (i % 3 + 1), 'production', 4052899000017 + (i % 5) * 7, 100000 + i, "
                "printf('FE 7F 3F %02X 00 00 00 00 40', i % 256), CASE WHEN i % 50 = 0 THEN 9 "
                "ELSE 0 END, 'OK', CASE WHEN i % 7 = 0 THEN NULL ELSE i % 2 END FROM n")
                .arg(rows)));
        db.close();
    }
    QSqlDatabase::removeDatabase("large-fill");
    std::cout << "[ measure  ] " << rows << " rows made in " << clock.elapsed() << " ms\n";

    GuiGaps gaps;
    // Started before the window is made, so that its construction counts as well.
    gaps.start();
    THistoryWindow window(nullptr, *history, QStringLiteral("English"), dialogs);
    window.show();
    ASSERT_TRUE(settled(window));
    std::cout << "[ measure  ] open: longest GUI gap " << gaps.stop() << " ms\n";
    EXPECT_EQ(window.lbl_Rows->text(), QLocale(QLocale::English).toString(rows) + " of " +
                                           QLocale(QLocale::English).toString(rows) + " rows");

    // The worst gap of the sorts and of the full export. The gap while opening is only printed and
    // does not count towards the limit at the end.
    qint64 longest = 0;
    for (const int column :
         {HistoryTableModel::Result, HistoryTableModel::Eeprom, HistoryTableModel::Verified}) {
        SCOPED_TRACE(column);
        gaps.start();
        clock.restart();
        // The first click on a column sorts upwards, the second turns it round. Each load is
        // awaited, so the second click does not cut the first one short.
        clickHeader(window.tbl_History, column);  // going up
        ASSERT_TRUE(settled(window));
        clickHeader(window.tbl_History, column);  // going down
        ASSERT_TRUE(settled(window));
        const qint64 gap = gaps.stop();
        longest = std::max(longest, gap);
        std::cout << "[ measure  ] sort by column " << column << " both ways: " << clock.elapsed()
                  << " ms, longest GUI gap " << gap << " ms\n";
        EXPECT_EQ(window.model().sortOrder(), Qt::DescendingOrder);
        // After sorting, the model holds just the first page of 200 rows, however many match.
        ASSERT_EQ(window.model().rowCount(), 200);
        const HistoryRow& top = window.model().rowAt(0);
        if (column == HistoryTableModel::Result) {
            // Upwards, a 0 would stand here; 9 is the largest result that the fill wrote.
            EXPECT_EQ(top.result, 9);
        } else if (column == HistoryTableModel::Eeprom) {
            // The fourth byte runs from 00 to FF with the row number, so the largest value ends up
            // on top.
            EXPECT_TRUE(top.eeprom.startsWith("FE 7F 3F FF"));
        } else {
            // Going down, true comes before false, and the rows without a value must not come
            // first.
            EXPECT_EQ(top.verified, std::optional(true));
        }
    }

    const QString file = path("all.csv");
    gaps.start();
    clock.restart();
    exportTo(window, file);
    const qint64 exportGap = gaps.stop();
    std::cout << "[ measure  ] export of " << rows << " rows: " << clock.elapsed()
              << " ms, longest GUI gap " << exportGap << " ms\n";
    longest = std::max(longest, exportGap);
    const QByteArray all = fileBytes(file);
    // One line for each row and one for the header. Counting line ends works because no field of
    // the filled rows contains one.
    EXPECT_EQ(all.count('\n'), rows + 1);
    EXPECT_EQ(window.lbl_Export->text(), "Exported " + QLocale(QLocale::English).toString(rows) +
                                             " rows to " + QDir::toNativeSeparators(file));

    // A cancelled export leaves the old file whole and no half file beside it.
    dialogs.paths.push_back(file);
    dialogs.answers.push_back(true);
    window.ExportCsv();
    // Cancels only once some progress shows, so that the export is really under way and has
    // something to clean up.
    ASSERT_TRUE(within(20000, [&] { return window.pb_Export->value() > 0; }));
    QTest::mouseClick(window.Button_CancelExport, Qt::LeftButton);
    ASSERT_TRUE(within(20000, [&] { return !window.exporting(); }));
    EXPECT_EQ(window.lbl_Export->text(),
              "Export cancelled: " + QDir::toNativeSeparators(file) + " was not written");
    // The list is polled, as the cleanup may end a little after exporting() turns false. The
    // filter finds .csv anywhere in a name, so a partial file with an ending added to it would
    // show up too.
    EXPECT_TRUE(within(5000, [&] {
        return QDir(dir.path()).entryList(QDir::Files).filter(".csv") == QStringList{"all.csv"};
    })) << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    // Compared as a plain truth value: EXPECT_EQ would print both whole files on a failure.
    EXPECT_TRUE(fileBytes(file) == all);

    // A production cycle waits 3 s for the next luminaire: the window must never take a
    // noticeable part of that.
    EXPECT_LT(longest, 300);
}
