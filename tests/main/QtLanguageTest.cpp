// Qt's own dialogs in the program's language, whatever the system's locale: File > open on the
// real main window, and the replace question of an export, read as the user sees them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <optional>

#include "main/KravixTool_Main.h"
#include "main/QtDialogs.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"
#include "windows/HistoryWindow.h"

namespace {

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The texts of a dialog's buttons, labels and choice boxes, without their mnemonics.
QStringList TextsOf(QWidget* dialog) {
    QStringList texts;
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible()) texts << Plain(b->text());
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        if (l->isVisible()) texts << Plain(l->text());
    for (const QComboBox* c : dialog->findChildren<QComboBox*>())
        if (c->isVisible()) texts << c->currentText();
    return texts;
}

QAction* OpenEntry(TFrm_KX_Arch& window) {
    QMenu* file = window.menuBar()->actions().constFirst()->menu();
    return file->actions().constFirst();
}

class QtLanguage : public ::testing::Test {
  protected:
    void SetUp() override {
        // The system speaks English here: German dialogs can only come from the program.
        ASSERT_NE(QLocale::system().language(), QLocale::German);
        window.FormCreate();
        window.show();
    }

    // File > open as the user opens it; the dialog's texts, then Escape.
    QStringList openDialogTexts() {
        QStringList texts;
        QString className;
        ModalScript script({[&](QWidget* modal) {
            className = QString::fromLatin1(modal->metaObject()->className());
            texts = TextsOf(modal);
            ModalScript::press(Qt::Key_Escape);
        }});
        OpenEntry(window)->trigger();
        // The dialog opens without holding up the window: it is answered after the menu item.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !className.isEmpty(); }, 5000));
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(className, "QFileDialog");
        return texts;
    }

    // Qt's catalogue stays read once a test of the same process turned German.
    const bool catalogueReadEarlier =
        !QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty();
    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound{log};
    TFrm_KX_Arch window{driver, sound, ProgramPaths::forProgram(dir.path())};
};

TEST_F(QtLanguage, TheOpenDialogSpeaksTheProgramsLanguageBothWays) {
    window.controller().Deutsch1Click();
    const QStringList german = openDialogTexts();
    for (const char* text : {"Öffnen", "Abbrechen", "Suchen in:", "Dateiname:"})
        EXPECT_TRUE(german.contains(QString::fromUtf8(text)))
            << text << " not in: " << german.join(" | ").toStdString();
    EXPECT_FALSE(german.contains("Cancel")) << german.join(" | ").toStdString();

    window.controller().English1Click();
    const QStringList english = openDialogTexts();
    for (const char* text : {"Open", "Cancel", "Look in:", "File name:"})
        EXPECT_TRUE(english.contains(QString::fromUtf8(text)))
            << text << " not in: " << english.join(" | ").toStdString();
}

TEST_F(QtLanguage, AProgramStartedInEnglishReadsQtsCatalogueOnlyWhenItTurnsGerman) {
    if (catalogueReadEarlier) GTEST_SKIP() << "an earlier test of this process turned German";
    // Started (SetUp) and turned English again: nothing read.
    window.controller().English1Click();
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());
    EXPECT_TRUE(openDialogTexts().contains("Cancel"));

    window.controller().Deutsch1Click();
    const QStringList german = openDialogTexts();
    EXPECT_TRUE(german.contains("Abbrechen")) << german.join(" | ").toStdString();
}

TEST_F(QtLanguage, TheReplaceQuestionAnswersJaOrNeinInGerman) {
    window.controller().Deutsch1Click();
    QtDialogs port(&window);
    QtExportDialogs dialogs(port, &window);
    QStringList buttons;
    ModalScript script({[&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            for (const QAbstractButton* b : box->buttons()) buttons << Plain(b->text());
        ModalScript::press(Qt::Key_Escape);
    }});
    std::optional<bool> replace;
    dialogs.askYesNo(QString::fromUtf8("year.csv existiert bereits. Ersetzen?"),
                     [&replace](bool answer) { replace = answer; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return replace.has_value(); }, 5000));
    EXPECT_EQ(replace, std::optional<bool>(false));
    EXPECT_EQ(script.unexpected, 0);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Ja", "Nein"}));
}

}  // namespace
