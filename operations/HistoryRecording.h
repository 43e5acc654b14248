#pragma once
// The production history from the operations' side: each luminaire's outcome ("write parameter",
// "read parameter", one luminaire of the production run) becomes one row, committed before the
// program goes on. The front end calls RecordInHistory from its LuminaireDone observer.

#include <QString>
#include <memory>

#include "history/History.h"
#include "operations/OperationContext.h"

// The row an outcome becomes.
HistoryRow HistoryRowOf(const LuminaireOutcome& outcome);

// Commits the outcome's row (completing the write's attempt row) and returns where it went. A
// single write or read is a run of its own: a database error is told at once; a production run
// tells its first one when it ends (HistoryRunEnd).
RecordOutcome RecordInHistory(OperationContext& c, const LuminaireOutcome& outcome);

// Commits the attempt row of a write about to go out (the front end's LuminaireWriting). False
// when the row was stored nowhere and c.HistoryRequired forbids writing what is not recorded.
bool RecordWriteAttemptInHistory(OperationContext& c, const LuminaireOutcome& outcome);

// The history's line in the status bar (the command line prints it when it changes): recording,
// how many rows wait for the server, or that this station is not recording.
QString HistoryStatusText(const OperationContext& c);
void ShowHistoryStatus(OperationContext& c);

// The JSON word for where a row went: "stored", "waiting" or "failed".
const char* historyOutcomeName(RecordOutcome outcome);

// A production run: its database error is told once, when the run ends.
void HistoryRunStart(OperationContext& c);
void HistoryRunEnd(OperationContext& c);

// Opens the history named by the INI values Station and HistoryDatabase (empty when absent) into
// c.History, owned by owner; dataDir holds the default SQLite file. A problem is told once in a
// message box and never stops the caller.
void OpenHistory(OperationContext& c, std::unique_ptr<IHistory>& owner, const QString& iniStation,
                 const QString& iniHistoryDatabase, const QString& dataDir);
