/*
 * Answers the program's calls from scripts and records them for the tests to inspect. Driver calls
 * pass mostly through one lookup that takes queued results before standing ones, while the view,
 * dialogs, sound and status window write to one shared event log, which keeps their relative
 * order. Time moves only when a test or a delay advances the fake clock, and timers fire from
 * within that advance. FakePorts ties the fakes together and installs the clock for the helper
 * functions.
 */
#include <QDir>
#include <QFile>
#include <algorithm>

#include "tests/support/PortFakes.h"

namespace {
std::string str(const QString& s) {
    return s.toStdString();
}
const char* buttonName(MainButton b) {
    switch (b) {
        case MainButton::Send2Luminaire:
            return "Send2Luminaire";
        case MainButton::ReadParameters:
            return "ReadParameters";
        case MainButton::PermanentStart:
            return "PermanentStart";
        case MainButton::PermanentStop:
            return "PermanentStop";
        case MainButton::EnduranceTest:
            return "EnduranceTest";
        case MainButton::EnduranceEnd:
            return "EnduranceEnd";
    }
    // Reached only by a value outside the listed buttons, so the log still gets a readable entry.
    return "?";
}
}  // namespace

// ---- FakeDriver ----

FakeDriver::FakeDriver() {
    // A box that answers without trouble, so a test scripts only what should differ. Functions
    // missing here answer 0 unless set or queued.
    results = {
        {"KX_SetPort2", 0},
        {"KX_WIFI_Ping_Form", 1},
        {"KX_WIFI_Connect_Form", 1},
        {"KX_GetDllVersion", 100},
        {"KX_ReadTypeOfHW", 3},
        {"KX_ReadVersionFW", 12},
        {"KX_ReadSnr", 20001},
        {"KX_GetBatteryVoltage", 7200},
        {"KX_SwitchStepUpConverter", 0},
        {"KX_SC_ReadGTIN", 4012345000016},
        {"KX_SC_ReadSerialNumber", 1},
        {"KX_DALI_IsDaliError", 0},
        {"KX_SC_WriteEepValues", 0},
        {"KX_SC_ReadParametrising", 0},
        {"KX_Parametrisation_Blink_Success", 0},
        {"KX_Parametrisation_Blink_Fail", 0},
        {"KX_DllFinish", 0},
    };
}

// Adds behind what is already waiting. After queue("KX_ReadSnr", {5, 6}) the next two calls give 5
// and 6, and the third gives the standing 20001.
void FakeDriver::queue(const std::string& function, std::initializer_list<int64_t> values) {
    auto& q = queued[function];
    q.insert(q.end(), values.begin(), values.end());
}

// The search may match only at position 0, so this is a test for the beginning.
// "KX_SwitchStepUpConverter" counts switching on and off alike, and "KX_SC_Read" counts several
// functions together.
int FakeDriver::count(const std::string& prefix) const {
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

std::vector<std::string> FakeDriver::callsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// The function name selects the result; the call text, with its arguments, is only recorded and
// handed to the hook.
int64_t FakeDriver::result(const std::string& function, const std::string& call) {
    calls.push_back(call);
    // Runs before the lookup, so the hook can still set or queue the result of this very call.
    if (onCall) onCall(call);
    auto q = queued.find(function);
    if (q != queued.end() && !q->second.empty()) {
        const int64_t value = q->second.front();
        q->second.pop_front();
        return value;
    }
    return results[function];
}

// Holds the return statement itself and builds both texts from the name. It narrows to 32 bits, so
// the functions with 64-bit results call result() directly.
#define KX_CALL0(name) return int32_t(result(#name, #name "()"))
int32_t FakeDriver::KX_SetPort2(int32_t port, int32_t kind) {
    return int32_t(result(
        "KX_SetPort2", "KX_SetPort2(" + std::to_string(port) + ", " + std::to_string(kind) + ")"));
}
int32_t FakeDriver::KX_WIFI_Ping_Form(int32_t t) {
    return int32_t(result("KX_WIFI_Ping_Form", "KX_WIFI_Ping_Form(" + std::to_string(t) + ")"));
}
int32_t FakeDriver::KX_WIFI_Connect_Form(int32_t t) {
    return int32_t(
        result("KX_WIFI_Connect_Form", "KX_WIFI_Connect_Form(" + std::to_string(t) + ")"));
}
int32_t FakeDriver::KX_GetDllVersion() {
    KX_CALL0(KX_GetDllVersion);
}
int32_t FakeDriver::KX_ReadTypeOfHW() {
    KX_CALL0(KX_ReadTypeOfHW);
}
int32_t FakeDriver::KX_ReadVersionFW() {
    KX_CALL0(KX_ReadVersionFW);
}
int64_t FakeDriver::KX_ReadSnr() {
    return result("KX_ReadSnr", "KX_ReadSnr()");
}
int32_t FakeDriver::KX_GetBatteryVoltage() {
    KX_CALL0(KX_GetBatteryVoltage);
}
int32_t FakeDriver::KX_SwitchStepUpConverter(int32_t on) {
    return int32_t(
        result("KX_SwitchStepUpConverter", "KX_SwitchStepUpConverter(" + std::to_string(on) + ")"));
}
// Not narrowed: the default GTIN 4012345000016 does not fit into 32 bits.
int64_t FakeDriver::KX_SC_ReadGTIN(int32_t a) {
    return result("KX_SC_ReadGTIN", "KX_SC_ReadGTIN(" + std::to_string(a) + ")");
}
int64_t FakeDriver::KX_SC_ReadSerialNumber(int32_t a) {
    return result("KX_SC_ReadSerialNumber", "KX_SC_ReadSerialNumber(" + std::to_string(a) + ")");
}
int32_t FakeDriver::KX_DALI_IsDaliError() {
    KX_CALL0(KX_DALI_IsDaliError);
}
int32_t FakeDriver::KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                         int32_t highIndex) {
    // highIndex is the last valid index, not a length: 8 copies nine bytes, and data must hold
    // that many. The copy keeps the image after the caller's buffer is gone; count is only
    // recorded.
    std::vector<uint8_t> image(data, data + highIndex + 1);
    writes.push_back(image);
    std::string bytes;
    // Room for two hex digits and the terminating zero; a byte of 10 becomes "0A".
    char hex[4];
    for (uint8_t b : image) {
        snprintf(hex, sizeof hex, "%02X", b);
        // Appended piece by piece: GCC 12 at -O3 takes a temporary string here for an overlapping
        // copy (-Wrestrict).
        if (!bytes.empty()) bytes += ' ';
        bytes += hex;
    }
    return int32_t(result("KX_SC_WriteEepValues", "KX_SC_WriteEepValues(" +
                                                      std::to_string(address) + ", " +
                                                      std::to_string(count) + ", " + bytes + ", " +
                                                      std::to_string(highIndex) + ")"));
}
int32_t FakeDriver::KX_SC_ReadParametrising(int32_t a) {
    return int32_t(
        result("KX_SC_ReadParametrising", "KX_SC_ReadParametrising(" + std::to_string(a) + ")"));
}
// Answers from params instead of the scripted results, so set() and queue() have no effect here.
// The call is still recorded and hooked, and an index outside 0 to 8 gives 0.
int32_t FakeDriver::KX_SC_GetParamValue(int32_t index) {
    const std::string call = "KX_SC_GetParamValue(" + std::to_string(index) + ")";
    calls.push_back(call);
    if (onCall) onCall(call);
    return index >= 0 && index < 9 ? params[size_t(index)] : 0;
}
int32_t FakeDriver::KX_Parametrisation_Blink_Success() {
    KX_CALL0(KX_Parametrisation_Blink_Success);
}
int32_t FakeDriver::KX_Parametrisation_Blink_Fail() {
    KX_CALL0(KX_Parametrisation_Blink_Fail);
}
// Neither recorded nor hooked, so asking for the error leaves the list of calls unchanged.
int32_t FakeDriver::KX_GetKXError() {
    return errorCode;
}
QString FakeDriver::KX_GetKXErrorStr() {
    return errorText;
}
int32_t FakeDriver::KX_DllFinish() {
    KX_CALL0(KX_DllFinish);
}
#undef KX_CALL0

// ---- EventLog ----

int EventLog::count(const std::string& prefix) const {
    return int(std::count_if(events.begin(), events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

// A negative start counts as 0. Passing the last hit plus 1 continues the search behind it.
int EventLog::find(const std::string& prefix, int from) const {
    for (int i = std::max(from, 0); i < int(events.size()); ++i)
        if (events[size_t(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}

// ---- FakeStatusWindow ----

void FakeStatusWindow::ShowStatus(const QString& Status, const QColor& WColor) {
    status = Status;
    color = WColor;
    // Counts openings, not texts: two statuses in a row count once, and only CloseStatus lets the
    // next one count again.
    if (!active) {
        active = true;
        ++shows;
    }
    log_.add("status: " + str(Status) + " " + str(WColor.name()));
}

void FakeStatusWindow::ShowAction(const QString& Aeggdschn) {
    action = Aeggdschn;
    log_.add("action: " + str(Aeggdschn));
}

void FakeStatusWindow::CloseStatus() {
    active = false;
    log_.add(std::string("status closed"));
}

// ---- FakeView ----

void FakeView::setPanelText(int panel, const QString& text) {
    panels[size_t(panel)] = text;
    // The array keeps just the latest text of a panel; for this one a test can also follow the
    // earlier texts.
    if (panel == 7) panel7History.push_back(text);
    log_.add("panel" + std::to_string(panel) + ": " + str(text));
}

void FakeView::setStateIcon(StateIcon icon) {
    const int index = int(icon);
    icons.push_back(index);
    log_.add("icon: " + std::to_string(index));
}

void FakeView::setButtonEnabled(MainButton button, bool on) {
    enabled[button] = on;
    log_.add(std::string(on ? "enable: " : "disable: ") + buttonName(button));
}

void FakeView::setButtonVisible(MainButton button, bool on) {
    visible[button] = on;
}

void FakeView::setButtonCaption(MainButton button, const QString& caption) {
    captions[button] = caption;
}

bool FakeView::isEnabled(MainButton b) const {
    auto it = enabled.find(b);
    return it == enabled.end() || it->second;  // enabled by the window's design
}

void FakeView::showProfile(const ProfileScene&) {
    ++profileShows;
}

// The view keeps ownership and the caller gets a plain pointer, valid until the next create
// replaces the window.
ILogWindow* FakeView::createLogWindow() {
    logWindow = std::make_unique<FakeLogWindow>();
    ++logWindowsCreated;
    return logWindow.get();
}

// Only counts and logs. The window object stays, so a test can read its lines after the program
// has closed it.
void FakeView::destroyLogWindow() {
    ++logWindowsDestroyed;
    log_.add(std::string("log window destroyed"));
}

IStatusWindow* FakeView::createStatusWindow() {
    statusWindow = std::make_unique<FakeStatusWindow>(log_);
    ++statusWindowsCreated;
    return statusWindow.get();
}

// As with the log window, the object stays readable and its pointer valid.
void FakeView::destroyStatusWindow() {
    ++statusWindowsDestroyed;
    log_.add(std::string("status window destroyed"));
}

void FakeView::showAboutWindow(const QString& language, const QString& infoText) {
    aboutWindows.emplace_back(language, infoText);
}

void FakeView::quitApplication() {
    ++quits;
    log_.add(std::string("quit"));
}

// ---- FakeDialogs ----

void FakeDialogs::showMessage(const QString& text) {
    messages << text;
    log_.add("message: " + str(text));
    // Called after the message is logged, so whatever the hook causes appears behind it in the
    // log.
    if (onMessage) onMessage(text);
}

QString FakeDialogs::askSaveFileName(const FileDialogRequest& request) {
    saveRequests.push_back(request);
    log_.add("save dialog: " + str(request.fileName));
    // An unscripted dialog gives the same empty name as a cancelled one.
    if (saveAnswers.empty()) return {};
    QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

QString FakeDialogs::askOpenFileName(const FileDialogRequest& request) {
    openRequests.push_back(request);
    if (openAnswers.empty()) return {};
    QString answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

// ---- FakeSound ----

void FakeSound::play(bool synchronous) {
    plays.push_back(synchronous);
    log_.add(std::string(synchronous ? "sound: sync" : "sound: async"));
}

// ---- FakeClock ----

struct FakeClock::Timer final : IIntervalTimer {
    Timer(FakeClock& c, int interval, std::function<void()> tick)
        : clock(c), intervalMs(interval), onTick(std::move(tick)) {
        // The clock holds plain pointers, so a timer enters itself here and takes itself out in
        // its destructor. The clock must outlive its timers.
        clock.timers_.push_back(this);
    }
    ~Timer() override { std::erase(clock.timers_, this); }
    void setEnabled(bool on) override {
        // Enabling a running timer keeps its due time; after a disable, the full interval starts
        // over.
        if (on && !enabled) nextDue = clock.elapsedMs + intervalMs;
        enabled = on;
    }
    bool isEnabled() const override { return enabled; }

    FakeClock& clock;
    int intervalMs;
    std::function<void()> onTick;
    bool enabled = false;
    qint64 nextDue = 0;
};

// A fixed start gives the same dates and times in every run.
FakeClock::FakeClock() : start_(QDate(2026, 12, 14), QTime(9, 5, 0)) {}

std::unique_ptr<IIntervalTimer> FakeClock::createTimer(int intervalMs,
                                                       std::function<void()> onTick) {
    return std::make_unique<Timer>(*this, intervalMs, std::move(onTick));
}

// Fires due timers in time order. With intervals of 100 and 250 both enabled at 0, advance(300)
// ticks at 100, 200, 250 and 300.
void FakeClock::advance(qint64 ms) {
    const qint64 end = elapsedMs + ms;
    for (;;) {
        Timer* next = nullptr;
        // Searched afresh for each tick, because a handler may switch timers on or off or create
        // new ones. On equal due times the timer created first wins.
        for (Timer* t : timers_)
            if (t->enabled && t->nextDue <= end && (!next || t->nextDue < next->nextDue)) next = t;
        if (!next) break;
        // Time stands at the due moment during the handler, so now() gives the tick's own time.
        // The next due time is set beforehand, so a handler that itself calls delay() does not get
        // the same tick again.
        elapsedMs = next->nextDue;
        next->nextDue += next->intervalMs;
        next->onTick();
    }
    elapsedMs = end;
}

void FakeClock::delay(quint32 ms) {
    delays.push_back(ms);
    // A zero delay is recorded, but runs neither the hook nor timers already due.
    if (ms == 0) return;
    if (onDelay) onDelay(ms);
    advance(ms);
}

void FakeClock::processEvents() {
    ++processEventsCalls;
    if (onProcessEvents) onProcessEvents();
}

// ---- FakePorts ----

FakePorts::FakePorts() {
    // Base members and this body come before a derived harness's members, so a controller or
    // context is built with the fake clock already in place.
    HF_SetClock(&clock);
}

FakePorts::~FakePorts() {
    // Runs after the derived harness's members are gone and before the clock member is destroyed,
    // so the global pointer never outlives the clock.
    HF_SetClock(nullptr);
}
