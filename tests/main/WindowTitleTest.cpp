// The captions as the window system has them. On their way to the window system Qt may change a
// title (it appends an application display name, and names an untitled window after the
// program), so they are read back from a real X server with xprop, or on Windows from the
// window itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "main/KravixTool_Main.h"
#include "tests/support/PortFakes.h"
#include "windows/KravixTool_Info.h"
#include "windows/LogForm.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr char kWindowSystem[] = "windows";

// Both of the X server's names are the one caption of a Windows window.
QString XProperty(WId window, const char*) {
    wchar_t text[512] = {};
    // The text the window holds, read without a message to it.
    const int size = ::InternalGetWindowText(reinterpret_cast<HWND>(window), text, 512);
    return QString::fromWCharArray(text, size);
}

// Runs this test again in a process of its own on Windows' own platform; the tests' own platform
// has no window system.
void RunOnTheWindowSystem(const char* test) {
    // Wine keeps a window's caption only in its X11 driver: without a display its windows have
    // none, and reading one can hang.
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    if (wine && qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "under Wine a window's caption needs Wine's X11 driver, and there is no "
                        "DISPLAY";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(kWindowSystem));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    ASSERT_TRUE(child.waitForFinished(90000)) << "no answer from the run on the window system";
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
#else
constexpr char kWindowSystem[] = "xcb";

// A text property of a window as xprop prints it; empty when the window has none.
QString XProperty(WId window, const char* property) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
    xprop.waitForFinished(10000);
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype equals = out.indexOf(QLatin1String(" = "));
    if (equals < 0) return QString();  // "not found."
    QString value = out.mid(equals + 3);
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

// Runs this test again in a process of its own on a virtual X server; the tests' own platform
// has no window system.
void RunOnAnXServer(const char* test) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "needs xvfb-run (scripts/deps.sh installs it)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        << "needs xprop (x11-utils)";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    std::string output;
    // Two servers started at once may pick the same display; the later one then tries again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"),
                              QStringLiteral("-screen 0 1280x1024x24"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
        ASSERT_TRUE(child.waitForFinished(90000)) << "no answer from the X server run";
        output = child.readAll().toStdString();
        if (output.find("Xvfb failed to start") == std::string::npos) break;
    }
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

void RunOnTheWindowSystem(const char* test) {
    RunOnAnXServer(test);
}
#endif

}  // namespace

TEST(WindowTitles, AreTheWindowsOwnOnTheXServer) {
    if (QGuiApplication::platformName() != QLatin1String(kWindowSystem)) {
        RunOnTheWindowSystem("WindowTitles.AreTheWindowsOwnOnTheXServer");
        return;
    }
    // The main window in debug mode, with its log window and one About window; named as the
    // program names itself before it opens any window.
    QCoreApplication::setApplicationName(QStringLiteral("Kravix Tool"));
    QTemporaryDir dir;
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("Kravix_Tool.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nLanguage=English\nDebugVersion=1\nSound=0\n");
    ini.close();
    EventLog log;
    FakeDriver driver;
    FakeSound sound(log);
    TFrm_KX_Arch window(driver, sound, ProgramPaths::forProgram(dir.path()));
    window.FormCreate();
    window.show();
    window.controller().About1Click();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents();

    QWidget* logWindow = nullptr;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (dynamic_cast<TFormLog*>(w)) logWindow = w;

    struct Row {
        const char* what;
        QWidget* window;
        const char* title;
    };
    const Row rows[] = {
        {"main window", &window, "Kravix Tool"},
        {"About window", window.findChild<TFrm_Info*>(), "Info"},
        {"log window", logWindow, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.window, nullptr);
        ASSERT_TRUE(r.window->isVisible());
        EXPECT_EQ(XProperty(r.window->winId(), "_NET_WM_NAME"), QString::fromLatin1(r.title));
        EXPECT_EQ(XProperty(r.window->winId(), "WM_NAME"), QString::fromLatin1(r.title));
    }
}

// Every letter of a status text has its ink as the window system draws it: under Wine, without
// Tahoma, the stand-in's 8-point capital I came out blank ("Kravix W F  connected").
TEST(WindowText, EveryLetterOfTheStatusBarHasInk) {
    if (QGuiApplication::platformName() != QLatin1String(kWindowSystem)) {
        RunOnTheWindowSystem("WindowText.EveryLetterOfTheStatusBarHasInk");
        return;
    }
    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound(log);
    TFrm_KX_Arch window(driver, sound, ProgramPaths::forProgram(dir.path()));
    window.FormCreate();
    window.show();
    QLabel* panel = window.panel(1);
    const QRect contents = panel->contentsRect().adjusted(2, 2, -2, -2);
    auto ink = [&](const char* text) {
        panel->setText(QString::fromLatin1(text));
        QCoreApplication::processEvents();
        const QImage image = panel->grab().toImage();
        int dark = 0;
        for (int y = contents.top(); y <= contents.bottom(); ++y)
            for (int x = contents.left(); x <= contents.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    const int letterI = ink("I");
    EXPECT_GT(letterI, 3) << "a capital I without ink";
    EXPECT_GT(ink("IIII"), 3 * letterI);
    EXPECT_GT(ink("WIFI"), ink("WF") + letterI);
}
