/*
 * Turns operation results into codes, names and verdicts, and measures the pace of a production
 * run. PaceMeter keeps running sums instead of the luminaires, so the pace can be asked for at any
 * point; PaceOf feeds a finished list through the same meter.
 */
#include "operations/Outcome.h"

#include <algorithm>

int resultCode(OperationResult result) {
    return int(result);
}

const char* resultName(OperationResult result) {
    return resultCodeName(result);
}

std::optional<OperationResult> resultFromCode(qint64 code) {
    const ResultCodeEntry* entry = findResultCode(code);
    if (!entry) return std::nullopt;
    return entry->code;
}

OperationResult resultOfWrite(EepromWriteResult write) {
    switch (write) {
        case EepromWriteResult::Written:
            return OperationResult::Ok;
        case EepromWriteResult::DriverFailed:
            return OperationResult::DriverFailure;
        case EepromWriteResult::BasicRefused:
            return OperationResult::BasicRefused;
        case EepromWriteResult::NotTarnel:
            return OperationResult::ForeignEcg;
    }
    // Reached only by a value outside the enumeration, which must not pass for a success.
    return OperationResult::DriverFailure;
}

QString LuminaireOutcome::message() const {
    return messages.isEmpty() ? statusText : messages.join(QLatin1Char('\n'));
}

int ProductionRunOutcome::written() const {
    return int(std::count_if(luminaires.begin(), luminaires.end(),
                             [](const LuminaireOutcome& l) { return l.writeSent && l.ok(); }));
}

const char* runEndName(RunEnd end) {
    switch (end) {
        case RunEnd::NotStarted:
            return "not started";
        case RunEnd::Stopped:
            return "stopped";
        case RunEnd::Inactivity:
            return "inactivity";
        case RunEnd::Failure:
            return "failure";
        case RunEnd::Interrupted:
            return "interrupted";
        case RunEnd::LimitReached:
            return "limit reached";
    }
    return "";
}

void PaceMeter::add(const LuminaireOutcome& l) {
    // The result is not tested: a luminaire whose write failed counts too.
    if (l.operation != LuminaireOperation::Production || !l.writeStartedAt.isValid()) return;
    ++luminaires_;
    if (!first_.isValid()) first_ = l.writeStartedAt;
    // Luminaires must be added in the order of their write starts, or the span comes out wrong.
    last_ = l.writeStartedAt;
    // A luminaire already there at the first poll has no absentAt: it counts for the pace but not
    // for the mean delay.
    if (l.absentAt.isValid() && l.seenAt.isValid()) {
        // The arrival is taken as midway between the two polls: absent at 0 s, seen at 4 s,
        // written at 5 s gives a delay of 3 s.
        const qint64 halfWay = l.absentAt.msecsTo(l.seenAt) / 2;
        delaySum_ += double(l.absentAt.addMSecs(halfWay).msecsTo(l.writeStartedAt)) / 1000.0;
        ++delays_;
    }
}

ProductionPace PaceMeter::pace() const {
    ProductionPace pace;
    pace.luminaires = luminaires_;
    const qint64 span = first_.msecsTo(last_);
    // Four luminaires span three intervals: 60000 ms from first to last write start gives 3 per
    // minute. A single luminaire or a zero span sets no rate, which also avoids dividing by zero.
    if (luminaires_ >= 2 && span > 0)
        pace.perMinute = 60000.0 * double(luminaires_ - 1) / double(span);
    if (delays_ > 0) pace.meanDelaySeconds = delaySum_ / delays_;
    return pace;
}

ProductionPace PaceOf(const std::vector<LuminaireOutcome>& luminaires) {
    PaceMeter meter;
    for (const LuminaireOutcome& l : luminaires) meter.add(l);
    return meter.pace();
}
