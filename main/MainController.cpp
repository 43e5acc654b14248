/*
 * Runs the program behind the main window: it loads the ini file, tries to connect to the box,
 * passes each menu item and button on to an operation, and ends the driver at close. The
 * operations share one context, ctx_, and its callbacks, set in the constructor, lead back here
 * for history, pace and a postponed close. Driver calls go through a wrapper that remembers
 * whether the DALI voltage is on, so that the close sequence and the handler for exceptions know
 * whether to switch it off. FormCreate has to come first, since it reads the configuration that
 * the later steps depend on, and RunCloseSequence comes last.
 */
#include "main/MainController.h"

#include <QDir>
#include <QFileInfo>

#include "operations/EnduranceTest.h"
#include "operations/HistoryRecording.h"
#include "operations/PermanentParametrisation.h"
#include "operations/ReadParameters.h"
#include "operations/SettingsFileCommands.h"
#include "operations/WriteParameters.h"
#include "settings/YearPlace.h"
#include "util/Hilfsfunktionen.h"
#include "util/IniDefaults.h"
#include "util/IniFile.h"
#include "util/ProgramPaths.h"
#include "util/QtTranslation.h"

namespace {

// One row holds both languages of one text. The strings are decoded with fromUtf8 in
// ApplyLanguage, so they must be stored as UTF-8 or the umlauts break.
struct LanguageText {
    UiText target;
    const char* english;
    const char* german;
};

// A target without a row here keeps its old text when the language changes. The WriteButton row
// has a second use: ApplyLanguage also copies its text into the context.
const LanguageText kLanguageTexts[] = {
    {UiText::FileMenu, "File", "Datei"},
    {UiText::FileOpen, "open", "öffnen"},
    {UiText::FileSave, "save", "speichern"},
    {UiText::FileHistory, "History…", "Historie…"},
    {UiText::FileYearView, "Whole year…", "Ganzes Jahr…"},
    {UiText::FileExit, "exit", "beenden"},
    {UiText::HelpMenu, "help", "Hilfe"},
    {UiText::HelpAbout, "about", "Info"},
    {UiText::LanguageMenu, "Language", "Sprache"},
    {UiText::HelpUserGuide, "operation instruction", "Bedienungsanleitung"},
    {UiText::PowerOnLevelLabel, "Power On Level", "Einschaltwert"},
    {UiText::Reduction1LevelLabel, "Reduction Level 1", "Reduzierwert 1"},
    {UiText::Reduction2LevelLabel, "Reduction Level 2", "Reduzierwert 2"},
    {UiText::Reduction1StartLabel, "Reduction 1 start:", "Reduzierung 1 Beginn:"},
    {UiText::Reduction1EndLabel, "Reduction 1 end:", "Reduzierung 1 Ende:"},
    {UiText::Reduction2StartLabel, "Reduction 2 start:", "Reduzierung 2 Beginn:"},
    {UiText::Reduction2EndLabel, "Reduction 2 end:", "Reduzierung 2 Ende:"},
    {UiText::WriteButton, "write parameter", "schreibe Parameter"},
    {UiText::ModeGroup, "Reduction Mode", "Reduzierbetrieb"},
    {UiText::ModeOff, "Reduction Off", "Reduzierbetrieb aus"},
    {UiText::ModeSignal0V, "Reduction at Signal 0V", "Reduzierung bei Signal 0V"},
    {UiText::ModeSignal230V, "Reduction at Signal 230V", "Reduzierung bei Signal 230V"},
    {UiText::ModeTimer, "Reduction by Timer", "Reduzierung durch int. Timer"},
    {UiText::ConstantLumenCheck, "Constant Lumen Output", "Konstantlichtstrom"},
    {UiText::ProductionStartButton, "permanent parametrisation start", "Dauerparametrierung Start"},
    {UiText::ProductionStopButton, "permanent parametrisation stop", "Dauerparametrierung Stop"},
    {UiText::ReadButton, "read parameter", "lese Parameter"},
    {UiText::VirtualMidnightLabel, "artificial midnight (annual average)",
     "virtuelle Mitternacht (Jahresmittel)"},
};

const char* const kSeparatorLine = "---------------------------------------------";

}  // namespace

// Passes every call on unchanged and remembers what the last successful switch of the DALI
// voltage left behind. A failed switch changes nothing: a failed switch-off may have left it on.
class MainController::DaliVoltageWatch final : public IKravixDriver {
  public:
    explicit DaliVoltageWatch(IKravixDriver& d) : d_(d) {}
    // Starts as false, so a session that never switched the voltage on does not send a switch-off
    // at close.
    bool on = false;

    // The sign of the result decides. KX_SwitchStepUpConverter(1) returning 0 sets on to true; a
    // later call with 0 that returns -1 leaves it true, so the close sequence tries the switch-off
    // again.
    int32_t KX_SwitchStepUpConverter(int32_t value) override {
        const int32_t result = d_.KX_SwitchStepUpConverter(value);
        if (result >= 0) on = value != 0;
        return result;
    }
    // Clears the flag whatever the driver returns. A switch-off that still depends on the flag
    // must therefore come before this call.
    int32_t KX_DllFinish() override {
        on = false;
        return d_.KX_DllFinish();
    }
    int32_t KX_SetPort2(int32_t port, int32_t kind) override { return d_.KX_SetPort2(port, kind); }
    int32_t KX_WIFI_Ping_Form(int32_t t) override { return d_.KX_WIFI_Ping_Form(t); }
    int32_t KX_WIFI_Connect_Form(int32_t t) override { return d_.KX_WIFI_Connect_Form(t); }
    int32_t KX_GetDllVersion() override { return d_.KX_GetDllVersion(); }
    int32_t KX_ReadTypeOfHW() override { return d_.KX_ReadTypeOfHW(); }
    int32_t KX_ReadVersionFW() override { return d_.KX_ReadVersionFW(); }
    int64_t KX_ReadSnr() override { return d_.KX_ReadSnr(); }
    int32_t KX_GetBatteryVoltage() override { return d_.KX_GetBatteryVoltage(); }
    int64_t KX_SC_ReadGTIN(int32_t a) override { return d_.KX_SC_ReadGTIN(a); }
    int64_t KX_SC_ReadSerialNumber(int32_t a) override { return d_.KX_SC_ReadSerialNumber(a); }
    int32_t KX_DALI_IsDaliError() override { return d_.KX_DALI_IsDaliError(); }
    int32_t KX_SC_WriteEepValues(int32_t a, int32_t count, const uint8_t* data,
                                 int32_t highIndex) override {
        return d_.KX_SC_WriteEepValues(a, count, data, highIndex);
    }
    int32_t KX_SC_ReadParametrising(int32_t a) override { return d_.KX_SC_ReadParametrising(a); }
    int32_t KX_SC_GetParamValue(int32_t index) override { return d_.KX_SC_GetParamValue(index); }
    int32_t KX_Parametrisation_Blink_Success() override {
        return d_.KX_Parametrisation_Blink_Success();
    }
    int32_t KX_Parametrisation_Blink_Fail() override { return d_.KX_Parametrisation_Blink_Fail(); }
    int32_t KX_GetKXError() override { return d_.KX_GetKXError(); }
    QString KX_GetKXErrorStr() override { return d_.KX_GetKXErrorStr(); }

  private:
    // Held by reference and not owned, so the driver given in the ports has to outlive this
    // wrapper.
    IKravixDriver& d_;
};

// ctx_ is built on *driver_, and editor_ on the settings and the language inside ctx_, so the
// three must be constructed in that order. The declaration order in the class decides this, not
// the order of this list. The callbacks capture this, so the controller must stay at its address
// while they can be called.
MainController::MainController(const MainControllerPorts& ports)
    : ports_(ports),
      driver_(std::make_unique<DaliVoltageWatch>(ports.driver)),
      ctx_(*driver_, ports.view, ports.dialogs, ports.sound),
      editor_(ports.editor, ctx_.ECGSettings, ctx_.Language,
              {[this](const ProfileScene& scene) { view().showProfile(scene); },
               [this](const QString& text) { dialogs().showMessage(text); }}) {
    ctx_.ApplySettings = [this](const TECGSettings& settings) { editor_.ApplySettings(settings); };
    // The history gets the outcome of each operation reported here, while the pace counts
    // production outcomes only; a single write or a read would distort it.
    ctx_.LuminaireDone = [this](const LuminaireOutcome& outcome) {
        RecordInHistory(ctx_, outcome);
        if (outcome.operation == LuminaireOperation::Production) {
            paceMeter_.add(outcome);
            pace_ = paceMeter_.pace();
            PaceChanged();
        }
    };
    // The result goes back to the operation that is about to write, so it must be returned and not
    // dropped.
    ctx_.LuminaireWriting = [this](const LuminaireOutcome& outcome) {
        return RecordWriteAttemptInHistory(ctx_, outcome);
    };
    // The second half of a close that FormClose put off. The caller of FormClose got false and did
    // not quit, so quitting has to happen here.
    ctx_.RunPendingClose = [this] {
        RunCloseSequence();
        view().quitApplication();
    };
}

// Defined here and not in the class, because destroying driver_ needs the complete
// DaliVoltageWatch type, which exists only in this file.
MainController::~MainController() = default;

// Hands out the wrapper, not the driver from the ports. A voltage switch made past it would go
// unnoticed by DaliVoltageLeftOn.
IKravixDriver& MainController::driver() {
    return *driver_;
}

bool MainController::DaliVoltageLeftOn() const {
    return driver_->on;
}

// Does not set ctx_.Language; callers do that first. The texts go to the window in a single call
// because its Alt+letters are worked out from all of them together.
void MainController::ApplyLanguage(const UiLanguage& ALanguage) {
    const bool english = ALanguage.isEnglish();
    std::vector<std::pair<UiText, QString>> texts;
    for (const LanguageText& t : kLanguageTexts) {
        const QString text = QString::fromUtf8(english ? t.english : t.german);
        texts.emplace_back(t.target, text);
        // The context keeps its own copy of the write button's caption, which has to follow the
        // language along with the button.
        if (t.target == UiText::WriteButton) ctx_.Send2LuminaireCaption = text;
    }
    view().setTexts(texts);
    // About1Click shows this name and Bedienungsanleitung1Click looks the file up by it, so both
    // rely on a language having been applied before.
    UserGuideName =
        english ? QStringLiteral("KravixTool_en.pdf") : QStringLiteral("KravixTool_ger.pdf");
    // Qt's own dialogs speak the same language as the program's texts.
    UseQtTranslation(ALanguage);
}

// The repaint comes after the language change because the graph is not among the texts of
// ApplyLanguage; the editor draws it and works on ctx_.Language itself. The choice reaches the ini
// file only at close.
void MainController::English1Click() {
    ctx_.Language = UiLanguage::english();
    ApplyLanguage(ctx_.Language);
    editor_.RepaintProfile();
}

void MainController::Deutsch1Click() {
    ctx_.Language = UiLanguage::german();
    ApplyLanguage(ctx_.Language);
    editor_.RepaintProfile();
}

namespace {

QString IniPath(const ProgramPaths& paths) {
    // Beside the program, or in the user's folder when the program is installed.
    return QDir(paths.configDir()).filePath(QString::fromLatin1(kIniFileName));
}

}  // namespace

// Changes nothing in the controller and shows nothing: values and problems are collected in the
// result, and ReadWriteIni applies the first and reports the second. A file that fails to load
// adds a problem, but reading goes on, so start-up still gets a full set of values.
MainController::Configuration MainController::ReadConfiguration() const {
    Configuration config;
    const QString path = IniPath(paths());
    const QString section = QStringLiteral("General");
    IniFile ini;
    QString error;
    if (!ini.load(path, &error))
        config.problems << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
    // An installed program reads the system-wide defaults under the user's file.
    QStringList defaultFiles;
    for (const QString& dir : paths().systemConfigDirs())
        defaultFiles << QDir(dir).filePath(QString::fromLatin1(kIniFileName));
    const IniDefaults defaults = IniDefaults::load(defaultFiles, &config.problems);
    // The lookup for single settings: it takes the user's file and the system-wide defaults
    // together and gives an empty optional when no value is found, which lets each setting below
    // pick its own fallback.
    auto value = [&](const QString& key) { return defaults.value(ini, section, key); };

    config.language = value(QStringLiteral("Language")).value_or(QStringLiteral("English"));
    QStringList badKeys;
    // A missing key counts as "0" and raises no complaint. A text that IniBoolean does not accept,
    // such as Sound=maybe, gives false and is noted as "Sound=maybe" for the joint message further
    // down.
    auto boolean = [&](const char* key) {
        const QString name = QString::fromLatin1(key);
        const QString text = value(name).value_or(QStringLiteral("0"));
        // From here on the name value means this optional and hides the lookup lambda, which is
        // why the text is fetched on the line before.
        const std::optional<bool> value = IniBoolean(text);
        if (!value) badKeys << QStringLiteral("%1=%2").arg(name, text);
        return value.value_or(false);
    };
    config.sound = boolean("Sound");
    config.debug = boolean("DebugVersion");
    config.briskoIstLieb = boolean("BriskoIstLieb");
    config.verifyAfterWrite = boolean("VerifyAfterWrite");
    config.historyRequired = boolean("HistoryRequired");
    // Without the key the default stays and nothing is reported. Blanks around the number are
    // allowed, but "3s" and "-5" fail in toUInt and, like a number outside the two limits, leave
    // the default in place and add a problem.
    if (const auto cycle = value(QStringLiteral("ProductionCycleMilliseconds"))) {
        bool number = false;
        const uint ms = cycle->trimmed().toUInt(&number);
        if (number && ms >= kMinProductionCycleMs && ms <= kMaxProductionCycleMs)
            config.productionCycleMs = quint32(ms);
        else
            config.problems << QStringLiteral(
                                   "%1: ProductionCycleMilliseconds=%2 is not a number from %3 to "
                                   "%4; the production cycle waits 3000 ms after its bus work")
                                   .arg(QDir::toNativeSeparators(path), *cycle)
                                   .arg(kMinProductionCycleMs)
                                   .arg(kMaxProductionCycleMs);
    }
    // An empty entry counts as not set, so the built-in address is kept and not replaced by
    // nothing.
    if (const auto web = value(QStringLiteral("WebAddress")); web && !web->isEmpty())
        config.webAddress = *web;
    config.historyStation = value(QStringLiteral("Station")).value_or(QString());
    config.historyDatabase = value(QStringLiteral("HistoryDatabase")).value_or(QString());
    // Read straight from the user's file, not through the lookup above, so system-wide defaults do
    // not supply a place.
    config.yearPlace = ReadYearPlace(ini, section);
    // One message for all bad switches together. It uses the language just read, because
    // ctx_.Language has not been set from this configuration yet.
    if (!badKeys.isEmpty())
        config.problems << config.language
                               .pick("%1: not a boolean value, taken as off: %2",
                                     "%1: kein Wahrheitswert, als aus genommen: %2")
                               .arg(QDir::toNativeSeparators(path),
                                    badKeys.join(QStringLiteral(", ")));
    return config;
}

// Any Mode other than "Read" takes the writing path. Reading happens once in FormCreate, writing
// in RunCloseSequence.
void MainController::ReadWriteIni(const QString& Mode) {
    if (Mode == QLatin1String("Read")) {
        const Configuration config = ReadConfiguration();
        ctx_.Language = config.language;
        // Compared with the language at close: if the name is the same then and no place for the
        // year view was chosen, the file is not written.
        languageRead_ = ctx_.Language.name();
        ApplyLanguage(ctx_.Language);  // also chooses the user guide
        ctx_.SoundActive = config.sound;
        // The DebugVersion switch governs three things together: both endurance buttons and,
        // through FormLogVisible, the log window.
        view().setButtonVisible(MainButton::EnduranceTest, config.debug);
        view().setButtonVisible(MainButton::EnduranceEnd, config.debug);
        ctx_.FormLogVisible = config.debug;
        ctx_.BriskoIstLieb = config.briskoIstLieb;
        ctx_.VerifyAfterWrite = config.verifyAfterWrite;
        ctx_.HistoryRequired = config.historyRequired;
        ctx_.ProductionCycleMs = config.productionCycleMs;
        if (config.webAddress) MakerWebAddress = *config.webAddress;
        HistoryStation = config.historyStation;
        HistoryDatabase = config.historyDatabase;
        YearViewPlace = config.yearPlace;
        // Shown last, when the language and all settings are already in force, so a message box
        // does not stand over a half-configured program.
        for (const QString& problem : config.problems) dialogs().showMessage(problem);
        return;
    }

    // Nothing to store: the file is left as it is (its inode, its mode, its time).
    if (!WritesConfiguration ||
        (ctx_.Language.name() == languageRead_ && !(YearViewPlaceChosen && YearViewPlace)))
        return;
    // The file is loaded afresh and not kept from start-up, so changes made to it while the
    // program ran are the basis of what is saved.
    const QString path = IniPath(paths());
    IniFile ini;
    QString error;
    if (!ini.load(path, &error)) {
        dialogs().showMessage(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
        return;  // never overwrite a file we could not read
    }
    const QString section = QStringLiteral("General");
    ini.setValue(section, QStringLiteral("Language"), ctx_.Language.name());
    if (YearViewPlaceChosen && YearViewPlace) WriteYearPlace(ini, section, *YearViewPlace);
    if (!ini.save(path, &error))
        dialogs().showMessage(ctx_.Language
                                  .pick("The configuration could not be saved to %1: %2",
                                        "Die Konfiguration ließ sich nicht in %1 speichern: %2")
                                  .arg(QDir::toNativeSeparators(path), error));
}

// Returns connected as true only when port, ping and connect all succeeded; otherwise failure
// holds the text for the step that stopped it. Reading the box's identity or battery can fail
// afterwards without changing connected.
MainController::Connection MainController::FormCreate() {
    Connection connection;
    // A close asked for from inside a start-up message box waits for the end of start-up.
    const OperationContext::CloseHold hold(ctx_);
    ctx_.Form_Status = view().createStatusWindow();
    view().setApplicationTitle(QStringLiteral("Kravix Tool"));
    // The starting settings and tmid_time have to be in place before CreateGraph and
    // RepaintProfile, which draw the first profile.
    ctx_.ECGSettings = kStartupSettings;
    editor_.tmid_time = 1.0;
    // Must come before the graph, the log window and the history: the first needs the language,
    // the second FormLogVisible, and the third the station and database names.
    ReadWriteIni(QStringLiteral("Read"));
    editor_.CreateGraph();
    editor_.RepaintProfile();
    ctx_.EnduranceProgrammingRunning = false;

    // Widths by panel index. The loop runs to StatusPanel::Count, so a new panel needs an entry
    // here too, or the loop reads past the end of the array.
    const int widths[] = {25, 180, 100, 50, 50, 110, 80, 50, 230};
    for (int panel = 0; panel < StatusPanel::Count; ++panel)
        view().setPanelWidth(panel, widths[panel]);
    view().setPanelText(StatusPanel::DllVersion, QStringLiteral("DLL Version = ") +
                                                     QString::number(driver().KX_GetDllVersion()));

    // Opened before the first connection call, so that the log lines of the whole attempt can
    // appear in it.
    if (ctx_.FormLogVisible) ctx_.FormLog = view().createLogWindow();
    // With HistoryOpensAfterShow set, start-up skips this and OpenHistoryNow has to be called from
    // elsewhere once the window is up.
    if (!HistoryOpensAfterShow) OpenHistoryNow();

    // The one connection attempt of the program's life.
    auto code = [this] { return QString::number(driver().KX_GetKXError()); };
    // Both helpers ask the driver for its error at the moment they are called, so use them before
    // the next driver call.
    auto text = [this] { return driver().KX_GetKXErrorStr(); };

    // Here a result other than 0 is the failure; the ping and connect calls below report failure
    // with 0. Do not unify the checks.
    ctx_.iError = driver().KX_SetPort2(1, 1);
    ctx_.AddLogLine(true,
                    QStringLiteral("KX_SetPort2(1, 1); ") + code() + QStringLiteral("; ") + text());
    // Nothing further can work without the port, so this is the one failure that leaves early,
    // before any state icon is set.
    if (ctx_.iError != 0) {
        connection.failure = QStringLiteral("Setport2 : ") + code() + QLatin1Char('\n') + text();
        dialogs().showMessage(connection.failure);
        return connection;
    }
    ctx_.SetStateIcon(StateIcon::Yellow);

    ctx_.iError = driver().KX_WIFI_Ping_Form(5000);
    if (ctx_.iError == 0) {
        connection.failure = ctx_.Language.pick("no KX available", "keine KX verfügbar");
        view().setPanelText(StatusPanel::Connection, connection.failure);
        ctx_.AddLogLine(true,
                        QStringLiteral("KX_WIFI_Ping_Form(5000); no KX available; ") + text());
    } else {
        view().setPanelText(StatusPanel::Connection,
                            ctx_.Language.pick("try to connect ...", "versuche zu verbinden"));
        ctx_.iError = driver().KX_WIFI_Connect_Form(1000);
        if (ctx_.iError == 0) {
            connection.failure =
                ctx_.Language.pick("Kravix WIFI not connected", "Kravix WIFI nicht verbunden");
            view().setPanelText(StatusPanel::Connection, connection.failure);
            ctx_.AddLogLine(
                true,
                QStringLiteral("KX_WIFI_Connect_Form(1000); Kravix WIFI not connected; ") + text());
        } else {
            view().setPanelText(
                StatusPanel::Connection,
                ctx_.Language.pick("Kravix WIFI connected", "Kravix WIFI verbunden"));
            connection.connected = true;
            ctx_.AddLogLine(
                true,
                QStringLiteral("KX_WIFI_Connect_Form(1000); Kravix WIFI connected; ") + text());

            // The driver call is made as the argument, so text() inside still describes that same
            // call. A negative result is logged and told, but the next value is read all the same.
            // A firmware result of 12 shows "FW=12" in its panel and logs "KX_ReadVersionFW;
            // FW=12". The parameter is 64 bits wide because KX_ReadSnr returns that much.
            auto identity = [&](qint64 result, const QString& name, int panel,
                                const QString& label) {
                // Stored before anything else, because DriverFailureMessage is not given the code
                // and the branches read it from the context.
                ctx_.iError = result;
                if (ctx_.iError < 0) {
                    ctx_.AddLogLine(true, name + QStringLiteral("; ") + text());
                    dialogs().showMessage(ctx_.DriverFailureMessage(false));
                } else {
                    view().setPanelText(panel, label + QString::number(ctx_.iError));
                    ctx_.AddLogLine(
                        true, name + QStringLiteral("; ") + label + QString::number(ctx_.iError));
                }
            };
            identity(driver().KX_ReadTypeOfHW(), QStringLiteral("KX_ReadTypeOfHW"),
                     StatusPanel::HardwareType, QStringLiteral("HW="));
            identity(driver().KX_ReadVersionFW(), QStringLiteral("KX_ReadVersionFW"),
                     StatusPanel::FirmwareVersion, QStringLiteral("FW="));
            identity(driver().KX_ReadSnr(), QStringLiteral("KX_ReadSnr"), StatusPanel::BoxSerial,
                     QStringLiteral("SNr="));

            // Does not go through identity, because the value is formatted as battery text for the
            // panel and as volts for the log, not shown as a plain number.
            ctx_.iError = driver().KX_GetBatteryVoltage();
            ctx_.AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; ") + text());
            if (ctx_.iError < 0) {
                ctx_.AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; ") + text());
                dialogs().showMessage(ctx_.DriverFailureMessage(false));
            } else {
                view().setPanelText(StatusPanel::Battery, HF_BatteryText(ctx_.iError));
                ctx_.AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; U_Bat=") +
                                          HF_VoltsText(ctx_.iError) + QStringLiteral("V"));
            }
        }
    }
    ctx_.AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    // Also reached after a failed ping or connect, so the green icon does not mean that a box is
    // connected; connection.connected tells that.
    ctx_.SetStateIcon(StateIcon::Green);
    return connection;
}

// Does its work once: a second call, or one after the close, returns at once. It needs the station
// and database names from the configuration, so it must not run before ReadWriteIni has read them.
void MainController::OpenHistoryNow() {
    if (historyOpened_ || ctx_.isClosed()) return;
    // Set before OpenHistory, so a call that comes in while a problem is being told does not open
    // the history and connect the timer a second time.
    historyOpened_ = true;
    // The database lies beside the configuration; a problem with it is told and start-up goes on.
    OpenHistory(ctx_, history_, HistoryStation, HistoryDatabase, paths().dataDir());
    // The sender works on its own: its waiting count is shown as it changes.
    historyStatusTimer_.callOnTimeout([this] {
        // The timer fires every second and is not stopped by the close sequence, so each tick
        // checks that there is still a history and that the program is not closed.
        if (ctx_.History && !ctx_.isClosed()) ShowHistoryStatus(ctx_);
    });
    historyStatusTimer_.start(1000);
}

// isFile is false for a folder as well as for a missing file, so both get the same message and
// LoadSettingsFile is not reached.
void MainController::OpenProfileFile(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        dialogs().showMessage(
            ctx_.Language.pick("The file %1 does not exist.", "Die Datei %1 existiert nicht.")
                .arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    LoadSettingsFile(ctx_, fileName);
}

// True means the caller may go on and quit; false means the close has only been noted. When an
// operation is running, the request waits in the context until RunPendingClose carries it out. A
// call after the close gives true without running the sequence again.
bool MainController::FormClose() {
    if (ctx_.isClosed()) return true;
    if (ctx_.closeMustWait()) {
        // The running operation notices at its next check, cleans up, then completes the close.
        ctx_.RequestClose();
        return false;
    }
    RunCloseSequence();
    return true;
}

void MainController::Beenden1Click() {
    if (FormClose()) view().quitApplication();
}

// MarkClosed comes first, so that a further close request or a timer tick during the steps below
// finds the program closed. The driver comes last: voltage off, then KX_DllFinish, because the
// switch-off needs a driver that is still running.
void MainController::RunCloseSequence() {
    ctx_.MarkClosed();
    if (ctx_.FormLogVisible && ctx_.FormLog) {
        // Cleared before the window is destroyed, so nothing can write a log line through a dead
        // pointer. The status window below is handled the same way.
        ctx_.FormLog = nullptr;
        view().destroyLogWindow();
    }
    ReadWriteIni(QStringLiteral("Write"));
    if (ctx_.Form_Status) {
        ctx_.Form_Status = nullptr;
        view().destroyStatusWindow();
    }
    // "read parameter" leaves the bus powered, and so does a production run that ended on a
    // failure; the box's battery must not drain after the program has gone. A failure of either
    // call is a driver failure like any other: the bus may still be on.
    if (DaliVoltageLeftOn()) {
        ctx_.iError = driver().KX_SwitchStepUpConverter(0);
        if (ctx_.iError < 0) closeFailures_ << ctx_.DriverFailureMessage(true);
    }
    ctx_.iError = driver().KX_DllFinish();
    if (ctx_.iError < 0) closeFailures_ << ctx_.DriverFailureMessage(true);
    // Driver failures are gathered and told only here, so a message box waiting for an answer does
    // not hold up the switch-off or KX_DllFinish.
    for (const QString& failure : closeFailures_) dialogs().showMessage(failure);
}

// ---- routing: each button and menu item runs its operation on the context ----

void MainController::Btn_Send2LuminaireClick() {
    Send2Luminaire(ctx_);
}

void MainController::Button_ReadParametersClick() {
    ReadEcgParameters(ctx_);
}

void MainController::Btn_EnduranceTestClick() {
    RunGuarded([this] { EnduranceTest_Start(ctx_); });
}

// Runs a long operation and returns straight after it when nothing is thrown. After an exception
// the operation's own closing steps did not run, so the rest of this method takes their place:
// voltage off, running flags cleared, buttons back to idle, red icon, message, and a waiting close
// last.
void MainController::RunGuarded(const std::function<void()>& loop) {
    // An exception out of a long loop would end the program from the event loop with the bus on.
    QString raised;
    try {
        loop();
        return;
    } catch (const std::exception& e) {
        raised = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raised = QStringLiteral("unknown error");
    }
    // If this call fails, the wrapper still counts the voltage as on, and RunCloseSequence tries
    // again at close.
    if (DaliVoltageLeftOn()) ctx_.iError = driver().KX_SwitchStepUpConverter(0);
    ctx_.ProductionRunning = ctx_.EnduranceTestRunning = false;
    ctx_.EnduranceProgrammingRunning = false;
    // The idle state of the window: the four buttons that start something are enabled and the stop
    // button is not.
    for (MainButton b : {MainButton::Send2Luminaire, MainButton::PermanentStart,
                         MainButton::ReadParameters, MainButton::EnduranceTest})
        view().setButtonEnabled(b, true);
    view().setButtonEnabled(MainButton::PermanentStop, false);
    ctx_.SetStateIcon(StateIcon::Red);
    dialogs().showMessage(raised);
    // A close asked for during the loop is still waiting, and without this call nobody would
    // complete it. It stands last because it may shut the program down.
    ctx_.FinishPendingClose();
}

void MainController::Btn_EnduranceEndClick() {
    EnduranceTest_End(ctx_);
}

void MainController::Speichern1Click() {
    SaveSettingsFile(ctx_);
}

void MainController::ffnen2Click() {
    OpenSettingsFile(ctx_);
}

void MainController::Button_PermanentParametrisation_StartClick() {
    // A run that cannot start (another is going on) leaves the pace alone.
    if (ctx_.ProductionRunning || ctx_.EnduranceTestRunning || ctx_.isClosed()) return;
    // Cleared before the run starts, because LuminaireDone adds to this meter during it; otherwise
    // the luminaires of the last run would count in the new pace. PaceChanged then announces the
    // empty pace at once.
    paceMeter_ = {};
    pace_ = {};
    PaceChanged();
    RunGuarded([this] { PermanentParametrisation_Start(ctx_); });
}

void MainController::Button_PermanentParametrisation_StopClick() {
    PermanentParametrisation_Stop(ctx_);
}

// The label and its blanks come to 29, 26 and 37 characters in the three rows; the counts differ
// on purpose, since narrow and wide letters take different space. A changed label needs its number
// of blanks adjusted by eye.
void MainController::About1Click() {
    // The blanks line the three values up in the window's proportional font.
    const QString info = QStringLiteral("SW Release:") + QString(18, QLatin1Char(' ')) +
                         QString::fromLatin1(kSoftwareRelease) + QStringLiteral("\r\n") +
                         QStringLiteral("HelpFileRelease:") + QString(10, QLatin1Char(' ')) +
                         UserGuideName + QStringLiteral("\r\n") + QStringLiteral("Date:") +
                         QString(32, QLatin1Char(' ')) + QString::fromLatin1(kReleaseDate);
    // Every click opens a window of its own, in the language of that moment.
    view().showAboutWindow(ctx_.Language.name(), info);
}

// Two different failures are told: a missing guide file at once, and a file that no program could
// open later, through the callback.
void MainController::Bedienungsanleitung1Click() {
    // From the program's folder or the installed guide folder, never the current directory.
    const QString guide = paths().guide(UserGuideName);
    const QString shown = QDir::toNativeSeparators(guide);
    if (!QFileInfo(guide).isFile()) {
        dialogs().tell(
            ctx_.Language
                .pick("The operating instructions cannot be shown: the file %1 is missing.",
                      "Die Bedienungsanleitung kann nicht angezeigt werden: Die Datei %1 fehlt.")
                .arg(shown));
        return;
    }
    // The answer may come after this click has returned; it is told in the language of then.
    dialogs().openWithDesktop(guide, [this, shown] {
        // Runs after the method's locals are gone, which is why shown is captured as a copy. It
        // also uses this, so the controller must still exist when the answer comes.
        dialogs().tell(
            ctx_.Language
                .pick("The operating instructions %1 cannot be shown: no program for PDF files "
                      "could open them. Please install a PDF viewer.",
                      "Die Bedienungsanleitung %1 kann nicht angezeigt werden: Kein Programm für "
                      "PDF-Dateien konnte sie öffnen. Bitte einen PDF-Betrachter installieren.")
                .arg(shown));
    });
}

// The address is the one from the ini file if that gave one. The empty callback means that a
// failed opening is not reported from here.
void MainController::lblLinkClick() {
    dialogs().openWithDesktop(MakerWebAddress, {});
}
