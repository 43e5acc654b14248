// Help > operating instructions on Linux: the desktop's opener (xdg-open) is run and its exit
// status read, so a desktop without a program for the file is noticed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "main/KravixTool_Main.h"
#include "main/QtDialogs.h"
#include "windows/AccessibleControls.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
namespace {

// An xdg-open of our own first on the PATH: it notes its argument and ends with the given status,
// as the real one ends with 3 when no program takes the file.
struct FakeOpener {
    QTemporaryDir bin;
    QByteArray oldPath = qgetenv("PATH");
    explicit FakeOpener(int status) {
        QFile script(bin.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(argsFile())
                         .arg(status)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    }
    ~FakeOpener() { qputenv("PATH", oldPath); }
    QString argsFile() const { return bin.filePath("args"); }
    QByteArray args() const {
        QFile f(argsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

TEST(OpenWithDesktop, TheOpenersExitStatusTellsWhetherTheFileWasShown) {
    const QString guide = QStringLiteral("/opt/kravix/share/kravix-tool/KravixTool_en.pdf");
    for (const int status : {0, 3, 4}) {
        SCOPED_TRACE(status);
        FakeOpener opener(status);
        QWidget window;
        QtDialogs dialogs(&window);
        int failures = 0;
        dialogs.openWithDesktop(guide, [&failures] { ++failures; });

        // The call returns at once; the answer comes with the opener's end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opener.args() == guide.toUtf8(); }, 5000));
        if (status == 0) {
            QTest::qWait(300);
            EXPECT_EQ(failures, 0);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, 5000));
            EXPECT_EQ(failures, 1);
        }
    }
}

// The user's way: Help > operating instructions in the real window on a desktop without a PDF
// viewer; the box says which file could not be shown.
TEST(OpenWithDesktop, TheHelpMenuTellsInABoxThatTheGuideCouldNotBeShown) {
    ControllerHarness h;
    const QString guide = QDir(h.programDir()).filePath("KravixTool_en.pdf");
    QFile pdf(guide);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.close();
    FakeOpener opener(3);
    TFrm_KX_Arch window(h.driver, h.sound, ProgramPaths::forProgram(h.programDir()));
    window.FormCreate();
    window.show();
    QString shown;
    ModalScript script({[&shown](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) shown = box->text();
        ModalScript::press(Qt::Key_Return);
    }});

    QAction* item = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu() && ShownText(menu->text()) == "help")
            for (QAction* a : menu->menu()->actions())
                if (ShownText(a->text()) == "operation instruction") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();

    // The box does not hold up the window: it is answered after the menu item has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.stepsRun() == 1 && !shown.isEmpty(); }, 5000));
    EXPECT_EQ(opener.args(), guide.toUtf8());
    EXPECT_EQ(shown, "The operating instructions " + QDir::toNativeSeparators(guide) +
                         " cannot be shown: no program for PDF files could open them. Please "
                         "install a PDF viewer.");
    EXPECT_EQ(script.unexpected, 0);
}
#endif

#ifdef Q_OS_WIN
// Help > operating instructions on Windows: the shell opens the guide; a guide that is not there,
// or a file no program is registered for, is the program's message to tell, and the shell shows
// no box of its own (which would come on top of it).
TEST(OpenWithDesktop, TheShellsRefusalIsNoticedWithoutABoxOfItsOwn) {
    QTemporaryDir dir;
    QFile unknown(dir.filePath(QStringLiteral("Anleitung für Prüfplatz.kravix-none")));
    ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
    unknown.close();
    for (const QString& file :
         {dir.filePath(QStringLiteral("KravixTool_ger.pdf")), unknown.fileName()}) {
        SCOPED_TRACE(file.toStdString());
        QWidget window;
        QtDialogs dialogs(&window);
        int failures = 0;
        dialogs.openWithDesktop(file, [&failures] { ++failures; });
        EXPECT_EQ(failures, 1);
    }
}
#endif
