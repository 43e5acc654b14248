#include "operations/HistoryRecording.h"

#include "ecg/TarnelECGInformations.h"

namespace {

// The one place the row's verified column comes from: the write's read-back, when one ran.
std::optional<bool> VerifiedOf(const OperationContext& c) {
    return c.LastVerified;
}

}  // namespace

// Passes every call on and keeps the messages shown.
class HistoryRecorder::CapturingDialogs final : public IDialogs {
  public:
    explicit CapturingDialogs(IDialogs& inner) : inner_(inner) {}
    IDialogs& inner_;
    QStringList shown;

    void showMessage(const QString& text) override {
        shown << text;
        inner_.showMessage(text);
    }
    QString askSaveFileName(const FileDialogRequest& r) override {
        return inner_.askSaveFileName(r);
    }
    QString askOpenFileName(const FileDialogRequest& r) override {
        return inner_.askOpenFileName(r);
    }
    void openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) override {
        inner_.openWithDesktop(fileOrUrl, failed);
    }
};

// The production mode tells a luminaire's success in the status window, not in a box.
class HistoryRecorder::CapturingStatus final : public IStatusWindow {
  public:
    explicit CapturingStatus(IStatusWindow& inner) : inner_(inner) {}
    IStatusWindow& inner_;
    QString lastStatus;

    void ShowStatus(const QString& status, const QColor& color) override {
        lastStatus = status;
        inner_.ShowStatus(status, color);
    }
    void ShowAction(const QString& text) override { inner_.ShowAction(text); }
    void SetColor(const QColor& color) override { inner_.SetColor(color); }
    void CloseStatus() override { inner_.CloseStatus(); }
    bool IsActive() const override { return inner_.IsActive(); }
};

HistoryRecorder::HistoryRecorder(OperationContext& c, HistoryOperation operation, bool startsRun)
    : c_(c), operation_(operation), startsRun_(startsRun) {
    if (!c_.History) return;
    if (startsRun_) c_.History->beginRun();
    dialogs_ = std::make_unique<CapturingDialogs>(*c_.Dialogs);
    c_.Dialogs = dialogs_.get();
    if (c_.Form_Status) {
        status_ = std::make_unique<CapturingStatus>(*c_.Form_Status);
        c_.Form_Status = status_.get();
    }
}

HistoryRecorder::~HistoryRecorder() {
    // Whoever replaced a port meanwhile (the close removes the status window) keeps it replaced.
    if (dialogs_ && c_.Dialogs == dialogs_.get()) c_.Dialogs = &dialogs_->inner_;
    if (status_ && c_.Form_Status == status_.get()) c_.Form_Status = &status_->inner_;
}

void HistoryRecorder::setIdentifier(const QString& identifier) {
    const QStringList parts = identifier.split(QLatin1Char(';'));
    bool ok = false;
    if (parts.size() > 1)
        if (const qint64 value = parts[1].toLongLong(&ok); ok) gtin = value;
    if (parts.size() > 2)
        if (const qint64 value = parts[2].toLongLong(&ok); ok) serial = value;
}

void HistoryRecorder::setWritten(const TECGSettings& settings) {
    const EepromWriteImage image = BuildEepromWriteImage(settings);
    std::array<quint8, 9> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = image[i * 3 + 2];
    eeprom = values;
}

void HistoryRecorder::record() {
    if (!c_.History || recorded_) return;
    recorded_ = true;
    HistoryRow row = HistoryRow::now(operation_);
    row.gtin = gtin;
    row.serial = serial;
    if (eeprom) row.eeprom = historyEepromText(*eeprom);
    row.result = result;
    row.message = dialogs_->shown.join(QLatin1Char('\n'));
    if (row.message.isEmpty() && status_) row.message = status_->lastStatus;
    if (operation_ != HistoryOperation::Read) row.verified = VerifiedOf(c_);

    const RecordOutcome outcome = c_.History->record(row);
    if (outcome == RecordOutcome::Lost)
        c_.AddLogLine(true,
                      QStringLiteral("history: ") + c_.History->lastError().text(c_.Language));
    if (const int waiting = c_.History->pendingCount(); waiting > 0)
        c_.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
    if (startsRun_) {
        // Told through the real dialogs: the message of the row is what the operation told.
        if (const HistoryError e = c_.History->takeErrorToTell(); e.isError())
            dialogs_->inner_.showMessage(e.text(c_.Language));
    }
}

void HistoryRunStart(OperationContext& c) {
    if (c.History) c.History->beginRun();
}

void HistoryRunEnd(OperationContext& c) {
    if (!c.History) return;
    if (const HistoryError e = c.History->takeErrorToTell(); e.isError())
        c.dialogs().showMessage(e.text(c.Language));
}

void OpenHistory(OperationContext& c, std::unique_ptr<IHistory>& owner, const QString& iniStation,
                 const QString& iniHistoryDatabase, const QString& dataDir) {
    c.History = nullptr;
    owner = openHistory(iniStation, iniHistoryDatabase, dataDir);
    c.History = owner.get();
    if (const HistoryError e = owner->takeErrorToTell(); e.isError()) {
        c.AddLogLine(true, QStringLiteral("history: ") + e.text(c.Language));
        c.dialogs().showMessage(e.text(c.Language));
    }
    if (const int waiting = owner->pendingCount(); waiting > 0)
        c.AddLogLine(true, QStringLiteral("history: %1 rows wait for the database").arg(waiting));
}
