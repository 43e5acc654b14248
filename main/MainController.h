#pragma once
// The logic of the main window: start-up and the connection to the service box, close, the
// configuration file and the language. Every other event is routed to its operation
// (operations/) or to the parameter editor (settings/ParameterEditor), which work on the one
// OperationContext held here. The window (TFrm_KX_Arch) only forwards its events here and shows
// what it is told through IMainView and IEditorControls.

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "history/History.h"
#include "operations/OperationContext.h"
#include "ports/Ports.h"
#include "settings/ParameterEditor.h"
#include "settings/YearProfile.h"
#include "util/ProgramPaths.h"

struct MainControllerPorts {
    IKravixDriver& driver;
    IMainView& view;
    IEditorControls& editor;
    IDialogs& dialogs;
    ISound& sound;
    // Where the configuration, the history and the user guides lie: decided once at start-up.
    ProgramPaths paths;
};

inline constexpr const char* kSoftwareRelease = "4.02";
inline constexpr const char* kReleaseDate = "20.11.2015";
inline constexpr const char* kIniFileName = "Kravix_Tool.ini";

class MainController {
  public:
    explicit MainController(const MainControllerPorts& ports);
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // ---- start-up and close ----
    // What start-up's one connection attempt came to.
    struct Connection {
        bool connected = false;
        // Why it did not connect, as the user was told it; empty when connected.
        QString failure;
    };
    Connection FormCreate();
    // The window shows before the history is opened, as its database and SQL plug-ins cost
    // start-up time: FormCreate then leaves it to OpenHistoryNow, called once the window is up.
    bool HistoryOpensAfterShow = false;
    void OpenHistoryNow();
    // The window's close event. True when the window may close now; false when a long operation
    // is still running: it is told to stop, and the close follows when it has cleaned up.
    bool FormClose();
    void Beenden1Click();
    // What the close's own driver calls (the bus switched off where an operation left it on, the
    // driver released) reported: empty when both worked, else the failure messages, in order,
    // as the user was shown them.
    const QStringList& closeFailures() const { return closeFailures_; }
    bool isClosed() const { return ctx_.isClosed(); }

    // ---- language and configuration ----
    void English1Click();
    void Deutsch1Click();
    void ApplyLanguage(const UiLanguage& ALanguage);
    // "Read": ReadConfiguration, then applied to the program; "Write": the language (and the
    // whole-year place once chosen) stored.
    void ReadWriteIni(const QString& Mode);
    // False for the command line: it never writes the configuration file. The window writes it
    // at close only when the language or the whole-year view's place was changed.
    bool WritesConfiguration = true;
    // What Kravix_Tool.ini sets, the system-wide defaults under it. The problems found (a file
    // that cannot be read, a value that is no boolean) are the messages to show, in order.
    struct Configuration {
        UiLanguage language = UiLanguage::english();
        bool sound = false;
        bool debug = false;
        bool briskoIstLieb = false;
        bool verifyAfterWrite = false;
        bool historyRequired = false;
        std::optional<QString> webAddress;
        QString historyStation;
        QString historyDatabase;
        std::optional<YearPlace> yearPlace;
        std::optional<quint32> productionCycleMs;  // none: 3000 ms after the bus work
        QStringList problems;
    };
    Configuration ReadConfiguration() const;

    // ---- menus and buttons, each routed to its operation ----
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
    // A settings file named when the program was started (a double-click on it): loaded as
    // File > open loads the file chosen.
    void OpenProfileFile(const QString& fileName);
    void lblLinkClick();

    OperationContext& context() { return ctx_; }
    const OperationContext& context() const { return ctx_; }
    TParameterEditor& parameterEditor() { return editor_; }

    QString UserGuideName = QStringLiteral("KravixTool_en.pdf");
    // The maker's web address shown in the About window (configuration key WebAddress).
    QString MakerWebAddress = QStringLiteral("https://www.tarnel.example/");
    // Configuration keys Station and HistoryDatabase: empty when absent, never written back.
    QString HistoryStation;
    QString HistoryDatabase;
    // The whole-year view's place (YearPlace, YearLatitude, YearLongitude, YearTimeZone): none
    // when not configured; written back at close only once the user has chosen one.
    std::optional<YearPlace> YearViewPlace;
    bool YearViewPlaceChosen = false;
    // The pace of the latest production run, kept up to date while it runs; PaceChanged is called
    // whenever it changes (the window shows it in the History window).
    const ProductionPace& productionPace() const { return pace_; }
    std::function<void()> PaceChanged = [] {};
    // The history opened at start-up; null before.
    IHistory* history() { return history_.get(); }

    // The ports' driver behind the watch of the DALI voltage that the close relies on.
    IKravixDriver& driver();
    // True while the program has switched the DALI voltage on and not yet off again.
    bool DaliVoltageLeftOn() const;

  private:
    IMainView& view() { return ports_.view; }
    IDialogs& dialogs() { return ports_.dialogs; }
    const ProgramPaths& paths() const { return ports_.paths; }
    void RunCloseSequence();
    // Runs the production or endurance loop; an exception out of it is told, the bus switched
    // off and the buttons given back, as the single operations do it themselves.
    void RunGuarded(const std::function<void()>& loop);

    MainControllerPorts ports_;
    // The ports' driver behind a watch of the DALI voltage, so that every operation's switching
    // is seen, whoever does it.
    class DaliVoltageWatch;
    std::unique_ptr<DaliVoltageWatch> driver_;
    OperationContext ctx_;
    TParameterEditor editor_;
    QStringList closeFailures_;
    // The language as the configuration gave it: written back only when it changed.
    QString languageRead_;
    std::unique_ptr<IHistory> history_;
    bool historyOpened_ = false;
    QTimer historyStatusTimer_;
    PaceMeter paceMeter_;
    ProductionPace pace_;
};
