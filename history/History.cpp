#include "history/History.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>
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
        HistoryError e = toTell_;
        toTell_ = {};
        if (e.isError()) told_ = true;
        return e;
    }
    HistoryError lastError() const override { return last_; }
    const HistoryTarget& target() const override { return target_; }
    const QString& station() const override { return station_; }

    RecordOutcome record(const HistoryRow& given) noexcept override {
        try {
            HistoryRow row = given;
            if (row.id.isEmpty()) row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (!row.timeUtc.isValid()) row.timeUtc = QDateTime::currentDateTimeUtc();
            if (row.station.isEmpty()) row.station = station_;
            last_ = {};
            return store(row);
        } catch (...) {
            failed({HistoryError::Kind::WriteFailed, target_.display(), {}, 0});
            return RecordOutcome::Lost;
        }
    }

  protected:
    virtual RecordOutcome store(const HistoryRow& row) = 0;

    void failed(const HistoryError& e) {
        last_ = e;
        if (!told_ && !toTell_.isError()) toTell_ = e;
    }

    HistoryTarget target_;
    QString station_;

  private:
    HistoryError last_;
    HistoryError toTell_;
    bool told_ = false;
};

class SqliteHistory final : public HistoryBase {
  public:
    SqliteHistory(HistoryTarget target, QString station)
        : HistoryBase(std::move(target), std::move(station)), file_(target_.localFile) {
        HistoryError e;
        if (!file_.ready(&e)) failed(e);
    }

    int pendingCount() const override { return 0; }

  protected:
    RecordOutcome store(const HistoryRow& row) override {
        HistoryError e;
        if (!file_.ready(&e)) {
            failed(e);
            return RecordOutcome::Lost;
        }
        QSqlDatabase db = file_.db();
        QString detail;
        if (insertHistoryRow(db, HistoryTable::History, row, &detail)) return RecordOutcome::Stored;
        file_.reset();
        failed({HistoryError::Kind::WriteFailed, file_.where(), detail, 0});
        return RecordOutcome::Lost;
    }

  private:
    LocalFile file_;
};

// Rows go to the server; while it does not answer, into the local file's outbox, from which they
// are sent in order before the next row once it answers again.
class ServerHistory final : public HistoryBase {
  public:
    ServerHistory(HistoryTarget target, QString station)
        : HistoryBase(std::move(target), std::move(station)),
          outbox_(target_.localFile),
          serverName_(newConnectionName("server")) {
        HistoryError e;
        if (!outbox_.ready(&e)) failed(e);
        countPending();
        if (target_.kind == HistoryTarget::Kind::Refused) {
            failed(target_.refusal);
            return;
        }
        bool tried = false;
        if (!connectOnce(&tried) || flushOutbox() == Flush::Failed) failed(serverError_);
    }
    ~ServerHistory() override { removeHistoryConnection(serverName_); }

    int pendingCount() const override { return pending_; }

  protected:
    RecordOutcome store(const HistoryRow& row) override {
        if (target_.kind == HistoryTarget::Kind::Refused) {
            failed(target_.refusal);
            return toOutbox(row);
        }
        // A connection that worked for the last row may have died since: it gets one fresh
        // attempt, as does a server that was down, and no more.
        bool tried = false;
        for (int pass = 0; pass < 2; ++pass) {
            if (!connectOnce(&tried)) break;
            const Flush flushed = flushOutbox();
            if (flushed == Flush::MoreWaiting) return toOutbox(row);
            if (flushed == Flush::Done) {
                QSqlDatabase db = server();
                QString detail;
                if (insertHistoryRow(db, HistoryTable::History, row, &detail))
                    return RecordOutcome::Sent;
                serverFailed(detail);
            }
            if (tried) break;
        }
        failed(serverError_);
        return toOutbox(row);
    }

  private:
    enum class Flush { Done, MoreWaiting, Failed };
    // Rows sent per transaction, and per row recorded: a long backlog drains over a few rows
    // instead of holding up one.
    static constexpr int kBatch = 500;
    static constexpr int kBatchesPerRow = 2;

    QSqlDatabase server() const { return QSqlDatabase::database(serverName_, false); }

    bool connectOnce(bool* tried) {
        if (server().isOpen()) return true;
        if (*tried) return false;
        *tried = true;
        removeHistoryConnection(serverName_);
        QSqlDatabase db = addServerConnection(serverName_, target_);
        if (!db.open()) {
            serverError_ = {HistoryError::Kind::ServerUnreachable, target_.display(),
                            db.lastError().databaseText().trimmed(), 0};
        } else if (prepareSchema(db, target_.display(), &serverError_)) {
            return true;
        }
        db.close();
        return false;
    }

    void serverFailed(const QString& detail) {
        serverError_ = {HistoryError::Kind::ServerUnreachable, target_.display(), detail.trimmed(),
                        0};
        server().close();
    }

    void countPending() {
        HistoryError e;
        if (!outbox_.ready(&e)) return;
        QSqlQuery q(outbox_.db());
        if (q.exec(QStringLiteral("SELECT count(*) FROM outbox")) && q.next())
            pending_ = q.value(0).toInt();
    }

    // Sends waiting rows in their order. A local file that cannot be read is told, and does not
    // keep new rows from the server: nothing is lost that way, only the order may suffer.
    Flush flushOutbox() {
        for (int batch = 0; batch < kBatchesPerRow; ++batch) {
            if (pending_ == 0) return Flush::Done;
            HistoryError e;
            if (!outbox_.ready(&e)) {
                failed(e);
                return Flush::Done;
            }
            std::vector<std::pair<qint64, HistoryRow>> rows;
            {
                QSqlQuery q(outbox_.db());
                q.prepare(QStringLiteral("SELECT seq, %1 FROM outbox ORDER BY seq LIMIT ?")
                              .arg(historyColumnList()));
                q.addBindValue(kBatch);
                if (!q.exec()) {
                    failed(
                        {HistoryError::Kind::CannotOpen, outbox_.where(), q.lastError().text(), 0});
                    outbox_.reset();
                    return Flush::Done;
                }
                while (q.next())
                    rows.emplace_back(q.value(0).toLongLong(), historyRowFromQuery(q, 1));
            }
            if (rows.empty()) {
                pending_ = 0;
                return Flush::Done;
            }
            QSqlDatabase db = server();
            QString detail;
            bool sent = db.transaction();
            for (const auto& [seq, row] : rows) {
                if (!sent) break;
                sent = insertHistoryRow(db, HistoryTable::History, row, &detail);
            }
            if (sent) sent = db.commit();
            if (!sent) {
                if (detail.isEmpty()) detail = db.lastError().text();
                db.rollback();
                serverFailed(detail);
                return Flush::Failed;
            }
            // Should this delete not happen, the rows are sent again later: the server keeps
            // the first copy of each id.
            QSqlQuery del(outbox_.db());
            del.prepare(QStringLiteral("DELETE FROM outbox WHERE seq <= ?"));
            del.addBindValue(rows.back().first);
            if (!del.exec()) {
                failed(
                    {HistoryError::Kind::CannotOpen, outbox_.where(), del.lastError().text(), 0});
                outbox_.reset();
                return Flush::Done;
            }
            countPending();
        }
        return pending_ == 0 ? Flush::Done : Flush::MoreWaiting;
    }

    RecordOutcome toOutbox(const HistoryRow& row) {
        HistoryError e;
        if (!outbox_.ready(&e)) {
            failed(e);
            return RecordOutcome::Lost;
        }
        QSqlDatabase db = outbox_.db();
        QString detail;
        if (!insertHistoryRow(db, HistoryTable::Outbox, row, &detail)) {
            outbox_.reset();
            failed({HistoryError::Kind::WriteFailed, outbox_.where(), detail, 0});
            return RecordOutcome::Lost;
        }
        ++pending_;
        return RecordOutcome::Waiting;
    }

    LocalFile outbox_;
    QString serverName_;
    HistoryError serverError_;
    int pending_ = 0;
};

}  // namespace

QString defaultStationName() {
    return QSysInfo::machineHostName();
}

std::unique_ptr<IHistory> openHistory(const QString& station, const QString& historyDatabase,
                                      const QString& dataDir) {
    const QString name = station.trimmed().isEmpty() ? defaultStationName() : station.trimmed();
    HistoryTarget target = HistoryTarget::fromSetting(historyDatabase, dataDir);
    if (target.kind == HistoryTarget::Kind::SqliteFile)
        return std::make_unique<SqliteHistory>(std::move(target), name);
    return std::make_unique<ServerHistory>(std::move(target), name);
}
