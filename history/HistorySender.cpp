#include "history/HistorySender.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <vector>

#include "history/HistorySchema.h"
#include "history/LocalStore.h"

int outboxCount(LocalFile& outbox) {
    HistoryError e;
    if (!outbox.ready(&e)) return -1;
    QSqlQuery q(outbox.db());
    if (q.exec(QStringLiteral("SELECT count(*) FROM outbox")) && q.next())
        return q.value(0).toInt();
    return -1;
}

namespace {

// Moves the outbox's rows to the server in order, on its own thread with its own connections.
class Sender {
  public:
    // Rows sent per transaction.
    static constexpr int kBatch = 500;
    static constexpr int kFirstBackoffMs = 500;
    static constexpr int kLongestBackoffMs = 8000;
    static constexpr int kHurriedRetryMs = 250;

    Sender(HistorySenderState& state, HistoryTarget target)
        : state_(state),
          target_(std::move(target)),
          outbox_(target_.localFile, 5000),
          serverName_(newHistoryConnectionName("server")) {}
    ~Sender() { removeHistoryConnection(serverName_); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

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

  private:
    enum class Step { Idle, MoreWaiting, Failed };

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

    HistorySenderState& state_;
    HistoryTarget target_;
    LocalFile outbox_;
    QString serverName_;
    bool checked_ = false;
    std::vector<qint64> refused_;  // for the rest of this run
};

}  // namespace

void runHistorySender(std::shared_ptr<HistorySenderState> state, HistoryTarget target) {
    Sender sender(*state, std::move(target));
    sender.loop();
}
