#pragma once
// One row of the production history: one operation on one luminaire. The column names are read
// by tools outside the program and never change.

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>

#include "history/ResultCodes.h"

enum class HistoryOperation { Write, Production, Read };

// "write", "production", "read": the text stored in the column operation.
QString historyOperationText(HistoryOperation operation);
std::optional<HistoryOperation> historyOperationFromText(const QString& text);

struct HistoryRow {
    QString id;         // a UUID; record() makes one when empty
    QDateTime timeUtc;  // record() takes the current time when invalid
    QString station;    // record() takes the store's station when empty
    HistoryOperation operation = HistoryOperation::Write;
    std::optional<qint64> gtin;    // none when no GTIN was read
    std::optional<qint64> serial;  // none when no serial number was read
    QString eeprom;                // "FE 7F 3F 00 00 00 00 00 40"
    qint64 result = 0;             // the operation's outcome code
    QString message;               // what the user was told
    std::optional<bool> verified;  // none when no read-back verification ran

    // A row with a new id and the current time.
    static HistoryRow now(HistoryOperation operation);
};

// The result of a write's row between the attempt and its outcome; a row left with it by a program
// that died is marked kHistoryInterruptedResult at the next start.
inline constexpr qint64 kHistoryWritingResult = -1;
inline constexpr qint64 kHistoryInterruptedResult = qint64(ResultCode::Interrupted);
inline constexpr const char* kHistoryInterruptedMessage =
    "interrupted: the program ended during the write, outcome unknown";

// The EEPROM values as two upper-case hex digits each, separated by blanks.
QString historyEepromText(std::span<const quint8> values);

// time_utc as stored: ISO 8601 in UTC with milliseconds, "2026-03-14T09:26:53.589Z". The fixed
// width makes the text sort as the time does.
QString historyTimeText(const QDateTime& time);
QDateTime historyTimeFromText(const QString& text);

// The columns of the tables history and outbox, in this order, after seq.
inline constexpr const char* kHistoryColumns[] = {
    "id",     "time_utc", "station", "operation", "gtin",
    "serial", "eeprom",   "result",  "message",   "verified",
};
inline constexpr int kHistoryColumnCount = 10;
