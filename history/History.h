#pragma once
// The production history as the operations see it: record one row the moment an operation on a
// luminaire ends, before the program goes on.
//
//   std::unique_ptr<IHistory> history = openHistory(station, historyDatabase, dataDir);
//   history->beginRun();                       // a single write or read, or a production run
//   HistoryRow row = HistoryRow::now(HistoryOperation::Production);
//   row.gtin = gtin; row.serial = serial; row.eeprom = historyEepromText(values);
//   row.result = result; row.message = message; row.verified = true;
//   history->record(row);
//   if (const HistoryError e = history->takeErrorToTell(); e.isError())
//       dialogs.showMessage(e.text(language));  // once per run, not per luminaire
//
// Everything runs on the calling thread and returns quickly: a local commit costs milliseconds,
// and a server that does not answer is tried once per row with a 2 s connect timeout.

#include <QString>
#include <memory>

#include "history/HistoryError.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

enum class RecordOutcome {
    Stored,   // committed into the SQLite file
    Sent,     // committed on the server
    Waiting,  // committed into the local outbox: sent when the server answers again
    Lost,     // committed nowhere (see takeErrorToTell / lastError)
};

class IHistory {
  public:
    virtual ~IHistory() = default;
    // Commits the row (filling in an empty id, an invalid time and an empty station) and
    // returns where it went. Never throws. Rows waiting for the server are sent first, in their
    // order, so the server sees every station's rows in the order they were recorded.
    virtual RecordOutcome record(const HistoryRow& row) noexcept = 0;
    // How many rows wait to be sent to the server.
    virtual int pendingCount() const = 0;
    // Starts a run: its first database error will be told once.
    virtual void beginRun() = 0;
    // The first database error since beginRun() (or since the start), handed out once; after
    // that, and when there was none, an error of kind None.
    virtual HistoryError takeErrorToTell() = 0;
    // The error of the latest record or start-up; kind None after a success. For the log.
    virtual HistoryError lastError() const = 0;
    virtual const HistoryTarget& target() const = 0;
    virtual const QString& station() const = 0;
};

// The name of this computer, the station's default name.
QString defaultStationName();

// station and historyDatabase: the INI values Station and HistoryDatabase (empty when absent);
// dataDir: the folder of the INI file, where the default SQLite file lies. Opens the database
// and, for a server, sends the rows that wait from an earlier run. Never fails: problems are
// kept for takeErrorToTell().
std::unique_ptr<IHistory> openHistory(const QString& station, const QString& historyDatabase,
                                      const QString& dataDir);
