#pragma once
// The rows of the History window: newest first unless sorted otherwise, filtered and sorted by
// the database and fetched a page at a time as the view scrolls, so a history of a million rows
// opens as fast as a small one. Rows recorded after a (re)load are left out until refresh(), so
// the pages never shift under the view.

#include <QAbstractTableModel>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <vector>

#include "history/HistoryError.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

class QIODevice;

struct HistoryFilter {
    QString text;  // a GTIN or serial number; empty for every row
    QDate from;    // local dates, both days included; null for no limit
    QDate to;
};

class HistoryTableModel final : public QAbstractTableModel {
  public:
    enum Column { Time, Station, Operation, Gtin, Serial, Result, Message, Eeprom, Verified };
    static constexpr int kColumns = 9;

    // Reads from where the rows of target are recorded: the SQLite file or the server. A file
    // that does not exist yet is an empty history (and is not created).
    HistoryTableModel(const HistoryTarget& target, const UiLanguage& language,
                      QObject* parent = nullptr);
    ~HistoryTableModel() override;

    void setLanguage(const UiLanguage& language);
    void setFilter(const HistoryFilter& filter);
    const HistoryFilter& filter() const { return filter_; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Starts again from the first page, now with the rows recorded since.
    void refresh();
    // Rows fetched per page.
    void setPageSize(int rows) { pageSize_ = rows; }

    // Opening or the last read failed: what the user should be told. Kind None otherwise.
    const HistoryError& error() const { return error_; }
    const HistoryRow& rowAt(int row) const { return rows_[size_t(row)]; }

    // Every row the filter matches, in the shown order, as CSV (RFC 4180: a header line of the
    // column names, fields with a comma, quote or line break quoted, CR LF line ends), UTF-8.
    bool writeCsv(QIODevice& out, QString* error);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

  private:
    bool open(const HistoryTarget& target);
    void reload();
    // The rows the filter matches in the shown order, a page of them (limit >= 0) or all; built
    // of column names only, every value bound in the order of values.
    QString selectSql(int limit, qint64 offset, QVariantList* values) const;
    QString commonConditions(QVariantList* values) const;
    QString orderBy() const;
    bool readFailed(const QString& detail);

    HistoryTarget target_;
    QString connection_;
    QString where_;
    bool usable_ = false;
    UiLanguage language_;
    HistoryFilter filter_;
    int sortColumn_ = Time;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    int pageSize_ = 200;
    qint64 lastSeq_ = 0;  // the newest row when loaded: later ones wait for refresh()
    bool atEnd_ = true;
    std::vector<HistoryRow> rows_;
    HistoryError error_;
};
