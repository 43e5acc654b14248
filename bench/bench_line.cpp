// The pace of the production line: the real production loop against the simulated box, both on
// one simulated clock (every DALI frame takes its bus time at 1200 bit/s, every call 1 ms of the
// program's own work, every wait of the program lets the line run on), so ten minutes of a line
// take a moment. For the default cycle (3000 ms after the bus work) and a 500 ms period, on the
// simulated box's default line and on a line with no handling time at all, it prints:
// luminaires per minute, seconds per luminaire against the bus floor (what one luminaire needs:
// GTIN, serial number, the write), the bus time the program spends per luminaire, the share of
// the time spent waiting, and the delay from a luminaire's connection to its write starting, as
// the box saw it and as the program estimates it. A benchmark, not a test: it asserts nothing.
//
//   bench_line [--minutes M] [--ecg-ms X]   (X: extra time of every ECG call, as a slow box)

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "ecg/TarnelECGInformations.h"
#include "operations/PermanentParametrisation.h"
#include "simbox/DaliFrames.h"
#include "simbox/SimBox.h"
#include "tests/support/PortFakes.h"

namespace {

// The simulated box behind the driver port, as the loader would reach it.
class SimDriver final : public IKravixDriver {
  public:
    explicit SimDriver(kxsim::Simulator& s, std::function<void()> afterCall)
        : s_(s), afterCall_(std::move(afterCall)) {}
    int32_t KX_SetPort2(int32_t port, int32_t kind) override {
        return done(s_.SetPort2(port, kind));
    }
    int32_t KX_WIFI_Ping_Form(int32_t ms) override { return done(s_.WifiPing(ms)); }
    int32_t KX_WIFI_Connect_Form(int32_t ms) override { return done(s_.WifiConnect(ms)); }
    int32_t KX_GetDllVersion() override { return done(s_.GetDllVersion()); }
    int32_t KX_ReadTypeOfHW() override { return done(s_.ReadTypeOfHW()); }
    int32_t KX_ReadVersionFW() override { return done(s_.ReadVersionFW()); }
    int64_t KX_ReadSnr() override { return done(s_.ReadSnr()); }
    int32_t KX_GetBatteryVoltage() override {
        ++batteryReads;
        return done(s_.GetBatteryVoltage());
    }
    int32_t KX_SwitchStepUpConverter(int32_t on) override {
        return done(s_.SwitchStepUpConverter(on));
    }
    int64_t KX_SC_ReadGTIN(int32_t a) override { return done(s_.ReadGTIN(a)); }
    int64_t KX_SC_ReadSerialNumber(int32_t a) override { return done(s_.ReadSerialNumber(a)); }
    int32_t KX_DALI_IsDaliError() override { return done(s_.IsDaliError()); }
    int32_t KX_SC_WriteEepValues(int32_t a, int32_t n, const uint8_t* d, int32_t h) override {
        return done(s_.WriteEepValues(a, n, d, h));
    }
    int32_t KX_SC_ReadParametrising(int32_t a) override { return done(s_.ReadParametrising(a)); }
    int32_t KX_SC_GetParamValue(int32_t i) override { return done(s_.GetParamValue(i)); }
    int32_t KX_Parametrisation_Blink_Success() override { return done(s_.BlinkSuccess()); }
    int32_t KX_Parametrisation_Blink_Fail() override { return done(s_.BlinkFail()); }
    int32_t KX_GetKXError() override { return done(s_.GetKXError()); }
    QString KX_GetKXErrorStr() override {
        const char16_t* text = s_.GetKXErrorStr();
        afterCall_();
        return QString::fromUtf16(text);
    }
    int32_t KX_DllFinish() override { return done(s_.DllFinish()); }

    // One per poll.
    qint64 batteryReads = 0;

  private:
    template <class T>
    T done(T result) {
        afterCall_();
        return result;
    }
    kxsim::Simulator& s_;
    std::function<void()> afterCall_;
};

struct Figures {
    int luminaires = 0;
    double perMinute = 0;
    double secondsEach = 0;
    double busSecondsEach = 0;
    double pollsEach = 0;
    double waitingShare = 0;
    // From connection to the write's start, and to the start of the poll that found it (what
    // the line waits for the program; the rest is reading the luminaire's GTIN and serial number).
    std::optional<double> trueDelay, pollDelay, estimatedDelay;
};

Figures RunLine(const std::string& line, std::optional<quint32> cycleMs, double minutes,
                double ecgMs) {
    kxsim::Scenario scenario;
    std::istringstream text("[Sim]\nSecondsPerCall=0.001\nDaliFrames=1\nEcgCallMilliseconds=" +
                            std::to_string(ecgMs) + "\n[Line]\n" + line);
    if (const std::string problem = kxsim::ParseScenario(text, {}, scenario); !problem.empty()) {
        std::fprintf(stderr, "scenario: %s\n", problem.c_str());
        std::exit(2);
    }
    kxsim::Simulator box(scenario, {});
    // The program's clock follows the box's through every call, and a wait of the program lets
    // the box's clock run on.
    FakeClock clock;
    qint64 waitedMs = 0;
    auto follow = [&] {
        const qint64 behind = std::llround(box.clockSeconds() * 1000.0) - clock.elapsedMs;
        if (behind > 0) clock.advance(behind);
    };
    // Each luminaire's connection on the program's clock, by serial number: the line's clock
    // runs with the bus, so its offset to the program's is the same all the while the bus is on.
    std::map<qint64, qint64> connectedMs;
    int64_t lastNumber = 0;
    SimDriver driver(box, [&] {
        follow();
        const kxsim::Luminaire* l = const_cast<kxsim::ProductionLine&>(box.line()).connected();
        if (!l || l->number == lastNumber) return;
        lastNumber = l->number;
        const double offset = box.clockSeconds() - box.line().time();
        connectedMs[l->serial] = qint64((box.line().connectedAt() + offset) * 1000.0);
    });
    EventLog log;
    FakeView view(log);
    FakeDialogs dialogs(log);
    FakeSound sound(log);
    HF_SetClock(&clock);
    OperationContext c(driver, view, dialogs, sound);
    c.ProductionCycleMs = cycleMs;
    c.ECGSettings = kStartupSettings;
    driver.KX_SetPort2(1, 1);
    driver.KX_WIFI_Ping_Form(5000);
    driver.KX_WIFI_Connect_Form(1000);

    struct Written {
        qint64 startMs, busMs, waitedMs, polls;
        std::optional<qint64> delayMs, pollDelayMs;
    };
    std::vector<Written> written;
    const QDateTime origin = clock.now().addMSecs(-clock.elapsedMs);
    c.LuminaireDone = [&](const LuminaireOutcome& o) {
        if (!o.writeStartedAt.isValid()) return;
        Written w{origin.msecsTo(o.writeStartedAt),
                  qint64(box.busSeconds() * 1000.0),
                  waitedMs,
                  driver.batteryReads,
                  std::nullopt,
                  std::nullopt};
        // One already there when the run began is no measure of the run's delay.
        const auto at = connectedMs.find(o.serial.value_or(-1));
        if (at != connectedMs.end() && o.absentAt.isValid() && o.seenAt.isValid()) {
            w.delayMs = w.startMs - at->second;
            w.pollDelayMs = origin.msecsTo(o.seenAt) - at->second;
        }
        written.push_back(w);
    };
    const qint64 endMs = clock.elapsedMs + qint64(minutes * 60000.0);
    clock.onDelay = [&](quint32 ms) {
        waitedMs += ms;
        box.idle(ms / 1000.0);
        if (clock.elapsedMs >= endMs) PermanentParametrisation_Stop(c);
    };
    const ProductionRunOutcome run = PermanentParametrisation_Start(c);
    HF_SetClock(nullptr);
    if (run.end != RunEnd::Stopped || run.result != OperationResult::Ok)
        std::fprintf(stderr, "the run ended otherwise: %s, %s\n", runEndName(run.end),
                     resultName(run.result));

    Figures f;
    f.luminaires = int(written.size());
    if (written.size() < 2) return f;
    const Written &first = written.front(), &last = written.back();
    const double span = double(last.startMs - first.startMs);
    const double intervals = double(written.size() - 1);
    f.perMinute = 60000.0 * intervals / span;
    f.secondsEach = span / 1000.0 / intervals;
    f.busSecondsEach = double(last.busMs - first.busMs) / 1000.0 / intervals;
    f.pollsEach = double(last.polls - first.polls) / intervals;
    f.waitingShare = double(last.waitedMs - first.waitedMs) / span;
    double sum = 0, pollSum = 0;
    int n = 0;
    for (const Written& w : written)
        if (w.delayMs) {
            sum += double(*w.delayMs);
            pollSum += double(*w.pollDelayMs);
            ++n;
        }
    if (n > 0) {
        f.trueDelay = sum / n / 1000.0;
        f.pollDelay = pollSum / n / 1000.0;
    }
    f.estimatedDelay = PaceOf(run.luminaires).meanDelaySeconds;
    return f;
}

std::string Seconds(const std::optional<double>& s) {
    char buffer[32];
    if (!s) return "-";
    std::snprintf(buffer, sizeof buffer, "%.2f s", *s);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption minutesOption("minutes", "simulated minutes of each run", "M", "10");
    const QCommandLineOption ecgOption("ecg-ms", "extra milliseconds of every ECG call", "X", "0");
    parser.addOptions({minutesOption, ecgOption});
    parser.addHelpOption();
    parser.process(app);
    const double minutes = parser.value(minutesOption).toDouble();
    const double ecgMs = parser.value(ecgOption).toDouble();

    // What one luminaire needs on the bus: its GTIN, its serial number and the write.
    // The program writes the nine cells in the order of the ECG's EEPROM map.
    const std::span<const uint16_t> cells = ::kEepromAddresses;
    const double floor =
        (kxsim::frames::kGtinMs + kxsim::frames::kSerialMs + kxsim::frames::WriteMs(cells)) /
        1000.0;
    std::printf(
        "bus floor per luminaire (GTIN, serial number, %zu-cell write at 1200 bit/s): %.3f s\n",
        cells.size(), floor);
    if (ecgMs > 0) std::printf("every ECG call %.0f ms longer\n", ecgMs);
    std::printf(
        "%.0f simulated minutes each; the delay: from connection to the write's start; to poll: "
        "from connection to the start of the poll that found the luminaire\n\n",
        minutes);

    // The default line is periodic: every luminaire comes at the same moment of the program's
    // cycle. Its delay is the mean over ten runs whose gap is spread over one cycle, so that the
    // connection falls at every moment of it; the other figures are the default line's own.
    struct Line {
        const char* name;
        std::string keys;
        std::optional<double> gapSeconds;  // spread over one cycle
    };
    const Line lines[] = {
        {"default line (taken away 4 s after the blink, the next 3 s later)", "", 3.0},
        {"no handling time (taken away at the blink, the next at once)",
         "RemoveAfterBlinkSeconds=0\nGapSeconds=0\n", std::nullopt},
    };
    const std::optional<quint32> cycles[] = {std::nullopt, 500u};
    std::vector<Figures> table;
    std::printf("%-66s %-9s %7s %6s %6s %8s %9s %7s %7s %7s %9s\n", "line", "cycle", "lum/min",
                "s/lum", "floor", "bus/lum", "polls/lum", "waiting", "delay", "to poll",
                "estimate");
    for (const Line& l : lines)
        for (const std::optional<quint32>& cycle : cycles) {
            Figures f = RunLine(l.keys, cycle, minutes, ecgMs);
            if (l.gapSeconds) {
                constexpr int kPhases = 10;
                double delay = 0, pollDelay = 0, estimate = 0;
                for (int k = 0; k < kPhases; ++k) {
                    const double gap = *l.gapSeconds + cycle.value_or(3000) / 1000.0 * k / kPhases;
                    const Figures p =
                        RunLine("GapSeconds=" + std::to_string(gap) + "\n", cycle, minutes, ecgMs);
                    delay += p.trueDelay.value_or(0) / kPhases;
                    pollDelay += p.pollDelay.value_or(0) / kPhases;
                    estimate += p.estimatedDelay.value_or(0) / kPhases;
                }
                f.trueDelay = delay;
                f.pollDelay = pollDelay;
                f.estimatedDelay = estimate;
            }
            table.push_back(f);
            const std::string name =
                cycle ? std::to_string(*cycle) + " ms" : std::string("3000+bus");
            std::printf("%-66s %-9s %7.2f %6.2f %5.2fx %6.2f s %9.1f %6.1f%% %7s %7s %9s\n", l.name,
                        name.c_str(), f.perMinute, f.secondsEach, f.secondsEach / floor,
                        f.busSecondsEach, f.pollsEach, 100.0 * f.waitingShare,
                        Seconds(f.trueDelay).c_str(), Seconds(f.pollDelay).c_str(),
                        Seconds(f.estimatedDelay).c_str());
        }
    std::printf(
        "\n(cycle 3000+bus: 3000 ms after each cycle's bus work, the default; 500 ms: "
        "ProductionCycleMilliseconds=500, counted from the cycle's start)\n");
    // The targets: 500 ms without handling time within 1.5 times the floor; on the default line
    // a mean delay of at most 0.6 s, of which identifying the luminaire takes its bus time.
    const double identify = (kxsim::frames::kGtinMs + kxsim::frames::kSerialMs) / 1000.0;
    std::printf("target 500 ms, no handling time, <= 1.5x the floor: %.2fx, %s\n",
                table[3].secondsEach / floor,
                table[3].secondsEach <= 1.5 * floor ? "met" : "not met");
    std::printf(
        "target 500 ms, default line, delay <= 0.60 s: %s, %s (reading GTIN and serial number "
        "alone takes %.2f s of bus time; to the poll that found it: %s)\n",
        Seconds(table[1].trueDelay).c_str(),
        table[1].trueDelay.value_or(99) <= 0.6 ? "met" : "not met", identify,
        Seconds(table[1].pollDelay).c_str());
    return 0;
}
