#pragma once
// The History window's SQL, built of column names only: every value is bound, in the order of
// values. The same text serves the SQLite file and the server.

#include <QString>
#include <QVariantList>

#include "history/HistoryReader.h"

// The rows the query matches in its order, a page of them (limit >= 0) or all.
QString historySelectSql(const HistoryQuery& query, const QString& table, int limit, qint64 offset,
                         QVariantList* values);
// How many rows in (afterSeq, lastSeq] the filter matches (withFilter) or there are.
QString historyCountSql(const HistoryQuery& query, const QString& table, qint64 afterSeq,
                        bool withFilter, QVariantList* values);
