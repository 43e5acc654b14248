/*
 * Answers the History window's requests for rows and counts on one worker thread, so a slow
 * database does not block the caller. load, fetch and poll queue a Request, readerLoop takes them
 * in order, answer runs the SQL, and post sends the result back as a queued signal. Tickets tie
 * answers to requests; supersede makes the older ones void, both while they wait and when their
 * answer is ready.
 */
#include "history/HistoryReader.h"

#include <QVariant>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "history/HistoryQuerySql.h"
#include "history/HistorySources.h"
#include "util/DetachedWorker.h"

// Empty or blank text gives false, as it means no filter. " 42 " is a number after trimming; "12a"
// is not, nor are digits too long for 64 bits.
bool HistoryFilter::textIsNotANumber() const {
    const QString t = text.trimmed();
    bool isNumber = false;
    t.toLongLong(&isNumber);
    return !t.isEmpty() && !isNumber;
}

namespace {

struct Request {
    HistoryAnswer::Kind kind;
    quint64 ticket;
    HistoryQuery query;
    qint64 offset = 0;
    int pageSize = 0;
    bool count = true;
};

// Page reads rows only, from the place the view was loaded from. Load finds the newest seq, the
// counts and the first page; Poll finds the newest seq and counts only what was added since. A
// negative number from historyNumber means failure and ends in fail().
HistoryAnswer answer(HistoryDatabases& dbs, const Request& r) {
    HistoryAnswer a;
    a.kind = r.kind;
    a.ticket = r.ticket;
    HistoryQuery query = r.query;
    const HistorySource source = r.kind == HistoryAnswer::Kind::Page
                                     ? dbs.loadedFrom(query.waiting)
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
        if (!readHistoryRows(source, query, r.pageSize, r.offset, &a.rows, &error)) return fail();
        return a;
    }
    // Another order of the rows shown: the same rows, already counted.
    if (r.kind == HistoryAnswer::Kind::Load && !r.count && source.waiting == query.waiting &&
        query.lastSeq > 0) {
        a.lastSeq = query.lastSeq;
        if (!readHistoryRows(source, query, r.pageSize, 0, &a.rows, &error)) return fail();
        return a;
    }
    a.lastSeq = historyNumber(
        source, QStringLiteral("SELECT coalesce(max(seq), 0) FROM %1").arg(source.table), {},
        &error);
    if (a.lastSeq < 0) return fail();
    // Poll: what came since the view was loaded, from the place it was loaded from.
    const qint64 after = r.kind == HistoryAnswer::Kind::Poll ? query.lastSeq : -1;
    // seq values of two different places cannot be compared, so no new rows are counted; the
    // waiting flag in the answer shows the change.
    if (r.kind == HistoryAnswer::Kind::Poll && source.waiting != query.waiting) return a;
    query.lastSeq = a.lastSeq;
    QVariantList values;
    HistoryDatabases::KnownTotal* known = after < 0 ? dbs.knownTotal(source) : nullptr;
    // With 500 rows known up to seq 600 and a newest seq of 620, only 601 to 620 are counted; 18
    // rows there make 518. If the newest seq is below the known one, the total is counted afresh.
    if (known && known->lastSeq >= 0 && known->lastSeq <= a.lastSeq) {
        // Only the rows since the last count: an index range, not the whole table.
        const qint64 since = historyNumber(
            source,
            QStringLiteral("SELECT count(*) FROM %1 WHERE seq > ? AND seq <= ?").arg(source.table),
            {known->lastSeq, a.lastSeq}, &error);
        a.total = since < 0 ? -1 : known->total + since;
    } else {
        a.total = historyNumber(source, historyCountSql(query, source.table, after, false, &values),
                                values, &error);
    }
    if (a.total < 0) return fail();
    if (known) *known = {a.lastSeq, a.total};
    // The total's count may have left values here, and historyCountSql appends.
    values.clear();
    // Without a filter every row matches.
    const bool unfiltered = query.filter.text.trimmed().isEmpty() && !query.filter.from.isValid() &&
                            !query.filter.to.isValid();
    a.matching =
        unfiltered
            ? a.total
            : historyNumber(source, historyCountSql(query, source.table, after, true, &values),
                            values, &error);
    if (a.matching < 0) return fail();
    if (r.kind == HistoryAnswer::Kind::Load) {
        query.waiting = source.waiting;
        if (!readHistoryRows(source, query, r.pageSize, 0, &a.rows, &error)) return fail();
    }
    return a;
}

}  // namespace

// ----- the reader ----------------------------------------------------------------------------

struct HistoryReader::Shared {
    // Guards every member below; both the reader's methods and the worker take it.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request> requests;
    quint64 superseded = 0;
    bool stop = false;
    HistoryReader* owner = nullptr;  // cleared when the reader goes; answers are then dropped

    void post(HistoryAnswer a) {
        std::lock_guard lock(mutex);
        // Checked again here because the ticket may have been superseded while the query ran. The
        // superseding ticket itself still gets through.
        if (!owner || a.ticket < superseded) return;
        HistoryReader* to = owner;
        QMetaObject::invokeMethod(
            to, [to, a = std::move(a)] { emit to->answered(a); }, Qt::QueuedConnection);
    }
};

namespace {

void readerLoop(std::shared_ptr<HistoryReader::Shared> shared, HistoryTarget target) {
    {
        // Created on the worker, as Qt allows a database connection to be used only by the thread
        // that made it.
        HistoryDatabases dbs(std::move(target));
        while (true) {
            Request r;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock,
                                     [&] { return shared->stop || !shared->requests.empty(); });
                // Requests still queued are left unanswered.
                if (shared->stop) break;
                r = shared->requests.front();
                shared->requests.pop_front();
                if (r.ticket < shared->superseded) continue;
            }
            // Runs without the lock, so new requests and supersede() need not wait for the
            // database.
            shared->post(answer(dbs, r));
        }
    }
}

}  // namespace

HistoryReader::HistoryReader(const HistoryTarget& target, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    DetachedWorker::start([shared = shared_, target] { readerLoop(shared, target); },
                          DetachedWorker::AtExit::Wait);
}

// Does not wait for a running query: its answer finds no owner and is dropped, and the loop then
// sees stop.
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

// max keeps the mark from falling: after supersede(7), a late supersede(5) does not bring tickets
// 5 and 6 back.
void HistoryReader::supersede(quint64 ticket) {
    std::lock_guard lock(shared_->mutex);
    shared_->superseded = std::max(shared_->superseded, ticket);
}
