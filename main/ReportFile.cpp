#include "main/ReportFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "util/RegularFile.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

ReportFile::~ReportFile() {
    close();
}

bool ReportFile::open(const QString& path, const QString& notSameAs, QString* error) {
    close();
    // A FIFO without a reader would refuse the non-blocking open with a puzzling reason.
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // Read too: the last byte tells whether the last line was ended.
    const RegularFile opened = OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT);
    if (opened.notRegular) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (opened.fd < 0) {
        *error = SystemError(opened.error);
        return false;
    }
    const int fd = opened.fd;
    const struct stat& own = opened.status;
    struct stat other {};
    if (!notSameAs.isEmpty() && ::stat(QFile::encodeName(notSameAs).constData(), &other) == 0 &&
        other.st_dev == own.st_dev && other.st_ino == own.st_ino) {
        ::close(fd);
        *error = QStringLiteral("is the settings file itself");
        return false;
    }
    fd_ = fd;
    return true;
}

void ReportFile::cutBack(qint64 size) {
    [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(size));
}

bool ReportFile::append(const QByteArray& line, QString* error) {
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    char last = '\n';
    if (before > 0 && ::pread(fd_, &last, 1, before - 1) != 1) last = '\n';
    const QByteArray bytes = last == '\n' ? line : "\r\n" + line;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = SystemError(n < 0 ? errno : ENOSPC);
            if (done > 0 && before >= 0) cutBack(before);
            return false;
        }
        done += n;
    }
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        *error = SystemError(errno);
        if (before >= 0) cutBack(before);
        return false;
    }
    return true;
}

void ReportFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
#else
// Elsewhere Qt's file, with the same whole-line rule.
#ifdef Q_OS_WIN
namespace {
// The file a name stands for, whatever the name (another spelling, a short 8.3 name, a hard
// link): its volume and file index. False when it cannot be opened.
bool FileIdentity(const QString& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(handle, info) != 0;
    ::CloseHandle(handle);
    return ok;
}
}  // namespace
#endif

ReportFile::~ReportFile() {
    close();
}

bool ReportFile::open(const QString& path, const QString& notSameAs, QString* error) {
    close();
#ifdef Q_OS_WIN
    BY_HANDLE_FILE_INFORMATION own{}, other{};
    if (!notSameAs.isEmpty() && FileIdentity(path, &own) && FileIdentity(notSameAs, &other) &&
        own.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
        own.nFileIndexHigh == other.nFileIndexHigh && own.nFileIndexLow == other.nFileIndexLow) {
        *error = QStringLiteral("is the settings file itself");
        return false;
    }
#else
    Q_UNUSED(notSameAs);
#endif
    file_.setFileName(path);
    if (file_.open(QIODevice::ReadWrite | QIODevice::Append)) return true;
    *error = file_.errorString();
    return false;
}

void ReportFile::cutBack(qint64 size) {
    file_.resize(size);
}

bool ReportFile::append(const QByteArray& line, QString* error) {
    const qint64 before = file_.size();
    char last = '\n';
    if (before > 0 && !(file_.seek(before - 1) && file_.getChar(&last))) last = '\n';
    const QByteArray bytes = last == '\n' ? line : "\r\n" + line;
    if (file_.write(bytes) == bytes.size() && file_.flush()) return true;
    *error = file_.errorString();
    cutBack(before);
    return false;
}

void ReportFile::close() {
    file_.close();
}
#endif
