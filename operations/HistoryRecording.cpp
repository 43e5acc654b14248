#include "operations/HistoryRecording.h"

namespace {

HistoryOperation HistoryOperationOf(LuminaireOperation operation) {
    switch (operation) {
        case LuminaireOperation::Write:
            return HistoryOperation::Write;
        case LuminaireOperation::Production:
            return HistoryOperation::Production;
        case LuminaireOperation::Read:
            return HistoryOperation::Read;
    }
    return HistoryOperation::Write;
}

}  // namespace

HistoryRow HistoryRowOf(const LuminaireOutcome& outcome) {
    HistoryRow row = HistoryRow::now(HistoryOperationOf(outcome.operation));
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
    if (const int waiting = c.History->pendingCount(); waiting > 0)
        c.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
    if (singleOperation)
        if (const HistoryError e = c.History->takeErrorToTell(); e.isError())
            c.dialogs().showMessage(e.text(c.Language));
    return stored;
}

bool RecordWriteAttemptInHistory(OperationContext& c, const LuminaireOutcome& outcome) {
    if (!c.History) return !c.HistoryRequired;
    LuminaireOutcome attempt = outcome;
    attempt.writeSent = true;
    HistoryRow row = HistoryRowOf(attempt);
    row.message.clear();
    row.verified.reset();
    if (c.History->recordAttempt(row) != RecordOutcome::Lost) return true;
    c.AddLogLine(true, QStringLiteral("history: ") + c.History->lastError().text(c.Language));
    return !c.HistoryRequired;
}

const char* historyOutcomeName(RecordOutcome outcome) {
    switch (outcome) {
        case RecordOutcome::Stored:
            return "stored";
        case RecordOutcome::Waiting:
            return "waiting";
        case RecordOutcome::Lost:
            break;
    }
    return "failed";
}

void HistoryRunStart(OperationContext& c) {
    if (c.History) c.History->beginRun();
}

void HistoryRunEnd(OperationContext& c) {
    if (!c.History) return;
    if (const HistoryError e = c.History->takeErrorToTell(); e.isError())
        c.dialogs().showMessage(e.text(c.Language));
}

void OpenHistory(OperationContext& c, std::unique_ptr<IHistory>& owner, const QString& iniStation,
                 const QString& iniHistoryDatabase, const QString& dataDir) {
    c.History = nullptr;
    owner = openHistory(iniStation, iniHistoryDatabase, dataDir);
    c.History = owner.get();
    if (const HistoryError e = owner->takeErrorToTell(); e.isError()) {
        c.AddLogLine(true, QStringLiteral("history: ") + e.text(c.Language));
        c.dialogs().showMessage(e.text(c.Language));
    }
    if (const int waiting = owner->pendingCount(); waiting > 0)
        c.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
}
