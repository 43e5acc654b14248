#pragma once
// KravixTool with arguments: one operation without a window, for a line controller.

// The exit statuses a line controller acts on (listed in README.md).
enum class ExitStatus : int {
    Success = 0,
    UsageError = 2,
    FileError = 3,       // settings file or report unreadable, invalid or not writable
    NoBox = 4,           // no box, or the connection failed
    NoGtin = 5,          // no ECG answered
    BasicRefused = 6,    // a Basic ECG, not written
    ForeignEcg = 7,      // not one of the maker's ECGs
    DriverFailure = 8,   // the driver reported a failure
    VerifyMismatch = 9,  // the values read back differ from those written, or could not be read
    Interrupted = 10,    // SIGINT or SIGTERM
};

// True when the program was started with arguments.
bool IsCommandLine(int argc, char* argv[]);
// Runs the operation the arguments ask for and returns the exit status.
int RunCommandLine(int argc, char* argv[]);
