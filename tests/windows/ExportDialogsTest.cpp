// An export's questions answered later, as the real dialogs do: the file is written only when the
// user wants it and the window still does, and an existing file is never replaced unasked.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "windows/ExportDialogs.h"

namespace {

// Holds each question's answer callback until the test answers it.
struct LaterDialogs final : IExportDialogs {
    std::function<void(const QString&)> fileAnswer;
    std::function<void(bool)> yesNoAnswer;
    QStringList questions;
    void askExportFileName(const QString&, const QString&, const QString&,
                           const std::function<void(const QString&)>& chosen) override {
        fileAnswer = chosen;
    }
    void askYesNo(const QString& question, const std::function<void(bool)>& answered) override {
        questions << question;
        yesNoAnswer = answered;
    }
    void showMessage(const QString&) override {}
};

}  // namespace

TEST(ExportDialogs, WritesOnlyWhatTheUserAndTheWindowStillWant) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fresh = dir.filePath("fresh.csv");
    const QString existing = dir.filePath("existing.csv");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* name;
        QString path;           // the file dialog's answer
        bool wantedAfterFile;   // the window still there when the file is chosen
        bool replace;           // the answer to "replace it?", when asked
        bool wantedAfterYesNo;  // the window still there when that answer comes
        bool asked;             // whether "replace it?" is asked
        bool written;
    };
    const Case cases[] = {
        {"new file", fresh, true, false, true, false, true},
        {"cancelled", QString(), true, true, true, false, false},
        {"window gone while choosing", fresh, false, true, true, false, false},
        {"existing, replace", existing, true, true, true, true, true},
        {"existing, keep", existing, true, false, true, true, false},
        {"window gone while asked to replace", existing, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaterDialogs dialogs;
        bool wanted = true;
        QStringList written;
        AskExportFile(
            dialogs, UiLanguage::english(), "Export", fresh, "CSV files (*.csv)",
            [&] { return wanted; }, [&](const QString& path) { written << path; });
        ASSERT_TRUE(dialogs.fileAnswer);
        EXPECT_TRUE(written.isEmpty());  // nothing before the answer
        wanted = c.wantedAfterFile;
        dialogs.fileAnswer(c.path);
        EXPECT_EQ(bool(dialogs.yesNoAnswer), c.asked);
        if (dialogs.yesNoAnswer) {
            EXPECT_EQ(dialogs.questions.value(0),
                      QDir::toNativeSeparators(existing) + " already exists. Replace it?");
            wanted = c.wantedAfterYesNo;
            dialogs.yesNoAnswer(c.replace);
        }
        EXPECT_EQ(written.join('|').toStdString(), c.written ? c.path.toStdString() : "");
    }
}
