#include "operations/HistoryRecording.h"

#include "util/Hilfsfunktionen.h"

HistoryRow HistoryRowOf(const LuminaireOutcome& outcome) {
    HistoryRow row = HistoryRow::now(outcome.operation);
    row.gtin = outcome.gtin;
    row.serial = outcome.serial;
    // What reached the ECG: a write that never went out (a refused ECG) leaves the column empty.
    const bool wrote = outcome.operation == LuminaireOperation::Read || outcome.writeSent;
    if (outcome.values && wrote) row.eeprom = historyEepromText(*outcome.values);
    row.result = resultCode(outcome.result);
    row.message = outcome.message();
    if (outcome.operation != LuminaireOperation::Read) row.verified = outcome.verified;
    return row;
}

RecordOutcome RecordInHistory(OperationContext& c, const LuminaireOutcome& outcome) {
    if (!c.History) return RecordOutcome::Lost;
    const bool singleOperation = outcome.operation != LuminaireOperation::Production;
    if (singleOperation) c.History->beginRun();
    const RecordOutcome stored = c.History->record(HistoryRowOf(outcome));
    if (stored == RecordOutcome::Lost)
        c.AddLogLine(true, QStringLiteral("history: ") + c.History->lastError().text(c.Language));
    // Where this very row went shows with it (the command line prints the line when it changed):
    // a row waiting for the server or for the file is not "all rows on the server".
    ShowHistoryStatus(c);
    if (const int waiting = c.History->pendingCount(); waiting > 0)
        c.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
    if (singleOperation)
        if (const HistoryError e = c.History->takeErrorToTell(); e.isError())
            c.dialogs().showMessage(e.text(c.Language));
    return stored;
}

// Records a write as an attempt. The return value tells the caller whether the write may go ahead:
// false only when the attempt was not kept and HistoryRequired is set.
bool RecordWriteAttemptInHistory(OperationContext& c, const LuminaireOutcome& outcome) {
    if (!c.History) return !c.HistoryRequired;
    LuminaireOutcome attempt = outcome;
    // Set on a copy so that HistoryRowOf fills in the eeprom column, which it leaves empty for a
    // write not sent; the caller's outcome stays as it was.
    attempt.writeSent = true;
    HistoryRow row = HistoryRowOf(attempt);
    // Message and verification belong to a finished write, so the attempt row carries neither.
    row.message.clear();
    row.verified.reset();
    if (c.History->recordAttempt(row) != RecordOutcome::Lost) return true;
    c.AddLogLine(true, QStringLiteral("history: ") + c.History->lastError().text(c.Language));
    return !c.HistoryRequired;
}

QString HistoryStatusText(const OperationContext& c) {
    if (c.History && c.History->upgrading())
        return c.Language.pick("History: upgrading …", "Historie: wird aktualisiert …");
    if (!c.History || !c.History->recording())
        return c.Language.pick("History: NOT RECORDING", "Historie: ZEICHNET NICHT AUF");
    if (const int unstored = c.History->unstoredCount(); unstored > 0)
        return c.Language
            .pick("History: %1 waiting for the file", "Historie: %1 warten auf die Datei")
            .arg(unstored);
    if (c.History->target().kind == HistoryTarget::Kind::SqliteFile)
        return c.Language.pick("History: recording", "Historie: zeichnet auf");
    if (const int waiting = c.History->pendingCount(); waiting > 0)
        return c.Language
            .pick("History: %1 waiting for the server", "Historie: %1 warten auf den Server")
            .arg(waiting);
    if (!c.History->serverAnswered())
        return c.Language.pick("History: server not reached yet",
                               "Historie: Server noch nicht erreicht");
    return c.Language.pick("History: all rows on the server",
                           "Historie: alle Zeilen auf dem Server");
}

void ShowHistoryStatus(OperationContext& c) {
    c.view().setPanelText(StatusPanel::History, HistoryStatusText(c));
}

const char* historyOutcomeName(RecordOutcome outcome) {
    switch (outcome) {
        case RecordOutcome::Stored:
            return "stored";
        case RecordOutcome::Waiting:
            return "waiting";
        case RecordOutcome::Lost:
            // Leaves the switch to share "failed" with a value outside the enum.
            break;
    }
    return "failed";
}

void HistoryRunStart(OperationContext& c) {
    if (c.History) c.History->beginRun();
}

void HistoryRunEnd(OperationContext& c) {
    if (!c.History) return;
    ShowHistoryStatus(c);
    const HistoryError e = c.History->takeErrorToTell();
    if (!e.isError()) return;
    // A server back by now may not have been tried again yet (the sender backs off up to 8 s):
    // it is tried at once, and the message says what became of the rows. Events go on meanwhile.
    // A close or a signal is not held up for it.
    constexpr int kSliceMs = 50;
    const auto waiting = [&] {
        return c.History->pendingCount() > 0 || c.History->unstoredCount() > 0;
    };
    if (c.ProductionStop != StopReason::Interrupt && waiting() &&
        c.History->sendNow(kHistoryRunEndWaitMs))
        for (int waited = 0; waited < kHistoryRunEndWaitMs && waiting(); waited += kSliceMs)
            HF_Delay(kSliceMs);
    ShowHistoryStatus(c);
    // The server came back, or the file was let go of, during the run: say so, not that rows
    // wait.
    if (!waiting() && (e.isServerProblem() || e.kind == HistoryError::Kind::RowsWaitForFile)) {
        c.dialogs().showMessage(
            e.isServerProblem()
                ? c.Language.pick(
                      "The history server did not take the rows for a while during the run; "
                      "all rows have been delivered since.",
                      "Der Historien-Server hat die Zeilen während des Laufs eine Zeit lang "
                      "nicht angenommen; alle Zeilen sind inzwischen übertragen.")
                : c.Language.pick(
                      "The history file did not take the rows for a while during the run; all "
                      "rows have been stored since.",
                      "Die Historien-Datei hat die Zeilen während des Laufs eine Zeit lang nicht "
                      "angenommen; alle Zeilen sind inzwischen gespeichert."));
        return;
    }
    QString text = e.text(c.Language);
    if (const int unstored = c.History->unstoredCount(); unstored > 0)
        text += QLatin1Char(' ') + c.Language
                                       .pick("%1 rows are not in the history file yet.",
                                             "%1 Zeilen sind noch nicht in der Historien-Datei.")
                                       .arg(unstored);
    if (c.History->pendingCount() > 0)
        text +=
            QLatin1Char(' ') +
            c.Language.pick("%1 rows wait.", "%1 Zeilen warten.").arg(c.History->pendingCount());
    c.dialogs().showMessage(text);
}

void OpenHistory(OperationContext& c, std::unique_ptr<IHistory>& owner, const QString& iniStation,
                 const QString& iniHistoryDatabase, const QString& dataDir) {
    c.History = nullptr;
    // The window goes on while an older local file is upgraded; a row waits for it.
    owner = openHistory(iniStation, iniHistoryDatabase, dataDir, true);
    c.History = owner.get();
    if (const HistoryError e = owner->takeErrorToTell(); e.isError()) {
        c.AddLogLine(true, QStringLiteral("history: ") + e.text(c.Language));
        c.dialogs().showMessage(e.text(c.Language));
    }
    if (const int waiting = owner->pendingCount(); waiting > 0)
        c.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
    ShowHistoryStatus(c);
}
