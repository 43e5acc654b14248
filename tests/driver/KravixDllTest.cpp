#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "driver/KravixDll.h"

namespace {

// Every call of a driver that could not be loaded fails the way its caller tests for failure.
void expectEveryCallFails(KravixDll& kx) {
    // Nine triples of three bytes, to agree with the count 9 and the highest index 26 passed
    // below.
    const uint8_t image[27] = {};
    // The common return type widens the 32-bit results, so functions of both widths fit one table
    // and one comparison.
    const std::function<int64_t()> failingNegative[] = {
        [&] { return kx.KX_SetPort2(1, 1); },
        [&] { return kx.KX_GetDllVersion(); },
        [&] { return kx.KX_ReadTypeOfHW(); },
        [&] { return kx.KX_ReadVersionFW(); },
        [&] { return kx.KX_ReadSnr(); },
        [&] { return kx.KX_GetBatteryVoltage(); },
        [&] { return kx.KX_SwitchStepUpConverter(1); },
        [&] { return kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS); },
        [&] { return kx.KX_SC_ReadSerialNumber(KX_ECG_ADDRESS); },
        [&] { return kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, image, 26); },
        [&] { return kx.KX_SC_ReadParametrising(KX_ECG_ADDRESS); },
        [&] { return kx.KX_SC_GetParamValue(0); },
        [&] { return kx.KX_Parametrisation_Blink_Success(); },
        [&] { return kx.KX_Parametrisation_Blink_Fail(); },
        [&] { return kx.KX_GetKXError(); },
    };
    for (const auto& call : failingNegative) EXPECT_EQ(call(), KravixDll::kLoadErrorCode);
    // "No box found", "not connected", "no DALI error": the callers' failure answers.
    EXPECT_EQ(kx.KX_WIFI_Ping_Form(5000), 0);
    EXPECT_EQ(kx.KX_WIFI_Connect_Form(1000), 0);
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 0);
    // Asked last, to show that the failed calls before it have not replaced the load error.
    EXPECT_EQ(kx.KX_GetKXErrorStr(), kx.loadError());
}

}  // namespace

TEST(KravixDllLoader, MissingLibraryFailsEveryCallAndNamesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fresh temporary folder is empty, so the load has to fail.
    const QString missing = dir.filePath("KravixDLL");
    KravixDll kx(missing);
    EXPECT_FALSE(kx.isLoaded());
    EXPECT_NE(kx.KX_SetPort2(1, 1), 0);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains(QDir::toNativeSeparators(missing)))
        << kx.KX_GetKXErrorStr().toStdString();
    expectEveryCallFails(kx);
}

TEST(KravixDllLoader, LibraryLackingFunctionsIsNotUsedAndTheyAreNamed) {
    KravixDll kx(KX_BIN_DIR "/KravixDLL_incomplete");
    EXPECT_FALSE(kx.isLoaded());
    const QString error = kx.KX_GetKXErrorStr();
    EXPECT_TRUE(error.contains("KravixDLL_incomplete")) << error.toStdString();
    // One message must name the lacking functions together, not just the first one missed.
    for (const char* lacking : {"KX_WIFI_Connect_Form", "KX_SC_WriteEepValues", "KX_DllFinish",
                                "KX_Parametrisation_Blink_Fail"})
        EXPECT_TRUE(error.contains(lacking)) << lacking;
    for (const char* present : {"KX_SetPort2", "KX_WIFI_Ping_Form", "KX_GetKXErrorStr"})
        EXPECT_FALSE(error.contains(present)) << present;
    // Its KX_SetPort2 would answer 0: the loader does not call it.
    expectEveryCallFails(kx);
}

TEST(KravixDllLoader, SimulatedBoxHasEveryFunction) {
    KravixDll kx(KX_BIN_DIR "/KravixDLL");
    EXPECT_TRUE(kx.isLoaded()) << kx.loadError().toStdString();
    EXPECT_TRUE(kx.loadError().isEmpty());
}

TEST(KravixDllLoader, ErrorTextIsCopiedWhole) {
    EXPECT_TRUE(KX_CopyErrorText(nullptr).isEmpty());
    EXPECT_TRUE(KX_CopyErrorText(u"").isEmpty());
    // The battery sign takes two char16_t units and a line break follows, so a copy that counts
    // characters or stops at the line end would lose text.
    const char16_t text[] = u"Fühler \U0001F50B leer\nzweite Zeile";
    EXPECT_EQ(KX_CopyErrorText(text),
              QString::fromUtf8("Fühler \xF0\x9F\x94\x8B leer\nzweite Zeile"));
}

// The driver's text is outside input: bounded, taken as it is, and harmless on a terminal.
TEST(KravixDllLoader, ErrorTextIsBoundedAndMadeSafe) {
    // No terminating NUL within the bound: the copy ends there (a text that never ended crashed).
    std::vector<char16_t> endless(kErrorTextMaxUnits + 4096, u'x');
    EXPECT_EQ(KX_CopyErrorText(endless.data()), QString(kErrorTextMaxUnits, u'x'));
    const QChar r(QChar::ReplacementCharacter);
    struct Case {
        std::u16string text;
        QString copy;
    };
    const Case cases[] = {
        // Neither mark is taken for a byte order: "Err" stays "Err".
        {u"\uFFFEErr", QString(r) + "Err"},
        {u"\uFEFFErr", QString(QChar(0xFEFF)) + "Err"},
        {std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)},
         QString("a") + r + "b" + r},
        {u"\x1B]0;owned\x07\x1B[2J red", QString(r) + "]0;owned" + r + r + "[2J red"},
        {u"C1\u009B31m\u007F", QString("C1") + r + "31m" + r},
    };
    for (const Case& tc : cases) {
        const QString copy = KX_CopyErrorText(tc.text.c_str());
        EXPECT_EQ(copy, tc.copy) << copy.toStdString();
        // Inside a JSON line it is valid UTF-8 that reads back the same.
        EXPECT_EQ(QString::fromUtf8(("\"" + copy).toUtf8()), "\"" + copy);
    }
}
