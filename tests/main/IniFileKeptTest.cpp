// The INI file as the program meets it: read at start, the language written at close, every
// other byte of the file as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "tests/support/ControllerHarness.h"
#include "tests/support/FileBytes.h"

// What the user meets: the program reads the file at start and writes the language at close.
TEST(IniFile, TheProgramKeepsAnAnsiOrUtf16FileAsItWas) {
    const QByteArray ansi =
        "; Konfiguration f\xFCr Halle 3\r\n[General]\r\nStation=M\xFCnchen\r\nLanguage=Deutsch\r\n"
        "DebugVersion=1\r\n";
    QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16 = be.encode(QString::fromUtf8(
        "; Konfiguration für Halle 3\r\n[General]\r\nStation=München\r\nLanguage=Deutsch\r\n"
        "DebugVersion=1\r\n"));
    for (const QByteArray& before : {ansi, utf16}) {
        ControllerHarness h;
        const QString path = QDir(h.programDir()).filePath("Kravix_Tool.ini");
        writeBytes(path, before);
        h.controller->ReadWriteIni("Read");
        EXPECT_EQ(h.controller->context().Language, "Deutsch");
        EXPECT_TRUE(h.controller->context().FormLogVisible);
        h.controller->ReadWriteIni("Write");
        EXPECT_EQ(readBytes(path), before);
        EXPECT_TRUE(h.dialogs.messages.isEmpty());
    }
}
