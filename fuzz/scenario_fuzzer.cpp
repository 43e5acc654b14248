// Feeds arbitrary bytes to the simulated box as its scenario file and drives a short session of
// the program's calls through the exported functions. Besides crashes, hangs and sanitizer
// reports it checks that the reader and the box agree: a scenario the reader refuses makes
// KX_SetPort2 fail with -1 and a "line N" text, one it accepts starts a box.

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/KravixDllApi.h"
#include "simbox/SimScenario.h"

// With the library's calling convention (__stdcall in 32-bit, as KravixSim.cpp defines them):
// declared without it, a 32-bit caller and the function both cleared the stack.
extern "C" {
int32_t KX_CALL KX_SetPort2(int32_t, int32_t);
int32_t KX_CALL KX_WIFI_Ping_Form(int32_t);
int32_t KX_CALL KX_WIFI_Connect_Form(int32_t);
int32_t KX_CALL KX_GetDllVersion();
int32_t KX_CALL KX_ReadTypeOfHW();
int32_t KX_CALL KX_ReadVersionFW();
int64_t KX_CALL KX_ReadSnr();
int32_t KX_CALL KX_GetBatteryVoltage();
int32_t KX_CALL KX_SwitchStepUpConverter(int32_t);
int64_t KX_CALL KX_SC_ReadGTIN(int32_t);
int64_t KX_CALL KX_SC_ReadSerialNumber(int32_t);
int32_t KX_CALL KX_DALI_IsDaliError();
int32_t KX_CALL KX_SC_WriteEepValues(int32_t, int32_t, const uint8_t*, int32_t);
int32_t KX_CALL KX_SC_ReadParametrising(int32_t);
int32_t KX_CALL KX_SC_GetParamValue(int32_t);
int32_t KX_CALL KX_Parametrisation_Blink_Success();
int32_t KX_CALL KX_Parametrisation_Blink_Fail();
int32_t KX_CALL KX_GetKXError();
const char16_t* KX_CALL KX_GetKXErrorStr();
int32_t KX_CALL KX_DllFinish();
}

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "%s\n", what);
    abort();
}

std::string& scenarioFile() {
    static std::string path;
    return path;
}

std::string errorText() {
    std::string text;
    const char16_t* s = KX_GetKXErrorStr();
    check(s != nullptr, "no error text");
    for (; *s; ++s) text += *s < 0x80 ? char(*s) : '?';
    return text;
}

constexpr uint8_t kImage[27] = {0x00, 0x01, 0xFE, 0x01, 0xA3, 0x7F, 0x01, 0xA4, 0x3F,
                                0x01, 0xAA, 0x00, 0x01, 0xAB, 0x00, 0x01, 0xAC, 0x00,
                                0x01, 0xAD, 0x00, 0x01, 0xB7, 0x00, 0x01, 0xB8, 0x40};

}  // namespace

namespace {

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // tmpfs when there is one; the scenario is read at every KX_SetPort2.
#ifdef _WIN32
    const std::string folder = std::filesystem::temp_directory_path().string();
    const char* nowhere = "NUL";
    const int pid = _getpid();
#else
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const char* nowhere = "/dev/null";
    const int pid = getpid();
#endif
    scenarioFile() = folder + "/kx_fuzz_scenario_" + std::to_string(pid) + ".ini";
    setVariable("KRAVIX_SIM_SCENARIO", scenarioFile());
    // A scenario's Trace key must not make the fuzzer write files anywhere.
    setVariable("KRAVIX_SIM_TRACE", nowhere);
    std::atexit([] { std::remove(scenarioFile().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    kxsim::Scenario parsed;
    std::istringstream in(text);
    const std::string problem = kxsim::ParseScenario(in, "/nonexistent", parsed);
    // On the wall clock an ECG call really waits (its own time and its DALI frames'); the fuzzer
    // keeps the call time and the clock but does not wait.
    if (problem.empty() && parsed.secondsPerCall == 0 && parsed.ecgCallMilliseconds > 0)
        text += "\n[Sim]\nEcgCallMilliseconds=0\n";
    if (problem.empty() && parsed.secondsPerCall == 0 && parsed.daliFrames)
        text += "\n[Sim]\nDaliFrames=0\n";
    {
        std::ofstream out(scenarioFile(), std::ios::binary | std::ios::trunc);
        out << text;
        check(bool(out.flush()), "the scenario cannot be written");
    }

    const int32_t port = KX_SetPort2(1, 1);
    if (!problem.empty()) {
        check(port == -1, "a refused scenario started a box");
        // Compared as far as the problem is ASCII: the text comes back as NUL-terminated UTF-16.
        const auto end = std::find_if(problem.begin(), problem.end(), [](char c) {
            return c == 0 || static_cast<unsigned char>(c) >= 0x80;
        });
        const std::string ascii(problem.begin(), end);
        check(errorText().find(ascii) != std::string::npos, "the error text is not the reader's");
        KX_DllFinish();
        return 0;
    }
    if (port != 0 && parsed.faults.count("KX_SetPort2") == 0) {
        fprintf(stderr, "%s\n", errorText().c_str());
        check(false, "an accepted scenario failed KX_SetPort2");
    }
    KX_WIFI_Ping_Form(5000);
    KX_WIFI_Connect_Form(1000);
    KX_GetDllVersion();
    KX_ReadTypeOfHW();
    KX_ReadVersionFW();
    KX_ReadSnr();
    KX_GetBatteryVoltage();
    // A production loop over a few luminaires, as the program drives it.
    KX_SwitchStepUpConverter(1);
    for (int luminaire = 0; luminaire < 3; ++luminaire) {
        if (KX_SC_ReadGTIN(255) < 0) {
            KX_DALI_IsDaliError();
            errorText();
            continue;
        }
        KX_SC_ReadSerialNumber(255);
        if (KX_SC_WriteEepValues(255, 9, kImage, 26) == 0) {
            if (KX_SC_ReadParametrising(255) == 0)
                for (int i = 0; i < 9; ++i) KX_SC_GetParamValue(i);
            KX_Parametrisation_Blink_Success();
        } else {
            KX_GetKXError();
            errorText();
            KX_Parametrisation_Blink_Fail();
        }
    }
    KX_SwitchStepUpConverter(0);
    KX_DllFinish();
    return 0;
}
