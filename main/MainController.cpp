#include "main/MainController.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/Hilfsfunktionen.h"
#include "util/IniFile.h"
#include "util/ProgramPaths.h"

namespace {

struct LanguageText {
    UiText target;
    const char* english;
    const char* german;
};

const LanguageText kLanguageTexts[] = {
    {UiText::Datei1, "File", "Datei"},
    {UiText::ffnen2, "open", "öffnen"},
    {UiText::Speichern1, "save", "speichern"},
    {UiText::Beenden1, "exit", "beenden"},
    {UiText::Hilfe1, "help", "Hilfe"},
    {UiText::About1, "about", "Info"},
    {UiText::mnuLanguage, "Language", "Sprache"},
    {UiText::Bedienungsanleitung1, "operation instruction", "Bedienungsanleitung"},
    {UiText::PowerOnLevel, "Power On Level", "Einschaltwert"},
    {UiText::lbl_redlev1, "Reduction Level 1", "Reduzierwert 1"},
    {UiText::lbl_redlev2, "Reduction Level 2", "Reduzierwert 2"},
    {UiText::lblTimeA, "Reduction 1 start:", "Reduzierung 1 Beginn:"},
    {UiText::lblTimeB, "Reduction 1 end:", "Reduzierung 1 Ende:"},
    {UiText::lblTimeC, "Reduction 2 start:", "Reduzierung 2 Beginn:"},
    {UiText::lblTimeD, "Reduction 2 end:", "Reduzierung 2 Ende:"},
    {UiText::Btn_Send2Luminaire, "write parameter", "schreibe Parameter"},
    {UiText::rgRedMode, "Reduction Mode", "Reduzierbetrieb"},
    {UiText::rgRedModeItem0, "Reduction Off", "Reduzierbetrieb aus"},
    {UiText::rgRedModeItem1, "Reduction at Signal 0V", "Reduzierung bei Signal 0V"},
    {UiText::rgRedModeItem2, "Reduction at Signal 230V", "Reduzierung bei Signal 230V"},
    {UiText::rgRedModeItem3, "Reduction by Timer", "Reduzierung durch int. Timer"},
    {UiText::CB_CLFC, "Constant Lumen Output", "Konstantlichtstrom"},
    {UiText::Button_PermanentParametrisation_Start, "permanent parametrisation start",
     "Dauerparametrierung Start"},
    {UiText::Button_PermanentParametrisation_Stop, "permanent parametrisation stop",
     "Dauerparametrierung Stop"},
    {UiText::Button_ReadParameters, "read parameter", "lese Parameter"},
    {UiText::L_virtMidnight, "artificial midnight (annual average)",
     "virtuelle Mitternacht (Jahresmittel)"},
};

const char* const kSeparatorLine = "---------------------------------------------";

}  // namespace

QString DefaultEnduranceReportPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Temp\\KX2EnduranceTest.txt");
#else
    // Anyone can plant a link under a fixed name in the shared temporary folder: the report goes
    // into a folder no one but this user can write into.
    const auto isPrivate = [](const QByteArray& folder) {
        struct stat st {};
        return folder.startsWith('/') && ::lstat(folder.constData(), &st) == 0 &&
               S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
    };
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (!isPrivate(folder)) {
        const QByteArray perUser =
            QFile::encodeName(QDir::tempPath()) + "/kravix-tool-" + QByteArray::number(::geteuid());
        folder = perUser;
        ::mkdir(folder.constData(), 0700);  // one that was there already is checked the same way
        if (!isPrivate(folder)) {
            // Someone else holds the name: a fresh folder of our own.
            folder = perUser + "-XXXXXX";
            if (!::mkdtemp(folder.data())) return {};
        }
    }
    return QDir(QFile::decodeName(folder)).filePath(QStringLiteral("KX2EnduranceTest.txt"));
#endif
}

// Passes every call on unchanged and remembers what the last successful switch of the DALI
// voltage left behind. A failed switch changes nothing: a failed switch-off may have left it on.
class MainController::DaliVoltageWatch final : public IKravixDriver {
  public:
    explicit DaliVoltageWatch(IKravixDriver& d) : d_(d) {}
    bool on = false;

    int32_t KX_SwitchStepUpConverter(int32_t value) override {
        const int32_t result = d_.KX_SwitchStepUpConverter(value);
        if (result >= 0) on = value != 0;
        return result;
    }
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
    IKravixDriver& d_;
};

MainController::MainController(const MainControllerPorts& ports)
    : EnduranceReportPath(DefaultEnduranceReportPath()),
      ports_(ports),
      driver_(std::make_unique<DaliVoltageWatch>(ports.driver)) {}

MainController::~MainController() = default;

IKravixDriver& MainController::driver() {
    return *driver_;
}

bool MainController::DaliVoltageLeftOn() const {
    return driver_->on;
}

QString MainController::tr2(const char* english, const char* german) const {
    return Language == QLatin1String("English") ? QString::fromUtf8(english)
                                                : QString::fromUtf8(german);
}

QString MainController::DriverFailureMessage(bool twoBlanks) {
    const QString code = QString::number(driver().KX_GetKXError());
    const QString text = driver().KX_GetKXErrorStr();
    return (twoBlanks ? QStringLiteral("!spontaneous massive existence failure! :  ")
                      : QStringLiteral("!spontaneous massive existence failure! : ")) +
           code + QLatin1Char('\n') + text;
}

void MainController::SetStateIcon(int Index) {
    if (Index < 0) return;
    view().setStateIcon(Index);
}

void MainController::AddLogLine(bool AddDateTime, const QString& aText) {
    if (FormLogVisible && FormLog) FormLog->AddLine(AddDateTime, aText);
}

void MainController::ApplyLanguage(const QString& ALanguage) {
    const bool english = ALanguage == QLatin1String("English");
    for (const LanguageText& t : kLanguageTexts) {
        const QString text = QString::fromUtf8(english ? t.english : t.german);
        view().setText(t.target, text);
        if (t.target == UiText::Btn_Send2Luminaire) Send2LuminaireCaption = text;
    }
    UserGuideName =
        english ? QStringLiteral("KravixTool_en.pdf") : QStringLiteral("KravixTool_ger.pdf");
}

void MainController::English1Click() {
    Language = QStringLiteral("English");
    ApplyLanguage(Language);
    RepaintProfile();
}

void MainController::Deutsch1Click() {
    Language = QStringLiteral("Deutsch");
    ApplyLanguage(Language);
    RepaintProfile();
}

void MainController::ReadWriteIni(const QString& Mode) {
    // Beside the program, or in the user's folder when the program is installed.
    const QString path = QDir(ProgramPaths::forProgram(programDir()).configDir())
                             .filePath(QString::fromLatin1(kIniFileName));
    const QString section = QStringLiteral("General");
    IniFile ini;
    QString error;
    if (!ini.load(path, &error)) {
        dialogs().showMessage(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
        if (Mode != QLatin1String("Read")) return;  // never overwrite a file we could not read
    }

    if (Mode == QLatin1String("Read")) {
        Language =
            ini.value(section, QStringLiteral("Language")).value_or(QStringLiteral("English"));
        ApplyLanguage(Language);  // also chooses the user guide

        QStringList badKeys;
        auto boolean = [&](const char* key) {
            const QString name = QString::fromLatin1(key);
            const QString text = ini.value(section, name).value_or(QStringLiteral("0"));
            const std::optional<bool> value = IniBoolean(text);
            if (!value) badKeys << QStringLiteral("%1=%2").arg(name, text);
            return value.value_or(false);
        };
        SoundActive = boolean("Sound");
        const bool debug = boolean("DebugVersion");
        view().setButtonVisible(MainButton::EnduranceTest, debug);
        view().setButtonVisible(MainButton::EnduranceEnd, debug);
        FormLogVisible = debug;
        BriskoIstLieb = boolean("BriskoIstLieb");
        if (const auto web = ini.value(section, QStringLiteral("WebAddress"));
            web && !web->isEmpty())
            MakerWebAddress = *web;
        if (!badKeys.isEmpty())
            dialogs().showMessage(
                QStringLiteral("%1: not a boolean value, taken as off: %2")
                    .arg(QDir::toNativeSeparators(path), badKeys.join(QStringLiteral(", "))));
        return;
    }

    ini.setValue(section, QStringLiteral("Language"), Language);
    if (!ini.save(path, &error))
        dialogs().showMessage(QStringLiteral("The configuration could not be saved to %1: %2")
                                  .arg(QDir::toNativeSeparators(path), error));
}

void MainController::FormCreate() {
    // A close asked for from inside a start-up message box waits for the end of start-up.
    const CloseHold hold(*this);
    Form_Status = view().createStatusWindow();
    view().setApplicationTitle(QStringLiteral("Kravix Tool"));
    ECGSettings = kStartupSettings;
    tmid_time = 1.0;
    ReadWriteIni(QStringLiteral("Read"));
    TarnelGraphic = std::make_unique<TNSBGDyn>(100, 370, 500, 500);
    RepaintProfile();
    EnduranceProgrammingRunning = false;

    const int widths[] = {25, 180, 100, 50, 50, 110, 80, 50};
    for (int panel = 0; panel < 8; ++panel) view().setPanelWidth(panel, widths[panel]);
    view().setPanelText(
        2, QStringLiteral("DLL Version = ") + QString::number(driver().KX_GetDllVersion()));

    if (FormLogVisible) FormLog = view().createLogWindow();

    // The one connection attempt of the program's life.
    auto code = [this] { return QString::number(driver().KX_GetKXError()); };
    auto text = [this] { return driver().KX_GetKXErrorStr(); };

    iError = driver().KX_SetPort2(1, 1);
    AddLogLine(true,
               QStringLiteral("KX_SetPort2(1, 1); ") + code() + QStringLiteral("; ") + text());
    if (iError != 0) {
        dialogs().showMessage(QStringLiteral("Setport2 : ") + code() + QLatin1Char('\n') + text());
        return;
    }
    SetStateIcon(4);

    iError = driver().KX_WIFI_Ping_Form(5000);
    if (iError == 0) {
        view().setPanelText(1, tr2("no KX available", "keine KX verfügbar"));
        AddLogLine(true, QStringLiteral("KX_WIFI_Ping_Form(5000); no KX available; ") + text());
    } else {
        view().setPanelText(1, tr2("try to connect ...", "versuche zu verbinden"));
        iError = driver().KX_WIFI_Connect_Form(1000);
        if (iError == 0) {
            view().setPanelText(1, tr2("Kravix WIFI not connected", "Kravix WIFI nicht verbunden"));
            AddLogLine(
                true,
                QStringLiteral("KX_WIFI_Connect_Form(1000); Kravix WIFI not connected; ") + text());
        } else {
            view().setPanelText(1, tr2("Kravix WIFI connected", "Kravix WIFI verbunden"));
            AddLogLine(true, QStringLiteral("KX_WIFI_Connect_Form(1000); Kravix WIFI connected; ") +
                                 text());

            auto identity = [&](qint64 result, const QString& name, int panel,
                                const QString& label) {
                iError = result;
                if (iError < 0) {
                    AddLogLine(true, name + QStringLiteral("; ") + text());
                    dialogs().showMessage(DriverFailureMessage(false));
                } else {
                    view().setPanelText(panel, label + QString::number(iError));
                    AddLogLine(true, name + QStringLiteral("; ") + label + QString::number(iError));
                }
            };
            identity(driver().KX_ReadTypeOfHW(), QStringLiteral("KX_ReadTypeOfHW"), 3,
                     QStringLiteral("HW="));
            identity(driver().KX_ReadVersionFW(), QStringLiteral("KX_ReadVersionFW"), 4,
                     QStringLiteral("FW="));
            identity(driver().KX_ReadSnr(), QStringLiteral("KX_ReadSnr"), 5,
                     QStringLiteral("SNr="));

            iError = driver().KX_GetBatteryVoltage();
            AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; ") + text());
            if (iError < 0) {
                AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; ") + text());
                dialogs().showMessage(DriverFailureMessage(false));
            } else {
                view().setPanelText(6, HF_BatteryText(iError));
                AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage; U_Bat=") +
                                     HF_VoltsText(iError) + QStringLiteral("V"));
            }
        }
    }
    AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    SetStateIcon(1);
}

bool MainController::FormClose() {
    if (closed_) return true;
    if (ProductionRunning || EnduranceTestRunning || closeHolds_ > 0) {
        // The running operation notices at its next check, cleans up, then completes the close.
        closePending_ = true;
        EnduranceProgrammingRunning = false;
        stoptest = true;
        return false;
    }
    RunCloseSequence();
    return true;
}

void MainController::Beenden1Click() {
    if (FormClose()) view().quitApplication();
}

void MainController::FinishPendingClose() {
    if (!closePending_ || closed_) return;
    if (ProductionRunning || EnduranceTestRunning || closeHolds_ > 0) return;
    closePending_ = false;
    RunCloseSequence();
    view().quitApplication();
}

void MainController::RunCloseSequence() {
    closed_ = true;
    if (FormLogVisible && FormLog) {
        FormLog = nullptr;
        view().destroyLogWindow();
    }
    ReadWriteIni(QStringLiteral("Write"));
    if (Form_Status) {
        Form_Status = nullptr;
        view().destroyStatusWindow();
    }
    // "read parameter" leaves the bus powered, and so does a production run that ended on a
    // failure; the box's battery must not drain after the program has gone.
    if (DaliVoltageLeftOn()) driver().KX_SwitchStepUpConverter(0);
    driver().KX_DllFinish();
}
