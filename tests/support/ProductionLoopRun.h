#pragma once
// A production run scripted through the fakes, shared by the operations' tests and main/'s.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <functional>
#include <vector>

#include "operations/OperationContext.h"
#include "operations/PermanentParametrisation.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PortFakes.h"
#include "util/Hilfsfunktionen.h"

// The status and log windows, a run scripted through the fakes. On the operation's own ports, or
// inside the whole controller where a test closes the window during the run.
template <class Harness>
struct LoopRunOn {
    LoopRunOn() {
        c.Form_Status = h.view.createStatusWindow();
        c.FormLogVisible = true;
        c.FormLog = h.view.createLogWindow();
        // No ECG answers unless a test says so.
        h.driver.set("KX_SC_ReadGTIN", KX_NO_GTIN);
        h.driver.set("KX_DALI_IsDaliError", 1);
        h.driver.onCall = [this](const std::string& call) {
            if (call.rfind("KX_SC_WriteEepValues", 0) == 0) writeTimes.push_back(h.clock.now());
        };
        h.clock.onDelay = [this](quint32 ms) {
            if (ms == 3000) {
                ++cycles;
                // The buttons as they must be while a run is going on.
                EXPECT_FALSE(h.view.isEnabled(MainButton::Send2Luminaire));
                EXPECT_FALSE(h.view.isEnabled(MainButton::PermanentStart));
                EXPECT_TRUE(h.view.isEnabled(MainButton::PermanentStop));
                EXPECT_FALSE(h.view.isEnabled(MainButton::ReadParameters));
                if (cycles == stopInCycle) PermanentParametrisation_Stop(c);
                // A loop that never ends on its own fails instead of hanging the test.
                if (cycles == kRunawayCycles) {
                    ADD_FAILURE() << "the run did not end by itself";
                    PermanentParametrisation_Stop(c);
                }
            }
            if (duringDelay) duringDelay(ms);
        };
    }

    void connectLuminaire(int64_t gtin, int64_t serial) {
        h.driver.set("KX_SC_ReadGTIN", gtin);
        h.driver.set("KX_SC_ReadSerialNumber", serial);
    }
    QString path(const char* name) const { return QDir(h.programDir()).filePath(name); }
    QByteArray fileBytes(const QString& p) const { return readBytes(p); }
    QStringList logLines() const { return h.view.logWindow->lines; }
    int daliOff() const { return h.driver.count("KX_SwitchStepUpConverter(0)"); }
    // The report line of a write at time t.
    static QString line(const QDateTime& t, int64_t gtin, int64_t serial) {
        return HF_ShortDateStr(t) + ";" + HF_LongTimeStr(t) + ";" + QString::number(gtin) + ";" +
               QString::number(serial);
    }
    void expectButtonsRestored() const {
        EXPECT_TRUE(h.view.isEnabled(MainButton::Send2Luminaire));
        EXPECT_TRUE(h.view.isEnabled(MainButton::PermanentStart));
        EXPECT_FALSE(h.view.isEnabled(MainButton::PermanentStop));
        EXPECT_TRUE(h.view.isEnabled(MainButton::ReadParameters));
        EXPECT_FALSE(c.EnduranceProgrammingRunning);
        EXPECT_EQ(logLines().mid(logLines().size() - 2),
                  (QStringList{"permanent parametrisation end",
                               "---------------------------------------------"}));
        EXPECT_FALSE(h.view.statusWindow->active);
    }
    void run() { PermanentParametrisation_Start(c); }

    Harness h;
    OperationContext& c = contextOf(h);
    std::vector<QDateTime> writeTimes;
    int cycles = 0;
    int stopInCycle = -1;
    // Runs at the start of every wait, after the cycle count: the test's clicks.
    std::function<void(quint32 ms)> duringDelay;
    static constexpr int kRunawayCycles = 1000;  // 50 simulated minutes
};
