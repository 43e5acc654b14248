#pragma once
// Reading the history for the History window off the GUI thread: a thread of its own with its own
// connection (Qt SQL connections belong to the thread that made them) answers page, count and
// poll requests in order; a CSV export runs on a further thread of its own, can be cancelled and
// reports its progress. The server's connect, statement and lock time-outs bound every request;
// nothing here ever waits on the GUI thread for the database.

#include <QDate>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "history/HistoryError.h"
#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"

struct HistoryFilter {
    QString text;  // a GTIN or serial number; empty for every row
    QDate from;    // local dates, both days included; null for no limit
    QDate to;

    // The text is neither empty nor a whole number: nothing can match it.
    bool textIsNotANumber() const;
};

// What to read: the filter, the order, and the rows up to lastSeq (later ones wait for a reload).
struct HistoryQuery {
    HistoryFilter filter;
    int sortColumn = 0;  // an index into kHistorySortColumns
    bool ascending = false;
    qint64 lastSeq = 0;
    bool waiting = false;  // the local outbox's rows rather than the server's
};

// The columns the window sorts by, by index: time_utc, station, operation, gtin, serial, result,
// message, eeprom, verified.
inline constexpr const char* kHistorySortColumns[] = {
    "time_utc", "station", "operation", "gtin", "serial", "result", "message", "eeprom", "verified",
};

struct HistoryAnswer {
    enum class Kind { Load, Page, Poll };
    Kind kind = Kind::Load;
    quint64 ticket = 0;
    HistoryError error;    // kind None when the request went through
    bool waiting = false;  // read from the local outbox: the server does not answer
    qint64 lastSeq = 0;    // Load, Poll: the newest row's seq
    qint64 matching = -1;  // Load: rows the filter matches up to lastSeq; Poll: past the query's
    qint64 total = -1;     // Load: every row up to lastSeq; Poll: past the query's
    std::vector<HistoryRow> rows;  // Load, Page
};

class HistoryReader final : public QObject {
    Q_OBJECT
  public:
    explicit HistoryReader(const HistoryTarget& target, QObject* parent = nullptr);
    // Never waits: a request still running ends alone within its time-outs, its answer dropped.
    // The program's end waits for such threads a short, bounded time.
    ~HistoryReader() override;

    // Each request is answered once by answered(), in the order asked, unless a later request
    // with a newer ticket supersedes it first (then it is dropped unanswered).
    // Load: the newest seq, the counts (unless count is false: a new order of the same rows)
    // and the first page; it decides between the server and the outbox.
    void load(quint64 ticket, const HistoryQuery& query, int pageSize, bool count = true);
    void fetch(quint64 ticket, const HistoryQuery& query, qint64 offset, int pageSize);
    // Poll: what was recorded after query.lastSeq, and whether the source changed.
    void poll(quint64 ticket, const HistoryQuery& query);
    // Requests with an older ticket than this are dropped, not run.
    void supersede(quint64 ticket);

    struct Shared;  // what the reader and its thread share

  signals:
    void answered(const HistoryAnswer& answer);

  private:
    std::shared_ptr<Shared> shared_;
};

// Text columns whose content could start a spreadsheet formula get a leading ' (numbers in the
// numeric columns stay numbers); then RFC 4180 quoting. Exposed for tests and the guide's example.
QByteArray historyCsvField(const QString& text, bool textColumn);

// A running CSV export: every row the query matches (up to its lastSeq), in its order, into a file
// that appears complete or not at all (the old file stays whole until then). Deleting the object
// cancels a running export without waiting for it.
class HistoryExport final : public QObject {
    Q_OBJECT
  public:
    struct Result {
        enum class Outcome { Written, Empty, Cancelled, Failed };
        Outcome outcome = Outcome::Failed;
        qint64 rows = 0;
        QString path;
        QString error;  // Failed: why, in the database's or the file system's words
    };

    HistoryExport(const HistoryTarget& target, const HistoryQuery& query, const QString& path,
                  QObject* parent = nullptr);
    ~HistoryExport() override;
    // Cancels: the new file is thrown away, the old one stays. finished() still comes.
    void cancel();
    bool running() const;

    struct Shared;  // what the export and its thread share

  signals:
    // rows written so far, of expected (-1 until counted)
    void progress(qint64 rows, qint64 expected);
    void finished(const HistoryExport::Result& result);

  private:
    std::shared_ptr<Shared> shared_;
};
