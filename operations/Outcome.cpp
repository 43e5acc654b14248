/*
 * Translates results and run ends into stable codes and display words, and answers summary
 * questions about finished outcomes. It keeps no state.
 */
#include "operations/Outcome.h"

#include <algorithm>

int resultCode(OperationResult result) {
    return int(result);
}

const char* resultName(OperationResult result) {
    switch (result) {
        case OperationResult::Ok:
            return "ok";
        case OperationResult::FileError:
            return "file error";
        case OperationResult::NoBox:
            return "no box";
        case OperationResult::NoEcg:
            return "no GTIN";
        case OperationResult::BasicRefused:
            return "Basic ECG refused";
        case OperationResult::ForeignEcg:
            return "foreign ECG";
        case OperationResult::DriverFailure:
            return "driver failure";
        case OperationResult::VerifyMismatch:
            return "verification mismatch";
        case OperationResult::Interrupted:
            return "interrupted";
        case OperationResult::BatteryLow:
            return "battery low";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new one lacks its case.
    return "";
}

std::optional<OperationResult> resultFromCode(qint64 code) {
    // A result added to the enum must be listed here too, or its stored code reads back as none.
    // The comparison is made in 64 bits, so 4294967296 is not cut down to 0 and taken for Ok; 9
    // gives VerifyMismatch, and the unassigned 2 gives none.
    for (OperationResult r :
         {OperationResult::Ok, OperationResult::FileError, OperationResult::NoBox,
          OperationResult::NoEcg, OperationResult::BasicRefused, OperationResult::ForeignEcg,
          OperationResult::DriverFailure, OperationResult::VerifyMismatch,
          OperationResult::Interrupted, OperationResult::BatteryLow})
        if (code == resultCode(r)) return r;
    return std::nullopt;
}

QString LuminaireOutcome::message() const {
    return messages.isEmpty() ? statusText : messages.join(QLatin1Char('\n'));
}

int ProductionRunOutcome::written() const {
    // Both conditions matter: a read-back mismatch was sent but is not ok. With one such
    // luminaire, one refused and two good ones, the count is 2.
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
