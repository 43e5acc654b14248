// An installed program reads an administrator's defaults from the system's configuration folders
// under the user's own file, and writes only the user's file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/ControllerHarness.h"
#include "util/ProgramPaths.h"

#ifdef Q_OS_UNIX
namespace {

// Sets an environment variable for as long as the object lives and then puts the earlier state
// back. The old value is taken in the initialisers, before the body overwrites it.
struct ScopedEnv {
    ScopedEnv(const char* name, const QString& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* name;
    // Tells a variable that was unset from one that was empty, as qgetenv gives an empty array for
    // both.
    bool had;
    QByteArray old;
};

// The "(missing)" keeps a file that can't be opened apart from an empty one in a failed
// comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

// A program in the installed layout below a prefix, with the user's and the system's folders.
struct Installed : FakePorts {
    // Has to stay above the variables below, whose values at() builds from this folder.
    QTemporaryDir root;
    QString at(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    ScopedEnv configHome{"XDG_CONFIG_HOME", at("home/config")};
    ScopedEnv dataHome{"XDG_DATA_HOME", at("home/data")};
    // A colon separates the folders, and the earlier one takes precedence: etc/site before
    // etc/xdg.
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", at("etc/site") + ':' + at("etc/xdg")};
    FakeEditorControls editor;
    std::unique_ptr<MainController> controller;

    Installed() {
        const InstallLayout layout = InstallLayout::ofThisBuild();
        QDir().mkpath(at("prefix/bin"));
        if (!layout.desktopEntry.isEmpty())
            write(QDir(at("prefix/bin")).filePath(layout.desktopEntry), "[Desktop Entry]\n");
        // Built in the body, when the variables are set and the desktop entry is written, so the
        // program's paths are worked out with both in place.
        controller = std::make_unique<MainController>(MainControllerPorts{
            driver, view, editor, dialogs, sound, ProgramPaths::forProgram(at("prefix/bin"))});
        editor.logic = &controller->parameterEditor();
    }
    ~Installed() {
        // The editor lets go of its pointer before the controller that owns the parameter editor
        // is destroyed.
        editor.logic = nullptr;
        controller.reset();
    }
    QString userIni() const { return at("home/config/kravix-tool/Kravix_Tool.ini"); }
};

}  // namespace

TEST(SystemDefaults, AreReadUnderTheUsersFileKeyByKeyAndNeverWritten) {
    Installed t;
    if (InstallLayout::ofThisBuild().desktopEntry.isEmpty()) GTEST_SKIP() << "no installed layout";
    // The files overlap on purpose: Station is in both system files, Sound in the second and the
    // user's, DebugVersion in the second alone. Each expectation below thus shows which file a key
    // came from.
    const QByteArray site =
        "[General]\nStation=Line 9\nVerifyAfterWrite=1\nLanguage=Deutsch\n"
        "ProductionCycleMilliseconds=500\n";
    const QByteArray vendor = "; shipped\n[General]\nStation=Vendor\nDebugVersion=1\nSound=1\n";
    write(t.at("etc/site/kravix-tool/Kravix_Tool.ini"), site);
    write(t.at("etc/xdg/kravix-tool/Kravix_Tool.ini"), vendor);
    write(t.userIni(), "[General]\nSound=0\n");

    t.controller->FormCreate();
    const OperationContext& c = t.controller->context();
    EXPECT_EQ(t.controller->HistoryStation, "Line 9");  // the first system folder wins
    EXPECT_TRUE(c.VerifyAfterWrite);
    EXPECT_EQ(c.ProductionCycleMs, 500u);
    EXPECT_TRUE(c.FormLogVisible);  // only in the second folder
    EXPECT_FALSE(c.SoundActive);    // the user's own value
    EXPECT_EQ(c.Language, "Deutsch");
    EXPECT_EQ(t.view.texts[UiText::WriteButton], "schreibe Parameter");
    EXPECT_TRUE(t.dialogs.messages.isEmpty()) << t.dialogs.messages.join('\n').toStdString();

    // A language chosen goes only into the user's file.
    t.controller->English1Click();
    t.controller->FormClose();
    // Read after closing, so a write at either moment would show. Only the chosen language has
    // joined Sound; none of the system's values was copied in.
    EXPECT_EQ(readAll(t.userIni()), "[General]\nSound=0\nLanguage=English\n");
    EXPECT_EQ(readAll(t.at("etc/site/kravix-tool/Kravix_Tool.ini")), site);
    EXPECT_EQ(readAll(t.at("etc/xdg/kravix-tool/Kravix_Tool.ini")), vendor);
}
#endif
