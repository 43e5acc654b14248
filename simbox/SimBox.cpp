/*
 * Simulates a service box and the luminaires passing it, all in memory. Each driver call on
 * Simulator first moves the clock on, which lets ProductionLine connect or remove luminaires that
 * fall due, then gives an injected fault the chance to replace the call's result. What remains is
 * checked in order: port, connection, bus voltage, luminaire present. Failures go through one
 * place that keeps the last code, text and DALI flag for the error queries; a successful call
 * leaves them standing. Calls to the ECG also spend time, so the line can change in the middle of
 * a call.
 */
#include "simbox/SimBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "simbox/DaliFrames.h"

namespace kxsim {

namespace {

std::string seconds(double s) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", s);
    return buffer;
}

std::string hex4(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return buffer;
}

// Clamps instead of truncating, so an out-of-range code keeps its sign: 3000000000 becomes
// 2147483647, where a plain cast would give a negative number.
int32_t asInt32(int64_t code) {
    return static_cast<int32_t>(std::clamp<int64_t>(code, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ProductionLine::ProductionLine(const Scenario& scenario) : scenario_(scenario) {
    // With a luminaire count of 0 nothing is scheduled and nextEvent_ keeps its initial kNever.
    if (moreToCome()) nextEvent_ = scenario_.firstArrivalSeconds;
}

bool ProductionLine::moreToCome() const {
    return index_ < scenario_.luminaires.value_or(kMaxLuminaires);
}

void ProductionLine::advance(double dt, std::vector<std::string>& notes) {
    // A step of zero or less leaves the time alone, but events already due are still settled.
    if (dt > 0) time_ += dt;
    settle(notes);
}

// Luminaires that are connected and taken away again by ConnectedSeconds alone come at a fixed
// pace; a long step of the line's time skips all but the last of them at once.
void ProductionLine::skipUnseen(std::vector<std::string>& notes) {
    const double period = scenario_.connectedSeconds + scenario_.gapSeconds;
    const double remaining = double(scenario_.luminaires.value_or(kMaxLuminaires) - index_);
    // Whole periods that fit before time_ are skipped, up to but not including the last luminaire,
    // which must pass through settle() so that the end of the line is noted. With 2 s connected, 3
    // s gap, next arrival at 100 and time 1000, floor(900 / 5) = 180 are skipped and the next
    // arrival becomes 1000. With only 50 remaining, 49 are skipped. Taking the minimum before the
    // cast also keeps the count within int64_t.
    const double skipped = std::min(std::floor((time_ - nextEvent_) / period), remaining - 1);
    if (skipped < 1) return;
    const auto count = static_cast<int64_t>(skipped);
    notes.push_back("line " + seconds(nextEvent_) + " s: luminaires " + std::to_string(index_ + 1) +
                    " to " + std::to_string(index_ + count) +
                    " connected and taken away unwritten");
    index_ += count;
    nextEvent_ += skipped * period;
}

// Works through due events in time order, alternating arrival and removal. Each follow-up is
// scheduled from the event's own time, not from time_, so one long step gives the same schedule as
// many short ones. Bulk skipping starts only between luminaires and only when removal is timed,
// because skipUnseen() counts in whole arrival-to-arrival periods.
void ProductionLine::settle(std::vector<std::string>& notes) {
    for (int events = 0; nextEvent_ <= time_; ++events) {
        if (events >= kEventsOneByOne && !present_ && scenario_.connectedSeconds > 0)
            skipUnseen(notes);
        const double at = nextEvent_;
        if (present_) {
            present_ = false;
            notes.push_back("line " + seconds(at) + " s: luminaire " +
                            std::to_string(current_.number) + " taken away");
            // The index moves on at removal, so while a luminaire is present index_ is still its
            // own, and between two it is that of the next one.
            ++index_;
            nextEvent_ = moreToCome() ? at + scenario_.gapSeconds : kNever;
            if (!moreToCome()) notes.push_back("line: no more luminaires");
        } else {
            present_ = true;
            connectedAt_ = at;
            current_.number = index_ + 1;
            // GTINs repeat in turn: with three of them, index 4 takes gtins[1]. The list must not
            // be empty, since its size is the divisor.
            current_.gtin = scenario_.gtins[static_cast<size_t>(
                index_ % static_cast<int64_t>(scenario_.gtins.size()))];
            current_.serial = scenario_.firstSerial + index_;
            // current_ is reused for every luminaire, so its EEPROM has to be set back here or the
            // values written to the previous one would carry over.
            current_.eeprom = scenario_.factoryEeprom;
            notes.push_back("line " + seconds(at) + " s: luminaire " +
                            std::to_string(current_.number) + " connected, GTIN " +
                            std::to_string(current_.gtin) + ", serial number " +
                            std::to_string(current_.serial));
            // Without a connected time the luminaire stays until successBlink() schedules its
            // removal.
            nextEvent_ = scenario_.connectedSeconds > 0 ? at + scenario_.connectedSeconds : kNever;
        }
    }
}

// Can only bring a removal forward. A second blink while one is pending gives a later time and is
// ignored, and a timed removal that comes sooner stands. A negative delay switches this off; a
// delay of 0 makes the removal due at once, which is why settle() runs at the end.
void ProductionLine::successBlink(std::vector<std::string>& notes) {
    if (!present_ || scenario_.removeAfterBlinkSeconds < 0) return;
    const double removal = time_ + scenario_.removeAfterBlinkSeconds;
    if (removal < nextEvent_) {
        nextEvent_ = removal;
        notes.push_back("line " + seconds(time_) + " s: luminaire " +
                        std::to_string(current_.number) + " will be taken away at " +
                        seconds(removal) + " s");
    }
    settle(notes);
}

// ---------------------------------------------------------------------------------------------

Simulator::Simulator(Scenario scenario, std::string setupError)
    : scenario_(std::move(scenario)), setupError_(std::move(setupError)), line_(scenario_) {
    // A step of zero settles what is due at time 0, so a first arrival at 0 is connected before
    // the first call.
    line_.advance(0, notes_);
}

std::vector<std::string> Simulator::takeNotes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

double Simulator::now() const {
    if (scenario_.secondsPerCall > 0) return virtualTime_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Passes the time since the last tick to the line, or 0 while the bus is off and the clock is not
// set to run regardless. The tick is updated in both cases; otherwise the time spent with the bus
// off would be added in one lump once it is switched on.
void Simulator::runLineClock() {
    const double t = now();
    line_.advance(busOn_ || scenario_.clockAlwaysRuns ? t - lastLineTick_ : 0, notes_);
    lastLineTick_ = t;
}

// Must come first in a call: the time up to now has to be counted under the old bus state, before
// the call changes it or looks at the line.
void Simulator::beginCall() {
    if (scenario_.secondsPerCall > 0) virtualTime_ += scenario_.secondsPerCall;
    runLineClock();
}

// A call that reaches the ECG takes bus time; the line goes on meanwhile.
void Simulator::spendEcgCallTime() {
    spendBusTime(scenario_.ecgCallMilliseconds);
}

void Simulator::spendFrames(double milliseconds) {
    if (!scenario_.daliFrames) return;
    // Counts only DALI frame time; the fixed time per ECG call is not part of busSeconds_.
    busSeconds_ += milliseconds / 1000.0;
    spendBusTime(milliseconds);
}

void Simulator::spendBusTime(double milliseconds) {
    if (milliseconds <= 0) return;
    if (scenario_.secondsPerCall > 0) {
        virtualTime_ += milliseconds / 1000.0;
    } else {
        // Whole microseconds: a double duration converts with undefined overflow.
        std::this_thread::sleep_for(std::chrono::microseconds(std::llround(milliseconds * 1000.0)));
    }
    // Lets arrivals and removals happen during the time just spent, so a Luminaire pointer
    // obtained earlier has to be fetched again afterwards.
    runLineClock();
}

void Simulator::idle(double seconds) {
    // Only the simulated clock can be moved this way; on the real clock this does nothing.
    if (scenario_.secondsPerCall <= 0 || seconds <= 0) return;
    virtualTime_ += seconds;
    runLineClock();
}

// Counts calls per function name from 1, whether or not a rule exists, and asks the rule whether
// it fires for that number. A firing rule is recorded as the last failure, and its code ends the
// call before any of the call's own checks or effects.
std::optional<int64_t> Simulator::injected(const std::string& function) {
    const int64_t call = ++calls_[function];
    const auto rule = scenario_.faults.find(function);
    if (rule == scenario_.faults.end() || !rule->second.fires(call)) return std::nullopt;
    return fail(rule->second.code, rule->second.text, rule->second.dali);
}

// Returns the code unclamped for functions with a 64-bit result, while the stored one is limited
// to 32 bits. The DALI flag is overwritten each time, so a later failure of another kind clears
// it.
int64_t Simulator::fail(int64_t code, std::string text, bool dali) {
    errorCode_ = asInt32(code);
    errorText_ = std::move(text);
    daliError_ = dali;
    return code;
}

void Simulator::failedInside(std::string text) {
    // Swapping with an empty vector gives the memory back, which clear() need not do; that matters
    // when memory ran out.
    std::vector<std::string>().swap(notes_);
    fail(kSimulatorFailed, std::move(text));
}

// Not a plain query: when there is no connection it records the failure, so callers just return
// kNotConnected.
bool Simulator::connected() {
    if (connected_) return true;
    fail(kNotConnected,
         portSet_ ? "not connected to the Kravix box (KX_WIFI_Connect_Form failed or not called)"
                  : "not connected to the Kravix box (no port set: KX_SetPort2 first)");
    return false;
}

// Returns the luminaire that answers, or null with the failure already recorded, so callers can
// return errorCode_ directly. Connection and address are checked before any time is spent.
Luminaire* Simulator::reachEcg(int32_t address, int64_t noAnswerCode, double framesMs) {
    if (!connected()) return nullptr;
    if (address != KX_ECG_ADDRESS) {
        fail(kBadArgument, "ECG address " + std::to_string(address) + " not supported (only " +
                               std::to_string(KX_ECG_ADDRESS) + ", broadcast)");
        return nullptr;
    }
    spendEcgCallTime();
    // Whether an ECG answers is decided by its first frame; the rest of the frames follow.
    Luminaire* ecg = busOn_ ? line_.connected() : nullptr;
    // With the bus off or no luminaire present, only the no-answer time is spent. A luminaire that
    // arrives during that wait does not count, because ecg stays null.
    spendFrames(ecg ? framesMs : frames::kNoAnswerMs);
    if (!busOn_) {
        fail(noAnswerCode, "DALI bus voltage is off: no ECG can answer", true);
        return nullptr;
    }
    // A luminaire taken away meanwhile breaks the call off.
    if (ecg) ecg = line_.connected();
    if (!ecg) fail(noAnswerCode, "no ECG answered on the DALI bus", true);
    return ecg;
}

// ---------------------------------------------------------------------------------------------

int32_t Simulator::SetPort2(int32_t port, int32_t kind) {
    beginCall();
    if (auto f = injected("KX_SetPort2")) return asInt32(*f);
    if (!setupError_.empty()) return asInt32(fail(kBadScenario, setupError_));
    if (port < 1 || kind != 1) {
        return asInt32(fail(kBadPort, "port " + std::to_string(port) + ", kind " +
                                          std::to_string(kind) +
                                          " not supported (port from 1, kind 1 = WiFi)"));
    }
    portSet_ = true;
    // Setting a port drops the connection, so WifiConnect() has to follow again.
    connected_ = false;
    return 0;
}

int32_t Simulator::WifiPing(int32_t timeoutMs) {
    beginCall();
    if (auto f = injected("KX_WIFI_Ping_Form")) return asInt32(*f);
    // The answer is "found" or "not found" (0); the reason goes to the error text.
    if (!portSet_) {
        fail(kPortNotSet, "no port set: KX_SetPort2 first");
        return 0;
    }
    // Unlike SetPort2(), where 0 is success, the WiFi calls return 1 for success and 0 for
    // failure. An injected fault returns its own code instead.
    if (!scenario_.ping) {
        fail(kNoBox, "no Kravix box answered within " + std::to_string(timeoutMs) + " ms");
        return 0;
    }
    return 1;
}

int32_t Simulator::WifiConnect(int32_t timeoutMs) {
    beginCall();
    if (auto f = injected("KX_WIFI_Connect_Form")) return asInt32(*f);
    if (!portSet_) {
        fail(kPortNotSet, "no port set: KX_SetPort2 first");
        return 0;
    }
    // A box that does not answer a ping cannot be connected either, but calling WifiPing() first
    // is not required.
    if (!scenario_.ping || !scenario_.connect) {
        fail(kWifiFailed, "WiFi connection to the Kravix box failed");
        return 0;
    }
    connected_ = true;
    return 1;
}

int32_t Simulator::GetDllVersion() {
    beginCall();
    if (auto f = injected("KX_GetDllVersion")) return asInt32(*f);
    return scenario_.dllVersion;
}

int32_t Simulator::ReadTypeOfHW() {
    beginCall();
    if (auto f = injected("KX_ReadTypeOfHW")) return asInt32(*f);
    return connected() ? scenario_.hardwareType : kNotConnected;
}

int32_t Simulator::ReadVersionFW() {
    beginCall();
    if (auto f = injected("KX_ReadVersionFW")) return asInt32(*f);
    return connected() ? scenario_.firmwareVersion : kNotConnected;
}

int64_t Simulator::ReadSnr() {
    beginCall();
    if (auto f = injected("KX_ReadSnr")) return *f;
    return connected() ? scenario_.boxSerialNumber : kNotConnected;
}

int32_t Simulator::GetBatteryVoltage() {
    beginCall();
    if (auto f = injected("KX_GetBatteryVoltage")) return asInt32(*f);
    return connected() ? scenario_.batteryMillivolts : kNotConnected;
}

int32_t Simulator::SwitchStepUpConverter(int32_t on) {
    beginCall();
    if (auto f = injected("KX_SwitchStepUpConverter")) return asInt32(*f);
    if (!connected()) return kNotConnected;
    if (on != 0 && on != 1) {
        return asInt32(fail(kBadArgument, "KX_SwitchStepUpConverter takes 1 (on) or 0 (off), not " +
                                              std::to_string(on)));
    }
    // beginCall() has already counted the time before this call under the old state, so the line's
    // clock starts or stops exactly here.
    busOn_ = on == 1;
    return 0;
}

int64_t Simulator::ReadGTIN(int32_t address) {
    beginCall();
    if (auto f = injected("KX_SC_ReadGTIN")) return *f;
    const Luminaire* ecg = reachEcg(address, kNoGtin, frames::kGtinMs);
    // errorCode_ is fresh at this point, since reachEcg() records a failure whenever it returns
    // null.
    return ecg ? ecg->gtin : errorCode_;
}

int64_t Simulator::ReadSerialNumber(int32_t address) {
    beginCall();
    if (auto f = injected("KX_SC_ReadSerialNumber")) return *f;
    const Luminaire* ecg = reachEcg(address, kDaliNoAnswer, frames::kSerialMs);
    return ecg ? ecg->serial : errorCode_;
}

int32_t Simulator::IsDaliError() {
    beginCall();
    if (auto f = injected("KX_DALI_IsDaliError")) return asInt32(*f);
    // Describes the last failure, not the last call: after an unanswered read it stays 1 through
    // successful calls until another failure replaces it.
    return daliError_ ? 1 : 0;
}

int32_t Simulator::WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                  int32_t highIndex) {
    beginCall();
    if (auto f = injected("KX_SC_WriteEepValues")) return asInt32(*f);
    if (!connected()) return kNotConnected;
    if (data == nullptr) return asInt32(fail(kBadArgument, "KX_SC_WriteEepValues: no data"));
    // data holds triples of address high byte, address low byte and value, so 2 triples need the
    // highest index 5. The range check on count comes first and keeps count * 3 from overflowing;
    // the message below multiplies in 64 bits because count may be out of range there.
    if (count < 1 || count > 64 || highIndex != count * 3 - 1) {
        return asInt32(fail(kBadArgument, "KX_SC_WriteEepValues: " + std::to_string(count) +
                                              " triples need the highest index " +
                                              std::to_string(int64_t(count) * 3 - 1) + ", not " +
                                              std::to_string(highIndex)));
    }
    // Every address is checked before anything is written: a rejected set changes nothing.
    std::vector<std::pair<size_t, uint8_t>> writes;
    std::vector<uint16_t> addresses;
    for (int32_t i = 0; i < count; ++i) {
        // The bytes 0x12 0x34 give the address 0x1234.
        const unsigned eepAddress = unsigned(data[3 * i]) << 8 | data[3 * i + 1];
        const auto it = std::find(kEepromAddresses.begin(), kEepromAddresses.end(), eepAddress);
        if (it == kEepromAddresses.end()) {
            return asInt32(fail(kNoSuchEepromAddress,
                                "KX_SC_WriteEepValues: the ECG has no EEPROM address " +
                                    hex4(eepAddress) + " (triple " + std::to_string(i + 1) + ")"));
        }
        // The position in kEepromAddresses is also the index into Luminaire::eeprom, so both must
        // keep the same order.
        writes.emplace_back(size_t(it - kEepromAddresses.begin()), data[3 * i + 2]);
        addresses.push_back(uint16_t(eepAddress));
    }
    // Reached only with a valid set, so a rejected one costs no bus time. If the luminaire goes
    // away while the frames run, nothing is written.
    Luminaire* ecg = reachEcg(address, kDaliNoAnswer, frames::WriteMs(addresses));
    if (!ecg) return errorCode_;
    // Applied in the given order, so the last value wins for a repeated address. Addresses listed
    // in ignoreWritesAt keep their old value while the call still returns 0; only reading back
    // shows it.
    for (const auto& [slot, value] : writes) {
        const auto& stuck = scenario_.ignoreWritesAt;
        if (std::find(stuck.begin(), stuck.end(), kEepromAddresses[slot]) == stuck.end())
            ecg->eeprom[slot] = value;
    }
    return 0;
}

int32_t Simulator::ReadParametrising(int32_t address) {
    beginCall();
    if (auto f = injected("KX_SC_ReadParametrising")) return asInt32(*f);
    // Cleared before the ECG is tried, so that after a read without an answer GetParamValue()
    // reports a missing set and not the values of an earlier luminaire.
    parameterSet_.reset();
    const Luminaire* ecg = reachEcg(address, kDaliNoAnswer, frames::ReadCellsMs(kEepromAddresses));
    if (!ecg) return errorCode_;
    // A copy: later writes or a change of luminaire do not show in GetParamValue() until the next
    // read.
    parameterSet_ = ecg->eeprom;
    return 0;
}

int32_t Simulator::GetParamValue(int32_t index) {
    beginCall();
    if (auto f = injected("KX_SC_GetParamValue")) return asInt32(*f);
    if (!connected()) return kNotConnected;
    if (index < 0 || index > 8) {
        return asInt32(fail(kBadArgument, "KX_SC_GetParamValue: index " + std::to_string(index) +
                                              " outside 0 to 8"));
    }
    if (!parameterSet_) {
        return asInt32(
            fail(kNoParameterSet, "no parameter set read: KX_SC_ReadParametrising first"));
    }
    // The value is a byte, 0 to 255, so it cannot be confused with the box's own negative error
    // codes.
    return (*parameterSet_)[size_t(index)];
}

int32_t Simulator::BlinkSuccess() {
    beginCall();
    if (auto f = injected("KX_Parametrisation_Blink_Success")) return asInt32(*f);
    if (!connected()) return kNotConnected;
    // The production loop blinks with the bus on; a single write switches the bus off first and
    // the user may still want to read the luminaire back.
    if (busOn_ || scenario_.removeAfterSingleWrite) line_.successBlink(notes_);
    return 0;
}

int32_t Simulator::BlinkFail() {
    beginCall();
    if (auto f = injected("KX_Parametrisation_Blink_Fail")) return asInt32(*f);
    // Leaves the line alone: a failed luminaire is not scheduled for removal.
    return connected() ? 0 : kNotConnected;
}

int32_t Simulator::GetKXError() {
    beginCall();
    // Takes no injected faults and does not reset the error, so asking again gives the same code.
    return errorCode_;
}

const char16_t* Simulator::GetKXErrorStr() {
    beginCall();
    // Kept in a member because the caller gets a bare pointer; the text stays valid until the next
    // call of this function.
    errorTextHandedOut_ = Utf8ToUtf16(errorText_);
    return errorTextHandedOut_.c_str();
}

int32_t Simulator::DllFinish() {
    beginCall();
    if (auto f = injected("KX_DllFinish")) return asInt32(*f);
    // The luminaire on the line, the call counts and the last failure outlast this.
    busOn_ = false;
    connected_ = false;
    portSet_ = false;
    return 0;
}

// ---------------------------------------------------------------------------------------------

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes, as four bytes
    // give two units and a malformed byte gives one.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        char32_t cp = 0;
        size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        }
        // len is still 0 for a stray continuation byte or a lead byte from 0xF8 up. The length
        // check also keeps the loop below from reading past the end.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are malformed too.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMinimum is indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two
        // bytes must reach, and is rejected.
        if (ok && (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so decoding picks up again at the next valid lead byte; a
            // cut-off E2 82 gives two replacement characters.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits into two halves of ten: U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace kxsim
