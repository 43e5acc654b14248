/*
 * Writes history rows into an SQLite file, and queues those the file will not take for the moment.
 * store() tries the file directly while nothing waits; after a passing failure, or behind rows
 * already waiting, the row goes into the journal and then onto the deque in Shared. The store's
 * thread takes batches from the front of that deque, commits them over a connection of its own,
 * and removes the journal once the deque is empty. One mutex guards the deque, the reason, the
 * flags and, once the thread runs, every use of the journal. The constructor takes over journals
 * left by ended programs before it starts the thread, so their rows go first.
 */
#include "history/LocalStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <chrono>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

// Qt registers connections by name for the whole process, and adding a name again replaces the
// earlier connection. The UUID keeps two LocalFile objects on the same file apart.
QString newHistoryConnectionName(const char* kind) {
    return QStringLiteral("kravix-history-%1-%2")
        .arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool isPassingSqliteFailure(const QSqlError& error) {
    bool ok = false;
    // The low byte is the primary SQLite code; extended codes add detail above it.
    // SQLITE_BUSY_RECOVERY, 261, gives 261 & 0xff = 5 and so counts as busy. An error without a
    // numeric code leaves ok false and is not passing.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    // SQLITE_BUSY, SQLITE_LOCKED, SQLITE_IOERR, SQLITE_FULL
    return ok && (code == 5 || code == 6 || code == 10 || code == 13);
}

LocalFile::LocalFile(QString file, int busyTimeoutMs)
    : file_(std::move(file)),
      name_(newHistoryConnectionName("local")),
      busyTimeoutMs_(busyTimeoutMs) {}

LocalFile::~LocalFile() {
    removeHistoryConnection(name_);
}

QString LocalFile::where() const {
    return QDir::toNativeSeparators(file_);
}

QSqlDatabase LocalFile::db() const {
    // The false keeps Qt from opening the connection here, so that opening and its errors stay
    // with ready().
    return QSqlDatabase::database(name_, false);
}

bool LocalFile::ready(HistoryError* error, bool* passing) {
    if (passing) *passing = false;
    if (ready_) return true;
    // After reset() or a failed try the old connection is still registered under this name; it
    // goes before a new one is added.
    removeHistoryConnection(name_);
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSqlDatabase db = addSqliteConnection(name_, file_, busyTimeoutMs_);
    if (!db.open()) {
        *error = {HistoryError::Kind::CannotOpen, where(), historyErrorDetail(db.lastError()), 0};
        if (passing) *passing = isPassingSqliteFailure(db.lastError());
        return false;
    }
    QSqlError failure;
    // failure carries the SQL error out of prepareSchema(), because passing is judged by the
    // native code, which the HistoryError is not asked for.
    ready_ = prepareSchema(db, where(), error, &failure);
    if (!ready_) {
        if (passing) *passing = isPassingSqliteFailure(failure);
        db.close();
    }
    return ready_;
}

namespace {

// 64-bit numbers travel as decimal text, so no JSON reader can round them. A missing value becomes
// null, which optionalFromJson() reads as an empty string, fails to parse and turns back into
// nullopt.
QJsonValue optionalJson(const std::optional<qint64>& v) {
    return v ? QJsonValue(QString::number(*v)) : QJsonValue();
}

std::optional<qint64> optionalFromJson(const QJsonValue& v) {
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QByteArray journalLine(const WaitingRow& w) {
    const HistoryRow& r = w.row;
    QJsonObject o{
        {"replace", w.onSameId == OnSameId::Replace},
        {"id", r.id},
        {"time_utc", historyTimeText(r.timeUtc)},
        {"station", r.station},
        {"operation", historyOperationText(r.operation)},
        {"gtin", optionalJson(r.gtin)},
        {"serial", optionalJson(r.serial)},
        {"eeprom", r.eeprom},
        {"result", QString::number(r.result)},
        {"message", r.message},
        {"verified", r.verified ? QJsonValue(*r.verified) : QJsonValue()},
    };
    // Compact JSON escapes line breaks inside strings, so a message of several lines still takes
    // one journal line and splitting at '\n' is enough to read it.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<WaitingRow> fromJournalLine(const QByteArray& line) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(line, &e);
    if (e.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
    const QJsonObject o = d.object();
    WaitingRow w;
    w.onSameId = o.value("replace").toBool() ? OnSameId::Replace : OnSameId::Keep;
    HistoryRow& r = w.row;
    r.id = o.value("id").toString();
    r.timeUtc = historyTimeFromText(o.value("time_utc").toString());
    r.station = o.value("station").toString();
    const auto op = historyOperationFromText(o.value("operation").toString());
    const auto result = optionalFromJson(o.value("result"));
    // Without these four a row cannot be stored, so the line is dropped; other missing fields just
    // stay empty.
    if (r.id.isEmpty() || !r.timeUtc.isValid() || !op || !result) return std::nullopt;
    r.operation = *op;
    r.gtin = optionalFromJson(o.value("gtin"));
    r.serial = optionalFromJson(o.value("serial"));
    r.eeprom = o.value("eeprom").toString();
    r.result = *result;
    r.message = o.value("message").toString();
    if (o.value("verified").isBool()) r.verified = o.value("verified").toBool();
    return w;
}

// A full disk: the write-ahead log only grows until a checkpoint copies it into the file and
// lets it start again from nothing; the pages it held are then free for the next try.
void makeRoomAfter(QSqlDatabase& db, const QSqlError& failure) {
    bool ok = false;
    if ((failure.nativeErrorCode().toInt(&ok) & 0xff) == 13 && ok)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

bool syncFile(QFile& f) {
    // flush() only hands Qt's buffer to the system; the call after it asks the system to put the
    // data on the disk, so the rows can outlast a power cut too.
    if (!f.flush()) return false;
#ifdef Q_OS_WIN
    return ::_commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

}  // namespace

RowJournal::RowJournal(const QString& databaseFile)
    : dir_(databaseFile + QStringLiteral("-waiting")),
      id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

RowJournal::~RowJournal() {
    lock_.reset();       // removes the lock file
    QDir().rmdir(dir_);  // only when empty
}

QString RowJournal::path() const {
    return QDir(dir_).filePath(id_ + QStringLiteral(".rows"));
}

bool RowJournal::own(QString* error) {
    if (lock_) return true;
    QDir().mkpath(dir_);
    auto lock = std::make_unique<QLockFile>(QDir(dir_).filePath(id_ + QStringLiteral(".lock")));
    // By default QLockFile takes a lock older than 30 seconds for abandoned. 0 switches off the
    // test by age, so a long-running program keeps its journal and only a lock whose process has
    // ended can be taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        *error =
            QStringLiteral("cannot create a lock file in %1").arg(QDir::toNativeSeparators(dir_));
        return false;
    }
    lock_ = std::move(lock);
    return true;
}

bool RowJournal::append(const std::vector<WaitingRow>& rows, QString* error) {
    // The lock comes before the first byte: a .rows file without a held lock would be adopted by
    // the next program to start.
    if (!own(error)) return false;
    QFile f(path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = f.errorString();
        return false;
    }
    // The length to cut back to if the write or the sync fails. adoptLeftRows() keeps the old
    // journal when this copy fails, so rows left here as well would be taken over twice.
    const qint64 before = f.size();
    QByteArray lines;
    for (const WaitingRow& row : rows) lines += journalLine(row);
    if (f.write(lines) != lines.size() || !syncFile(f)) {
        *error = f.errorString();
        // A torn line would be skipped on reading; cut it off all the same.
        f.resize(before);
        return false;
    }
    return true;
}

std::vector<WaitingRow> RowJournal::adoptLeftRows() {
    std::vector<WaitingRow> rows;
    const QDir dir(dir_);
    // Oldest journal first: Time sorts newest first and Reversed turns that round. The list is
    // complete before the loop starts, so the journal that append() creates meanwhile is not in
    // it.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.rows")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        const QString id = name.chopped(5);
        // A journal whose program still runs is that program's.
        QLockFile owner(dir.filePath(id + QStringLiteral(".lock")));
        owner.setStaleLockTime(0);
        // Held until the end of this round, so of two programs starting together only one takes
        // these rows.
        if (!owner.tryLock(0)) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        std::vector<WaitingRow> left;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (const auto w = fromJournalLine(line)) left.push_back(*w);
        // Windows does not delete a file that is still open.
        f.close();
        // Into this program's journal first: a crash now leaves the rows in one of the two.
        QString error;
        if (!left.empty() && !append(left, &error)) continue;
        QFile::remove(dir.filePath(name));
        rows.insert(rows.end(), left.begin(), left.end());
    }
    return rows;
}

void RowJournal::clear() {
    QFile::remove(path());
}

// onStored is set before the thread starts. hurry cuts the thread's wait short, and stop asks it
// for one last round.
struct LocalStore::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<WaitingRow> rows;
    HistoryError reason;
    bool stop = false;
    bool hurry = false;
    std::function<void()> onStored;
};

LocalStore::LocalStore(QString file, HistoryTable table, std::function<void()> onStored)
    : table_(table), line_(file, kLineBusyMs), journal_(file), shared_(std::make_shared<Shared>()) {
    shared_->onStored = std::move(onStored);
    // What an earlier run left waiting comes first.
    for (WaitingRow& w : journal_.adoptLeftRows()) shared_->rows.push_back(std::move(w));
    if (!shared_->rows.empty()) {
        shared_->reason = {HistoryError::Kind::RowsWaitForFile, line_.where(), {}, 0};
        shared_->hurry = true;
    }
    // Started last, since flushLoop() uses line_ and shared_ at once.
    thread_ = std::thread([this] { flushLoop(); });
}

LocalStore::~LocalStore() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.notify_all();
    }
    // The thread's last try is bounded by its busy time-out; what still waits stays in the
    // journal for the next start.
    thread_.join();
}

void LocalStore::flushLoop() {
    constexpr int kRetryMs = 250;
    {
        // A Qt connection may be used only in the thread that created it, so this thread opens its
        // own instead of sharing line_. The block closes it before the thread ends.
        LocalFile file(line_.path(), kRetryMs);
        while (true) {
            bool last = false;
            {
                std::unique_lock lock(shared_->mutex);
                shared_->changed.wait_for(lock, std::chrono::milliseconds(kRetryMs),
                                          [&] { return shared_->stop || shared_->hurry; });
                // Cleared before the try, so a row stored during it sets the flag again and the
                // next wait returns at once.
                shared_->hurry = false;
                last = shared_->stop;
                if (shared_->rows.empty()) {
                    if (last) break;
                    continue;
                }
            }
            // 450 waiting rows go as 200, 200 and 50; the third call returns false. A failure also
            // ends the loop, and the next try follows after at most kRetryMs.
            while (flushOnce(file)) {
            }
            if (last) break;
        }
    }
}

// Commits up to a batch of what waits, in order; true when more waits and the file took rows.
bool LocalStore::flushOnce(LocalFile& file) {
    constexpr size_t kBatch = 200;
    std::vector<WaitingRow> batch;
    {
        // Rows are copied, not taken: the SQL runs without the mutex, and until the commit they
        // still count as waiting, so new rows queue behind them.
        std::lock_guard lock(shared_->mutex);
        for (size_t i = 0; i < shared_->rows.size() && i < kBatch; ++i)
            batch.push_back(shared_->rows[i]);
    }
    if (batch.empty()) return false;
    HistoryError e;
    bool stored = file.ready(&e);
    if (stored) {
        QSqlDatabase db = file.db();
        QString detail;
        QSqlError failure;
        stored = db.transaction();
        for (const WaitingRow& w : batch) {
            if (!stored) break;
            stored = insertHistoryRow(db, table_, w.row, &detail, w.onSameId, &failure);
        }
        if (stored) stored = db.commit();
        if (!stored) {
            // No detail from an insert means that beginning or committing failed; the error is
            // read before rollback() can replace it.
            if (detail.isEmpty()) {
                failure = db.lastError();
                detail = historyErrorDetail(failure);
            }
            db.rollback();
            // After the rollback, because SQLite refuses a checkpoint on a connection with an open
            // write transaction.
            makeRoomAfter(db, failure);
            file.reset();
            e = {HistoryError::Kind::RowsWaitForFile, file.where(), detail, 0};
        }
    }
    std::function<void()> onStored;
    bool more = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!stored) {
            shared_->reason = e;
            return false;
        }
        // The batch is still at the front: only this thread removes rows, and store() adds at the
        // back.
        for (size_t i = 0; i < batch.size(); ++i) shared_->rows.pop_front();
        if (shared_->rows.empty()) {
            // The journal goes as a whole, so it stays until the last row is committed. Under the
            // same mutex as the append in store(), or a row added in between would be deleted with
            // it.
            journal_.clear();
            shared_->reason = {};
        }
        more = !shared_->rows.empty();
        onStored = shared_->onStored;
        shared_->changed.notify_all();
    }
    // Called without the mutex, which is not recursive, so the callback may call waiting() and the
    // like.
    if (onStored) onStored();
    return more;
}

RecordOutcome LocalStore::store(const HistoryRow& row, OnSameId onSameId, HistoryError* error) {
    const RecordOutcome inFile =
        table_ == HistoryTable::History ? RecordOutcome::Stored : RecordOutcome::Waiting;
    std::unique_lock lock(shared_->mutex);
    // Behind rows that wait, a row waits too: the file keeps the order they were recorded in.
    if (shared_->rows.empty()) {
        // The file may take its whole busy time-out, so the mutex is not held meanwhile. The queue
        // stays empty as long as only one thread calls store(), which line_'s connection requires
        // anyway.
        lock.unlock();
        bool passing = false;
        if (line_.ready(error, &passing)) {
            QSqlDatabase db = line_.db();
            QString detail;
            QSqlError failure;
            if (insertHistoryRow(db, table_, row, &detail, onSameId, &failure)) return inFile;
            makeRoomAfter(db, failure);
            line_.reset();
            passing = isPassingSqliteFailure(failure);
            *error = {HistoryError::Kind::WriteFailed, line_.where(), detail, 0};
        }
        // A lasting failure, such as a file that is no database, would block every row behind this
        // one, so the row is not queued.
        if (!passing) return RecordOutcome::Lost;
        lock.lock();
    } else {
        *error = shared_->reason;
        if (!error->isError()) *error = {HistoryError::Kind::RowsWaitForFile, line_.where(), {}, 0};
    }
    // Only the kind changes; the place and the detail of the failure that was met stay.
    error->kind = HistoryError::Kind::RowsWaitForFile;
    const WaitingRow w{row, onSameId};
    QString why;
    const bool kept = journal_.append({w}, &why);
    // Queued even when the journal failed: the row is then in memory only, which is reported as
    // Lost although the thread still tries it.
    shared_->rows.push_back(w);
    if (!shared_->reason.isError()) shared_->reason = *error;
    shared_->hurry = true;
    shared_->changed.notify_all();
    return kept ? RecordOutcome::Waiting : RecordOutcome::Lost;
}

int LocalStore::waiting() const {
    std::lock_guard lock(shared_->mutex);
    return int(shared_->rows.size());
}

QStringList LocalStore::waitingIds() const {
    std::lock_guard lock(shared_->mutex);
    QStringList ids;
    for (const WaitingRow& w : shared_->rows) ids << w.row.id;
    return ids;
}

std::vector<HistoryRow> LocalStore::waitingOpenAttempts() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<HistoryRow> open;
    for (const WaitingRow& w : shared_->rows) {
        // A later row with the same id replaces the earlier one. With A writing, B writing, A
        // finished, only B is left.
        std::erase_if(open, [&](const HistoryRow& r) { return r.id == w.row.id; });
        if (w.row.result == kHistoryWritingResult) open.push_back(w.row);
    }
    return open;
}

HistoryError LocalStore::waitingReason() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->rows.empty() ? HistoryError{} : shared_->reason;
}

void LocalStore::hurry() {
    std::lock_guard lock(shared_->mutex);
    shared_->hurry = true;
    // notify_all, because both the thread and waitUntilStored() sleep on this condition, and
    // waking just one could miss the thread.
    shared_->changed.notify_all();
}

bool LocalStore::waitUntilStored(int milliseconds) {
    // Before the lock, since hurry() takes the same mutex.
    hurry();
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return shared_->rows.empty(); });
}
