#include "history/HistorySchema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <utility>

namespace {

bool isSqlite(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QSQLITE");
}

// The columns as the first version made them; on a server the upgrade to version 4 turns id,
// time_utc and verified into the server's own types.
QString columnsSql(bool sqlite) {
    const QString bigint = sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    return QStringLiteral(
               "id TEXT NOT NULL UNIQUE, time_utc TEXT NOT NULL, station TEXT NOT NULL, "
               "operation TEXT NOT NULL CHECK (operation IN ('write', 'production', 'read')), "
               "gtin %1, serial %1, eeprom TEXT NOT NULL, result %1 NOT NULL, "
               "message TEXT NOT NULL, verified INTEGER CHECK (verified IN (0, 1))")
        .arg(bigint);
}

// The upgrade path: entry i brings a database from version i to version i + 1.
QStringList upgradeStep(int fromVersion, bool sqlite) {
    const QString seq = sqlite ? QStringLiteral("seq INTEGER PRIMARY KEY")
                               : QStringLiteral("seq BIGSERIAL PRIMARY KEY");
    switch (fromVersion) {
        case 0: {
            QStringList s{
                QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"),
                QStringLiteral("CREATE TABLE history (%1, %2)").arg(seq, columnsSql(sqlite)),
            };
            // Only the local file holds rows waiting for a server.
            if (sqlite)
                s << QStringLiteral("CREATE TABLE outbox (%1, %2)").arg(seq, columnsSql(sqlite));
            return s;
        }
        case 1: {
            // What the History window filters and sorts on: a GTIN's or a serial number's rows
            // come off their index newest first. Nulls first, as the window sorts them.
            const QString nulls = sqlite ? QString() : QStringLiteral(" NULLS FIRST");
            return {
                QStringLiteral("CREATE INDEX history_time ON history (time_utc, seq)"),
                QStringLiteral("CREATE INDEX history_gtin ON history (gtin%1, time_utc, seq)")
                    .arg(nulls),
                QStringLiteral("CREATE INDEX history_serial ON history (serial%1, time_utc, seq)")
                    .arg(nulls),
            };
        }
        case 2: {
            // Rows once held the step's own code (0, the driver's negative code, -2 Basic, -3
            // foreign, -4 not verified, -114 no GTIN) and 0 for a write whose read-back failed or
            // a read that found no ECG. They take the result codes the command line shares; where
            // a number meant two things, the message the user saw decides.
            const QString mapping = QStringLiteral(
                "UPDATE %1 SET result = CASE "
                "WHEN result = 0 AND verified = 0 THEN 9 "
                "WHEN result = 0 AND operation = 'read' AND message IN "
                "('no ecg or wrong ecg connected', 'kein EVG oder falsches EVG kontaktiert') "
                "THEN 5 "
                "WHEN result = 0 THEN 0 "
                "WHEN result = -114 THEN 5 "
                "WHEN result = -2 AND message LIKE 'Tarnel Basic ECG%' THEN 6 "
                "WHEN result = -3 AND (message LIKE 'No Tarnel ECG%' OR message LIKE "
                "'Kein Tarnel ECG%') THEN 7 "
                "WHEN result = -4 AND (message LIKE 'Verification failed%' OR message LIKE "
                "'Prüfung fehlgeschlagen%') THEN 9 "
                "ELSE 8 END");
            QStringList s{mapping.arg(QStringLiteral("history"))};
            if (sqlite) s << mapping.arg(QStringLiteral("outbox"));
            return s;
        }
        case 3: {
            // An administrator's own queries compare times, ids and flags as such on the server.
            // The local file keeps its text times: SQLite has no such types. One statement, so
            // the table is rewritten once and its indexes rebuilt with it.
            if (sqlite) return {};
            return {QStringLiteral(
                "ALTER TABLE history DROP CONSTRAINT IF EXISTS history_verified_check, "
                "ALTER COLUMN id TYPE uuid USING id::uuid, "
                "ALTER COLUMN time_utc TYPE timestamptz USING time_utc::timestamptz, "
                "ALTER COLUMN verified TYPE boolean USING verified <> 0")};
        }
        case 4: {
            // Every other column the History window sorts by, in the order it sorts: a
            // descending sort of a large history then reads its first page off the index.
            QStringList s;
            for (const char* column :
                 {"station", "operation", "result", "message", "eeprom", "verified"}) {
                const QString nulls = !sqlite && qstrcmp(column, "verified") == 0
                                          ? QStringLiteral(" NULLS FIRST")
                                          : QString();
                s << QStringLiteral("CREATE INDEX history_%1 ON history (%1%2, time_utc, seq)")
                         .arg(QLatin1String(column), nulls);
            }
            return s;
        }
    }
    return {};
}

// Where the schema's statements note their latest database error while prepareSchema runs, for
// callers that tell a passing failure (a locked file) from a lasting one. A pointer to the
// caller's own error, never a thread_local error itself: with MinGW a thread_local object is
// destroyed at its thread's end after its storage was freed.
thread_local QSqlError* tSchemaFailure = nullptr;

bool failedWith(const QSqlError& e, QString* error) {
    if (tSchemaFailure) *tSchemaFailure = e;
    if (error) *error = historyErrorDetail(e);
    return false;
}

bool exec(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    return failedWith(q.lastError(), error);
}

// 0 or 1; -1 when the catalogue cannot be read (a file that is no database, say: SQLite's own
// reason comes from the prepare, which then fails).
int tableExists(QSqlDatabase& db, const QString& table, QString* error) {
    QSqlQuery q(db);
    if (!q.prepare(isSqlite(db)
                       ? QStringLiteral("SELECT count(*) FROM sqlite_master "
                                        "WHERE type = 'table' AND name = ?")
                       : QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables "
                                        "WHERE schemaname = current_schema() AND tablename = ?")))
        return failedWith(q.lastError(), error) ? 0 : -1;
    q.addBindValue(table);
    if (!q.exec() || !q.next()) return failedWith(q.lastError(), error) ? 0 : -1;
    return q.value(0).toLongLong() > 0 ? 1 : 0;
}

// The names of the triggers and rules on the history's tables; nullopt when the catalogue cannot
// be read.
std::optional<QStringList> foreignTriggers(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    const QString sql =
        isSqlite(db)
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name")
            : QStringLiteral(
                  "SELECT t.tgname::text FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c "
                  "ON c.oid = t.tgrelid WHERE NOT t.tgisinternal AND c.relnamespace = "
                  "current_schema()::regnamespace AND c.relname IN ('history', "
                  "'schema_version') UNION ALL SELECT rulename::text FROM pg_catalog.pg_rules "
                  "WHERE schemaname = current_schema() AND tablename IN ('history', "
                  "'schema_version') ORDER BY 1");
    if (!q.exec(sql)) {
        failedWith(q.lastError(), error);
        return std::nullopt;
    }
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    return names;
}

// A null QString would be bound as NULL.
QString text(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant nullable(const std::optional<qint64>& v) {
    return v ? QVariant(qlonglong(*v)) : QVariant(QMetaType(QMetaType::LongLong));
}

QDateTime historyTimeFromValue(const QVariant& value) {
    // The server hands out a timestamptz as a date-time, the local file its text.
    if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime().toUTC();
    return historyTimeFromText(value.toString());
}

}  // namespace

QSqlDatabase addSqliteConnection(const QString& connectionName, const QString& file,
                                 int busyTimeoutMs) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    return db;
}

QList<std::pair<QString, QString>> historyServerTimeouts() {
    // Neither a dead server, nor a network gone quiet, nor a stuck statement may hold up the
    // production line for long.
    return {
        {QStringLiteral("connect_timeout"), QStringLiteral("2")},
        {QStringLiteral("application_name"), QStringLiteral("KravixTool")},
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("5000")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("5")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("2")},
        {QStringLiteral("keepalives_count"), QStringLiteral("2")},
        {QStringLiteral("options"),
         QStringLiteral("-c statement_timeout=5000 -c lock_timeout=2000")},
    };
}

QSqlDatabase addServerConnection(const QString& connectionName, const HistoryTarget& target) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // Host, database and user go into the quoted connection text too, not into the driver's
    // fields: the whole text is then this program's, each value one keyword's. No password
    // here: libpq reads PGPASSWORD, PGPASSFILE or ~/.pgpass itself.
    db.setConnectOptions(libpqConnectionText(target.libpqKeywords(historyServerTimeouts())));
    return db;
}

int readSchemaVersion(QSqlDatabase& db, const QString& where, HistoryError* error) {
    auto fail = [&](HistoryError::Kind kind, const QString& detail) {
        if (error) *error = HistoryError{kind, where, detail, 0};
        return -1;
    };
    QString detail;
    const int hasVersion = tableExists(db, QStringLiteral("schema_version"), &detail);
    if (hasVersion < 0) return fail(HistoryError::Kind::CannotOpen, detail);
    if (hasVersion == 0) {
        const int hasHistory = tableExists(db, QStringLiteral("history"), &detail);
        if (hasHistory < 0) return fail(HistoryError::Kind::CannotOpen, detail);
        if (hasHistory > 0) return fail(HistoryError::Kind::NotHistory, {});
        return 0;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next()) {
        failedWith(q.lastError(), &detail);
        return fail(HistoryError::Kind::CannotOpen, detail);
    }
    bool ok = false;
    const int version = q.value(0).toInt(&ok);
    if (!ok || version < 1) return fail(HistoryError::Kind::NotHistory, {});
    return version;
}

namespace {

bool prepareSchemaSteps(QSqlDatabase& db, const QString& where, HistoryError* error) {
    const bool sqlite = isSqlite(db);
    auto fail = [&](HistoryError::Kind kind, const QString& detail, int found = 0) {
        if (error) *error = HistoryError{kind, where, detail, found};
        return false;
    };
    int version = readSchemaVersion(db, where, error);
    if (version < 0) return false;
    // Nothing has been written yet: a newer database stays exactly as it was.
    if (version > kHistorySchemaVersion) return fail(HistoryError::Kind::NewerSchema, {}, version);

    QString detail;
    // This program makes no triggers or rules: one that removes or changes what it inserts
    // would have it report rows as stored that are not there.
    if (version > 0) {
        const std::optional<QStringList> foreign = foreignTriggers(db, &detail);
        if (!foreign) return fail(HistoryError::Kind::CannotOpen, detail);
        if (!foreign->isEmpty())
            return fail(HistoryError::Kind::NotHistory,
                        QStringLiteral("triggers or rules of someone else: %1")
                            .arg(foreign->join(QStringLiteral(", "))));
    }
    if (sqlite) {
        // WAL keeps readers (the History window) from blocking the writer; FULL syncs the log at
        // every commit, so a committed row survives a crash or power loss.
        if (!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &detail) ||
            !exec(db, QStringLiteral("PRAGMA synchronous=FULL"), &detail))
            return fail(HistoryError::Kind::CannotOpen, detail);
    }
    if (version == kHistorySchemaVersion) {
        // A file that can be read but not written (read-only, on a read-only disk) is told now,
        // not at the first luminaire.
        if (sqlite && (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), &detail) ||
                       !exec(db, QStringLiteral("ROLLBACK"), &detail)))
            return fail(HistoryError::Kind::CannotOpen, detail);
        return true;
    }

    // Another station may be upgrading at the same moment: take the write lock first, then look
    // again.
    const QString begin = sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    if (!exec(db, begin, &detail)) return fail(HistoryError::Kind::CannotOpen, detail);
    auto rollback = [&](HistoryError::Kind kind, const QString& why, int found = 0) {
        exec(db, QStringLiteral("ROLLBACK"), nullptr);
        return fail(kind, why, found);
    };
    if (!sqlite &&
        !exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(7305519220394017)"), &detail))
        return rollback(HistoryError::Kind::CannotOpen, detail);
    // A step may rewrite the whole table (a million rows: about 9 s), far beyond the connection's
    // statement time-out; it runs on the sender's thread, never on the line's.
    if (!sqlite && !exec(db, QStringLiteral("SET LOCAL statement_timeout = '10min'"), &detail))
        return rollback(HistoryError::Kind::CannotOpen, detail);
    version = readSchemaVersion(db, where, error);
    if (version < 0) {
        exec(db, QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    if (version > kHistorySchemaVersion)
        return rollback(HistoryError::Kind::NewerSchema, {}, version);
    for (int v = version; v < kHistorySchemaVersion; ++v) {
        for (const QString& sql : upgradeStep(v, sqlite))
            if (!exec(db, sql, &detail)) return rollback(HistoryError::Kind::CannotOpen, detail);
    }
    if (!exec(db,
              QStringLiteral("UPDATE schema_version SET version = %1").arg(kHistorySchemaVersion),
              &detail) ||
        !exec(db, QStringLiteral("COMMIT"), &detail))
        return rollback(HistoryError::Kind::CannotOpen, detail);
    return true;
}

}  // namespace

bool prepareSchema(QSqlDatabase& db, const QString& where, HistoryError* error,
                   QSqlError* failure) {
    QSqlError latest;
    QSqlError* const outer = std::exchange(tSchemaFailure, &latest);
    const auto restore = qScopeGuard([outer] { tSchemaFailure = outer; });
    const bool ok = prepareSchemaSteps(db, where, error);
    if (failure) *failure = ok ? QSqlError() : latest;
    return ok;
}

bool shrinkWriteAheadLog(QSqlDatabase& db, qint64 stepBytes) {
    if (!isSqlite(db)) return true;
    const QString wal = db.databaseName() + QStringLiteral("-wal");
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return false;
    const int original = q.value(0).toInt();
    q.finish();
    // SQLite cuts the log down to journal_size_limit at the first commit after a complete
    // checkpoint. Writing the header's user_version with the value it has is such a commit and
    // leaves the file as it was, whenever the work stops.
    const QString commit = QStringLiteral("PRAGMA user_version = %1").arg(original);
    qint64 size = QFileInfo(wal).size();
    while (size > stepBytes) {
        if (!exec(db,
                  QStringLiteral("PRAGMA journal_size_limit = %1")
                      .arg(std::max<qint64>(size - stepBytes, 0)),
                  nullptr) ||
            !exec(db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), nullptr) ||
            !exec(db, commit, nullptr))
            return false;
        const qint64 now = QFileInfo(wal).size();
        // A reader of another connection holds the log: it stays as it is (the last connection
        // to close removes it).
        if (now >= size) break;
        size = now;
    }
    // The rest, one step at most, goes when the connection closes: without waiting for a
    // reader, as a checkpoint that empties the log would.
    return exec(db, QStringLiteral("PRAGMA journal_size_limit = -1"), nullptr);
}

QString historyColumnList() {
    QStringList names;
    for (const char* c : kHistoryColumns) names << QLatin1String(c);
    return names.join(QStringLiteral(", "));
}

bool insertHistoryRow(QSqlDatabase& db, HistoryTable table, const HistoryRow& row, QString* error,
                      OnSameId onSameId, QSqlError* failure) {
    QSqlQuery q(db);
    const QString name =
        table == HistoryTable::History ? QStringLiteral("history") : QStringLiteral("outbox");
    QString conflict = QStringLiteral("DO NOTHING");
    if (onSameId == OnSameId::Replace) {
        QStringList set;
        for (const char* c : kHistoryColumns)
            if (qstrcmp(c, "id") != 0)
                set << QStringLiteral("%1 = excluded.%1").arg(QLatin1String(c));
        conflict = QStringLiteral("DO UPDATE SET ") + set.join(QStringLiteral(", "));
    }
    // A statement that failed to prepare must not run: the PostgreSQL driver would send
    // "EXECUTE (values…)" without a statement name.
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                  "ON CONFLICT (id) %3")
                       .arg(name, historyColumnList(), conflict))) {
        if (error) *error = historyErrorDetail(q.lastError());
        if (failure) *failure = q.lastError();
        return false;
    }
    q.addBindValue(text(row.id));
    q.addBindValue(historyTimeText(row.timeUtc));
    q.addBindValue(text(row.station));
    q.addBindValue(historyOperationText(row.operation));
    q.addBindValue(nullable(row.gtin));
    q.addBindValue(nullable(row.serial));
    q.addBindValue(text(row.eeprom));
    q.addBindValue(qlonglong(row.result));
    q.addBindValue(text(row.message));
    // SQLite keeps 1/0; the server's column is a boolean.
    if (isSqlite(db))
        q.addBindValue(row.verified ? QVariant(int(*row.verified ? 1 : 0))
                                    : QVariant(QMetaType(QMetaType::Int)));
    else
        q.addBindValue(row.verified ? QVariant(*row.verified)
                                    : QVariant(QMetaType(QMetaType::Bool)));
    if (q.exec()) return true;
    if (error) *error = historyErrorDetail(q.lastError());
    if (failure) *failure = q.lastError();
    return false;
}

namespace {
QString tableName(HistoryTable table) {
    return table == HistoryTable::History ? QStringLiteral("history") : QStringLiteral("outbox");
}
}  // namespace

std::optional<QStringList> openAttemptIds(QSqlDatabase& db, HistoryTable table, QString* error) {
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT id FROM %1 WHERE result = ? ORDER BY seq")
                       .arg(tableName(table)))) {
        failedWith(q.lastError(), error);
        return std::nullopt;
    }
    q.addBindValue(qlonglong(kHistoryWritingResult));
    if (!q.exec()) {
        failedWith(q.lastError(), error);
        return std::nullopt;
    }
    QStringList ids;
    while (q.next()) ids << q.value(0).toString();
    return ids;
}

int markInterruptedAttempts(QSqlDatabase& db, HistoryTable table, const QStringList& ids,
                            QString* error) {
    int marked = 0;
    for (const QString& id : ids) {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("UPDATE %1 SET result = ?, message = ? "
                                      "WHERE result = ? AND id = ?")
                           .arg(tableName(table))))
            return failedWith(q.lastError(), error) ? 0 : -1;
        q.addBindValue(qlonglong(kHistoryInterruptedResult));
        q.addBindValue(QString::fromLatin1(kHistoryInterruptedMessage));
        q.addBindValue(qlonglong(kHistoryWritingResult));
        q.addBindValue(id);
        if (!q.exec()) return failedWith(q.lastError(), error) ? 0 : -1;
        marked += q.numRowsAffected();
    }
    return marked;
}

QString historyErrorDetail(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    // PostgreSQL adds "LINE 1: <the statement>" and DETAIL lines that may quote the row.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString historyValueText(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QDateTime:
            return historyTimeText(value.toDateTime());
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return value.toString();
}

HistoryRow historyRowFromQuery(const QSqlQuery& q, int first) {
    HistoryRow row;
    auto optionalInt = [&](int column) -> std::optional<qint64> {
        const QVariant v = q.value(first + column);
        if (v.isNull()) return std::nullopt;
        return v.toLongLong();
    };
    row.id = q.value(first + 0).toString();
    row.timeUtc = historyTimeFromValue(q.value(first + 1));
    row.station = q.value(first + 2).toString();
    row.operation =
        historyOperationFromText(q.value(first + 3).toString()).value_or(HistoryOperation::Write);
    row.gtin = optionalInt(4);
    row.serial = optionalInt(5);
    row.eeprom = q.value(first + 6).toString();
    row.result = q.value(first + 7).toLongLong();
    row.message = q.value(first + 8).toString();
    if (const auto v = optionalInt(9)) row.verified = *v != 0;
    return row;
}

void removeHistoryConnection(const QString& connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
