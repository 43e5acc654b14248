#pragma once
// A file that must be a regular one, opened without ever waiting in open() (a FIFO under its name
// would wait there for the other end) and then looked at through the descriptor, so that it
// cannot be swapped between the look and the use. Unix only: elsewhere Qt's own open serves.

#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

struct RegularFile {
    int fd = -1;              // open on a regular file, else -1
    int error = 0;            // open()'s errno when it failed
    bool notRegular = false;  // it opened but is not a regular file (closed again)
    struct stat status {};    // the open file's, for the caller's own checks
};

// open(path, flags | O_NONBLOCK | O_CLOEXEC, mode), kept only when fstat says a regular file.
RegularFile OpenRegularFile(const QString& path, int flags, mode_t mode = 0666);
#endif
