#pragma once
// What an operation on a luminaire did, as one value. The operations fill it in as they go and
// return it; the window, the command line and the history read it and nothing else: no icon
// colour, no captured message text, no re-parsed report line.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ecg/ParameterWriter.h"
#include "ecg/TarnelECGInformations.h"
#include "history/HistoryRow.h"
#include "history/ResultCodes.h"
#include "util/ProductionPace.h"

// The result of an operation: one of the stable result codes, with their names, of the table
// the history, the command line and the History window read (README: "Result codes").
using OperationResult = ResultCode;

int resultCode(OperationResult result);
// "ok", "no GTIN", ...: the text of the command line's result lines.
const char* resultName(OperationResult result);
// The result a stored code stands for; none for a code that is not one of ours.
std::optional<OperationResult> resultFromCode(qint64 code);
// What a write's answer makes of the luminaire, before any read-back.
OperationResult resultOfWrite(EepromWriteResult write);

// What one step of an operation did: its driver result (negative: a failure) and the box the
// step showed for it, if any.
struct StepResult {
    qint64 code = 0;
    QString text;

    bool ok() const { return code >= 0; }
};

// Write, Production or Read: the history's operations, whose names it stores ("write", ...).
using LuminaireOperation = HistoryOperation;

struct LuminaireOutcome {
    LuminaireOperation operation = LuminaireOperation::Write;
    OperationResult result = OperationResult::DriverFailure;
    // The driver's own code where the result is a driver failure.
    qint64 driverCode = 0;
    std::optional<qint64> gtin;
    std::optional<qint64> serial;
    // What a write asked the ECG to hold, or what a read found in it.
    std::optional<EepromValues> values;
    // The write image was handed to the ECG (whatever came of it): a refused ECG got nothing.
    bool writeSent = false;
    // None: no read-back ran; else whether the ECG holds what was written.
    std::optional<bool> verified;
    // The DALI voltage was switched off at the end (a read leaves it on).
    bool busOff = false;
    // The message boxes shown for this luminaire, in order.
    QStringList messages;
    // The production status window's verdict, where no box was shown.
    QString statusText;
    // The production report's line for a luminaire written.
    QString reportLine;
    // A production luminaire's times on the operation's clock: the start of the poll that found
    // it; the last moment it is known not to have been there (the start of the last poll that
    // found no ECG, or the end of the bus work with the ECG before it; invalid when it was there
    // at the run's first poll); the start of its write.
    QDateTime seenAt;
    QDateTime absentAt;
    QDateTime writeStartedAt;

    bool ok() const { return result == OperationResult::Ok; }
    // What the user was told: the boxes, else the status window's verdict.
    QString message() const;
};

// Why a production run ended.
enum class RunEnd {
    NotStarted,   // another run or test was active, or the window had closed
    Stopped,      // the stop button
    Inactivity,   // no new luminaire (or the same one) for the inactivity time
    Failure,      // a step failed: result says which
    Interrupted,  // a signal or a close cut it short
    LimitReached  // the caller's limit of luminaires or time
};

// Who asks a production run to stop; the run ends with that reason at its next check.
enum class StopReason { None, StopButton, Interrupt, Limit };

struct ProductionRunOutcome {
    std::vector<LuminaireOutcome> luminaires;
    RunEnd end = RunEnd::NotStarted;
    // Ok unless the run ended on a failure (or a luminaire failed): the first failure.
    OperationResult result = OperationResult::Ok;
    bool busOff = false;
    // The boxes shown for the run itself, not for one luminaire.
    QStringList messages;

    int written() const;
};

const char* runEndName(RunEnd end);

// The pace of a production run, counted luminaire by luminaire as they are done: only production
// luminaires whose write was started count.
class PaceMeter {
  public:
    void add(const LuminaireOutcome& luminaire);
    ProductionPace pace() const;

  private:
    int luminaires_ = 0;
    QDateTime first_, last_;
    double delaySum_ = 0;
    int delays_ = 0;
};

ProductionPace PaceOf(const std::vector<LuminaireOutcome>& luminaires);
