/*
 * Lets an owner or the program's end wait a bounded time for work on a thread nobody joins.
 * begin() makes a record shared by the handle and the thread and, if asked, raises the exit count;
 * end() runs on the worker's thread, marks the record finished and lowers that count.
 */
#include "util/DetachedWorker.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct DetachedWorker::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool countedForExit = false;
};

namespace {

// The workers the program's end waits for.
struct ExitWorkers {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

ExitWorkers& exitWorkers() {
    static auto* workers = new ExitWorkers;  // outlives every worker: never destroyed
    return *workers;
}

void waitAtProgramEnd() {
    DetachedWorker::waitAtExit();
}

}  // namespace

std::shared_ptr<DetachedWorker::State> DetachedWorker::begin(AtExit atExit) {
    auto state = std::make_shared<State>();
    if (atExit == AtExit::Wait) {
        // Registered with the first application object there is: a worker started before one
        // exists must not keep a later one from waiting.
        static std::atomic<bool> registered{false};
        // The order of the two tests matters: without an application object the exchange is
        // skipped, so the flag stays false for a later start.
        if (QCoreApplication::instance() && !registered.exchange(true))
            qAddPostRoutine(waitAtProgramEnd);
        ExitWorkers& w = exitWorkers();
        std::lock_guard lock(w.mutex);
        ++w.count;
        // Set before start() creates the thread, so end() can read it without a lock.
        state->countedForExit = true;
    }
    return state;
}

void DetachedWorker::end(State& state) {
    {
        std::lock_guard lock(state.mutex);
        state.finished = true;
        state.ended.notify_all();
    }
    // The record's lock is already released here, so the two mutexes are never held together.
    if (state.countedForExit) {
        ExitWorkers& w = exitWorkers();
        std::lock_guard lock(w.mutex);
        --w.count;
        w.done.notify_all();
    }
}

bool DetachedWorker::waitFor(int milliseconds) const {
    if (!state_) return true;
    std::unique_lock lock(state_->mutex);
    // The predicate is tested first, so work that ended before the call returns true without
    // waiting.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return state_->finished; });
}

bool DetachedWorker::finished() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

bool DetachedWorker::waitAtExit() {
    ExitWorkers& w = exitWorkers();
    std::unique_lock lock(w.mutex);
    return w.done.wait_for(lock, std::chrono::milliseconds(kDetachedWorkersExitWaitMs),
                           [&] { return w.count == 0; });
}
