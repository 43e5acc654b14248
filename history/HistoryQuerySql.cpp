/*
 * Builds the SELECT and count statements for the history table from a query's text, dates, sort
 * order and last seq. Each function appends its bound values in the order its question marks
 * appear, so text and list must be built in step and the list must start empty. Both share
 * seqAndDates, so a count and a selection agree on the range of rows.
 */
#include "history/HistoryQuerySql.h"

#include <algorithm>
#include <iterator>

#include "history/HistorySchema.h"

namespace {

constexpr int kColumnCount = int(std::size(kHistorySortColumns));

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
    // The last day counts in full: with to = 5 March the limit is before the start of 6 March.
    if (query.filter.to.isValid()) {
        sql += QStringLiteral(" AND time_utc < ?");
        values->append(historyTimeText(query.filter.to.addDays(1).startOfDay()));
    }
    return sql;
}

// PostgreSQL sorts NULL above all values and SQLite below, hence the explicit NULLS clause. seq
// comes last to settle ties, so a row keeps its place from one page to the next. A sort column out
// of range is clamped to the nearest one.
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

}  // namespace

QString historySelectSql(const HistoryQuery& query, const QString& table, int limit, qint64 offset,
                         QVariantList* values) {
    const QString columns = historyColumnList();
    const QString order = orderBy(query);
    const QString text = query.filter.text.trimmed();
    // Gives 0 for empty or non-numeric text, but is used only in the branches where both are ruled
    // out.
    const qint64 number = text.toLongLong();
    QString sql;
    if (text.isEmpty()) {
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(columns, table) +
              seqAndDates(query, -1, values) + order;
    } else if (query.filter.textIsNotANumber()) {
        // Returns before LIMIT is added and binds nothing, so values stays empty along with the
        // question marks.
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
            // Either column alone might fill the page, so each branch reads from the start: offset
            // 200 and limit 100 take 300 rows from each, and the outer LIMIT cuts out the last
            // 100. UNION drops the second copy of a row whose gtin and serial both match.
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

QString historyCountSql(const HistoryQuery& query, const QString& table, qint64 afterSeq,
                        bool withFilter, QVariantList* values) {
    const QString text = query.filter.text.trimmed();
    if (!withFilter) {
        // Clearing the filter in a copy drops the dates but keeps lastSeq as the upper bound.
        HistoryQuery all = query;
        all.filter = {};
        return QStringLiteral("SELECT count(*) FROM %1 WHERE ").arg(table) +
               seqAndDates(all, afterSeq, values);
    }
    // Still yields one row with a number, so the caller reads it like any other count.
    if (query.filter.textIsNotANumber()) return QStringLiteral("SELECT 0");
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE ").arg(table);
    if (!text.isEmpty()) {
        sql += QStringLiteral("(gtin = ? OR serial = ?) AND ");
        values->append(text.toLongLong());
        values->append(text.toLongLong());
    }
    return sql + seqAndDates(query, afterSeq, values);
}
