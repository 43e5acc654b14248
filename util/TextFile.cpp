#include "util/TextFile.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <algorithm>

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
