// The signal sound's player on Qt Multimedia: the module kravix-sound, loaded by SignalSound at
// the first play (see SoundPlayer.h). Without an audio device nothing is played and nothing waits.

#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <memory>

#include "windows/SoundPlayer.h"

#if defined(_WIN32)
#define KX_SOUND_EXPORT extern "C" __declspec(dllexport)
#else
#define KX_SOUND_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

class SoundEffectPlayer final : public ISoundPlayer {
  public:
    SoundEffectPlayer(const QString& resourcePath, int clipMs, bool playWithoutAudioOutput)
        : resourcePath_(resourcePath),
          clipMs_(clipMs),
          playWithoutAudioOutput_(playWithoutAudioOutput) {}

    void play(bool synchronous) override {
        // Without an output the effect reports "playing" for ever; there is nothing to hear anyway.
        if (!playWithoutAudioOutput_ && QMediaDevices::audioOutputs().isEmpty()) return;
        QSoundEffect* effect = ensureEffect();
        if (effect->status() == QSoundEffect::Error) return;
        effect->stop();
        effect->play();
        if (!synchronous) return;

        // Wait for the end, but never longer than the clip and a margin: an output that stalls or
        // never reports the end must not hang the production loop. Clicks and keys wait meanwhile,
        // as they would behind a blocking play.
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(effect, &QSoundEffect::playingChanged, &loop, [&] {
            if (!effect->isPlaying()) loop.quit();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, &loop, [&] {
            if (effect->status() == QSoundEffect::Error) loop.quit();
        });
        bound.start(clipMs_ + kSoundWaitMarginMs);
        // The status may have settled before the connections existed.
        if (effect->status() != QSoundEffect::Error &&
            (effect->isPlaying() || effect->status() != QSoundEffect::Ready))
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!bound.isActive() && effect->isPlaying()) effect->stop();
        QObject::disconnect(effect, nullptr, &loop, nullptr);
    }

  private:
    // Created at the first play that has somewhere to go, so a machine without sound never
    // touches the audio system.
    QSoundEffect* ensureEffect() {
        if (!effect_) {
            effect_ = std::make_unique<QSoundEffect>();
            effect_->setSource(QUrl(QStringLiteral("qrc") + resourcePath_));
        }
        return effect_.get();
    }

    QString resourcePath_;
    int clipMs_;
    bool playWithoutAudioOutput_;
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace

KX_SOUND_EXPORT ISoundPlayer* KxCreateSoundPlayer(const char16_t* resourcePath, int clipMs,
                                                  bool playWithoutAudioOutput) {
    // No exception may leave a C function: a player that cannot be made plays nothing.
    try {
        return new SoundEffectPlayer(QString::fromUtf16(resourcePath), clipMs,
                                     playWithoutAudioOutput);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kravix Tool: no signal sound player: %s\n", e.what());
    } catch (...) {
    }
    return nullptr;
}
