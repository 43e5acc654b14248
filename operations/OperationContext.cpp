/*
 * Keeps a requested close waiting while an operation runs, and gives operations shared ways to
 * report to the user. RequestClose only sets flags; a running operation notices them, ends through
 * its clean-up, and FinishPendingClose then runs the close.
 */
#include "operations/OperationContext.h"

OperationContext::OperationContext(IKravixDriver& driver, IMainView& view, IDialogs& dialogs,
                                   ISound& sound)
    : Driver(&driver), View(&view), Dialogs(&dialogs), Sound(&sound) {}

QString OperationContext::DriverFailureMessage(bool twoBlanks, QChar separator) const {
    const QString code = QString::number(driver().KX_GetKXError());
    const QString text = driver().KX_GetKXErrorStr();
    return (twoBlanks ? QStringLiteral("!spontaneous massive existence failure! :  ")
                      : QStringLiteral("!spontaneous massive existence failure! : ")) +
           code + separator + text;
}

void OperationContext::Tell(QStringList& told, const QString& text) const {
    told << text;
    dialogs().showMessage(text);
}

void OperationContext::SetStateIcon(StateIcon icon) const {
    view().setStateIcon(icon);
}

void OperationContext::AddLogLine(bool AddDateTime, const QString& aText) const {
    if (FormLogVisible && FormLog) FormLog->AddLine(AddDateTime, aText);
}

bool OperationContext::closeMustWait() const {
    return ProductionRunning || EnduranceTestRunning || closeHolds_ > 0;
}

void OperationContext::RequestClose() {
    closePending_ = true;
    EnduranceProgrammingRunning = false;
    // A stop reason given earlier stays: a run already stopped by its button still ends as
    // stopped, not interrupted.
    if (ProductionStop == StopReason::None) ProductionStop = StopReason::Interrupt;
    stoptest = true;
}

void OperationContext::FinishPendingClose() {
    if (!closePending_ || closed_) return;
    // With two holds nested, the inner release still finds closeHolds_ at 1 and returns; the outer
    // one runs the close.
    if (closeMustWait()) return;
    // Cleared first, so a nested call from within the close returns at once.
    closePending_ = false;
    RunPendingClose();
}
