#pragma once
// The real main window on the simulated service box, offscreen, the library driven through the
// box thread as the program drives it; the box's trace of driver calls tells what was done.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "driver/BoxThread.h"
#include "driver/KravixDll.h"
#include "main/KravixTool_Main.h"
#include "tests/support/ControllerHarness.h"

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
        // As the program has it: the library loaded and driven on the box thread.
        QString loadError;
        dll = std::make_unique<BoxThread>([&loadError] {
            auto kx = std::make_unique<KravixDll>(KX_BIN_DIR "/KravixDLL");
            loadError = kx->isLoaded() ? QString() : kx->loadError();
            return kx;
        });
        ASSERT_TRUE(loadError.isEmpty()) << loadError.toStdString();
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
    // How many EEPROM writes the box has seen so far.
    qsizetype traceWrites() const { return traceCalls().filter("KX_SC_WriteEepValues").size(); }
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
    std::unique_ptr<BoxThread> dll;
    std::unique_ptr<TFrm_KX_Arch> window;
};
