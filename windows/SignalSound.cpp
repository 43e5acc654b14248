#include "windows/SignalSound.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace {

// Length of a PCM WAVE file from its "fmt " and "data" chunks; 0 when it is not one.
int WaveLengthMs(const QByteArray& file) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return 0;
    quint32 byteRate = 0;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= file.size())
            byteRate = qFromLittleEndian<quint32>(file.constData() + body + 8);
        if (id == "data") {
            if (byteRate == 0) return 0;
            const qint64 bytes = qMin<qint64>(size, file.size() - body);
            return int(bytes * 1000 / byteRate);
        }
        pos = body + qsizetype(size) + (size & 1);
    }
    return 0;
}

}  // namespace

struct SignalSound::Impl {
    bool playWithoutAudioOutput = false;
    int clipMs = 0;
    // Created at the first play that has somewhere to go, so a machine without sound never
    // touches the audio system.
    std::unique_ptr<QSoundEffect> effect;

    QSoundEffect* ensureEffect() {
        if (!effect) {
            effect = std::make_unique<QSoundEffect>();
            effect->setSource(QUrl(QStringLiteral("qrc") + SignalSound::resourcePath()));
        }
        return effect.get();
    }
};

SignalSound::SignalSound(bool playWithoutAudioOutput) : d(std::make_unique<Impl>()) {
    d->playWithoutAudioOutput = playWithoutAudioOutput;
    QFile file(resourcePath());
    if (file.open(QIODevice::ReadOnly)) d->clipMs = WaveLengthMs(file.readAll());
}

SignalSound::~SignalSound() = default;

int SignalSound::clipLengthMs() const {
    return d->clipMs;
}

void SignalSound::play(bool synchronous) {
    // Without an output the effect reports "playing" for ever; there is nothing to hear anyway.
    if (!d->playWithoutAudioOutput && QMediaDevices::audioOutputs().isEmpty()) return;
    QSoundEffect* effect = d->ensureEffect();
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
    bound.start(d->clipMs + kWaitMarginMs);
    // The status may have settled before the connections existed.
    if (effect->status() != QSoundEffect::Error &&
        (effect->isPlaying() || effect->status() != QSoundEffect::Ready))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bound.isActive() && effect->isPlaying()) effect->stop();
    QObject::disconnect(effect, nullptr, &loop, nullptr);
}
