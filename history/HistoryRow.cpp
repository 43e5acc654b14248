/*
 * Converts a history row's fields to the text that is stored, and reads operation and time back
 * from it. Text that names no known operation gives no value, and an unreadable time gives an
 * invalid date, so callers must check both.
 */
#include "history/HistoryRow.h"

#include <QStringList>
#include <QUuid>

QString historyOperationText(HistoryOperation operation) {
    switch (operation) {
        case HistoryOperation::Write:
            return QStringLiteral("write");
        case HistoryOperation::Production:
            return QStringLiteral("production");
        case HistoryOperation::Read:
            return QStringLiteral("read");
    }
    return {};
}

// Compares with historyOperationText, so the spellings stand in one place; a new operation must
// join this list too, or its text is not recognised.
std::optional<HistoryOperation> historyOperationFromText(const QString& text) {
    for (HistoryOperation op :
         {HistoryOperation::Write, HistoryOperation::Production, HistoryOperation::Read})
        if (historyOperationText(op) == text) return op;
    return std::nullopt;
}

HistoryRow HistoryRow::now(HistoryOperation operation) {
    HistoryRow row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.timeUtc = QDateTime::currentDateTimeUtc();
    row.operation = operation;
    return row;
}

QString historyEepromText(std::span<const quint8> values) {
    QStringList parts;
    parts.reserve(qsizetype(values.size()));
    // Padding to two digits keeps 7 as "07".
    for (quint8 v : values) parts << QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

QString historyTimeText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QDateTime historyTimeFromText(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid()) t = t.toUTC();
    return t;
}
