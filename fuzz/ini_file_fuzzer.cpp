// Feeds arbitrary bytes, as they would lie in the file, to the INI reader and checks what the
// program relies on: reading never fails and changes no byte, writing the language back is read
// back as written, leaves every other key alone and changes no other line's bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "util/IniFile.h"

namespace {

const QString kSection = QStringLiteral("General");
const char* const kOtherKeys[] = {"Sound", "DebugVersion", "BriskoIstLieb", "WebAddress"};

void check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "%s\n", what);
    abort();
}

// The lines of after that are not lines of before, at the same place from either end: a write of
// the language may change one line (its own, or a last line that gains a line break) and add at
// most a section header and the key.
void checkOnlyTheLanguageLineChanged(const QList<QByteArray>& before,
                                     const QList<QByteArray>& after) {
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    check(before.size() - head - tail <= 1, "writing the language changed another line");
    check(after.size() - head - tail <= 3, "writing the language added more than its lines");
}

bool IsPlainAscii(const QByteArray& bytes) {
    for (const char b : bytes)
        if (uchar(b) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini;
    ini.setData(bytes);
    check(ini.data() == bytes, "reading alone changed the bytes");

    const std::optional<QString> language = ini.value(kSection, QStringLiteral("Language"));
    std::optional<QString> others[std::size(kOtherKeys)];
    for (size_t i = 0; i < std::size(kOtherKeys); ++i) {
        others[i] = ini.value(kSection, QString::fromLatin1(kOtherKeys[i]));
        if (others[i]) {
            check(*others[i] == others[i]->trimmed(), "a value was not trimmed");
            (void)IniBoolean(*others[i]);
        }
    }

    // Write back what was read, and a language chosen from the menu, as the close does.
    for (const QString& written :
         {language.value_or(QStringLiteral("English")), QStringLiteral("Deutsch")}) {
        IniFile copy;
        copy.setData(bytes);
        copy.setValue(kSection, QStringLiteral("Language"), written);
        // A write whose file would read differently is refused by save() and never reaches it.
        if (!copy.readsBackAsWritten()) continue;
        if (language && written == *language)
            check(copy.data() == bytes, "writing the language read changed the file");
        checkOnlyTheLanguageLineChanged(ini.lines(), copy.lines());
        IniFile reread;
        reread.setData(copy.data());
        // Once the only letters beyond ASCII were the language's own, nothing tells UTF-8 from
        // Windows-1252 any more, and either reads the same bytes.
        check(reread.encoding() == ini.encoding() || IsPlainAscii(copy.data()),
              "writing the language changed the encoding");
        check(reread.value(kSection, QStringLiteral("Language")) == written,
              "the language written is not the one read back");
        for (size_t i = 0; i < std::size(kOtherKeys); ++i)
            check(reread.value(kSection, QString::fromLatin1(kOtherKeys[i])) == others[i],
                  "writing the language changed another key");
        // A second write of the same value changes nothing.
        IniFile twice;
        twice.setData(copy.data());
        twice.setValue(kSection, QStringLiteral("Language"), written);
        check(twice.data() == copy.data(), "writing the same value again changed the file");
    }
    return 0;
}
