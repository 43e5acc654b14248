#include "history/History.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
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

namespace {

QString newConnectionName(const char* kind) {
    return QStringLiteral("kravix-history-%1-%2")
        .arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// One SQLite file, opened and made ready on first use and again after a failure.
class LocalFile {
  public:
    explicit LocalFile(QString file) : file_(std::move(file)), name_(newConnectionName("local")) {}
    ~LocalFile() { removeHistoryConnection(name_); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    QString where() const { return QDir::toNativeSeparators(file_); }

    bool ready(HistoryError* error) {
        if (ready_) return true;
        removeHistoryConnection(name_);
        QDir().mkpath(QFileInfo(file_).absolutePath());
        QSqlDatabase db = addSqliteConnection(name_, file_);
        if (!db.open()) {
            *error = {HistoryError::Kind::CannotOpen, where(), db.lastError().text(), 0};
            return false;
        }
        ready_ = prepareSchema(db, where(), error);
        if (!ready_) db.close();
        return ready_;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    void reset() { ready_ = false; }

  private:
    QString file_;
    QString name_;
    bool ready_ = false;
};

class HistoryBase : public IHistory {
  public:
    HistoryBase(HistoryTarget target, QString station)
        : target_(std::move(target)), station_(std::move(station)) {}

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

    RecordOutcome record(const HistoryRow& given) noexcept override {
        return guarded([&] {
            HistoryRow row = completed(given);
            OnSameId onSameId = OnSameId::Keep;
            if (!attemptId_.isEmpty()) {
                row.id = attemptId_;
                onSameId = OnSameId::Replace;
                attemptId_.clear();
            }
            return store(row, onSameId);
        });
    }

    RecordOutcome recordAttempt(const HistoryRow& given) noexcept override {
        return guarded([&] {
            // An attempt left open (an operation that never reported back) stays interrupted.
            if (!attemptId_.isEmpty()) interruptOpenAttempts();
            HistoryRow row = completed(given);
            row.result = kHistoryWritingResult;
            const RecordOutcome stored = store(row, OnSameId::Keep);
            if (stored != RecordOutcome::Lost) attemptId_ = row.id;
            return stored;
        });
    }

  protected:
    virtual RecordOutcome store(const HistoryRow& row, OnSameId onSameId) = 0;
    virtual void interruptOpenAttempts() = 0;
    // A server error the sender met since the last call, for the run's message and the log.
    virtual void pullBackgroundError() {}

    void failed(const HistoryError& e) {
        last_ = e;
        if (!told_ && !toTell_.isError()) toTell_ = e;
    }
    void setRecording(bool recording) { recording_ = recording; }

    HistoryTarget target_;
    QString station_;
    QString attemptId_;

  private:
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

    HistoryError last_;
    HistoryError toTell_;
    bool told_ = false;
    bool recording_ = true;
};

// Commits a row into the local file's table; a failure is kept and the connection made anew at
// the next row.
RecordOutcome storeLocally(LocalFile& file, HistoryTable table, const HistoryRow& row,
                           OnSameId onSameId, HistoryError* error) {
    if (!file.ready(error)) return RecordOutcome::Lost;
    QSqlDatabase db = file.db();
    QString detail;
    if (insertHistoryRow(db, table, row, &detail, onSameId))
        return table == HistoryTable::History ? RecordOutcome::Stored : RecordOutcome::Waiting;
    file.reset();
    *error = {HistoryError::Kind::WriteFailed, file.where(), detail, 0};
    return RecordOutcome::Lost;
}

void interruptLocally(LocalFile& file, HistoryTable table, const QString& station) {
    HistoryError e;
    if (!file.ready(&e)) return;
    QSqlDatabase db = file.db();
    markInterruptedAttempts(db, table, station, nullptr);
}

// Whether the file holds a history of an older schema, which the upgrade has to rebuild (a
// million rows: seconds). Reads the version only; a new or current file is made ready at once.
bool needsUpgrade(const QString& file) {
    if (!QFileInfo::exists(file)) return false;
    const QString name = newConnectionName("probe");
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
        : HistoryBase(std::move(target), std::move(station)), file_(target_.localFile) {
        if (!upgradeInBackground || !needsUpgrade(target_.localFile)) {
            finishOpening();
            return;
        }
        // On a thread of its own with its own connection; the window goes on meanwhile. Detached,
        // so a close during the upgrade waits for it only a bounded time (the transaction not
        // committed by then is rolled back at the next start).
        std::promise<HistoryError> done;
        upgrade_ = done.get_future().share();
        std::thread([file = target_.localFile, done = std::move(done)]() mutable {
            const QString name = newConnectionName("upgrade");
            HistoryError e;
            {
                QSqlDatabase db = addSqliteConnection(name, file);
                if (!db.open())
                    e = {HistoryError::Kind::CannotOpen, QDir::toNativeSeparators(file),
                         db.lastError().text(), 0};
                else
                    prepareSchema(db, QDir::toNativeSeparators(file), &e);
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
    bool waitUntilSent(int) override { return true; }
    bool sendNow(int) override { return false; }
    bool upgrading() override {
        if (!upgrade_.valid()) return false;
        if (upgrade_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
        awaitUpgrade();
        return false;
    }

  protected:
    RecordOutcome store(const HistoryRow& row, OnSameId onSameId) override {
        awaitUpgrade();
        HistoryError e;
        const RecordOutcome stored = storeLocally(file_, HistoryTable::History, row, onSameId, &e);
        if (stored == RecordOutcome::Lost) failed(e);
        return stored;
    }
    void interruptOpenAttempts() override {
        awaitUpgrade();
        interruptLocally(file_, HistoryTable::History, station_);
    }

  private:
    void finishOpening() {
        HistoryError e;
        if (!file_.ready(&e)) failed(e);
        setRecording(!e.isError());
        interruptOpenAttempts();
    }
    // A row that comes during the upgrade has to wait for it: the window's events (all but the
    // user's input) are served meanwhile. Then the opening is completed as without an upgrade.
    void awaitUpgrade() {
        // The events served may complete the opening themselves (the status line asks).
        while (upgrade_.valid() &&
               upgrade_.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!upgrade_.valid()) return;
        const HistoryError e = upgrade_.get();
        upgrade_ = {};
        if (e.isError()) {
            failed(e);
            setRecording(false);
            return;
        }
        finishOpening();
    }

    LocalFile file_;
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
    HistoryError serverError;     // the latest failure; kind None once a batch went through
    bool serverErrorNew = false;  // not yet pulled by the line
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
          outbox_(target_.localFile),
          serverName_(newConnectionName("server")) {}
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
            return true;
        }
        db.close();
        report(e);
        return false;
    }

    // One batch, up to the first row whose write is still under way (it is completed locally
    // before it may leave).
    Step sendWaitingRows() {
        HistoryError e;
        if (!outbox_.ready(&e)) {
            report(e);
            return Step::Failed;
        }
        std::vector<std::pair<qint64, HistoryRow>> rows;
        {
            QSqlQuery q(outbox_.db());
            q.prepare(QStringLiteral("SELECT seq, %1 FROM outbox WHERE seq < coalesce((SELECT "
                                     "min(seq) FROM outbox WHERE result = ?), 9223372036854775807) "
                                     "ORDER BY seq LIMIT ?")
                          .arg(historyColumnList()));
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
        bool sent = db.transaction();
        for (const auto& [seq, row] : rows) {
            if (!sent) break;
            sent = insertHistoryRow(db, HistoryTable::History, row, &detail);
        }
        if (sent) sent = db.commit();
        if (!sent) {
            if (detail.isEmpty()) detail = historyErrorDetail(db.lastError());
            db.rollback();
            db.close();
            report({HistoryError::serverKindOf(detail), target_.display(), detail, 0});
            return Step::Failed;
        }
        // Should this delete not happen, the rows are sent again later: the server keeps the
        // first copy of each id.
        QSqlQuery del(outbox_.db());
        del.prepare(QStringLiteral("DELETE FROM outbox WHERE seq <= ? AND result <> ?"));
        del.addBindValue(rows.back().first);
        del.addBindValue(qlonglong(kHistoryWritingResult));
        if (!del.exec()) {
            report({HistoryError::Kind::CannotOpen, outbox_.where(),
                    historyErrorDetail(del.lastError()), 0});
            outbox_.reset();
            return Step::Failed;
        }
        recount();
        report({});
        return rows.size() == size_t(kBatch) ? Step::MoreWaiting : Step::Idle;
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
};

// Every row goes into the local file's outbox first; the sender takes it from there.
class ServerHistory final : public HistoryBase {
  public:
    ServerHistory(HistoryTarget target, QString station)
        : HistoryBase(std::move(target), std::move(station)),
          outbox_(target_.localFile),
          state_(std::make_shared<SenderState>()) {
        HistoryError e;
        if (!outbox_.ready(&e)) failed(e);
        setRecording(!e.isError());
        interruptOpenAttempts();
        countPending();
        if (target_.kind == HistoryTarget::Kind::Refused) {
            failed(target_.refusal);
            return;
        }
        state_->wake = true;
        std::thread(&Sender::run, state_, target_).detach();
    }
    ~ServerHistory() override {
        if (target_.kind == HistoryTarget::Kind::Refused) return;
        std::unique_lock lock(state_->mutex);
        state_->stop = true;
        state_->changed.notify_all();
        // A short, bounded time; what still waits is sent at the next start.
        state_->changed.wait_for(lock, std::chrono::milliseconds(kHistoryCloseGraceMs),
                                 [&] { return state_->finished; });
    }

    int pendingCount() const override { return state_->pending; }

    bool sendNow(int milliseconds) override {
        if (target_.kind == HistoryTarget::Kind::Refused) return false;
        std::lock_guard lock(state_->mutex);
        state_->hurry = true;
        state_->hurryUntil =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        state_->changed.notify_all();
        return !state_->finished;
    }

    bool waitUntilSent(int milliseconds) override {
        if (target_.kind == HistoryTarget::Kind::Refused) return state_->pending == 0;
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
            return state_->pending == 0 || state_->finished;
        }) && state_->pending == 0;
    }

  protected:
    RecordOutcome store(const HistoryRow& row, OnSameId onSameId) override {
        if (target_.kind == HistoryTarget::Kind::Refused) failed(target_.refusal);
        pullBackgroundError();
        HistoryError e;
        const RecordOutcome stored = storeLocally(outbox_, HistoryTable::Outbox, row, onSameId, &e);
        if (stored == RecordOutcome::Lost) {
            failed(e);
            return stored;
        }
        std::lock_guard lock(state_->mutex);
        if (const int n = outboxCount(outbox_); n >= 0) state_->pending = n;
        state_->wake = true;
        state_->changed.notify_all();
        return stored;
    }
    void interruptOpenAttempts() override {
        interruptLocally(outbox_, HistoryTable::Outbox, station_);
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
    void countPending() { state_->pending = std::max(0, outboxCount(outbox_)); }

    LocalFile outbox_;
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
