#pragma once
// What the operations a user starts share: the state kept for the main window while the program
// runs, and the ports through which they reach the box, the window, dialogs and sound. Each
// operation takes the context and nothing else, so a test or another front end builds one with
// just the ports it has.

#include <QString>
#include <functional>
#include <optional>

#include "operations/Outcome.h"
#include "ports/Ports.h"
#include "settings/ECGSettings.h"
#include "util/UiLanguage.h"

class IHistory;

class OperationContext {
  public:
    OperationContext(IKravixDriver& driver, IMainView& view, IDialogs& dialogs, ISound& sound);
    OperationContext(const OperationContext&) = delete;
    OperationContext& operator=(const OperationContext&) = delete;

    // ---- ports ----
    IKravixDriver* Driver;
    IMainView* View;
    IDialogs* Dialogs;
    ISound* Sound;
    // The log window exists in debug mode only; the status window until the main window closes.
    ILogWindow* FormLog = nullptr;
    IStatusWindow* Form_Status = nullptr;
    // Shows a record in the editor (which writes it back into ECGSettings as it goes).
    std::function<void(const TECGSettings&)> ApplySettings = [](const TECGSettings&) {};
    // The production history each operation on a luminaire records into; none: nothing recorded.
    // Opened and owned by the front end (OpenHistory).
    IHistory* History = nullptr;

    IKravixDriver& driver() const { return *Driver; }
    IMainView& view() const { return *View; }
    IDialogs& dialogs() const { return *Dialogs; }
    ISound& sound() const { return *Sound; }

    // ---- state ----
    TECGSettings ECGSettings = kStartupSettings;
    qint64 GTIN = 0;
    qint64 iError = 0;
    bool stoptest = false;
    bool EnduranceProgrammingRunning = false;
    UiLanguage Language;
    bool SoundActive = false;
    bool FormLogVisible = false;
    bool BriskoIstLieb = false;
    // The caption "write parameter" carries in the current language.
    QString Send2LuminaireCaption;
    // Where the endurance test appends its report; empty: the default, decided at its first entry.
    QString EnduranceReportPath;
    // The endurance test's random numbers: one from 0 to maxInclusive. Empty: the program's
    // generator, seeded once from the clock. Tests set their own.
    std::function<int(int maxInclusive)> EnduranceRandom;
    // True from the start of a production run or endurance test until its clean-up is complete;
    // a close of the window waits for them.
    bool ProductionRunning = false;
    bool EnduranceTestRunning = false;
    // INI VerifyAfterWrite: each successful write is read back and compared before the bus goes
    // off.
    bool VerifyAfterWrite = false;
    // INI ProductionCycleMilliseconds: the period of a production cycle, counted from its start.
    // None: each cycle waits its fixed 3000 ms after the bus work.
    std::optional<quint32> ProductionCycleMs;
    // Why the production run is to stop; read by the run at its next check.
    StopReason ProductionStop = StopReason::None;
    // Called by the run right before it reads ProductionStop: lets a front end hand in a stop
    // request that arrived while the run was busy in the driver (a signal, say).
    std::function<void()> PollStopRequest;
    // The one observer of what became of each luminaire ("write parameter", "read parameter", each
    // luminaire of the production run): called once its outcome is final, before the program goes
    // on. The front end records it into the history, reports it, appends its report line.
    std::function<void(const LuminaireOutcome&)> LuminaireDone;
    // Called right before the EEPROM image goes out (GTIN, serial and the nine values filled in),
    // so the history holds the write before the ECG does. False: the write must not go out (the
    // station may not write what it cannot record, INI HistoryRequired=1); the luminaire then
    // ends with FileError.
    std::function<bool(const LuminaireOutcome&)> LuminaireWriting;
    // INI HistoryRequired.
    bool HistoryRequired = false;

    // ---- shared helpers ----
    // "!spontaneous massive existence failure! : " (or the two-blank form) + code + separator +
    // text, code and text fetched from the driver now.
    QString DriverFailureMessage(bool twoBlanks, QChar separator = QLatin1Char('\n')) const;
    // Shows a message box and keeps its text in what the operation tells.
    void Tell(QStringList& told, const QString& text) const;
    void SetStateIcon(StateIcon icon) const;
    void AddLogLine(bool AddDateTime, const QString& aText) const;

    // ---- closing while an operation runs ----
    // Held by an operation for its whole run (start-up, "write parameter", "read parameter"): a
    // close asked for meanwhile waits until the operation has run its closing steps (bus off,
    // blink); the close then runs once, when the last hold ends.
    class CloseHold {
      public:
        explicit CloseHold(OperationContext& c) : c_(c) { ++c_.closeHolds_; }
        ~CloseHold() {
            --c_.closeHolds_;
            c_.FinishPendingClose();
        }
        CloseHold(const CloseHold&) = delete;
        CloseHold& operator=(const CloseHold&) = delete;

      private:
        OperationContext& c_;
    };

    bool isClosed() const { return closed_; }
    bool closePending() const { return closePending_; }
    // True while an operation runs that a close has to wait for.
    bool closeMustWait() const;
    // A close asked for now: the running operation is told to stop and the close waits for it.
    void RequestClose();
    // The close has run.
    void MarkClosed() { closed_ = true; }
    // Called by a long operation when it has ended: completes a close that waited for it.
    void FinishPendingClose();
    // Runs the close that waited (set by whoever owns the close sequence).
    std::function<void()> RunPendingClose = [] {};

  private:
    bool closed_ = false;
    bool closePending_ = false;
    int closeHolds_ = 0;
};
