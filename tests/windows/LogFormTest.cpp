/*
 * Checks the log's line store, LogLines, and the TFormLog window that shows, saves and clears
 * those lines. LogLines gets its measuring function from outside, so its own tests count
 * characters where the window's tests use font widths. Saving asks FakeDialogs for a file name:
 * the answer has to be queued before SaveToFile is called, and the requests and messages are read
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include "tests/support/PortFakes.h"
#include "windows/LogForm.h"

namespace {
// The marker keeps a file that was never written apart from an empty one; both would otherwise
// read as no bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

TEST(LogLines, PrefixIsDateTimeAndSemicolons) {
    LogLines lines([](const QString& s) { return int(s.size()); });
    const QDateTime t(QDate(2026, 12, 14), QTime(11, 44, 48));
    EXPECT_EQ(lines.add(false, "abc", t), "abc");
    const QString stamped = lines.add(true, "abc", t);
    // The expected stamp comes from the same helpers, so the test does not depend on their date
    // format; only minutes and seconds are fixed literally below.
    EXPECT_EQ(stamped, HF_ShortDateStr(t) + ";" + HF_LongTimeStr(t) + ";abc");
    EXPECT_TRUE(HF_LongTimeStr(t).contains("44:48")) << HF_LongTimeStr(t).toStdString();
    EXPECT_TRUE(lines.add(true, "", t).endsWith(";"));
}

TEST(LogLines, ManyLinesAreMeasuredOnceEach) {
    int measured = 0;
    LogLines lines([&](const QString& s) {
        ++measured;
        return int(s.size());
    });
    // Measuring all lines again at each add would take about 5 billion calls instead of 100000.
    for (int i = 0; i < 100000; ++i) lines.add(false, QString::number(i), QDateTime());
    EXPECT_EQ(measured, 100000);
    // The longest text is "99999": 5 characters plus the margin of 10 gives 15.
    EXPECT_EQ(lines.horizontalExtent(), 5 + 10);
}

TEST(TFormLog, SaveWritesEveryLineWithCrLfAndAnEmptyListAsAnEmptyFile) {
    EventLog log;
    FakeDialogs dialogs(log);
    QTemporaryDir dir;
    TFormLog form(nullptr, dialogs);

    const QString empty = QDir(dir.path()).filePath("empty.txt");
    dialogs.saveAnswers.push_back(empty);
    form.SaveToFile();
    EXPECT_EQ(readAll(empty), QByteArray());
    // The size is asserted first, since indexing an empty list below would be undefined.
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].title, "Save the log-file");
    EXPECT_EQ(dialogs.saveRequests[0].filter, "Text file|*.txt");
    EXPECT_EQ(dialogs.saveRequests[0].defaultSuffix, "txt");
    EXPECT_EQ(dialogs.saveRequests[0].directory, QDir::currentPath());

    form.AddLine(false, "first");
    form.AddLine(false, "second");
    const QString two = QDir(dir.path()).filePath("two.txt");
    dialogs.saveAnswers.push_back(two);
    form.SaveToFile();
    // The last line ends in CR LF too. readAll opens without text mode, so the CRs reach the
    // comparison.
    EXPECT_EQ(readAll(two), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(form.ListBox_Log->model()->rowCount(), 2);  // saving keeps the lines

    dialogs.saveAnswers.push_back(QString());  // cancelled: nothing written
    form.SaveToFile();

    const QString bad = QDir(dir.path()).filePath("missing/dir/x.txt");
    dialogs.saveAnswers.push_back(bad);
    form.SaveToFile();
    // One message in total: the two good saves and the cancelled one must have stayed silent.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("x.txt"));

    form.Button_Clear->click();
    EXPECT_EQ(form.ListBox_Log->model()->rowCount(), 0);
    EXPECT_TRUE(form.logLines().lines().isEmpty());
}

TEST(TFormLog, TheListScrollsToTheEndOfItsWidestLine) {
    EventLog log;
    FakeDialogs dialogs(log);
    TFormLog form(nullptr, dialogs);
    form.show();
    QListView* list = form.ListBox_Log;
    const QFontMetrics fm = list->fontMetrics();
    // The wide line ends in a full-height letter; an ellipsis would leave only low dots.
    const QString wide = QStringLiteral("KX_SC_WriteEepValues; ") + QString(120, 'x') + "END";
    const int extent = fm.horizontalAdvance(wide) + 10;
    // The line has to be wider than the view, or there would be nothing to scroll.
    ASSERT_GT(extent, list->viewport()->width());

    // Rows laid out by the last, short line would cut the wide one off.
    form.AddLine(false, "short");
    form.AddLine(false, wide);
    form.AddLine(false, "last");
    // The view lays out its rows later, from the event loop; the scroll range is current only
    // after this.
    QCoreApplication::processEvents();
    QScrollBar* bar = list->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // At its maximum the bar puts the end of the extent at the view's right edge: an extent of
    // 1000 in a view of 300 gives 700.
    EXPECT_EQ(bar->maximum(), extent - list->viewport()->width());

    bar->setValue(bar->maximum());
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(1, 0));
    int lastInkColumn = -1;
    // Columns run left to right, so the last hit is the rightmost one. Ink is a pixel with green
    // above 128, that is, light text on a dark ground.
    for (int x = 0; x < shot.width(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (shot.pixelColor(x, y).green() > 128) lastInkColumn = x;
    // The end of the wide line shows within the 10 pixels left after it.
    EXPECT_GE(lastInkColumn, shot.width() - 10 - fm.horizontalAdvance('D'));
    EXPECT_LT(lastInkColumn, shot.width() - 4);
    int inkRowsOfTheLastLetter = 0;
    // Counts the rows with ink in the last letter's columns. With an advance of 9 and the last ink
    // at 280 these are 273 to 280. A "D" fills about the capital height, the dots of an ellipsis
    // only a few rows.
    for (int y = row.top(); y <= row.bottom(); ++y) {
        bool ink = false;
        for (int x = lastInkColumn - fm.horizontalAdvance('D') + 2; x <= lastInkColumn; ++x)
            ink = ink || shot.pixelColor(x, y).green() > 128;
        inkRowsOfTheLastLetter += ink ? 1 : 0;
    }
    EXPECT_GE(inkRowsOfTheLastLetter, fm.capHeight() - 1);

    // After "clear" the extent follows the new lines only.
    form.Button_Clear->click();
    form.AddLine(false, "short again");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(form.logLines().horizontalExtent(), fm.horizontalAdvance("short again") + 10);
}

TEST(TFormLog, CloseButtonIsHiddenByDisableCloseButton) {
    EventLog log;
    FakeDialogs dialogs(log);
    TFormLog form(nullptr, dialogs);
    // A child of a window that is not shown is never visible, so the first check would pass
    // without proving anything.
    form.show();
    form.DisableCloseButton();
    EXPECT_FALSE(form.Button_Close->isVisible());
    form.EnableCloseButton();
    EXPECT_TRUE(form.Button_Close->isVisible());
}
