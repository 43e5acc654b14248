#pragma once
// The rows of the History window: newest first unless sorted otherwise, filtered and sorted by
// the database and fetched a page at a time as the view scrolls, so a history of a million rows
// opens as fast as a small one. Every query runs on the reader's thread: the model asks, and the
// rows arrive a moment later (changed() tells). Rows recorded after a (re)load are counted by
// poll() and shown by the next refresh(), so the pages never shift under the view. With a server
// that does not answer, the rows waiting in this station's outbox are shown, marked as waiting.

#include <QAbstractTableModel>
#include <vector>

#include "history/HistoryError.h"
#include "history/HistoryReader.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

class HistoryTableModel final : public QAbstractTableModel {
    Q_OBJECT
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
    const HistoryFilter& filter() const { return query_.filter; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return query_.sortColumn; }
    Qt::SortOrder sortOrder() const {
        return query_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    // Starts again from the first page, now with the rows recorded since; the rows shown stay
    // until the new ones are there.
    void refresh();
    // Asks how many rows were recorded since the view was loaded (newRows() once answered), and
    // reloads by itself when the server went away or came back.
    void poll();
    // Rows fetched per page.
    void setPageSize(int rows) { pageSize_ = rows; }

    // A load or a page is on its way.
    bool busy() const { return loading_ || pagePending_; }
    // Waits (handling events) until no load or page is on its way; false after milliseconds.
    // For tests and benchmarks: the window never waits.
    bool waitUntilLoaded(int milliseconds);

    // Rows the filter matches and rows there are, as of the last load; -1 until known.
    qint64 matchingRows() const { return matching_; }
    qint64 totalRows() const { return total_; }
    // Rows matching the filter recorded since the last load (poll()); 0 until polled.
    qint64 newRows() const { return newRows_; }
    // The rows shown wait in this station's outbox: the server does not answer.
    bool showsWaitingRows() const { return query_.waiting; }

    // Opening or the last read failed: what the user should be told. Kind None otherwise.
    const HistoryError& error() const { return error_; }
    const HistoryRow& rowAt(int row) const { return rows_[size_t(row)]; }
    // What an export of the rows shown reads: the same filter, order, rows and source.
    const HistoryQuery& query() const { return query_; }
    const HistoryTarget& target() const { return target_; }

    // A time as the Time column shows it: local, in the system's short date and long time.
    static QString localTimeText(const QDateTime& utc);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

  signals:
    // Rows, counts, the error or the waiting state changed.
    void changed();

  private:
    void reload(bool count = true);
    void answered(const HistoryAnswer& answer);

    HistoryTarget target_;
    HistoryReader* reader_;
    UiLanguage language_;
    HistoryQuery query_;
    int pageSize_ = 200;
    quint64 ticket_ = 0;  // the view's; answers to older ones are dropped
    bool loading_ = false;
    bool counting_ = false;  // the load on its way counts the rows
    bool pagePending_ = false;
    bool pollPending_ = false;
    bool atEnd_ = true;
    qint64 matching_ = -1;
    qint64 total_ = -1;
    qint64 newRows_ = 0;
    std::vector<HistoryRow> rows_;
    HistoryError error_;
};
