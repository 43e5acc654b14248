#pragma once
// The program's signal sound. The player (Qt Multimedia) is a module of its own, kravix-sound,
// loaded at the first play (see SoundPlayer.h). Without an audio device nothing is played and
// nothing waits; without the module nothing is played and the first play says so once. On
// Windows the system plays the program's WAVE resource SIGNAL (resources/KravixTool.rc): there is
// no module, and modulePath is not used.

#include <QByteArray>
#include <QString>
#include <memory>

#include "ports/Ports.h"
#include "windows/SoundPlayer.h"

#ifdef _WIN32
// The name of the WAVE resource in the program's own resources.
inline constexpr wchar_t kSignalWaveResource[] = L"SIGNAL";
// The bytes of that resource in the running program; empty when it has none.
QByteArray SignalWaveResourceBytes();
#endif

class SignalSound final : public ISound {
  public:
    // The signal's WAVE file among the program's Qt resources: the module plays it, and its header
    // gives the clip's length (on Windows too).
    static QString resourcePath() { return QStringLiteral(":/sound/signal.wav"); }
    static constexpr int kWaitMarginMs = kSoundWaitMarginMs;

    // modulePath: the player module's file (ProgramPaths::findLibrary(soundModuleFileName()));
    // empty when it was not found. playWithoutAudioOutput: play even when the system lists no
    // audio output (tests use it to exercise the bounded wait against an output that never
    // reports the end). Windows uses neither: the system plays the resource, or fails at once.
    explicit SignalSound(const QString& modulePath, bool playWithoutAudioOutput = false);
    ~SignalSound() override;
    void play(bool synchronous) override;

    // The clip's length as read from the resource's WAVE header; 0 when it cannot be read.
    int clipLengthMs() const;
    // Why the player could not be loaded (empty while it has not been tried or was loaded).
    const QString& loadError() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
