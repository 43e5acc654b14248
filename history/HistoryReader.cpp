#include "history/HistoryReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "history/HistorySchema.h"

bool HistoryFilter::textIsNotANumber() const {
    const QString t = text.trimmed();
    bool isNumber = false;
    t.toLongLong(&isNumber);
    return !t.isEmpty() && !isNumber;
}

namespace {

constexpr int kColumnCount = int(std::size(kHistorySortColumns));
// How long the program's end waits for a query or an export still running on a stuck server.
constexpr int kExitWaitMs = 2000;
// How long the check for new rows keeps to the waiting rows before it tries the server again.
constexpr int kServerRetryMs = 6000;
// A server export may take longer than one page; the user can cancel it any time.
constexpr int kExportStatementTimeoutMs = 120000;

// The window never waits for its threads: a closed window leaves a query on a stuck server to its
// time-out. Only the program's end waits for them a short, bounded time, so that none is still
// using the database drivers while they are unloaded.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

RunningThreads& runningThreads() {
    static auto* threads = new RunningThreads;  // outlives every thread: never destroyed
    return *threads;
}

void waitForThreadsAtExit() {
    RunningThreads& t = runningThreads();
    std::unique_lock lock(t.mutex);
    t.done.wait_for(lock, std::chrono::milliseconds(kExitWaitMs), [&] { return t.count == 0; });
}

template <typename F>
void startThread(F&& f) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        if (QCoreApplication::instance()) qAddPostRoutine(waitForThreadsAtExit);
    });
    RunningThreads& t = runningThreads();
    {
        std::lock_guard lock(t.mutex);
        ++t.count;
    }
    std::thread([f = std::forward<F>(f), &t]() mutable {
        f();
        std::lock_guard lock(t.mutex);
        --t.count;
        t.done.notify_all();
    }).detach();
}

QString newConnectionName(const char* kind) {
    return QStringLiteral("kravix-history-%1-%2")
        .arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// ----- SQL: built of column names only, every value bound in the order of values ---------------

// Rows in (afterSeq, lastSeq] matching the dates.
QString seqAndDates(const HistoryQuery& query, qint64 afterSeq, QVariantList* values) {
    QString sql = QStringLiteral("seq <= ?");
    values->append(query.lastSeq);
    if (afterSeq >= 0) {
        sql += QStringLiteral(" AND seq > ?");
        values->append(afterSeq);
    }
    if (query.filter.from.isValid()) {
        sql += QStringLiteral(" AND time_utc >= ?");
        values->append(historyTimeText(query.filter.from.startOfDay()));
    }
    if (query.filter.to.isValid()) {
        sql += QStringLiteral(" AND time_utc < ?");
        values->append(historyTimeText(query.filter.to.addDays(1).startOfDay()));
    }
    return sql;
}

QString orderBy(const HistoryQuery& query) {
    const int column = std::clamp(query.sortColumn, 0, kColumnCount - 1);
    const QLatin1String name(kHistorySortColumns[column]);
    const QString direction = query.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QString sql = QStringLiteral(" ORDER BY ") + name + direction;
    // Rows without a value come first going up and last going down, on either database.
    if (name == QLatin1String("gtin") || name == QLatin1String("serial") ||
        name == QLatin1String("verified"))
        sql += query.ascending ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
    // Equal values in time order: what each column's index holds anyway.
    if (column != 0) sql += QStringLiteral(", time_utc") + direction;
    return sql + QStringLiteral(", seq") + direction;
}

// The rows the query matches in its order, a page of them (limit >= 0) or all.
QString selectSql(const HistoryQuery& query, const QString& table, int limit, qint64 offset,
                  QVariantList* values) {
    const QString columns = historyColumnList();
    const QString order = orderBy(query);
    const QString text = query.filter.text.trimmed();
    const qint64 number = text.toLongLong();
    QString sql;
    if (text.isEmpty()) {
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(columns, table) +
              seqAndDates(query, -1, values) + order;
    } else if (query.filter.textIsNotANumber()) {
        return QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(columns, table);
    } else if (limit < 0) {
        values->append(number);
        values->append(number);
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE (gtin = ? OR serial = ?) AND ")
                  .arg(columns, table) +
              seqAndDates(query, -1, values) + order;
    } else {
        // One page of each column, merged: each comes straight off its index in the shown
        // order, where "gtin = ? OR serial = ?" would collect and sort every match first.
        QString branches;
        for (const char* column : {"gtin", "serial"}) {
            if (!branches.isEmpty()) branches += QStringLiteral(" UNION ");
            values->append(number);
            branches += QStringLiteral("SELECT * FROM (SELECT seq, %1 FROM %2 WHERE %3 = ? AND ")
                            .arg(columns, table, QLatin1String(column)) +
                        seqAndDates(query, -1, values) + order +
                        QStringLiteral(" LIMIT ?) AS by_%1").arg(QLatin1String(column));
            values->append(qlonglong(offset + limit));
        }
        sql = QStringLiteral("SELECT %1 FROM (%2) AS matches").arg(columns, branches) + order;
    }
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values->append(limit);
        values->append(offset);
    }
    return sql;
}

// How many rows in (afterSeq, lastSeq] the filter matches (withFilter) or there are.
QString countSql(const HistoryQuery& query, const QString& table, qint64 afterSeq, bool withFilter,
                 QVariantList* values) {
    const QString text = query.filter.text.trimmed();
    if (!withFilter) {
        HistoryQuery all = query;
        all.filter = {};
        return QStringLiteral("SELECT count(*) FROM %1 WHERE ").arg(table) +
               seqAndDates(all, afterSeq, values);
    }
    if (query.filter.textIsNotANumber()) return QStringLiteral("SELECT 0");
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE ").arg(table);
    if (!text.isEmpty()) {
        sql += QStringLiteral("(gtin = ? OR serial = ?) AND ");
        values->append(text.toLongLong());
        values->append(text.toLongLong());
    }
    return sql + seqAndDates(query, afterSeq, values);
}

// ----- connections, on the worker's own thread ------------------------------------------------

struct Source {
    QSqlDatabase db;  // invalid: nothing to read (no file yet, no table yet, or an error)
    QString table;
    bool waiting = false;
    HistoryError error;
    QString where;  // the file or the server, for messages
};

// The reading side of a history: the SQLite file, or the server with the local outbox beside it.
class Databases {
  public:
    explicit Databases(HistoryTarget target)
        : target_(std::move(target)),
          localName_(newConnectionName("view-local")),
          serverName_(newConnectionName("view-server")) {}
    ~Databases() {
        removeHistoryConnection(localName_);
        removeHistoryConnection(serverName_);
    }
    Databases(const Databases&) = delete;
    Databases& operator=(const Databases&) = delete;

    bool isServer() const { return target_.kind != HistoryTarget::Kind::SqliteFile; }

    // Where a new view reads: the server when it answers, the rows waiting locally otherwise.
    // A check for new rows (soon) tries a server that just failed only now and then: each try
    // may take the connect time-out, and pages wait behind it.
    Source resolve(bool soon) {
        if (!isServer()) return local();
        if (target_.kind == HistoryTarget::Kind::Refused) return waitingRows(target_.refusal);
        if (soon && lastFailure_.isValid() && !lastFailure_.hasExpired(kServerRetryMs))
            return waitingRows(lastError_);
        HistoryError error;
        QSqlDatabase db = server(&error);
        if (db.isValid()) {
            lastFailure_.invalidate();
            return {db, QStringLiteral("history"), false, {}, target_.display()};
        }
        lastFailure_.start();
        lastError_ = error;
        return waitingRows(error);
    }
    // Where the next page of a view comes from: the place it was loaded from.
    Source same(bool waiting) {
        if (!isServer()) return local();
        if (waiting) return local();
        HistoryError error;
        QSqlDatabase db = server(&error);
        if (db.isValid()) return {db, QStringLiteral("history"), false, {}, target_.display()};
        return {{}, {}, false, error, target_.display()};
    }
    // A statement failed: the next request connects anew.
    void failed(const Source& source) {
        if (source.db.connectionName() == serverName_)
            removeHistoryConnection(serverName_);
        else
            removeHistoryConnection(localName_);
    }
    void setServerStatementTimeout(int milliseconds) { serverStatementTimeoutMs_ = milliseconds; }

    // How many rows the history table of the source held up to a seq, as counted before: the
    // rows of a history are never taken away, so a later total counts only the rows since. The
    // outbox's rows leave for the server: it is counted whole (it is small).
    struct KnownTotal {
        qint64 lastSeq = -1;
        qint64 total = 0;
    };
    KnownTotal* knownTotal(const Source& source) {
        if (source.waiting || source.table != QLatin1String("history")) return nullptr;
        return &totals_[source.where];
    }

  private:
    Source waitingRows(const HistoryError& serverError) {
        Source s = local();
        s.waiting = true;
        if (!s.error.isError()) s.error = serverError;
        return s;
    }

    Source local() {
        const QString table = isServer() ? QStringLiteral("outbox") : QStringLiteral("history");
        const QString where = QDir::toNativeSeparators(target_.localFile);
        QSqlDatabase db = QSqlDatabase::database(localName_, false);
        if (db.isOpen()) return {db, table, false, {}, where};
        // A file that does not exist yet is an empty history, and is not created.
        if (!QFileInfo::exists(target_.localFile)) return {{}, table, false, {}, where};
        removeHistoryConnection(localName_);
        db = addSqliteConnection(localName_, target_.localFile);
        if (!db.open())
            return {
                {},
                table,
                false,
                {HistoryError::Kind::CannotOpen, where, db.lastError().databaseText().trimmed(), 0},
                where};
        HistoryError error;
        if (!usableVersion(db, where, &error)) {
            db.close();
            return {{}, table, false, error, where};
        }
        return {db, table, false, {}, where};
    }

    QSqlDatabase server(HistoryError* error) {
        QSqlDatabase db = QSqlDatabase::database(serverName_, false);
        if (db.isOpen()) return db;
        removeHistoryConnection(serverName_);
        db = addServerConnection(serverName_, target_);
        if (!db.open()) {
            const QString detail = historyErrorDetail(db.lastError());
            *error = {HistoryError::serverKindOf(detail), target_.display(), detail, 0};
            return {};
        }
        // Without its time limit a query on a stalled server could hold the window for ever.
        if (serverStatementTimeoutMs_ > 0) {
            QSqlQuery q(db);
            if (!q.exec(
                    QStringLiteral("SET statement_timeout = %1").arg(serverStatementTimeoutMs_))) {
                const QString detail = historyErrorDetail(q.lastError());
                *error = {HistoryError::serverKindOf(detail), target_.display(), detail, 0};
                db.close();
                return {};
            }
        }
        if (!usableVersion(db, target_.display(), error)) {
            db.close();
            return {};
        }
        return db;
    }

    // Only read here: a database of a newer program is shown by a newer program. A database
    // without the history's tables yet (version 0) is not usable and no error either.
    static bool usableVersion(QSqlDatabase& db, const QString& where, HistoryError* error) {
        const int version = readSchemaVersion(db, where, error);
        if (version > kHistorySchemaVersion)
            *error = {HistoryError::Kind::NewerSchema, where, {}, version};
        return version >= 1 && version <= kHistorySchemaVersion;
    }

    HistoryTarget target_;
    QString localName_;
    QString serverName_;
    int serverStatementTimeoutMs_ = 0;
    QElapsedTimer lastFailure_;
    HistoryError lastError_;
    std::map<QString, KnownTotal> totals_;
};

HistoryError readError(const Source& source, const QSqlError& e) {
    const QString detail = historyErrorDetail(e);
    const bool server = source.db.driverName() == QLatin1String("QPSQL");
    return {server ? HistoryError::serverKindOf(detail) : HistoryError::Kind::CannotOpen,
            source.where, detail, 0};
}

bool run(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

// A single number from a count or max(); -1 on failure.
qint64 number(const Source& source, const QString& sql, const QVariantList& values,
              HistoryError* error) {
    QSqlQuery q(source.db);
    if (!run(q, sql, values) || !q.next()) {
        *error = readError(source, q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}

bool readRows(const Source& source, const HistoryQuery& query, int limit, qint64 offset,
              std::vector<HistoryRow>* rows, HistoryError* error) {
    QVariantList values;
    QSqlQuery q(source.db);
    if (!run(q, selectSql(query, source.table, limit, offset, &values), values)) {
        *error = readError(source, q.lastError());
        return false;
    }
    while (q.next()) rows->push_back(historyRowFromQuery(q, 0));
    return true;
}

struct Request {
    HistoryAnswer::Kind kind;
    quint64 ticket;
    HistoryQuery query;
    qint64 offset = 0;
    int pageSize = 0;
    bool count = true;
};

HistoryAnswer answer(Databases& dbs, const Request& r) {
    HistoryAnswer a;
    a.kind = r.kind;
    a.ticket = r.ticket;
    HistoryQuery query = r.query;
    const Source source = r.kind == HistoryAnswer::Kind::Page
                              ? dbs.same(query.waiting)
                              : dbs.resolve(r.kind == HistoryAnswer::Kind::Poll);
    a.waiting = source.waiting;
    a.error = source.error;
    if (!source.db.isValid()) {
        a.lastSeq = 0;
        a.matching = a.total = 0;
        return a;
    }
    HistoryError error;
    auto fail = [&] {
        a.error = error;
        a.rows.clear();
        dbs.failed(source);
        return a;
    };
    if (r.kind == HistoryAnswer::Kind::Page) {
        if (!readRows(source, query, r.pageSize, r.offset, &a.rows, &error)) return fail();
        return a;
    }
    // Another order of the rows shown: the same rows, already counted.
    if (r.kind == HistoryAnswer::Kind::Load && !r.count && source.waiting == query.waiting &&
        query.lastSeq > 0) {
        a.lastSeq = query.lastSeq;
        if (!readRows(source, query, r.pageSize, 0, &a.rows, &error)) return fail();
        return a;
    }
    a.lastSeq =
        number(source, QStringLiteral("SELECT coalesce(max(seq), 0) FROM %1").arg(source.table), {},
               &error);
    if (a.lastSeq < 0) return fail();
    // Poll: what came since the view was loaded, from the place it was loaded from.
    const qint64 after = r.kind == HistoryAnswer::Kind::Poll ? query.lastSeq : -1;
    if (r.kind == HistoryAnswer::Kind::Poll && source.waiting != query.waiting) return a;
    query.lastSeq = a.lastSeq;
    QVariantList values;
    Databases::KnownTotal* known = after < 0 ? dbs.knownTotal(source) : nullptr;
    if (known && known->lastSeq >= 0 && known->lastSeq <= a.lastSeq) {
        // Only the rows since the last count: an index range, not the whole table.
        const qint64 since = number(
            source,
            QStringLiteral("SELECT count(*) FROM %1 WHERE seq > ? AND seq <= ?").arg(source.table),
            {known->lastSeq, a.lastSeq}, &error);
        a.total = since < 0 ? -1 : known->total + since;
    } else {
        a.total =
            number(source, countSql(query, source.table, after, false, &values), values, &error);
    }
    if (a.total < 0) return fail();
    if (known) *known = {a.lastSeq, a.total};
    values.clear();
    // Without a filter every row matches.
    const bool unfiltered = query.filter.text.trimmed().isEmpty() && !query.filter.from.isValid() &&
                            !query.filter.to.isValid();
    a.matching = unfiltered ? a.total
                            : number(source, countSql(query, source.table, after, true, &values),
                                     values, &error);
    if (a.matching < 0) return fail();
    if (r.kind == HistoryAnswer::Kind::Load) {
        query.waiting = source.waiting;
        if (!readRows(source, query, r.pageSize, 0, &a.rows, &error)) return fail();
    }
    return a;
}

}  // namespace

// ----- the reader ----------------------------------------------------------------------------

struct HistoryReader::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request> requests;
    quint64 superseded = 0;
    bool stop = false;
    HistoryReader* owner = nullptr;  // cleared when the reader goes; answers are then dropped

    void post(HistoryAnswer a) {
        std::lock_guard lock(mutex);
        if (!owner || a.ticket < superseded) return;
        HistoryReader* to = owner;
        QMetaObject::invokeMethod(
            to, [to, a = std::move(a)] { emit to->answered(a); }, Qt::QueuedConnection);
    }
};

namespace {

void readerLoop(std::shared_ptr<HistoryReader::Shared> shared, HistoryTarget target) {
    {
        Databases dbs(std::move(target));
        while (true) {
            Request r;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock,
                                     [&] { return shared->stop || !shared->requests.empty(); });
                if (shared->stop) break;
                r = shared->requests.front();
                shared->requests.pop_front();
                if (r.ticket < shared->superseded) continue;
            }
            shared->post(answer(dbs, r));
        }
    }
}

}  // namespace

HistoryReader::HistoryReader(const HistoryTarget& target, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    startThread([shared = shared_, target] { readerLoop(shared, target); });
}

HistoryReader::~HistoryReader() {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->stop = true;
    shared_->changed.notify_all();
}

void HistoryReader::load(quint64 ticket, const HistoryQuery& query, int pageSize, bool count) {
    std::lock_guard lock(shared_->mutex);
    shared_->requests.push_back({HistoryAnswer::Kind::Load, ticket, query, 0, pageSize, count});
    shared_->changed.notify_all();
}

void HistoryReader::fetch(quint64 ticket, const HistoryQuery& query, qint64 offset, int pageSize) {
    std::lock_guard lock(shared_->mutex);
    shared_->requests.push_back({HistoryAnswer::Kind::Page, ticket, query, offset, pageSize});
    shared_->changed.notify_all();
}

void HistoryReader::poll(quint64 ticket, const HistoryQuery& query) {
    std::lock_guard lock(shared_->mutex);
    shared_->requests.push_back({HistoryAnswer::Kind::Poll, ticket, query, 0, 0});
    shared_->changed.notify_all();
}

void HistoryReader::supersede(quint64 ticket) {
    std::lock_guard lock(shared_->mutex);
    shared_->superseded = std::max(shared_->superseded, ticket);
}

// ----- the export ----------------------------------------------------------------------------

QByteArray historyCsvField(const QString& text, bool textColumn) {
    QByteArray field = text.toUtf8();
    // A spreadsheet would run these as a formula; the quote makes it show the text.
    if (textColumn && !field.isEmpty() && std::strchr("=+-@\t\r", field.front()) != nullptr)
        field.prepend('\'');
    if (field.contains(',') || field.contains('"') || field.contains('\r') ||
        field.contains('\n')) {
        field.replace("\"", "\"\"");
        field.prepend('"').append('"');
    }
    return field;
}

struct HistoryExport::Shared {
    std::mutex mutex;
    std::atomic<bool> cancelled = false;
    bool reported = false;
    QString path;
    HistoryExport* owner = nullptr;

    void progress(qint64 rows, qint64 expected) {
        std::lock_guard lock(mutex);
        if (!owner || reported) return;
        HistoryExport* to = owner;
        QMetaObject::invokeMethod(
            to, [to, rows, expected] { emit to->progress(rows, expected); }, Qt::QueuedConnection);
    }
    // The first report wins: a cancel is told at once, not when a stuck server lets go.
    void report(const Result& result) {
        std::lock_guard lock(mutex);
        if (reported) return;
        reported = true;
        if (!owner) return;
        HistoryExport* to = owner;
        QMetaObject::invokeMethod(
            to, [to, result] { emit to->finished(result); }, Qt::QueuedConnection);
    }
};

namespace {

using ExportResult = HistoryExport::Result;

ExportResult exportCsv(HistoryExport::Shared& shared, const HistoryTarget& target,
                       const HistoryQuery& query, const QString& path) {
    ExportResult result;
    result.path = path;
    auto fail = [&](const QString& why) {
        result.outcome = ExportResult::Outcome::Failed;
        result.error = why;
        return result;
    };
    Databases dbs(target);
    dbs.setServerStatementTimeout(kExportStatementTimeoutMs);
    const Source source = dbs.same(query.waiting);
    if (source.error.isError() && !source.waiting) return fail(source.error.detail);

    qint64 expected = 0;
    QSqlQuery q(source.db);
    if (source.db.isValid()) {
        HistoryError error;
        QVariantList values;
        expected = number(source, countSql(query, source.table, -1, true, &values), values, &error);
        if (expected < 0) return fail(error.detail);
        values.clear();
        if (!run(q, selectSql(query, source.table, -1, 0, &values), values))
            return fail(historyErrorDetail(q.lastError()));
    }
    shared.progress(0, expected);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QByteArray line;
    for (int c = 0; c < kHistoryColumnCount; ++c) {
        if (c) line += ',';
        line += kHistoryColumns[c];
    }
    line += "\r\n";
    // Numbers stay numbers: only these columns hold text a spreadsheet could take for a formula.
    static constexpr bool kTextColumn[kHistoryColumnCount] = {true,  true, true,  true, false,
                                                              false, true, false, true, false};
    bool written = file.write(line) == line.size();
    auto elapsed = std::chrono::steady_clock::now();
    while (written && source.db.isValid() && q.next()) {
        if (shared.cancelled) break;
        line.clear();
        for (int c = 0; c < kHistoryColumnCount; ++c) {
            if (c) line += ',';
            const QVariant v = q.value(c);
            if (!v.isNull()) line += historyCsvField(historyValueText(v), kTextColumn[c]);
        }
        line += "\r\n";
        written = file.write(line) == line.size();
        ++result.rows;
        if (std::chrono::steady_clock::now() - elapsed > std::chrono::milliseconds(100)) {
            elapsed = std::chrono::steady_clock::now();
            shared.progress(result.rows, expected);
        }
    }
    if (shared.cancelled) {
        file.cancelWriting();
        result.outcome = ExportResult::Outcome::Cancelled;
        return result;
    }
    if (!written) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (q.lastError().isValid()) {
        file.cancelWriting();
        return fail(historyErrorDetail(q.lastError()));
    }
    // Never a file of the header alone: the user is told that nothing matched instead.
    if (result.rows == 0) {
        file.cancelWriting();
        result.outcome = ExportResult::Outcome::Empty;
        return result;
    }
    if (!file.commit()) return fail(file.errorString());
    result.outcome = ExportResult::Outcome::Written;
    return result;
}

void exportThread(std::shared_ptr<HistoryExport::Shared> shared, HistoryTarget target,
                  HistoryQuery query, QString path) {
    shared->report(exportCsv(*shared, target, query, path));
}

}  // namespace

HistoryExport::HistoryExport(const HistoryTarget& target, const HistoryQuery& query,
                             const QString& path, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    shared_->path = path;
    startThread(
        [shared = shared_, target, query, path] { exportThread(shared, target, query, path); });
}

HistoryExport::~HistoryExport() {
    // The thread throws its file away at the next row.
    shared_->cancelled = true;
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void HistoryExport::cancel() {
    shared_->cancelled = true;
    Result result;
    result.outcome = Result::Outcome::Cancelled;
    result.path = shared_->path;
    shared_->report(result);
}

bool HistoryExport::running() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->reported;
}
