// The production mode: parametrises one luminaire after another as they are connected, until it
// is stopped, a step fails, or no new luminaire has come for MaxSecondsWithoutNewLuminaire.

#include "operations/PermanentParametrisation.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include "operations/HistoryRecording.h"
#include "operations/ProductionSteps.h"
#include "util/Hilfsfunktionen.h"
#include "util/TextFile.h"

namespace {

const char* const kSeparatorLine = "---------------------------------------------";
constexpr quint32 kCycleWaitMs = 3000;
constexpr quint32 kFinalWaitMs = 1000;

}  // namespace

void PermanentParametrisation_Stop(OperationContext& c) {
    c.EnduranceProgrammingRunning = false;
}

void PermanentParametrisation_Start(OperationContext& c) {
    QStringList report;
    std::unique_ptr<HF_TTiming> counter;
    const QString maxSeconds = QString::number(MaxSecondsWithoutNewLuminaire);
    const QColor yellow(255, 255, 0);
    auto showAction = [&c](const QString& text) {
        if (c.Form_Status) c.Form_Status->ShowAction(text);
    };
    auto showRunning = [&] {
        if (c.Form_Status)
            c.Form_Status->ShowStatus(
                c.tr2("duration parametrisation running", "Dauerparametrierung läuft"), yellow);
    };

    if (c.ProductionRunning || c.EnduranceTestRunning || c.isClosed()) return;
    c.ProductionRunning = true;
    HistoryRunStart(c);
    c.SetStateIcon(4);
    c.view().setButtonEnabled(MainButton::Send2Luminaire, false);
    c.view().setButtonEnabled(MainButton::PermanentStart, false);
    c.view().setButtonEnabled(MainButton::PermanentStop, true);
    c.view().setButtonEnabled(MainButton::ReadParameters, false);
    c.EnduranceProgrammingRunning = true;
    c.ProductionEndedByFailure = false;
    c.GTIN = 0;
    QString identifier, current, previous;
    c.AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    c.AddLogLine(true, QStringLiteral("duration parametrisation start"));
    showRunning();

    // Set-up and the cycles; every return leads to the clean-up below.
    [&] {
        c.iError = CheckBatteryVoltage(c);
        if (c.iError < 0) {
            c.SetStateIcon(3);
            return;
        }
        c.iError = SwitchOnDaliVoltage(c);
        if (c.iError < 0) {
            c.SetStateIcon(3);
            c.AddLogLine(true, QStringLiteral("SwitchOnDaliVoltage ;") + QString::number(c.iError) +
                                   QStringLiteral("; -> CleanupEnd"));
            return;
        }
        counter = std::make_unique<HF_TTiming>();

        for (;;) {
            showRunning();
            c.iError = CheckBatteryVoltage(c);
            if (c.iError < 0) {
                c.SetStateIcon(3);
                c.iError = 0;
                c.ProductionEndedByFailure = true;
                return;
            }
            bool identified = false;
            previous = current;
            ReadDeviceIdentifier(c, identifier);

            // The time-out is tested before a new luminaire is looked at: one arriving after it
            // is not written.
            const bool timedOut =
                counter->IsRunning() && counter->GetSecondCounter() > MaxSecondsWithoutNewLuminaire;
            if (identifier.isEmpty()) {
                if (timedOut) {
                    counter->Stop();
                    c.AddLogLine(true, QStringLiteral("inactivity for more than ") + maxSeconds +
                                           QStringLiteral("s!"));
                    c.dialogs().showMessage(
                        c.tr2("!inactivity for more than ", "!keine Aktivität seit ") + maxSeconds +
                        QStringLiteral("s!\n") +
                        c.tr2("!endurance parametrisation stopped!",
                              "!Dauerparametrierung gestoppt!"));
                    return;
                }
                if (!counter->IsRunning()) counter->Start();
            } else if (!identifier.startsWith(QLatin1Char(';'))) {
                c.SetStateIcon(3);
                c.dialogs().showMessage(c.DriverFailureMessage(false));
                c.ProductionEndedByFailure = true;
                return;
            } else {
                identified = true;
                if (timedOut) {
                    counter->Stop();
                    c.AddLogLine(true, QStringLiteral("same GTIN, same SNR for ") + maxSeconds +
                                           QStringLiteral("s!"));
                    c.dialogs().showMessage(
                        c.tr2("!same GTIN, same SNR for ", "!gleiche GTIN, gleiche SNR für ") +
                        maxSeconds + QStringLiteral("s!\n") +
                        c.tr2("!endurance parametrisation stopped!",
                              "!Dauerparametrierung gestoppt!"));
                    return;
                }
                if (!counter->IsRunning()) counter->Start();
            }
            current = identifier;

            if (identified && previous != current) {
                counter->ResetSecondCounter();
                HistoryRecorder history(c, HistoryOperation::Production, false);
                history.setIdentifier(current);
                history.setWritten(c.ECGSettings);
                c.iError = ParametrisationVis(c);
                history.result = c.iError;
                history.record();
                if (c.iError == 0) {
                    const QDateTime now = HF_Clock().now();
                    report << HF_ShortDateStr(now) + QLatin1Char(';') + HF_LongTimeStr(now) +
                                  current;
                    if (c.LuminaireWritten) c.LuminaireWritten(report.back());
                }
                if (c.iError == -2 || c.iError == -3 || c.iError == -4) {
                    // The step has shown why this ECG was refused or why its values did not
                    // stick; nothing failed on the bus, so the run ends through the normal
                    // clean-up with the voltage switched off.
                    c.SetStateIcon(3);
                    c.iError = 0;
                    return;
                }
                if (c.iError < 0) {
                    c.SetStateIcon(3);
                    c.dialogs().showMessage(c.DriverFailureMessage(false));
                    return;
                }
            }

            HF_Delay(kCycleWaitMs);
            if (!c.EnduranceProgrammingRunning) return;
        }
    }();

    // CleanupEnd.
    c.AddLogLine(true, QStringLiteral("CLEANUPEND reached"));
    if (c.iError < 0) {
        c.AddLogLine(
            true,
            QStringLiteral("Communication problem -> kravix and Kravix tool has to be restarted"));
        showAction(c.tr2("WiFi Communication problem -> kravix and Kravix tool has to be restarted",
                         "WiFi Kommunikationsproblem -> bitte Kravix und Kravix Tool neu starten"));
        c.view().setPanelText(
            7, c.tr2("WiFi communication problem ...", "WiFi Kommunikationsproblem ..."));
    } else {
        const QString text = c.tr2("switch off DALI voltage ...", "DALI Spannung ausschalten ...");
        showAction(text);
        c.view().setPanelText(7, text);
        c.iError = SwitchOffDaliVoltage(c);
        if (c.iError < 0) {
            c.SetStateIcon(3);
            c.dialogs().showMessage(c.DriverFailureMessage(false));
        }
    }
    c.view().setPanelText(7, QString());
    HF_Delay(kFinalWaitMs);
    if (c.Form_Status) c.Form_Status->CloseStatus();
    HistoryRunEnd(c);

    FileDialogRequest request;
    request.fileName = QStringLiteral("Param_") + HF_DayStr() + HF_MonthStr() + HF_YearStr() +
                       QLatin1Char('_') + HF_MinuteStr() + HF_HourStr() + QStringLiteral(".txt");
    request.filter = QStringLiteral("log files|*.txt");
    // The proposed name changes only once a minute: an earlier report may well carry it.
    request.confirmOverwrite = true;
    const QByteArray contents = CrLfLinesInSystemCodePage(report);
    // A report that cannot be written is not dropped silently: the user learns why and may pick
    // another name; only a cancel discards it.
    for (;;) {
        const QString path = c.dialogs().askSaveFileName(request);
        if (path.isEmpty()) break;
        QString error;
        if (WriteFileAtomically(path, contents, &error)) break;
        c.dialogs().showMessage(
            c.tr2("The report could not be saved to %1:\n%2\nPlease choose another file.",
                  "Der Bericht konnte nicht in %1 gespeichert werden:\n%2\nBitte eine andere Datei "
                  "wählen.")
                .arg(QDir::toNativeSeparators(path), error));
        const QFileInfo chosen(path);
        request.directory = chosen.absolutePath();
        request.fileName = chosen.fileName();
    }
    report.clear();
    counter.reset();

    c.view().setButtonEnabled(MainButton::Send2Luminaire, true);
    c.view().setButtonEnabled(MainButton::PermanentStart, true);
    c.view().setButtonEnabled(MainButton::PermanentStop, false);
    c.view().setButtonEnabled(MainButton::ReadParameters, true);
    c.AddLogLine(true, QStringLiteral("permanent parametrisation end"));
    c.AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    c.EnduranceProgrammingRunning = false;
    c.ProductionRunning = false;
    // A close requested during the run happens now, after the clean-up.
    c.FinishPendingClose();
}
