#pragma once
// The signal sound's player lives in a module of its own, loaded by SignalSound at the first
// play: Qt Multimedia and the audio system's libraries (a fifth of the program's start-up time)
// are then not loaded at start-up, and never on a station that plays no sound.

#include <QString>

class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    // synchronous: wait for the clip's end, never longer than its length and
    // kSoundWaitMarginMs.
    virtual void play(bool synchronous) = 0;
};

// How long a synchronous play may wait beyond the clip's own length (loading, output latency).
inline constexpr int kSoundWaitMarginMs = 700;

// The module's one export: a player of the WAVE resource at resourcePath (its length clipMs),
// owned by the caller; null when it cannot be made.
using CreateSoundPlayerFunction = ISoundPlayer* (*)(const char16_t* resourcePath, int clipMs,
                                                    bool playWithoutAudioOutput);
inline constexpr char kCreateSoundPlayerSymbol[] = "KxCreateSoundPlayer";

// The module's file name on this platform.
inline QString soundModuleFileName() {
#if defined(_WIN32)
    return QStringLiteral("kravix-sound.dll");
#else
    return QStringLiteral("libkravix-sound.so");
#endif
}
