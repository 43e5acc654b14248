#pragma once
// A desktop opens a settings file with the program as `KravixTool FILE.xml` (the desktop entry's
// `Exec=KravixTool %f`): one argument that is no option. The window then opens with that file
// loaded; every other set of arguments is the command line's.

#include <QString>
#include <optional>

// The file named by the one non-option argument, made absolute; none for other arguments.
std::optional<QString> ProfileFileArgument(int argc, char* argv[]);
