#pragma once
// The station's local SQLite file as the line writes into it. A row goes into the file at once
// when the file takes it within kLineBusyMs; when the file is locked (another program, an
// administrator's VACUUM) or full, the row waits in memory and in an append-only journal beside
// the file (so a crash keeps it), and a thread of the store's own commits what waits, in order,
// as soon as the file takes it again. Only a file that can never take rows (read-only, not a
// history, a newer schema) loses them.

#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "history/History.h"
#include "history/HistorySchema.h"

// How long the line lets a locked file keep a row before the row waits in the journal.
inline constexpr int kLineBusyMs = 40;

QString newHistoryConnectionName(const char* kind);

// True for a failure that goes away by itself: the file is locked or busy, or the disk is full.
bool isPassingSqliteFailure(const QSqlError& error);

// One SQLite file, opened and made ready on first use and again after a failure.
class LocalFile {
  public:
    LocalFile(QString file, int busyTimeoutMs);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    QString path() const { return file_; }
    QString where() const;
    // passing (may be null): set when the failure may go away by itself.
    bool ready(HistoryError* error, bool* passing = nullptr);
    QSqlDatabase db() const;
    void reset() { ready_ = false; }

  private:
    QString file_;
    QString name_;
    int busyTimeoutMs_;
    bool ready_ = false;
};

struct WaitingRow {
    HistoryRow row;
    OnSameId onSameId = OnSameId::Keep;
};

// The journal of rows waiting for the file: one JSON object per line, appended and synced before
// the line goes on; emptied once every row in it is in the file. Each running program keeps its
// own in the folder <file>-waiting, with a lock file beside it, so that a start takes over only
// the journals of programs no longer running.
class RowJournal {
  public:
    explicit RowJournal(const QString& databaseFile);
    ~RowJournal();
    RowJournal(const RowJournal&) = delete;
    RowJournal& operator=(const RowJournal&) = delete;
    QString path() const;
    bool append(const std::vector<WaitingRow>& rows, QString* error);
    // The rows that programs no longer running left (a torn last line is skipped), moved into
    // this program's journal.
    std::vector<WaitingRow> adoptLeftRows();
    void clear();

  private:
    bool own(QString* error);
    QString dir_;
    QString id_;
    std::unique_ptr<QLockFile> lock_;
};

class LocalStore {
  public:
    // table: where rows go (the history, or the outbox of rows on their way to a server);
    // onStored: called on the store's thread when waiting rows went into the file.
    LocalStore(QString file, HistoryTable table, std::function<void()> onStored = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // The line's connection to the file (ready() it before use).
    LocalFile& file() { return line_; }
    QString journalPath() const { return journal_.path(); }

    // Stored/Waiting: in the file (Stored for the history, Waiting for the outbox) or, waiting,
    // in the journal; Lost: in memory only (still tried again) or, when the file can never take
    // it, nowhere. error is set whenever the row did not go into the file at once.
    RecordOutcome store(const HistoryRow& row, OnSameId onSameId, HistoryError* error);
    // Rows not yet in the file; the ids among them; and the attempts among them that no later
    // row completes.
    int waiting() const;
    QStringList waitingIds() const;
    std::vector<HistoryRow> waitingOpenAttempts() const;
    // The latest reason rows wait, kind None when none wait.
    HistoryError waitingReason() const;
    // Try at once, then often.
    void hurry();
    bool waitUntilStored(int milliseconds);

  private:
    struct Shared;
    void flushLoop();
    bool flushOnce(LocalFile& file);

    HistoryTable table_;
    LocalFile line_;
    RowJournal journal_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
