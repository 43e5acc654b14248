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
