#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>

#include "tests/support/Fakes.h"
#include "windows/LogForm.h"

namespace {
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
    EXPECT_EQ(stamped, HF_ShortDateStr(t) + ";" + HF_LongTimeStr(t) + ";abc");
    EXPECT_TRUE(HF_LongTimeStr(t).contains("44:48")) << HF_LongTimeStr(t).toStdString();
    EXPECT_TRUE(lines.add(true, "", t).endsWith(";"));
}

TEST(LogLines, ExtentFollowsTheWidestLineAndStartsAgainAfterClear) {
    LogLines lines([](const QString& s) { return int(s.size()) * 7; });
    const QDateTime t;
    lines.add(false, "abcd", t);
    EXPECT_EQ(lines.horizontalExtent(), 4 * 7 + 10);
    lines.add(false, "a", t);
    EXPECT_EQ(lines.horizontalExtent(), 4 * 7 + 10);
    lines.add(false, "abcdefgh", t);
    EXPECT_EQ(lines.horizontalExtent(), 8 * 7 + 10);
    lines.clear();
    EXPECT_TRUE(lines.lines().isEmpty());
    lines.add(false, "ab", t);
    EXPECT_EQ(lines.horizontalExtent(), 2 * 7 + 10);
}

TEST(LogLines, ManyLinesAreMeasuredOnceEach) {
    int measured = 0;
    LogLines lines([&](const QString& s) {
        ++measured;
        return int(s.size());
    });
    for (int i = 0; i < 100000; ++i) lines.add(false, QString::number(i), QDateTime());
    EXPECT_EQ(measured, 100000);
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
    EXPECT_EQ(readAll(two), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(form.ListBox_Log->model()->rowCount(), 2);  // saving keeps the lines

    dialogs.saveAnswers.push_back(QString());  // cancelled: nothing written
    form.SaveToFile();

    const QString bad = QDir(dir.path()).filePath("missing/dir/x.txt");
    dialogs.saveAnswers.push_back(bad);
    form.SaveToFile();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("x.txt"));

    form.Button_Clear->click();
    EXPECT_EQ(form.ListBox_Log->model()->rowCount(), 0);
    EXPECT_TRUE(form.logLines().lines().isEmpty());
}

TEST(TFormLog, CloseButtonIsHiddenByDisableCloseButton) {
    EventLog log;
    FakeDialogs dialogs(log);
    TFormLog form(nullptr, dialogs);
    form.show();
    form.DisableCloseButton();
    EXPECT_FALSE(form.Button_Close->isVisible());
    form.EnableCloseButton();
    EXPECT_TRUE(form.Button_Close->isVisible());
}
