#pragma once
// KravixTool with arguments: one operation without a window, for a line controller.

// The exit statuses of the command line itself. Every other status is the result code of what
// the operation did (OperationResult, listed in README.md), so the exit status, the JSON "exit"
// field and the history's result column agree.
enum class ExitStatus : int {
    Success = 0,
    UsageError = 2,
};

// True when the program was started with arguments.
bool IsCommandLine(int argc, char* argv[]);
// Runs the operation the arguments ask for and returns the exit status.
int RunCommandLine(int argc, char* argv[]);
