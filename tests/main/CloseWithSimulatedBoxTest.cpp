// The real main window on the simulated service box, offscreen: closing it after and during the
// operations, read back from the box's trace of driver calls.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "driver/KravixDll.h"
#include "main/KravixTool_Main.h"
#include "tests/main/ModalScript.h"
#include "tests/support/Fakes.h"

namespace {

class SimulatedBoxWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile ini(dir.filePath("Kravix_Tool.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nLanguage=English\n");
    }
    void TearDown() override {
        window.reset();
        dll.reset();
        qunsetenv("KRAVIX_SIM_SCENARIO");
    }

    // Loads the simulated box with the scenario (its trace goes into the test's folder) and
    // builds the real window on it; start-up is left to the test.
    void open(const QByteArray& scenario = {}) {
        // A trace file named again in the same process would be appended to: a folder per box.
        run = QStringLiteral("box%1").arg(++runs);
        ASSERT_TRUE(QDir(dir.path()).mkdir(run));
        QFile f(dir.filePath(run + "/scenario.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Sim]\nTrace=trace.txt\n" + scenario);
        f.close();
        qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(f.fileName()));
        qunsetenv("KRAVIX_SIM_TRACE");
        dll = std::make_unique<KravixDll>(KX_BIN_DIR "/KravixDLL");
        ASSERT_TRUE(dll->isLoaded()) << dll->loadError().toStdString();
        window = std::make_unique<TFrm_KX_Arch>(*dll, sound, ProgramPaths::forProgram(dir.path()));
    }
    void start() {
        window->FormCreate();
        window->show();
    }

    // The trace's call lines, notes left out.
    QStringList traceCalls() const {
        QFile f(dir.filePath(run + "/trace.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList calls;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
            if (!line.isEmpty() && !line.startsWith('#')) calls << line;
        return calls;
    }
    QStringList lastTraceCalls(int n) const {
        const QStringList calls = traceCalls();
        return calls.mid(std::max<qsizetype>(0, calls.size() - n));
    }
    // Calls that found the driver released or the box gone.
    static int releasedCalls(const QStringList& calls) {
        return int(calls.filter(" -> -6").size());
    }
    QPushButton* button(MainButton b) { return window->button(b); }

    QTemporaryDir dir;
    QString run;
    int runs = 0;
    EventLog log;
    FakeSound sound{log};
    std::unique_ptr<KravixDll> dll;
    std::unique_ptr<TFrm_KX_Arch> window;
};

const ModalScript::Step pressReturn = [](QWidget*) { ModalScript::press(Qt::Key_Return); };

}  // namespace

TEST_F(SimulatedBoxWindow, CloseAfterReadParameterSwitchesTheBusOffBeforeReleasingTheDriver) {
    open();
    ModalScript noBoxes({});
    start();
    button(MainButton::ReadParameters)->click();
    window->close();

    EXPECT_EQ(noBoxes.unexpected, 0);
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_EQ(lastTraceCalls(3),
              (QStringList{"KX_SC_GetParamValue(6) -> 12", "KX_SwitchStepUpConverter(0) -> 0",
                           "KX_DllFinish() -> 0"}));
    EXPECT_EQ(traceCalls().filter("KX_DllFinish").size(), 1);
}

// The bus that "read parameter" left on and that will not go off is told at close: the battery
// drains while the box stays powered.
TEST_F(SimulatedBoxWindow, ABusThatDoesNotGoOffAtCloseIsToldAsADriverFailure) {
    open("[Faults]\nKX_SwitchStepUpConverter=call2:-20:bus stuck\n");
    QString told;
    ModalScript script({[&told](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) told = box->text();
        ModalScript::press(Qt::Key_Return);
    }});
    start();
    button(MainButton::ReadParameters)->click();
    window->close();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(told, "!spontaneous massive existence failure! :  -20\nbus stuck");
    EXPECT_EQ(window->controller().closeFailures(), QStringList{told});
    EXPECT_EQ(traceCalls().filter("KX_SwitchStepUpConverter(0)"),
              QStringList{"KX_SwitchStepUpConverter(0) -> -20"});
    EXPECT_EQ(lastTraceCalls(1), QStringList{"KX_DllFinish() -> 0"});
}

TEST_F(SimulatedBoxWindow, CloseAfterWriteParameterReleasesTheDriverAtOnce) {
    open();
    ModalScript script({pressReturn});  // "ECG succesfully parameterized!"
    start();
    button(MainButton::Send2Luminaire)->click();
    window->close();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(lastTraceCalls(3),
              (QStringList{"KX_SwitchStepUpConverter(0) -> 0",
                           "KX_Parametrisation_Blink_Success() -> 0", "KX_DllFinish() -> 0"}));
}

TEST_F(SimulatedBoxWindow, CloseWhileAnOperationsBoxIsOpenRunsAfterItsClosingSteps) {
    struct Case {
        const char* name;
        MainButton button;
        QByteArray faults;
        QStringList tail;
    };
    const Case cases[] = {
        {"write parameter, its success box",
         MainButton::Send2Luminaire,
         {},
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Success() -> 0",
          "KX_DllFinish() -> 0"}},
        {"write parameter, a failed GTIN reading",
         MainButton::Send2Luminaire,
         "[Faults]\nKX_SC_ReadGTIN=always:-5:GTIN read timed out\n",
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Fail() -> 0",
          "KX_DllFinish() -> 0"}},
        {"read parameter, a failed read",
         MainButton::ReadParameters,
         "[Faults]\nKX_SC_ReadParametrising=always:-31:read failed\n",
         {"KX_DALI_IsDaliError() -> 0", "KX_SwitchStepUpConverter(0) -> 0", "KX_DllFinish() -> 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        window.reset();
        open(k.faults);
        ModalScript script({[&](QWidget*) {
            window->close();  // the title bar's close while the box is open
            ModalScript::press(Qt::Key_Return);
        }});
        start();
        button(k.button)->click();

        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(window->controller().isClosed());
        const QStringList calls = traceCalls();
        EXPECT_EQ(lastTraceCalls(3), k.tail);
        EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
        EXPECT_EQ(releasedCalls(calls), 0);
    }
}

// What a terminate signal does to the window: nobody presses a key, the box answers itself.
TEST_F(SimulatedBoxWindow, ATerminateWhileAnOperationsBoxIsOpenAnswersItAndClosesAfterItsSteps) {
    struct Case {
        const char* name;
        MainButton button;
        QByteArray faults;
        QStringList tail;
    };
    const Case cases[] = {
        {"write parameter, its success box",
         MainButton::Send2Luminaire,
         {},
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Success() -> 0",
          "KX_DllFinish() -> 0"}},
        {"read parameter, a failed read",
         MainButton::ReadParameters,
         "[Faults]\nKX_SC_ReadParametrising=always:-31:read failed\n",
         {"KX_DALI_IsDaliError() -> 0", "KX_SwitchStepUpConverter(0) -> 0", "KX_DllFinish() -> 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        window.reset();
        open(k.faults);
        QPointer<QWidget> box;
        ModalScript script({[&](QWidget* modal) {
            box = modal;
            window->closeForAbsentUser();
        }});
        start();
        button(k.button)->click();

        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(box.isNull() || !box->isVisible());
        EXPECT_TRUE(window->controller().isClosed());
        const QStringList calls = traceCalls();
        EXPECT_EQ(lastTraceCalls(3), k.tail);
        EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
        EXPECT_EQ(releasedCalls(calls), 0);
    }
}

TEST_F(SimulatedBoxWindow, CloseFromAStartUpBoxRunsWhenStartUpIsDoneAndTheWindowNeverShows) {
    open("[Faults]\nKX_ReadTypeOfHW=always:-3:hardware type unreadable\n");
    ModalScript script({[&](QWidget*) {
        window->close();
        ModalScript::press(Qt::Key_Return);
    }});
    window->FormCreate();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_FALSE(window->isVisible());
    const QStringList calls = traceCalls();
    EXPECT_EQ(releasedCalls(calls), 0);
    EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
    // Start-up went on to its end: the readings after the failed one, then the release.
    EXPECT_GT(calls.indexOf("KX_GetBatteryVoltage() -> 7200"),
              calls.indexOf("KX_ReadTypeOfHW() -> -3"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), "KX_DllFinish() -> 0");
}
