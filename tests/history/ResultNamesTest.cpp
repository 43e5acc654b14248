// The result codes' one table: the History window names each stored code as the command line
// does, and the command line's help lists the same codes.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "history/ResultCodes.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/FakeExportDialogs.h"
#include "windows/HistoryWindow.h"

namespace {

TEST(ResultNames, TheHistoryWindowNamesEachStoredCode) {
    QTemporaryDir dir;
    std::unique_ptr<IHistory> history =
        openHistory(QStringLiteral("Line 1"), QString(), dir.path());
    // Oldest first: the window shows the newest on top.
    const qint64 codes[] = {0, 5, 8, 9, 10, 11, -1, 99};
    QDateTime t = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);
    for (qint64 code : codes) {
        HistoryRow row = productionRow(100 + code, t);
        row.result = code;
        ASSERT_EQ(history->record(row), RecordOutcome::Stored);
        t = t.addSecs(60);
    }
    FakeExportDialogs dialogs;
    THistoryWindow window(nullptr, *history, QStringLiteral("Deutsch"), dialogs);
    ASSERT_TRUE(window.model().waitUntilLoaded(10000));
    const QAbstractItemModel& m = *window.tbl_History->model();
    ASSERT_EQ(m.rowCount(), int(std::size(codes)));

    QStringList texts, names;
    for (int r = m.rowCount() - 1; r >= 0; --r) {
        texts << m.index(r, HistoryTableModel::Result).data().toString();
        names << m.index(r, HistoryTableModel::Result).data(Qt::ToolTipRole).toString();
    }
    EXPECT_EQ(texts, QStringList({"0", "5", "8", "9", "10", "11", "-1", "99"}));
    // The names are the command line's, in either language; a code not ours (a write still
    // going on, a newer program's) has none.
    EXPECT_EQ(names, QStringList({"ok", "no GTIN", "driver failure", "verification mismatch",
                                  "interrupted", "battery low", "", ""}));
}

TEST(ResultNames, EachCodeHasOneDistinctNameAndNoneIsTheUsageError) {
    QStringList names;
    for (const ResultCodeEntry& entry : kResultCodes) {
        SCOPED_TRACE(int(entry.code));
        EXPECT_NE(int(entry.code), 2) << "2 is the command line's usage error";
        EXPECT_EQ(findResultCode(qint64(entry.code)), &entry);
        names << QString::fromLatin1(entry.name);
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), int(std::size(kResultCodes)));
}

}  // namespace
