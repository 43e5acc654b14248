// The production mode: parametrises one luminaire after another as they are connected, until it
// is stopped, a step fails, or no new luminaire has come for MaxSecondsWithoutNewLuminaire.

#include "operations/PermanentParametrisation.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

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
    RequestProductionStop(c, StopReason::StopButton);
}

void RequestProductionStop(OperationContext& c, StopReason reason) {
    c.EnduranceProgrammingRunning = false;
    // The first reason given is why the run ended.
    if (c.ProductionStop == StopReason::None) c.ProductionStop = reason;
}

ProductionRunOutcome PermanentParametrisation_Start(OperationContext& c) {
    ProductionRunOutcome run;
    // Without a configured period the cycle waits its fixed time after the bus work; with one, what
    // is left of the period since the cycle began, and never less than kMinCycleWaitMs.
    auto cycleWait = [&c](const QDateTime& cycleStart) -> quint32 {
        if (!c.ProductionCycleMs) return kCycleWaitMs;
        const qint64 period = *c.ProductionCycleMs;
        // A clock set back meanwhile counts as no time spent.
        const qint64 spent = std::clamp<qint64>(cycleStart.msecsTo(HF_Clock().now()), 0, period);
        return quint32(std::max<qint64>(period - spent, kMinCycleWaitMs));
    };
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
                c.Language.pick("duration parametrisation running", "Dauerparametrierung läuft"),
                yellow);
    };
    // How the clean-up goes on after the run's last step: the bus switched off, or left alone
    // because the box itself is no longer to be trusted (iError negative, as the texts say).
    enum class Cleanup { SwitchOff, CommunicationProblem };
    auto failed = [&run](OperationResult result, Cleanup cleanup) {
        run.end = RunEnd::Failure;
        run.result = result;
        return cleanup;
    };

    if (c.ProductionRunning || c.EnduranceTestRunning || c.isClosed()) return run;
    c.ProductionRunning = true;
    c.ProductionStop = StopReason::None;
    HistoryRunStart(c);
    c.SetStateIcon(StateIcon::Yellow);
    c.view().setButtonEnabled(MainButton::Send2Luminaire, false);
    c.view().setButtonEnabled(MainButton::PermanentStart, false);
    c.view().setButtonEnabled(MainButton::PermanentStop, true);
    c.view().setButtonEnabled(MainButton::ReadParameters, false);
    c.EnduranceProgrammingRunning = true;
    c.GTIN = 0;
    bool busOn = false;
    DeviceIdentifier identifier, previous;
    // When this cycle's poll began, and the last moment a new luminaire is known not to have been
    // there: the start of a poll that found no ECG, the end of the bus work with another one.
    QDateTime pollAt, absentAt;
    // A stop asked for meanwhile ends the run with its reason.
    auto stopRequested = [&c, &run] {
        if (c.PollStopRequest) c.PollStopRequest();
        if (c.EnduranceProgrammingRunning) return false;
        switch (c.ProductionStop) {
            case StopReason::Interrupt:
                run.end = RunEnd::Interrupted;
                break;
            case StopReason::Limit:
                run.end = RunEnd::LimitReached;
                break;
            case StopReason::None:
            case StopReason::StopButton:
                run.end = RunEnd::Stopped;
                break;
        }
        return true;
    };
    c.AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    c.AddLogLine(true, QStringLiteral("duration parametrisation start"));
    showRunning();

    // Set-up and the cycles; every return says how the clean-up below goes on.
    const Cleanup cleanup = [&] {
        if (const OperationResult battery = CheckBatteryVoltage(c, &run.messages);
            battery != OperationResult::Ok) {
            if (battery == OperationResult::BatteryLow) c.iError = -1;
            c.SetStateIcon(StateIcon::Red);
            return failed(battery, Cleanup::CommunicationProblem);
        }
        c.iError = SwitchOnDaliVoltage(c, &run.messages);
        if (c.iError < 0) {
            c.SetStateIcon(StateIcon::Red);
            c.AddLogLine(true, QStringLiteral("SwitchOnDaliVoltage ;") + QString::number(c.iError) +
                                   QStringLiteral("; -> CleanupEnd"));
            return failed(OperationResult::DriverFailure, Cleanup::CommunicationProblem);
        }
        busOn = true;
        counter = std::make_unique<HF_TTiming>();

        for (;;) {
            const QDateTime cycleStart = HF_Clock().now();
            showRunning();
            if (const OperationResult battery = CheckBatteryVoltage(c, &run.messages);
                battery != OperationResult::Ok) {
                c.SetStateIcon(StateIcon::Red);
                c.iError = 0;
                return failed(battery, Cleanup::SwitchOff);
            }
            previous = identifier;
            pollAt = HF_Clock().now();
            identifier = ReadDeviceIdentifier(c);
            run.messages << identifier.messages;

            // The time-out is tested before a new luminaire is looked at: one arriving after it
            // is not written.
            const bool timedOut =
                counter->IsRunning() && counter->GetSecondCounter() > MaxSecondsWithoutNewLuminaire;
            // No new luminaire for too long: none at all, or the same one still connected.
            auto inactive = [&](const char* log, const char* english, const char* german) {
                counter->Stop();
                c.AddLogLine(true, QString::fromLatin1(log) + maxSeconds + QStringLiteral("s!"));
                c.Tell(run.messages, c.Language.pick(english, german) + maxSeconds +
                                         QStringLiteral("s!\n") +
                                         c.Language.pick("!endurance parametrisation stopped!",
                                                         "!Dauerparametrierung gestoppt!"));
                run.end = RunEnd::Inactivity;
                return Cleanup::SwitchOff;
            };
            switch (identifier.state) {
                case DeviceIdentifier::State::Failed:
                    // The bus itself worked: it is switched off.
                    c.SetStateIcon(StateIcon::Red);
                    c.Tell(run.messages, c.DriverFailureMessage(false));
                    c.iError = 0;
                    return failed(OperationResult::DriverFailure, Cleanup::SwitchOff);
                case DeviceIdentifier::State::NoEcg:
                    if (timedOut)
                        return inactive("inactivity for more than ", "!inactivity for more than ",
                                        "!keine Aktivität seit ");
                    absentAt = pollAt;
                    break;
                case DeviceIdentifier::State::Identified:
                    if (timedOut)
                        return inactive("same GTIN, same SNR for ", "!same GTIN, same SNR for ",
                                        "!gleiche GTIN, gleiche SNR für ");
                    break;
            }
            if (!counter->IsRunning()) counter->Start();

            if (identifier.state == DeviceIdentifier::State::Identified &&
                !identifier.sameLuminaire(previous)) {
                // The identification takes a while: a stop that came meanwhile is honoured
                // before anything is written.
                if (stopRequested()) return Cleanup::SwitchOff;
                counter->ResetSecondCounter();
                LuminaireOutcome luminaire;
                luminaire.operation = LuminaireOperation::Production;
                luminaire.gtin = identifier.gtin;
                luminaire.serial = identifier.serial;
                luminaire.busOff = false;  // the bus stays on for the next luminaire
                luminaire.seenAt = pollAt;
                luminaire.absentAt = absentAt;
                luminaire.writeStartedAt = HF_Clock().now();
                const OperationResult written = ParametrisationVis(c, luminaire);
                if (written == OperationResult::Ok) {
                    const QDateTime now = HF_Clock().now();
                    luminaire.reportLine = HF_ShortDateStr(now) + QLatin1Char(';') +
                                           HF_LongTimeStr(now) + QLatin1Char(';') +
                                           QString::number(identifier.gtin) + QLatin1Char(';') +
                                           QString::number(identifier.serial);
                    report << luminaire.reportLine;
                }
                run.luminaires.push_back(luminaire);
                if (c.LuminaireDone) c.LuminaireDone(luminaire);
                switch (written) {
                    case OperationResult::Ok:
                        break;
                    case OperationResult::BasicRefused:
                    case OperationResult::ForeignEcg:
                    case OperationResult::VerifyMismatch:
                    case OperationResult::FileError:
                        // The step has shown why this ECG was refused or why its values did not
                        // stick; nothing failed on the bus, so the run ends through the normal
                        // clean-up with the voltage switched off.
                        c.SetStateIcon(StateIcon::Red);
                        c.iError = 0;
                        return failed(written, Cleanup::SwitchOff);
                    default:
                        c.iError = -1;
                        c.SetStateIcon(StateIcon::Red);
                        c.Tell(run.messages, c.DriverFailureMessage(false));
                        return failed(OperationResult::DriverFailure,
                                      Cleanup::CommunicationProblem);
                }
            }

            if (identifier.state == DeviceIdentifier::State::Identified)
                absentAt = HF_Clock().now();
            HF_Delay(cycleWait(cycleStart));
            if (stopRequested()) return Cleanup::SwitchOff;
        }
    }();

    // CleanupEnd.
    c.AddLogLine(true, QStringLiteral("CLEANUPEND reached"));
    if (cleanup == Cleanup::CommunicationProblem) {
        c.AddLogLine(
            true,
            QStringLiteral("Communication problem -> kravix and Kravix tool has to be restarted"));
        showAction(c.Language.pick(
            "WiFi Communication problem -> kravix and Kravix tool has to be restarted",
            "WiFi Kommunikationsproblem -> bitte Kravix und Kravix Tool neu starten"));
        c.view().setPanelText(
            StatusPanel::Progress,
            c.Language.pick("WiFi communication problem ...", "WiFi Kommunikationsproblem ..."));
        run.busOff = !busOn;
    } else {
        const QString text =
            c.Language.pick("switch off DALI voltage ...", "DALI Spannung ausschalten ...");
        showAction(text);
        c.view().setPanelText(StatusPanel::Progress, text);
        c.iError = SwitchOffDaliVoltage(c, &run.messages);
        run.busOff = c.iError >= 0;
        if (c.iError < 0) {
            c.SetStateIcon(StateIcon::Red);
            c.Tell(run.messages, c.DriverFailureMessage(false));
        }
    }
    // The run's verdict: the failure that ended it, else the first luminaire or clean-up that
    // failed, else whether it was cut short.
    if (run.end != RunEnd::Failure) {
        for (const LuminaireOutcome& l : run.luminaires)
            if (!l.ok()) {
                run.result = l.result;
                break;
            }
        if (run.result == OperationResult::Ok && !run.busOff)
            run.result = OperationResult::DriverFailure;
        if (run.result == OperationResult::Ok && run.end == RunEnd::Interrupted)
            run.result = OperationResult::Interrupted;
    }
    c.view().setPanelText(StatusPanel::Progress, QString());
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
            c.Language
                .pick("The report could not be saved to %1:\n%2\nPlease choose another file.",
                      "Der Bericht konnte nicht in %1 gespeichert werden:\n%2\nBitte eine andere "
                      "Datei "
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
    return run;
}
