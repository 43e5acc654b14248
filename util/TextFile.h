#pragma once
// Writing the program's text files: reports and logs in the system's 8-bit code page with CR LF
// line ends, and every file replaced in one step.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text in the system's 8-bit code page, no byte-order mark.
QByteArray ToSystemCodePage(const QString& text);
// Every line followed by CR LF (also the last), in the system's 8-bit code page; no lines give
// an empty file.
QByteArray CrLfLinesInSystemCodePage(const QStringList& lines);
// Replaces the file at path by data in one step: on any failure the old file stays as it was and
// error tells why.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error);
