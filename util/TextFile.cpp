#include "util/TextFile.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {

// 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString FromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uint8_t(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray ToWindows1252(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = char(c);
        } else {
            const auto* const end = std::end(kWindows1252High);
            const auto* const found = std::find(std::begin(kWindows1252High), end, c);
            if (found != end) b = char(0x80 + (found - std::begin(kWindows1252High)));
        }
        bytes[i] = b;
    }
    return bytes;
}

QByteArray ToSystemCodePage(const QString& text) {
    QStringEncoder encoder(QStringEncoder::System);
    return encoder.encode(text);
}

QByteArray CrLfLinesInSystemCodePage(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return ToSystemCodePage(text);
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    // Unbuffered, because QSaveFile (Qt 6.4) commits even when flushing its buffer failed, say on
    // a full disk: a short write has to show up here, before the commit.
    QSaveFile file(path);
    // A writable file in a folder the user may not create files in (a program folder, say) is
    // still saved, in place.
    file.setDirectWriteFallback(true);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (const qint64 written = file.write(data); written != data.size()) {
        reason = written < 0 ? file.errorString()
                             : QStringLiteral("only %1 of %2 bytes could be written")
                                   .arg(std::max<qint64>(written, 0))
                                   .arg(data.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isEmpty()) return true;
    if (error) *error = reason;
    return false;
}

void WriteFileAtomicallyThen(const QString& path, const QByteArray& data, QObject* context,
                             std::function<void(bool ok, const QString& error)> done) {
    struct Outcome {
        bool ok = false;
        QString error;
    };
    // Shared: the worker writes into it, the answer reads it once the worker has finished.
    auto outcome = std::make_shared<Outcome>();
    QThread* worker = QThread::create(
        [outcome, path, data] { outcome->ok = WriteFileAtomically(path, data, &outcome->error); });
    // Queued to the context's thread; dropped when the context is gone by then.
    QObject::connect(worker, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(outcome->ok, outcome->error); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
