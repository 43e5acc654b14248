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
// record() only ever touches the local SQLite file (a commit with full sync: milliseconds). For a
// server, the local file's outbox is where every row goes first; a sender on a thread of its own
// (its own connections) moves the rows to the server in order, with connect, statement and lock
// time-outs and a back-off while the server is away. Nothing the caller does waits on the network.
//
// A write is recorded twice: recordAttempt() before the EEPROM write goes out (GTIN, serial, the
// nine values, result kHistoryWritingResult), record() with the outcome afterwards completes that
// same row. An attempt still open when the program starts again is marked interrupted.

#include <QString>
#include <memory>

#include "history/HistoryError.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

enum class RecordOutcome {
    Stored,   // committed into the SQLite file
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
    // Commits the row of a write about to be sent; the next record() completes it (same id).
    virtual RecordOutcome recordAttempt(const HistoryRow& row) noexcept = 0;
    // False while rows cannot be committed even locally (the latest attempt failed): the station
    // is not recording.
    virtual bool recording() const = 0;
    // How many rows wait to be sent to the server.
    virtual int pendingCount() const = 0;
    // True while the local file's schema is being upgraded on a thread of its own (a large
    // history takes seconds); a row recorded meanwhile waits for it. Once it is done, the first
    // call after completes the opening.
    virtual bool upgrading() { return false; }
    // How many rows wait for the local file itself (locked, busy or full), in memory and in the
    // journal beside it, and why.
    virtual int unstoredCount() const = 0;
    virtual HistoryError unstoredReason() const = 0;
    // For a server: whether it ever answered since the start (its schema ready).
    virtual bool serverAnswered() const { return false; }
    // Waits up to milliseconds for the sender to deliver what waits; true when nothing waits.
    // For the close (a short bounded time) and for tests; the line never calls it.
    virtual bool waitUntilSent(int milliseconds) = 0;
    // For the next milliseconds the sender tries again at once and then every quarter second
    // instead of backing off: for the end of a run, where the operator is told what became of
    // the rows. False when no sender is there to try (a refused address, a local file).
    virtual bool sendNow(int milliseconds) = 0;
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
// dataDir: the folder of the INI file, where the default SQLite file lies. Opens the local file,
// marks this station's attempts left open by an earlier run as interrupted and, for a server,
// starts the sender (which first sends what waits from an earlier run). Never fails and never
// waits on the network: problems are kept for takeErrorToTell().
// With upgradeInBackground, a local file of an older schema is upgraded on a thread of its own
// (see IHistory::upgrading) instead of before this returns: for the window, which must not wait.
std::unique_ptr<IHistory> openHistory(const QString& station, const QString& historyDatabase,
                                      const QString& dataDir, bool upgradeInBackground = false);

// How long the sender may go on at close before what still waits is left for the next start.
inline constexpr int kHistoryCloseGraceMs = 2000;
// How long the end of a run gives a sender that has rows waiting before it tells how many wait.
inline constexpr int kHistoryRunEndWaitMs = 2000;
