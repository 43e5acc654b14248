/*
 * Turns the INI text of a scenario into a Scenario and decides whether a fault rule applies to a
 * numbered call. ParseScenario first builds a table of setters bound to the fields of `out`, then
 * reads line by line: a line in [Faults] goes through parseFault into the fault map, a line of
 * another section to the setter found under "section/key". Setters and parseFault return an empty
 * string for success or the wording of a problem, which ParseScenario prefixes with the line and
 * key. The first problem ends the read, so `out` then already holds the values of the lines before
 * it.
 */
#include "simbox/SimScenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

namespace kxsim {

// `callNumber` counts only under When::Call. Once is the same as Call with number 1: a rule
// "call3" is false for calls 1 and 2, true for 3 and false again from 4 on.
bool FaultRule::fires(int64_t call) const {
    switch (when) {
        case When::Always:
            return true;
        case When::Once:
            return call == 1;
        case When::Call:
            return call == callNumber;
    }
    // Reached only if `when` holds a value outside the enumerators; such a rule does not fire.
    return false;
}

// The spelling here is also the key under which ParseScenario stores a rule in `faults`, so a
// lookup there must use it exactly. The list is built on the first call and the reference stays
// valid until the program ends.
const std::vector<std::string>& FaultableFunctions() {
    static const std::vector<std::string> names = {
        "KX_SetPort2",
        "KX_WIFI_Ping_Form",
        "KX_WIFI_Connect_Form",
        "KX_GetDllVersion",
        "KX_ReadTypeOfHW",
        "KX_ReadVersionFW",
        "KX_ReadSnr",
        "KX_GetBatteryVoltage",
        "KX_SwitchStepUpConverter",
        "KX_SC_ReadGTIN",
        "KX_SC_ReadSerialNumber",
        "KX_DALI_IsDaliError",
        "KX_SC_WriteEepValues",
        "KX_SC_ReadParametrising",
        "KX_SC_GetParamValue",
        "KX_Parametrisation_Blink_Success",
        "KX_Parametrisation_Blink_Fail",
        "KX_DllFinish",
    };
    return names;
}

namespace {

std::string trim(const std::string& s) {
    // The parameter is unsigned because isspace is undefined for negative values, which the bytes
    // of UTF-8 text can be where char is signed.
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), isBlank);
    // base() turns the reverse hit into the position just past the last non-blank. For " a " b is
    // at 1 and e at 2. In a blank text b ends at the end and e at the beginning, which the test b
    // < e turns into an empty string.
    auto e = std::find_if_not(s.rbegin(), s.rend(), isBlank).base();
    return b < e ? std::string(b, e) : std::string();
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole trimmed text must be a number: "12x", an empty text and a number beyond 64 bits all
// fail. `value` may be overwritten even then ("12x" leaves 12 in it), so read it only after true.
bool parseInt(const std::string& text, int64_t& value, int base = 10) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes a minus sign but no plus, so the plus is stepped over here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value, base);
    return ec == std::errc() && end == last;
}

// Parsed in 64 bits first, so that 2147483648 is read correctly and then refused by the range
// instead of wrapping. `value` keeps its old content on failure.
bool parseInt32(const std::string& text, int32_t& value) {
    int64_t v = 0;
    if (!parseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool parseSeconds(const std::string& text, double& value) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    // Plain decimal with a point, whatever the process locale.
    std::istringstream in(t);
    // A new stream takes the global locale, under which "1.5" could end at the point; this must
    // come before the read.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The number must reach the end of the text: "1.5" sets eof, "1.5s" stops at the s and is
    // refused.
    if (in.fail() || !in.eof() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// `value` is left alone for a word that is in neither list.
bool parseBool(const std::string& text, bool& value) {
    const std::string t = lower(trim(text));
    if (t == "1" || t == "yes" || t == "true" || t == "on") {
        value = true;
        return true;
    }
    if (t == "0" || t == "no" || t == "false" || t == "off") {
        value = false;
        return true;
    }
    return false;
}

// A run of separators counts as one, so "1, 2" gives two parts, and a text of separators alone
// gives none. What an empty list means is up to the caller: it is refused for the GTINs and
// accepted for the ignored addresses.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == ';') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// "when[,dali]:code:text"; the text is the rest of the value and may hold colons.
std::string parseFault(const std::string& value, FaultRule& rule) {
    const auto firstColon = value.find(':');
    if (firstColon == std::string::npos) return "a fault reads when:code:text";
    // Only the first two colons divide the value. "call3,dali:-7:Bus: no answer" has them at 10
    // and 13, giving "call3,dali", a code of 13 - 10 - 1 = 2 characters ("-7") and the text "Bus:
    // no answer". Without a second colon the code runs to the end and the text is empty.
    const auto secondColon = value.find(':', firstColon + 1);
    std::string when = lower(trim(value.substr(0, firstColon)));
    const std::string code = value.substr(firstColon + 1, secondColon == std::string::npos
                                                              ? std::string::npos
                                                              : secondColon - firstColon - 1);
    rule.text =
        secondColon == std::string::npos ? std::string() : trim(value.substr(secondColon + 1));

    rule.dali = false;
    // The suffix is cut off before `when` is compared, since "once,dali" would match none of the
    // words below.
    if (const auto comma = when.find(','); comma != std::string::npos) {
        if (trim(when.substr(comma + 1)) != "dali") return "only \"dali\" may follow the comma";
        rule.dali = true;
        when = trim(when.substr(0, comma));
    }
    if (when == "always") {
        rule.when = FaultRule::When::Always;
    } else if (when == "once") {
        // The number after "call" is trimmed by parseInt, so "call 3" works like "call3". "call"
        // alone and "call0" fall through to the message, as calls count from 1.
        rule.when = FaultRule::When::Once;
    } else if (when.rfind("call", 0) == 0 && parseInt(when.substr(4), rule.callNumber) &&
               rule.callNumber >= 1) {
        rule.when = FaultRule::When::Call;
    } else {
        return "when must be always, once or callN (N from 1)";
    }
    // The code is taken in 64 bits here; the caller knows the function and narrows the range where
    // needed.
    if (!parseInt(code, rule.code)) return "the fault's code is not a whole number";
    return {};
}

// "from 0 to 999999999999999" and the like, for the messages.
std::string range(int64_t low, int64_t high) {
    return "from " + std::to_string(low) + " to " + std::to_string(high);
}
std::string range(double low, double high) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // The default of six significant digits would print a bound such as 1234567 as 1.23457e+06.
    // With 17 the bounds stay readable, as in "from 0.001 to 86400".
    text.precision(17);
    text << "from " << low << " to " << high;
    return text.str();
}

}  // namespace

std::string ParseScenario(std::istream& in, const std::string& baseDir, Scenario& out) {
    using Setter = std::function<std::string(const std::string&)>;
    // The setters made here and below hold a reference to a field of `out`, so they must not
    // outlive this call. Their limits are captured by value because the factory's parameters are
    // gone once it returns.
    const auto number = [](int32_t& field) -> Setter {
        return [&field](const std::string& v) {
            return parseInt32(v, field) ? std::string() : "not a 32-bit whole number";
        };
    };
    const auto wholeNumber = [](int64_t& field, int64_t low, int64_t high) -> Setter {
        return [&field, low, high](const std::string& v) {
            // Parsed into a local, so a number out of range leaves the field as it was.
            int64_t n = 0;
            if (!parseInt(v, n) || n < low || n > high) return "a whole number " + range(low, high);
            field = n;
            return std::string();
        };
    };
    const auto flag = [](bool& field) -> Setter {
        return [&field](const std::string& v) {
            return parseBool(v, field) ? std::string() : "not 1 or 0";
        };
    };
    // A time in [low, high]; `off` (0, or any negative value for removeAfterBlink) stands for
    // itself outside the range.
    const auto seconds = [](double& field, double low, double high,
                            const char* off = nullptr) -> Setter {
        return [&field, low, high, off](const std::string& v) {
            double s = 0;
            if (!parseSeconds(v, s)) return std::string("not a number");
            // With "0" as `off` exactly zero is let through, with any other text every negative
            // value. connectedSeconds thus takes 0 and 0.001 but refuses 0.0005 with "0, or from
            // 0.001 to 86400"; removeAfterBlinkSeconds takes -1 and stores it unchanged.
            const bool isOff = off && (std::string(off) == "0" ? s == 0 : s < 0);
            if (!isOff && (s < low || s > high)) {
                if (s < 0 && !off) return std::string("must not be negative");
                return (off ? std::string(off) + ", or " : std::string()) + range(low, high);
            }
            field = s;
            return std::string();
        };
    };

    // Keys are in lower case throughout, because the lookup lowers both section and key; an entry
    // with a capital letter would never be found.
    const std::map<std::string, Setter> keys = {
        {"box/ping", flag(out.ping)},
        {"box/connect", flag(out.connect)},
        {"box/dllversion", number(out.dllVersion)},
        {"box/hardwaretype", number(out.hardwareType)},
        {"box/firmwareversion", number(out.firmwareVersion)},
        {"box/serialnumber", wholeNumber(out.boxSerialNumber, 0, INT64_MAX)},
        {"box/batterymillivolts",
         [&out](const std::string& v) {
             int64_t mv = 0;
             if (!parseInt(v, mv) || mv < 0 || mv > kMaxBatteryMillivolts)
                 return "a whole number " + range(0, int64_t(kMaxBatteryMillivolts));
             out.batteryMillivolts = static_cast<int32_t>(mv);
             return std::string();
         }},
        {"line/gtins",
         [&out](const std::string& v) {
             // Collected apart and moved over at the end: the list replaces the default GTINs
             // instead of adding to them, and a bad entry leaves the old list whole.
             std::vector<int64_t> gtins;
             for (const std::string& part : splitList(v)) {
                 int64_t g = 0;
                 if (!parseInt(part, g) || g < 0 || g > kMaxGtin)
                     return "\"" + part + "\" is not a GTIN " + range(0, kMaxGtin);
                 gtins.push_back(g);
             }
             if (gtins.empty()) return std::string("name at least one GTIN");
             out.gtins = std::move(gtins);
             return std::string();
         }},
        {"line/firstserial", wholeNumber(out.firstSerial, 0, kMaxSerial)},
        {"line/luminaires",
         [&out](const std::string& v) {
             // An empty value means endless too, and it clears a count set by an earlier line.
             // Zero is a valid count and differs from endless.
             const std::string t = lower(trim(v));
             if (t.empty() || t == "endless") {
                 out.luminaires.reset();
                 return std::string();
             }
             int64_t n = 0;
             if (!parseInt(t, n) || n < 0 || n > kMaxLuminaires)
                 return "endless, or a count " + range(0, kMaxLuminaires);
             out.luminaires = n;
             return std::string();
         }},
        {"line/firstarrivalseconds", seconds(out.firstArrivalSeconds, 0, kMaxLineSeconds)},
        {"line/removeafterblinkseconds",
         seconds(out.removeAfterBlinkSeconds, 0, kMaxLineSeconds, "negative")},
        {"line/removeaftersinglewrite", flag(out.removeAfterSingleWrite)},
        {"line/connectedseconds",
         seconds(out.connectedSeconds, kMinConnectedSeconds, kMaxLineSeconds, "0")},
        {"line/gapseconds", seconds(out.gapSeconds, 0, kMaxLineSeconds)},
        {"line/clockalwaysruns", flag(out.clockAlwaysRuns)},
        {"line/factoryeeprom",
         [&out](const std::string& v) {
             const auto parts = splitList(v);
             if (parts.size() != out.factoryEeprom.size()) return std::string("nine hex bytes");
             for (size_t i = 0; i < parts.size(); ++i) {
                 int64_t b = 0;
                 // The length limit turns away "0xC8" and "0FE"; "FE" gives 254. A text like "-1"
                 // is short enough but fails the test for negatives.
                 if (parts[i].size() > 2 || !parseInt(parts[i], b, 16) || b < 0 || b > 255)
                     return "\"" + parts[i] + "\" is not a hex byte";
                 out.factoryEeprom[i] = static_cast<uint8_t>(b);
             }
             return std::string();
         }},
        {"line/ignorewritesat",
         [&out](const std::string& v) {
             std::vector<uint16_t> addresses;
             for (const std::string& part : splitList(v)) {
                 int64_t a = 0;
                 // Compared in 64 bits before the cast: 65537 would become the valid address 1
                 // once narrowed to 16 bits, but is refused here.
                 if (!parseInt(part, a) ||
                     std::find(kEepromAddresses.begin(), kEepromAddresses.end(), a) ==
                         kEepromAddresses.end())
                     return "\"" + part + "\" is not one of the ECG's nine EEPROM addresses";
                 addresses.push_back(static_cast<uint16_t>(a));
             }
             out.ignoreWritesAt = std::move(addresses);
             return std::string();
         }},
        {"sim/trace",
         [&out, &baseDir](const std::string& v) {
             const std::string t = trim(v);
             if (t.empty()) {
                 out.trace.clear();
             } else {
                 std::filesystem::path p = PathFromUtf8(t);
                 // A relative path is joined to the scenario's folder, so it does not depend on
                 // the working directory. With an empty baseDir it stays relative.
                 if (p.is_relative() && !baseDir.empty()) p = PathFromUtf8(baseDir) / p;
                 out.trace = Utf8FromPath(p);
             }
             return std::string();
         }},
        {"sim/secondspercall", seconds(out.secondsPerCall, 0, kMaxSecondsPerCall)},
        {"sim/ecgcallmilliseconds", seconds(out.ecgCallMilliseconds, 0, kMaxEcgCallMilliseconds)},
        {"sim/daliframes", flag(out.daliFrames)},
    };

    std::string section;
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const auto problem = [lineNumber](const std::string& what) {
            return "line " + std::to_string(lineNumber) + ": " + what;
        };
        // The UTF-8 byte order mark some editors write would otherwise hide the '[' of a first
        // line "[Box]".
        if (lineNumber == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        const std::string line = trim(raw);
        // A comment needs a line of its own: a ';' or '#' after a value is part of that value. The
        // trim above also removes the carriage return of a Windows line end.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return problem("a section reads [Name]");
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (section != "box" && section != "line" && section != "sim" && section != "faults")
                return problem("unknown section [" + line.substr(1, line.size() - 2) + "]");
            continue;
        }
        // The first '=' divides the line, so later ones, in a fault's text for instance, stay in
        // the value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) return problem("expected key=value");
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section.empty()) return problem("key " + key + " outside a section");

        if (section == "faults") {
            const auto& names = FaultableFunctions();
            // Names match in any case, but the rule is stored under the list's spelling. A second
            // line for the same function replaces the first, so there is one rule per function.
            const auto it = std::find_if(names.begin(), names.end(), [&key](const std::string& n) {
                return lower(n) == lower(key);
            });
            if (it == names.end()) return problem("no fault can be injected into " + key);
            FaultRule rule;
            if (std::string e = parseFault(value, rule); !e.empty()) return problem(key + ": " + e);
            const bool wide =
                *it == "KX_ReadSnr" || *it == "KX_SC_ReadGTIN" || *it == "KX_SC_ReadSerialNumber";
            if (!wide && (rule.code < INT32_MIN || rule.code > INT32_MAX))
                return problem(key + ": the code must fit the function's 32-bit result");
            out.faults[*it] = rule;
            continue;
        }
        const auto setter = keys.find(section + "/" + lower(key));
        // An unknown key is an error, so a misspelt one cannot silently leave its default in
        // force.
        if (setter == keys.end()) return problem("unknown key " + key + " in [" + section + "]");
        if (std::string e = setter->second(value); !e.empty()) return problem(key + ": " + e);
    }
    // A read that failed (a folder opens like a file, then gives an error for its first line)
    // must not pass for the end of a scenario, least of all for an empty one.
    if (in.bad()) {
        return lineNumber == 0 ? std::string("cannot be read")
                               : "line " + std::to_string(lineNumber + 1) + ": cannot be read";
    }
    return {};
}

}  // namespace kxsim
