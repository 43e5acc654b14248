#pragma once
// The history's database connections, its schema with the version it carries, and the insert
// of one row. The same steps serve an SQLite file and a PostgreSQL server.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "history/HistoryError.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

// The schema version this program writes. Each step of the upgrade path brings a database from
// the version before it to its own; a new database runs them all.
inline constexpr int kHistorySchemaVersion = 5;

enum class HistoryTable { History, Outbox };

// A new connection under the given (unique) name; open() is still to be called. SQLite waits up
// to a few seconds for another station's lock. PostgreSQL gives up after 2 s, and takes its
// password from its own password file or environment: none is ever set here.
QSqlDatabase addSqliteConnection(const QString& connectionName, const QString& file,
                                 int busyTimeoutMs = 5000);
QSqlDatabase addServerConnection(const QString& connectionName, const HistoryTarget& target);
// The connection's own time-outs and name, as libpq keywords.
QList<std::pair<QString, QString>> historyServerTimeouts();

// The version of an open database: 0 when it holds none of the history's tables. Sets error
// when it cannot be read or when the database belongs to something else.
int readSchemaVersion(QSqlDatabase& db, const QString& where, HistoryError* error);

// Makes an open database ready for rows: refuses a newer version without writing anything,
// then (SQLite) switches to WAL with full sync and runs the missing upgrade steps in one
// transaction. where names the database in the error.
// failure (may be null) receives the database's own error, when there was one.
bool prepareSchema(QSqlDatabase& db, const QString& where, HistoryError* error,
                   QSqlError* failure = nullptr);

// An upgrade's transaction leaves a write-ahead log as large as everything it wrote (a million
// rows: about 280 MB). Under Wine, the file server that every thread of the program waits on
// frees such a file in one call when SQLite truncates or deletes it (82 ms measured), and the
// window is unserved meanwhile. This gives the log back in steps of stepBytes, down to one step,
// which SQLite removes when the connection closes; for the upgrade's own thread, before it
// closes its connection. False when the database did not answer (the log is then left to
// SQLite).
inline constexpr qint64 kWalShrinkStepBytes = 16 * 1024 * 1024;
bool shrinkWriteAheadLog(QSqlDatabase& db, qint64 stepBytes = kWalShrinkStepBytes);

// Commits one row; a row whose id is already there is left as it is (Keep) or takes the new
// values, keeping its place in seq (Replace: a write's outcome completing its attempt).
enum class OnSameId { Keep, Replace };
bool insertHistoryRow(QSqlDatabase& db, HistoryTable table, const HistoryRow& row, QString* error,
                      OnSameId onSameId = OnSameId::Keep, QSqlError* failure = nullptr);

// The ids of the attempts never completed (result kHistoryWritingResult), of every station;
// nullopt when the table cannot be read.
std::optional<QStringList> openAttemptIds(QSqlDatabase& db, HistoryTable table, QString* error);
// Marks the given attempts, those still open, as interrupted. Returns how many, or -1 with error
// set.
int markInterruptedAttempts(QSqlDatabase& db, HistoryTable table, const QStringList& ids,
                            QString* error);

// The database's own words for an error, without the statement or the values it held: the first
// line of the server's message only.
QString historyErrorDetail(const QSqlError& error);

// The SQL text of a column list for SELECT: "id, time_utc, ..." in kHistoryColumns order.
QString historyColumnList();
// A value of a history column as the local file holds it, whichever database it came from: a
// time as historyTimeText, verified as 1 or 0. The same text for both, so an export does not
// depend on where the rows lie.
QString historyValueText(const QVariant& value);
// A row from a query whose columns start at first in kHistoryColumns order.
class QSqlQuery;
HistoryRow historyRowFromQuery(const QSqlQuery& query, int first);

// Removes a connection made by the functions above; every QSqlDatabase copy of it must be gone.
void removeHistoryConnection(const QString& connectionName);
