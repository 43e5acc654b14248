/*
 * Writes the rows a history query matches to a CSV file on a worker thread and tells the owner
 * about progress and the outcome through queued signals. The constructor starts the thread,
 * exportCsv counts, reads and writes, and Shared carries the state both sides touch. One outcome
 * reaches the owner, whichever of the thread and cancel() reports first. The file at the target
 * path is replaced only once the rows have been written in full.
 */
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "history/HistoryQuerySql.h"
#include "history/HistoryReader.h"
#include "history/HistorySchema.h"
#include "history/HistorySources.h"
#include "util/DetachedWorker.h"

namespace {

// A server export may take longer than one page; the user can cancel it any time.
constexpr int kExportStatementTimeoutMs = 120000;

}  // namespace

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A,B in a text
// column becomes "'=A,B". Quotes in the text are doubled before the outer pair is added, or that
// pair would be doubled too.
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

// Held through a shared_ptr by both the HistoryExport and its thread, so it lasts until the later
// of the two ends. The mutex guards owner and reported; path is set before the thread starts and
// not changed after.
struct HistoryExport::Shared {
    std::mutex mutex;
    std::atomic<bool> cancelled = false;
    bool reported = false;
    QString path;
    HistoryExport* owner = nullptr;

    void progress(qint64 rows, qint64 expected) {
        std::lock_guard lock(mutex);
        // Posting under the lock keeps the owner alive meanwhile, as its destructor takes the same
        // lock. No progress follows a reported outcome.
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
    HistoryDatabases dbs(target);
    dbs.setServerStatementTimeout(kExportStatementTimeoutMs);
    const HistorySource source = dbs.loadedFrom(query.waiting);
    if (source.error.isError() && !source.waiting) return fail(source.error.detail);

    qint64 expected = 0;
    QSqlQuery q(source.db);
    if (source.db.isValid()) {
        HistoryError error;
        QVariantList values;
        expected = historyNumber(source, historyCountSql(query, source.table, -1, true, &values),
                                 values, &error);
        if (expected < 0) return fail(error.detail);
        // historySelectSql appends to the list, so the count's values must go first or the
        // placeholders would get the wrong ones.
        values.clear();
        if (!runHistoryQuery(q, historySelectSql(query, source.table, -1, 0, &values), values))
            return fail(historyErrorDetail(q.lastError()));
    }
    shared.progress(0, expected);

    // Opened only after the query has run, so a database failure touches no file. QSaveFile writes
    // to a temporary file until commit(), which leaves an older export at this path intact on
    // failure or cancel.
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
        // elapsed holds the time of the last report: at most about ten a second, not one queued
        // event per row.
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
    // next() returns false at the end and on an error alike; without this check a lost connection
    // would leave a shortened file that looks complete.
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
    // The thread gets copies and the shared state, not this, so the export object may go while it
    // runs.
    DetachedWorker::start(
        [shared = shared_, target, query, path] { exportThread(shared, target, query, path); },
        DetachedWorker::AtExit::Wait);
}

HistoryExport::~HistoryExport() {
    // The thread throws its file away at the next row.
    shared_->cancelled = true;
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

// The flag stops the thread at its next row, and the outcome it reports later is dropped. After an
// outcome has been reported, the owner hears nothing more.
void HistoryExport::cancel() {
    shared_->cancelled = true;
    Result result;
    result.outcome = Result::Outcome::Cancelled;
    result.path = shared_->path;
    shared_->report(result);
}

// False as soon as an outcome is reported, which after cancel() can be before the thread has
// stopped.
bool HistoryExport::running() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->reported;
}
