#pragma once
// The result codes of what an operation did, each with its name, in one table. The numbers are
// stable: they are the history's result column, the command line's exit status and its JSON
// "exit" field; the names are the command line's result lines, the JSON "result" field and what
// the History window shows. All of them read this table.

#include <QtGlobal>
#include <optional>

enum class ResultCode : int {
    Ok = 0,
    FileError = 3,       // a settings file, output or report file could not be read or written
    NoBox = 4,           // no box, or the connection failed
    NoEcg = 5,           // no ECG answered (no GTIN, or nothing but zeros read)
    BasicRefused = 6,    // a Basic ECG, not written
    ForeignEcg = 7,      // not one of the maker's ECGs, not written
    DriverFailure = 8,   // the driver reported a failure
    VerifyMismatch = 9,  // written, but the values read back differ or could not be read
    Interrupted = 10,    // stopped by a signal before it could complete
    BatteryLow = 11,     // the box's battery is too weak for reliable bus traffic
};

struct ResultCodeEntry {
    ResultCode code;
    const char* name;  // "ok", "no GTIN", ...
    // What the code means, for the command line's help (continued lines indented by six).
    const char* meaning;
};

inline constexpr ResultCodeEntry kResultCodes[] = {
    {ResultCode::Ok, "ok",
     "ok: done; a production run also when it ended by its limit or the inactivity time-out"},
    {ResultCode::FileError, "file error",
     "file error: settings file missing, invalid or not setting all nine values; output or\n"
     "      report file not writable; standard output or error closed"},
    {ResultCode::NoBox, "no box", "no box, or the connection failed"},
    {ResultCode::NoEcg, "no GTIN", "no GTIN: no ECG answered"},
    {ResultCode::BasicRefused, "Basic ECG refused", "Basic ECG refused"},
    {ResultCode::ForeignEcg, "foreign ECG", "foreign ECG"},
    {ResultCode::DriverFailure, "driver failure",
     "driver failure, also in a closing step (bus off, blink)"},
    {ResultCode::VerifyMismatch, "verification mismatch", "verification mismatch"},
    {ResultCode::Interrupted, "interrupted",
     "interrupted: SIGINT, SIGTERM, SIGHUP or SIGQUIT stopped the run or came before it began"},
    {ResultCode::BatteryLow, "battery low", "battery low"},
};

// The entry of a code; none for a code that is not one of ours (a row of a newer program).
inline const ResultCodeEntry* findResultCode(qint64 code) {
    for (const ResultCodeEntry& entry : kResultCodes)
        if (qint64(entry.code) == code) return &entry;
    return nullptr;
}

inline const char* resultCodeName(ResultCode code) {
    const ResultCodeEntry* entry = findResultCode(qint64(code));
    return entry ? entry->name : "";
}
