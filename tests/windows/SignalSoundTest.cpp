// The embedded signal sound and the bounded synchronous play.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cstdlib>

#ifndef Q_OS_WIN
#include <QAudioDevice>
#include <QMediaDevices>
#endif

#include "windows/SignalSound.h"

namespace {

quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The player module as the build leaves it, beside the tests.
QString builtModule() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(soundModuleFileName());
}

}  // namespace

TEST(SignalSound, ResourceIsAShortMono16BitPcmWave) {
    QFile file(SignalSound::resourcePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 1);       // PCM
    EXPECT_EQ(u16(wav, 22), 1);       // mono
    EXPECT_EQ(u32(wav, 24), 44100u);  // sample rate
    EXPECT_EQ(u16(wav, 34), 16);      // bits per sample
    ASSERT_EQ(wav.mid(36, 4), "data");
    const int samples = int(u32(wav, 40) / 2);
    ASSERT_EQ(44 + samples * 2, wav.size());

    const SignalSound sound(builtModule());
    EXPECT_GE(sound.clipLengthMs(), 250);
    EXPECT_LE(sound.clipLengthMs(), 350);
    EXPECT_EQ(sound.clipLengthMs(), samples * 1000 / 44100);

    // Audible, and faded in and out so it does not click.
    int peak = 0;
    for (int i = 0; i < samples; ++i) peak = std::max(peak, std::abs(qint16(u16(wav, 44 + 2 * i))));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(std::abs(qint16(u16(wav, 44))), 200);
    EXPECT_LT(std::abs(qint16(u16(wav, 44 + 2 * (samples - 1)))), 200);
}

#ifdef Q_OS_WIN
// Windows plays the WAVE resource of the program itself; the test program carries the same one.
TEST(SignalSound, TheProgramsWaveResourceIsTheSignalAndPlaysWithinItsLength) {
    QFile file(SignalSound::resourcePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(SignalWaveResourceBytes(), file.readAll());
    SignalSound sound(QString(), true);
    const int bound = sound.clipLengthMs() + SignalSound::kWaitMarginMs;
    QElapsedTimer timer;
    timer.start();
    sound.play(true);
    EXPECT_LT(timer.elapsed(), bound + 300);
    EXPECT_EQ(sound.loadError(), QString());
    timer.restart();
    sound.play(false);
    EXPECT_LT(timer.elapsed(), 300);
}
#endif

TEST(SignalSound, PlaysReturnWithinTheClipLengthAndMargin) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no player module: the system plays the program's resource";
#else
    // On this machine usually without any audio output: nothing is played and nothing waits.
    // With an output the synchronous play waits for the end of the clip, never longer.
    SignalSound sound(builtModule());
    const int bound = sound.clipLengthMs() + SignalSound::kWaitMarginMs;
    QElapsedTimer timer;
    timer.start();
    sound.play(true);
    EXPECT_LT(timer.elapsed(), bound + 300);
    timer.restart();
    sound.play(false);
    EXPECT_LT(timer.elapsed(), 300);
    if (QMediaDevices::audioOutputs().isEmpty()) {
        timer.restart();
        for (int i = 0; i < 4; ++i) sound.play(true);
        EXPECT_LT(timer.elapsed(), 300) << "without an output nothing should wait";
    }
#endif
}

TEST(SignalSound, OutputThatNeverReportsTheEndDoesNotHangASynchronousPlay) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no player module: the system plays the program's resource";
#else
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "needs a machine without audio output, where the end is never reported";
    // Forced to play without an output, the effect reports "playing" for ever: only the bound
    // ends the wait, and the next play is bounded again.
    SignalSound sound(builtModule(), true);
    const int bound = sound.clipLengthMs() + SignalSound::kWaitMarginMs;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        sound.play(true);
        const qint64 elapsed = timer.elapsed();
        EXPECT_GE(elapsed, sound.clipLengthMs()) << "play " << i << " did not wait";
        EXPECT_LT(elapsed, bound + 500) << "play " << i;
    }
    QElapsedTimer timer;
    timer.start();
    sound.play(false);
    EXPECT_LT(timer.elapsed(), 300);
    EXPECT_EQ(sound.loadError(), QString()) << "the player was played, so the module loaded";
#endif
}

TEST(SignalSound, WithoutItsModuleNothingPlaysNothingWaitsAndTheReasonIsKept) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no player module: the system plays the program's resource";
#endif
    // This test program: a file that is there but is no player module.
    const QString notAModule = QCoreApplication::applicationFilePath();
    for (const QString& path : {QString(), notAModule}) {
        SignalSound sound(path, true);
        QElapsedTimer timer;
        timer.start();
        sound.play(true);
        sound.play(true);
        EXPECT_LT(timer.elapsed(), 300) << qPrintable(path);
        EXPECT_FALSE(sound.loadError().isEmpty()) << qPrintable(path);
    }
    EXPECT_TRUE(SignalSound(QString()).loadError().isEmpty()) << "nothing is loaded before a play";
}
