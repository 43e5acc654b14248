// The production mode: parametrises one luminaire after another as they are connected, until it
// is stopped, a step fails, or no new luminaire has come for MaxSecondsWithoutNewLuminaire.

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include "main/MainController.h"
#include "util/Hilfsfunktionen.h"
#include "util/TextFile.h"

namespace {

const char* const kSeparatorLine = "---------------------------------------------";
constexpr quint32 kCycleWaitMs = 3000;
constexpr quint32 kFinalWaitMs = 1000;

}  // namespace

// Only lowers the flag. The loop reads it after the wait that ends a cycle, so a write under way
// is completed first.
void MainController::Button_PermanentParametrisation_StopClick() {
    EnduranceProgrammingRunning = false;
}

// Runs the whole production mode inside this one call: set-up and cycles in a lambda, then
// clean-up, report and release of the buttons. iError carries the outcome from the lambda to the
// clean-up: when negative, the DALI voltage is not switched off; otherwise it is.
void MainController::Button_PermanentParametrisation_StartClick() {
    QStringList report;
    std::unique_ptr<HF_TTiming> counter;
    const QString maxSeconds = QString::number(MaxSecondsWithoutNewLuminaire);
    const QColor yellow(255, 255, 0);
    // Form_Status is tested at each use because the window can disappear during the run, once the
    // main window has closed.
    auto showAction = [this](const QString& text) {
        if (Form_Status) Form_Status->ShowAction(text);
    };
    auto showRunning = [&] {
        if (Form_Status)
            Form_Status->ShowStatus(
                tr2("duration parametrisation running", "Dauerparametrierung läuft"), yellow);
    };

    // Stands before any change of state, so a refused start leaves buttons and flags as they were
    // and skips the clean-up, which belongs to a run that has begun.
    if (ProductionRunning || EnduranceTestRunning || isClosed()) return;
    ProductionRunning = true;
    SetStateIcon(4);
    view().setButtonEnabled(MainButton::Send2Luminaire, false);
    view().setButtonEnabled(MainButton::PermanentStart, false);
    view().setButtonEnabled(MainButton::PermanentStop, true);
    view().setButtonEnabled(MainButton::ReadParameters, false);
    EnduranceProgrammingRunning = true;
    GTIN = 0;
    QString identifier, current, previous;
    AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    AddLogLine(true, QStringLiteral("duration parametrisation start"));
    showRunning();

    // Set-up and the cycles; every return leads to the clean-up below.
    [&] {
        iError = CheckBatteryVoltage();
        if (iError < 0) {
            SetStateIcon(3);
            return;
        }
        // On failure iError stays negative, so the clean-up does not try to switch off a voltage
        // that could not be switched on.
        iError = SwitchOnDaliVoltage();
        if (iError < 0) {
            SetStateIcon(3);
            AddLogLine(true, QStringLiteral("SwitchOnDaliVoltage ;") + QString::number(iError) +
                                 QStringLiteral("; -> CleanupEnd"));
            return;
        }
        counter = std::make_unique<HF_TTiming>();

        for (;;) {
            showRunning();
            iError = CheckBatteryVoltage();
            if (iError < 0) {
                SetStateIcon(3);
                // Unlike at set-up, the DALI voltage is on by now. Clearing the error leads the
                // clean-up into the branch that switches it off. A reading of 4300, that is 4.3 V
                // against the limit of 4.4 V, ends the run this way.
                iError = 0;
                return;
            }
            bool identified = false;
            // Holds the result of the last cycle, even an empty one. A luminaire that is absent
            // for one cycle and then returns therefore counts as new and is written again.
            previous = current;
            ReadDeviceIdentifier(identifier);

            // The time-out is tested before a new luminaire is looked at: one arriving after it
            // is not written.
            const bool timedOut =
                counter->IsRunning() && counter->GetSecondCounter() > MaxSecondsWithoutNewLuminaire;
            // The identifier has three forms: empty when no ECG answered, ";GTIN;serial number"
            // when one was identified, and any other text for a driver failure.
            if (identifier.isEmpty()) {
                if (timedOut) {
                    counter->Stop();
                    AddLogLine(true, QStringLiteral("inactivity for more than ") + maxSeconds +
                                         QStringLiteral("s!"));
                    dialogs().showMessage(
                        tr2("!inactivity for more than ", "!keine Aktivität seit ") + maxSeconds +
                        QStringLiteral("s!\n") +
                        tr2("!endurance parametrisation stopped!",
                            "!Dauerparametrierung gestoppt!"));
                    return;
                }
                // A running counter is left alone, so cycles with an empty bus and cycles with the
                // same luminaire add up. Removing a luminaire does not reset it; only a newly
                // identified one does.
                if (!counter->IsRunning()) counter->Start();
            } else if (!identifier.startsWith(QLatin1Char(';'))) {
                // ReadDeviceIdentifier hands its failure over as text, not in iError, which still
                // holds the 0 of the battery check; the clean-up therefore switches the voltage
                // off.
                SetStateIcon(3);
                dialogs().showMessage(DriverFailureMessage(false));
                return;
            } else {
                identified = true;
                // A luminaire that stays connected does not keep the run alive: it ends after the
                // same limit as an empty bus.
                if (timedOut) {
                    counter->Stop();
                    AddLogLine(true, QStringLiteral("same GTIN, same SNR for ") + maxSeconds +
                                         QStringLiteral("s!"));
                    dialogs().showMessage(
                        tr2("!same GTIN, same SNR for ", "!gleiche GTIN, gleiche SNR für ") +
                        maxSeconds + QStringLiteral("s!\n") +
                        tr2("!endurance parametrisation stopped!",
                            "!Dauerparametrierung gestoppt!"));
                    return;
                }
                if (!counter->IsRunning()) counter->Start();
            }
            current = identifier;

            // Writes once per change of identifier; without this test a connected luminaire would
            // be written anew in every cycle.
            if (identified && previous != current) {
                // Reset before the write, so the time spent writing counts towards the next
                // time-out.
                counter->ResetSecondCounter();
                // 0 means the values were written, even if the blink signal afterwards failed;
                // such a luminaire still enters the report.
                iError = ParametrisationVis();
                if (iError == 0) {
                    // current already starts with ";", so no separator is added after the time:
                    // ";123;45" gives "date;time;123;45".
                    const QDateTime now = HF_Clock().now();
                    report << HF_ShortDateStr(now) + QLatin1Char(';') + HF_LongTimeStr(now) +
                                  current;
                }
                if (iError == -2 || iError == -3) {
                    // The step has shown why this ECG was refused; nothing failed on the bus, so
                    // the run ends through the normal clean-up with the voltage switched off.
                    SetStateIcon(3);
                    iError = 0;
                    return;
                }
                // Only -1, a failed write, is left here. iError stays negative, and the clean-up
                // asks for a restart instead of using the driver again.
                if (iError < 0) {
                    SetStateIcon(3);
                    dialogs().showMessage(DriverFailureMessage(false));
                    return;
                }
            }

            // The stop flag is tested after the wait, so a stop clicked during the wait takes
            // effect before another cycle begins.
            HF_Delay(kCycleWaitMs);
            if (!EnduranceProgrammingRunning) return;
        }
    }();

    // CleanupEnd.
    AddLogLine(true, QStringLiteral("CLEANUPEND reached"));
    // Reached with a negative iError after a failed set-up or a failed write; the other ends of
    // the run leave it at 0.
    if (iError < 0) {
        AddLogLine(
            true,
            QStringLiteral("Communication problem -> kravix and Kravix tool has to be restarted"));
        showAction(tr2("WiFi Communication problem -> kravix and Kravix tool has to be restarted",
                       "WiFi Kommunikationsproblem -> bitte Kravix und Kravix Tool neu starten"));
        view().setPanelText(
            7, tr2("WiFi communication problem ...", "WiFi Kommunikationsproblem ..."));
    } else {
        const QString text = tr2("switch off DALI voltage ...", "DALI Spannung ausschalten ...");
        showAction(text);
        view().setPanelText(7, text);
        iError = SwitchOffDaliVoltage();
        if (iError < 0) {
            SetStateIcon(3);
            dialogs().showMessage(DriverFailureMessage(false));
        }
    }
    view().setPanelText(7, QString());
    HF_Delay(kFinalWaitMs);
    if (Form_Status) Form_Status->CloseStatus();

    FileDialogRequest request;
    request.fileName = QStringLiteral("Param_") + HF_DayStr() + HF_MonthStr() + HF_YearStr() +
                       QLatin1Char('_') + HF_MinuteStr() + HF_HourStr() + QStringLiteral(".txt");
    request.filter = QStringLiteral("log files|*.txt");
    // The proposed name changes only once a minute: an earlier report may well carry it.
    request.confirmOverwrite = true;
    // Built once before the loop, so each attempt saves the same contents. The dialog also appears
    // when no luminaire was written.
    const QByteArray contents = CrLfLinesInSystemCodePage(report);
    // A report that cannot be written is not dropped silently: the user learns why and may pick
    // another name; only a cancel discards it.
    for (;;) {
        const QString path = dialogs().askSaveFileName(request);
        if (path.isEmpty()) break;
        QString error;
        if (WriteFileAtomically(path, contents, &error)) break;
        dialogs().showMessage(
            tr2("The report could not be saved to %1:\n%2\nPlease choose another file.",
                "Der Bericht konnte nicht in %1 gespeichert werden:\n%2\nBitte eine andere Datei "
                "wählen.")
                .arg(QDir::toNativeSeparators(path), error));
        // The next dialog opens with the folder and name just tried, so the user need only change
        // what was wrong.
        const QFileInfo chosen(path);
        request.directory = chosen.absolutePath();
        request.fileName = chosen.fileName();
    }
    report.clear();
    counter.reset();

    view().setButtonEnabled(MainButton::Send2Luminaire, true);
    view().setButtonEnabled(MainButton::PermanentStart, true);
    view().setButtonEnabled(MainButton::PermanentStop, false);
    view().setButtonEnabled(MainButton::ReadParameters, true);
    AddLogLine(true, QStringLiteral("permanent parametrisation end"));
    AddLogLine(true, QString::fromLatin1(kSeparatorLine));
    EnduranceProgrammingRunning = false;
    // Lowered only after the save dialog: until then the guard at the top refuses a second start.
    ProductionRunning = false;
    // A close requested during the run happens now, after the clean-up.
    FinishPendingClose();
}
