#pragma once
// The production report the command line appends to: opened without waiting (a FIFO or a device
// would block in open() where no signal reaches the program), a regular file only, never the
// settings file it was given, and each line whole or not at all.

#include <QByteArray>
#include <QFile>
#include <QString>

class ReportFile {
  public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creates) path for appending. notSameAs: a file the report must not be (same file by
    // identity, whatever its name); empty for none. False with error set when refused.
    bool open(const QString& path, const QString& notSameAs, QString* error);
    // Appends whole lines. A file whose last line has no line end (edited by hand, say) gets one
    // first, so the lines are not glued together. On a failure the file is cut back to its size
    // before, so no half line stays for the next run to append onto; error names the system's
    // reason.
    bool append(const QByteArray& line, QString* error);
    void close();

  private:
    void cutBack(qint64 size);
    int fd_ = -1;
    QFile file_;
};
