#include "windows/SignalSound.h"

#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QTimer>
#include <QtEndian>
#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it builds on
#include <mmsystem.h>
#endif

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

#ifdef Q_OS_WIN
// Windows plays the program's own WAVE resource (KravixTool.rc) through the system's sound call:
// no module and no Qt Multimedia. The system does not tell when an asynchronous play ends, so a
// synchronous one waits the clip's length, user input held back as behind a blocking play.
class WaveResourcePlayer final : public ISoundPlayer {
  public:
    explicit WaveResourcePlayer(int clipMs) : clipMs_(clipMs) {}
    void play(bool synchronous) override {
        if (!::PlaySoundW(kSignalWaveResource, ::GetModuleHandleW(nullptr),
                          SND_RESOURCE | SND_ASYNC | SND_NODEFAULT))
            return;  // no output: nothing to hear, nothing to wait for
        if (!synchronous) return;
        QEventLoop loop;
        QTimer::singleShot(clipMs_, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

  private:
    int clipMs_;
};
#endif

}  // namespace

#ifdef Q_OS_WIN
QByteArray SignalWaveResourceBytes() {
    HMODULE program = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(program, kSignalWaveResource, L"WAVE");
    HGLOBAL loaded = found ? ::LoadResource(program, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return QByteArray(static_cast<const char*>(bytes), int(::SizeofResource(program, found)));
}
#endif

struct SignalSound::Impl {
    QString modulePath;
    bool playWithoutAudioOutput = false;
    int clipMs = 0;
    bool tried = false;
    QString loadError;
    QLibrary module;
    std::unique_ptr<ISoundPlayer> player;  // after the module: destroyed before it

    ISoundPlayer* ensurePlayer() {
        if (tried) return player.get();
        tried = true;
#ifdef Q_OS_WIN
        if (SignalWaveResourceBytes().isEmpty())
            loadError = QStringLiteral("the program has no WAVE resource SIGNAL");
        else
            player = std::make_unique<WaveResourcePlayer>(clipMs);
#else
        if (modulePath.isEmpty()) {
            loadError =
                QStringLiteral("the sound module %1 was not found").arg(soundModuleFileName());
        } else {
            module.setFileName(modulePath);
            const auto create = reinterpret_cast<CreateSoundPlayerFunction>(
                module.resolve(kCreateSoundPlayerSymbol));
            if (!create) {
                loadError = module.errorString();
            } else {
                const QString resource = SignalSound::resourcePath();
                player.reset(create(reinterpret_cast<const char16_t*>(resource.utf16()), clipMs,
                                    playWithoutAudioOutput));
                if (!player) loadError = QStringLiteral("the sound module made no player");
            }
        }
#endif
        // Told once, where an administrator looks; the station goes on without its sound.
        if (!player)
            std::fprintf(stderr, "Kravix Tool: no signal sound: %s\n", qPrintable(loadError));
        return player.get();
    }
};

SignalSound::SignalSound(const QString& modulePath, bool playWithoutAudioOutput)
    : d(std::make_unique<Impl>()) {
    d->modulePath = modulePath;
    d->playWithoutAudioOutput = playWithoutAudioOutput;
    QFile file(resourcePath());
    // If the resource cannot be opened the length stays 0, and a synchronous play then waits for
    // the margin at most.
    if (file.open(QIODevice::ReadOnly)) d->clipMs = WaveLengthMs(file.readAll());
}

// Defined here, where Impl is complete, as the unique_ptr needs the full type to delete it.
SignalSound::~SignalSound() = default;

int SignalSound::clipLengthMs() const {
    return d->clipMs;
}

const QString& SignalSound::loadError() const {
    return d->loadError;
}

void SignalSound::play(bool synchronous) {
    if (ISoundPlayer* player = d->ensurePlayer()) player->play(synchronous);
}
