/*
 * Judges the file only after opening it, through the descriptor; the result is a usable fd,
 * open()'s errno, or notRegular with error still 0, also when fstat fails.
 */
#include "util/RegularFile.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

RegularFile OpenRegularFile(const QString& path, int flags, mode_t mode) {
    RegularFile file;
    const int fd =
        ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    if (::fstat(fd, &file.status) != 0 || !S_ISREG(file.status.st_mode)) {
        ::close(fd);
        file.notRegular = true;
        return file;
    }
    file.fd = fd;
    return file;
}
#endif
