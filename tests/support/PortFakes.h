#pragma once
// Fakes of the program's ports for tests: a scripted driver, a recording view, dialogs, sound,
// status and log windows, and a clock that runs simulated time. They need nothing above ports/
// and util/, so a test of a low folder links only that folder.

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/KravixDllApi.h"
#include "ports/Ports.h"
#include "util/Hilfsfunktionen.h"

// Lets GoogleTest show a QString as text in a failure instead of its bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A driver whose every result is scripted. Each call is recorded as text, e.g.
// "KX_SwitchStepUpConverter(1)".
class FakeDriver final : public IKravixDriver {
  public:
    FakeDriver();

    // The result a function gives from now on.
    void set(const std::string& function, int64_t result) { results[function] = result; }
    // Results for the next calls of a function, before it falls back to set().
    void queue(const std::string& function, std::initializer_list<int64_t> values);
    // How many calls began with the given text ("KX_SwitchStepUpConverter(0)" or a name).
    int count(const std::string& prefix) const;
    std::vector<std::string> callsOf(const std::string& prefix) const;

    std::map<std::string, int64_t> results;
    std::map<std::string, std::deque<int64_t>> queued;
    int32_t errorCode = -42;
    QString errorText = QStringLiteral("fake driver error");
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> writes;  // every image passed to KX_SC_WriteEepValues
    std::array<int32_t, 9> params{};           // what KX_SC_GetParamValue answers
    // Runs after each call is recorded, before it returns: lets a test change the box mid-run.
    std::function<void(const std::string& call)> onCall;

    int32_t KX_SetPort2(int32_t port, int32_t kind) override;
    int32_t KX_WIFI_Ping_Form(int32_t timeoutMs) override;
    int32_t KX_WIFI_Connect_Form(int32_t timeoutMs) override;
    int32_t KX_GetDllVersion() override;
    int32_t KX_ReadTypeOfHW() override;
    int32_t KX_ReadVersionFW() override;
    int64_t KX_ReadSnr() override;
    int32_t KX_GetBatteryVoltage() override;
    int32_t KX_SwitchStepUpConverter(int32_t on) override;
    int64_t KX_SC_ReadGTIN(int32_t address) override;
    int64_t KX_SC_ReadSerialNumber(int32_t address) override;
    int32_t KX_DALI_IsDaliError() override;
    int32_t KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                 int32_t highIndex) override;
    int32_t KX_SC_ReadParametrising(int32_t address) override;
    int32_t KX_SC_GetParamValue(int32_t index) override;
    int32_t KX_Parametrisation_Blink_Success() override;
    int32_t KX_Parametrisation_Blink_Fail() override;
    int32_t KX_GetKXError() override;
    QString KX_GetKXErrorStr() override;
    int32_t KX_DllFinish() override;

  private:
    int64_t result(const std::string& function, const std::string& call);
};

// Everything the program showed, in order, as one list of events, so a test can check that a
// message came before a switch-off, or which icon ended a run.
struct EventLog {
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    void add(const QString& e) { events.push_back(e.toStdString()); }
    int count(const std::string& prefix) const;
    // Index of the first event starting with prefix at or after from; -1 when none.
    int find(const std::string& prefix, int from = 0) const;
};

class FakeLogWindow final : public ILogWindow {
  public:
    void AddLine(bool AddDateTime, const QString& aText) override {
        lines << aText;
        withDateTime.push_back(AddDateTime);
    }
    QStringList lines;
    std::vector<bool> withDateTime;
};

class FakeStatusWindow final : public IStatusWindow {
  public:
    explicit FakeStatusWindow(EventLog& log) : log_(log) {}
    void ShowStatus(const QString& Status, const QColor& WColor) override;
    void ShowAction(const QString& Aeggdschn) override;
    void SetColor(const QColor& WColor) override { color = WColor; }
    void CloseStatus() override;
    bool IsActive() const override { return active; }

    QString status, action;
    QColor color;
    bool active = false;
    int shows = 0;

  private:
    EventLog& log_;
};

class FakeView final : public IMainView {
  public:
    explicit FakeView(EventLog& log) : log_(log) {}
    void setApplicationTitle(const QString& title) override { applicationTitle = title; }
    void setPanelWidth(int panel, int width) override { panelWidths[panel] = width; }
    void setPanelText(int panel, const QString& text) override;
    void setStateIcon(StateIcon icon) override;
    void setButtonEnabled(MainButton button, bool enabled) override;
    void setButtonVisible(MainButton button, bool visible) override;
    void setButtonCaption(MainButton button, const QString& caption) override;
    void setText(UiText target, const QString& text) override { texts[target] = text; }
    void showProfile(const ProfileScene& scene) override;
    ILogWindow* createLogWindow() override;
    void destroyLogWindow() override;
    IStatusWindow* createStatusWindow() override;
    void destroyStatusWindow() override;
    void showAboutWindow(const QString& language, const QString& infoText) override;
    void quitApplication() override;

    QString applicationTitle;
    std::array<QString, StatusPanel::Count> panels;
    std::array<int, StatusPanel::Count> panelWidths{};
    std::vector<QString> panel7History;
    std::vector<int> icons;  // every icon set, in order
    std::map<MainButton, bool> enabled;
    std::map<MainButton, bool> visible;
    std::map<MainButton, QString> captions;
    std::map<UiText, QString> texts;
    int profileShows = 0;
    std::unique_ptr<FakeLogWindow> logWindow;
    std::unique_ptr<FakeStatusWindow> statusWindow;
    int logWindowsCreated = 0, logWindowsDestroyed = 0;
    int statusWindowsCreated = 0, statusWindowsDestroyed = 0;
    std::vector<std::pair<QString, QString>> aboutWindows;  // language, info text
    int quits = 0;

    int lastIcon() const { return icons.empty() ? -1 : icons.back(); }
    bool isEnabled(MainButton b) const;

  private:
    EventLog& log_;
};

class FakeDialogs final : public IDialogs {
  public:
    explicit FakeDialogs(EventLog& log) : log_(log) {}
    void showMessage(const QString& text) override;
    QString askSaveFileName(const FileDialogRequest& request) override;
    QString askOpenFileName(const FileDialogRequest& request) override;
    void openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) override {
        opened << fileOrUrl;
        if (openFails && failed) failed();
    }

    QStringList messages;
    std::deque<QString> saveAnswers;  // empty text: the user cancels
    std::deque<QString> openAnswers;
    std::vector<FileDialogRequest> saveRequests, openRequests;
    QStringList opened;
    bool openFails = false;  // as on a desktop without a program for the file
    // Runs while a message is open, as the real modal box lets events run.
    std::function<void(const QString&)> onMessage;

  private:
    EventLog& log_;
};

class FakeSound final : public ISound {
  public:
    explicit FakeSound(EventLog& log) : log_(log) {}
    void play(bool synchronous) override;
    std::vector<bool> plays;  // true: synchronous

  private:
    EventLog& log_;
};

// Simulated time: delay() advances it at once and fires the timers that fall due.
class FakeClock final : public IClock {
  public:
    FakeClock();
    QDateTime now() const override { return start_.addMSecs(elapsedMs); }
    void delay(quint32 ms) override;
    void processEvents() override;
    std::unique_ptr<IIntervalTimer> createTimer(int intervalMs,
                                                std::function<void()> onTick) override;
    void setNow(const QDateTime& t) { start_ = t.addMSecs(-elapsedMs); }
    void advance(qint64 ms);

    qint64 elapsedMs = 0;
    std::vector<quint32> delays;
    int processEventsCalls = 0;
    // Runs at the start of each delay(), before time moves: a test's "click during the wait".
    std::function<void(quint32 ms)> onDelay;
    std::function<void()> onProcessEvents;

    struct Timer;

  private:
    QDateTime start_;
    std::vector<Timer*> timers_;
    friend struct Timer;
};

// Fakes of the driver, view, dialogs, sound and clock, in a temporary program folder, with the
// fake clock installed for as long as they live.
struct FakePorts {
    FakePorts();
    ~FakePorts();
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;
    QString programDir() const { return dir.path(); }

    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeView view{log};
    FakeDialogs dialogs{log};
    FakeSound sound{log};
    FakeClock clock;
};
