#pragma once
// The simulated service box behind the exported driver functions: connection, DALI bus voltage,
// the production line of luminaires, the ECG's EEPROM, injected faults and the last failure.
// Not thread-safe by itself; the exported functions serialise the calls.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/KravixDllApi.h"
#include "simbox/SimScenario.h"

namespace kxsim {

// Result codes of the simulated box (besides those a scenario injects).
inline constexpr int32_t kBadScenario = -1;
inline constexpr int32_t kBadPort = -2;
inline constexpr int32_t kPortNotSet = -3;
inline constexpr int32_t kNoBox = -4;
inline constexpr int32_t kWifiFailed = -5;
inline constexpr int32_t kNotConnected = -6;
inline constexpr int32_t kSimulatorFailed = -7;
inline constexpr int32_t kBadArgument = -10;
inline constexpr int32_t kNoSuchEepromAddress = -11;
inline constexpr int32_t kNoParameterSet = -12;
inline constexpr int32_t kDaliNoAnswer = -110;
inline constexpr int64_t kNoGtin = KX_NO_GTIN;

struct Luminaire {
    int64_t number = 0;  // 1-based position on the line
    int64_t gtin = 0;
    int64_t serial = 0;
    std::array<uint8_t, 9> eeprom{};  // in the order of kEepromAddresses
};

// Luminaires connected and taken away over the line's own time.
class ProductionLine {
  public:
    explicit ProductionLine(const Scenario& scenario);

    // Lets the line's time run on by dt seconds; events that fall due are appended to notes.
    void advance(double dt, std::vector<std::string>& notes);
    Luminaire* connected() { return present_ ? &current_ : nullptr; }
    // A success blink on the box: the worker takes the luminaire away after a while.
    void successBlink(std::vector<std::string>& notes);
    double time() const { return time_; }
    // The line time the connected luminaire came at.
    double connectedAt() const { return connectedAt_; }

  private:
    void settle(std::vector<std::string>& notes);
    void skipUnseen(std::vector<std::string>& notes);
    // Events of one step noted one by one before the rest are skipped in bulk.
    static constexpr int kEventsOneByOne = 100;
    bool moreToCome() const;

    const Scenario& scenario_;
    double time_ = 0;
    int64_t index_ = 0;  // 0-based number of the luminaire connected or coming next
    bool present_ = false;
    double nextEvent_ = kNever;  // arrival when none is present, else removal
    double connectedAt_ = 0;
    Luminaire current_;
};

class Simulator {
  public:
    // setupError, when not empty, makes KX_SetPort2 fail with it.
    Simulator(Scenario scenario, std::string setupError);

    const Scenario& scenario() const { return scenario_; }

    int32_t SetPort2(int32_t port, int32_t kind);
    int32_t WifiPing(int32_t timeoutMs);
    int32_t WifiConnect(int32_t timeoutMs);
    int32_t GetDllVersion();
    int32_t ReadTypeOfHW();
    int32_t ReadVersionFW();
    int64_t ReadSnr();
    int32_t GetBatteryVoltage();
    int32_t SwitchStepUpConverter(int32_t on);
    int64_t ReadGTIN(int32_t address);
    int64_t ReadSerialNumber(int32_t address);
    int32_t IsDaliError();
    int32_t WriteEepValues(int32_t address, int32_t count, const uint8_t* data, int32_t highIndex);
    int32_t ReadParametrising(int32_t address);
    int32_t GetParamValue(int32_t index);
    int32_t BlinkSuccess();
    int32_t BlinkFail();
    int32_t GetKXError();
    const char16_t* GetKXErrorStr();
    int32_t DllFinish();

    const std::string& errorText() const { return errorText_; }
    // A call that failed inside the simulator itself (out of memory, say): its code and text
    // become the last failure, and the notes it may have piled up are dropped.
    void failedInside(std::string text);
    // Line events since the last call, for the trace.
    std::vector<std::string> takeNotes();

    // For a caller that drives the simulated clock (SecondsPerCall above 0) and waits on it:
    // the clock's seconds, a wait that lets it run on without a call, the line, and the bus time
    // spent on DALI frames so far (DaliFrames=1).
    double clockSeconds() const { return now(); }
    void idle(double seconds);
    const ProductionLine& line() const { return line_; }
    double busSeconds() const { return busSeconds_; }

  private:
    double now() const;
    void beginCall();
    void spendEcgCallTime();
    void spendBusTime(double milliseconds);
    void spendFrames(double milliseconds);
    void runLineClock();
    std::optional<int64_t> injected(const std::string& function);
    int64_t fail(int64_t code, std::string text, bool dali = false);
    bool connected();
    // framesMs: the bus time of the call's frames when the ECG answers.
    Luminaire* reachEcg(int32_t address, int64_t noAnswerCode, double framesMs);

    Scenario scenario_;
    std::string setupError_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double virtualTime_ = 0;
    double lastLineTick_ = 0;
    double busSeconds_ = 0;
    ProductionLine line_;
    std::vector<std::string> notes_;
    std::map<std::string, int64_t> calls_;

    bool portSet_ = false;
    bool connected_ = false;
    bool busOn_ = false;
    std::optional<std::array<uint8_t, 9>> parameterSet_;

    int32_t errorCode_ = 0;
    std::string errorText_ = "no error";
    bool daliError_ = false;
    std::u16string errorTextHandedOut_;
};

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace kxsim
