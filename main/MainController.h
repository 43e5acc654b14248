#pragma once
// The logic of the main window: everything it keeps and every operation it runs. The window
// (TFrm_KX_Arch) only forwards its events here and shows what it is told through IMainView and
// IEditorControls, so every operation runs in tests against fakes of the driver, dialogs, sound
// and clock.
//
// The operations are defined next to the subsystem they belong to:
//   main/MainController.cpp            start-up, close, configuration, language, status bar, log
//   operations/WriteParameters.cpp     "write parameter"
//   operations/ReadParameters.cpp      "read parameter"
//   operations/EnduranceTest.cpp       the endurance test
//   ecg/ParameterWriter.cpp            WriteEepromSet
//   ecg/SettingsFileMenu.cpp           File > open / save
//   ecg/ProductionSteps.cpp            the five production steps
//   ecg/PermanentParametrisation.cpp   the production loop
//   settings/ParameterEditor.cpp       the editor and the graph repaint
//   windows/HelpMenu.cpp               Help > about / operating instructions

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "driver/KravixDll.h"
#include "main/MainPorts.h"
#include "settings/ECGSettings.h"
#include "settings/NightSetbackGraphicDyn.h"

struct MainControllerPorts {
    IKravixDriver& driver;
    IMainView& view;
    IEditorControls& editor;
    IDialogs& dialogs;
    ISound& sound;
    QString programDir;  // the folder of the program file: configuration, user guides
};

inline constexpr const char* kSoftwareRelease = "4.02";
inline constexpr const char* kReleaseDate = "20.11.2015";
inline constexpr const char* kIniFileName = "Kravix_Tool.ini";
inline constexpr qint64 MaxSecondsWithoutNewLuminaire = 600;

class MainController {
  public:
    explicit MainController(const MainControllerPorts& ports);
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // ---- start-up and close ----
    void FormCreate();
    // The window's close event. True when the window may close now; false when a long operation
    // is still running: it is told to stop, and the close follows when it has cleaned up.
    bool FormClose();
    void Beenden1Click();
    bool isClosed() const { return closed_; }

    // Held by an operation for its whole run (start-up, "write parameter", "read parameter"): a
    // close asked for meanwhile waits until the operation has run its closing steps (bus off,
    // blink); the close sequence then runs once, when the last hold ends.
    class CloseHold {
      public:
        explicit CloseHold(MainController& c) : c_(c) { ++c_.closeHolds_; }
        ~CloseHold() {
            --c_.closeHolds_;
            c_.FinishPendingClose();
        }
        CloseHold(const CloseHold&) = delete;
        CloseHold& operator=(const CloseHold&) = delete;

      private:
        MainController& c_;
    };

    // ---- menus and buttons ----
    void English1Click();
    void Deutsch1Click();
    void Btn_Send2LuminaireClick();
    void Button_ReadParametersClick();
    void Btn_EnduranceTestClick();
    void Btn_EnduranceEndClick();
    void Speichern1Click();
    void ffnen2Click();
    void Button_PermanentParametrisation_StartClick();
    void Button_PermanentParametrisation_StopClick();
    void About1Click();
    void Bedienungsanleitung1Click();
    void lblLinkClick();

    // ---- editor events ----
    void PON_LevelChange();
    void Red_Level_1Change();
    void Red_Level_2Change();
    void rgRedModeClick();
    void CB_CLFCClick();
    void ED_VM_hoursChange();
    void ED_VM_minutesChange();
    void scrlTimeAChange();
    void scrlTimeBChange();
    void scrlTimeCChange();
    void scrlTimeDChange();

    // ---- operations (public so that tests can run each on its own) ----
    void ReadWriteIni(const QString& Mode);
    void ApplyLanguage(const QString& ALanguage);
    void SetStateIcon(int Index);
    void AddLogLine(bool AddDateTime, const QString& aText);
    int WriteEepromSet(qint64 AGTIN);
    int CheckBatteryVoltage();
    int SwitchOnDaliVoltage();
    int SwitchOffDaliVoltage();
    void ReadDeviceIdentifier(QString& Identifier);
    // 0 written; -1 the driver failed; -2 a Basic ECG, -3 not one of the maker's ECGs (refused,
    // nothing written: the bus itself is fine).
    int ParametrisationVis();
    // Appends one time-stamped line to the endurance report; false (and the reason in *error)
    // when the file cannot be written.
    bool AppendEnduranceReport(const QString& entry, QString* error = nullptr);
    void ApplySettings(const TECGSettings& ASettings);
    void RepaintProfile();
    void UpdateTimes();
    void ShowFeatureWord(int AFeatureWord);
    void ShowTimeControls(bool Value);
    void EnableReduction1(bool Value);
    void EnableReduction2(bool Value);

    // The English text when Language is exactly "English", the German one otherwise.
    QString tr2(const char* english, const char* german) const;
    // "!spontaneous massive existence failure! : " (or the two-blank form) + code + LF + text.
    QString DriverFailureMessage(bool twoBlanks);

    // ---- state of the main window ----
    double tmid_time = 1.0;
    ILogWindow* FormLog = nullptr;
    IStatusWindow* Form_Status = nullptr;
    TECGSettings ECGSettings = kStartupSettings;
    std::unique_ptr<TNSBGDyn> TarnelGraphic;
    bool FormLogVisible = false;
    qint64 GTIN = 0;
    bool stoptest = false;
    qint64 iError = 0;
    bool EnduranceProgrammingRunning = false;
    QString Language = QStringLiteral("English");
    QString UserGuideName = QStringLiteral("KravixTool_en.pdf");
    bool SoundActive = false;
    bool BriskoIstLieb = false;
    // The maker's web address shown in the About window (configuration key WebAddress).
    QString MakerWebAddress = QStringLiteral("https://www.tarnel.example/");
    // Where the endurance test appends its report.
    QString EnduranceReportPath;
    // The caption "write parameter" carries in the current language.
    QString Send2LuminaireCaption;
    // True from the start of a production run or endurance test until its clean-up is complete;
    // a close of the window waits for them.
    bool ProductionRunning = false;
    bool EnduranceTestRunning = false;
    // The endurance test's random numbers: one from 0 to maxInclusive. Empty: the program's
    // generator, seeded once from the clock. Tests set their own.
    std::function<int(int maxInclusive)> EnduranceRandom;

    IKravixDriver& driver();
    // True while the program has switched the DALI voltage on and not yet off again.
    bool DaliVoltageLeftOn() const;
    IMainView& view() { return ports_.view; }
    IEditorControls& editor() { return ports_.editor; }
    IDialogs& dialogs() { return ports_.dialogs; }
    ISound& sound() { return ports_.sound; }
    const QString& programDir() const { return ports_.programDir; }

  private:
    enum class ModeSender { RadioGroup, CheckBox };
    void ModeHandling(ModeSender sender);
    // The first steps of "write parameter" and "read parameter": the battery into panel 6, then
    // the DALI voltage on. False (after its message) when either driver call failed.
    bool ReadBatteryAndSwitchOnBus(const QString& batteryStepText);
    void LevelChange(EditorSlider slider, int32_t TECGSettings::*field);
    void RunCloseSequence();
    // Called by a long operation when it has ended: completes a close that waited for it.
    void FinishPendingClose();

    MainControllerPorts ports_;
    // The ports' driver behind a watch of the DALI voltage, so that every operation's switching
    // is seen, whoever does it.
    class DaliVoltageWatch;
    std::unique_ptr<DaliVoltageWatch> driver_;
    bool closed_ = false;
    bool closePending_ = false;
    int closeHolds_ = 0;
};

// "C:\Temp\KX2EnduranceTest.txt" on Windows; elsewhere the same name in the user's runtime folder
// or a per-user folder in the temporary folder, one no one else can write into.
QString DefaultEnduranceReportPath();
