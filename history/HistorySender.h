#pragma once
// The server side of a history: a sender, on a thread of its own with its own connections, moves
// the rows of the local file's outbox to the server in order, with time-outs and a back-off, past
// rows still being written and rows the server refuses, while the line goes on recording.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "history/HistoryError.h"
#include "history/HistoryTarget.h"

class LocalFile;

// What the line and the sender thread share. The sender keeps it alive: a sender stuck on a
// frozen server outlives the history object that gave up waiting for it.
struct HistorySenderState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool wake = false;
    bool hurry = false;  // sendNow(): try at once
    std::chrono::steady_clock::time_point hurryUntil;
    HistoryError serverError;            // the latest failure; kind None once a batch went through
    bool serverErrorNew = false;         // not yet pulled by the line
    std::atomic<bool> answered = false;  // the server took a connection and its schema is ready
    std::atomic<int> pending = 0;
};

// How many rows wait in the outbox; -1 when the file cannot be read.
int outboxCount(LocalFile& outbox);

// The sender's whole work, for a thread of its own: sends until state.stop, then what it can
// still do right away.
void runHistorySender(std::shared_ptr<HistorySenderState> state, HistoryTarget target);
