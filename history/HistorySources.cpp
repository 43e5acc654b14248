/*
 * Picks the database a history view reads from and runs the reading statements on it. resolve()
 * and loadedFrom() hand out a HistorySource, which the free functions at the end query; after a
 * failed statement, failed() drops its connection so that the next request opens another.
 * Connections open on first use and are then reused without a second look at the schema version.
 * Nothing here locks: connections, retry timer and totals belong to one thread.
 */
#include "history/HistorySources.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include "history/HistoryQuerySql.h"
#include "history/HistorySchema.h"
#include "history/LocalStore.h"

namespace {

// How long the check for new rows keeps to the waiting rows before it tries the server again.
constexpr int kServerRetryMs = 6000;

// Only read here: a database of a newer program is shown by a newer program. A database
// without the history's tables yet (version 0) is not usable and no error either.
bool usableVersion(QSqlDatabase& db, const QString& where, HistoryError* error) {
    const int version = readSchemaVersion(db, where, error);
    if (version > kHistorySchemaVersion)
        *error = {HistoryError::Kind::NewerSchema, where, {}, version};
    return version >= 1 && version <= kHistorySchemaVersion;
}

}  // namespace

HistoryDatabases::HistoryDatabases(HistoryTarget target)
    : target_(std::move(target)),
      localName_(newHistoryConnectionName("view-local")),
      serverName_(newHistoryConnectionName("view-server")) {}

HistoryDatabases::~HistoryDatabases() {
    removeHistoryConnection(localName_);
    removeHistoryConnection(serverName_);
}

HistorySource HistoryDatabases::resolve(bool soon) {
    if (!isServer()) return local();
    if (target_.kind == HistoryTarget::Kind::Refused) return waitingRows(target_.refusal);
    // After a failure at 0 s, a check at 4 s gets the waiting rows and the remembered error at
    // once, and one at 7 s tries the server again. A request that is not soon tries it each time.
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

// Does not fall back to the other place: a page's offset counts rows of the table the view was
// loaded from and would point at different rows in the other one. An unreachable server gives an
// invalid db with the error.
HistorySource HistoryDatabases::loadedFrom(bool waiting) {
    if (!isServer()) return local();
    if (waiting) return local();
    HistoryError error;
    QSqlDatabase db = server(&error);
    if (db.isValid()) return {db, QStringLiteral("history"), false, {}, target_.display()};
    return {{}, {}, false, error, target_.display()};
}

void HistoryDatabases::failed(const HistorySource& source) {
    if (source.db.connectionName() == serverName_)
        removeHistoryConnection(serverName_);
    else
        removeHistoryConnection(localName_);
}

HistoryDatabases::KnownTotal* HistoryDatabases::knownTotal(const HistorySource& source) {
    // The table name is checked as well because loadedFrom(true) hands out outbox rows without the
    // waiting mark.
    if (source.waiting || source.table != QLatin1String("history")) return nullptr;
    // A first request creates the entry with lastSeq -1 and total 0. Map entries do not move, so
    // the pointer outlasts later additions.
    return &totals_[source.where];
}

HistorySource HistoryDatabases::waitingRows(const HistoryError& serverError) {
    HistorySource s = local();
    s.waiting = true;
    if (!s.error.isError()) s.error = serverError;
    return s;
}

HistorySource HistoryDatabases::local() {
    const QString table = isServer() ? QStringLiteral("outbox") : QStringLiteral("history");
    const QString where = QDir::toNativeSeparators(target_.localFile);
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    if (db.isOpen()) return {db, table, false, {}, where};
    // A file that does not exist yet is an empty history, and is not created.
    if (!QFileInfo::exists(target_.localFile)) return {{}, table, false, {}, where};
    removeHistoryConnection(localName_);
    db = addSqliteConnection(localName_, target_.localFile);
    if (!db.open())
        return {{},
                table,
                false,
                {HistoryError::Kind::CannotOpen, where, db.lastError().databaseText().trimmed(), 0},
                where};
    HistoryError error;
    if (!usableVersion(db, where, &error)) {
        // Closed so that the next request does not take the isOpen() shortcut and reads the
        // version again: the tables may have been created by then.
        db.close();
        return {{}, table, false, error, where};
    }
    return {db, table, false, {}, where};
}

QSqlDatabase HistoryDatabases::server(HistoryError* error) {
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
        // The limit holds for the session, so one SET per connection is enough; it comes before
        // the version check so that this is bounded too. A limit changed later takes effect only
        // with the next connection.
        if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(serverStatementTimeoutMs_))) {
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

HistoryError historyReadError(const HistorySource& source, const QSqlError& e) {
    const QString detail = historyErrorDetail(e);
    const bool server = source.db.driverName() == QLatin1String("QPSQL");
    return {server ? HistoryError::serverKindOf(detail) : HistoryError::Kind::CannotOpen,
            source.where, detail, 0};
}

bool runHistoryQuery(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

qint64 historyNumber(const HistorySource& source, const QString& sql, const QVariantList& values,
                     HistoryError* error) {
    QSqlQuery q(source.db);
    // -1 stands for a failed statement and for one without a row. max() over an empty table does
    // give a row, holding NULL, which reads as 0.
    if (!runHistoryQuery(q, sql, values) || !q.next()) {
        *error = historyReadError(source, q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}

bool readHistoryRows(const HistorySource& source, const HistoryQuery& query, int limit,
                     qint64 offset, std::vector<HistoryRow>* rows, HistoryError* error) {
    QVariantList values;
    QSqlQuery q(source.db);
    // The call that builds the SQL also fills values, in the same argument list. This works
    // because runHistoryQuery takes values by reference and reads them only in its body; taken by
    // value, they could be copied while still empty.
    if (!runHistoryQuery(q, historySelectSql(query, source.table, limit, offset, &values),
                         values)) {
        *error = historyReadError(source, q.lastError());
        return false;
    }
    while (q.next()) rows->push_back(historyRowFromQuery(q, 0));
    return true;
}
