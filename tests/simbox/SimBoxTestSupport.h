#pragma once
// Loads the simulated box through the program's own loader with a scenario written into a
// temporary folder. The library stays loaded for the whole test program; KX_SetPort2 makes it
// read the scenario afresh, so every test starts with a new box.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <memory>

#include "driver/KravixDll.h"

class SimBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qunsetenv("KRAVIX_SIM_TRACE");
    }
    void TearDown() override {
        if (dll) dll->KX_DllFinish();  // closes the trace
        qunsetenv("KRAVIX_SIM_SCENARIO");
        qunsetenv("KRAVIX_SIM_TRACE");
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes the scenario (a trace into the temporary folder comes with it) and points the
    // simulator at it.
    void writeScenario(const QByteArray& ini, const QString& name = "scenario.ini") {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Sim]\nTrace=trace.txt\n");
        f.write(ini);
        f.close();
        qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(path(name)));
    }

    // Loads the library and runs the program's connection calls.
    KravixDll& connect(const QByteArray& ini = {}) {
        writeScenario(ini);
        return connectAgain();
    }

    KravixDll& connectAgain() {
        if (!dll) dll = std::make_unique<KravixDll>(KX_BIN_DIR "/KravixDLL");
        EXPECT_TRUE(dll->isLoaded()) << dll->loadError().toStdString();
        EXPECT_EQ(dll->KX_SetPort2(1, 1), 0) << dll->KX_GetKXErrorStr().toStdString();
        EXPECT_NE(dll->KX_WIFI_Ping_Form(5000), 0);
        EXPECT_NE(dll->KX_WIFI_Connect_Form(1000), 0);
        return *dll;
    }

    // The call lines of the trace (notes, which begin with '#', left out).
    QStringList traceCalls() const {
        QStringList calls;
        for (const QString& line : traceLines())
            if (!line.startsWith('#')) calls << line;
        return calls;
    }

    QStringList traceLines() const {
        QFile f(path("trace.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    std::array<int, 9> readParameterSet() {
        std::array<int, 9> values{};
        EXPECT_EQ(dll->KX_SC_ReadParametrising(KX_ECG_ADDRESS), 0)
            << dll->KX_GetKXErrorStr().toStdString();
        for (int i = 0; i < 9; ++i) values[size_t(i)] = dll->KX_SC_GetParamValue(i);
        return values;
    }

    QTemporaryDir dir;
    std::unique_ptr<KravixDll> dll;
};

// The image of levels 254/127/63, all times 0 and feature word 64 (constant lumen).
inline constexpr std::array<uint8_t, 27> kStartupImage = {
    0x00, 0x01, 0xFE, 0x01, 0xA3, 0x7F, 0x01, 0xA4, 0x3F, 0x01, 0xAA, 0x00, 0x01, 0xAB,
    0x00, 0x01, 0xAC, 0x00, 0x01, 0xAD, 0x00, 0x01, 0xB7, 0x00, 0x01, 0xB8, 0x40};
inline constexpr std::array<int, 9> kStartupValues = {254, 127, 63, 0, 0, 0, 0, 0, 64};
