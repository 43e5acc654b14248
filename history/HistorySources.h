#pragma once
// Where the History window's reading goes, on the reading thread's own connections: the SQLite
// file, or the server with the local outbox beside it for while the server does not answer.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>
#include <map>
#include <vector>

#include "history/HistoryError.h"
#include "history/HistoryReader.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

class QSqlQuery;

struct HistorySource {
    QSqlDatabase db;  // invalid: nothing to read (no file yet, no table yet, or an error)
    QString table;
    bool waiting = false;
    HistoryError error;
    QString where;  // the file or the server, for messages
};

// The reading side of a history: the SQLite file, or the server with the local outbox beside it.
// Its connections belong to the thread that made it.
class HistoryDatabases {
  public:
    explicit HistoryDatabases(HistoryTarget target);
    ~HistoryDatabases();
    HistoryDatabases(const HistoryDatabases&) = delete;
    HistoryDatabases& operator=(const HistoryDatabases&) = delete;

    bool isServer() const { return target_.kind != HistoryTarget::Kind::SqliteFile; }

    // Where a new view reads: the server when it answers, the rows waiting locally otherwise.
    // A check for new rows (soon) tries a server that just failed only now and then: each try
    // may take the connect time-out, and pages wait behind it.
    HistorySource resolve(bool soon);
    // Where the next page of a view comes from: the place it was loaded from (the rows waiting
    // locally, or the server).
    HistorySource loadedFrom(bool waiting);
    // A statement failed: the next request connects anew.
    void failed(const HistorySource& source);
    void setServerStatementTimeout(int milliseconds) { serverStatementTimeoutMs_ = milliseconds; }

    // How many rows the history table of the source held up to a seq, as counted before: the
    // rows of a history are never taken away, so a later total counts only the rows since. The
    // outbox's rows leave for the server: it is counted whole (it is small).
    struct KnownTotal {
        qint64 lastSeq = -1;
        qint64 total = 0;
    };
    KnownTotal* knownTotal(const HistorySource& source);

  private:
    HistorySource waitingRows(const HistoryError& serverError);
    HistorySource local();
    QSqlDatabase server(HistoryError* error);

    HistoryTarget target_;
    QString localName_;
    QString serverName_;
    int serverStatementTimeoutMs_ = 0;
    QElapsedTimer lastFailure_;
    HistoryError lastError_;
    std::map<QString, KnownTotal> totals_;
};

// A failed statement's error, told by the source's kind (a server's problem by its kind).
HistoryError historyReadError(const HistorySource& source, const QSqlError& e);
// Prepares the statement forward only, binds the values in order and runs it.
bool runHistoryQuery(QSqlQuery& q, const QString& sql, const QVariantList& values);
// A single number from a count or max(); -1 on failure.
qint64 historyNumber(const HistorySource& source, const QString& sql, const QVariantList& values,
                     HistoryError* error);
// The rows the query matches in its order: a page (limit >= 0) or all, appended to rows.
bool readHistoryRows(const HistorySource& source, const HistoryQuery& query, int limit,
                     qint64 offset, std::vector<HistoryRow>* rows, HistoryError* error);
