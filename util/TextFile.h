#pragma once
// Writing the program's text files: reports and logs in the system's 8-bit code page with CR LF
// line ends, and every file replaced in one step where its folder allows.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

class QObject;

// The text in the system's 8-bit code page, no byte-order mark.
QByteArray ToSystemCodePage(const QString& text);
// Every line followed by CR LF (also the last), in the system's 8-bit code page; no lines give
// an empty file.
QByteArray CrLfLinesInSystemCodePage(const QStringList& lines);
// The Windows-1252 code page, the 8-bit text of Windows INI files. The five bytes the code page
// leaves unassigned map to the control characters of the same number, so every byte reads back as
// it was; a character the code page lacks is written as '?'.
QString FromWindows1252(QByteArrayView bytes);
QByteArray ToWindows1252(QStringView text);
// Replaces the file at path by data in one step: on any failure the old file stays as it was and
// error tells why. Where the folder refuses the temporary file this needs (a read-only folder
// holding a writable file), the file itself is written instead, without that guarantee.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error);
// The same on a worker thread, without waiting for it: a file on a share that hangs does not
// hang the caller. done runs on context's thread when the write has ended (not at all when context
// is gone by then), with error telling why it failed.
void WriteFileAtomicallyThen(const QString& path, const QByteArray& data, QObject* context,
                             std::function<void(bool ok, const QString& error)> done);
