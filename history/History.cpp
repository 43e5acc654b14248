#include "history/History.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "history/HistorySchema.h"
#include "history/LocalStore.h"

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

    void failed(const HistoryError& e) {
        last_ = e;
        if (!told_ && !toTell_.isError()) toTell_ = e;
    }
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
        std::thread([file = target_.localFile, done = std::move(done)]() mutable {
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
        }).detach();
    }
    ~SqliteHistory() override {
        if (upgrade_.valid()) upgrade_.wait_for(std::chrono::milliseconds(kHistoryCloseGraceMs));
    }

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
};

// How many rows wait in the outbox; -1 when the file cannot be read.
int outboxCount(LocalFile& outbox) {
    HistoryError e;
    if (!outbox.ready(&e)) return -1;
    QSqlQuery q(outbox.db());
    if (q.exec(QStringLiteral("SELECT count(*) FROM outbox")) && q.next())
        return q.value(0).toInt();
    return -1;
}

// What the line and the sender thread share. The sender keeps it alive: a sender stuck on a
// frozen server outlives the history object that gave up waiting for it.
struct SenderState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool wake = false;
    bool finished = false;
    bool hurry = false;  // sendNow(): try at once
    std::chrono::steady_clock::time_point hurryUntil;
    HistoryError serverError;            // the latest failure; kind None once a batch went through
    bool serverErrorNew = false;         // not yet pulled by the line
    std::atomic<bool> answered = false;  // the server took a connection and its schema is ready
    std::atomic<int> pending = 0;
};

// Moves the outbox's rows to the server in order, on its own thread with its own connections.
class Sender {
  public:
    // Rows sent per transaction.
    static constexpr int kBatch = 500;
    static constexpr int kFirstBackoffMs = 500;
    static constexpr int kLongestBackoffMs = 8000;
    static constexpr int kHurriedRetryMs = 250;

    static void run(std::shared_ptr<SenderState> state, HistoryTarget target) {
        {
            Sender sender(*state, std::move(target));
            sender.loop();
        }
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->changed.notify_all();
    }

  private:
    Sender(SenderState& state, HistoryTarget target)
        : state_(state),
          target_(std::move(target)),
          outbox_(target_.localFile, 5000),
          serverName_(newHistoryConnectionName("server")) {}
    ~Sender() { removeHistoryConnection(serverName_); }

    enum class Step { Idle, MoreWaiting, Failed };

    void loop() {
        int backoffMs = 0;
        Step last = Step::MoreWaiting;
        while (true) {
            {
                std::unique_lock lock(state_.mutex);
                if (backoffMs > 0) {
                    int waitMs = backoffMs;
                    if (std::chrono::steady_clock::now() < state_.hurryUntil)
                        waitMs = std::min(waitMs, kHurriedRetryMs);
                    state_.changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                            [&] { return state_.stop || state_.hurry; });
                } else {
                    state_.changed.wait(lock,
                                        [&] { return state_.stop || state_.wake || state_.hurry; });
                }
                state_.wake = false;
                state_.hurry = false;
                // At close: what the sender can still do right away, then no more.
                if (state_.stop && (backoffMs > 0 || last == Step::Idle || state_.pending == 0))
                    return;
            }
            const Step step = sendWaitingRows();
            last = step;
            if (step == Step::Failed) {
                backoffMs =
                    backoffMs == 0 ? kFirstBackoffMs : std::min(backoffMs * 2, kLongestBackoffMs);
                continue;
            }
            backoffMs = 0;
            if (step == Step::MoreWaiting) {
                std::lock_guard lock(state_.mutex);
                state_.wake = true;
            }
        }
    }

    QSqlDatabase server() const { return QSqlDatabase::database(serverName_, false); }

    void report(const HistoryError& e) {
        std::lock_guard lock(state_.mutex);
        state_.serverError = e;
        state_.serverErrorNew = e.isError();
        state_.changed.notify_all();
    }

    bool connected() {
        if (server().isOpen()) return true;
        removeHistoryConnection(serverName_);
        QSqlDatabase db = addServerConnection(serverName_, target_);
        HistoryError e;
        if (!db.open()) {
            const QString detail = historyErrorDetail(db.lastError());
            e = {HistoryError::serverKindOf(detail), target_.display(), detail, 0};
        } else if (prepareSchema(db, target_.display(), &e)) {
            state_.answered = true;
            return true;
        } else if (e.kind == HistoryError::Kind::CannotOpen &&
                   HistoryError::serverKindOf(e.detail) == HistoryError::Kind::NoRight) {
            // A station role on a database without the tables, say: told as a missing right.
            e.kind = HistoryError::Kind::NoRight;
        }
        db.close();
        report(e);
        return false;
    }

    // One batch of the rows whose writes are done (a row still at kHistoryWritingResult leaves
    // once completed), leaving out rows the server refused: they never hold back the rows
    // behind them.
    Step sendWaitingRows() {
        HistoryError e;
        if (!outbox_.ready(&e)) {
            report(e);
            return Step::Failed;
        }
        std::vector<std::pair<qint64, HistoryRow>> rows;
        {
            QStringList refused{QStringLiteral("-1")};
            for (const qint64 seq : refused_) refused << QString::number(seq);
            QSqlQuery q(outbox_.db());
            q.prepare(QStringLiteral("SELECT seq, %1 FROM outbox WHERE result <> ? AND seq NOT IN "
                                     "(%2) ORDER BY seq LIMIT ?")
                          .arg(historyColumnList(), refused.join(QLatin1Char(','))));
            q.addBindValue(qlonglong(kHistoryWritingResult));
            q.addBindValue(kBatch);
            if (!q.exec()) {
                report({HistoryError::Kind::CannotOpen, outbox_.where(),
                        historyErrorDetail(q.lastError()), 0});
                outbox_.reset();
                return Step::Failed;
            }
            while (q.next()) rows.emplace_back(q.value(0).toLongLong(), historyRowFromQuery(q, 1));
        }
        // The first pass connects even with nothing to send: a server that refuses this station
        // or holds a newer schema is told from the start.
        if (rows.empty() && checked_) return Step::Idle;
        if (!connected()) return Step::Failed;
        checked_ = true;
        if (rows.empty()) return Step::Idle;
        QSqlDatabase db = server();
        QString detail;
        QSqlError failure;
        bool sent = db.transaction();
        for (const auto& [seq, row] : rows) {
            if (!sent) break;
            sent =
                insertHistoryRow(db, HistoryTable::History, row, &detail, OnSameId::Keep, &failure);
            if (!sent && isRowsOwnFault(failure)) {
                // The server will never take this row as it is: it stays in the local file, is
                // told, and the batch goes again without it.
                db.rollback();
                refused_.push_back(seq);
                report({HistoryError::Kind::RowRefused, target_.display(),
                        QStringLiteral("%1: %2").arg(row.id, detail), 0});
                return Step::MoreWaiting;
            }
        }
        if (sent) sent = db.commit();
        if (!sent) {
            if (detail.isEmpty()) detail = historyErrorDetail(db.lastError());
            db.rollback();
            db.close();
            report({HistoryError::serverKindOf(detail), target_.display(), detail, 0});
            return Step::Failed;
        }
        // Exactly the rows sent: a row completed meanwhile among them is not. Should this delete
        // not happen, the rows are sent again later: the server keeps the first copy of each id.
        QSqlDatabase local = outbox_.db();
        bool struck = local.transaction();
        for (const auto& [seq, row] : rows) {
            if (!struck) break;
            QSqlQuery del(local);
            del.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
            del.addBindValue(seq);
            struck = del.exec();
            if (!struck) detail = historyErrorDetail(del.lastError());
        }
        if (struck) struck = local.commit();
        if (!struck) {
            local.rollback();
            report({HistoryError::Kind::CannotOpen, outbox_.where(), detail, 0});
            outbox_.reset();
            return Step::Failed;
        }
        recount();
        if (refused_.empty()) report({});
        return rows.size() == size_t(kBatch) ? Step::MoreWaiting : Step::Idle;
    }

    // SQLSTATE classes 22 (data exception) and 23 (integrity constraint violation): the row
    // itself, not the server or the connection.
    static bool isRowsOwnFault(const QSqlError& e) {
        const QString state = e.nativeErrorCode();
        return state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23"));
    }

    // Counted, not added up: a sender left over from before (stuck at its close) may strike off
    // rows too. Under the lock, so the latest count is the one kept.
    void recount() {
        std::lock_guard lock(state_.mutex);
        if (const int n = outboxCount(outbox_); n >= 0) state_.pending = n;
    }

    SenderState& state_;
    HistoryTarget target_;
    LocalFile outbox_;
    QString serverName_;
    bool checked_ = false;
    std::vector<qint64> refused_;  // for the rest of this run
};

// Every row goes into the local file's outbox first; the sender takes it from there.
class ServerHistory final : public HistoryBase {
  public:
    ServerHistory(HistoryTarget target, QString station)
        : HistoryBase(std::move(target), std::move(station)),
          state_(std::make_shared<SenderState>()) {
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
        std::thread(&Sender::run, state_, target_).detach();
    }
    ~ServerHistory() override {
        // The local store's last rows first: the sender then has them to send.
        local_.reset();
        if (target_.kind == HistoryTarget::Kind::Refused) return;
        std::unique_lock lock(state_->mutex);
        state_->stop = true;
        state_->changed.notify_all();
        // A short, bounded time; what still waits is sent at the next start.
        state_->changed.wait_for(lock, std::chrono::milliseconds(kHistoryCloseGraceMs),
                                 [&] { return state_->finished; });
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
        return !state_->finished;
    }

    bool waitUntilSent(int milliseconds) override {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (!local_->waitUntilStored(milliseconds)) return false;
        countPending();
        if (target_.kind == HistoryTarget::Kind::Refused) return state_->pending == 0;
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_until(lock, until, [&] {
            return state_->pending == 0 || state_->finished;
        }) && state_->pending == 0;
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

    std::shared_ptr<SenderState> state_;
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
