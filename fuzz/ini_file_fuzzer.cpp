// Feeds arbitrary text to the INI reader and checks what the program relies on: reading never
// fails, writing the language back is read back as written, and leaves every other key alone.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini;
    ini.setText(text);
    check(ini.text() == text, "reading alone changed the text");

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
        copy.setText(text);
        copy.setValue(kSection, QStringLiteral("Language"), written);
        IniFile reread;
        reread.setText(copy.text());
        check(reread.value(kSection, QStringLiteral("Language")) == written,
              "the language written is not the one read back");
        for (size_t i = 0; i < std::size(kOtherKeys); ++i)
            check(reread.value(kSection, QString::fromLatin1(kOtherKeys[i])) == others[i],
                  "writing the language changed another key");
        // A second write of the same value changes nothing.
        IniFile twice;
        twice.setText(copy.text());
        twice.setValue(kSection, QStringLiteral("Language"), written);
        check(twice.text() == copy.text(), "writing the same value again changed the file");
    }
    return 0;
}
