#pragma once
// Every port of the program: what its logic needs from the service box's driver, the clock, the
// windows, dialogs and sound. The running program implements them with the driver library and Qt;
// the tests replace each with a small fake. Qt only: nothing of the program's own.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct ProfileScene;

// ---- the service box's driver ----

// The driver's contract values (the ECG address, the answer "no GTIN") are those of its C
// functions: driver/KravixDllApi.h.

class IKravixDriver {
  public:
    virtual ~IKravixDriver() = default;
    virtual int32_t KX_SetPort2(int32_t port, int32_t kind) = 0;
    virtual int32_t KX_WIFI_Ping_Form(int32_t timeoutMs) = 0;
    virtual int32_t KX_WIFI_Connect_Form(int32_t timeoutMs) = 0;
    virtual int32_t KX_GetDllVersion() = 0;
    virtual int32_t KX_ReadTypeOfHW() = 0;
    virtual int32_t KX_ReadVersionFW() = 0;
    virtual int64_t KX_ReadSnr() = 0;
    virtual int32_t KX_GetBatteryVoltage() = 0;
    virtual int32_t KX_SwitchStepUpConverter(int32_t on) = 0;
    virtual int64_t KX_SC_ReadGTIN(int32_t address) = 0;
    virtual int64_t KX_SC_ReadSerialNumber(int32_t address) = 0;
    virtual int32_t KX_DALI_IsDaliError() = 0;
    virtual int32_t KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                         int32_t highIndex) = 0;
    virtual int32_t KX_SC_ReadParametrising(int32_t address) = 0;
    virtual int32_t KX_SC_GetParamValue(int32_t index) = 0;
    virtual int32_t KX_Parametrisation_Blink_Success() = 0;
    virtual int32_t KX_Parametrisation_Blink_Fail() = 0;
    virtual int32_t KX_GetKXError() = 0;
    // The library's text, copied at once; a null pointer is an empty text.
    virtual QString KX_GetKXErrorStr() = 0;
    virtual int32_t KX_DllFinish() = 0;
};

// ---- time ----

class IIntervalTimer {
  public:
    virtual ~IIntervalTimer() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class IClock {
  public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    // Waits ms milliseconds while the GUI's events (clicks, timer ticks) keep being handled.
    // Returns early when the application is quitting.
    virtual void delay(quint32 ms) = 0;
    // Handles the events that are pending now, without waiting for new ones.
    virtual void processEvents() = 0;
    // A timer whose ticks arrive on the GUI thread while events are being handled.
    virtual std::unique_ptr<IIntervalTimer> createTimer(int intervalMs,
                                                        std::function<void()> onTick) = 0;
    // From now on (or again, with false) every wait returns at once: no one is there to wait for
    // any more and the program is closing.
    virtual void endWaits(bool end) { Q_UNUSED(end); }
};

// ---- windows, dialogs and sound ----

struct ProfileScene;

enum class MainButton {
    Send2Luminaire,
    ReadParameters,
    PermanentStart,
    PermanentStop,
    EnduranceTest,
    EnduranceEnd,
};

// Every language-dependent text of the main window.
enum class UiText {
    FileMenu,
    FileOpen,
    FileSave,
    FileHistory,
    FileYearView,
    FileExit,
    HelpMenu,
    HelpAbout,
    LanguageMenu,
    HelpUserGuide,
    PowerOnLevelLabel,
    Reduction1LevelLabel,
    Reduction2LevelLabel,
    Reduction1StartLabel,
    Reduction1EndLabel,
    Reduction2StartLabel,
    Reduction2EndLabel,
    WriteButton,
    ModeGroup,
    ModeOff,
    ModeSignal0V,
    ModeSignal230V,
    ModeTimer,
    ConstantLumenCheck,
    ProductionStartButton,
    ProductionStopButton,
    ReadButton,
    VirtualMidnightLabel,
};

class ILogWindow {
  public:
    virtual ~ILogWindow() = default;
    virtual void AddLine(bool AddDateTime, const QString& aText) = 0;
};

class IStatusWindow {
  public:
    virtual ~IStatusWindow() = default;
    virtual void ShowStatus(const QString& Status, const QColor& WColor) = 0;
    virtual void ShowAction(const QString& Aeggdschn) = 0;
    virtual void SetColor(const QColor& WColor) = 0;
    virtual void CloseStatus() = 0;
    virtual bool IsActive() const = 0;
};

struct FileDialogRequest {
    QString title;
    QString directory;
    QString fileName;
    QString filter;                 // "xml files|*.xml"
    QString defaultSuffix;          // appended by the dialog to a name typed without one
    bool confirmOverwrite = false;  // ask before an existing file is chosen
};

// Modal messages, file dialogs and the desktop shell.
class IDialogs {
  public:
    virtual ~IDialogs() = default;
    virtual void showMessage(const QString& text) = 0;
    // The chosen file, or an empty text when the user cancelled.
    virtual QString askSaveFileName(const FileDialogRequest& request) = 0;
    virtual QString askOpenFileName(const FileDialogRequest& request) = 0;
    // The same without a nested event loop, for the dialogs a user opens while a production run
    // may go on (its cycle must not wait for the user): the dialog opens and the call returns at
    // once; chosen runs later with the file, or an empty text when the user cancelled.
    virtual void chooseSaveFileName(const FileDialogRequest& request,
                                    const std::function<void(const QString&)>& chosen) {
        chosen(askSaveFileName(request));
    }
    virtual void chooseOpenFileName(const FileDialogRequest& request,
                                    const std::function<void(const QString&)>& chosen) {
        chosen(askOpenFileName(request));
    }
    // A message that returns at once, for what a dialog the user opened has to say.
    virtual void tell(const QString& text) { showMessage(text); }
    // Opens a file or web address with the desktop's default program, without waiting. failed
    // (when given) runs, possibly later, when no program could open it.
    virtual void openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) = 0;
};

class ISound {
  public:
    virtual ~ISound() = default;
    // Plays the signal sound once. A synchronous play returns when the sound has ended, at the
    // latest after its length; an asynchronous one returns at once.
    virtual void play(bool synchronous) = 0;
};

// The status bar's panels by what they show.
namespace StatusPanel {
inline constexpr int StateIcon = 0;
inline constexpr int Connection = 1;
inline constexpr int DllVersion = 2;
inline constexpr int HardwareType = 3;
inline constexpr int FirmwareVersion = 4;
inline constexpr int BoxSerial = 5;
inline constexpr int Battery = 6;
inline constexpr int Progress = 7;
// What the production history does: recording, rows waiting for the server, or not recording.
inline constexpr int History = 8;
inline constexpr int Count = 9;
}  // namespace StatusPanel

// The coloured ball in the state panel; the numbers are the image list's indices.
enum class StateIcon { Blue = 0, Green = 1, Grey = 2, Red = 3, Yellow = 4 };

// The main window itself.
class IMainView {
  public:
    virtual ~IMainView() = default;
    virtual void setApplicationTitle(const QString& title) = 0;
    virtual void setPanelWidth(int panel, int width) = 0;
    virtual void setPanelText(int panel, const QString& text) = 0;
    virtual void setStateIcon(StateIcon icon) = 0;
    virtual void setButtonEnabled(MainButton button, bool enabled) = 0;
    virtual void setButtonVisible(MainButton button, bool visible) = 0;
    virtual void setButtonCaption(MainButton button, const QString& caption) = 0;
    virtual void setText(UiText target, const QString& text) = 0;
    // Many texts at once, as a change of language sets them: a view may settle what depends on
    // all of them (the Alt+letters) once, after the last.
    virtual void setTexts(const std::vector<std::pair<UiText, QString>>& texts) {
        for (const auto& [target, text] : texts) setText(target, text);
    }
    virtual void showProfile(const ProfileScene& scene) = 0;
    // The log window exists only in debug mode; the view owns it.
    virtual ILogWindow* createLogWindow() = 0;
    virtual void destroyLogWindow() = 0;
    virtual IStatusWindow* createStatusWindow() = 0;
    virtual void destroyStatusWindow() = 0;
    virtual void showAboutWindow(const QString& language, const QString& infoText) = 0;
    virtual void quitApplication() = 0;
};

enum class EditorSlider { PON, Red1, Red2, TimeA, TimeB, TimeC, TimeD };

// The editor's controls. Setting a slider, the check box or the mode from code runs that
// control's change handling (the editor's handler) exactly when the value really changes.
class IEditorControls {
  public:
    virtual ~IEditorControls() = default;
    virtual int sliderPosition(EditorSlider slider) const = 0;
    virtual void setSliderPosition(EditorSlider slider, int position) = 0;  // clamps to its range
    virtual void setLevelEditText(EditorSlider slider, const QString& text) = 0;
    virtual QString vmHoursText() const = 0;
    virtual QString vmMinutesText() const = 0;
    virtual void setVmEditsInvalid(bool invalid) = 0;  // red background
    virtual void setClockLabel(EditorSlider timeSlider, const QString& text) = 0;
    virtual bool clfcChecked() const = 0;
    virtual void setClfcChecked(bool checked) = 0;
    virtual int modeItem() const = 0;
    virtual void setModeItem(int item) = 0;
    virtual void setModeEnabled(bool enabled) = 0;
    virtual void setClfcEnabled(bool enabled) = 0;
    virtual void setTimeControlsShown(bool shown) = 0;  // visible and enabled together
    virtual void setReduction1Enabled(bool enabled) = 0;
    virtual void setReduction2Enabled(bool enabled) = 0;
};
