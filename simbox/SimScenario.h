#pragma once
// What one run of the simulated box looks like: the box's identity, the production line and the
// faults to inject, read from a small INI file. Standard library only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxsim {

// Paths in the scenario, the environment and the trace are UTF-8 text; on Windows a narrow
// std::string path would be read in the ANSI code page instead (a folder "Prüfplatz").
inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The nine EEPROM addresses the simulated ECG has, in the order of the parameter set. The
// device's own, apart from the program's map (ecg/) on purpose: a box that read the program's
// addresses would accept a wrong one.
inline constexpr std::array<uint16_t, 9> kEepromAddresses = {1,   419, 420, 426, 427,
                                                             428, 429, 439, 440};

inline constexpr double kNever = std::numeric_limits<double>::infinity();

// The ranges of the scenario's numbers. They keep the line's arithmetic exact and finite: the
// last serial number (first + count - 1) fits 64 bits, a luminaire stays long enough that a day
// of line time holds a countable number of them, and no call waits beyond a minute.
inline constexpr int64_t kMaxGtin = 99999999999999;  // 14 digits
inline constexpr int64_t kMaxSerial = 999999999999999;
inline constexpr int64_t kMaxLuminaires = 1000000000000000;  // also what "endless" comes to
inline constexpr int32_t kMaxBatteryMillivolts = 65535;
inline constexpr double kMaxLineSeconds = 86400;
inline constexpr double kMinConnectedSeconds = 0.001;
inline constexpr double kMaxSecondsPerCall = 3600;
inline constexpr double kMaxEcgCallMilliseconds = 60000;

struct FaultRule {
    enum class When { Always, Once, Call };
    When when = When::Always;
    int64_t callNumber = 0;  // for When::Call, 1-based
    int64_t code = 0;        // what the function returns, and the error code
    std::string text;        // UTF-8
    bool dali = false;       // KX_DALI_IsDaliError answers 1 after this failure

    // Whether the call with this 1-based number fails.
    bool fires(int64_t call) const;
};

struct Scenario {
    std::string source;  // the file read, empty for the built-in defaults

    // [Box]
    bool ping = true;
    bool connect = true;
    int32_t dllVersion = 215;
    int32_t hardwareType = 3;
    int32_t firmwareVersion = 112;
    int64_t boxSerialNumber = 210000123;
    int32_t batteryMillivolts = 7200;

    // [Line]
    std::vector<int64_t> gtins = {4012345000016, 4012345000023, 4012345200010};
    int64_t firstSerial = 100001;
    std::optional<int64_t> luminaires;  // none: endless
    double firstArrivalSeconds = 0;
    double removeAfterBlinkSeconds = 4;  // negative: never
    bool removeAfterSingleWrite = false;
    double connectedSeconds = 0;  // 0: no limit
    double gapSeconds = 3;
    bool clockAlwaysRuns = false;
    std::array<uint8_t, 9> factoryEeprom = {0xFE, 0xC8, 0x96, 0x18, 0x18, 0x0C, 0x0C, 0x00, 0x01};
    // EEPROM addresses whose cells keep their old byte although the write reports success: a
    // worn or faulty EEPROM, so that a verification after the write can be seen to fail.
    std::vector<uint16_t> ignoreWritesAt;

    // [Sim]
    std::string trace;          // absolute, or made absolute against the scenario's folder
    double secondsPerCall = 0;  // 0: the wall clock
    double ecgCallMilliseconds = 0;
    // Each ECG-level call also takes the bus time of its DALI frames (DaliFrames.h).
    bool daliFrames = false;

    // [Faults], by function name
    std::map<std::string, FaultRule> faults;
};

// The functions a fault can be injected into (all but KX_GetKXError and KX_GetKXErrorStr, which
// report the failures).
const std::vector<std::string>& FaultableFunctions();

// Reads a scenario over the defaults in `out`. Returns an empty string, or the first problem as
// "line N: ..." ("cannot be read" when the stream fails before its first line, as a folder
// does). baseDir resolves a relative trace path.
std::string ParseScenario(std::istream& in, const std::string& baseDir, Scenario& out);

}  // namespace kxsim
