#include "history/History.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "history/HistorySchema.h"
#include "history/HistorySender.h"
#include "history/LocalStore.h"
#include "util/DetachedWorker.h"

namespace {

// One lock file per write under way, named by its attempt row's id, beside the local file: a
// program starting while another one writes leaves that write's row alone, and a program that
// died leaves a stale lock, which the next start takes over.
class AttemptLocks {
  public:
    explicit AttemptLocks(const QString& file) : dir_(file + QStringLiteral("-writing")) {}

    void hold(const QString& id) {
        QDir().mkpath(dir_);
        auto lock = std::make_unique<QLockFile>(path(id));
        lock->setStaleLockTime(0);
        // Without its lock the write is still recorded; a start meanwhile may mark it
        // interrupted, and its outcome then replaces the mark.
        if (lock->tryLock(0)) held_.emplace_back(id, std::move(lock));
    }
    void release(const QString& id) {
        std::erase_if(held_, [&](const auto& h) { return h.first == id; });
        QDir().rmdir(dir_);  // only when empty
    }
    // True when a running program (this one included) holds the write's lock.
    bool heldByARunningProgram(const QString& id) const {
        for (const auto& h : held_)
            if (h.first == id) return true;
        QLockFile probe(path(id));
        probe.setStaleLockTime(0);
        if (!probe.tryLock(0)) return probe.error() == QLockFile::LockFailedError;
        probe.unlock();
        return false;
    }

  private:
    QString path(const QString& id) const {
        return QDir(dir_).filePath(QUuid::fromString(id).isNull() ? QString::number(qHash(id), 16)
                                                                  : id) +
               QStringLiteral(".lock");
    }
    QString dir_;
    std::vector<std::pair<QString, std::unique_ptr<QLockFile>>> held_;
};

class HistoryBase : public IHistory {
  public:
    HistoryBase(HistoryTarget target, QString station)
        : target_(std::move(target)), station_(std::move(station)), locks_(target_.localFile) {}

    void beginRun() override { told_ = false; }
    HistoryError takeErrorToTell() override {
        pullBackgroundError();
        HistoryError e = toTell_;
        toTell_ = {};
        if (e.isError()) told_ = true;
        return e;
    }
    HistoryError lastError() const override { return last_; }
    bool recording() const override { return recording_; }
    const HistoryTarget& target() const override { return target_; }
    const QString& station() const override { return station_; }
    // None wait while an older file is still being upgraded: rows wait for the upgrade itself.
    int unstoredCount() const override { return local_ ? local_->waiting() : 0; }
    HistoryError unstoredReason() const override {
        return local_ ? local_->waitingReason() : HistoryError{};
    }

    RecordOutcome record(const HistoryRow& given) noexcept override {
        return guarded([&] {
            HistoryRow row = completed(given);
            OnSameId onSameId = OnSameId::Keep;
            if (attempt_) {
                row.id = attempt_->id;
                onSameId = OnSameId::Replace;
                attempt_.reset();
            }
            const RecordOutcome stored = store(row, onSameId);
            if (onSameId == OnSameId::Replace && stored != RecordOutcome::Lost)
                locks_.release(row.id);
            return stored;
        });
    }

    RecordOutcome recordAttempt(const HistoryRow& given) noexcept override {
        return guarded([&] {
            // An attempt left open (an operation that never reported back) stays interrupted.
            if (attempt_) {
                HistoryRow open = *attempt_;
                attempt_.reset();
                open.result = kHistoryInterruptedResult;
                open.message = QString::fromLatin1(kHistoryInterruptedMessage);
                if (store(open, OnSameId::Replace) != RecordOutcome::Lost) locks_.release(open.id);
            }
            HistoryRow row = completed(given);
            row.result = kHistoryWritingResult;
            locks_.hold(row.id);
            const RecordOutcome stored = store(row, OnSameId::Keep);
            // A row that waits in memory only is still completed by the next record().
            attempt_ = row;
            return stored;
        });
    }

  protected:
    // A server error the sender met since the last call, for the run's message and the log.
    virtual void pullBackgroundError() {}

    // The local file's table, where every row goes first.
    void openLocal(HistoryTable table, std::function<void()> onStored = {}) {
        local_ = std::make_unique<LocalStore>(target_.localFile, table, std::move(onStored));
        HistoryError e;
        bool passing = false;
        if (!local_->file().ready(&e, &passing)) {
            // A file locked or full at the start takes rows later; until then they wait.
            if (passing) e.kind = HistoryError::Kind::RowsWaitForFile;
            failed(e);
            setRecording(passing);
        }
        interruptLeftAttempts(table);
    }

    RecordOutcome storeLocally(const HistoryRow& row, OnSameId onSameId) {
        HistoryError e;
        const RecordOutcome stored = local_->store(row, onSameId, &e);
        if (e.isError()) failed(e);
        return stored;
    }
    virtual RecordOutcome store(const HistoryRow& row, OnSameId onSameId) {
        return storeLocally(row, onSameId);
    }

    // last_ follows every failure, toTell_ keeps the first. With three failures in a run, the
    // operator is told the first and lastError() gives the third.
    void failed(const HistoryError& e) {
        last_ = e;
        if (!told_ && !toTell_.isError()) toTell_ = e;
    }
    // For the constructors, which open the file outside guarded() and so must set the flag
    // themselves.
    void setRecording(bool recording) { recording_ = recording; }

    HistoryTarget target_;
    QString station_;
    std::unique_ptr<LocalStore> local_;

  private:
    // Writes of any station that a program ended during (killed, power lost) and that no running
    // program holds: their rows are marked, and the start says so.
    void interruptLeftAttempts(HistoryTable table) {
        int marked = 0;
        QStringList left;
        // The file's attempts (a file locked at the start is looked at by the next start).
        HistoryError e;
        if (local_->file().ready(&e)) {
            QSqlDatabase db = local_->file().db();
            QString detail;
            const std::optional<QStringList> open = openAttemptIds(db, table, &detail);
            // A row an earlier run left in its journal (its outcome, say) is on its way: not
            // interrupted.
            const QStringList onItsWay = local_->waitingIds();
            for (const QString& id : open.value_or(QStringList()))
                if (!onItsWay.contains(id) && !locks_.heldByARunningProgram(id)) left << id;
            marked = open ? markInterruptedAttempts(db, table, left, &detail) : -1;
            if (marked < 0) {
                failed({HistoryError::Kind::WriteFailed, local_->file().where(), detail, 0});
                return;
            }
        }
        // Attempts an earlier run left in its journal without their outcome.
        for (HistoryRow row : local_->waitingOpenAttempts()) {
            if (locks_.heldByARunningProgram(row.id)) continue;
            row.result = kHistoryInterruptedResult;
            row.message = QString::fromLatin1(kHistoryInterruptedMessage);
            // Behind the adopted rows it waits like them; only a loss is worth telling here,
            // or a flush still under way would hide that the start found interrupted writes.
            HistoryError why;
            if (local_->store(row, OnSameId::Replace, &why) == RecordOutcome::Lost) failed(why);
            left << row.id;
            ++marked;
        }
        if (marked > 0)
            failed({HistoryError::Kind::InterruptedFound, local_->file().where(), {}, 0, marked});
        for (const QString& id : left) locks_.release(id);
    }

    // Clears last_ before the work, so after a success it holds only what the call itself
    // reported. Catching everything here is what lets record() and recordAttempt() be noexcept; an
    // escaping exception would end the program.
    template <typename F>
    RecordOutcome guarded(F&& f) noexcept {
        try {
            last_ = {};
            const RecordOutcome stored = f();
            recording_ = stored != RecordOutcome::Lost;
            return stored;
        } catch (...) {
            failed({HistoryError::Kind::WriteFailed, target_.display(), {}, 0});
            return RecordOutcome::Lost;
        }
    }
    // Fills only what the caller left out. The id has to exist before the first commit, because
    // the server recognises a row sent twice by it.
    HistoryRow completed(const HistoryRow& given) const {
        HistoryRow row = given;
        if (row.id.isEmpty()) row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!row.timeUtc.isValid()) row.timeUtc = QDateTime::currentDateTimeUtc();
        if (row.station.isEmpty()) row.station = station_;
        return row;
    }

    AttemptLocks locks_;
    std::optional<HistoryRow> attempt_;
    HistoryError last_;
    HistoryError toTell_;
    bool told_ = false;
    bool recording_ = true;
};

// Whether the file holds a history of an older schema, which the upgrade has to rebuild (a
// million rows: seconds). Reads the version only; a new or current file is made ready at once.
bool needsUpgrade(const QString& file) {
    if (!QFileInfo::exists(file)) return false;
    const QString name = newHistoryConnectionName("probe");
    bool older = false;
    {
        QSqlDatabase db = addSqliteConnection(name, file);
        if (db.open()) {
            const int version = readSchemaVersion(db, file, nullptr);
            older = version > 0 && version < kHistorySchemaVersion;
            db.close();
        }
    }
    removeHistoryConnection(name);
    return older;
}

class SqliteHistory final : public HistoryBase {
  public:
    SqliteHistory(HistoryTarget target, QString station, bool upgradeInBackground)
        : HistoryBase(std::move(target), std::move(station)) {
        if (!upgradeInBackground || !needsUpgrade(target_.localFile)) {
            openLocal(HistoryTable::History);
            return;
        }
        // On a thread of its own with its own connection; the window goes on meanwhile. Detached,
        // so a close during the upgrade waits for it only a bounded time (the transaction not
        // committed by then is rolled back at the next start).
        std::promise<HistoryError> done;
        upgrade_ = done.get_future().share();
        upgrader_ =
            DetachedWorker::start([file = target_.localFile, done = std::move(done)]() mutable {
                const QString name = newHistoryConnectionName("upgrade");
                HistoryError e;
                {
                    QSqlDatabase db = addSqliteConnection(name, file);
                    if (!db.open())
                        e = {HistoryError::Kind::CannotOpen, QDir::toNativeSeparators(file),
                             db.lastError().text(), 0};
                    else if (prepareSchema(db, QDir::toNativeSeparators(file), &e))
                        shrinkWriteAheadLog(db);
                    db.close();
                }
                removeHistoryConnection(name);
                done.set_value(e);
            });
    }
    ~SqliteHistory() override { upgrader_.waitFor(kHistoryCloseGraceMs); }

    int pendingCount() const override { return 0; }
    bool waitUntilSent(int milliseconds) override {
        awaitUpgrade();
        return local_->waitUntilStored(milliseconds);
    }
    bool sendNow(int) override {
        if (!local_) return false;
        local_->hurry();
        return local_->waiting() > 0;
    }
    bool upgrading() override {
        if (!upgrade_.valid()) return false;
        if (upgrade_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
        awaitUpgrade();
        return false;
    }

  protected:
    RecordOutcome store(const HistoryRow& row, OnSameId onSameId) override {
        awaitUpgrade();
        return storeLocally(row, onSameId);
    }

  private:
    // A row that comes during the upgrade has to wait for it: the window's events (all but the
    // user's input) are served meanwhile. Then the file is opened as without an upgrade.
    void awaitUpgrade() {
        // The thread sleeps in its event dispatcher, which serves the window's timers on time, and
        // looks at the upgrade every 10 ms. (A 10 ms wait on the future itself took up to 90 ms
        // with MinGW's threads under Windows, the window unserved all that time.)
        std::unique_ptr<QTimer> look;
        const bool serve = QCoreApplication::instance() != nullptr;
        if (serve) {
            look = std::make_unique<QTimer>();
            look->start(10);
        }
        // The events served may complete the opening themselves (the status line asks).
        while (upgrade_.valid() && upgrade_.wait_for(std::chrono::milliseconds(serve ? 0 : 10)) !=
                                       std::future_status::ready)
            if (serve)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                                QEventLoop::WaitForMoreEvents);
        if (!upgrade_.valid()) return;
        const HistoryError e = upgrade_.get();
        upgrade_ = {};
        if (e.isError()) failed(e);
        openLocal(HistoryTable::History);
        if (e.isError()) setRecording(false);
    }

    std::shared_future<HistoryError> upgrade_;
    DetachedWorker upgrader_;
};

// Every row goes into the local file's outbox first; the sender takes it from there.
class ServerHistory final : public HistoryBase {
  public:
    ServerHistory(HistoryTarget target, QString station)
        : HistoryBase(std::move(target), std::move(station)),
          state_(std::make_shared<HistorySenderState>()) {
        // Rows that waited for the file itself: the sender may send them now.
        openLocal(HistoryTable::Outbox, [state = state_] {
            std::lock_guard lock(state->mutex);
            state->wake = true;
            state->changed.notify_all();
        });
        countPending();
        if (target_.kind == HistoryTarget::Kind::Refused) {
            failed(target_.refusal);
            return;
        }
        state_->wake = true;
        sender_ = DetachedWorker::start(
            [state = state_, target = target_] { runHistorySender(state, target); });
    }
    ~ServerHistory() override {
        // The local store's last rows first: the sender then has them to send.
        local_.reset();
        if (target_.kind == HistoryTarget::Kind::Refused) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            state_->changed.notify_all();
        }
        // A short, bounded time; what still waits is sent at the next start.
        sender_.waitFor(kHistoryCloseGraceMs);
    }

    int pendingCount() const override { return state_->pending; }
    bool serverAnswered() const override { return state_->answered; }

    bool sendNow(int milliseconds) override {
        local_->hurry();
        if (target_.kind == HistoryTarget::Kind::Refused) return false;
        std::lock_guard lock(state_->mutex);
        state_->hurry = true;
        state_->hurryUntil =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        state_->changed.notify_all();
        return true;  // the sender runs until this history ends
    }

    bool waitUntilSent(int milliseconds) override {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (!local_->waitUntilStored(milliseconds)) return false;
        countPending();
        if (target_.kind == HistoryTarget::Kind::Refused) return state_->pending == 0;
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_until(lock, until, [&] { return state_->pending == 0; });
    }

  protected:
    RecordOutcome store(const HistoryRow& row, OnSameId onSameId) override {
        if (target_.kind == HistoryTarget::Kind::Refused) failed(target_.refusal);
        pullBackgroundError();
        const RecordOutcome stored = storeLocally(row, onSameId);
        if (stored == RecordOutcome::Lost) return stored;
        countPending();
        std::lock_guard lock(state_->mutex);
        state_->wake = true;
        state_->changed.notify_all();
        return stored;
    }
    void pullBackgroundError() override {
        HistoryError e;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->serverErrorNew) return;
            state_->serverErrorNew = false;
            e = state_->serverError;
        }
        failed(e);
    }

  private:
    // Under the lock, so the latest count is the one kept.
    void countPending() {
        std::lock_guard lock(state_->mutex);
        if (const int n = outboxCount(local_->file()); n >= 0) state_->pending = n;
    }

    std::shared_ptr<HistorySenderState> state_;
    DetachedWorker sender_;
};

}  // namespace

QString defaultStationName() {
    return QSysInfo::machineHostName();
}

std::unique_ptr<IHistory> openHistory(const QString& station, const QString& historyDatabase,
                                      const QString& dataDir, bool upgradeInBackground) {
    const QString name = station.trimmed().isEmpty() ? defaultStationName() : station.trimmed();
    HistoryTarget target = HistoryTarget::fromSetting(historyDatabase, dataDir);
    if (target.kind == HistoryTarget::Kind::SqliteFile)
        return std::make_unique<SqliteHistory>(std::move(target), name, upgradeInBackground);
    return std::make_unique<ServerHistory>(std::move(target), name);
}
