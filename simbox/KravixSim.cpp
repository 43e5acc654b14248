// The driver library's 20 C functions over the simulated box. Every call is serialised, may be
// traced, and runs against the scenario read at the first call and again at every KX_SetPort2.

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/KravixDllApi.h"
#include "simbox/SimBox.h"

// On Windows simbox/KravixDLL.def exports the names undecorated, as the maker's library does.
#ifdef _WIN32
#define KX_SIM_EXPORT extern "C"
#else
#define KX_SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using kxsim::Scenario;
using kxsim::Simulator;

namespace {

struct Session {
    std::unique_ptr<Simulator> sim;
    std::ofstream trace;
    std::string tracePath;
    std::set<std::string> tracesOpened;  // a trace named again in this process is appended to
};

std::mutex& sessionMutex() {
    static std::mutex m;
    return m;
}

Session& session() {
    static Session s;
    return s;
}

std::string envValue(const char* name) {
#ifdef _WIN32
    // As UTF-8, from the wide environment: the narrow one is in the ANSI code page.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    return value ? kxsim::Utf8FromPath(std::filesystem::path(value)) : std::string();
#else
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
#endif
}

std::filesystem::path libraryFolder() {
    static const char anchor = 0;
#ifdef _WIN32
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&anchor), &self))
        return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, name.data(), DWORD(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);  // a long path: try again with room for it
    }
    return std::filesystem::path(name).parent_path();
#else
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
#endif
}

void writeTrace(Session& s, const std::string& line) {
    if (!s.trace.is_open()) return;
    s.trace << line << '\n';
    s.trace.flush();
}

void writeNotes(Session& s) {
    if (!s.sim) return;
    for (const std::string& note : s.sim->takeNotes()) writeTrace(s, "# " + note);
}

void openTrace(Session& s, const std::string& path) {
    if (path == s.tracePath && s.trace.is_open()) return;
    s.trace.close();
    s.tracePath = path;
    if (path.empty()) return;
    const bool again = !s.tracesOpened.insert(path).second;
    // Binary: the trace's lines end in LF on every system, as its readers expect.
    s.trace.open(kxsim::PathFromUtf8(path),
                 std::ios::binary |
                     (again ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc));
}

// Where a scenario file may lie, most important first, after KRAVIX_SIM_SCENARIO: beside this
// library (a build or a portable folder), then the user's and the system's configuration folders
// of the installed program (XDG_CONFIG_HOME, then each of XDG_CONFIG_DIRS; on Windows
// %LOCALAPPDATA% and %PROGRAMDATA%), as the program's own configuration.
std::vector<std::filesystem::path> scenarioCandidates() {
    std::vector<std::filesystem::path> dirs{libraryFolder()};
#ifdef _WIN32
    // Where the installed program keeps its own files, then the folder all users share.
    for (const char* folder : {"LOCALAPPDATA", "PROGRAMDATA"}) {
        const std::string dir = envValue(folder);
        if (!dir.empty()) dirs.push_back(kxsim::PathFromUtf8(dir) / "kravix-tool");
    }
#else
    std::string home = envValue("XDG_CONFIG_HOME");
    if (home.empty() && !envValue("HOME").empty()) home = envValue("HOME") + "/.config";
    if (!home.empty()) dirs.push_back(std::filesystem::path(home) / "kravix-tool");
    std::string system = envValue("XDG_CONFIG_DIRS");
    if (system.empty()) system = "/etc/xdg";
    for (size_t start = 0; start <= system.size();) {
        const size_t end = std::min(system.find(':', start), system.size());
        if (end > start)
            dirs.push_back(std::filesystem::path(system.substr(start, end - start)) /
                           "kravix-tool");
        start = end + 1;
    }
#endif
    for (auto& dir : dirs) dir /= "KravixSim.ini";
    return dirs;
}

// A fresh box from the scenario: KRAVIX_SIM_SCENARIO, or the first KravixSim.ini found.
void startSession(Session& s) {
    Scenario scenario;
    std::string setupError;
    std::filesystem::path file = kxsim::PathFromUtf8(envValue("KRAVIX_SIM_SCENARIO"));
    if (file.empty()) {
        for (const std::filesystem::path& candidate : scenarioCandidates()) {
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec)) {
                file = candidate;
                break;
            }
        }
    }
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) {
            setupError = "simulator scenario " + kxsim::Utf8FromPath(file) + " cannot be read";
        } else {
            setupError =
                kxsim::ParseScenario(in, kxsim::Utf8FromPath(file.parent_path()), scenario);
            if (!setupError.empty()) {
                setupError = "simulator scenario " + kxsim::Utf8FromPath(file) + ", " + setupError;
                // A broken scenario runs nothing of itself, but its trace shows why.
                std::string trace = scenario.trace;
                scenario = Scenario();
                scenario.trace = std::move(trace);
            }
        }
        scenario.source = kxsim::Utf8FromPath(file);
    }

    const std::string tracePath = envValue("KRAVIX_SIM_TRACE");
    openTrace(s, tracePath.empty() ? scenario.trace : tracePath);
    writeTrace(s,
               "# session: scenario " +
                   (scenario.source.empty() ? std::string("built-in defaults") : scenario.source));
    if (!setupError.empty()) writeTrace(s, "# " + setupError);

    s.sim = std::make_unique<Simulator>(std::move(scenario), std::move(setupError));
}

std::string hexBytes(const uint8_t* data, int32_t count, int32_t highIndex) {
    if (data == nullptr) return "null";
    // Only as far as both count and highIndex vouch for, and a runaway call is not followed far.
    const int64_t last =
        std::min({int64_t(highIndex), int64_t(count) * 3 - 1, int64_t(3 * 64 - 1)});
    std::string out;
    for (int64_t i = 0; i <= last; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", data[i]);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string args() {
    return {};
}
template <typename... Rest>
std::string args(int64_t first, Rest... rest) {
    std::string tail = args(rest...);
    return std::to_string(first) + (tail.empty() ? "" : ", " + tail);
}

// What a call that failed inside the simulator answers with; the text of the failure is the
// library's last failure, and the trace notes it.
template <typename Result>
Result failedInside(Session& s, const char* name, const char* what, Result result) noexcept {
    try {
        const std::string text = std::string(name) + ": the simulated box failed (" + what + ")";
        if (!s.sim) s.sim = std::make_unique<Simulator>(Scenario(), std::string());
        s.sim->failedInside(text);
        writeTrace(s, "# " + text);
    } catch (...) {
        // Nothing more to be done: the result alone tells the failure.
    }
    return result;
}

// Runs one exported call's body under the lock. No exception leaves the library: one that
// arises inside makes the call fail with `failure`.
template <typename Result, typename Body>
Result guarded(const char* name, Result failure, Body body) noexcept {
    try {
        std::lock_guard lock(sessionMutex());
        Session& s = session();
        try {
            return body(s);
        } catch (const std::exception& e) {
            return failedInside(s, name, e.what(), failure);
        } catch (...) {
            return failedInside(s, name, "unknown exception", failure);
        }
    } catch (...) {
        return failure;
    }
}

// One traced call: fn runs on the simulator, the line names call and result.
template <typename Result, typename Arguments, typename Fn>
Result traced(const char* name, Result failure, Arguments arguments, Fn fn) noexcept {
    return guarded(name, failure, [&](Session& s) {
        if (!s.sim) startSession(s);
        const Result result = fn(*s.sim);
        writeNotes(s);
        writeTrace(s, std::string(name) + "(" + arguments() + ") -> " + std::to_string(result));
        return result;
    });
}

// The answers of a call that failed inside: the functions that answer "found" or "connected"
// fail with 0, all others with the code.
constexpr int32_t kFailed32 = kxsim::kSimulatorFailed;
constexpr int64_t kFailed64 = kxsim::kSimulatorFailed;

}  // namespace

KX_SIM_EXPORT int32_t KX_CALL KX_SetPort2(int32_t port, int32_t kind) {
    return guarded("KX_SetPort2", kFailed32, [&](Session& s) {
        // Setting the port is the start of a session: the scenario is read afresh.
        writeNotes(s);
        startSession(s);
        const int32_t result = s.sim->SetPort2(port, kind);
        writeNotes(s);
        writeTrace(s, "KX_SetPort2(" + args(port, kind) + ") -> " + std::to_string(result));
        return result;
    });
}

KX_SIM_EXPORT int32_t KX_CALL KX_WIFI_Ping_Form(int32_t timeoutMs) {
    return traced(
        "KX_WIFI_Ping_Form", 0, [&] { return args(timeoutMs); },
        [&](Simulator& sim) { return sim.WifiPing(timeoutMs); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_WIFI_Connect_Form(int32_t timeoutMs) {
    return traced(
        "KX_WIFI_Connect_Form", 0, [&] { return args(timeoutMs); },
        [&](Simulator& sim) { return sim.WifiConnect(timeoutMs); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_GetDllVersion() {
    return traced(
        "KX_GetDllVersion", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.GetDllVersion(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_ReadTypeOfHW() {
    return traced(
        "KX_ReadTypeOfHW", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.ReadTypeOfHW(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_ReadVersionFW() {
    return traced(
        "KX_ReadVersionFW", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.ReadVersionFW(); });
}

KX_SIM_EXPORT int64_t KX_CALL KX_ReadSnr() {
    return traced(
        "KX_ReadSnr", kFailed64, [] { return args(); },
        [](Simulator& sim) { return sim.ReadSnr(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_GetBatteryVoltage() {
    return traced(
        "KX_GetBatteryVoltage", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.GetBatteryVoltage(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_SwitchStepUpConverter(int32_t on) {
    return traced(
        "KX_SwitchStepUpConverter", kFailed32, [&] { return args(on); },
        [&](Simulator& sim) { return sim.SwitchStepUpConverter(on); });
}

KX_SIM_EXPORT int64_t KX_CALL KX_SC_ReadGTIN(int32_t address) {
    return traced(
        "KX_SC_ReadGTIN", kFailed64, [&] { return args(address); },
        [&](Simulator& sim) { return sim.ReadGTIN(address); });
}

KX_SIM_EXPORT int64_t KX_CALL KX_SC_ReadSerialNumber(int32_t address) {
    return traced(
        "KX_SC_ReadSerialNumber", kFailed64, [&] { return args(address); },
        [&](Simulator& sim) { return sim.ReadSerialNumber(address); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_DALI_IsDaliError() {
    return traced(
        "KX_DALI_IsDaliError", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.IsDaliError(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_SC_WriteEepValues(int32_t address, int32_t count,
                                                   const uint8_t* data, int32_t highIndex) {
    return traced(
        "KX_SC_WriteEepValues", kFailed32,
        [&] {
            return args(address, count) + ", " + hexBytes(data, count, highIndex) + ", " +
                   args(highIndex);
        },
        [&](Simulator& sim) { return sim.WriteEepValues(address, count, data, highIndex); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_SC_ReadParametrising(int32_t address) {
    return traced(
        "KX_SC_ReadParametrising", kFailed32, [&] { return args(address); },
        [&](Simulator& sim) { return sim.ReadParametrising(address); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_SC_GetParamValue(int32_t index) {
    return traced(
        "KX_SC_GetParamValue", kFailed32, [&] { return args(index); },
        [&](Simulator& sim) { return sim.GetParamValue(index); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_Parametrisation_Blink_Success() {
    return traced(
        "KX_Parametrisation_Blink_Success", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.BlinkSuccess(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_Parametrisation_Blink_Fail() {
    return traced(
        "KX_Parametrisation_Blink_Fail", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.BlinkFail(); });
}

KX_SIM_EXPORT int32_t KX_CALL KX_GetKXError() {
    return traced(
        "KX_GetKXError", kFailed32, [] { return args(); },
        [](Simulator& sim) { return sim.GetKXError(); });
}

KX_SIM_EXPORT const char16_t* KX_CALL KX_GetKXErrorStr() {
    // Owned by nobody, so it can be handed out when even the text could not be made.
    static const char16_t kNoText[] = u"the simulated box failed (its error text cannot be given)";
    return guarded("KX_GetKXErrorStr", static_cast<const char16_t*>(kNoText), [](Session& s) {
        if (!s.sim) startSession(s);
        const char16_t* text = s.sim->GetKXErrorStr();
        writeNotes(s);
        writeTrace(s, "KX_GetKXErrorStr() -> " + quoted(s.sim->errorText()));
        return text;
    });
}

KX_SIM_EXPORT int32_t KX_CALL KX_DllFinish() {
    return guarded("KX_DllFinish", kFailed32, [](Session& s) {
        if (!s.sim) startSession(s);
        const int32_t result = s.sim->DllFinish();
        writeNotes(s);
        writeTrace(s, "KX_DllFinish() -> " + std::to_string(result));
        // Everything is released; a later call starts a new session.
        s.trace.close();
        s.tracePath.clear();
        s.sim.reset();
        return result;
    });
}

// The exports must keep the driver's signatures exactly.
static_assert(std::is_same_v<decltype(&KX_SetPort2), KX_SetPort2_fn>);
static_assert(std::is_same_v<decltype(&KX_WIFI_Ping_Form), KX_WIFI_Ping_Form_fn>);
static_assert(std::is_same_v<decltype(&KX_WIFI_Connect_Form), KX_WIFI_Connect_Form_fn>);
static_assert(std::is_same_v<decltype(&KX_GetDllVersion), KX_GetDllVersion_fn>);
static_assert(std::is_same_v<decltype(&KX_ReadTypeOfHW), KX_ReadTypeOfHW_fn>);
static_assert(std::is_same_v<decltype(&KX_ReadVersionFW), KX_ReadVersionFW_fn>);
static_assert(std::is_same_v<decltype(&KX_ReadSnr), KX_ReadSnr_fn>);
static_assert(std::is_same_v<decltype(&KX_GetBatteryVoltage), KX_GetBatteryVoltage_fn>);
static_assert(std::is_same_v<decltype(&KX_SwitchStepUpConverter), KX_SwitchStepUpConverter_fn>);
static_assert(std::is_same_v<decltype(&KX_SC_ReadGTIN), KX_SC_ReadGTIN_fn>);
static_assert(std::is_same_v<decltype(&KX_SC_ReadSerialNumber), KX_SC_ReadSerialNumber_fn>);
static_assert(std::is_same_v<decltype(&KX_DALI_IsDaliError), KX_DALI_IsDaliError_fn>);
static_assert(std::is_same_v<decltype(&KX_SC_WriteEepValues), KX_SC_WriteEepValues_fn>);
static_assert(std::is_same_v<decltype(&KX_SC_ReadParametrising), KX_SC_ReadParametrising_fn>);
static_assert(std::is_same_v<decltype(&KX_SC_GetParamValue), KX_SC_GetParamValue_fn>);
static_assert(std::is_same_v<decltype(&KX_Parametrisation_Blink_Success),
                             KX_Parametrisation_Blink_Success_fn>);
static_assert(
    std::is_same_v<decltype(&KX_Parametrisation_Blink_Fail), KX_Parametrisation_Blink_Fail_fn>);
static_assert(std::is_same_v<decltype(&KX_GetKXError), KX_GetKXError_fn>);
static_assert(std::is_same_v<decltype(&KX_GetKXErrorStr), KX_GetKXErrorStr_fn>);
static_assert(std::is_same_v<decltype(&KX_DllFinish), KX_DllFinish_fn>);
